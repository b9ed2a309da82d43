/*
 * Asks for the options of a restore in two dialogs built on one template base. The base loads the
 * reboot and copy boxes from the settings and handles the password; CDlgRestoreOption adds a
 * camera roll box, CDlgRestoreOption2 a tree for restoring only some contents and apps. OK keeps a
 * fixed order: ReadChecks copies the boxes to members, TakePassword may refuse and leave the
 * dialog open, and Confirm stores the members and ends the modal loop.
 */
#include "controls/dialogs/DlgRestoreOption.h"

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>

namespace {

const char kRebootKey[] = "Options/Restore Reboot";
const char kCopyKey[] = "Options/Restore Copy";
const char kRemoveKey[] = "Options/Restore Remove";

// With no settings object the fallback is the answer, so the constructors need no null check of
// their own.
long ReadFlag(const char* key, long fallback) {
    ProgramSettings* config = wxGetApp().m_config;
    return config ? config->ReadLong(key, fallback) : fallback;
}

}  // namespace

// --- RestoreOptionPrompt -----------------------------------------------------------------------

template <class Form>
RestoreOptionPrompt<Form>::RestoreOptionPrompt(wxWindow* parent, const wxSize& size, bool encrypted)
    : Form(parent, wxID_ANY, "Restore Options", wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE),
      m_encrypted(encrypted) {
    // The field is usable only for an encrypted backup; for others TakePassword passes without
    // looking at it.
    this->m_staticPassword->Enable(encrypted);
    this->m_textPassword->Enable(encrypted);
    this->m_staticBackup->Hide();

    m_reboot = ReadFlag(kRebootKey, 1) != 0;
    this->m_checkReboot->SetValue(m_reboot);
    m_dontCopy = ReadFlag(kCopyKey, 1) != 0;
    this->m_checkDontCopy->SetValue(m_dontCopy);

    // The close box answers as Cancel does.
    this->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnCancel(cancel);
    });
}

template <class Form>
void RestoreOptionPrompt<Form>::NameBackup(const wxString& label, const wxString& folder) {
    wxStaticText* text = this->m_staticBackup;
    // SetLabelText shows an ampersand in the label or folder as itself, where SetLabel would treat
    // it as a mnemonic mark.
    text->SetLabelText(wxString::Format(_("Backup to restore: %s"), label) + "\n" + folder);
    text->SetToolTip(folder);
    // A later call only replaces the text; going on would add the height to the dialog a second
    // time.
    if (text->IsShown()) return;
    text->Show();
    // The dialog keeps its size otherwise: it grows by the two lines.
    this->SetSize(this->GetSize() + wxSize(0, text->GetBestSize().y + 10));
    this->Layout();
}

template <class Form>
void RestoreOptionPrompt<Form>::OnCancel(wxCommandEvent&) {
    m_result = wxID_CANCEL;
    this->EndModal(wxID_CANCEL);
}

template <class Form>
void RestoreOptionPrompt<Form>::ReadChecks() {
    m_reboot = this->m_checkReboot->GetValue();
    m_remove = this->m_checkRemove->GetValue();
    m_dontCopy = this->m_checkDontCopy->GetValue();
}

// Fails only when the backup is encrypted and the field is empty. It does not test the password
// against the backup, so a wrong one passes here.
template <class Form>
bool RestoreOptionPrompt<Form>::TakePassword() {
    if (!m_encrypted) return true;
    m_password = this->m_textPassword->GetValue();
    if (!m_password.empty()) return true;
    ui::Ui().MessageBox(_("This backup is encrypted by password, please enter the password."), "Message", wxOK,
                        this);
    this->m_textPassword->SetFocus();
    return false;
}

// Stores the members, not the boxes, so ReadChecks must have run first. Without settings the
// choice still counts for this restore but is not remembered. The remove flag is written from both
// dialogs, and CDlgRestoreOption2 starts from it.
template <class Form>
void RestoreOptionPrompt<Form>::Confirm() {
    if (ProgramSettings* config = wxGetApp().m_config) {
        config->Write(kRebootKey, m_reboot ? 1L : 0L);
        config->Write(kCopyKey, m_dontCopy ? 1L : 0L);
        config->Write(kRemoveKey, m_remove ? 1L : 0L);
        config->Flush();
    }
    m_result = wxID_OK;
    this->EndModal(wxID_OK);
}

