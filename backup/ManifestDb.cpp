// The Files table of Manifest.db read into the manifest index.

#include "backup/Domains.h"
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "platform/TempFolder.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// How many damaged rows a report names before it only counts them.
constexpr size_t kNamedBadRows = 10;

// An SQLite URI for path; '%', '?' and '#' and anything outside plain ASCII are escaped.
wxString FileUri(const wxString& path) {
    const wxScopedCharBuffer utf8 = path.utf8_str();
    wxString uri = wxS("file:");
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if (c > 0x20 && c < 0x7F && c != '%' && c != '?' && c != '#')
            uri += wxUniChar(c);
        else
            uri += wxString::Format(wxS("%%%02X"), unsigned(c));
    }
    return uri;
}

bool HasWalCompanion(const wxString& path) {
    const wxString wal = path + wxS("-wal");
    return wxFileName::FileExists(wal) && wxFileName::GetSize(wal) != 0;
}

}  // namespace

bool CMbdb::LoadManifestDb(const wxString& folder, wxString& errorText) {
    m_folder = WithTrailingSeparator(folder);
    const wxString lower = m_folder + wxS("manifest.db");
    const wxString path = wxFileName::FileExists(lower) ? lower : m_folder + wxS("Manifest.db");

    // Loading must not create or touch anything in the backup: no database where there is none,
    // no journal files beside it. A database with a write-ahead log is read from a private copy
    // of both files, so that the log's rows are seen and the backup stays as it is.
    if (!wxFileName::FileExists(path)) {
        errorText = _("Cannot open manifest database file.");
        return false;
    }
    platform::PrivateTempFolder copyFolder;
    wxString openUri = FileUri(path) + wxS("?mode=ro&immutable=1");
    if (HasWalCompanion(path)) {
        const wxString base = copyFolder.Create(wxEmptyString);
        const wxString copy = base + wxS("/Manifest.db");
        if (base.empty() || !wxCopyFile(path, copy) || !wxCopyFile(path + wxS("-wal"), copy + wxS("-wal"))) {
            errorText = _("Cannot open manifest database file.");
            return false;
        }
        openUri = FileUri(copy) + wxS("?mode=ro");
    }

    const size_t recordsBefore = m_records.size();
    const uint64_t unknownBefore = m_unknownDomainCount;
    bool anyRow = false;
    size_t badRows = 0;
    wxString badNames;
    try {
        wxSQLite3Database db;
        db.Open(openUri, wxEmptyString, WXSQLITE_OPEN_READONLY | WXSQLITE_OPEN_URI);
        if (!db.IsOpen()) {
            errorText = _("Cannot open manifest database file.");
            return false;
        }
        wxSQLite3ResultSet rows =
            db.ExecuteQuery(wxS("select fileID,domain,relativePath,flags,file from Files order by domain,relativePath;"));
        while (rows.NextRow()) {
            anyRow = true;
            CMbdbFileInfo record;
            record.m_protectionClass = 4;
            record.SetLink(0, {});
            record.SetDigest(0, {});
            record.SetKey(0, {});
            record.SetDomain(rows.IsNull(1) ? wxString() : rows.GetAsString(1));
            record.SetRelativePath(rows.IsNull(2) ? wxString() : rows.GetAsString(2));
            const wxString id = BackupFileId(record.Domain(), record.RelativePath());
            record.SetFileId(id.Left(2) + wxS("/") + id);
            // Domains the program doesn't know stay in the index, hidden from the views.
            record.m_unknownDomain = !IsAcceptedDomain(record.Domain());
            record.SetLinkTarget(rows.IsNull(0) ? wxString() : rows.GetAsString(0));

            int length = 0;
            const unsigned char* archive = rows.GetBlob(4, length);
            if (!ParseFileRecordPlist(archive, length, record)) {
                // A record the archive doesn't describe is left out and named, never guessed.
                if (badRows++ < kNamedBadRows)
                    badNames += wxS("\n") + record.Domain() + wxS("/") + record.RelativePath();
                continue;
            }
            if (record.m_unknownDomain) ++m_unknownDomainCount;
            m_records.push_back(std::make_unique<CMbdbFileInfo>(std::move(record)));
        }
        rows.Finalize();
        db.Close();
    } catch (const wxSQLite3Exception& e) {
        errorText = _("Cannot open manifest database file.") + wxS("\n") + e.GetMessage();
        m_records.resize(recordsBefore);
        m_unknownDomainCount = unknownBefore;
        return false;
    }

    m_mbdbPath = path;
    if (!anyRow) {
        errorText = _("The manifest database lists no files.");
        return false;
    }
    m_fromManifestDb = true;
    if (badRows > 0) {
        errorText = wxString::Format(_("%llu file records of the manifest database can't be read and were left "
                                       "out:"),
                                     static_cast<unsigned long long>(badRows)) +
                    badNames;
        if (badRows > kNamedBadRows) errorText += wxS("\n...");
    }
    return true;
}

bool CMbdb::OpenManifestDbForEdit(wxSQLite3Database& db) const {
    // The very file the loader read, whatever the case of its name; an edit never makes a new one.
    if (!m_fromManifestDb || m_mbdbPath.empty() || !wxFileName::FileExists(m_mbdbPath)) return false;
    try {
        db.Open(m_mbdbPath, wxEmptyString, WXSQLITE_OPEN_READWRITE);
    } catch (const wxSQLite3Exception&) {
        return false;
    }
    return db.IsOpen();
}
