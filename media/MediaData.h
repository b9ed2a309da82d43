#pragma once
// What the media views read and write, as plain functions over a database handle, a backup's
// file list and rows: the camera roll's Photos.sqlite statements of each generation and its DCIM
// scan, the other-media scan, the voicemail and voice memo lists, the exported file names and the
// preview pages. No window here; the views wire these to their forms.

#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <vector>

class CBackupDeviceInfo;

// The record behind one row of the camera roll and other-media lists.
struct MediaRowData {
    int32_t index = 0;   // the list item's data: primary key, or position in the backup's file list
    wxString key;        // the stored file: domain, "/", relative path
    int32_t width = 0;
    int32_t height = 0;
    int64_t size = 0;
    int64_t date = 0;    // seconds since 1970-01-01 UTC; -1 none
    bool dimensionsKnown = false;
    bool isImage = false;
};

// The kind icon of a row: image, movie, sound, or none.
enum class MediaKind { None, Image, Movie, Sound };

// One camera roll or other-media row: its record, its title and its icon.
struct MediaListRow {
    MediaRowData data;
    wxString title;
    MediaKind kind = MediaKind::None;
};

// The extension tables of the other-media view (lower case, without the dot); no extension
// stands in two of them.
struct MediaExtensionTables {
    static const std::vector<const char*> image, audio, video;
};
bool IsImageExtension(const wxString& ext);
bool IsAudioExtension(const wxString& ext);
bool IsVideoExtension(const wxString& ext);

// The text after the last "." of name (all of name without one), in lower case.
wxString LowerExtension(const wxString& name);

// Seconds since 2001 (Core Data) to seconds since 1970, in 64 bits.
inline int64_t UnixFromCoreData(int64_t seconds) { return seconds + 978307200; }

// --- camera roll ---
struct PhotoStatements {
    const char* count;
    const char* rows;
    const char* deletes[2];
    bool momentTitles;  // column 2 is a ZMOMENT key (iOS 7 and later)
};
const PhotoStatements& PhotoStatementsFor(int32_t iosMajor);

// The rows of Photos.sqlite for iOS major iosMajor that match filter (in the title or in
// directory/filename); sizes from the backup's index. Throws wxSQLite3Exception. progress, when
// given, receives (rows done, rows counted).
std::vector<MediaListRow> ReadCameraRoll(wxSQLite3Database& db, int32_t iosMajor, const wxString& filter,
                                         const CBackupDeviceInfo& backup,
                                         void (*progress)(void*, long, long) = nullptr, void* context = nullptr);

// The camera roll of an iOS 3 backup: regular files in MediaDomain/Media/DCIM/*APPLE or *IMPRT.
std::vector<MediaListRow> ScanDcimFiles(const CBackupDeviceInfo& backup, const wxString& filter);

// Every other image, audio and video file, outside the folders the other pages cover.
std::vector<MediaListRow> ScanOtherMediaFiles(const CBackupDeviceInfo& backup, const wxString& filter);

// The restore folders of the camera roll.
extern const char* const CameraRollRestoreFolders[5];

// --- voicemail ---
struct VoicemailRow {
    int32_t key = 0;
    int64_t date = 0;
    wxString sender;   // as stored
    wxString display;  // "Name[sender]" or the sender
    wxString callback;
    wxString duration;
    int64_t expiration = 0;
    wxString status;
};
wxString VoicemailStatusText(int64_t flags);
// The number the address book is searched for; empty when none should be.
wxString CleanCallerNumber(const wxString& sender);
// The caller's display text from the address book (nickname, or first, middle and last name).
wxString CallerDisplayText(wxSQLite3Database* contacts, const wxString& sender);
// Throws wxSQLite3Exception.
std::vector<VoicemailRow> ReadVoicemails(wxSQLite3Database& db, wxSQLite3Database* contacts,
                                         const wxString& filter);
wxString VoicemailRecordingKey(long key);

// --- voice memos ---
struct VoiceMemoRow {
    int32_t key = 0;
    wxString label;
    int64_t date = 0;  // seconds since 1970; -1 none
    long duration = 0;  // seconds; -1 none
    wxString fileName;
};
wxString VoiceMemoLabel(int64_t code, const wxString& custom);
std::vector<VoiceMemoRow> ReadVoiceMemos(wxSQLite3Database& db, const wxString& filter);
wxString VoiceMemoFileKey(const wxString& fileName);

// --- export names ---
// The last component of key, made a valid file name.
wxString MediaExportName(const wxString& key);
wxString VoicemailExportName(const wxString& sender, const wxString& date, long key);
wxString VoiceMemoExportName(const wxString& label, const wxString& fileName);
// folder (ending with "/") joined with name, with " (2)", " (3)" ... before the extension while
// that file already exists or was taken in this export.
wxString UniqueExportPath(const wxString& folder, const wxString& name, std::vector<wxString>* taken = nullptr);

// --- preview ---
// The size a picture of width x height is shown at in the preview: fitted into 640 x 480
// (landscape) or 600 x 800, then, given room (the pane's width), no wider than that, keeping
// its aspect.
void PreviewDisplaySize(int32_t width, int32_t height, int& shownWidth, int& shownHeight, int room = 0);
// A file: URL of a local path, escaped for an HTML attribute between single quotes.
wxString FileUrlAttribute(const wxString& path);
// Whether a link of a preview page is one that page made: a file: URL of one of the given paths.
bool IsPreviewLink(const wxString& href, const std::vector<wxString>& paths);
wxString PreviewSummaryPage(long count, uint64_t totalSize);
