/*
 * Turns a copy conflict into one modal prompt and hands back the button's id and the "for all"
 * state. InstallConflictPrompts registers ShowConflictPrompt, which picks the dialog by kind and
 * leaves the common steps to Ask. The dialogs add only their title, their size and the label that
 * shows the path.
 */
#include "controls/dialogs/ConflictDialogs.h"

#include "platform/UserInterface.h"

namespace {

// Shows one prompt about path; forAll and the answer come from the button that closed it.
template <typename Dialog>
int Ask(wxWindow* parent, const wxString& title, void (Dialog::*setName)(const wxString&), const wxString& path,
        bool& forAll) {
    // Dialog is deduced from the setter passed in, so naming the setter also chooses which prompt
    // is built.
    Dialog dialog(parent);
    (dialog.*setName)(path);
    // An empty title keeps the one the dialog's constructor set, such as "Export File".
    if (!title.empty()) dialog.SetTitle(title);
    dialog.ShowModal();
    forAll = dialog.m_forAll;
    // A dialog closed without any of its buttons counts as cancelled.
    return dialog.m_result == 0 ? ui::ConflictCancel : dialog.m_result;
}

int ShowConflictPrompt(ui::ConflictKind kind, const wxString& path, const wxString& title, wxWindow* parent,
                       bool& forAll) {
    switch (kind) {
        case ui::ConflictKind::FileExists:
            return Ask(parent, title, &CDlgFileDuplicate::SetFileName, path, forAll);
        case ui::ConflictKind::FolderExists:
            return Ask(parent, title, &CDlgFolderDuplicate::SetFolderName, path, forAll);
        case ui::ConflictKind::InvalidPath:
            return Ask(parent, title, &CDlgInvalidPath::SetPath, path, forAll);
    }
    // Reached only by a kind outside the three cases: it answers as Cancel does and leaves forAll
    // as the caller had it.
    return ui::ConflictCancel;
}

}  // namespace

CDlgFileDuplicate::CDlgFileDuplicate(wxWindow* parent)
    : ConflictPrompt(parent, wxS("Export File"), wxSize(600, 364)) {}

void CDlgFileDuplicate::SetFileName(const wxString& name) { m_staticFile->SetLabel(name); }

CDlgFolderDuplicate::CDlgFolderDuplicate(wxWindow* parent)
    : ConflictPrompt(parent, wxS("Export Folder"), wxSize(600, 350)) {}

void CDlgFolderDuplicate::SetFolderName(const wxString& name) { m_staticFolder->SetLabel(name); }

CDlgInvalidPath::CDlgInvalidPath(wxWindow* parent)
    : ConflictPrompt(parent, wxS("Import Files"), wxSize(600, 373)) {}

void CDlgInvalidPath::SetPath(const wxString& path) { m_staticPath->SetLabel(path); }

void InstallConflictPrompts() { ui::SetConflictPrompt(&ShowConflictPrompt); }
