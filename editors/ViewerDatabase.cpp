#include "editors/ViewerDatabase.h"

#include "backup/CompactText.h"
#include "backup/DeviceDatabase.h"

void OpenViewerDatabase(wxSQLite3Database& db, const wxString& path, int budgetMs) {
    OpenDeviceDatabase(db, path, WXSQLITE_OPEN_READONLY, budgetMs);
    // A file that is not a database opens all the same; its first read tells.
    db.ExecuteScalar("SELECT count(*) FROM sqlite_master");
}

wxString ViewerCellText(wxSQLite3ResultSet& rows, int column) {
    if (rows.GetColumnType(column) == WXSQLITE_BLOB) {
        int length = 0;
        const unsigned char* data = rows.GetBlob(column, length);
        if (!data || length <= 0 ||
            !compact::IsUtf8(std::string_view(reinterpret_cast<const char*>(data), size_t(length))))
            return wxString();
    }
    return CellText(rows, column);
}
