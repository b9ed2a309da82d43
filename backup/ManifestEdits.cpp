// Deleting, inserting and taking back records of the manifest index, in Manifest.db through
// transactions and in Manifest.mbdb/.mbdx by rewriting both files whole.

#include "backup/ManifestEdits.h"

#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "backup/Sqlite.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

wxString MbdbPathOf(const CMbdb& mbdb) {
    return mbdb.m_mbdbPath.empty() ? mbdb.m_folder + wxS("Manifest.mbdb") : mbdb.m_mbdbPath;
}

wxString MbdxPathOf(const CMbdb& mbdb) {
    return mbdb.m_mbdxPath.empty() ? mbdb.m_folder + wxS("Manifest.mbdx") : mbdb.m_mbdxPath;
}

// Splits "domain:relativePath" at its first colon; domains never hold one.
void SplitRecordKey(const wxString& key, wxString& domain, wxString& relativePath) {
    domain = key.BeforeFirst(':', &relativePath);
}

enum class RewriteKind { Delete, Insert };

// Writes Manifest.mbdb (and Manifest.mbdx when it was loaded) with the records that keep allows,
// after keeping the present files as ".bak" copies. The new files take the place of the old
// ones only when written whole; the records learn their new positions only then.
bool RewriteIndexFiles(CMbdb& mbdb, const std::vector<bool>& keep, RewriteKind kind) {
    const wxString mbdbPath = MbdbPathOf(mbdb);
    const wxString mbdxPath = MbdxPathOf(mbdb);
    const bool withMbdx = mbdb.m_mbdxLoaded;
    const wxString writeError = _("Can't write to file, please confirm disk free space is enough.");

    if (!KeepBackupCopy(mbdb.m_folder, mbdbPath, mbdbPath + wxS(".bak"))) {
        ui::ShowMessage(_("Can't open MBDB file for writing.\n"));
        return false;
    }
    if (withMbdx && !KeepBackupCopy(mbdb.m_folder, mbdxPath, mbdxPath + wxS(".bak"))) {
        ui::ShowMessage(_("Can't open MBDX file for writing.\n"));
        return false;
    }
    if (kind == RewriteKind::Insert) mbdb.m_indexFilesRewritten = true;

    platform::AtomicFile mbdbFile;
    if (!mbdbFile.Open(mbdbPath, mbdb.m_folder)) {
        ui::ShowMessage(_("Can't open MBDB file for writing.\n"));
        return false;
    }
    platform::AtomicFile mbdxFile;
    if (withMbdx && !mbdxFile.Open(mbdxPath, mbdb.m_folder)) {
        ui::ShowMessage(kind == RewriteKind::Insert ? _("Can't open MBDX file for writing.\n")
                                                    : _("Can't open MBDX file for writting.\n"));
        return false;
    }

    const auto kept = [&keep](size_t i) { return bool(keep[i]); };
    std::vector<CMbdb::RecordPositions> positions;
    const bool written = mbdb.WriteIndexRecords(mbdbFile, withMbdx ? &mbdxFile : nullptr, kept, &positions);
    if (!written) {
        ui::ShowMessage(writeError);
        return false;  // both temporary files go; the index files are as they were
    }
    if (withMbdx && !mbdxFile.Commit()) {
        ui::ShowMessage(writeError);
        return false;
    }
    if (!mbdbFile.Commit()) {
        // Manifest.mbdx is already the new one: it goes back to the copy just made.
        if (withMbdx && RenameOver(mbdb.m_folder, mbdxPath + wxS(".bak"), mbdxPath))
            KeepBackupCopy(mbdb.m_folder, mbdxPath, mbdxPath + wxS(".bak"));
        ui::ShowMessage(writeError);
        return false;
    }
    mbdb.TakePositions(positions, kept);
    return true;
}

}  // namespace

bool RenameOver(const wxString& root, const wxString& from, const wxString& to) {
    return platform::RenameBelow(root, from, to) == 0;
}

bool KeepBackupCopy(const wxString& root, const wxString& path, const wxString& bakPath) {
    wxLogNull noLog;
    if (!platform::RegularFileBelow(root, path)) return false;
    const wxString temp = bakPath + wxS(".new");
    platform::RemoveFileBelow(root, temp);
    // A hard link costs nothing and keeps the old file's bytes when the new one is renamed over it.
    std::string name, tempName;
    const platform::Descriptor folder = platform::OpenParentBelow(root, path, name);
    const platform::Descriptor tempFolder = platform::OpenParentBelow(root, temp, tempName);
    if (!folder || !tempFolder) return false;
    bool made = ::linkat(folder.Get(), name.c_str(), tempFolder.Get(), tempName.c_str(), 0) == 0;
    if (!made) made = platform::CopyFileBelow(root, path, root, temp) == 0;
    if (!made) return false;
    if (!RenameOver(root, temp, bakPath)) {
        platform::RemoveFileBelow(root, temp);
        return false;
    }
    return true;
}

wxString ManifestDbPathOf(const CMbdb& mbdb) {
    if (!mbdb.m_mbdbPath.empty() && wxFileName::FileExists(mbdb.m_mbdbPath)) return mbdb.m_mbdbPath;
    return mbdb.m_folder + wxS("Manifest.db");
}

