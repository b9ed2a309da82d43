#pragma once
// The few ways the engine reaches the user: a message box, a password entry, a folder choice and a
// progress display with cancel. Callers state what they need; the implementation in force picks
// the windows. The program installs the toolkit's dialogs (controls/ToolkitUi.h); without them
// nothing opens a window; tests install a recorder with scripted answers, so no test needs a person.

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <memory>

class wxWindow;

namespace ui {

// What a progress display offers; every display keeps the rest of the program waiting.
enum class ProgressOption : unsigned {
    None = 0,
    Cancel = 1u << 0,        // a Cancel button: Update and Pulse then return false
    HideWhenDone = 1u << 1,  // the display closes once its value reaches the range
    Times = 1u << 2,         // elapsed, estimated and remaining time
    Smooth = 1u << 3,        // a smooth bar
};
constexpr ProgressOption operator|(ProgressOption a, ProgressOption b) {
    return ProgressOption(unsigned(a) | unsigned(b));
}
constexpr bool Has(ProgressOption options, ProgressOption option) {
    return (unsigned(options) & unsigned(option)) != 0;
}
// The usual display of a long copy: cancellable, with its times, gone when done.
constexpr ProgressOption CancellableTimedProgress =
    ProgressOption::Cancel | ProgressOption::HideWhenDone | ProgressOption::Times;

// A progress display. Update returns false once the user asked to cancel.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    virtual bool Update(int value, const wxString& message = wxEmptyString) = 0;
    virtual bool Pulse(const wxString& message = wxEmptyString) = 0;
    virtual bool WasCancelled() const = 0;
    virtual int GetRange() const = 0;
    // A new title for the display (a batch names the app it works on).
    virtual void SetTitle(const wxString& /*title*/) {}
    // Goes on after a cancel: the cancel took effect on one item, the display runs on for the rest.
    virtual void Resume() {}
};

// What a busy step shows while it lasts (see UserInterface::ShowBusy); it ends with the object.
class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
};

// The conflict prompts of file copies: a file or a folder of the same name is already at the
// target, or a path to import is not one a backup can hold.
enum class ConflictKind { FileExists, FolderExists, InvalidPath };

// The ids of the buttons that close a conflict prompt.
constexpr int ConflictOk = 5100;
constexpr int ConflictCancel = 5101;
constexpr int ConflictYes = 5103;
constexpr int ConflictNo = 5104;

// Shows one conflict prompt (title empty: the prompt's own) and returns the id of the button
// that closed it; forAll receives the state of its "for all conflicts" box.
using ConflictPrompt = int (*)(ConflictKind kind, const wxString& path, const wxString& title,
                               wxWindow* parent, bool& forAll);

