#pragma once
// Opens a temporary copy of a device database the way outside input is opened: schema not
// trusted, no extensions. Throws wxSQLite3Exception.

#include <wx/wxsqlite3.h>

void OpenDeviceDatabase(wxSQLite3Database& db, const wxString& path);
