/*
 * Reads the lists behind the media pages: camera roll, voicemail and voice memos from their
 * databases, other media by walking the backup's file list. Each reader goes through its rows or
 * files once, drops those that don't contain the filter text when one is given, and fills plain
 * row structs. The statements for the camera roll depend on the iOS major version, and small
 * helpers turn NULL or unusable cells into fixed values so that the callers needn't test for them.
 * The rest builds texts from such rows: caller names, export names and paths, preview sizes and
 * HTML.
 */
#include "media/MediaData.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "backup/TextHelpers.h"
#include "platform/TempFolder.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

bool InTable(const wxString& ext, const std::vector<const char*>& table) {
    for (const char* entry : table)
        if (ext == entry) return true;
    return false;
}

// A key that the backup doesn't list gives 0, the same as an empty file. The upper bound is
// checked as well, so an index beyond m_files isn't used.
int64_t SizeOf(const CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t index = backup.FindEntry(key);
    if (index < 0 || size_t(index) >= backup.m_files.size()) return 0;
    return int64_t(backup.m_files[size_t(index)]->Size());
}

wxString TextOr(wxSQLite3ResultSet& rows, int column, const wxString& fallback = wxString()) {
    return rows.IsNull(column) ? fallback : CellText(rows, column);
}

// A whole number of seconds from a column that may hold a fraction; NULL reads as 0, and a value
// no device writes (NaN, an infinity, past any date) as none.
std::optional<int64_t> Seconds(wxSQLite3ResultSet& rows, int column) {
    if (rows.IsNull(column)) return 0;
    const std::optional<int64_t> value = CellWhole(rows, column);
    if (!value || *value > int64_t(9e15) || *value < -int64_t(9e15)) return std::nullopt;
    return value;
}

// The Unix time of a Core Data date, -1 for none.
int64_t CoreDataDate(wxSQLite3ResultSet& rows, int column) {
    const std::optional<int64_t> seconds = Seconds(rows, column);
    return seconds ? UnixFromCoreData(*seconds) : -1;
}

}  // namespace

const std::vector<const char*> MediaExtensionTables::image = {"jpg", "gif", "tiff", "pcx", "bmp", "jpeg",
                                                              "nef", "raw", "tif", "psd", "heic"};
const std::vector<const char*> MediaExtensionTables::audio = {"mp3", "ra",  "wma", "aac", "ac3", "ogg",
                                                              "flac", "ape", "m4a", "amr", "wav", "pcm",
                                                              "midi", "mid", "voc", "aif", "snd", "m4r"};
const std::vector<const char*> MediaExtensionTables::video = {
    "m4v", "mp4", "3gp", "3g2", "swf", "mpg", "avi", "flv", "mov", "mkv",
    "mpeg", "vob", "rm", "rmvb", "qt", "asf", "wmv", "divx", "xvid", "ogm"};

bool IsImageExtension(const wxString& ext) { return InTable(ext, MediaExtensionTables::image); }
bool IsAudioExtension(const wxString& ext) { return InTable(ext, MediaExtensionTables::audio); }
bool IsVideoExtension(const wxString& ext) { return InTable(ext, MediaExtensionTables::video); }

// Without a dot AfterLast returns the whole string, so a file named just mp3 counts as having that
// extension. The tables hold lower case and are compared exactly, hence the conversion.
wxString LowerExtension(const wxString& name) { return name.AfterLast('.').Lower(); }

const char* const CameraRollRestoreFolders[5] = {
    "CameraRollDomain/Media/DCIM", "CameraRollDomain/Media/PhotoData", "MediaDomain/Media/DCIM",
    "MediaDomain/Media/PhotoData", "MediaDomain/Media/PhotoStreamsData"};

