/*
 * Walks the .ipa archives of a library folder and turns each into records the rest of the program
 * can use. LoadIpaAppInfo lists the archives and hands them one by one to ProcessArchive, which
 * has the metadata and artwork entries extracted to cache files, parses the metadata and adds what
 * is new to T_AppCache and AppInfoCache. The archives' own store data gathers in ArchiveRecords on
 * the way. ShareKnownApps comes last, because it rebuilds IpaAppList from both collections. A
 * cache file at least as new as its archive is used without opening the archive, which keeps later
 * runs short.
 */
#include "device/ExtractAppInfo.h"

#include "backup/BackupRecords.h"
#include "backup/IpaAppList.h"
#include "backup/PlistXml.h"
#include "backup/TextHelpers.h"
#include "device/AppCache.h"
#include "media/imageinfo/bounds.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/wxsqlite3.h>
#include <wx/zipstrm.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

// Counted in ExtractIpaEntry once the file stream is open, before the zip is looked at. An archive
// served from the cache leaves the number as it was.
std::atomic<int> IpaArchivesOpened{0};

namespace {

const char kMetadataEntry[] = "iTunesMetadata.plist";
const char kArtworkEntry[] = "iTunesArtwork";
// Far above the entries of any app archive; a crafted one can't keep the scan going for ever.
constexpr int kMaxEntries = 1000000;

// The archives' own records, with their store data: the backup store prefers them.
std::vector<std::unique_ptr<CBackupAppInfo>>& ArchiveRecords() {
    // LoadIpaAppInfo empties this list at the start of a scan, ProcessArchive fills it and
    // ShareKnownApps reads it. The list owns its records.
    static std::vector<std::unique_ptr<CBackupAppInfo>> records;
    return records;
}

// NotFound is kept apart from Failed because an archive without the entry was still read properly:
// ReadIpaMetadata reports it as 1, not as 0.
enum class EntryCopy { Failed, Extracted, NotFound, Current };

// The cache file is there and not older than the archive.
bool CacheIsCurrent(const wxString& ipaPath, const wxString& cache) {
    // Equal times count as current. Both files must exist, so a cache file whose archive is gone
    // doesn't pass.
    return wxFileName::FileExists(cache) && wxFileName::FileExists(ipaPath) &&
           wxFileName(ipaPath).GetModificationTime() <= wxFileName(cache).GetModificationTime();
}

// Extracts the archive's root entry `name` to prefix + "_" + name, through a temporary file
// renamed over it only when the whole entry arrived with its checksum right.
EntryCopy ExtractIpaEntry(const wxString& ipaPath, const wxString& prefix, const wxString& name, size_t limit) {
    const wxString cache = prefix + "_" + name;
    if (CacheIsCurrent(ipaPath, cache)) return EntryCopy::Current;
    wxFFileInputStream file(ipaPath);
    if (!file.IsOk()) return EntryCopy::Failed;
    ++IpaArchivesOpened;
    wxZipInputStream zip(file);
    if (!zip.IsOk()) return EntryCopy::Failed;
    std::unique_ptr<wxZipEntry> entry;
    // The comma expression moves to the next entry and then tests it, so the loop ends at the null
    // pointer after the last one. The name must match in full, which leaves out an entry of that
    // name inside a folder.
    for (int seen = 0; seen < kMaxEntries && (entry.reset(zip.GetNextEntry()), entry); ++seen) {
        if (entry->GetName() != name) continue;
        // The size is negative when the archive doesn't state it ahead of the data. Such an entry
        // passes this check and is held to the limit by the running total below.
        const wxFileOffset declared = entry->GetSize();
        if (entry->IsDir() || declared > wxFileOffset(limit)) return EntryCopy::Failed;
        platform::AtomicFile out;
        if (!out.Open(cache)) return EntryCopy::Failed;
        char buffer[64 * 1024];
        size_t total = 0;
        while (!zip.Eof()) {
            zip.Read(buffer, sizeof buffer);
            const size_t got = zip.LastRead();
            if (got == 0) break;
            total += got;
            // Tested before the write, so no more than limit bytes reach the temporary file even
            // when the declared size is too small or unknown.
            if (total > limit || !out.Write(buffer, got)) return EntryCopy::Failed;
        }
        // A cut-off or damaged entry (the stream checks its CRC at the end) is not kept.
        if (zip.GetLastError() == wxSTREAM_READ_ERROR || (declared >= 0 && total != size_t(declared)))
            return EntryCopy::Failed;
        // Reached only after the size and read checks above; until the commit an older cache file
        // stays in place.
        return out.Commit() ? EntryCopy::Extracted : EntryCopy::Failed;
    }
    // Also the result when the scan stops at kMaxEntries.
    return EntryCopy::NotFound;
}

// A date of the store's metadata, "2012-03-04T05:06:07Z", as the UTC instant it names.
bool ParseUtcDate(const wxString& text, wxDateTime& date) {
    const std::string t = text.utf8_string();
    int year, month, day, hour, minute, second;
    char zone = 0, extra = 0;
    // Seven conversions are six numbers and the zone letter. An eighth means text after the zone,
    // so "2012-03-04T05:06:07Z" passes, while the same text with a trailing character or an offset
    // such as "+01:00" is refused.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &year, &month, &day, &hour, &minute, &second, &zone,
                    &extra) != 7 ||
        zone != 'Z')
        return false;
    // %2d also accepts a sign, so "-1" can arrive as an hour; hence the lower bounds. Second 60 is
    // let through for a leap second.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60 || hour < 0 || minute < 0 || second < 0)
        return false;
    struct tm parts = {};
    // struct tm counts years from 1900 and months from 0: March 2012 becomes 112 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm takes the fields as UTC; mktime would shift the instant by the local time zone.
    date = wxDateTime(timegm(&parts));
    return date.IsValid();
}

