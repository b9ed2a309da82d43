/*
 * Opens SQLite databases with restrictions in place, runs statements on them and turns SQLite's
 * refusals into exceptions. The free functions return result codes; the classes in namespace
 * sqlite call them and throw an Error, built before any cleanup can change SQLite's last error. A
 * connection reaches m_db only after GuardConnection has succeeded. From then on SQLite holds the
 * StatementClock: the trace callback restarts it, the progress callback reads it and the close
 * event frees it. A Statement borrows the raw handle, so it must be finalized before its
 * connection closes.
 */
#include "backup/Sqlite.h"

#include "backup/TextHelpers.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The 0 switches the option off; the null pointer means that the resulting state isn't read back.
int ConfigOff(sqlite3* db, int option) { return sqlite3_db_config(db, option, 0, nullptr); }

// What every connection to a backup's database gets: no schema-steered functions, no extensions.
int Harden(sqlite3* db) {
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Each further setting is tried only while those before it succeeded, so rc is the first
    // refusal.
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION);
    return rc;
}

// The time budget of one connection: the clock restarts whenever a statement starts.
struct StatementClock {
    Clock::time_point start = Clock::now();
    Clock::duration budget;
};

int OnProgress(void* context) {
    const auto* clock = static_cast<StatementClock*>(context);
    // A nonzero result makes SQLite interrupt the running statement.
    return Clock::now() - clock->start > clock->budget ? 1 : 0;
}

int OnTrace(unsigned type, void* context, void* connection, void* detail) {
    auto* clock = static_cast<StatementClock*>(context);
    if (type == SQLITE_TRACE_STMT) {
        // A trigger's program reports itself as "-- TRIGGER name"; it runs inside its statement.
        const char* sql = static_cast<const char*>(detail);
        // If a trigger restarted the clock, a statement that keeps firing triggers would keep
        // renewing its own budget.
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

// As the toolkit's SQLite wrapper words SQLite's errors, which the user has always been shown. The
// message may quote a crafted schema's names.
wxString ErrorText(int code, const char* message) {
    return wxString::FromUTF8(sqlite3_errstr(code)) + wxString::Format("[%d]: ", code) +
           QuoteOutsideText(wxString::FromUTF8(message ? message : ""));
}

}  // namespace

int GuardConnection(sqlite3* db, int budgetMs) {
    int rc = Harden(db);
    if (rc != SQLITE_OK) return rc;
    auto* clock = new StatementClock;
    clock->budget = std::chrono::milliseconds(budgetMs);
    rc = sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_CLOSE, &OnTrace, clock);
    if (rc != SQLITE_OK) {
        // The callback wasn't installed, so no close event will free the clock.
        delete clock;
        return rc;
    }
    // SQLite calls the handler about every 1000 virtual machine instructions, so the budget is
    // checked as a statement works, not by a timer.
    sqlite3_progress_handler(db, 1000, &OnProgress, clock);
    return SQLITE_OK;
}

int MakeIndexConnectionSafe(sqlite3* db) {
    int rc = Harden(db);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_TRIGGER);
    if (rc == SQLITE_OK) rc = ConfigOff(db, SQLITE_DBCONFIG_ENABLE_VIEW);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON;", nullptr, nullptr, nullptr);
    // sqlite3_limit returns the former limit, not a result code, so there is nothing to check.
    if (rc == SQLITE_OK) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, IndexValueLimit);
    return rc;
}

namespace {
// The single integer a pragma gives, or -1.
int64_t PragmaValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // A failed prepare leaves the statement null, which sqlite3_finalize accepts.
    sqlite3_finalize(statement);
    return value;
}
}  // namespace

int LimitDatabaseGrowth(sqlite3* db, uint64_t extraBytes) {
    const int64_t pageSize = PragmaValue(db, "PRAGMA main.page_size");
    const int64_t pages = PragmaValue(db, "PRAGMA main.page_count");
    if (pageSize <= 0 || pages < 0) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
    // SQLite keeps the ceiling within 32 bits of pages.
    const uint64_t extraPages = std::min<uint64_t>(extraBytes / uint64_t(pageSize) + 1, UINT32_MAX);
    // With 4096-byte pages, 100 pages now and 10000 extra bytes, extraPages is 10000 / 4096 + 1 =
    // 3 and the ceiling is 103. extraPages is capped first so that this sum can't overflow.
    const uint64_t ceiling = std::min<uint64_t>(uint64_t(pages) + extraPages, UINT32_MAX - 1);
    const std::string sql = "PRAGMA main.max_page_count=" + std::to_string(ceiling);
    const int64_t set = PragmaValue(db, sql.c_str());
    return set >= 0 && uint64_t(set) >= uint64_t(pages) ? SQLITE_OK : SQLITE_ERROR;
}