const PhotoStatements& PhotoStatementsFor(int32_t iosMajor) {
    // All four sets select their columns in the same order, because ReadCameraRoll reads them by
    // position: key, kind, title or moment, date, width, height, directory, file name, thumbnail
    // index. A changed select list has to keep those positions.
    static const PhotoStatements photo = {
        "select count(primaryKey) from Photo where directory is not null and filename is not null",
        "select primaryKey,type,title,captureTime,width,height,directory,filename,thumbnailIndex from Photo "
        "where directory is not null and filename is not null",
        {"delete from PhotoExtras where foreignKey=?", "delete from Photo where primaryKey=?"},
        false};
    static const PhotoStatements generic = {
        "select count(Z_PK) from ZGENERICASSET where ZDIRECTORY is not null and ZFILENAME is not null",
        "select Z_PK,ZKIND,ZTITLE,ZDATECREATED,ZWIDTH,ZHEIGHT,ZDIRECTORY,ZFILENAME,ZTHUMBNAILINDEX from "
        "ZGENERICASSET where ZDIRECTORY is not null and ZFILENAME is not null",
        {"delete from ZADDITIONALASSETATTRIBUTES where Z_PK=?", "delete from ZGENERICASSET where Z_PK=?"},
        false};
    // Built from generic, so it must stay below it. The table is the same, but the third column
    // now holds the key of a moment instead of a title, which the closing true tells the reader.
    static const PhotoStatements moments = {
        generic.count,
        "select Z_PK,ZKIND,ZMOMENT,ZDATECREATED,ZWIDTH,ZHEIGHT,ZDIRECTORY,ZFILENAME,ZTHUMBNAILINDEX from "
        "ZGENERICASSET where ZDIRECTORY is not null and ZFILENAME is not null",
        {generic.deletes[0], generic.deletes[1]},
        true};
    static const PhotoStatements asset = {
        "select count(Z_PK) from ZASSET where ZDIRECTORY is not null and ZFILENAME is not null",
        "select Z_PK,ZKIND,ZMOMENT,ZDATECREATED,ZWIDTH,ZHEIGHT,ZDIRECTORY,ZFILENAME,ZTHUMBNAILINDEX from ZASSET "
        "where ZDIRECTORY is not null and ZFILENAME is not null",
        {"delete from ZADDITIONALASSETATTRIBUTES where Z_PK=?", "delete from ZASSET where Z_PK=?"},
        true};
    // Version 4 and lower use Photo, 5 and 6 the titles in ZGENERICASSET, 7 to 13 its moments, and
    // 14 upwards ZASSET.
    if (iosMajor <= 4) return photo;
    if (iosMajor <= 6) return generic;
    if (iosMajor <= 13) return moments;
    return asset;
}

std::vector<MediaListRow> ReadCameraRoll(wxSQLite3Database& db, int32_t iosMajor, const wxString& filter,
                                         const CBackupDeviceInfo& backup, void (*progress)(void*, long, long),
                                         void* context) {
    const PhotoStatements& sql = PhotoStatementsFor(iosMajor);
    long count = 0;
    {
        wxSQLite3ResultSet rows = db.ExecuteQuery(sql.count);
        if (rows.NextRow()) count = long(rows.GetInt64(0).GetValue());
    }
    // Many pictures can share a moment, so each title is looked up once and kept, including the
    // finding that a moment has none.
    std::map<int64_t, std::pair<bool, wxString>> momentTitles;  // key to (has a title, title)
    wxSQLite3Statement moment;
    if (sql.momentTitles) moment = db.PrepareStatement("select ZTITLE from ZMOMENT where Z_PK=?");

    std::vector<MediaListRow> list;
    wxSQLite3ResultSet rows = db.ExecuteQuery(sql.rows);
    long done = 0;
    while (rows.NextRow()) {
        ++done;
        if (progress && count > 0) progress(context, done, count);
        MediaListRow row;
        const int64_t kind = rows.IsNull(1) ? -1 : rows.GetInt64(1).GetValue();
        row.kind = kind == 0 ? MediaKind::Image : kind == 1 ? MediaKind::Movie : MediaKind::None;
        row.data.isImage = kind == 0;
        const wxString fileName = TextOr(rows, 7);
        if (!sql.momentTitles) {
            row.title = TextOr(rows, 2);
        } else if (rows.IsNull(2)) {
            row.title = fileName;
        } else {
            const int64_t momentKey = rows.GetInt64(2).GetValue();
            auto it = momentTitles.find(momentKey);
            if (it == momentTitles.end()) {
                // SQLite refuses to bind a statement that has been stepped until it is reset.
                moment.Reset();
                moment.Bind(1, wxLongLong(momentKey));
                wxSQLite3ResultSet title = moment.ExecuteQuery();
                std::pair<bool, wxString> found(false, wxString());
                if (title.NextRow() && !title.IsNull(0)) found = {true, CellText(title, 0)};
                it = momentTitles.emplace(momentKey, found).first;
            }
            row.title = it->second.first ? it->second.second : fileName;
        }
        const wxString relPath = TextOr(rows, 6) + "/" + fileName;
        // The filter is case-sensitive and is tested against the final title, so the moment lookup
        // has to come first.
        if (!filter.empty() && !row.title.Contains(filter) && !relPath.Contains(filter)) continue;
        // DCIM/100APPLE and IMG_0001.JPG give MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG on iOS
        // 4 and CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG on iOS 9. Photo stream files
        // stay in MediaDomain on every version.
        if (iosMajor <= 4 || relPath.StartsWith("PhotoStreamsData/"))
            row.data.key = "MediaDomain/Media/" + relPath;
        else
            row.data.key = "CameraRollDomain/Media/" + relPath;
        // Here index is the primary key of the database row, whereas the two file scans below
        // store a position in m_files, so the two can't be interchanged.
        row.data.index = int32_t(rows.GetInt64(0).GetValue());
        row.data.date = CoreDataDate(rows, 3);
        row.data.width = rows.IsNull(4) ? 0 : rows.GetInt(4);
        row.data.height = rows.IsNull(5) ? 0 : rows.GetInt(5);
        row.data.size = SizeOf(backup, row.data.key);
        list.push_back(row);
    }
    return list;
}