// The row count of a statement with bound texts; -1 on a database error.
int CountRows(wxSQLite3Database& db, const char* sql, std::initializer_list<wxString> values) {
    // The exception ends here, so callers see just a number. ProcessArchive goes on to the
    // extraction when its first count gives -1 and gives up on the archive when its second one
    // does.
    try {
        wxSQLite3Statement statement = db.PrepareStatement(sql);
        int index = 1;
        for (const wxString& value : values) statement.Bind(index++, value);
        return statement.ExecuteScalar();
    } catch (const wxSQLite3Exception&) {
        return -1;
    }
}

// With open false the database is left alone, but the archive's store data still goes into
// ArchiveRecords. The url column holds the archive's name without folder and extension, and that
// is how a later run recognises the archive.
void ProcessArchive(wxSQLite3Database& db, bool open, const wxString& ipaPath, const wxString& baseName,
                    const wxString& prefix) {
    const wxString metadata = prefix + "_" + kMetadataEntry;
    if (open && CountRows(db, "SELECT COUNT(*) FROM T_AppCache WHERE url = ?", {baseName}) > 0) {
        // Processed in an earlier run: its store data still comes from the cached metadata,
        // without opening the archive.
        auto record = std::make_unique<CBackupAppInfo>();
        if (CacheIsCurrent(ipaPath, metadata) && ParseIpaMetadata(*record, metadata))
            ArchiveRecords().push_back(std::move(record));
        return;
    }
    const int extracted = ReadIpaMetadata(ipaPath, prefix);
    // A result of 1 also covers an archive without the entry, so the file itself is looked for as
    // well.
    if (extracted == 0 || !wxFileName::FileExists(metadata)) return;
    auto record = std::make_unique<CBackupAppInfo>();
    record->m_ipaPath = ipaPath;
    if (!ParseIpaMetadata(*record, metadata)) return;
    // The copy is stored before any database step, so the store data is kept whichever of the
    // returns below is taken. The original goes on to receive the icon.
    ArchiveRecords().emplace_back(CloneBackupAppInfo(*record));
    if (!open) return;
    try {
        const int known = CountRows(db, "SELECT COUNT(*) FROM T_AppCache WHERE app_id = ? AND version = ?",
                                    {record->m_bundleId, record->m_version});
        if (known < 0) return;
        if (known > 0) {
            // The app is known, perhaps from another source, so just the archive's name is added.
            // A row that has a name already keeps it: of two archives with the same app and
            // version, the first one linked stays.
            wxSQLite3Statement link = db.PrepareStatement(
                "UPDATE T_AppCache SET url = ? WHERE app_id = ? AND version = ? AND (url IS NULL OR url = '')");
            link.Bind(1, baseName);
            link.Bind(2, record->m_bundleId);
            link.Bind(3, record->m_version);
            link.ExecuteUpdate();
            return;
        }
        const wxString artwork = prefix + "_" + kArtworkEntry;
        // No artwork means no row: the call also fails when the archive lacks the entry and no
        // file of that name is in the cache.
        if (!ReadIpaArtwork(ipaPath, prefix)) return;
        if (extracted == 2 || !wxFileName::FileExists(artwork)) return;
        record->m_iconPath = artwork;
        wxImage icon;
        // The bounds are checked on the file before LoadFile decodes it, so an image beyond them
        // never reaches the decoder. The order of the conditions matters.
        if (!imageinfo::FileWithinBounds(std::string(artwork.fn_str()), imageinfo::kIconBounds) ||
            !icon.LoadFile(artwork, wxBITMAP_TYPE_ANY) || !icon.IsOk())
            return;
        // Both sides become 48 whatever the proportions of the artwork.
        if (!SetAppIconImage(*record, icon.Scale(48, 48, wxIMAGE_QUALITY_HIGH))) return;
        wxSQLite3Statement insert = db.PrepareStatement(
            "INSERT INTO T_AppCache (app_id, app_name, version, info, app_size, app_size_str, price, url, app_path) "
            "VALUES (?, ?, ?, '', 0, '0', 0, ?, '')");
        insert.Bind(1, record->m_bundleId);
        insert.Bind(2, record->m_displayName);
        insert.Bind(3, record->m_version);
        insert.Bind(4, baseName);
        insert.ExecuteUpdate();
        wxMemoryBuffer bytes;
        bytes.AppendData(record->m_iconPng.data(), record->m_iconPng.size());
        // The icon goes in as binary data in a second statement, which finds its row by app_id and
        // version and so has to follow the insert.
        wxSQLite3Statement setIcon = db.PrepareStatement("UPDATE T_AppCache SET icon = ? WHERE app_id = ? AND version = ?");
        setIcon.Bind(1, bytes);
        setIcon.Bind(2, record->m_bundleId);
        setIcon.Bind(3, record->m_version);
        setIcon.ExecuteUpdate();
        // Last, since the move empties record, which the statements above still read. A database
        // error before this point keeps the app out of AppInfoCache.
        AppInfoCache.push_back(std::move(record));
    } catch (const wxSQLite3Exception&) {
        // A database error skips the rest of this archive.
    }
}

}  // namespace

