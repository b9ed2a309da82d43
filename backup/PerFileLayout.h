#pragma once
// The single-file form of an iOS 3 stored file: an ".mdbackup" property list whose "Data" value
// holds the file's bytes.

#include <wx/string.h>

// Writes the decoded "Data" of an .mdbackup file to outPath (replaced whole, or left as it was).
bool ReadMdbackupData(const wxString& mdbackupPath, const wxString& outPath);

// Puts the bytes of localPath into the "Data" value of the .mdbackup file, keeping its other keys;
// the file is saved in binary form.
bool WriteMdbackupData(const wxString& localPath, const wxString& mdbackupPath);
