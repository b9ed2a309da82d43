/*
 * Clears the referenced flag on a backup's entries, then sets it again on the files that rows of
 * sms.db and Photos.sqlite name. AnalyseBackup takes the two databases in turn through
 * ReadDatabase, which lends an open private copy to a callback; there ForEachRow hands the rows to
 * lambdas that build file names from them. Names known in full go to FindEntry, endings to
 * SmsPartIndex and beginnings to ContainingIndex. After the clearing, flags are only set, so the
 * marks may come in any order. A failure returns at once with ok false.
 */
#include "tools/JunkFinder.h"

#include "backup/BackupRecords.h"
#include "backup/CompactText.h"
#include "backup/DeviceDatabase.h"
#include "platform/UserInterface.h"
#include "backup/SmsDbFunctions.h"

#include <wx/intl.h>
#include <wx/time.h>
#include <wx/wxsqlite3.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace junk {

const char* const kSmsDbKey = "HomeDomain/Library/SMS/sms.db";
const char* const kAssetPhotosDbKey = "CameraRollDomain/Media/PhotoData/Photos.sqlite";
const char* const kPhotoPhotosDbKey = "MediaDomain/Media/PhotoData/Photos.sqlite";

namespace {

const std::string_view kPartsFolder = "Library/SMS/Parts/";

// substr stops at the path's end, so a path shorter than the folder simply compares unequal and
// needs no length check.
bool IsSmsPart(const CBackupFileInfo& entry) {
    return entry.Domain() == wxS("MediaDomain") && entry.RelativePathUtf8().substr(0, kPartsFolder.size()) == kPartsFolder;
}

// Takes one exact key. A key without an entry is passed over, so callers can try names that may
// not exist in this backup.
void MarkKey(CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t position = backup.FindEntry(key);
    if (position >= 0) backup.m_files[size_t(position)]->SetReferenced(true);
}

wxString Text(wxSQLite3ResultSet& rows, int column) { return CellText(rows, column); }

// The attachment rule: the key is "MediaDomain" and the stored path from its first "/Library/" on
// (none, or one at the very start, names nothing); its previews share its stem.
void MarkAttachment(CBackupDeviceInfo& backup, const wxString& filename) {
    // "~/Library/SMS/Attachments/ab/IMG_1.jpg" has its match at 1, so the key becomes
    // "MediaDomain/Library/SMS/Attachments/ab/IMG_1.jpg" and the stem the same without ".jpg"; one
    // preview tried is then ".../IMG_1-preview-left.jpg".
    const int library = filename.Find(wxS("/Library/"));
    if (library == wxNOT_FOUND || library == 0) return;
    const wxString key = wxS("MediaDomain") + filename.Mid(size_t(library));
    const wxString stem = key.Find('.') == wxNOT_FOUND ? wxString() : key.BeforeLast('.');
    MarkKey(backup, key);
    MarkKey(backup, stem + wxS("-preview-left.jpg"));
    MarkKey(backup, stem + wxS("-preview-right.jpg"));
    // The messages view shows this one when neither of the others is there.
    if (!stem.empty()) MarkKey(backup, stem + wxS("-preview"));
}

// Runs the callback once per row, with rows standing on that row; a return inside the callback
// therefore skips to the next row. Exceptions pass through to the catch in ReadDatabase.
void ForEachRow(wxSQLite3Database& db, const char* sql, PulseThrottle& pulse,
                const std::function<void(wxSQLite3ResultSet&)>& row) {
    wxSQLite3ResultSet rows = db.ExecuteQuery(sql);
    while (rows.NextRow()) {
        row(rows);
        pulse.Pulse();
    }
    rows.Finalize();
}

}  // namespace

bool HandlesVersion(int iosMajor) { return iosMajor >= 4 && iosMajor <= 9; }

std::string EntryKeyUtf8(const CBackupFileInfo& entry) {
    std::string key(entry.SharedDomain().Utf8());
    key += '/';
    key.append(entry.RelativePathUtf8());
    return key;
}

// --- SmsPartIndex ---