std::vector<MediaListRow> ScanDcimFiles(const CBackupDeviceInfo& backup, const wxString& filter) {
    std::vector<MediaListRow> list;
    for (size_t i = 0; i < backup.m_files.size(); ++i) {
        const CBackupFileInfo& entry = *backup.m_files[i];
        // The top four bits of the mode are the file type and 0x8000 is a regular file, so folders
        // and links are passed over.
        if ((entry.Mode() & 0xF000) != 0x8000) continue;
        const wxString key = entry.FileIndexKey();
        const wxString folder = key.BeforeLast('/');
        if (!folder.StartsWith("MediaDomain/Media/DCIM/")) continue;
        if (!folder.EndsWith("APPLE") && !folder.EndsWith("IMPRT")) continue;
        // 23 is the length of MediaDomain/Media/DCIM/. With 100APPLE behind it the rest holds no
        // slash and passes; 100APPLE/x/200APPLE has a matching end but is dropped here.
        if (folder.Mid(23).Contains("/")) continue;  // a deeper subfolder
        if (!filter.empty() && !key.Contains(filter)) continue;
        const wxString name = key.AfterLast('/');
        MediaListRow row;
        row.title = name.Contains(".") ? name.BeforeLast('.') : wxString();
        const wxString ext = LowerExtension(name);
        if (ext == "jpg" || ext == "png" || ext == "nef" || ext == "heic") {
            row.kind = MediaKind::Image;
            row.data.isImage = true;
        } else if (ext == "m4v" || ext == "mp4" || ext == "mov") {
            row.kind = MediaKind::Movie;
        }
        row.data.index = int32_t(i);
        row.data.key = key;
        row.data.size = int64_t(entry.Size());
        row.data.date = entry.ModifiedTime();
        list.push_back(row);
    }
    return list;
}

std::vector<MediaListRow> ScanOtherMediaFiles(const CBackupDeviceInfo& backup, const wxString& filter) {
    // Folders left out of this list. Each number has to equal the length of its text, or the
    // comparison below can never match. The folder compared has no trailing slash, so the entries
    // that end in one match just subfolders, while Recordings and Voicemail match themselves too.
    static const std::pair<size_t, const char*> covered[] = {
        {23, "MediaDomain/Media/DCIM/"},        {28, "CameraRollDomain/Media/DCIM/"},
        {35, "MediaDomain/Media/PhotoStreamsData/"}, {28, "MediaDomain/Media/Recordings"},
        {28, "HomeDomain/Library/Voicemail"}};
    std::vector<MediaListRow> list;
    for (size_t i = 0; i < backup.m_files.size(); ++i) {
        const CBackupFileInfo& entry = *backup.m_files[i];
        if ((entry.Mode() & 0xF000) != 0x8000) continue;
        const wxString ext = LowerExtension(entry.RelativePath());
        MediaListRow row;
        if (IsImageExtension(ext)) {
            row.kind = MediaKind::Image;
            row.data.isImage = true;
        } else if (IsAudioExtension(ext)) {
            row.kind = MediaKind::Sound;
        } else if (IsVideoExtension(ext)) {
            row.kind = MediaKind::Movie;
        } else {
            continue;
        }
        const wxString key = entry.FileIndexKey();
        const wxString folder = key.Contains("/") ? key.BeforeLast('/') : wxString();
        bool skip = false;
        for (const auto& [n, text] : covered) skip = skip || folder.Left(n) == text;
        if (skip || (!filter.empty() && !key.Contains(filter))) continue;
        row.title = key;
        row.data.index = int32_t(i);
        row.data.key = key;
        row.data.size = int64_t(entry.Size());
        row.data.date = entry.ModifiedTime();
        list.push_back(row);
    }
    return list;
}

// --- voicemail ---

