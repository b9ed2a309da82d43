#include "editors/ViewerDatabase.h"

#include <sqlite3.h>

namespace {
// The connection's handle is protected; a member pointer taken in a derived class reaches it.
struct HandleAccess : wxSQLite3Database {
    static sqlite3* Of(wxSQLite3Database& db) {
        return static_cast<sqlite3*>((db.*(&HandleAccess::GetDatabaseHandle))());
    }
};

int CheckBudget(void* context) { return static_cast<StatementBudget*>(context)->Exceeded() ? 1 : 0; }
}  // namespace

void OpenViewerDatabase(wxSQLite3Database& db, const wxString& path, StatementBudget& budget) {
    db.Open(path, wxString(), WXSQLITE_OPEN_READONLY);
    sqlite3* handle = HandleAccess::Of(db);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_progress_handler(handle, 1000, CheckBudget, &budget);
    // A file that is not a database opens all the same; its first read tells.
    budget.Restart();
    db.ExecuteScalar("SELECT count(*) FROM sqlite_master");
}

wxString QuoteSqlIdentifier(const wxString& name) {
    wxString quoted = name;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}