SmsPartIndex::SmsPartIndex(const CBackupDeviceInfo& backup) {
    // The index keeps positions in m_files, not pointers, so the list must keep its order and size
    // for as long as the index is used.
    for (size_t i = 0; i < backup.m_files.size(); ++i) {
        const CBackupFileInfo& entry = *backup.m_files[i];
        if (!IsSmsPart(entry)) continue;
        const std::string_view path = entry.RelativePathUtf8();
        // "Library/SMS/Parts/01/23/1234-1.jpg" is filed under "1234-1.jpg". The same name in two
        // folders gives two positions under one component, and Mark sets both.
        m_byLastComponent[std::string(path.substr(path.rfind('/') + 1))].push_back(uint32_t(i));
    }
}

bool SmsPartIndex::Mark(CBackupDeviceInfo& backup, const wxString& name) const {
    const std::string ending = compact::Utf8Of(name);
    // "/1234-1.jpg": a path below Parts/ ends with it exactly when its last component is the rest.
    if (!ending.empty() && ending[0] == '/' && ending.find('/', 1) == std::string::npos) {
        const auto found = m_byLastComponent.find(ending.substr(1));
        if (found == m_byLastComponent.end()) return false;
        for (uint32_t position : found->second) backup.m_files[position]->SetReferenced(true);
        return true;
    }
    // Names without a leading slash, or with a second one, need the full walk. A content_loc of
    // "a/b" has no dot, so AfterLast returns it whole and the ending becomes "/12-0.a/b". An empty
    // name ends every path and would mark every part.
    bool any = false;
    for (auto& entry : backup.m_files) {
        if (!IsSmsPart(*entry)) continue;
        const std::string_view path = entry->RelativePathUtf8();
        if (path.size() >= ending.size() && path.substr(path.size() - ending.size()) == ending) {
            entry->SetReferenced(true);
            any = true;
        }
    }
    return any;
}

// --- ContainingIndex ---

ContainingIndex::ContainingIndex(const CBackupDeviceInfo& backup, std::string prefix) : m_prefix(std::move(prefix)) {
    for (size_t i = 0; i < backup.m_files.size(); ++i) {
        const CBackupFileInfo& entry = *backup.m_files[i];
        // An empty prefix would be found at every position of a key. It is left unindexed, and
        // Mark then sends its texts to the walk.
        if (entry.RelativePathUtf8().empty() || m_prefix.empty()) continue;
        const std::string key = EntryKeyUtf8(entry);
        // The search resumes one character after the last hit, so overlapping occurrences are
        // found too. With the prefix "MediaDomain/Media/", the key "MediaDomain/Media/DCIM/a.jpg"
        // adds the rest "DCIM/a.jpg".
        for (size_t at = key.find(m_prefix); at != std::string::npos; at = key.find(m_prefix, at + 1))
            m_rests.emplace_back(key.substr(at + m_prefix.size()), uint32_t(i));
    }
    std::sort(m_rests.begin(), m_rests.end());
}

void ContainingIndex::Mark(CBackupDeviceInfo& backup, const wxString& text) const {
    const std::string needle = compact::Utf8Of(text);
    if (m_prefix.empty() || needle.compare(0, m_prefix.size(), m_prefix) != 0) {
        backup.MarkReferencedContaining(text);
        return;
    }
    const std::string_view rest = std::string_view(needle).substr(m_prefix.size());
    // Rests that begin with the same text lie side by side in the sorted list, and lower_bound
    // lands on the first of them. For "DCIM/100APPLE/IMG_0001." the loop below takes
    // "...IMG_0001.JPG" and "...IMG_0001.MOV" and stops at "...IMG_0002.JPG".
    auto at = std::lower_bound(m_rests.begin(), m_rests.end(), rest,
                               [](const std::pair<std::string, uint32_t>& item, std::string_view value) {
                                   return std::string_view(item.first) < value;
                               });
    for (; at != m_rests.end() && std::string_view(at->first).substr(0, rest.size()) == rest; ++at)
        backup.m_files[at->second]->SetReferenced(true);
}

// --- reading the databases ---

PhotoKind PhotoKindOf(const CBackupDeviceInfo& backup) {
    if (backup.FindEntry(kAssetPhotosDbKey) >= 0) return PhotoKind::Asset;
    if (backup.FindEntry(kPhotoPhotosDbKey) >= 0) return PhotoKind::Photo;
    return PhotoKind::None;
}