wxString QuoteSqlIdentifier(const wxString& name) {
    wxString quoted = name;
    // The name a"b becomes "a""b", so an inner quote can't end the identifier early.
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

namespace sqlite {

Error Error::Of(sqlite3* db) {
    // A null db means that SQLite couldn't allocate even the connection object, so there is no
    // handle to ask for a code or message.
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    return Error(code, ErrorText(code, db ? sqlite3_errmsg(db) : nullptr));
}

void Connection::Open(const wxString& path, int flags, int budgetMs) {
    Close();
    sqlite3* db = nullptr;
    const wxScopedCharBuffer name = path.utf8_str();
    if (sqlite3_open_v2(name.data(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle. It carries the message, so the error is
        // read before the handle is closed.
        const Error error = Error::Of(db);
        sqlite3_close(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 60000);
    const int rc = GuardConnection(db, budgetMs);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw Error(rc, ErrorText(rc, "can't make the database connection safe"));
    }
    m_db = db;
}

void Connection::OpenIndex(const wxString& path, int flags, int budgetMs) {
    Open(path, flags, budgetMs);
    const int rc = MakeIndexConnectionSafe(m_db);
    if (rc != SQLITE_OK) {
        // Open has already stored the handle, so a refusal here must close it, or IsOpen would
        // report a connection with only part of its restrictions.
        Close();
        throw Error(rc, ErrorText(rc, "can't make the database connection safe"));
    }
}

void Connection::Close() {
    if (!m_db) return;
    sqlite3_close(m_db);
    m_db = nullptr;
}

void Connection::Execute(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw Error::Of(m_db);
}

// Autocommit is off between BEGIN and the end of the transaction. SQLite turns it on again when an
// error makes it roll back by itself, so this notices that case too.
bool Connection::InTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

Statement::Statement(Connection& db, const char* sql) : m_db(db.Handle()) {
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        const Error error = Error::Of(m_db);
        // The destructor doesn't run for an object whose constructor throws, so the cleanup is
        // done here.
        Finalize();
        throw error;
    }
}

void Statement::Bind(int index, const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the UTF-8 buffer is gone when this
    // method returns. A statement that has been stepped needs Reset before it accepts new values.
    if (sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.length()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw Error::Of(m_db);
}

void Statement::Bind(int index, int value) {
    if (sqlite3_bind_int(m_statement, index, value) != SQLITE_OK) throw Error::Of(m_db);
}

void Statement::BindBlob(int index, const void* data, size_t size) {
    if (sqlite3_bind_blob(m_statement, index, data, int(size), SQLITE_TRANSIENT) != SQLITE_OK)
        throw Error::Of(m_db);
}

bool Statement::Step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const Error error = Error::Of(m_db);
    // The reset makes the statement usable again after a failure; the error was copied first.
    sqlite3_reset(m_statement);
    throw error;
}

int Statement::Run() {
    while (Step()) {
    }
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE that finished, so after a
    // statement of another kind it is still that of an earlier write.
    const int changed = sqlite3_changes(m_db);
    Reset();
    return changed;
}

void Statement::Reset() {
    if (sqlite3_reset(m_statement) != SQLITE_OK) throw Error::Of(m_db);
}

void Statement::Finalize() {
    sqlite3_finalize(m_statement);
    // With the pointer cleared, the destructor's call after an explicit Finalize does nothing.
    m_statement = nullptr;
}

const unsigned char* Statement::ColumnBlob(int column, int& length) const {
    // The blob is fetched before its length because fetching may convert the value and change its
    // size. The pointer holds only until the next Step, Reset or Finalize.
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
    length = sqlite3_column_bytes(m_statement, column);
    if (!data) length = 0;
    return data;
}

}  // namespace sqlite
