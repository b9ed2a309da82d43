#pragma once
// Helpers of the manifest index edits that other units of the store share.

#include <wx/string.h>

#include <cstdint>
#include <string>

class CMbdbFileInfo;

// Edits an MBFile archive as stored in a Manifest.db row: its size, modification time and (when
// the record has one) digest take the record's values, and every other key stays as it is. The
// result keeps the archive's form (binary or XML). False when bytes isn't an MBFile archive.
bool PatchFileRecordPlist(const void* bytes, int32_t length, const CMbdbFileInfo& record, std::string& out);

// Keeps the file at path as bakPath (an older copy is replaced) without ever leaving path
// missing: a second name for the same file where the file system allows it, else a copy.
bool KeepBackupCopy(const wxString& path, const wxString& bakPath);

// The Manifest.db of an index loaded from one (the file the loader read).
class CMbdb;
wxString ManifestDbPathOf(const CMbdb& mbdb);
