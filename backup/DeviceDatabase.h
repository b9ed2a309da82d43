#pragma once
// Databases taken from a backup or a device are outside input (see backup/Sqlite.h). The views, the
// database viewer, message merge and cleaning all open such a database through here, on the
// toolkit's SQLite wrapper.

#include "backup/DatabaseCopies.h"
#include "backup/Sqlite.h"

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

// Opens path on db as wxSQLite3Database::Open does (and throws the same exception), then makes
// the connection safe for an untrusted file with GuardConnection: its views and triggers may call
// built-in functions and those registered with RegisterSchemaFunction only, and a statement that
// runs longer than budgetMs fails with SQLITE_INTERRUPT (see IsStatementTimeout). The connection
// takes no lock of its own: only one thread at a time may use it.
void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path,
                        int flags = WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE,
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
sqlite3* DeviceDatabaseHandle(wxSQLite3Database& db);

// A statement of such a handle, prepared once and run for each row of a long loop without the
// toolkit's per-call checks; failures throw the toolkit's wxSQLite3Exception with SQLite's text.
// Texts read through CellUtf8; parameters count from 1.
class DeviceStatement {
public:
    DeviceStatement(sqlite3* db, const std::string& sql);
    ~DeviceStatement();
    DeviceStatement(const DeviceStatement&) = delete;
    DeviceStatement& operator=(const DeviceStatement&) = delete;

    // Makes it ready to run again, with parameter 1 (when it has one) bound to id.
    void Start(int64_t id);
    void Reset();
    // The next row (true) or the end (false).
    bool Next();
    // Runs a statement that gives no rows, then resets it.
    void Run();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    std::string Text(int column) const;
    // The same text appended to out; returns how many bytes it added.
    size_t AppendText(int column, std::string& out) const;
    std::string_view Blob(int column) const;
    // The cell as CellWhole reads it.
    std::optional<int64_t> Whole(int column) const;

    void BindInt(int index, int64_t value);
    void BindNull(int index);
    // The text's bytes (the empty text is a text, not NULL) and a blob's, copied by SQLite.
    void BindText(int index, const std::string& text);
    void BindBlob(int index, const std::string& bytes);
    // The same bytes read where they are, not copied: they must stay as they are until the
    // statement has run (for rows of a long insert, whose values the caller holds anyway).
    void BindTextInPlace(int index, const std::string& text);
    void BindBlobInPlace(int index, const std::string& bytes);

private:
    void Check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Every text of a device database is read through these, never through the toolkit's own text
// reads (which give an empty text for invalid UTF-8, end a text at a NUL and pass surrogates
// on): the cell's bytes, as many as the cell holds, through DeviceText, so that bad bytes and
// NULs become U+FFFD alike in the lists, the pages and every export. NULL reads as the empty
// text, a number as its text.
wxString CellText(wxSQLite3ResultSet& rows, int column);
std::string CellUtf8(wxSQLite3ResultSet& rows, int column);
std::string CellUtf8(sqlite3_stmt* statement, int column);
// Every stored number that counts time (a date, a length) is read through these: the cell's
// whole number (a real's fraction dropped), or none for what no device writes there: NULL, a
// text or blob that is no number, NaN, an infinity, a real past the 64-bit range (which SQLite
// would hand on as that range's end, a made-up value) and either end itself.
std::optional<int64_t> CellWhole(wxSQLite3ResultSet& rows, int column);
std::optional<int64_t> WholeOfReal(double value);
// A number written as text ("-1234567.0", as the address book keeps birthdays), C locale.
std::optional<int64_t> WholeOfText(std::string_view text);

// The same for an argument of a function the database's statements call.
wxString ArgumentText(wxSQLite3FunctionContext& context, int argument);
