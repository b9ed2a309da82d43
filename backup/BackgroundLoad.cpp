#include "backup/BackgroundLoad.h"

#include "backup/BackupDecrypter.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/defs.h>
#include <wx/log.h>

#include <chrono>
#include <utility>

namespace {

// A text of its own, sharing nothing with the one it was made from: it crosses threads.
wxString Copy(const wxString& text) { return wxString(text.wc_str()); }

// The answer that changes nothing, for a question nobody may answer any more.
int SafeAnswer(long style) {
    if (style & wxCANCEL) return wxCANCEL;
    return (style & wxYES_NO) ? wxNO : wxOK;
}

// A dialog the store opens over the main window: the worker knows no window, so the
// user-interface thread names it.
wxWindow* ParentOnWindowThread(wxWindow* parent) { return parent ? parent : ui::MainWindow(); }

}  // namespace

// What the worker's store code asks of the user goes to the user-interface thread, which puts it
// to the user with the interface in force there, while the worker waits. The texts are copied on
// that thread (the worker is waiting) and the answers copied back before it goes on.
class BackgroundLoad::WorkerInterface : public ui::UserInterface {
public:
    WorkerInterface(BackgroundLoad& load, size_t folder) : m_load(load), m_folder(folder) {}

    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        int answer = SafeAnswer(style);
        m_load.Ask(m_folder,
                   [&](ui::UserInterface& ui) { answer = ui.MessageBox(Copy(message), Copy(caption), style, parent); });
        return answer;
    }
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent, wxString& password) override {
        bool given = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            wxString entered;
            given = ui.AskPassword(Copy(message), Copy(caption), ParentOnWindowThread(parent), entered);
            if (given) password = Copy(entered);
            WipeString(entered);
        });
        return given;
    }
    wxString ChooseFolder(const wxString& message, const wxString& defaultPath, wxWindow* parent) override {
        wxString folder;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            folder = Copy(ui.ChooseFolder(Copy(message), Copy(defaultPath), ParentOnWindowThread(parent)));
        });
        return folder;
    }
    // A display of the worker's own would be a window on the worker: the load's display shows it.
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         ui::ProgressOption) override {
        return nullptr;
    }
    bool AskText(const wxString& message, const wxString& caption, wxWindow* parent, wxString& value) override {
        bool given = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            wxString text = Copy(value);
            given = ui.AskText(Copy(message), Copy(caption), ParentOnWindowThread(parent), text);
            if (given) value = Copy(text);
        });
        return given;
    }
    bool ChooseMany(const wxString& message, const wxString& caption, const wxArrayString& choices, wxWindow* parent,
                    wxArrayInt& selections) override {
        bool given = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            wxArrayInt chosen;
            given = ui.ChooseMany(Copy(message), Copy(caption), Copies(choices), ParentOnWindowThread(parent), chosen);
            if (given) selections = chosen;
        });
        return given;
    }
    bool ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& choices, wxWindow* parent,
                   int& selection) override {
        bool given = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            int chosen = selection;
            given = ui.ChooseOne(Copy(message), Copy(caption), Copies(choices), ParentOnWindowThread(parent), chosen);
            if (given) selection = chosen;
        });
        return given;
    }
    int AskConflict(ui::ConflictKind kind, const wxString& path, const wxString& title, wxWindow* parent,
                    bool& forAll) override {
        int answer = ui::ConflictCancel;
        forAll = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            bool all = false;
            answer = ui.AskConflict(kind, Copy(path), Copy(title), ParentOnWindowThread(parent), all);
            forAll = all;
        });
        return answer;
    }
    wxString ChooseSaveFile(const wxString& title, const wxString& defaultFolder, const wxString& defaultName,
                            const wxString& filter, wxWindow* parent) override {
        wxString path;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            path = Copy(ui.ChooseSaveFile(Copy(title), Copy(defaultFolder), Copy(defaultName), Copy(filter),
                                          ParentOnWindowThread(parent)));
        });
        return path;
    }
    bool ChooseOpenFiles(const wxString& title, const wxString& filter, wxWindow* parent,
                         wxArrayString& paths) override {
        bool given = false;
        m_load.Ask(m_folder, [&](ui::UserInterface& ui) {
            wxArrayString chosen;
            given = ui.ChooseOpenFiles(Copy(title), Copy(filter), ParentOnWindowThread(parent), chosen);
            if (given) paths = Copies(chosen);
        });
        return given;
    }
    // The busy window is the load's display; the worker shows none.
    std::unique_ptr<ui::BusyIndicator> ShowBusy(const wxString&) override {
        return std::make_unique<ui::BusyIndicator>();
    }
    // The worker has no window to name: the user-interface thread names the main window.
    wxWindow* MainWindow() override { return nullptr; }

private:
    static wxArrayString Copies(const wxArrayString& texts) {
        wxArrayString copies;
        for (const wxString& text : texts) copies.Add(Copy(text));
        return copies;
    }

    BackgroundLoad& m_load;
    size_t m_folder;
};

