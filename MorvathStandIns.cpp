#include "MorvathStandIns.h"

#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <cstdio>

bool LoadIpaAppInfo(const wxString& /*appDir*/, ui::ProgressReporter* /*progress*/) { return false; }
