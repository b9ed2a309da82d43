#pragma once
// SQLite's own interface as the store uses it for a backup's Manifest.db, and the safety settings
// every connection to a database from a backup or a device gets. A database taken from a backup
// is outside input: a crafted one may carry views and triggers that call functions with side
// effects, or statements that never end.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

// How long one statement may run, from its first step, before it is interrupted. Generous: a
// view's list statement runs while the view fills its list between steps.
constexpr int DeviceStatementBudgetMs = 20000;

// Makes an open connection safe for an untrusted file: defensive mode (no writable schema, no raw
// page access), an untrusted schema (its views and triggers may call built-in functions and the
// innocuous ones registered on it only), no extension loading, and a progress handler that
// interrupts any statement running longer than budgetMs (it then fails with SQLITE_INTERRUPT).
// Statements that a trigger runs count as part of the statement that fired it. SQLITE_OK or
// SQLite's error; on an error the connection is as it was.
int GuardConnection(sqlite3* db, int budgetMs = DeviceStatementBudgetMs);

// The largest text, blob or row SQLite makes on a connection to a backup's index: far above any
// record a device writes, so that a crafted one fails its statement (SQLITE_TOOBIG) rather than
// take the memory.
constexpr int IndexValueLimit = 4 << 20;

// The largest write-ahead log of a database from a backup that is copied to be read with it: far
// above any a device leaves, which the checkpoints keep to a few megabytes.
constexpr uint64_t MaxDatabaseLogBytes = uint64_t(1) << 30;

// A backup's own index (Manifest.db) is outside input too, and no schema of it has any business
// running code: the safety of GuardConnection without its clock, triggers and views off (a view or
// trigger then fails its statement rather than run), CHECK constraints not evaluated, and values
// bounded by IndexValueLimit. SQLITE_OK or SQLite's error.
int MakeIndexConnectionSafe(sqlite3* db);

// Bounds what writes on db may add to its main database: past extraBytes beyond its size now
// (rounded up to whole pages), a write fails with SQLITE_FULL and its transaction rolls back. For
// writes steered by a file's own triggers, which the time budget alone would let fill the disk.
// The bound holds for this connection only. SQLITE_OK or SQLite's error.
int LimitDatabaseGrowth(sqlite3* db, uint64_t extraBytes);

// name as an SQL identifier in double quotes (inner quotes doubled), for names a database's own
// schema gives (tables and columns from sqlite_master): never put them into a statement bare.
wxString QuoteSqlIdentifier(const wxString& name);

namespace sqlite {

// A refusal of SQLite, with the text the user is shown: SQLite's name of the error, its code and
// its message ("constraint failed[1555]: UNIQUE constraint failed: Files.fileID").
class Error {
public:
    Error(int code, const wxString& message) : m_code(code), m_message(message) {}
    // The last error of db.
    static Error Of(sqlite3* db);
    int Code() const { return m_code; }
    const wxString& Message() const { return m_message; }

private:
    int m_code;
    wxString m_message;
};

// One connection, closed with the object. Every call that SQLite refuses throws Error.
class Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens path (flags as sqlite3_open_v2 takes them) with extended result codes and a wait of
    // up to 60 s for a lock, then GuardConnection.
    void Open(const wxString& path, int flags, int budgetMs = DeviceStatementBudgetMs);
    // Open, then MakeIndexConnectionSafe.
    void OpenIndex(const wxString& path, int flags, int budgetMs = DeviceStatementBudgetMs);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

    // Runs statements that return no rows.
    void Execute(const char* sql);
    // Whether a transaction is open.
    bool InTransaction() const;

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement, finalized with the object.
class Statement {
public:
    Statement(Connection& db, const char* sql);
    ~Statement() { Finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1; a text is bound as its UTF-8.
    void Bind(int index, const wxString& text);
    void Bind(int index, int value);
    void BindBlob(int index, const void* data, size_t size);

    // The next row (true) or the end (false).
    bool Step();
    // Runs the statement to its end; the number of rows it changed.
    int Run();
    // Makes the statement ready to run again with new parameters.
    void Reset();
    void Finalize();

    // A column of the current row as bytes; null (and length 0) for NULL or an empty value.
    const unsigned char* ColumnBlob(int column, int& length) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

}  // namespace sqlite