// The template's members are defined in this source file, so other files can link to them only for
// the forms instantiated here. A further form needs its own line.
template class RestoreOptionPrompt<DialogRestoreOption>;
template class RestoreOptionPrompt<DialogRestoreOption2>;

// --- CDlgRestoreOption -------------------------------------------------------------------------

CDlgRestoreOption::CDlgRestoreOption(wxWindow* parent, bool encrypted, bool offerCameraRoll, bool aboveIos5)
    : RestoreOptionPrompt(parent, wxSize(600, 293), encrypted), m_restoreCameraRoll(false) {
    m_checkRemove->SetValue(false);

    // The box is checked and usable only when the camera roll is offered and the device is not
    // above iOS 5; otherwise it is clear and locked, and OnOK reads it as false.
    const bool camera = offerCameraRoll && !aboveIos5;
    m_checkCameraRoll->SetValue(camera);
    m_checkCameraRoll->Enable(camera);
}

CDlgRestoreOption::~CDlgRestoreOption() = default;

void CDlgRestoreOption::OnAlwaysRestoreCameraRoll(wxCommandEvent& event) {
    if (m_checkCameraRoll->GetValue()) {
        event.Skip();
        return;
    }
    const int answer = ui::Ui().MessageBox(
        _("For iOS 3/4/5, uncheck this option will cause camera roll photos remove from your device.\n"
          "Do you really want to uncheck this option?"),
        "Notice", wxYES_NO, this);
    // Escape or the close box is no Yes: the box is checked again, as after No.
    if (answer != wxYES) {
        // SetValue sends no event, so restoring the check does not run this handler again.
        m_checkCameraRoll->SetValue(true);
        return;
    }
    event.Skip();
}

void CDlgRestoreOption::OnOK(wxCommandEvent&) {
    ReadChecks();
    m_restoreCameraRoll = m_checkCameraRoll->GetValue();
    if (!TakePassword()) return;
    Confirm();
}

// --- CDlgRestoreOption2 ------------------------------------------------------------------------

CDlgRestoreOption2::CDlgRestoreOption2(wxWindow* parent, bool encrypted, bool preselect, bool aboveIos5,
                                       const wxArrayString& appNames, const std::vector<int>& contentFlags,
                                       const std::vector<int>& appFlags)
    : RestoreOptionPrompt(parent, wxSize(600, 569), encrypted), m_partial(false), m_aboveIos5(aboveIos5) {
    // The base constructor leaves the remove box alone. Here the last stored choice returns, clear
    // by default, while CDlgRestoreOption starts with it clear each time.
    m_remove = ReadFlag(kRemoveKey, 0) != 0;
    m_checkRemove->SetValue(m_remove);

    CStatTreeCtrl* tree = m_contentTree;
    tree->AddColumn(wxEmptyString, 300, wxALIGN_LEFT, -1, true);
    tree->AddColumn(wxEmptyString, 16, wxALIGN_LEFT, -1, true);
    const wxTreeItemId root = tree->AddRoot(_("Contents"));
    m_systemFilesItem = tree->AppendItem(root, _("System Files"));
    m_appFilesItem = tree->AppendItem(root, _("User App Files"));

    // A name's position becomes its item's id, so the order must match the Restore constants: OnOK
    // looks for RestoreCameraRoll among these ids. The names are translated when the items are
    // added.
    static const char* const kContentNames[RestoreContentCount] = {
        "Contacts", "Messages",  "Call History", "Calendar",   "Notes",             "Recent Email",
        "Safari Data Files", "Camera Roll", "Voice Mail", "Voice Memo", "Other System Files"};
    const int groupState = preselect ? CStatTreeCtrl::StatePartial : CStatTreeCtrl::StateChecked;
    tree->SetItemImage(m_systemFilesItem, CStatTreeCtrl::CheckColumn, groupState);
    tree->SetItemImage(m_appFilesItem, CStatTreeCtrl::CheckColumn, groupState);
    // Without preselect every item starts checked. With it, only a flag of 1 checks an item, and a
    // list that is too short leaves the rest clear: flags {1, 0} for three apps give checked,
    // clear, clear.
    auto stateOf = [preselect](const std::vector<int>& flags, size_t i) {
        if (!preselect) return static_cast<int>(CStatTreeCtrl::StateChecked);
        return static_cast<int>(i < flags.size() && flags[i] == 1 ? CStatTreeCtrl::StateChecked
                                                                   : CStatTreeCtrl::StateUnchecked);
    };
    for (int id = 0; id < RestoreContentCount; ++id) {
        const wxTreeItemId item =
            tree->AppendItem(m_systemFilesItem, wxGetTranslation(kContentNames[id]), -1, -1, new myROpItemData(id));
        tree->SetItemImage(item, CStatTreeCtrl::CheckColumn, stateOf(contentFlags, id));
    }
    for (size_t i = 0; i < appNames.size(); ++i) {
        // The item carries the app's index in appNames, because the sort below changes its place
        // in the tree.
        const wxTreeItemId item =
            tree->AppendItem(m_appFilesItem, appNames[i], -1, -1, new myROpItemData(static_cast<int>(i)));
        tree->SetItemImage(item, CStatTreeCtrl::CheckColumn, stateOf(appFlags, i));
    }
    tree->SortChildren(m_appFilesItem, -1);

    // Setting the selection from code sends no event, so OnRestoreTypeChanged does not run and the
    // tree is enabled by hand to match.
    m_radioRestoreType->SetSelection(preselect ? 1 : 0);
    tree->Enable(preselect);
    Layout();
}

