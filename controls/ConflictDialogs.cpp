/*
 * Asks the user, in a modal dialog, how to go on when a file or folder already exists or a path is
 * invalid. ShowConflictPrompt builds the dialog for the kind of conflict, a button handler stores
 * the answer through CloseWith and ends the modal loop, and the prompt then reads the answer back
 * from the dialog. InstallConflictPrompts registers that function with ui, which is how it is
 * reached from outside.
 */
#include "controls/ConflictDialogs.h"

#include "platform/UserInterface.h"

namespace {

// Ends the modal loop with id, which becomes the dialog's result.
template <typename Dialog>
void CloseWith(Dialog& dialog, int id, bool readForAll) {
    // Both fields are stored on the dialog because ShowConflictPrompt reads them there after
    // ShowModal has returned.
    dialog.m_forAll = readForAll;
    dialog.m_result = id;
    dialog.EndModal(id);
}

int ShowConflictPrompt(ui::ConflictKind kind, const wxString& path, const wxString& title, wxWindow* parent,
                       bool& forAll) {
    // Stays 0 when no button handler stored an answer. A kind that matches no case also ends as
    // cancelled, with forAll left untouched.
    int result = 0;
    switch (kind) {
        case ui::ConflictKind::FileExists: {
            CDlgFileDuplicate dialog(parent);
            dialog.SetFileName(path);
            // An empty title keeps the caption set by the dialog's constructor.
            if (!title.empty()) dialog.SetTitle(title);
            // The return value is not used; m_result tells whether one of the button handlers ran.
            dialog.ShowModal();
            forAll = dialog.m_forAll;
            result = dialog.m_result;
            break;
        }
        case ui::ConflictKind::FolderExists: {
            CDlgFolderDuplicate dialog(parent);
            dialog.SetFolderName(path);
            if (!title.empty()) dialog.SetTitle(title);
            dialog.ShowModal();
            forAll = dialog.m_forAll;
            result = dialog.m_result;
            break;
        }
        case ui::ConflictKind::InvalidPath: {
            CDlgInvalidPath dialog(parent);
            dialog.SetPath(path);
            if (!title.empty()) dialog.SetTitle(title);
            dialog.ShowModal();
            forAll = dialog.m_forAll;
            result = dialog.m_result;
            break;
        }
    }
    // A dialog closed without any of its buttons counts as cancelled.
    return result == 0 ? ui::ConflictCancel : result;
}

}  // namespace

CDlgFileDuplicate::CDlgFileDuplicate(wxWindow* parent)
    : DialogDupFile(parent, wxID_ANY, wxS("Export File"), wxDefaultPosition, wxSize(600, 364),
                    wxDEFAULT_DIALOG_STYLE) {}

void CDlgFileDuplicate::SetFileName(const wxString& name) { m_staticFile->SetLabel(name); }
// Cancel passes false whatever the check box says, so a cancelled prompt never reports an answer
// for all.
void CDlgFileDuplicate::OnCancel(wxCommandEvent&) { CloseWith(*this, ui::ConflictCancel, false); }
void CDlgFileDuplicate::OnNo(wxCommandEvent&) { CloseWith(*this, ui::ConflictNo, m_checkForAll->GetValue()); }
void CDlgFileDuplicate::OnYes(wxCommandEvent&) { CloseWith(*this, ui::ConflictYes, m_checkForAll->GetValue()); }

CDlgFolderDuplicate::CDlgFolderDuplicate(wxWindow* parent)
    : DialogDupFolder(parent, wxID_ANY, wxS("Export Folder"), wxDefaultPosition, wxSize(600, 350),
                      wxDEFAULT_DIALOG_STYLE) {}

void CDlgFolderDuplicate::SetFolderName(const wxString& name) { m_staticFolder->SetLabel(name); }
void CDlgFolderDuplicate::OnCancel(wxCommandEvent&) { CloseWith(*this, ui::ConflictCancel, false); }
// This dialog answers with ConflictOk where the other two offer Yes and No, so a caller has to
// expect a different set of results for folders.
void CDlgFolderDuplicate::OnOK(wxCommandEvent&) { CloseWith(*this, ui::ConflictOk, m_checkForAll->GetValue()); }

CDlgInvalidPath::CDlgInvalidPath(wxWindow* parent)
    : DialogInvalidPath(parent, wxID_ANY, wxS("Import Files"), wxDefaultPosition, wxSize(600, 373),
                        wxDEFAULT_DIALOG_STYLE) {}

void CDlgInvalidPath::SetPath(const wxString& path) { m_staticPath->SetLabel(path); }
void CDlgInvalidPath::OnCancel(wxCommandEvent&) { CloseWith(*this, ui::ConflictCancel, false); }
void CDlgInvalidPath::OnNo(wxCommandEvent&) { CloseWith(*this, ui::ConflictNo, m_checkForAll->GetValue()); }
void CDlgInvalidPath::OnYes(wxCommandEvent&) { CloseWith(*this, ui::ConflictYes, m_checkForAll->GetValue()); }

// Registers only the function's address; each prompt builds its own dialog, which is gone when the
// prompt returns.
void InstallConflictPrompts() { ui::SetConflictPrompt(&ShowConflictPrompt); }
