/*
 * Asks where a backup goes and leaves the answer in m_result and m_folder. The radio box decides
 * whether the folder picker is usable, and OnOK takes either the picked folder or the standard
 * one. OK with an empty pick keeps the dialog open.
 */
#include "controls/dialogs/DlgBackupOption.h"

#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

CDlgBackupOption::CDlgBackupOption(wxWindow* parent)
    : DialogBackupOption(parent, wxID_ANY, "Backup Options", wxDefaultPosition, wxSize(600, 201),
                         wxDEFAULT_DIALOG_STYLE),
      m_result(0) {
    m_radioWhere->SetSelection(0);
    m_dirPicker->Disable();
    m_dirPicker->Hide();
    // Sends the close box through OnCancel, so m_result becomes wxID_CANCEL instead of keeping its
    // initial 0.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnCancel(cancel);
    });
}

CDlgBackupOption::~CDlgBackupOption() = default;

void CDlgBackupOption::OnBackupFolderChoice(wxCommandEvent&) {
    // The form creates the picker hidden: it is shown, and usable, only for another folder.
    const bool other = m_radioWhere->GetSelection() == 1;
    m_dirPicker->Enable(other);
    m_dirPicker->Show(other);
    Layout();
}

void CDlgBackupOption::OnCancel(wxCommandEvent&) {
    m_result = wxID_CANCEL;
    EndModal(wxID_CANCEL);
}

void CDlgBackupOption::OnOK(wxCommandEvent&) {
    if (m_radioWhere->GetSelection() != 0) {
        m_folder = m_dirPicker->GetPath();
        if (m_folder.empty()) {
            // Returning before m_result is set and EndModal runs lets the user pick a folder or
            // switch back to the standard one.
            ui::Ui().MessageBox(_("Please select a folder."), "Message", wxOK, this);
            m_dirPicker->SetFocus();
            return;
        }
    } else {
        m_folder = platform::BackupRootFolder();
    }
    m_result = wxID_OK;
    EndModal(wxID_OK);
}
