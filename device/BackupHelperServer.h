#pragma once
// The backup helper's side of a restore: it reads the one restore request from the program,
// restores the named backup of the backup root with the built-in engine, and answers with the
// progress (repeated while the device is quiet, so the program can tell a silent helper from a
// slow restore), then 100 or the error code.

#include <wx/string.h>

// Serves one request on the connected descriptor fd; backupRoot ends with a separator. Returns
// the process's exit code (0 the restore finished).
int ServeRestoreRequest(int fd, const wxString& backupRoot, int heartbeatMs = 20000);

// The folder of a request's source in the backup root: one plain name, never "." or "..", and
// an existing folder that is no link. Empty when the name is not such a folder.
wxString BackupFolderOfSource(const wxString& backupRoot, const wxString& source);
