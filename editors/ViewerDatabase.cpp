#include "editors/ViewerDatabase.h"

#include "backup/DeviceDatabase.h"

void OpenViewerDatabase(wxSQLite3Database& db, const wxString& path) {
    OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READONLY);
    // A file that is not a database opens all the same; its first read tells.
    db.ExecuteScalar("SELECT count(*) FROM sqlite_master");
}

