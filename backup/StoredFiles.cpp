/*
 * Opens files below a backup folder and tells the user why when that fails, choosing the text by
 * errno.
 */
#include "backup/StoredFiles.h"

#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/intl.h>

#include <cerrno>

wxString DamagedBackupFileText(const wxString& path) {
    return _("The backup file is damaged: it is a link or not a regular file.\n") + path;
}

wxString UnreadableBackupFileText(const wxString& path, int errnum) {
    switch (errnum) {
        case ELOOP:
        case EINVAL:
        case ENOTDIR:
        case EXDEV: return DamagedBackupFileText(path);
        default: return _("Could not open file for reading.\n") + path;
    }
}

platform::Descriptor OpenBackupFile(const wxString& backupFolder, const wxString& path) {
    platform::Descriptor file = platform::OpenFileBelow(backupFolder, path);
    // errno is read straight after the failed open, before another call can change it.
    if (!file) ui::ShowMessage(UnreadableBackupFileText(path, errno));
    return file;
}

bool OpenBackupFile(const wxString& backupFolder, const wxString& path, wxFile& file) {
    file.Close();
    platform::Descriptor fd = OpenBackupFile(backupFolder, path);
    if (!fd) return false;
    // The wxFile takes over the descriptor and closes it from here on, so fd has to let go of it.
    file.Attach(fd.Release());
    return true;
}