bool CMbdb::DeleteRecords(std::vector<wxString>& keys) {
    if (m_fromManifestDb) {
        // The transaction is the only safety net here: no ".bak" copy is made or touched.
        sqlite::Connection db;
        if (!OpenManifestDbForEdit(db)) {
            ui::ShowMessage(_("Cannot open manifest database file for writing.\n"));
            return false;
        }
        try {
            db.Execute("BEGIN;");
            try {
                sqlite::Statement remove(db, "DELETE FROM Files WHERE domain = ? AND relativePath = ?;");
                for (const wxString& key : keys) {
                    wxString domain, relativePath;
                    SplitRecordKey(key, domain, relativePath);
                    remove.Bind(1, domain);
                    remove.Bind(2, relativePath);
                    remove.Run();
                }
                remove.Finalize();
                db.Execute("COMMIT;");
            } catch (const sqlite::Error& e) {
                ui::Ui().MessageBox(e.Message(), _("Cannot remove recorder from manifest database."),
                                    wxOK | wxCENTRE, nullptr);
                try {
                    db.Execute("ROLLBACK;");
                } catch (const sqlite::Error&) {
                }
                db.Close();
                return false;
            }
            db.Close();
        } catch (const sqlite::Error& e) {
            ui::Ui().MessageBox(e.Message(), _("Cannot remove recorder from manifest database."),
                                wxOK | wxCENTRE, nullptr);
            return false;
        }
        return true;
    }

    // Each key takes away the first record, in index order, that carries it.
    std::unordered_map<wxString, size_t> wanted;
    for (const wxString& key : keys) ++wanted[key];
    std::vector<bool> keep(m_records.size(), true);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const wxString key = m_records[i]->Domain() + wxS(":") + m_records[i]->RelativePath();
        auto found = wanted.find(key);
        if (found == wanted.end() || found->second == 0) continue;
        --found->second;
        keep[i] = false;
    }
    if (!RewriteIndexFiles(*this, keep, RewriteKind::Delete)) return false;

    // Only now that the files say so do the records leave memory.
    std::vector<std::unique_ptr<CMbdbFileInfo>> kept;
    kept.reserve(m_records.size());
    std::unordered_map<wxString, size_t> removed;
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (keep[i]) {
            kept.push_back(std::move(m_records[i]));
        } else {
            ++removed[m_records[i]->Domain() + wxS(":") + m_records[i]->RelativePath()];
        }
    }
    m_records = std::move(kept);
    std::vector<wxString> unmatched;
    for (const wxString& key : keys) {
        auto found = removed.find(key);
        if (found != removed.end() && found->second > 0) {
            --found->second;
            continue;
        }
        unmatched.push_back(key);
    }
    keys = unmatched;
    for (const wxString& key : keys) ui::ShowMessage(wxS("assert: Path not deleted:") + key);
    return true;
}

bool CMbdb::InsertNewRecords() {
    wxLogNull noLog;
    if (m_fromManifestDb) {
        sqlite::Connection db;
        if (!OpenManifestDbForEdit(db)) {
            ui::ShowMessage(_("Cannot open manifest database file for writing.\n"));
            return false;
        }
        bool ok = true;
        try {
            sqlite::Statement insert(db, "insert into Files (fileID,domain,relativePath,flags,file) values(?,?,?,?,?);");
            db.Execute("BEGIN;");
            for (const auto& record : m_records) {
                if (!record->m_new) continue;
                char archive[4096];
                int32_t length = sizeof archive;
                if (!BuildFileRecordPlist(*record, archive, length)) {
                    // A record left out would be a file the manifest doesn't know: the whole
                    // batch goes back instead.
                    ui::ShowMessage(wxS("Cannot make manifest file info:\n") + record->Domain() + wxS(":") +
                                    record->RelativePath());
                    ok = false;
                    break;
                }
                const int slash = record->FileId().Find('/', true);
                insert.Bind(1, slash == wxNOT_FOUND ? record->FileId() : record->FileId().Mid(size_t(slash) + 1));
                insert.Bind(2, record->Domain());
                insert.Bind(3, record->RelativePath());
                insert.Bind(4, (record->m_mode & 0xF000) == 0x4000 ? 2 : 1);
                insert.BindBlob(5, archive, size_t(length));
                insert.Run();
            }
            insert.Finalize();
            db.Execute(ok ? "COMMIT;" : "ROLLBACK;");
        } catch (const sqlite::Error&) {
            ui::ShowMessage(_("Cannot write to manifest database file.\n"));
            try {
                if (db.InTransaction()) db.Execute("ROLLBACK;");
            } catch (const sqlite::Error&) {
            }
            ok = false;
        }
        db.Close();
        return ok;
    }
    return RewriteIndexFiles(*this, std::vector<bool>(m_records.size(), true), RewriteKind::Insert);
}

void CMbdb::RollbackNewRecords() {
    wxLogNull noLog;
    std::vector<std::unique_ptr<CMbdbFileInfo>> kept;
    kept.reserve(m_records.size());
    for (auto& record : m_records)
        if (!record->m_new) kept.push_back(std::move(record));
    m_records = std::move(kept);
    m_mbdx.RemoveNewEntries();
    // Only the copies that this import's own rewrite made go back; Manifest.db relies on its
    // transaction and has no copy.
    if (m_indexFilesRewritten && !m_fromManifestDb) {
        const wxString mbdbPath = MbdbPathOf(*this);
        RenameOver(m_folder, mbdbPath + wxS(".bak"), mbdbPath);
        if (m_mbdxLoaded) {
            const wxString mbdxPath = MbdxPathOf(*this);
            RenameOver(m_folder, mbdxPath + wxS(".bak"), mbdxPath);
        }
    }
    m_indexFilesRewritten = false;
}
