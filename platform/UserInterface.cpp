/*
 * Sends questions, messages and progress to whichever interface is in force. Ui() picks it at each
 * call: the thread's own, then the installed one, then the default, which at first only writes
 * messages to the standard error. DelayedProgress holds back a display until its time has come.
 * MessageBoxFromAnyThread carries a question from a worker to the main thread and waits, and the
 * two atomic flags let the end of the program break that wait.
 */
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>

namespace ui {

namespace {
// A progress display without a window: it counts and is never cancelled.
class SilentProgress : public ProgressReporter {
public:
    explicit SilentProgress(int maximum) : m_range(maximum) {}
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return m_range; }

private:
    int m_range;
};

// The interface while no toolkit's dialogs are installed (the console helper, tests without a
// display): nobody can answer, so every question gets the answer that changes nothing.
class NoWindowsInterface : public UserInterface {
public:
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow*) override {
        std::fprintf(stderr, "%s: %s\n", static_cast<const char*>(caption.utf8_str()),
                     static_cast<const char*>(message.utf8_str()));
        // Cancel is tested first, so a box with Yes, No and Cancel is answered with wxCANCEL, not
        // wxNO.
        if (style & wxCANCEL) return wxCANCEL;
        if (style & wxYES_NO) return wxNO;
        return wxOK;
    }
    bool AskPassword(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    wxString ChooseFolder(const wxString&, const wxString&, wxWindow*) override { return wxEmptyString; }
    std::unique_ptr<ProgressReporter> CreateProgress(const wxString&, const wxString&, int maximum, wxWindow*,
                                                     ProgressOption) override {
        return std::make_unique<SilentProgress>(maximum);
    }
    bool AskText(const wxString&, const wxString&, wxWindow*, wxString&) override { return false; }
    bool ChooseMany(const wxString&, const wxString&, const wxArrayString&, wxWindow*, wxArrayInt&) override {
        return false;
    }
};

NoWindowsInterface g_noWindows;
UserInterface* g_default = &g_noWindows;
ConflictPrompt g_conflictPrompt = nullptr;
// Null while nothing is installed; kept apart from g_default so that SetUserInterface can report
// that the default was in force.
UserInterface* g_ui = nullptr;
}  // namespace

void SetConflictPrompt(ConflictPrompt prompt) { g_conflictPrompt = prompt; }

int UserInterface::AskConflict(ConflictKind kind, const wxString& path, const wxString& title,
                               wxWindow* parent, bool& forAll) {
    // Set before the early return, so a caller never reads an old value after a cancel.
    forAll = false;
    // Without the prompts (or a person: the program is ending) nothing may be overwritten or
    // skipped on a guess.
    if (!g_conflictPrompt || Quitting()) return ConflictCancel;
    return g_conflictPrompt(kind, path, title, parent, forAll);
}

bool UserInterface::ChooseOne(const wxString& /*message*/, const wxString& /*caption*/,
                              const wxArrayString& /*choices*/, wxWindow* /*parent*/, int& /*selection*/) {
    return false;
}

std::unique_ptr<BusyIndicator> UserInterface::ShowBusy(const wxString& /*text*/) {
    // An object that does nothing rather than null, so callers can hold it like a real one.
    return std::make_unique<BusyIndicator>();
}

wxString UserInterface::ChooseSaveFile(const wxString& /*title*/, const wxString& /*defaultFolder*/,
                                       const wxString& /*defaultName*/, const wxString& /*filter*/,
                                       wxWindow* /*parent*/) {
    return wxEmptyString;
}

bool UserInterface::ChooseOpenFiles(const wxString& /*title*/, const wxString& /*filter*/,
                                    wxWindow* /*parent*/, wxArrayString& /*paths*/) {
    return false;
}

// One pointer for each thread, so a worker's interface doesn't affect the others.
thread_local UserInterface* t_threadUi = nullptr;

wxWindow* UserInterface::MainWindow() { return nullptr; }

UserInterface& Ui() {
    if (t_threadUi) return *t_threadUi;
    return g_ui ? *g_ui : *g_default;
}

wxWindow* MainWindow() { return Ui().MainWindow(); }

UserInterface& NoWindows() { return g_noWindows; }

// The earlier pointer is saved before it is replaced, so these objects can nest. They must be
// destroyed on the thread that made them, in reverse order, or the wrong interface comes back.
ThreadInterface::ThreadInterface(UserInterface* ui) : m_previous(t_threadUi) { t_threadUi = ui; }
ThreadInterface::~ThreadInterface() { t_threadUi = m_previous; }