wxString VoicemailStatusText(int64_t flags) {
    // The whole value is compared, not single bits, so a combination that isn't listed, such as 7,
    // gives an empty text.
    switch (flags) {
        case 0: return "Not downloaded";
        case 1: return "Partially downloaded";
        case 2: return "Unlistened";
        case 3: return "Listened completely";
        case 11: return "Pending delete";
        case 15: return "Deleted from iPhone";
        default: return wxString();
    }
}

wxString CleanCallerNumber(const wxString& sender) {
    wxString number = sender;
    // Three leading characters are dropped: +491701234567 becomes 1701234567, and 0151234567
    // becomes 1234567. The second test looks at the result of the first, so both can apply.
    // CallerDisplayText matches what is left against the end of a stored number, so the start
    // isn't needed.
    if (number.StartsWith("+") && number.length() > 3) number = number.Mid(3);
    if (number.StartsWith("0") && number.length() > 3) number = number.Mid(3);
    const wxString cleaned = StripPhoneNumber(number);
    // "%" alone, or a few digits, would match the ends of unrelated numbers.
    return cleaned.length() > 3 ? cleaned : wxString();
}

wxString CallerDisplayText(wxSQLite3Database* contacts, const wxString& sender) {
    if (!contacts || !contacts->IsOpen()) return sender;
    const wxString number = CleanCallerNumber(sender);
    if (number.empty()) return sender;
    // The leading percent sign makes this a match on the end of the stored number. The wildcard
    // characters and the backslash are escaped so that they are taken literally.
    wxString pattern = "%";
    for (wxUniChar c : number) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    // FormatNum isn't built into SQLite, so it has to be registered on this connection first, or
    // preparing the statement fails.
    wxSQLite3Statement statement = contacts->PrepareStatement(
        "select ABPerson.First,ABPerson.Middle,ABPerson.Last,ABPerson.Nickname from ABPerson join ABMultiValue "
        "on ABMultiValue.record_id=ABPerson.ROWID where FormatNum(ABMultiValue.value) like ? escape '\\'");
    statement.Bind(1, pattern);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return sender;
    // A nickname wins; otherwise the first, middle and last names that aren't empty are joined by
    // single spaces. The sender is appended in brackets, and is returned alone when no name is
    // found.
    wxString name = TextOr(rows, 3);
    if (name.empty()) {
        for (int column : {0, 1, 2}) {
            const wxString part = TextOr(rows, column);
            if (part.empty()) continue;
            if (!name.empty()) name += " ";
            name += part;
        }
    }
    if (name.empty()) return sender;
    return name + "[" + sender + "]";
}

std::vector<VoicemailRow> ReadVoicemails(wxSQLite3Database& db, wxSQLite3Database* contacts,
                                         const wxString& filter) {
    std::vector<VoicemailRow> list;
    wxSQLite3ResultSet rows = db.ExecuteQuery(
        "select ROWID,date,sender,callback_num,duration,expiration,flags from voicemail order by date desc");
    while (rows.NextRow()) {
        VoicemailRow row;
        row.sender = TextOr(rows, 2);
        // The contacts are searched for each row before the filter is applied, since the filter
        // works on the display text.
        row.display = CallerDisplayText(contacts, row.sender);
        if (!filter.empty() && !row.display.Contains(filter)) continue;
        row.key = int32_t(rows.GetInt64(0).GetValue());
        row.date = rows.IsNull(1) ? 0 : CellWhole(rows, 1).value_or(-1);
        row.callback = TextOr(rows, 3);
        row.duration = TextOr(rows, 4);
        row.expiration = rows.IsNull(5) ? 0 : CellWhole(rows, 5).value_or(0);
        row.status = VoicemailStatusText(rows.IsNull(6) ? 0 : rows.GetInt64(6).GetValue());
        list.push_back(row);
    }
    return list;
}

wxString VoicemailRecordingKey(long key) { return wxString::Format("HomeDomain/Library/Voicemail/%ld.amr", key); }

// --- voice memos ---

wxString VoiceMemoLabel(int64_t code, const wxString& custom) {
    static const char* const presets[] = {"None", "Podcast", "Interview", "Lecture", "Idea", "Meeting", "Memo"};
    // Codes 0 to 6 index the presets, so the bound has to follow the array's size. 7 takes the
    // custom text and anything else gives an empty label.
    if (code >= 0 && code <= 6) return presets[code];
    if (code == 7) return custom;
    return wxString();
}

