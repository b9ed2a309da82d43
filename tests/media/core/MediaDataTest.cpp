// What the media views read: Photos.sqlite of every generation, the DCIM and other-media scans,
// voicemail with caller names, voice memo labels, export names and preview sizes.

#include "media/MediaData.h"

#include "backup/BackupRecords.h"
#include "backup/SmsDbFunctions.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

using namespace testing_support;

namespace {

// Fills small backups and temporary SQLite databases with known records, runs the media readers
// over them and compares the rows that come back. AddEntry splits a key at its first slash into
// domain and relative path and rebuilds the file index after the push, so a scan or size look-up
// can follow at once. Database turns SQL text or ready-made bytes into an open connection for the
// camera roll, voicemail and voice memo readers. The scan tests rely on the order of their
// AddEntry calls, because rows are expected in that order.
void AddEntry(CBackupDeviceInfo& backup, const wxString& key, uint64_t size = 10, uint16_t mode = 0x81A4) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(key.BeforeFirst('/'));
    entry->SetRelativePath(key.AfterFirst('/'));
    entry->SetSize(size);
    entry->SetMode(mode);
    entry->SetModifiedTime(1300000000);
    backup.m_files.push_back(std::move(entry));
    backup.RebuildFileIndex();
}

// Owns a temporary folder, the database file in it and the open connection. Members are destroyed
// in reverse order of declaration, so db goes before the folder that holds its file; keep dir
// first.
class Database {
public:
    // From SQL text, or from a database file's bytes.
    explicit Database(const std::string& sqlOrBytes) {
        path = dir / "test.db";
        // An SQLite file starts with this 16-byte header, whose last byte is zero. The explicit
        // length 16 keeps that zero in the std::string, which would otherwise end before it. SQL
        // text shorter than 16 characters simply compares unequal and takes the SQL path.
        const bool bytes = sqlOrBytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0;
        EXPECT_TRUE(WriteBytes(path, bytes ? sqlOrBytes : SqliteDatabaseBytes(sqlOrBytes)));
        db.Open(path);
    }
    TempDir dir;
    wxString path;
    wxSQLite3Database db;
};

// Row order is kept, so one comparison with a list covers the titles, their order and the number
// of rows.
std::vector<wxString> Titles(const std::vector<MediaListRow>& rows) {
    std::vector<wxString> titles;
    for (const auto& r : rows) titles.push_back(r.title);
    return titles;
}

}  // namespace

