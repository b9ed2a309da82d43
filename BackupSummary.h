#pragma once
// The HTML summary page of one backup.

#include <wx/string.h>

class CBackupDeviceInfo;

// The whole page: model picture and name, identifiers, date, folder, file counts and the links
// into the backup's views. Every value from the backup is escaped.
wxString BuildBackupSummaryHtml(const CBackupDeviceInfo& backup);
