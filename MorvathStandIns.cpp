#include "MorvathStandIns.h"

#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"


#include <wx/intl.h>

#include <cstdio>

bool LoadIpaAppInfo(const wxString& /*appDir*/, ui::ProgressReporter* /*progress*/) { return false; }

char EngineErrorText[512] = "";

int RunBackupEngine(const char*, const char*, const char*, const char*, int, int, const char*, const char*, bool) {
    std::snprintf(EngineErrorText, sizeof EngineErrorText, "%s",
                  static_cast<const char*>(_("The backup engine is not part of this version yet.").utf8_str()));
    return -1;
}

bool MorvathFrame::BackupDevice(const wxString& /*udid*/) {
    ui::ShowMessage(_("Backing up a device is not part of this version yet."));
    return false;
}
