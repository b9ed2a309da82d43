#include "backup/DeviceDatabase.h"

#include "backup/TextHelpers.h"

#include <sqlite3.h>

namespace {

// The toolkit keeps the connection's handle to its derived classes; this one lends it out.
struct HandleAccess : wxSQLite3Database {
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
    db.Open(path, wxEmptyString, flags);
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

std::string CellUtf8(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text) return std::string();
    return DeviceTextUtf8(std::string_view(text, size_t(sqlite3_column_bytes(statement, column))));
}

wxString ArgumentText(wxSQLite3FunctionContext& context, int argument) {
    if (argument < 0 || argument >= context.GetArgCount() || context.GetArgType(argument) == WXSQLITE_NULL)
        return wxString();
    wxMemoryBuffer bytes;
    context.GetBlob(argument, bytes);
    return DeviceText(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
}