// The same three assets are written in each schema generation and read back, so whatever differs
// between the cases comes from the iOS version alone. The assets differ in kind (0 image, 1 movie,
// 2 neither), in date and in the moment they point to.
TEST(CameraRoll, EveryGenerationOfPhotosSqlite) {
    const std::vector<PhotoAsset> assets = {
        {1, 0, "Beach", 0, 4032, 3024, "DCIM/100APPLE", "IMG_0001.JPG", 5},
        {2, 1, "", 400000000.75, 1920, 1080, "DCIM/100APPLE", "IMG_0002.MOV", 0},
        {3, 2, "Stream", 1.5e9, 10, 10, "PhotoStreamsData/1/100APPLE", "IMG_0003.JPG", 6},
    };
    // Asset 1 points to moment 5, which has a title; asset 3 points to moment 6, whose title is
    // empty; asset 2 has moment 0, which is not in the list. The last two must both fall back to
    // the file name from iOS 9 on.
    const std::vector<PhotoMoment> moments = {{5, "Edinburgh"}, {6, ""}};
    CBackupDeviceInfo backup;
    // Only the CameraRollDomain copy exists in the backup. A row gets its size by looking up its
    // key here, so a key built with the wrong domain shows up as size 0.
    AddEntry(backup, "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG", 1234);
    struct Case {
        int ios;
        std::vector<wxString> titles;
        wxString firstKey;
    };
    // Two things change with the version. The iOS 4 and 6 cases show the asset's own title, even
    // when empty, while 9 and later show the moment's title or else the file name. The iOS 4 case
    // puts DCIM files in MediaDomain and the later ones in CameraRollDomain.
    const Case cases[] = {
        {4, {"Beach", "", "Stream"}, "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG"},
        {6, {"Beach", "", "Stream"}, "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"},
        {9, {"Edinburgh", "IMG_0002.MOV", "IMG_0003.JPG"}, "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"},
        {13, {"Edinburgh", "IMG_0002.MOV", "IMG_0003.JPG"}, "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"},
        {15, {"Edinburgh", "IMG_0002.MOV", "IMG_0003.JPG"}, "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ios);
        Database photos(PhotosDatabaseSql(c.ios, assets, moments));
        const std::vector<MediaListRow> rows = ReadCameraRoll(photos.db, c.ios, "", backup);
        // A fatal check, because the lines below index rows 0 to 2 directly.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Titles(rows), c.titles);
        EXPECT_EQ(rows[0].data.key, c.firstKey);
        // Photo stream files stay in MediaDomain in every case, even where DCIM files have moved
        // to CameraRollDomain.
        EXPECT_EQ(rows[2].data.key, "MediaDomain/Media/PhotoStreamsData/1/100APPLE/IMG_0003.JPG");
        EXPECT_EQ(rows[0].data.date, 978307200);                    // 1 January 2001
        EXPECT_EQ(rows[1].data.date, 978307200 + 400000000);        // the fraction dropped
        EXPECT_EQ(rows[2].data.date, 978307200 + int64_t(1.5e9));   // after 2038, in 64 bits
        // The iOS 4 key starts with MediaDomain, which has no entry in this backup, so its size is
        // 0 rather than an error.
        EXPECT_EQ(rows[0].data.size, c.ios == 4 ? 0 : 1234);
        EXPECT_EQ(int(rows[0].kind), int(MediaKind::Image));
        EXPECT_TRUE(rows[0].data.isImage);
        EXPECT_EQ(int(rows[1].kind), int(MediaKind::Movie));
        EXPECT_FALSE(rows[1].data.isImage);
        EXPECT_EQ(int(rows[2].kind), int(MediaKind::None));
        EXPECT_EQ(rows[0].data.width, 4032);
        // The index is the asset's own number in the database, 1 for the first asset, and not its
        // position in the returned rows, which would be 0.
        EXPECT_EQ(rows[0].data.index, 1);
        // Search by title or by directory/filename, case-sensitive.
        EXPECT_EQ(ReadCameraRoll(photos.db, c.ios, "IMG_0002", backup).size(), 1u);
        EXPECT_EQ(ReadCameraRoll(photos.db, c.ios, "img_0002", backup).size(), 0u);
    }
    // The table holding the assets is renamed between these versions, so a delete chosen for the
    // wrong one would name a table that does not exist. Slot 1 removes the asset row by its
    // primary key; for iOS 4, slot 0 removes the extras that refer to the photo.
    EXPECT_STREQ(PhotoStatementsFor(15).deletes[1], "delete from ZASSET where Z_PK=?");
    EXPECT_STREQ(PhotoStatementsFor(10).deletes[1], "delete from ZGENERICASSET where Z_PK=?");
    EXPECT_STREQ(PhotoStatementsFor(4).deletes[0], "delete from PhotoExtras where foreignKey=?");
}

// With no database to read, rows come from the file list alone. Three of the six entries must drop
// out: the one nested in .MISC, the one under 999OTHER and the folder's own record. Both the APPLE
// and the IMPRT folders count.
TEST(CameraRoll, Ios3DcimFolders) {
    CBackupDeviceInfo backup;
    AddEntry(backup, "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG");
    AddEntry(backup, "MediaDomain/Media/DCIM/100APPLE/.MISC/Info.plist");
    AddEntry(backup, "MediaDomain/Media/DCIM/999OTHER/IMG_0009.JPG");
    AddEntry(backup, "MediaDomain/Media/DCIM/101APPLE/IMG_0002.MOV");
    // A name without a dot is still listed, but its title is empty, since the title is the part
    // before the dot.
    AddEntry(backup, "MediaDomain/Media/DCIM/102IMPRT/NODOT");
    // The folder's own record, told apart by its mode and zero size, must not turn into a row.
    AddEntry(backup, "MediaDomain/Media/DCIM/100APPLE", 0, 0x41ED);
    const std::vector<MediaListRow> rows = ScanDcimFiles(backup, "");
    EXPECT_EQ(Titles(rows), (std::vector<wxString>{"IMG_0001", "IMG_0002", ""}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(int(rows[0].kind), int(MediaKind::Image));
    EXPECT_EQ(int(rows[1].kind), int(MediaKind::Movie));
    // Here the index is the position in the backup's file list, counted from 0. IMG_0002.MOV was
    // added fourth, so it is 3, although it is only the second row.
    EXPECT_EQ(rows[1].data.index, 3);
    // The folder name is searched as well as the title. The .MISC entry also contains this text
    // but stays excluded.
    EXPECT_EQ(ScanDcimFiles(backup, "100APPLE").size(), 1u);
}

TEST(OtherMedia, ScanVectors) {
    struct Case {
        const char* key;
        bool listed;
        MediaKind kind;
    };
    // Files that other views cover are left out, here numbered DCIM folders, recordings, voicemail
    // and photo streams. A picture directly under DCIM belongs to none of them and is listed.
    // RecordingsOld shows that the recordings rule is a plain prefix match. Only the last
    // extension decides the kind, in either letter case: song.MP3 is sound, notes.jpeg.txt is
    // nothing.
    const Case cases[] = {
        {"MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG", false, MediaKind::None},
        {"MediaDomain/Media/DCIM/IMG_0002.JPG", true, MediaKind::Image},
        {"CameraRollDomain/Media/DCIM/100APPLE/IMG_0003.JPG", false, MediaKind::None},
        {"MediaDomain/Media/RecordingsOld/memo.m4a", false, MediaKind::None},
        {"HomeDomain/Library/Voicemail/1.amr", false, MediaKind::None},
        {"MediaDomain/Media/PhotoStreamsData/1/a.jpg", false, MediaKind::None},
        {"AppDomain-com.example/Documents/song.MP3", true, MediaKind::Sound},
        {"AppDomain-com.example/Documents/notes.jpeg.txt", false, MediaKind::None},
        {"AppDomain-com.example/Documents/clip.3gp", true, MediaKind::Movie},
        {"AppDomain-com.example/Documents/photo.heic", true, MediaKind::Image},
    };
    CBackupDeviceInfo backup;
    for (const Case& c : cases) AddEntry(backup, c.key);
    const std::vector<MediaListRow> rows = ScanOtherMediaFiles(backup, "");
    // Walks the expected list and the returned rows together and moves on only for listed cases.
    // The comparison after the loop then catches surplus rows, which the loop itself would not
    // notice.
    size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        if (!c.listed) continue;
        ASSERT_LT(at, rows.size());
        EXPECT_EQ(rows[at].data.key, c.key);
        EXPECT_EQ(int(rows[at].kind), int(c.kind));
        ++at;
    }
    EXPECT_EQ(at, rows.size());
    // Four files are listed, but IMG_0002.JPG has no "Documents/" in its path, which leaves three.
    EXPECT_EQ(ScanOtherMediaFiles(backup, "Documents/").size(), 3u);
    EXPECT_EQ(ScanOtherMediaFiles(backup, "documents/").size(), 0u);
}

TEST(Voicemail, StatusCallerNamesAndSearch) {
    EXPECT_EQ(VoicemailStatusText(11), "Pending delete");
    EXPECT_EQ(VoicemailStatusText(3), "Listened completely");
    // A status without a text gives an empty string, and so does a negative one.
    EXPECT_EQ(VoicemailStatusText(4), "");
    EXPECT_EQ(VoicemailStatusText(-1), "");

    AddressBookBuilder people;
    people.Add(PersonWithPhone("Ann", "Lee", "+44 7700-900123"));
    AbPerson bob = PersonWithPhone("Bob", "", "0131 496 0000");
    // Bob gets both a first name and a nickname, so the result shows which of them is preferred.
    bob.nickname = "Bobby";
    people.Add(bob);
    people.Add(PersonWithPhone("", "Smith", "555 12%4"));
    // Eve's stored number is exactly 999, so the sender "999" would find her if such short numbers
    // were looked up.
    people.Add(PersonWithPhone("Eve", "", "999"));
    Database book(people.Bytes());
    // The connection needs this one-argument SQL function before callers are looked up, because
    // stored numbers contain spaces and dashes that the sender lacks. It is registered by
    // reference, so format must outlive the queries.
    DbFormatNumFunction format;
    book.db.CreateFunction("FormatNum", 1, format);
    struct Case {
        const char* sender;
        const char* display;
    };
    const Case cases[] = {
        {"+447700900123", "Ann Lee[+447700900123]"},  // "+44" dropped, the rest ends a stored number
        {"00447700900123", "Ann Lee[00447700900123]"},
        {"01314960000", "Bobby[01314960000]"},        // the nickname wins
        {"55512%4", "Smith[55512%4]"},                // last name only; "%" matched literally
        {"555123%", "555123%"},
        {"999", "999"},                               // three characters or fewer: no look-up
        {"+", "+"},
        {"00", "00"},
        {"", ""},
        {"+1 415 555 0199", "+1 415 555 0199"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(CallerDisplayText(&book.db, c.sender), wxString::FromUTF8(c.display));
    }
    // Without an address book the sender is returned unchanged, with no brackets.
    EXPECT_EQ(CallerDisplayText(nullptr, "+447700900123"), "+447700900123");

    // The second field is the date and the last one the status. The older message comes first
    // here, so the newest-first order has to come from the reader.
    Database mail(VoicemailDatabaseSql({{12, 1500000000, "+447700900123", "+447700900123", 9, 0, 2},
                                        {13, 1600000000, "+15550100", "", 10, 1700000000, 11}}));
    const std::vector<VoicemailRow> rows = ReadVoicemails(mail.db, &book.db, "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, 13);  // newest first
    EXPECT_EQ(rows[0].status, "Pending delete");
    EXPECT_EQ(rows[1].display, "Ann Lee[+447700900123]");
    EXPECT_EQ(ReadVoicemails(mail.db, &book.db, "Ann").size(), 1u);
    EXPECT_EQ(ReadVoicemails(mail.db, &book.db, "ann").size(), 0u);
    // The search runs over the displayed text. Without an address book that is the bare number, so
    // a name can no longer match.
    EXPECT_EQ(ReadVoicemails(mail.db, nullptr, "Ann").size(), 0u);
}

TEST(VoiceMemo, LabelsDatesAndFileNames) {
    EXPECT_EQ(VoiceMemoLabel(0, ""), "None");
    EXPECT_EQ(VoiceMemoLabel(5, ""), "Meeting");
    // Label 7 is the custom one and takes the text passed with it; numbers outside the known range
    // give an empty label even when a text is present.
    EXPECT_EQ(VoiceMemoLabel(7, "Choir"), "Choir");
    EXPECT_EQ(VoiceMemoLabel(8, "x"), "");
    EXPECT_EQ(VoiceMemoLabel(-1, "x"), "");
    Database memos(RecordingsDatabaseSql({{1, 4, "", 0, 9.7, "/var/mobile/Media/Recordings/B.m4a"},
                                          {2, 5, "", 3e9, 10, "C.m4a"},
                                          {3, 7, "", 100, 1, "/elsewhere/D.m4a"}}));
    // Rows come newest first by recording date: 3e9, then 100, then 0. So rows[0] is recording 2,
    // rows[1] is 3 and rows[2] is 1.
    const std::vector<VoiceMemoRow> rows = ReadVoiceMemos(memos.db, "");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Meeting");
    EXPECT_EQ(rows[0].date, 978307200 + int64_t(3e9));  // summed in 64 bits
    EXPECT_EQ(rows[2].label, "Idea");
    // The stored 9.7 seconds is cut to 9, not rounded to 10.
    EXPECT_EQ(rows[2].duration, 9);
    EXPECT_EQ(rows[2].fileName, "B.m4a");
    EXPECT_EQ(rows[1].label, "");  // a custom label that is NULL
    // Only the last part of the stored path is kept, and the key is rebuilt under the Recordings
    // folder. The "/elsewhere" directory therefore has no influence on where the file is looked
    // for.
    EXPECT_EQ(VoiceMemoFileKey(rows[1].fileName), "MediaDomain/Media/Recordings/D.m4a");
    EXPECT_EQ(ReadVoiceMemos(memos.db, "Meet").size(), 1u);
    EXPECT_EQ(ReadVoiceMemos(memos.db, "meeting").size(), 0u);
}

TEST(MediaExport, FileNamesNeverLeaveTheFolder) {
    EXPECT_EQ(VoicemailExportName("Ann Lee[+44]", "01/02/2016 10:00:00", 12), "Ann Lee[+44] [01_02_2016 10_00_00] (12).amr");
    EXPECT_EQ(VoicemailExportName("", "", 12), " [] (12).amr");
    EXPECT_EQ(VoiceMemoExportName("Idea", "B.m4a"), "Idea (B).m4a");
    // The name is split at its last dot. Without a dot the stem is empty and the whole name counts
    // as the extension.
    EXPECT_EQ(VoiceMemoExportName("Idea", "noext"), "Idea ().noext");
    // Splitting comes before replacing: "../x" gives the stem "." and the extension "/x", and only
    // then does the slash become "_".
    EXPECT_EQ(VoiceMemoExportName("a/b", "../x"), "a_b (.)._x");
    EXPECT_EQ(MediaExportName("MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG"), "IMG_0001.JPG");
    // Only the part after the last slash is used, and when that is ".." or empty a single "_"
    // stands in for it.
    EXPECT_EQ(MediaExportName("HomeDomain/.."), "_");
    EXPECT_EQ(MediaExportName("HomeDomain/"), "_");

    TempDir dir;
    const wxString folder = dir.Path() + "/";
    ASSERT_TRUE(WriteBytes(folder + "IMG_0001.JPG", "there before"));
    // Holds the paths already handed out. No file is created between the calls, so without this
    // list the second call would return "(2)" again.
    std::vector<wxString> taken;
    EXPECT_EQ(UniqueExportPath(folder, "IMG_0001.JPG", &taken), folder + "IMG_0001 (2).JPG");
    EXPECT_EQ(UniqueExportPath(folder, "IMG_0001.JPG", &taken), folder + "IMG_0001 (3).JPG");
    EXPECT_EQ(UniqueExportPath(folder, "IMG_0002.JPG", &taken), folder + "IMG_0002.JPG");
}

TEST(MediaPreview, DisplaySizesAndLinks) {
    // room: the pane's width (0: not known); a narrower pane scales the picture down, aspect kept.
    const struct {
        // Landscape pictures are limited to 640 wide, portrait ones to 600 by 800 and square ones
        // to 600. Results are cut to whole numbers: 641x480 gives 480 * 640 / 641 = 479.25, so
        // 479. Smaller pictures are not enlarged, 3000x2 in 100 keeps a height of at least 1, and
        // the unknown size -1 passes through.
        int w, h, room, shownW, shownH;
    } sizes[] = {{4032, 3024, 0, 640, 480},   {3024, 4032, 0, 600, 800}, {500, 300, 0, 500, 300},
                 {1000, 1000, 0, 600, 600},   {1920, 1080, 0, 640, 360}, {1080, 1920, 0, 449, 799},
                 {641, 480, 0, 640, 479},     {-1, -1, 0, -1, -1},       {640, 480, 200, 200, 150},
                 {4032, 3024, 320, 320, 240}, {480, 640, 201, 201, 268}, {500, 300, 500, 500, 300},
                 {500, 300, 800, 500, 300},   {3000, 2, 100, 100, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " in " + std::to_string(s.room));
        int w = 0, h = 0;
        PreviewDisplaySize(s.w, s.h, w, h, s.room);
        EXPECT_EQ(w, s.shownW);
        EXPECT_EQ(h, s.shownH);
    }
    // The apostrophe and the angle bracket could end an attribute or open a tag, so neither may
    // appear raw in the attribute text.
    const wxString path = "/tmp/it's <a> & b.jpg";
    const wxString attribute = FileUrlAttribute(path);
    EXPECT_FALSE(attribute.Contains("'"));
    EXPECT_FALSE(attribute.Contains("<"));
    EXPECT_TRUE(attribute.StartsWith("file:"));
    EXPECT_TRUE(IsPreviewLink(wxFileName::FileNameToURL(wxFileName(path)), {"", path}));
    // A link counts only when it names one of the given paths; being a file URL is not enough, and
    // the empty entry in the list matches nothing here.
    EXPECT_FALSE(IsPreviewLink("file:///etc/passwd", {"", path}));
    EXPECT_FALSE(IsPreviewLink("http://example.com/", {path}));
    // Sizes are divided by 1024: 6000 / 1024 = 5.86, shown as 5.9 kB.
    EXPECT_TRUE(PreviewSummaryPage(3, 6000).Contains("3 files selected.</strong><br><br><strong>Total size: </strong>5.9 kB"));
}

TEST(VoiceMemo, NumbersNoDeviceWritesAreNoDateAndNoLength) {
    // ZDATE and ZDURATION as SQL literals no recording has (NaN is stored as NULL, which is 0).
    for (const char* value : {"9e999", "-9e999", "1e300", "1e16", "9223372036854775807", "'nan'"}) {
        SCOPED_TRACE(value);
        Database memos(RecordingsDatabaseSql({{1, 4, "", 0, 9.7, "B.m4a"}}));
        // The values are pasted in as SQL text so that SQLite parses them itself; 9e999 becomes
        // infinity. 1e16 would fit in 64 bits, so a range limit has to refuse it, while adding the
        // 2001 offset to 9223372036854775807 would overflow.
        memos.db.ExecuteUpdate(wxString("update ZRECORDING set ZDATE=") + value + ", ZDURATION=" + value);
        const std::vector<VoiceMemoRow> rows = ReadVoiceMemos(memos.db, "");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].date, -1);
        EXPECT_EQ(rows[0].duration, -1);
    }
}