// Installs the toolkit's conflict prompts; the controls library provides them, and the
// program installs them at start-up. Until then every conflict is answered with Cancel.
void SetConflictPrompt(ConflictPrompt prompt);

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // As wxMessageBox: style holds the buttons and icon; returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int MessageBox(const wxString& message, const wxString& caption, long style,
                           wxWindow* parent) = 0;

    // A masked entry; false when the user cancelled.
    virtual bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                             wxString& password) = 0;

    // A picker of an existing folder; empty when the user cancelled.
    virtual wxString ChooseFolder(const wxString& message, const wxString& defaultPath,
                                  wxWindow* parent) = 0;

    // A progress window with a range, offering what options name.
    virtual std::unique_ptr<ProgressReporter> CreateProgress(const wxString& title,
                                                             const wxString& message, int maximum,
                                                             wxWindow* parent, ProgressOption options) = 0;

    // A one-line text entry starting with value; false when the user cancelled.
    virtual bool AskText(const wxString& message, const wxString& caption, wxWindow* parent,
                         wxString& value) = 0;

    // A multiple choice of the given texts, nothing preselected; false when the user cancelled.
    virtual bool ChooseMany(const wxString& message, const wxString& caption,
                            const wxArrayString& choices, wxWindow* parent,
                            wxArrayInt& selections) = 0;

    // A single choice of the given texts (resizable, centred, OK and Cancel) with selection
    // preselected; false when the user cancelled, else selection holds the choice. Without the
    // toolkit's dialogs: cancelled.
    virtual bool ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& choices,
                           wxWindow* parent, int& selection);

    // A busy step: every window disabled, the busy cursor, and a busy-information window with
    // text over the application's top window, until the returned object is destroyed. Without
    // the toolkit's windows it shows nothing.
    virtual std::unique_ptr<BusyIndicator> ShowBusy(const wxString& text);

    // A conflict prompt; returns ConflictOk, ConflictCancel, ConflictYes or ConflictNo.
    virtual int AskConflict(ConflictKind kind, const wxString& path, const wxString& title,
                            wxWindow* parent, bool& forAll);

    // A file dialog for saving (window name "filedlg"), asking before it overwrites: title,
    // default folder and file name, and the file types as "Text File (*.txt)|*.txt". Returns the
    // chosen path, empty when the user cancelled. Without the toolkit's dialogs: cancelled.
    virtual wxString ChooseSaveFile(const wxString& title, const wxString& defaultFolder,
                                    const wxString& defaultName, const wxString& filter,
                                    wxWindow* parent);

    // A file dialog for opening one or more existing files (window name "filedlg"): title and
    // the file types. False when the user cancelled; paths then stays as it was. Without the
    // toolkit's dialogs: cancelled.
    virtual bool ChooseOpenFiles(const wxString& title, const wxString& filter, wxWindow* parent,
                                 wxArrayString& paths);

    // The window that dialogs asked for by code without windows of its own (the store, the
    // engine) open over: the main window. Null without the toolkit's dialogs.
    virtual wxWindow* MainWindow();
};

// The main window of the interface in force (see UserInterface::MainWindow).
wxWindow* MainWindow();

// The interface in force: the calling thread's own while it has one (ThreadInterface), else the
// installed one.
UserInterface& Ui();

// Installs an interface (null restores the default one); returns the previous one, or null when
// that was the default.
UserInterface* SetUserInterface(UserInterface* ui);

// The interface in force while none is installed: the toolkit's dialogs once the program set them
// (null: one that opens no window, answers every question with its safe answer and writes
// messages to the standard error).
void SetDefaultInterface(UserInterface* ui);

// The interface in force while nothing else is (no windows: messages to the standard error, each
// question answered with the answer that changes nothing), for code that must reach no window.
UserInterface& NoWindows();

// The interface of the constructing thread while the object lives: a worker that runs store code
// gives it one that never touches a window (its messages collected for the user-interface thread).
class ThreadInterface {
public:
    explicit ThreadInterface(UserInterface* ui);
    ~ThreadInterface();
    ThreadInterface(const ThreadInterface&) = delete;
    ThreadInterface& operator=(const ThreadInterface&) = delete;

private:
    UserInterface* m_previous;
};

// A progress display that opens only once the work has lasted delayMs: work that ends sooner
// shows no window at all. Made through Ui().CreateProgress with the same arguments.
std::unique_ptr<ProgressReporter> CreateDelayedProgress(const wxString& title, const wxString& message,
                                                        int maximum, wxWindow* parent, ProgressOption options,
                                                        int delayMs);

// The store's standard report: caption "Message", OK, centred on the screen, no parent.
int ShowMessage(const wxString& message);

// The folder for exported files: the dialog starts in the folder chosen last in this run. Empty
// when the user cancelled.
wxString ChooseExportFolder(const wxString& message, wxWindow* parent);

// A message box asked from any thread: on the user-interface thread it is shown at once; from
// another thread it is handed to the user-interface thread and the caller waits for the answer.
// Once questions are refused (the program is ending, or no application runs), a waiting or new
// question from another thread is answered with wxNO.
int MessageBoxFromAnyThread(const wxString& message, const wxString& caption, long style,
                            wxWindow* parent = nullptr);
// From now on questions from other threads are answered with wxNO (at the end of the run).
void RefuseQuestionsFromThreads(bool refuse = true);

// The program is ending without a person to answer (a termination signal): from now on the
// toolkit's dialogs answer at once as a person who cancels would, its progress displays say
// cancelled, loads stop and questions from other threads get wxNO. Any thread may ask.
void SetQuitting(bool quitting = true);
bool Quitting();

}  // namespace ui
