/*
 * Wraps one SQLite connection on a file in a new temporary folder. The constructor opens it, Exec
 * runs SQL that returns nothing, Insert binds one row, Scalar reads one value back, and Bytes and
 * WriteTo hand out the file itself. Failures to open, prepare or insert go through Fail, which
 * throws with SQLite's own message. Bytes reads from disk beside the open connection, so a
 * transaction begun through Exec must be committed first.
 */
#include "tests/support/SqliteFixture.h"

#include "platform/TempFolder.h"
#include "tests/support/TestFiles.h"

#include <sqlite3.h>
#include <wx/filename.h>

#include <stdexcept>

namespace testing_support {

namespace {
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("fixture database: " + what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}
}  // namespace

SqliteFixture::SqliteFixture() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string.
    std::string tmpl = (wxFileName::GetTempDir() + "/morvath-db-XXXXXX").ToStdString();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("fixture database: no temporary folder");
    m_folder = tmpl;
    m_path = m_folder + "/fixture.db";
    if (sqlite3_open(m_path.c_str(), &m_db) != SQLITE_OK) Fail(m_db, "open");
    // With a rollback journal a commit ends up in the main file; in WAL mode recent pages could
    // still sit in a separate file that Bytes doesn't read.
    Exec("PRAGMA journal_mode=DELETE");
}

SqliteFixture::~SqliteFixture() {
    if (m_db) sqlite3_close_v2(m_db);
    platform::RemoveTree(wxString::FromUTF8(m_folder.c_str()));
}

void SqliteFixture::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is SQLite's allocation, so it is copied before being freed. Statements ahead
        // of the failing one keep their effect unless the SQL opened a transaction.
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("fixture database: " + message + "\n" + sql.substr(0, 400));
    }
}

int64_t SqliteFixture::Insert(const std::string& table, const SqlRow& row) {
    // Names go into the SQL as they are, values only as marks: columns a and b give "(a, b) VALUES
    // (?, ?)".
    std::string columns, marks;
    for (const auto& [name, value] : row) {
        columns += (columns.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
    }
    // SQLite has no empty column list, so a row without columns needs DEFAULT VALUES.
    const std::string sql = row.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                        : "INSERT INTO " + table + " (" + columns + ") VALUES (" + marks + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(m_db, sql);
    // SQLite numbers parameters from 1, in the order the marks were written.
    int index = 1;
    for (const auto& entry : row) {
        const SqlValue& value = entry.second;
        switch (value.kind) {
            case SqlValue::Kind::Null: sqlite3_bind_null(statement, index); break;
            case SqlValue::Kind::Integer: sqlite3_bind_int64(statement, index, value.integer); break;
            case SqlValue::Kind::Real: sqlite3_bind_double(statement, index, value.real); break;
            case SqlValue::Kind::Text:
                // The explicit size keeps embedded zero bytes, and SQLITE_TRANSIENT makes SQLite
                // take its own copy.
                sqlite3_bind_text(statement, index, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
            case SqlValue::Kind::Blob:
                sqlite3_bind_blob(statement, index, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
        }
        ++index;
    }
    const int rc = sqlite3_step(statement);
    // Finalizing comes before the check so the statement is released on both paths; the error of
    // the failed step can still be read afterwards.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) Fail(m_db, sql);
    // Rows that an insert trigger adds don't change this value once the trigger has ended.
    return sqlite3_last_insert_rowid(m_db);
}

std::string SqliteFixture::Scalar(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(m_db, sql);
    std::string text;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
        text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                    size_t(sqlite3_column_bytes(statement, 0)));
    sqlite3_finalize(statement);
    return text;
}

std::string SqliteFixture::Bytes() { return ReadBytes(wxString::FromUTF8(m_path.c_str())); }

bool SqliteFixture::WriteTo(const std::string& path) {
    return WriteBytes(wxString::FromUTF8(path.c_str()), Bytes());
}

}  // namespace testing_support