// The loader's progress display on the worker: it hands values and messages over, and says
// cancelled once the user stopped this folder.
class BackgroundLoad::WorkerProgress : public ui::ProgressReporter {
public:
    WorkerProgress(BackgroundLoad& load, size_t folder) : m_load(load), m_folder(folder) {}
    bool Update(int value, const wxString& message) override {
        std::lock_guard<std::mutex> guard(m_load.m_lock);
        m_load.m_value = value;
        m_load.m_pulsed = false;
        Tell(message);
        return !Cancelled();
    }
    bool Pulse(const wxString& message) override {
        std::lock_guard<std::mutex> guard(m_load.m_lock);
        m_load.m_pulsed = true;
        Tell(message);
        return !Cancelled();
    }
    bool WasCancelled() const override {
        std::lock_guard<std::mutex> guard(m_load.m_lock);
        return Cancelled();
    }
    int GetRange() const override { return 100; }

private:
    void Tell(const wxString& message) {
        if (message.empty()) return;  // as a dialog does: the last message stays
        m_load.m_message = Copy(message);
        m_load.m_newMessage = true;
    }
    bool Cancelled() const { return m_load.Stopped(m_folder); }

    BackgroundLoad& m_load;
    size_t m_folder;
};

BackgroundLoad::BackgroundLoad(std::vector<wxString> folders) {
    for (const wxString& folder : folders) m_folders.push_back(Copy(folder));
    m_worker = std::thread([this] { Run(); });
}

BackgroundLoad::~BackgroundLoad() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void BackgroundLoad::CancelAll() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_cancelAll = true;
    }
    m_changed.notify_all();
}

bool BackgroundLoad::Ask(size_t folder, const std::function<void(ui::UserInterface&)>& question) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (Stopped(folder)) return false;
    m_question = &question;
    m_questionFolder = folder;
    m_answered = false;
    m_changed.notify_all();
    // Once the user-interface thread has begun to put it, the question runs to its end: it reads
    // this thread's texts.
    m_changed.wait(lock, [&] { return m_answered || (!m_asking && Stopped(folder)); });
    const bool answered = m_answered;
    m_question = nullptr;
    m_answered = false;
    return answered;
}

bool BackgroundLoad::AnswerQuestion(std::unique_lock<std::mutex>& lock) {
    // A question of a folder stopped meanwhile (a Cancel, a quit) is never put: its worker is
    // told no answer came.
    if (!m_question || m_asking || m_answered || Stopped(m_questionFolder)) return false;
    const std::function<void(ui::UserInterface&)>* question = m_question;
    m_asking = true;
    lock.unlock();
    (*question)(ui::Ui());
    lock.lock();
    m_asking = false;
    m_answered = true;
    m_changed.notify_all();
    return true;
}

void BackgroundLoad::Run() {
    // As on the window's thread, the toolkit's log stays silent: what the user must see comes as
    // the store's messages.
    wxLogNull noLog;
    for (size_t i = 0; i < m_folders.size(); ++i) {
        auto result = std::make_unique<LoadedFolder>();
        result->folder = m_folders[i];
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop) return;
            // Nothing more is read once the whole load was stopped.
            if (m_cancelAll) {
                result->cancelled = true;
                m_done.push_back(std::move(result));
                m_changed.notify_all();
                continue;
            }
        }
        auto record = std::make_unique<CBackupDeviceInfo>();
        record->m_folder = m_folders[i];
        record->m_appsNamedLater = true;
        bool loaded = false;
        {
            WorkerInterface asking(*this, i);
            const ui::ThreadInterface scope(&asking);
            WorkerProgress progress(*this, i);
            record->m_progressDialog = &progress;
            loaded = record->LoadBackupInfo();
            record->m_progressDialog = nullptr;
            // The tree and the file browser list by key order: made here, off the window's thread.
            if (loaded && !record->SortEntries([&progress] { return progress.WasCancelled(); })) loaded = false;
        }
        result->loaded = loaded;
        result->record = std::move(record);
        std::lock_guard<std::mutex> guard(m_lock);
        m_done.push_back(std::move(result));
        m_value = 0;
        m_pulsed = false;
        m_changed.notify_all();
    }
}

std::unique_ptr<LoadedFolder> BackgroundLoad::Next(ui::ProgressReporter* progress) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_handedOut >= m_folders.size()) return nullptr;
    // The display hears of every folder at least once, however fast it loads: a Cancel given
    // then stops that folder. A folder that is done goes before the next one's questions.
    for (bool first = true;; first = false) {
        if (ui::Quitting() && !m_cancelAll) {
            m_cancelAll = true;
            m_changed.notify_all();
        }
        if (!first) {
            if (!m_done.empty()) break;
            if (AnswerQuestion(lock)) continue;
            m_changed.wait_for(lock, std::chrono::milliseconds(40));
            if (!m_done.empty()) break;
            if (AnswerQuestion(lock)) continue;
        }
        if (!progress) continue;
        const int value = m_value;
        const bool pulsed = m_pulsed;
        wxString message;
        if (m_newMessage) message = Copy(m_message);
        m_newMessage = false;
        lock.unlock();
        // The display's own event handling keeps the windows painted and hears the Cancel.
        const bool goOn =
            (pulsed ? progress->Pulse(message) : progress->Update(value, message)) && !progress->WasCancelled();
        if (!goOn) progress->Resume();
        lock.lock();
        // The folder the display was showing is the next to be handed out.
        if (!goOn) {
            m_cancelled = m_handedOut;
            m_changed.notify_all();
        }
    }
    std::unique_ptr<LoadedFolder> next = std::move(m_done.front());
    m_done.pop_front();
    if (m_cancelled == m_handedOut || m_cancelAll) {
        next->cancelled = true;
        next->loaded = false;
        next->record.reset();
    }
    ++m_handedOut;
    return next;
}
