// Restoring a backup to a connected device: the Restore command and the start of the workflow,
// which settles the target device. The options, the temporary backup and the restore job come
// with the device backup and restore library; until then a chosen device is told so.
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

void MorvathFrame::OnRestore(wxCommandEvent& /*event*/) {
    if (m_panelBackupSide->IsShown()) {
        if (!m_currentBackup) return;
        wxString folder = m_currentBackup->m_folder;
        wxString udid;
        wxString version;
        RestoreToDevice(folder, m_currentBackup, udid, version, 0);
    }
    // From the device side the device node names the target; its data comes with the device tree.
}

bool MorvathFrame::RestoreToDevice(wxString& /*backupFolder*/, CBackupDeviceInfo* /*backup*/,
                                   wxString& deviceUdid, wxString& /*deviceVersion*/,
                                   int /*selectedOnly*/) {
    if (deviceUdid.empty()) {
        if (m_deviceTree->GetChildrenCount(m_devicesRoot, false) == 0) {
            ui::Ui().MessageBox(_("No device connected.\nPlease click OK, connect device to computer "
                                  "and wait until it appears in the Devices window. Then try Restore "
                                  "again"),
                                "Message", wxOK, nullptr);
            return false;
        }
    }
    ui::Ui().MessageBox(_("Restoring a backup to a device is not available in this version."),
                        "Message", wxOK, nullptr);
    return false;
}

void MorvathFrame::RemoveRestoreTempFolder() {
    if (m_restoreTempFolder.empty()) return;
    platform::RemoveTree(m_restoreTempFolder);
    m_restoreTempFolder.clear();
}
