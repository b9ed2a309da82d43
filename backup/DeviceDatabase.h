#pragma once
// Databases taken from a backup or a device are outside input: a crafted one may carry views and
// triggers that call functions with side effects, or statements that never end. The views, the
// database viewer, message merge and cleaning all open such a database through here.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

// How long one statement may run, from its first step, before it is interrupted. Generous: a
// view's list statement runs while the view fills its list between steps.
constexpr int DeviceStatementBudgetMs = 20000;

// Opens path on db as wxSQLite3Database::Open does (and throws the same exception), then makes
// the connection safe for an untrusted file: defensive mode (no writable schema, no raw page
// access), an untrusted schema (its views and triggers may call built-in functions and those
// registered with RegisterSchemaFunction only), no extension loading, and a progress handler
// that interrupts any statement running longer than budgetMs (it then fails with
// SQLITE_INTERRUPT, see IsStatementTimeout). Statements that a trigger runs count as part of the
// statement that fired it.
void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path,
                        int flags = WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE,
                        int budgetMs = DeviceStatementBudgetMs);

struct sqlite3;

// The connection under a database of the toolkit's wrapper.
sqlite3* DatabaseHandle(wxSQLite3Database& db);

// A backup's own index (Manifest.db) is outside input too, and no schema of it has any business
// running code: on top of the safety of OpenDeviceDatabase, its triggers and views are off (a
// view or trigger then fails its statement rather than run). SQLITE_OK or SQLite's error.
int MakeIndexConnectionSafe(sqlite3* db);

// Opens path as OpenDeviceDatabase does, then MakeIndexConnectionSafe (throwing on failure).
void OpenIndexDatabase(wxSQLite3Database& db, const wxString& path, int flags,
                       int budgetMs = DeviceStatementBudgetMs);

// Registers a scalar function that the database's own schema calls from its triggers or views
// (sms.db's attachment triggers, for example). Such functions are marked innocuous, the only kind
// an untrusted schema may call, so they must do nothing a hostile trigger could abuse. function
// must outlive the connection. False when SQLite refused it.
bool RegisterSchemaFunction(wxSQLite3Database& db, const wxString& name, int argCount,
                            wxSQLite3ScalarFunction& function, bool deterministic = false);

// Switches the connection's triggers off (its temporary ones excepted) while it lives, and the
// setting it found back after: for statements that move rows without changing what they hold,
// which the file's own delete and insert triggers would take for the user's deletes and inserts.
// Throws the toolkit's exception when SQLite refuses the setting.
class TriggersOff {
public:
    explicit TriggersOff(wxSQLite3Database& db);
    ~TriggersOff();
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    wxSQLite3Database& m_db;
    int m_before = 1;
};

// Whether e reports a statement interrupted because its time ran out.
bool IsStatementTimeout(const wxSQLite3Exception& e);

// The library's own handle of an open connection, for loops that run one prepared statement
// tens of thousands of times on texts kept in UTF-8; the connection's safety settings and time
// budget hold for its statements too. Null when it is not open.
struct sqlite3;
sqlite3* DeviceDatabaseHandle(wxSQLite3Database& db);

class CBackupDeviceInfo;

// A temporary copy of the stored database at key (see ExtractBackupFile) with the newest rows of
// its write-ahead log: when the backup also holds key + "-wal", that log is extracted beside the
// copy and checkpointed into it, so the copy is one whole file. Any other file comes back as
// ExtractBackupFile makes it. Empty after a reported failure.
wxString ExtractBackupDatabase(const wxString& storedPath, const wxString& key, CBackupDeviceInfo* backup);

// Writes the edited copy back as UpdateBackupFile does, then empties the stored key + "-wal"
// when the backup holds one: the copy has that log's rows already, and a device that found the
// old log beside the new file would replay it over the edit. True when both were written.
bool UpdateBackupDatabase(CBackupDeviceInfo& backup, const wxString& localPath, const wxString& storedPath,
                          const wxString& key);

// Removes a temporary database copy with its journal, log and shared-memory files; says nothing
// about files that are already gone.
void RemoveDatabaseCopy(const wxString& path);

// name as an SQL identifier in double quotes (inner quotes doubled), for names a database's own
// schema gives (tables and columns from sqlite_master): never put them into a statement bare.
wxString QuoteSqlIdentifier(const wxString& name);