wxString IpaCacheFolder() {
    // The cache sits beside the database: with "/" as separator, "/data/apps.db" gives
    // "/data/iTunesAppInfo/". A database path without a folder part falls back to the temporary
    // folder.
    wxString folder = wxFileName(wxGetApp().m_appCachePath).GetPath();
    if (folder.empty()) folder = wxGetApp().m_tempFolder;
    if (!folder.EndsWith("/") && !folder.EndsWith("\\")) folder += PathSeparator;
    return folder + "iTunesAppInfo" + PathSeparator;
}

int ReadIpaMetadata(const wxString& ipaPath, const wxString& prefix) {
    switch (ExtractIpaEntry(ipaPath, prefix, kMetadataEntry, IpaMetadataLimit)) {
    case EntryCopy::Failed: return 0;
    case EntryCopy::Current: return 2;
    default: return 1;
    }
}

bool ReadIpaArtwork(const wxString& ipaPath, const wxString& prefix) {
    switch (ExtractIpaEntry(ipaPath, prefix, kArtworkEntry, IpaArtworkLimit)) {
    case EntryCopy::Failed: return false;
    case EntryCopy::Current: return true;
    // Extracted and NotFound both end here, and the file on disk decides between them.
    default: return wxFileName::FileExists(prefix + "_" + kArtworkEntry);
    }
}

bool ParseIpaMetadata(CBackupAppInfo& info, const wxString& path) {
    CPlistXml plist;
    const char* xml = plist.LoadPlistAsXml(path);
    // Returns before info is touched, so a failed read leaves the record as it was.
    if (!xml) return false;
    // One bad byte must not empty every field.
    ParseIpaMetadataXml(info, Utf8WithReplacements(xml, std::strlen(xml)));
    return true;
}