void PulseThrottle::Pulse() {
    // The clock is read on one call in 64, as reading it for each row would cost time itself; a
    // read of fewer than 64 rows may thus show no pulse. m_last starts at 0, so the first reading
    // pulses at once.
    if (!m_progress || (++m_calls & 63) != 0) return;
    const long long now = wxGetLocalTimeMillis().GetValue();
    if (now - m_last < 100) return;
    m_last = now;
    m_progress->Pulse();
}

void MarkSmsReferences(wxSQLite3Database& db, int iosMajor, CBackupDeviceInfo& backup, PulseThrottle& pulse) {
    if (iosMajor == 4 || iosMajor == 5) {
        // Built once before the rows, so a usual part name costs a hash lookup instead of a walk
        // over the backup.
        const SmsPartIndex parts(backup);
        ForEachRow(db, "select message_id,part_id,content_loc from msg_pieces", pulse, [&](wxSQLite3ResultSet& rows) {
            // A null id counts as 0, so such a row still yields a name, for example "/0-0".
            const long long message = rows.IsNull(0) ? 0 : rows.GetInt64(0).GetValue();
            const long long part = rows.IsNull(1) ? 0 : rows.GetInt64(1).GetValue();
            const wxString location = Text(rows, 2);
            // Message 1234, part 1 with content_loc "photo.jpg" gives "/1234-1.jpg",
            // "/1234-1._preview" and "/1234-1-preview". The leading slash keeps "/234-1.jpg" from
            // matching the file "1234-1.jpg".
            const wxString stem = wxString::Format("/%lld-%lld", message, part);
            parts.Mark(backup, stem + "." + location.AfterLast('.'));
            parts.Mark(backup, stem + "._preview");
            // The name the messages view looks for a part's preview by.
            parts.Mark(backup, stem + "-preview");
        });
        if (iosMajor == 5)
            ForEachRow(db, "select filename from madrid_attachment", pulse,
                       [&](wxSQLite3ResultSet& rows) { MarkAttachment(backup, Text(rows, 0)); });
        return;
    }
    ForEachRow(db, "select filename from attachment", pulse,
               [&](wxSQLite3ResultSet& rows) { MarkAttachment(backup, Text(rows, 0)); });
}

void MarkPhotoReferences(wxSQLite3Database& db, PhotoKind kind, int iosMajor, CBackupDeviceInfo& backup,
                         PulseThrottle& pulse) {
    if (kind == PhotoKind::None) return;
    const bool asset = kind == PhotoKind::Asset;
    const ContainingIndex cameraRoll(backup, "CameraRollDomain/Media/");
    const ContainingIndex media(backup, "MediaDomain/Media/");
    // Only the asset kind uses this index. The folder of the derived pictures depends on the iOS
    // version, and so does the form of the names in it, chosen again at the end of the row.
    const ContainingIndex pictureFiles(backup, iosMajor <= 6 ? "CameraRollDomain/Media/PhotoData/MetaData/"
                                                             : "CameraRollDomain/Media/PhotoData/Thumbnails/V2/");
    // Both queries return the directory first and the file name second, so one callback serves the
    // two tables.
    const char* sql = asset ? "select ZDIRECTORY,ZFILENAME from ZGENERICASSET where ZDIRECTORY is not null and "
                              "ZFILENAME is not null"
                            : "select directory,filename from Photo where directory is not null and filename is not null";
    ForEachRow(db, sql, pulse, [&](wxSQLite3ResultSet& rows) {
        const wxString directory = Text(rows, 0);
        const wxString name = Text(rows, 1);
        // Asset rows below "PhotoStreamsData/" are looked for in MediaDomain, as are all rows of
        // the Photo table; the other asset rows are in CameraRollDomain.
        const bool inCameraRoll = asset && !directory.StartsWith(wxS("PhotoStreamsData/"));
        const ContainingIndex& area = inCameraRoll ? cameraRoll : media;
        const wxString folder = wxString::FromUTF8(area.Prefix().c_str()) + directory + wxS("/");
        MarkKey(backup, folder + name);
        const bool dotted = name.Find('.') != wxNOT_FOUND;
        // The dot added to the stem below matters: "IMG_1." finds IMG_1.MOV but not IMG_10.JPG. A
        // name without a dot gets no such search, since its empty stem would match on the folder
        // alone.
        const wxString stem = dotted ? name.BeforeLast('.') : wxString();
        // Files the device keeps beside the picture under its stem (a Live Photo's movie, the
        // edits' sidecar) are not rows of their own.
        if (dotted) area.Mark(backup, folder + stem + wxS("."));
        if (!asset) return;
        const wxString pictureFolder = wxString::FromUTF8(pictureFiles.Prefix().c_str()) + directory + wxS("/");
        // For DCIM/100APPLE/IMG_0001.JPG, up to iOS 6 this marks keys containing
        // ".../MetaData/DCIM/100APPLE/IMG_0001."; later versions have a folder named after the
        // whole file, ".../Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/", whose content is marked.
        pictureFiles.Mark(backup, iosMajor <= 6 ? pictureFolder + stem + wxS(".") : pictureFolder + name + wxS("/"));
    });
}

