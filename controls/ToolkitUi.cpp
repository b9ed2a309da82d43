/*
 * Puts wxWidgets dialogs, busy windows and the desktop's own openers behind the interfaces through
 * which the rest of the program talks to the user. InstallToolkitUi hands over two objects that
 * live as long as the program, and callers then reach them through the base classes. Most
 * questions look at Quitting before they build a dialog, so work that is still running as the
 * program ends gets a refusal instead of waiting for a click. Progress displays take another path:
 * they still open, but report themselves cancelled.
 */
#include "controls/ToolkitUi.h"

#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
// After the port's message box, whose base class it needs.
#include <wx/generic/msgdlgg.h>
#include <wx/progdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace ui {

namespace {
// The options are independent bits, so the styles add up: Cancel with Times gives the modal flag,
// an abort button and three time labels. With no option set the dialog is still application-modal.
int DialogStyle(ProgressOption options) {
    int style = wxPD_APP_MODAL;
    if (Has(options, ProgressOption::Cancel)) style |= wxPD_CAN_ABORT;
    if (Has(options, ProgressOption::HideWhenDone)) style |= wxPD_AUTO_HIDE;
    if (Has(options, ProgressOption::Times)) style |= wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;
    if (Has(options, ProgressOption::Smooth)) style |= wxPD_SMOOTH;
    return style;
}

// m_cancelled is a latch: after one refusal Update and Pulse keep returning false until Resume,
// even if the dialog itself would accept the next step.
class DialogProgress : public ProgressReporter {
public:
    DialogProgress(const wxString& title, const wxString& message, int maximum, wxWindow* parent,
                   ProgressOption options)
        : m_dialog(title, message, maximum, parent, DialogStyle(options)), m_range(maximum) {}
    // Once the program is ending, every display says cancelled: the work it shows stops.
    bool Update(int value, const wxString& message) override {
        // The dialog is called first so that it still repaints while the program is ending. Its
        // value must stay within the maximum given at construction.
        if (!m_dialog.Update(value, message) || Quitting()) m_cancelled = true;
        return !m_cancelled;
    }
    bool Pulse(const wxString& message) override {
        if (!m_dialog.Pulse(message) || Quitting()) m_cancelled = true;
        return !m_cancelled;
    }
    // Asks Quitting directly as well, so work that polls here without calling Update also learns
    // that it has to stop.
    bool WasCancelled() const override { return m_cancelled || Quitting(); }
    int GetRange() const override { return m_range; }
    void SetTitle(const wxString& title) override { m_dialog.SetTitle(title); }
    // Clears the latch after the user chose to go on. While the program is ending, the next Update
    // sets it again.
    void Resume() override {
        m_dialog.Resume();
        m_cancelled = false;
    }

private:
    wxProgressDialog m_dialog;
    int m_range;
    bool m_cancelled = false;
};

// Shows the busy state for as long as the object lives; destroying it ends the state. ShowBusy
// checks that there is an application first, because the constructor body uses wxTheApp without a
// test.
class ToolkitBusy : public BusyIndicator {
public:
    explicit ToolkitBusy(const wxString& text)
        : m_info(text, wxTheApp ? wxTheApp->GetTopWindow() : nullptr) {
        wxTheApp->Yield(true);  // the information window paints before the work starts
    }

private:
    // The order of these members matters: windows are disabled before the information window
    // exists, so the Yield in the constructor lets no click through to them. Destruction runs
    // backwards, and the windows are enabled last.
    wxWindowDisabler m_disabler;
    wxBusyCursor m_cursor;
    wxBusyInfo m_info;
};

// Once the program is ending nobody answers: every dialog gives at once the answer of a person
// who cancels, without opening.
class ToolkitInterface : public UserInterface {
public:
    int MessageBox(const wxString& message, const wxString& caption, long style,
                   wxWindow* parent) override {
        // Picks the mildest answer the box could have given: Yes/No/Cancel yields wxCANCEL, Yes/No
        // yields wxNO, a plain box yields wxOK.
        if (Quitting()) return (style & wxCANCEL) ? wxCANCEL : (style & wxYES_NO) ? wxNO : wxOK;
        // The native GTK box leaves its title empty when the caption is the toolkit's default
        // ("Message"), which is the program's usual caption; the generic box always shows it.
        // The icon wxMessageBox adds unless told otherwise.
        if (!(style & wxICON_NONE) && !(style & wxICON_MASK))
            style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
        // The box measures a static text per line: a text of thousands of lines would hold the
        // window for minutes, whoever forgot to cut it.
        wxGenericMessageDialog dialog(parent, LimitLines(message, 60, 6000), caption, style);
        // ShowModal returns window ids, while callers compare with the wxYES family of flags. An
        // id not listed here counts as wxCANCEL.
        switch (dialog.ShowModal()) {
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        case wxID_OK: return wxOK;
        case wxID_HELP: return wxHELP;
        default: return wxCANCEL;
        }
    }
    // The password is written only after OK, so a cancel leaves the caller's string as it was. An
    // empty password confirmed with OK still returns true.
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                     wxString& password) override {
        if (Quitting()) return false;
        wxPasswordEntryDialog dialog(parent, message, caption);
        if (dialog.ShowModal() != wxID_OK) return false;
        password = dialog.GetValue();
        return true;
    }
    // An empty result means that no folder was chosen.
    wxString ChooseFolder(const wxString& message, const wxString& defaultPath,
                          wxWindow* parent) override {
        if (Quitting()) return wxEmptyString;
        return wxDirSelector(message, defaultPath, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                             wxDefaultPosition, parent);
    }
    // value goes both ways: it fills the field at first and receives the text on OK.
    bool AskText(const wxString& message, const wxString& caption, wxWindow* parent,
                 wxString& value) override {
        if (Quitting()) return false;
        wxTextEntryDialog dialog(parent, message, caption, value);
        if (dialog.ShowModal() != wxID_OK) return false;
        value = dialog.GetValue();
        return true;
    }
    // On true, selections holds indexes into choices and may be empty, since OK can be pressed
    // with nothing ticked.
    bool ChooseMany(const wxString& message, const wxString& caption, const wxArrayString& choices,
                    wxWindow* parent, wxArrayInt& selections) override {
        if (Quitting()) return false;
        wxMultiChoiceDialog dialog(parent, message, caption, choices);
        if (dialog.ShowModal() != wxID_OK) return false;
        selections = dialog.GetSelections();
        return true;
    }
    bool ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& choices,
                   wxWindow* parent, int& selection) override {
        if (Quitting()) return false;
        wxSingleChoiceDialog dialog(parent, message, caption, choices, nullptr,
                                    wxCHOICEDLG_STYLE | wxRESIZE_BORDER | wxCENTRE);
        // A selection outside the list, such as -1, leaves the dialog's own starting choice. The
        // sign is tested before the cast, which would turn -1 into a huge index.
        if (selection >= 0 && size_t(selection) < choices.size()) dialog.SetSelection(selection);
        if (dialog.ShowModal() != wxID_OK) return false;
        selection = dialog.GetSelection();
        return true;
    }
    std::unique_ptr<BusyIndicator> ShowBusy(const wxString& text) override {
        // Without a GUI the caller gets a plain BusyIndicator, so the result can be held without a
        // null test.
        if (!wxTheApp || !wxTheApp->IsGUI()) return std::make_unique<BusyIndicator>();
        return std::make_unique<ToolkitBusy>(text);
    }
    std::unique_ptr<ProgressReporter> CreateProgress(const wxString& title, const wxString& message,
                                                     int maximum, wxWindow* parent,
                                                     ProgressOption options) override {
        return std::make_unique<DialogProgress>(title, message, maximum, parent, options);
    }
    wxString ChooseSaveFile(const wxString& title, const wxString& defaultFolder,
                            const wxString& defaultName, const wxString& filter,
                            wxWindow* parent) override {
        if (Quitting()) return wxEmptyString;
        wxFileDialog dialog(parent, title, defaultFolder, defaultName, filter,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                            "filedlg");
        // The dialog has already asked about overwriting, so a returned path may name an existing
        // file.
        if (dialog.ShowModal() != wxID_OK) return wxEmptyString;
        return dialog.GetPath();
    }
    bool ChooseOpenFiles(const wxString& title, const wxString& filter, wxWindow* parent,
                         wxArrayString& paths) override {
        if (Quitting()) return false;
        wxFileDialog dialog(parent, title, wxEmptyString, wxEmptyString, filter,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE, wxDefaultPosition,
                            wxDefaultSize, "filedlg");
        if (dialog.ShowModal() != wxID_OK) return false;
        dialog.GetPaths(paths);
        return true;
    }
    // The program's frame is preferred to the toolkit's top window, which may be another window.
    // The result can be null before a window exists.
    wxWindow* MainWindow() override {
        if (wxWindow* frame = wxGetApp().m_frame) return frame;
        return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    }
};

class DesktopOpener : public platform::ShellOpener {
public:
    bool OpenUrl(const wxString& url) override { return wxLaunchDefaultBrowser(url); }
    bool OpenFile(const wxString& path) override { return wxLaunchDefaultApplication(path); }
};

// Static objects, because their addresses are handed out below and must stay valid after
// InstallToolkitUi returns.
ToolkitInterface g_toolkit;
DesktopOpener g_desktop;
}  // namespace

void InstallToolkitUi() {
    SetDefaultInterface(&g_toolkit);
    platform::SetDefaultShellOpener(&g_desktop);
}

}  // namespace ui

