#pragma once
// The app cache: AppCache.db with its table T_AppCache in the program's folder, and AppInfoCache,
// the program-wide list of known apps that the device tree, the app list and the bookmarks read
// icons from. Both are used on the user-interface thread only.

#include "backup/BackupRecords.h"

#include <wx/image.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxSQLite3Database;

extern const char* const AppCacheTableSql;

// Known apps (from T_AppCache and the desktop library), appended to during the run.
extern std::vector<std::unique_ptr<CBackupAppInfo>> AppInfoCache;

// Opens the cache at path for reading and writing, creating it (with its table) when missing. A
// file that is not a sound database is moved aside (path + ".damaged") and made anew, and the
// user is told once per run; nothing else is touched. False when no cache can be had.
bool OpenAppCache(wxSQLite3Database& db, const wxString& path);

// Appends a record for every row of T_AppCache (bundle id, name, version, measured size and icon)
// to AppInfoCache; returns how many were added.
int LoadAppCacheRows(const wxString& path);

// A known app's icon as an image; not ok when it has none.
wxImage AppIconImage(const CBackupAppInfo& app);
// Gives app icon as its PNG bytes; false (and the app unchanged) when it can't be encoded.
bool SetAppIconImage(CBackupAppInfo& app, const wxImage& icon);

// The first known app with that bundle identifier (and that version, unless it is empty) whose
// icon is usable; null when there is none.
const CBackupAppInfo* FindKnownAppIcon(const wxString& bundleId, const wxString& version = wxEmptyString);
