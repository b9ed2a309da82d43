#include "backup/DeviceDatabase.h"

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
