#include "views/DeviceDatabase.h"

void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path) {
    db.Open(path);
    db.ExecuteUpdate("PRAGMA trusted_schema=OFF");
}