std::vector<VoiceMemoRow> ReadVoiceMemos(wxSQLite3Database& db, const wxString& filter) {
    std::vector<VoiceMemoRow> list;
    wxSQLite3ResultSet rows = db.ExecuteQuery(
        "Select Z_PK,ZLABELPRESET,ZDURATION,ZDATE,ZPATH,ZCUSTOMLABEL from ZRECORDING order by ZDATE desc");
    while (rows.NextRow()) {
        VoiceMemoRow row;
        row.label = VoiceMemoLabel(rows.IsNull(1) ? 0 : rows.GetInt64(1).GetValue(), TextOr(rows, 5));
        if (!filter.empty() && !row.label.Contains(filter)) continue;
        row.key = int32_t(rows.GetInt64(0).GetValue());
        row.duration = long(Seconds(rows, 2).value_or(-1));
        row.date = CoreDataDate(rows, 3);
        // Just the last part of the path is kept; VoiceMemoFileKey puts the folder of the backup
        // in front of it again.
        row.fileName = TextOr(rows, 4).AfterLast('/');
        list.push_back(row);
    }
    return list;
}

wxString VoiceMemoFileKey(const wxString& fileName) { return "MediaDomain/Media/Recordings/" + fileName; }

// --- export names ---

wxString MediaExportName(const wxString& key) { return MakeValidFileName(key.AfterLast('/')); }

wxString VoicemailExportName(const wxString& sender, const wxString& date, long key) {
    // The row key in the name keeps two messages apart that share sender and date.
    return MakeValidFileName(sender + " [" + date + "] " + wxString::Format("(%ld).amr", key));
}

wxString VoiceMemoExportName(const wxString& label, const wxString& fileName) {
    const bool dot = fileName.Contains(".");
    const wxString base = dot ? fileName.BeforeLast('.') : wxString();
    const wxString ext = dot ? fileName.AfterLast('.') : fileName;
    return MakeValidFileName(label + " (" + base + ")." + ext);
}

// folder is joined to the name as it is, so it must end in a separator. taken, when given, holds
// paths handed out earlier, because files not written yet can't be found on disk; the chosen path
// is added to it. Numbering starts at 2.
wxString UniqueExportPath(const wxString& folder, const wxString& name, std::vector<wxString>* taken) {
    const wxString safe = MakeValidFileName(name);
    auto used = [&](const wxString& path) {
        if (wxFileName::Exists(path)) return true;
        return taken && std::find(taken->begin(), taken->end(), path) != taken->end();
    };
    wxString path = folder + safe;
    for (int n = 2; used(path); ++n) path = folder + platform::NumberedFileName(safe, n);
    if (taken) taken->push_back(path);
    return path;
}

// --- preview ---

void PreviewDisplaySize(int32_t width, int32_t height, int& shownWidth, int& shownHeight, int room) {
    // Landscape pictures are fitted into 640 by 480 and the others into 600 by 800, by the larger
    // of the two ratios so that both sides fit; smaller pictures keep their size. 3000 by 2000 has
    // the ratios 4.6875 and 4.17, so it is shown as 640 by 426.
    const float w = float(width), h = float(height);
    float factor = 1;
    if (width > height) {
        if (width > 640 || height > 480) factor = std::max(w / 640.0f, h / 480.0f);
    } else if (width > 600 || height > 800) {
        factor = std::max(h / 800.0f, w / 600.0f);
    }
    shownWidth = int(w / factor);
    shownHeight = int(h / factor);
    // A narrow pane shows the whole picture smaller rather than a part of it.
    if (room > 0 && shownWidth > room) {
        // The height is worked out first because it needs the old width: 640 by 480 in a room of
        // 320 becomes 320 by 240. The minimum of 1 keeps a very flat picture from vanishing, and
        // the product is taken in 64 bits so that it can't overflow.
        shownHeight = std::max(1, int(int64_t(shownHeight) * room / shownWidth));
        shownWidth = room;
    }
}

// FileNameToURL makes the address; the characters with a meaning in HTML are then replaced so that
// the result can stand inside an attribute of either quote style.
wxString FileUrlAttribute(const wxString& path) {
    const wxString url = wxFileName::FileNameToURL(wxFileName(path));
    wxString out;
    for (wxUniChar c : url) {
        switch (c.GetValue()) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

bool IsPreviewLink(const wxString& href, const std::vector<wxString>& paths) {
    // href is compared with the unescaped address, as an HTML parser hands back attribute values
    // with the entities resolved. A link to anything but the given files is refused.
    for (const wxString& path : paths)
        if (!path.empty() && href == wxFileName::FileNameToURL(wxFileName(path))) return true;
    return false;
}

wxString PreviewSummaryPage(long count, uint64_t totalSize) {
    return "<html><body><center><strong>" + wxString::Format("%ld files selected.</strong><br><br>", count) +
           "<strong>Total size: </strong>" + FormatSize(totalSize) + "<br></body></html>";
}
