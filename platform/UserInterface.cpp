#include "platform/UserInterface.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
// After the port's message box, whose base class it needs.
#include <wx/generic/msgdlgg.h>
#include <wx/progdlg.h>
#include <wx/choicdlg.h>
#include <wx/textdlg.h>
#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/utils.h>
#include <wx/thread.h>

#include <atomic>
#include <chrono>
#include <future>

namespace ui {

namespace {
class DialogProgress : public ProgressReporter {
public:
    DialogProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent,
                   int style)
        : m_dialog(title, message, maximum, parent, style), m_range(maximum) {}
    bool Update(int value, const wxString& message) override {
        if (!m_dialog.Update(value, message)) m_cancelled = true;
        return !m_cancelled;
    }
    bool Pulse(const wxString& message) override {
        if (!m_dialog.Pulse(message)) m_cancelled = true;
        return !m_cancelled;
    }
    bool WasCancelled() const override { return m_cancelled; }
    int GetRange() const override { return m_range; }
    void SetTitle(const wxString& title) override { m_dialog.SetTitle(title); }
    void Resume() override {
        m_dialog.Resume();
        m_cancelled = false;
    }

private:
    wxProgressDialog m_dialog;
    int m_range;
    bool m_cancelled = false;
};

class ToolkitBusy : public BusyIndicator {
public:
    explicit ToolkitBusy(const wxString& text)
        : m_info(text, wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        wxTheApp->Yield(true);  // the information window paints before the work starts
    }

private:
    wxWindowDisabler m_disabler;
    wxBusyCursor m_cursor;
    wxBusyInfo m_info;
};

class ToolkitInterface : public UserInterface {
public:
    int MessageBox(const wxString& message, const wxString& caption, long style,
                   wxWindow* parent) override {
        // The native GTK box leaves its title empty when the caption is the toolkit's default
        // ("Message"), which is the program's usual caption; the generic box always shows it.
        // The icon wxMessageBox adds unless told otherwise.
        if (!(style & wxICON_NONE) && !(style & wxICON_MASK))
            style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
        wxGenericMessageDialog dialog(parent, message, caption, style);
        switch (dialog.ShowModal()) {
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        case wxID_OK: return wxOK;
        case wxID_HELP: return wxHELP;
        default: return wxCANCEL;
        }
    }
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                     wxString& password) override {
        wxPasswordEntryDialog dialog(parent, message, caption);
        if (dialog.ShowModal() != wxID_OK) return false;
        password = dialog.GetValue();
        return true;
    }
    wxString ChooseFolder(const wxString& message, const wxString& defaultPath,
                          wxWindow* parent) override {
        return wxDirSelector(message, defaultPath, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                             wxDefaultPosition, parent);
    }
    bool AskText(const wxString& message, const wxString& caption, wxWindow* parent,
                 wxString& value) override {
        wxTextEntryDialog dialog(parent, message, caption, value);
        if (dialog.ShowModal() != wxID_OK) return false;
        value = dialog.GetValue();
        return true;
    }
    bool ChooseMany(const wxString& message, const wxString& caption, const wxArrayString& choices,
                    wxWindow* parent, wxArrayInt& selections) override {
        wxMultiChoiceDialog dialog(parent, message, caption, choices);
        if (dialog.ShowModal() != wxID_OK) return false;
        selections = dialog.GetSelections();
        return true;
    }
    bool ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& choices,
                   wxWindow* parent, int& selection) override {
        wxSingleChoiceDialog dialog(parent, message, caption, choices, nullptr,
                                    wxCHOICEDLG_STYLE | wxRESIZE_BORDER | wxCENTRE);
        if (selection >= 0 && size_t(selection) < choices.size()) dialog.SetSelection(selection);
        if (dialog.ShowModal() != wxID_OK) return false;
        selection = dialog.GetSelection();
        return true;
    }
    std::unique_ptr<BusyIndicator> ShowBusy(const wxString& text) override {
        if (!wxTheApp || !wxTheApp->IsGUI()) return std::make_unique<BusyIndicator>();
        return std::make_unique<ToolkitBusy>(text);
    }
    std::unique_ptr<ProgressReporter> CreateProgress(const wxString& title, const wxString& message,
                                                     int maximum, wxWindow* parent,
                                                     int style) override {
        return std::make_unique<DialogProgress>(title, message, maximum, parent, style);
    }
    wxString ChooseSaveFile(const wxString& title, const wxString& defaultFolder,
                            const wxString& defaultName, const wxString& filter,
                            wxWindow* parent) override {
        wxFileDialog dialog(parent, title, defaultFolder, defaultName, filter,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                            "filedlg");
        if (dialog.ShowModal() != wxID_OK) return wxEmptyString;
        return dialog.GetPath();
    }
    bool ChooseOpenFiles(const wxString& title, const wxString& filter, wxWindow* parent,
                         wxArrayString& paths) override {
        wxFileDialog dialog(parent, title, wxEmptyString, wxEmptyString, filter,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition,
                            wxDefaultSize, "filedlg");
        if (dialog.ShowModal() != wxID_OK) return false;
        dialog.GetPaths(paths);
        return true;
    }
};

