#include "backup/DatabaseCopies.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "backup/Sqlite.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <sqlite3.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sys/stat.h>

namespace {

const wxString kWalSuffix = "-wal";

// The stored path of the backup's write-ahead log of key, with its status; empty when it holds none.
wxString StoredLogPath(CBackupDeviceInfo& backup, const wxString& key, struct stat& status) {
    const int64_t position = backup.FindEntry(key + kWalSuffix);
    if (position < 0 || size_t(position) >= backup.m_files.size()) return wxEmptyString;
    const CBackupFileInfo& entry = *backup.m_files[size_t(position)];
    // A link there is kept, so that reading it reports the damage.
    if (entry.IsFolder() || !platform::StatBelow(backup.m_folder, entry.DataPath(), status)) return wxEmptyString;
    return entry.DataPath();
}

std::array<int64_t, 8> StampOf(bool present, const struct stat& status) {
    if (!present) return {};
    return {1,
            int64_t(status.st_dev),
            int64_t(status.st_ino),
            int64_t(status.st_mode),
            int64_t(status.st_size),
            int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            int64_t(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec,
            int64_t(status.st_nlink)};
}

// The store writes a copy back only when its time differs from the stored file's, and file times
// are read to the second: a copy known to be changed gets a time a second after the stored one's.
void TimeApart(const wxString& copy, const wxString& root, const wxString& stored) {
    struct stat status;
    if (!wxFileName::FileExists(copy) || !platform::StatBelow(root, stored, status) || !S_ISREG(status.st_mode))
        return;
    const wxDateTime storedTime(time_t(status.st_mtime));
    if (storedTime.IsValid() && wxFileName(copy).GetModificationTime() == storedTime) {
        const wxDateTime later = storedTime + wxTimeSpan::Second();
        wxFileName(copy).SetTimes(nullptr, &later, nullptr);
    }
}

// Bytes 18 and 19 of the database header are 2 in write-ahead-log mode.
bool InWalMode(const wxString& path) {
    wxFile file;
    unsigned char header[20] = {};
    return file.Open(path) && file.Read(header, sizeof header) == ssize_t(sizeof header) && header[18] == 2 &&
           header[19] == 2;
}

}  // namespace

wxString ExtractBackupDatabase(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup) {
    const wxString copy = ExtractBackupFile(storedPath, key, backup);
    if (copy.empty() || !backup) return copy;
    struct stat logStatus;
    const wxString storedLog = StoredLogPath(*backup, key, logStatus);
    if (storedLog.empty()) return copy;
    if (uint64_t(logStatus.st_size) > MaxDatabaseLogBytes) {
        // Copied whole it would fill the temporary folder; without it the copy would show old rows.
        RemoveDatabaseCopy(copy);
        ui::ShowMessage(wxString::Format(_("The database's write-ahead log is larger than any a device leaves (more "
                                           "than %s):\n"),
                                         FormatSize(MaxDatabaseLogBytes)) +
                        key + kWalSuffix);
        return wxEmptyString;
    }

    wxLogNull noLog;
    const wxString log = ExtractBackupFile(storedLog, key + kWalSuffix, backup);
    const wxString beside = copy + kWalSuffix;
    bool merged = !log.empty() && (log == beside || (!wxFileName::Exists(beside) && wxRenameFile(log, beside, false)));
    if (!merged && !log.empty()) wxRemoveFile(log);
    if (merged && !InWalMode(copy)) {
        // A database in rollback mode never reads a log: SQLite would ignore it, and so do we.
        RemoveDatabaseCopy(beside);
        return copy;
    }
    if (merged && wxFileName::GetSize(beside) != 0) {
        try {
            sqlite::Connection db;
            db.Open(copy, SQLITE_OPEN_READWRITE);
            db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
            db.Close();
        } catch (const sqlite::Error&) {
            merged = false;
        }
        merged = merged && (!wxFileName::FileExists(beside) || wxFileName::GetSize(beside) == 0);
    }
    if (!merged) {
        // Without its log the copy would show old rows, and a write-back would put a file beside
        // a log that no longer belongs to it.
        RemoveDatabaseCopy(copy);
        ui::ShowMessage(_("Can't read the database's write-ahead log:\n") + key + kWalSuffix);
        return wxEmptyString;
    }
    RemoveDatabaseCopy(beside);  // the log itself (now empty) and its shared memory
    return copy;
}

bool UpdateBackupDatabase(CBackupDeviceInfo& backup, const wxString& localPath, const wxString& storedPath,
                          const wxString& key) {
    // The caller changed the copy; an edit made in the second of the last write-back must not pass
    // for "nothing to write".
    TimeApart(localPath, backup.m_folder, storedPath);
    if (!UpdateBackupFile(backup, localPath, storedPath, key)) return false;
    struct stat logStatus;
    const wxString storedLog = StoredLogPath(backup, key, logStatus);
    if (storedLog.empty() || (S_ISREG(logStatus.st_mode) && logStatus.st_size == 0))
        return true;
    const wxString empty = platform::CreateUniqueFile(wxGetApp().m_tempFolder, "empty-wal");
    if (empty.empty()) {
        ui::ShowMessage(_("Can't write to backup file, please confirm free disk space is enough."));
        return false;
    }
    TimeApart(empty, backup.m_folder, storedLog);
    const bool written = UpdateBackupFile(backup, empty, storedLog, key + kWalSuffix);
    wxLogNull noLog;
    wxRemoveFile(empty);
    return written;
}

void RemoveDatabaseCopy(const wxString& path) {
    if (path.empty()) return;
    wxLogNull noLog;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const wxString file = path + suffix;
        if (wxFileName::FileExists(file)) wxRemoveFile(file);
    }
}

StoredFileStamp StampStoredDatabase(CBackupDeviceInfo& backup, const wxString& storedPath, const wxString& key) {
    StoredFileStamp stamp;
    struct stat status;
    stamp.data = StampOf(platform::StatBelow(backup.m_folder, storedPath, status), status);
    const bool log = !StoredLogPath(backup, key, status).empty();
    stamp.log = StampOf(log, status);
    return stamp;
}
