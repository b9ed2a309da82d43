#pragma once
// The clean dialog behind the main window's Clean command: the junk finder fills its three pages
// (junk message attachments, junk camera-roll files, temporary files), and OK removes what is
// checked, the emptied attachment folders and the entries whose data is missing, in one pass.
//
//     CBackupClean dialog(frame);
//     const int found = dialog.FindJunkFiles(backup);   // -1 refused or failed (told), 0 clean
//     if (found > 0 && dialog.ShowModal() == wxID_OK) { /* reload the backup */ }

#include "forms/DialogClean.h"
#include "backup/SmsDbFunctions.h"

#include <cstdint>

class CBackupDeviceInfo;

class CBackupClean : public DialogClean {
public:
    explicit CBackupClean(wxWindow* parent);
    ~CBackupClean() override;

    // Analyses the backup and fills the pages. -1 when the backup is refused (not iOS 4 to 9) or
    // a database could not be read (both told to the user; the pages stay empty); otherwise the
    // number of files the pages offer, 0 when there is nothing to clean.
    int FindJunkFiles(CBackupDeviceInfo* backup);

    CPanelCleanSMS* SmsPage() const { return m_panelCleanSMS; }
    CPanelCleanCamera* CameraPage() const { return m_panelCleanCamera; }
    CPanelCleanCache* CachePage() const { return m_panelCleanCache; }
    wxString StatusText() const;

    wxWindow* m_parent;
    CBackupDeviceInfo* m_backup = nullptr;  // not owned
    SMSDbReadFunction m_readFunction;
    DbDelAttachmentFunction m_delAttachmentFunction;
    int32_t m_iosVersion = 0;

protected:
    void OnHelp(wxCommandEvent& event) override;
    void OnClean(wxCommandEvent& event) override;
};

// The page maker DialogClean builds the three pages with; installs them on first use and hands
// parent back, so a dialog can install them before its form is built.
wxWindow* WithCleanPages(wxWindow* parent);