CDlgRestoreOption2::~CDlgRestoreOption2() = default;

// Limits the dialog to a whole restore and adds the reason below the backup's name. Call it after
// NameBackup, which makes that text visible and would overwrite the note.
void CDlgRestoreOption2::WholeOnly(const wxString& note) {
    m_radioRestoreType->SetSelection(0);
    m_radioRestoreType->Enable(1, false);
    m_contentTree->Enable(false);
    wxStaticText* text = m_staticBackup;
    // The height before the note is kept so that the dialog grows by the difference alone: if the
    // text goes from 30 to 60 pixels, it gains 30.
    const int before = text->GetBestSize().y;
    text->SetLabelText(text->GetLabelText() + "\n\n" + note);
    SetSize(GetSize() + wxSize(0, text->GetBestSize().y - before));
    Layout();
}

void CDlgRestoreOption2::OnRestoreTypeChanged(wxCommandEvent&) {
    m_contentTree->Enable(m_radioRestoreType->GetSelection() == 1);
    Layout();
}

// Returns the ids of the group's checked direct children in tree order. Since the apps are sorted,
// their indices need not ascend: for "Mail" and "Chess" the result can be 1, 0. A child without a
// myROpItemData is left out.
std::vector<int> CDlgRestoreOption2::CheckedChildren(const wxTreeItemId& group) const {
    std::vector<int> ids;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_contentTree->GetFirstChild(group, cookie); child.IsOk();
         child = m_contentTree->GetNextChild(group, cookie)) {
        if (m_contentTree->GetItemImage(child, CStatTreeCtrl::CheckColumn) != CStatTreeCtrl::StateChecked) continue;
        if (auto* data = dynamic_cast<myROpItemData*>(m_contentTree->GetItemData(child))) ids.push_back(data->m_index);
    }
    return ids;
}

void CDlgRestoreOption2::OnOK(wxCommandEvent&) {
    ReadChecks();
    if (!TakePassword()) return;

    m_partial = m_radioRestoreType->GetSelection() != 0;
    // Cleared on each OK, so that a whole restore leaves both lists empty and an earlier refused
    // attempt leaves nothing behind.
    m_selectedContents.clear();
    m_selectedApps.clear();
    if (m_partial) {
        m_selectedContents = CheckedChildren(m_systemFilesItem);
        const bool cameraRoll = std::find(m_selectedContents.begin(), m_selectedContents.end(), RestoreCameraRoll) !=
                                m_selectedContents.end();
        // The question comes up only in a partial restore to a device not above iOS 5, and before
        // the apps are collected or any setting is written.
        if (!m_aboveIos5 && !cameraRoll) {
            const int answer = ui::Ui().MessageBox(
                _("Camera Roll have not checked, For iOS 3/4/5 if you continue the camera roll photos on your device "
                  "will be removed. \nDo you want to continue?"),
                _("Notice"), wxYES_NO, this);
            // Only an explicit Yes goes on without the camera roll; Escape and the close box
            // keep the dialog open as No does.
            if (answer != wxYES) {
                m_selectedContents.clear();
                return;  // nothing stored: the user goes on choosing
            }
        }
        m_selectedApps = CheckedChildren(m_appFilesItem);
    }
    // Only a confirmed choice is remembered.
    Confirm();
}