// A plain text search, not an XML parser: a value is cut out as it stands and entities such as
// &amp; are not decoded. A key that is missing, or that has no complete value after it, leaves its
// field unchanged.
void ParseIpaMetadataXml(CBackupAppInfo& info, const wxString& xml) {
    // Keys are matched on a lower-cased copy whose positions are those of the text.
    const wxString lower = xml.Lower();
    const struct {
        const char* key;
        wxString& field;
    } texts[] = {{"<key>appleid</key>", info.m_appleId},
                 {"<key>pricedisplay</key>", info.m_priceDisplay},
                 {"<key>artistname</key>", info.m_artistName},
                 {"<key>itemname</key>", info.m_displayName},
                 {"<key>softwareversionbundleid</key>", info.m_bundleId},
                 {"<key>bundleshortversionstring</key>", info.m_version}};
    for (const auto& text : texts) {
        const size_t k = lower.find(text.key);
        if (k == wxString::npos || k == 0) continue;
        const size_t s = lower.find("<string>", k);
        if (s == wxString::npos) continue;
        const size_t e = lower.find("</string>", s);
        if (e == wxString::npos) continue;
        // "<string>" is 8 characters long. With it at 100 and "</string>" at 111, the value starts
        // at 108 and has 111 - 100 - 8 = 3 characters.
        text.field = xml.substr(s + 8, e - s - 8);
    }
    const struct {
        const char* key;
        wxDateTime& field;
    } dates[] = {{"<key>purchasedate</key>", info.m_purchaseDate}, {"<key>releasedate</key>", info.m_releaseDate}};
    for (const auto& date : dates) {
        const size_t k = lower.find(date.key);
        if (k == wxString::npos || k == 0) continue;
        // The search starts behind the key, whose own "</key>" would otherwise be found first. The
        // name of the value's tag doesn't matter: the text between its ">" and the next "</" is
        // taken.
        const size_t lt = lower.find("<", k + std::strlen(date.key));
        if (lt == wxString::npos) continue;
        const size_t b = lower.find(">", lt + 1);
        if (b == wxString::npos) continue;
        const size_t c = lower.find("</", b);
        if (c == wxString::npos) continue;
        wxDateTime parsed;
        // Parsed into a local first, so a text that is no such date leaves the field as it was.
        if (ParseUtcDate(xml.substr(b + 1, c - b - 1), parsed)) date.field = parsed;
    }
    info.m_fromIpa = true;
}

void ShareKnownApps() {
    // Starting from an empty list lets this run again after another scan without doubling entries.
    IpaAppList.Clear();
    for (const auto& record : ArchiveRecords()) IpaAppList.Append(*record);
    for (const auto& known : AppInfoCache) IpaAppList.Append(*known);
}

bool LoadIpaAppInfo(const wxString& appDir, ui::ProgressReporter* progress) {
    // Archive paths are built as appDir + name below, which needs the separator.
    wxCHECK_MSG(appDir.EndsWith(wxString(PathSeparator)), false, "appDir.Right(1) == sep");
    wxLogNull quiet;
    ArchiveRecords().clear();
    wxSQLite3Database db;
    bool open = false;
    try {
        // A database that can't be opened doesn't stop the scan; ProcessArchive is told through
        // open.
        open = OpenAppCache(db, wxGetApp().m_appCachePath);
    } catch (const wxSQLite3Exception&) {
        open = false;
    }
    wxArrayString archives;
    wxDir folder;
    if (wxFileName::DirExists(appDir) && folder.Open(appDir)) {
        wxString name;
        for (bool more = folder.GetFirst(&name, "*.ipa", wxDIR_FILES); more; more = folder.GetNext(&name))
            archives.Add(name);
    }
    // Without archives the apps in AppInfoCache are still handed on.
    if (archives.empty()) {
        ShareKnownApps();
        return false;
    }
    const wxString cache = IpaCacheFolder();
    // Readable by the owner alone, as the extracted metadata names the user's store account.
    if (!wxFileName::DirExists(cache)) wxFileName::Mkdir(cache, 0700, wxPATH_MKDIR_FULL);
    // Entries an earlier run was cut short extracting.
    platform::RemoveAtomicLeftovers(cache);
    int shown = 0;
    for (size_t i = 0; i < archives.size(); ++i) {
        // The share of archives already finished: three of them give 0, 33 and 66. Since shown
        // starts at 0, the first update comes with the first change.
        const int percent = int(i * 100 / archives.size());
        if (percent != shown && progress) progress->Update(percent, wxEmptyString);
        shown = percent;
        // "Foo 1.2.ipa" gives "Foo 1.2", and its metadata is cached as "Foo
        // 1.2_iTunesMetadata.plist".
        const wxString baseName = wxFileName(archives[i]).GetName();
        ProcessArchive(db, open, appDir + archives[i], baseName, cache + baseName);
    }
    ShareKnownApps();
    return true;
}
