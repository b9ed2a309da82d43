/*
 * Opens databases from backups and devices behind SQLite's guard settings, and reads and writes
 * their cells. A connection is opened and guarded first, then given the functions its schema
 * calls, then queried by one of two routes: the toolkit's result sets, or a DeviceStatement on the
 * raw handle for long loops. Both routes end in the same kinds of conversion, the DeviceText
 * functions for texts and the WholeOf functions for numbers. Failures of opening, preparing and
 * stepping leave as wxSQLite3Exception.
 */
#include "backup/DeviceDatabase.h"

#include "backup/TextHelpers.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The ends of the range are what a saturated conversion gives, never a stored time.
std::optional<int64_t> WholeOfInteger(int64_t value) {
    if (value == std::numeric_limits<int64_t>::min() || value == std::numeric_limits<int64_t>::max()) return std::nullopt;
    return value;
}

// The toolkit keeps the connection's handle to its derived classes; this one lends it out.
struct HandleAccess : wxSQLite3Database {
    // GetDatabaseHandle is protected, so its address can be taken only through the derived class;
    // the pointer's type still belongs to the base, which lets it be called on a plain
    // wxSQLite3Database.
    static sqlite3* Of(wxSQLite3Database& db) {
        return static_cast<sqlite3*>((db.*(&HandleAccess::GetDatabaseHandle))());
    }
};
sqlite3* Handle(wxSQLite3Database& db) { return HandleAccess::Of(db); }

// The toolkit's own trampoline finds the function object through the user data, as its
// CreateFunction registers it.
void CallScalar(sqlite3_context* context, int argc, sqlite3_value** argv) {
    wxSQLite3FunctionContext::ExecScalarFunction(context, argc, reinterpret_cast<void**>(argv));
}

}  // namespace

void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path, int flags, int budgetMs) {
    // Each connection to a device database is used by one thread at a time (the window's, or the
    // one worker that opened it): without SQLite's own lock, which every column read and bind
    // takes, a page of 70,000 rows or a merge of 100,000 messages runs a good deal faster.
    db.Open(path, wxEmptyString, flags | WXSQLITE_OPEN_NOMUTEX);
    // The guard needs the handle that Open creates, so it comes second; when it fails, the
    // connection is closed before the throw, and the caller can't go on with an unguarded one.
    const int rc = GuardConnection(Handle(db), budgetMs);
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

DeviceStatement::DeviceStatement(sqlite3* db, const std::string& sql) : m_db(db) {
    if (!db) throw wxSQLite3Exception(SQLITE_MISUSE, "the database is not open");
    Check(sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_statement, nullptr));
}

DeviceStatement::~DeviceStatement() { sqlite3_finalize(m_statement); }

void DeviceStatement::Check(int rc) const {
    if (rc != SQLITE_OK) throw wxSQLite3Exception(rc, wxString::FromUTF8(m_db ? sqlite3_errmsg(m_db) : "no database"));
}

void DeviceStatement::Start(int64_t id) {
    // The reset comes first because SQLite refuses to bind while a statement is mid-run. It keeps
    // the other parameters' values, so those bound once hold until they are bound anew.
    sqlite3_reset(m_statement);
    // A statement without a parameter runs as it is.
    sqlite3_bind_int64(m_statement, 1, id);
}

void DeviceStatement::Reset() { sqlite3_reset(m_statement); }

bool DeviceStatement::Next() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Check(rc);
    return false;
}

void DeviceStatement::Run() {
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The message is copied before the reset, since a later call on the connection may replace
        // it; without the reset the statement would refuse new binds.
        const wxSQLite3Exception failure(rc, wxString::FromUTF8(sqlite3_errmsg(m_db)));
        sqlite3_reset(m_statement);
        throw failure;
    }
    sqlite3_reset(m_statement);
}

bool DeviceStatement::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

int64_t DeviceStatement::Int(int column) const { return sqlite3_column_int64(m_statement, column); }

std::optional<int64_t> DeviceStatement::Whole(int column) const {
    // The storage type is asked first: SQLite would read NULL as 0, which can't be told from a
    // stored 0. An integer 5 gives 5, a real 12.9 gives 12, a blob gives none.
    switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER: return WholeOfInteger(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT: return WholeOfReal(sqlite3_column_double(m_statement, column));
        case SQLITE_TEXT: return WholeOfText(Blob(column));
        default: return std::nullopt;
    }
}

std::string DeviceStatement::Text(int column) const { return CellUtf8(m_statement, column); }

size_t DeviceStatement::AppendText(int column, std::string& out) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text) return 0;
    const size_t before = out.size();
    AppendDeviceTextUtf8(out, std::string_view(text, size_t(sqlite3_column_bytes(m_statement, column))));
    return out.size() - before;
}

// The view borrows SQLite's memory, good until the next step, reset or type conversion of this
// column. A NULL and an empty blob both give a null pointer and so an empty view; IsNull tells
// them apart.
std::string_view DeviceStatement::Blob(int column) const {
    const void* data = sqlite3_column_blob(m_statement, column);
    return data ? std::string_view(static_cast<const char*>(data), size_t(sqlite3_column_bytes(m_statement, column)))
                : std::string_view();
}

