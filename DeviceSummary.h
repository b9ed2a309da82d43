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

// The target of a restore link: "restore:" and the backup's folder, percent-encoded UTF-8; and the
// folder a target names (false when it is no restore link or is damaged).
wxString RestoreLinkTarget(const wxString& folder);
bool RestoreLinkFolder(const wxString& target, wxString& folder);
