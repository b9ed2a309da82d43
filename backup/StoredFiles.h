#pragma once
// The store's road to the files inside a backup folder: stored files, index files and property
// lists are opened, replaced, renamed and removed below the backup's folder only, never through
// a link a backup holds (platform/ConfinedFiles.h). A link, or anything but a regular file,
// where a stored file should be is a damaged backup file.

#include "platform/ConfinedFiles.h"

#include <wx/string.h>

class wxFile;

// The report for a backup file that is a link or not a regular file.
wxString DamagedBackupFileText(const wxString& path);

// The report for a backup file that can't be opened for reading: the damaged-file text for a
// link, a folder or anything else outside the rules, else "Could not open file for reading.".
wxString UnreadableBackupFileText(const wxString& path, int errnum);

// Opens the regular file at path below backupFolder for reading; on failure shows
// UnreadableBackupFileText and returns an invalid descriptor.
platform::Descriptor OpenBackupFile(const wxString& backupFolder, const wxString& path);

// The same into a wxFile (closed on failure).
bool OpenBackupFile(const wxString& backupFolder, const wxString& path, wxFile& file);
