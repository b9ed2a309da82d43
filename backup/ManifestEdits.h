#pragma once
// Helpers of the manifest index edits that other units of the store share.

#include <wx/string.h>

#include <cstdint>
#include <string>

class CMbdbFileInfo;

// Renames from over to (an existing file there is replaced in one step), both below the backup
// folder root and reached without following a link (StoredFiles.h).
bool RenameOver(const wxString& root, const wxString& from, const wxString& to);

// Keeps the regular file at path as bakPath (an older copy is replaced) without ever leaving
// path missing: a second name for the same file where the file system allows it, else a copy.
// Both lie below the backup folder root; a link at path is refused.
bool KeepBackupCopy(const wxString& root, const wxString& path, const wxString& bakPath);

// The Manifest.db of an index loaded from one (the file the loader read).
class CMbdb;
wxString ManifestDbPathOf(const CMbdb& mbdb);