namespace {

// Reads one database of the backup through a private copy; false with the message in analysis.
bool ReadDatabase(CBackupDeviceInfo& backup, const char* key, Analysis& analysis,
                  const std::function<void(wxSQLite3Database&)>& read) {
    const int64_t position = backup.FindEntry(key);
    // A database the backup doesn't have is no failure: it names nothing, and read isn't called.
    if (position < 0) return true;
    CBackupFileInfo& entry = *backup.m_files[size_t(position)];
    entry.SetReferenced(true);
    const wxString copy = ExtractBackupDatabase(entry.DataPath(), key, &backup);
    // A result of at most one character means that no copy was made.
    if (copy.length() <= 1) {
        analysis.caption = "Message";
        analysis.error = wxString::Format(_("Can't read %s from this backup, so the files it still uses can't be told "
                                            "from junk.\nNothing was changed."),
                                          key);
        return false;
    }
    bool ok = true;
    // db lives inside the try block, so it is gone, even after an exception, before the copy is
    // removed below.
    try {
        wxSQLite3Database db;
        OpenDeviceDatabase(db, copy, WXSQLITE_OPEN_READONLY);
        read(db);
        db.Close();
    } catch (const wxSQLite3Exception& e) {
        analysis.caption = _("Database Error");
        analysis.error = e.GetMessage();
        ok = false;
    }
    RemoveDatabaseCopy(copy);
    return ok;
}

}  // namespace

Analysis AnalyseBackup(CBackupDeviceInfo& backup, ui::ProgressReporter* progress, SMSDbReadFunction& read,
                       DbDelAttachmentFunction& delAttachment) {
    Analysis analysis;
    const int version = backup.m_iosMajor;
    // Refused before any flag is touched, so the flags keep what an earlier analysis left.
    if (!HandlesVersion(version)) {
        analysis.caption = "Message";
        analysis.error = _("This feature only works with backup from iOS 4 ~ iOS 9.");
        return analysis;
    }
    for (auto& entry : backup.m_files) entry->SetReferenced(false);
    PulseThrottle pulse(progress);

    // Taken from the entry's presence before the read, so it has meaning only together with ok.
    analysis.smsRead = backup.FindEntry(kSmsDbKey) >= 0;
    if (!ReadDatabase(backup, kSmsDbKey, analysis, [&](wxSQLite3Database& db) {
            RegisterSmsDbFunctions(db, version, &backup, read, delAttachment);
            MarkSmsReferences(db, version, backup, pulse);
        }))
        return analysis;

    const PhotoKind kind = PhotoKindOf(backup);
    analysis.photosRead = kind != PhotoKind::None;
    // With PhotoKind::None this passes the photo key, which PhotoKindOf has just found missing;
    // ReadDatabase then returns true without calling the lambda.
    if (!ReadDatabase(backup, kind == PhotoKind::Asset ? kAssetPhotosDbKey : kPhotoPhotosDbKey, analysis,
                      [&](wxSQLite3Database& db) { MarkPhotoReferences(db, kind, version, backup, pulse); }))
        return analysis;
    analysis.ok = true;
    return analysis;
}

}  // namespace junk
