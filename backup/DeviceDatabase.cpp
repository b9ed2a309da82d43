#include "backup/DeviceDatabase.h"

#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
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

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The toolkit keeps the connection's handle to its derived classes; this one lends it out.
struct HandleAccess : wxSQLite3Database {
    static sqlite3* Of(wxSQLite3Database& db) {
        return static_cast<sqlite3*>((db.*(&HandleAccess::GetDatabaseHandle))());
    }
};
sqlite3* Handle(wxSQLite3Database& db) { return HandleAccess::Of(db); }

int ConfigOff(sqlite3* db, int option) { return sqlite3_db_config(db, option, 0, nullptr); }

// The time budget of one connection: the clock restarts whenever a statement starts.
struct StatementClock {
    Clock::time_point start = Clock::now();
    Clock::duration budget;
};

int OnProgress(void* context) {
    const auto* clock = static_cast<StatementClock*>(context);
    return Clock::now() - clock->start > clock->budget ? 1 : 0;
}

int OnTrace(unsigned type, void* context, void* connection, void* detail) {
    auto* clock = static_cast<StatementClock*>(context);
    if (type == SQLITE_TRACE_STMT) {
        // A trigger's program reports itself as "-- TRIGGER name"; it runs inside its statement.
        const char* sql = static_cast<const char*>(detail);
        if (!(sql && sql[0] == '-' && sql[1] == '-')) clock->start = Clock::now();
    } else if (type == SQLITE_TRACE_CLOSE) {
        // Called even when the close then fails on unfinished statements: uninstall first, so
        // that a connection that stays open never reaches the freed clock.
        auto* db = static_cast<sqlite3*>(connection);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        delete clock;
    }
    return 0;
}

// The toolkit's own trampoline finds the function object through the user data, as its
// CreateFunction registers it.
void CallScalar(sqlite3_context* context, int argc, sqlite3_value** argv) {
    wxSQLite3FunctionContext::ExecScalarFunction(context, argc, reinterpret_cast<void**>(argv));
}

}  // namespace

void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path, int flags, int budgetMs) {
    db.Open(path, wxEmptyString, flags);
    auto* handle = Handle(db);
    int rc = sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    auto* clock = new StatementClock;
    clock->budget = std::chrono::milliseconds(budgetMs);
    if (rc == SQLITE_OK)
        rc = sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_CLOSE, &OnTrace, clock);
    if (rc != SQLITE_OK) {
        delete clock;
        db.Close();
        throw wxSQLite3Exception(rc, "can't make the database connection safe");
    }
    sqlite3_progress_handler(handle, 1000, &OnProgress, clock);
}

sqlite3* DatabaseHandle(wxSQLite3Database& db) { return Handle(db); }

int MakeIndexConnectionSafe(sqlite3* db) {
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_TRIGGER);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_VIEW);
    return rc;
}

void OpenIndexDatabase(wxSQLite3Database& db, const wxString& path, int flags, int budgetMs) {
    OpenDeviceDatabase(db, path, flags, budgetMs);
    const int rc = MakeIndexConnectionSafe(Handle(db));
    if (rc != SQLITE_OK) {
        db.Close();
        throw wxSQLite3Exception(rc, "can't make the database connection safe");
    }
}

bool RegisterSchemaFunction(wxSQLite3Database& db, const wxString& name, int argCount,
                            wxSQLite3ScalarFunction& function, bool deterministic) {
    auto* handle = Handle(db);
    if (!handle) return false;
    const wxScopedCharBuffer utf8 = name.utf8_str();
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    if (deterministic) flags |= SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(handle, utf8.data(), argCount, flags, &function, &CallScalar,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* DeviceDatabaseHandle(wxSQLite3Database& db) { return db.IsOpen() ? Handle(db) : nullptr; }

TriggersOff::TriggersOff(wxSQLite3Database& db) : m_db(db) {
    const int rc = sqlite3_db_config(Handle(db), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_before);
    if (rc == SQLITE_OK) {
        int now = 1;
        if (sqlite3_db_config(Handle(db), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &now) == SQLITE_OK && now == 0) return;
    }
    throw wxSQLite3Exception(rc == SQLITE_OK ? SQLITE_ERROR : rc, "can't switch the database's triggers off");
}

TriggersOff::~TriggersOff() {
    if (sqlite3* handle = Handle(m_db)) sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, m_before, nullptr);
}

bool IsStatementTimeout(const wxSQLite3Exception& e) {
    return (e.GetErrorCode() & 0xFF) == SQLITE_INTERRUPT;
}

namespace {

const wxString kWalSuffix = "-wal";

// The stored path of the backup's non-empty write-ahead log of key; empty when it holds none.
wxString StoredLogPath(CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t position = backup.FindEntry(key + kWalSuffix);
    if (position < 0 || size_t(position) >= backup.m_files.size()) return wxEmptyString;
    const CBackupFileInfo& entry = *backup.m_files[size_t(position)];
    // A link there is kept, so that reading it reports the damage.
    struct stat status;
    if (entry.IsFolder() || !platform::StatBelow(backup.m_folder, entry.DataPath(), status)) return wxEmptyString;
    return entry.DataPath();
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
    const wxString storedLog = StoredLogPath(*backup, key);
    if (storedLog.empty()) return copy;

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
            wxSQLite3Database db;
            OpenDeviceDatabase(db, copy, WXSQLITE_OPEN_READWRITE);
            db.ExecuteQuery("PRAGMA wal_checkpoint(TRUNCATE)").Finalize();
            db.Close();
        } catch (const wxSQLite3Exception&) {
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
    const wxString storedLog = StoredLogPath(backup, key);
    struct stat logStatus;
    if (storedLog.empty() || !platform::StatBelow(backup.m_folder, storedLog, logStatus) ||
        (S_ISREG(logStatus.st_mode) && logStatus.st_size == 0))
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

wxString QuoteSqlIdentifier(const wxString& name) {
    wxString quoted = name;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}