namespace {
// Stands in for a real display until delayMs has passed. Until then it stores the title, message
// and value and reports that work may go on; afterwards it forwards the calls. No timer runs: only
// Update and Pulse can open the display. With a delay of 500 ms and calls at 200 and 600 ms, it
// opens at 600.
class DelayedProgress : public ProgressReporter {
public:
    DelayedProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent,
                    ProgressOption options, int delayMs)
        : m_title(title), m_message(message), m_maximum(maximum), m_parent(parent), m_options(options),
          m_opensAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs)) {}
    bool Update(int value, const wxString& message) override {
        // An empty message means no change, so the last text is kept for the moment the display
        // opens.
        if (!message.empty()) m_message = message;
        m_value = value;
        return !Opened() || m_real->Update(value, message);
    }
    bool Pulse(const wxString& message) override {
        if (!message.empty()) m_message = message;
        return !Opened() || m_real->Pulse(message);
    }
    // Only asks and never opens the display; before it opens there is no button to cancel with.
    bool WasCancelled() const override { return m_real && m_real->WasCancelled(); }
    int GetRange() const override { return m_maximum; }
    void SetTitle(const wxString& title) override {
        m_title = title;
        if (m_real) m_real->SetTitle(title);
    }
    void Resume() override {
        if (m_real) m_real->Resume();
    }

private:
    // Opens the display once its time has come, showing what it was last told.
    bool Opened() {
        // The steady clock keeps the delay right when the system time is changed.
        if (!m_real && std::chrono::steady_clock::now() >= m_opensAt) {
            // Ui() is asked now, on the thread that reports progress, so an interface installed
            // since construction is used. If it returns null, the work goes on and the next call
            // tries again.
            m_real = Ui().CreateProgress(m_title, m_message, m_maximum, m_parent, m_options);
            // Brings a new display up to the stored value, which a first Pulse would not pass on.
            // The message is empty because CreateProgress already received it.
            if (m_real && m_value > 0) m_real->Update(m_value, wxEmptyString);
        }
        return m_real != nullptr;
    }

    wxString m_title, m_message;
    int m_maximum, m_value = 0;
    wxWindow* m_parent;
    ProgressOption m_options;
    std::chrono::steady_clock::time_point m_opensAt;
    std::unique_ptr<ProgressReporter> m_real;
};
}  // namespace

std::unique_ptr<ProgressReporter> CreateDelayedProgress(const wxString& title, const wxString& message,
                                                        int maximum, wxWindow* parent, ProgressOption options,
                                                        int delayMs) {
    return std::make_unique<DelayedProgress>(title, message, maximum, parent, options, delayMs);
}

UserInterface* SetUserInterface(UserInterface* ui) {
    UserInterface* previous = g_ui;
    g_ui = ui;
    return previous;
}

void SetDefaultInterface(UserInterface* ui) { g_default = ui ? ui : &g_noWindows; }

int ShowMessage(const wxString& message) {
    return Ui().MessageBox(message, "Message", wxOK | wxCENTRE, nullptr);
}

wxString ChooseExportFolder(const wxString& message, wxWindow* parent) {
    static wxString last;
    const wxString folder = Ui().ChooseFolder(message, last, parent);
    // A cancelled choice keeps the earlier folder as the next starting point.
    if (!folder.empty()) last = folder;
    return folder;
}

namespace {
// Atomic because waiting workers read these flags while another thread sets them.
std::atomic<bool> g_refuseQuestions{false};
std::atomic<bool> g_quitting{false};
// Questions from other threads are refused at the end of the run and while quitting.
bool Refusing() { return g_refuseQuestions || g_quitting; }
}

void RefuseQuestionsFromThreads(bool refuse) { g_refuseQuestions = refuse; }

void SetQuitting(bool quitting) { g_quitting = quitting; }

bool Quitting() { return g_quitting; }

int MessageBoxFromAnyThread(const wxString& message, const wxString& caption, long style,
                            wxWindow* parent) {
    // The main thread must ask directly: it would otherwise wait for a call that only its own
    // event loop can run.
    if (wxThread::IsMain()) return Ui().MessageBox(message, caption, style, parent);
    wxAppConsole* app = wxAppConsole::GetInstance();
    // Without an application no event loop would run the posted call. The answer is wxNO whatever
    // buttons style names.
    if (Refusing() || !app) return wxNO;
    // Shared between this function and the posted call, because the caller may give up first; a
    // late answer then still has a promise to go to.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    // Own copies: the texts cross to the other thread.
    const wxString text(message.wc_str()), title(caption.wc_str());
    // Everything is captured by value, since this frame may be gone when the call runs. Refusing
    // is asked again there because quitting may have begun after the question was posted.
    app->CallAfter([answer, text, title, style, parent] {
        answer->set_value(Refusing() ? wxNO : Ui().MessageBox(text, title, style, parent));
    });
    // A person may take long to answer; only the end of the program cuts the wait short.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (Refusing()) return wxNO;
    // The wait above looks at the flags every 100 ms, so a refusal frees the caller within about
    // that time, even while the box is still open.
    return result.get();
}

}  // namespace ui
