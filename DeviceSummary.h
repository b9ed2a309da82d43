#pragma once
// The HTML summary page of a connected device.

#include <wx/string.h>

class CBackupInfo;
class CiDevice;

// The page of a device: model picture and name, the backup and encryption links (iOS 4 and
// later), its properties, and the loaded backups that can be restored to it. encrypted is the
// device's answer about backup encryption (asked only above iOS 3). Every device value is escaped.
wxString BuildDeviceSummaryHtml(const CiDevice& device, const wxString& udid, const CBackupInfo& backups,
                                bool encrypted);
