// Selecting entries and apps for a partial restore, and the reduced manifests of the temporary
// backup that the restore hands to the device.

#include "backup/Selection.h"

#include "backup/BackupRecords.h"
#include "backup/ManifestEdits.h"
#include "backup/PlistXml.h"
#include "backup/Sqlite.h"
#include "backup/TextHelpers.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// A partial restore is prepared by flagging entries and apps, then writing a manifest that names
// only those. SaveSelectedMbdb turns the selected entries into "domain:path" keys and writes an
// index from them, either by thinning out a copy of Manifest.db or through the mbdb writer.
// SaveSelectedManifest instead joins the plist fragments kept from reading and converts the text
// to binary. The removal shares this assembly and passes the other choice. The selection flags are
// read when saving, so they must be complete by then.
constexpr uint32_t kManifestLimit = 0x300000;

// Takes SQLite's side files along with the database, because a log left beside a new file of the
// same name could be taken for that file's own. Names that do not exist are skipped.
void RemoveDatabaseFiles(const wxString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const wxString name = path + suffix;
        if (wxFileName::FileExists(name)) wxRemoveFile(name);
    }
}

// A copy of the backup's Manifest.db holding only the rows of keys, written as folder/Manifest.db.
bool WriteReducedManifestDb(const CMbdb& mbdb, const wxString& folder, const std::vector<wxString>& keys) {
    wxLogNull noLog;
    // The work is done on a hidden part file that is renamed to Manifest.db only at the end, so a
    // failure on the way leaves no half-reduced database under the final name.
    const wxString source = ManifestDbPathOf(mbdb);
    const wxString target = folder + wxS("/Manifest.db");
    const wxString part = folder + wxS("/.Manifest.db.part");
    RemoveDatabaseFiles(part);
    const wxString wal = source + wxS("-wal");
    struct stat walStatus;
    // An empty log holds no changes, so it is treated like an absent one.
    const bool withWal = platform::StatBelow(mbdb.m_folder, wal, walStatus) && walStatus.st_size != 0;
    // The log is bounded as when the index was loaded; both copies leave room to spare.
    platform::CopyBounds bounds;
    // The first copy also reserves the space the log will need: with a 4 MiB log it asks for 20
    // MiB to stay free, and the log's own copy then asks for 16 MiB.
    bounds.keepFree = SaturatingAdd(withWal ? uint64_t(walStatus.st_size) : 0, uint64_t(16) << 20);
    int copied = platform::CopyFileBelow(mbdb.m_folder, source, folder, part, bounds);
    bounds.maxBytes = MaxDatabaseLogBytes;
    bounds.keepFree = uint64_t(16) << 20;
    // The log must carry the copy's name plus "-wal" for SQLite to find it. Without it, rows
    // committed only to the log would be missing from the reduced manifest.
    if (copied == 0 && withWal) copied = platform::CopyFileBelow(mbdb.m_folder, wal, folder, part + wxS("-wal"), bounds);
    if (copied != 0) {
        RemoveDatabaseFiles(part);
        ui::ShowMessage(_("Cannot open manifest database file for writing.\n"));
        return false;
    }
    bool ok = true;
    sqlite::Connection db;
    try {
        // The copy's schema is the backup's: none of its triggers may run on the deletes below.
        if (!OpenManifestDatabase(db, part, SQLITE_OPEN_READWRITE))
            throw sqlite::Error(SQLITE_ERROR, _("Manifest.db is damaged: its Files table is not a plain table "
                                                "with the expected columns."));
        db.Execute("BEGIN;");
        // The primary key makes each look-up of the delete below an index search, and OR IGNORE
        // lets a repeated key pass.
        db.Execute("CREATE TEMP TABLE Kept (domain TEXT, relativePath TEXT, PRIMARY KEY (domain, relativePath));");
        sqlite::Statement keep(db, "INSERT OR IGNORE INTO Kept VALUES (?, ?);");
        for (const wxString& key : keys) {
            wxString relativePath;
            // Splits at the first colon only, so a colon inside the path survives. "HomeDomain:"
            // gives an empty path, which is the row of the domain itself.
            const wxString domain = key.BeforeFirst(':', &relativePath);
            keep.Bind(1, domain);
            keep.Bind(2, relativePath);
            keep.Run();
        }
        // SQLite can refuse to close a connection that still has an open statement.
        keep.Finalize();
        // Domain and path must match together, since the same path can occur in several domains. A
        // row with a NULL in either column matches nothing and is deleted.
        db.Execute(
            "DELETE FROM Files WHERE NOT EXISTS (SELECT 1 FROM Kept WHERE Kept.domain = Files.domain AND "
            "Kept.relativePath = Files.relativePath);");
        // The commit has to come before the journal mode changes, because SQLite cannot leave WAL
        // mode inside a transaction.
        db.Execute("COMMIT;");
        // One self-contained file: the log is folded in and goes.
        db.Execute("PRAGMA journal_mode=DELETE;");
        db.Close();
    } catch (const sqlite::Error& e) {
        ui::Ui().MessageBox(e.Message(), _("Cannot write to manifest database file.\n"), wxOK | wxCENTRE, nullptr);
        try {
            // An error of the rollback itself is swallowed, as the user has already been shown the
            // one that matters. The connection is closed in either case, before the files are
            // removed.
            if (db.InTransaction()) db.Execute("ROLLBACK;");
        } catch (const sqlite::Error&) {
        }
        db.Close();
        ok = false;
    }
    if (ok && !RenameOver(folder, part, target)) {
        ui::ShowMessage(_("Cannot write to manifest database file.\n"));
        ok = false;
    }
    // After a successful rename the part file is gone and this clears only leftover companions;
    // after a failure it removes the whole copy.
    RemoveDatabaseFiles(part);
    return ok;
}

}  // namespace

