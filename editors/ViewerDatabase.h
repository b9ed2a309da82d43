#pragma once
// The database viewer's connection: a database from a backup or a device is outside input, so it
// is opened read-only through the program's opener of device databases (untrusted schema, no
// extensions, a time budget per statement).

#include "backup/DeviceDatabase.h"  // QuoteSqlIdentifier

#include <wx/string.h>
#include <wx/wxsqlite3.h>

// Opens path read-only on db; throws wxSQLite3Exception, also when the file is no database.
void OpenViewerDatabase(wxSQLite3Database& db, const wxString& path, int budgetMs = DeviceStatementBudgetMs);

// The text the grid shows for a cell: CellText of it, except for a blob whose bytes are no text
// (a picture, an archive), which shows empty rather than as a page of U+FFFD.
wxString ViewerCellText(wxSQLite3ResultSet& rows, int column);