ToolkitInterface g_toolkit;
ConflictPrompt g_conflictPrompt = nullptr;
UserInterface* g_ui = &g_toolkit;
}  // namespace

void SetConflictPrompt(ConflictPrompt prompt) { g_conflictPrompt = prompt; }

int UserInterface::AskConflict(ConflictKind kind, const wxString& path, const wxString& title,
                               wxWindow* parent, bool& forAll) {
    forAll = false;
    // Without the prompts nothing may be overwritten or skipped on a guess.
    if (!g_conflictPrompt) return ConflictCancel;
    return g_conflictPrompt(kind, path, title, parent, forAll);
}

bool UserInterface::ChooseOne(const wxString& /*message*/, const wxString& /*caption*/,
                              const wxArrayString& /*choices*/, wxWindow* /*parent*/, int& /*selection*/) {
    return false;
}

std::unique_ptr<BusyIndicator> UserInterface::ShowBusy(const wxString& /*text*/) {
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

thread_local UserInterface* t_threadUi = nullptr;

UserInterface& Ui() { return t_threadUi ? *t_threadUi : *g_ui; }

ThreadInterface::ThreadInterface(UserInterface* ui) : m_previous(t_threadUi) { t_threadUi = ui; }
ThreadInterface::~ThreadInterface() { t_threadUi = m_previous; }

namespace {
class DelayedProgress : public ProgressReporter {
public:
    DelayedProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent, int style,
                    int delayMs)
        : m_title(title), m_message(message), m_maximum(maximum), m_parent(parent), m_style(style),
          m_opensAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs)) {}
    bool Update(int value, const wxString& message) override {
        if (!message.empty()) m_message = message;
        m_value = value;
        return !Opened() || m_real->Update(value, message);
    }
    bool Pulse(const wxString& message) override {
        if (!message.empty()) m_message = message;
        return !Opened() || m_real->Pulse(message);
    }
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
        if (!m_real && std::chrono::steady_clock::now() >= m_opensAt) {
            m_real = Ui().CreateProgress(m_title, m_message, m_maximum, m_parent, m_style);
            if (m_real && m_value > 0) m_real->Update(m_value, wxEmptyString);
        }
        return m_real != nullptr;
    }

    wxString m_title, m_message;
    int m_maximum, m_value = 0;
    wxWindow* m_parent;
    int m_style;
    std::chrono::steady_clock::time_point m_opensAt;
    std::unique_ptr<ProgressReporter> m_real;
};
}  // namespace

std::unique_ptr<ProgressReporter> CreateDelayedProgress(const wxString& title, const wxString& message,
                                                        int maximum, wxWindow* parent, int style,
                                                        int delayMs) {
    return std::make_unique<DelayedProgress>(title, message, maximum, parent, style, delayMs);
}

UserInterface* SetUserInterface(UserInterface* ui) {
    UserInterface* previous = g_ui;
    g_ui = ui ? ui : &g_toolkit;
    return previous == &g_toolkit ? nullptr : previous;
}

int ShowMessage(const wxString& message) {
    return Ui().MessageBox(message, "Message", wxOK | wxCENTRE, nullptr);
}

wxString ChooseExportFolder(const wxString& message, wxWindow* parent) {
    static wxString last;
    const wxString folder = Ui().ChooseFolder(message, last, parent);
    if (!folder.empty()) last = folder;
    return folder;
}

namespace {
std::atomic<bool> g_refuseQuestions{false};
}

void RefuseQuestionsFromThreads(bool refuse) { g_refuseQuestions = refuse; }

int MessageBoxFromAnyThread(const wxString& message, const wxString& caption, long style,
                            wxWindow* parent) {
    if (wxThread::IsMain()) return Ui().MessageBox(message, caption, style, parent);
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (g_refuseQuestions || !app) return wxNO;
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    // Own copies: the texts cross to the other thread.
    const wxString text(message.wc_str()), title(caption.wc_str());
    app->CallAfter([answer, text, title, style, parent] {
        answer->set_value(g_refuseQuestions ? wxNO : Ui().MessageBox(text, title, style, parent));
    });
    // A person may take long to answer; only the end of the program cuts the wait short.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (g_refuseQuestions) return wxNO;
    return result.get();
}

}  // namespace ui
