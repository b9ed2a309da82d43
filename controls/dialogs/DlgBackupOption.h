#pragma once
// Where a new device backup is written: the standard backup folder or one the user picks.

#include "forms/DialogBackupOption.h"

class CDlgBackupOption : public DialogBackupOption {
public:
    explicit CDlgBackupOption(wxWindow* parent);
    ~CDlgBackupOption() override;

    int m_result;
    wxString m_folder;  // after OK: the folder the backup goes to

protected:
    void OnBackupFolderChoice(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};