void DeviceStatement::BindInt(int index, int64_t value) { Check(sqlite3_bind_int64(m_statement, index, value)); }

void DeviceStatement::BindNull(int index) { Check(sqlite3_bind_null(m_statement, index)); }

void DeviceStatement::BindText(int index, const std::string& text) {
    Check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void DeviceStatement::BindBlob(int index, const std::string& bytes) {
    Check(sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

void DeviceStatement::BindTextInPlace(int index, const std::string& text) {
    // SQLite keeps just the pointer, and a reset doesn't drop it: before the statement runs again
    // with other values, each such parameter is bound anew.
    Check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void DeviceStatement::BindBlobInPlace(int index, const std::string& bytes) {
    Check(sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_STATIC));
}

TriggersOff::TriggersOff(wxSQLite3Database& db) : m_db(db) {
    const int rc = sqlite3_db_config(Handle(db), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_before);
    if (rc == SQLITE_OK) {
        // It starts at 1 so that the switch counts as done only when SQLite itself wrote back 0.
        int now = 1;
        if (sqlite3_db_config(Handle(db), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &now) == SQLITE_OK && now == 0) return;
    }
    throw wxSQLite3Exception(rc == SQLITE_OK ? SQLITE_ERROR : rc, "can't switch the database's triggers off");
}

TriggersOff::~TriggersOff() {
    // Putting back the found value, not 1, lets guards nest: an inner one finds 0 and leaves 0,
    // and the outer one restores 1. A connection closed meanwhile has no handle and is passed
    // over.
    if (sqlite3* handle = Handle(m_db)) sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, m_before, nullptr);
}

bool IsStatementTimeout(const wxSQLite3Exception& e) {
    return (e.GetErrorCode() & 0xFF) == SQLITE_INTERRUPT;
}

std::optional<int64_t> WholeOfReal(double value) {
    // 2^63 is the first real past the range; -2^63 is its end.
    constexpr double kPast = 9223372036854775808.0;
    // The range is tested before the cast, which is undefined for a real that doesn't fit. The
    // cast drops the fraction towards zero, so -3.7 gives -3.
    if (!std::isfinite(value) || value <= -kPast || value >= kPast) return std::nullopt;
    return WholeOfInteger(int64_t(value));
}

std::optional<int64_t> WholeOfText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* const first = text.data();
    const char* const last = first + text.size();
    // Whole numbers past a real's 53 bits are read exactly.
    int64_t whole = 0;
    // The read must reach the end of the text: "12.9" stops at the point and goes on to the real
    // read below, whereas 9007199254740993 is kept here exactly, where a double would give
    // 9007199254740992.
    if (const auto read = std::from_chars(first, last, whole); read.ec == std::errc() && read.ptr == last)
        return WholeOfInteger(whole);
    double value = 0;
    // Takes what is no plain integer: "1e3" gives 1000, and twenty nines overflow the integer
    // read, come out as 1e20 and are turned down by WholeOfReal, as are "inf" and "nan".
    const auto read = std::from_chars(first, last, value);
    if (text.empty() || read.ec != std::errc() || read.ptr != last) return std::nullopt;
    return WholeOfReal(value);
}

namespace {

// The toolkit's blob read asks for the length first, which turns the text into UTF-8 (a file may
// keep its texts in UTF-16), then for the bytes.
std::string_view CellBytes(wxSQLite3ResultSet& rows, int column) {
    int length = 0;
    const unsigned char* data = rows.GetBlob(column, length);
    return data && length > 0 ? std::string_view(reinterpret_cast<const char*>(data), size_t(length))
                              : std::string_view();
}

}  // namespace

wxString CellText(wxSQLite3ResultSet& rows, int column) {
    const std::string_view bytes = CellBytes(rows, column);
    return DeviceText(bytes.data(), bytes.size());
}

std::string CellUtf8(wxSQLite3ResultSet& rows, int column) { return DeviceTextUtf8(CellBytes(rows, column)); }

std::optional<int64_t> CellWhole(wxSQLite3ResultSet& rows, int column) {
    switch (rows.GetColumnType(column)) {
        case WXSQLITE_INTEGER: return WholeOfInteger(rows.GetInt64(column).GetValue());
        case WXSQLITE_FLOAT: return WholeOfReal(rows.GetDouble(column));
        case WXSQLITE_TEXT: return WholeOfText(CellBytes(rows, column));
        default: return std::nullopt;
    }
}

std::string CellUtf8(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return std::string();
    return DeviceTextUtf8(std::string_view(text, size_t(sqlite3_column_bytes(statement, column))));
}

wxString ArgumentText(wxSQLite3FunctionContext& context, int argument) {
    // An index past the arguments given reads like NULL: for argument 2 of a two-argument call, 2
    // >= 2 holds and the empty text comes back.
    if (argument < 0 || argument >= context.GetArgCount() || context.GetArgType(argument) == WXSQLITE_NULL)
        return wxString();
    wxMemoryBuffer bytes;
    context.GetBlob(argument, bytes);
    return DeviceText(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
}
