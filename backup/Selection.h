#pragma once
// The selection rule and the Data text of a per-file backup's Manifest.plist, shared by the
// partial-restore manifests and the removal.

#include <wx/string.h>

class CBackupDeviceInfo;

// Whether an entry's key ("domain" or "domain/relativePath") lies at or below path, component by
// component; a database's companion files ("-wal", "-shm", "-journal") go with it. A path that
// ends with "/" is taken without it; an empty path matches every key.
bool KeyIsAtOrBelow(const wxString& key, const wxString& path);

// What goes into an assembled Data text.
enum class ManifestChoice {
    Selected,   // the selected apps and entries
    Remaining,  // every app and every entry not marked for removal
};

// The Data property list of a per-file backup rebuilt from the pieces kept when it was read.
wxString AssembleManifestData(const CBackupDeviceInfo& backup, ManifestChoice choice);

// Writes a binary Manifest.plist with the assembled Data text into folder.
bool SaveAssembledManifest(CBackupDeviceInfo& backup, ManifestChoice choice, const wxString& folder);