// A shared beginning is not enough; what follows must be a slash or exactly one companion suffix.
// For the path "HomeDomain/Library/a.db" the key "HomeDomain/Library/a.db-wal" matches and
// "HomeDomain/Library/a.db2" does not. The path "/" becomes empty and so matches everything.
bool KeyIsAtOrBelow(const wxString& key, const wxString& pathIn) {
    wxString path = pathIn;
    if (path.EndsWith(wxS("/"))) path.RemoveLast();
    if (path.empty()) return true;
    if (!key.StartsWith(path)) return false;
    if (key.length() == path.length()) return true;
    const wxString rest = key.Mid(path.length());
    return rest[0] == '/' || rest == wxS("-wal") || rest == wxS("-shm") || rest == wxS("-journal");
}

wxString AssembleManifestData(const CBackupDeviceInfo& backup, ManifestChoice choice) {
    const bool selected = choice == ManifestChoice::Selected;
    auto appsBlock = [&]() {
        wxString text = wxS("\t\n<key>Applications</key>\n\t\t<dict>\n");
        for (const auto& app : backup.m_apps)
            if (!selected || app->m_selected) text += app->m_manifestEntryXml;
        return text + wxS("\t\t</dict>\n");
    };
    wxString text = backup.m_manifestHead;
    // The Applications block follows the head when there is one, even if it ends up empty. Without
    // a head it goes after the middle piece, and only if the backup has apps.
    if (!backup.m_manifestHead.empty()) text += appsBlock();
    text += backup.m_manifestMiddle;
    if (backup.m_manifestHead.empty() && !backup.m_apps.empty()) text += appsBlock();
    text += wxS("\t\n<key>Files</key>\n\t\t<dict>\n");
    for (const auto& entry : backup.m_files) {
        // The two choices read different flags: a selected entry is written for Selected even if
        // it is also marked for removal.
        const bool chosen = selected ? entry->Selected() : !entry->MarkedForRemoval();
        if (chosen) text += entry->ManifestEntryXml();
    }
    text += wxS("\t\t</dict>\n");
    text += backup.m_manifestTail;
    return text;
}

// Adds to the current selection, so several paths can be combined by repeated calls. DeselectFiles
// uses the same rule and therefore undoes exactly what the same path selects.
void CBackupDeviceInfo::SelectFiles(const wxString& path) {
    for (auto& entry : m_files)
        if (KeyIsAtOrBelow(entry->EntryKey(), path)) entry->SetSelected(true);
}

void CBackupDeviceInfo::DeselectFiles(const wxString& path) {
    for (auto& entry : m_files)
        if (KeyIsAtOrBelow(entry->EntryKey(), path)) entry->SetSelected(false);
}

// The break leaves only the inner loop, so when several apps link the entry, the last of them in
// list order is selected.
void CBackupDeviceInfo::SelectAppOfFile(uint64_t index) {
    CBackupAppInfo* last = nullptr;
    for (auto& app : m_apps) {
        for (const auto& link : app->m_files) {
            if (link->FileIndex() == index) {
                last = app.get();
                break;
            }
        }
    }
    if (last) last->m_selected = true;
}

// Folders and the domain root are listed with each selected entry, so it does not stand in the
// manifest without its parents. "Library/Notes/a.db" in HomeDomain yields "HomeDomain:", the file,
// "HomeDomain:Library/Notes" and "HomeDomain:Library".
bool CBackupDeviceInfo::SaveSelectedMbdb(const wxString& folder) {
    std::vector<wxString> keys;
    std::unordered_set<wxString> seen;
    // Siblings share their parents, so the set drops repeats while the vector keeps the order of
    // first appearance.
    auto add = [&](const wxString& key) {
        if (seen.insert(key).second) keys.push_back(key);
    };
    for (const auto& entry : m_files) {
        if (!entry->Selected()) continue;
        add(entry->Domain() + wxS(":"));
        add(entry->Domain() + wxS(":") + entry->RelativePath());
        const wxString& path = entry->RelativePath();
        // Runs from the last character down to index 1. A slash at index 0 is not considered, as
        // it would only yield the domain root again, and an empty path ends the loop at once.
        for (size_t i = path.length(); i-- > 1;)
            if (path[i] == '/') add(entry->Domain() + wxS(":") + path.Left(i));
    }
    if (m_mbdb.m_fromManifestDb) return WriteReducedManifestDb(m_mbdb, folder, keys);
    return m_mbdb.Write(folder, keys);
}

bool SaveAssembledManifest(CBackupDeviceInfo& backup, ManifestChoice choice, const wxString& folder) {
    const wxString text = AssembleManifestData(backup, choice);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::vector<char> binary(kManifestLimit);
    // The conversion is finished before anything is stored, so text that cannot be converted
    // leaves the folder's manifest untouched.
    const int32_t length =
        CPlistXml::ConvertPlist(binary.data(), kManifestLimit, utf8.data(), int32_t(utf8.length()), PlistFormatBinary);
    if (length <= 0) return false;
    wxMemoryBuffer data;
    data.AppendData(binary.data(), size_t(length));
    return backup.SaveManifestData(folder, data);
}

bool CBackupDeviceInfo::SaveSelectedManifest(const wxString& folder) {
    return SaveAssembledManifest(*this, ManifestChoice::Selected, folder);
}
