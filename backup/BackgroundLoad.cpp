#include "backup/BackgroundLoad.h"

#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/defs.h>
#include <wx/log.h>

#include <chrono>
#include <utility>

namespace {

// A text of its own, sharing nothing with the one it was made from: it crosses threads.
wxString Copy(const wxString& text) { return wxString(text.wc_str()); }

// What a worker's store code may ask of the user: its messages are kept for the user-interface
// thread; everything else is answered as a person who cancels would.
class CollectingUi : public ui::UserInterface {
public:
    explicit CollectingUi(std::vector<DeferredMessage>& messages) : m_messages(messages) {}
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow*) override {
        m_messages.push_back({Copy(message), Copy(caption), style});
        return (style & wxYES_NO) ? wxNO : wxOK;
    }
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return wxString(); }
    std::unique_ptr<ui::ProgressReporter> CreateProgress(const wxString&, const wxString&, int, wxWindow*,
                                                         ui::ProgressOption) override {
        return nullptr;
    }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }

private:
    std::vector<DeferredMessage>& m_messages;
};

}  // namespace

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
    bool Cancelled() const { return m_load.m_stop || m_load.m_cancelled == m_folder; }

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

void BackgroundLoad::Run() {
    // As on the window's thread, the toolkit's log stays silent: what the user must see comes as
    // the load's messages.
    wxLogNull noLog;
    for (size_t i = 0; i < m_folders.size(); ++i) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop) return;
        }
        auto result = std::make_unique<LoadedFolder>();
        result->folder = m_folders[i];
        auto record = std::make_unique<CBackupDeviceInfo>();
        record->m_folder = m_folders[i];
        bool loaded = false;
        {
            CollectingUi collecting(result->messages);
            const ui::ThreadInterface scope(&collecting);
            WorkerProgress progress(*this, i);
            record->m_progressDialog = &progress;
            loaded = record->LoadBackupInfo();
            record->m_progressDialog = nullptr;
            // The tree and the file browser list by key order: made here, off the window's thread.
            if (loaded) record->SortedEntries();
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
    // then stops that folder.
    for (bool first = true;; first = false) {
        if (!first) {
            if (!m_done.empty()) break;
            m_changed.wait_for(lock, std::chrono::milliseconds(40));
            if (!m_done.empty()) break;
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
        if (!goOn) m_cancelled = m_handedOut;
    }
    std::unique_ptr<LoadedFolder> next = std::move(m_done.front());
    m_done.pop_front();
    if (m_cancelled == m_handedOut) {
        next->cancelled = true;
        next->loaded = false;
        next->record.reset();
    }
    ++m_handedOut;
    return next;
}
