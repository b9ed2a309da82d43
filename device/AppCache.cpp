/*
 * Keeps what is known about apps in memory, with their icons as PNG bytes, and fills that list
 * from an SQLite file. LoadAppCacheRows opens the file through OpenAppCache, which replaces a
 * damaged one, and appends its rows to AppInfoCache; FindKnownAppIcon searches that list and
 * AppIconImage decodes an entry's icon. The list and the flag for the damage message are global
 * and have no lock. Loading the same file twice adds its rows twice.
 */
#include "device/AppCache.h"

#include "media/imageinfo/bounds.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wxsqlite3.h>

#include <cstring>

// Used when the table is missing, so a column added here doesn't reach caches that already exist.
const char* const AppCacheTableSql =
    "CREATE TABLE T_AppCache (app_id TEXT NOT NULL, app_name TEXT, version TEXT, info TEXT, "
    "app_size INT64, app_size_str TEXT, price INT, url TEXT, app_path TEXT, local_path TEXT, "
    "icon IMAGE);";

// The list owns its entries. They are allocated one by one, so a pointer from FindKnownAppIcon
// outlives growth of the list, but not the removal of its entry.
std::vector<std::unique_ptr<CBackupAppInfo>> AppInfoCache;

namespace {

// Limits the message about a damaged cache to one per run.
bool g_damageReported = false;
constexpr int kCorrupt = 11;  // SQLITE_CORRUPT
constexpr int kNotADatabase = 26;  // SQLITE_NOTADB

// Opens and checks; throws the wrapper's exception for a file that is not a sound database.
void OpenChecked(wxSQLite3Database& db, const wxString& path) {
    db.Open(path, wxEmptyString, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
    // SQLite opens a file without reading much of it, so a damaged one may show up no sooner than
    // at a query. This check brings that forward to the opening.
    wxSQLite3ResultSet check = db.ExecuteQuery("PRAGMA quick_check");
    const wxString verdict = check.NextRow() ? check.GetAsString(0) : wxString();
    check.Finalize();
    // Thrown with SQLite's own code for corruption, so OpenAppCache handles a bad verdict like an
    // error from the library.
    if (verdict != "ok") throw wxSQLite3Exception(kCorrupt, "the database is damaged: " + verdict);
    if (!db.TableExists("T_AppCache")) db.ExecuteUpdate(AppCacheTableSql);
}

}  // namespace

bool OpenAppCache(wxSQLite3Database& db, const wxString& path) {
    if (path.empty()) return false;
    try {
        OpenChecked(db, path);
        return db.IsOpen();
    } catch (const wxSQLite3Exception& e) {
        // Closed before the renaming below, which Windows would refuse for a file still open.
        if (db.IsOpen()) db.Close();
        // Only damage is repaired; a locked or unreadable cache is left as it is.
        const int code = e.GetErrorCode() & 0xFF;
        // The low byte of an extended code is its primary code: 267 & 0xFF gives 11, which counts
        // as damage.
        if (code != kCorrupt && code != kNotADatabase) return false;
    }
    // Put the damaged file aside rather than delete it, and start a new cache.
    const wxString aside = path + ".damaged";
    wxLogNull quiet;
    // One damaged file is kept; an older one gives way to it.
    if (wxFileName::FileExists(aside)) wxRemoveFile(aside);
    if (!wxRenameFile(path, aside, true)) return false;
    try {
        // The path is free now, so the same call creates an empty database and its table.
        OpenChecked(db, path);
    } catch (const wxSQLite3Exception&) {
        if (db.IsOpen()) db.Close();
        return false;
    }
    if (!g_damageReported) {
        g_damageReported = true;
        ui::ShowMessage(wxString::Format(_("The app cache was damaged. It has been put aside as\n%s\nand made anew."), aside));
    }
    return db.IsOpen();
}

int LoadAppCacheRows(const wxString& path) {
    // Opening would create a missing file, so its absence is settled first.
    if (path.empty() || !wxFileName::FileExists(path)) return 0;
    int added = 0;
    try {
        wxSQLite3Database db;
        if (!OpenAppCache(db, path)) return 0;
        wxSQLite3ResultSet rows = db.ExecuteQuery("SELECT app_id, app_name, version, app_size, icon FROM T_AppCache");
        while (rows.NextRow()) {
            auto app = std::make_unique<CBackupAppInfo>();
            app->m_bundleId = rows.GetAsString(0);
            app->m_displayName = rows.GetAsString(1);
            app->m_version = rows.GetAsString(2);
            app->m_appSize = rows.IsNull(3) ? 0 : rows.GetInt64(3).GetValue();
            int length = 0;
            // The blob belongs to the statement and is valid until the next row is fetched, so its
            // bytes are copied into the entry within this pass.
            const unsigned char* blob = rows.GetBlob(4, length);
            if (blob && length > 0) {
                wxLogNull quiet;
                wxMemoryInputStream stream(blob, size_t(length));
                wxImage icon;
                // The bounds are checked before decoding, so an image outside them costs no memory
                // for its pixels.
                if (imageinfo::BytesWithinBounds(blob, size_t(length), imageinfo::kIconBounds) &&
                    icon.LoadFile(stream, wxBITMAP_TYPE_ANY) && icon.IsOk()) {
                    // A PNG is kept as stored; another format is made one.
                    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
                    if (size_t(length) > 8 && std::memcmp(blob, kPngSignature, 8) == 0)
                        app->m_iconPng.assign(reinterpret_cast<const char*>(blob), size_t(length));
                    else
                        SetAppIconImage(*app, icon);
                }
            }
            // An app whose icon is missing or unreadable is added too, with m_iconPng empty;
            // FindKnownAppIcon passes over it.
            AppInfoCache.push_back(std::move(app));
            ++added;
        }
    } catch (const wxSQLite3Exception&) {
        // What was read stays; a cache that can't be read gives no icons.
    }
    return added;
}

wxImage AppIconImage(const CBackupAppInfo& app) {
    wxImage icon;
    // Bytes that are out of bounds or can't be decoded give an invalid image, so callers test
    // IsOk().
    if (!imageinfo::BytesWithinBounds(app.m_iconPng.data(), app.m_iconPng.size(), imageinfo::kIconBounds)) return icon;
    wxLogNull quiet;
    wxMemoryInputStream stream(app.m_iconPng.data(), app.m_iconPng.size());
    icon.LoadFile(stream, wxBITMAP_TYPE_PNG);
    return icon;
}

bool SetAppIconImage(CBackupAppInfo& app, const wxImage& icon) {
    wxMemoryOutputStream png;
    // On failure the app keeps the icon it had.
    if (!icon.IsOk() || !icon.SaveFile(png, wxBITMAP_TYPE_PNG)) return false;
    const auto* start = static_cast<const char*>(png.GetOutputStreamBuffer()->GetBufferStart());
    app.m_iconPng.assign(start, size_t(png.GetSize()));
    return true;
}

const CBackupAppInfo* FindKnownAppIcon(const wxString& bundleId, const wxString& version) {
    // The first match in loading order wins. With an empty version, an entry of any version will
    // do as long as it has an icon.
    for (const auto& app : AppInfoCache)
        if (app->m_bundleId == bundleId && (version.empty() || app->m_version == version) &&
            !app->m_iconPng.empty())
            return app.get();
    return nullptr;
}
