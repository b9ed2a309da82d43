#include "MorvathStandIns.h"

#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <cstdio>

int CBackupClean::FindJunkFiles(CBackupDeviceInfo* backup) {
    if (!backup || backup->m_iosMajor < 4 || backup->m_iosMajor > 9) {
        ui::ShowMessage(_("This feature only works with backup from iOS 4 ~ iOS 9."));
        return -1;
    }
    return 0;
}
