// The junk finder on backups written as iTunes writes them: what sms.db of each generation and
// Photos.sqlite of each kind keep, the look-ups that replace the walks over every entry, and the
// databases that can't be read, which stop the analysis before anything is offered.

#include "tools/JunkFinder.h"

#include "tests/support/CleaningSamples.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/tools/CleanTesting.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>

using namespace clean_testing;
using testing_support::PhotoAsset;
using testing_support::RecordingUi;
using testing_support::SmsDbBuilder;

namespace {

// Makes a new reader and a new delete function for each call, so two runs on one backup share only
// the backup. A run has two results: the returned Analysis, and the Referenced flags left on the
// backup's entries, which the tests collect with ReferencedKeys.
junk::Analysis Analyse(CBackupDeviceInfo& backup) {
    SMSDbReadFunction read;
    DbDelAttachmentFunction del;
    return junk::AnalyseBackup(backup, nullptr, read, del);
}

const std::string kCamera = "CameraRollDomain";
const std::string kMedia = "MediaDomain";

// A camera roll with one picture named by Photos.sqlite (and one stream picture), its stored
// companions, and files no row names.
CleanBackup& CameraRoll(CleanBackup& b) {
    // Each row names its file by folder and name below Media. Row 1 leads to a file in
    // CameraRollDomain; row 2's folder is under PhotoStreamsData and its file is stored in
    // MediaDomain, so a look-up in the camera roll's domain alone would miss it.
    b.Photos({{1, 0, "", 500000000, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"},
              {2, 0, "", 500000100, 640, 480, "PhotoStreamsData/12345/100APPLE", "IMG_0100.JPG"}});
    // IMG_0010 has a picture, a thumbnail and a metadata file but no row, so keeping companions by
    // folder instead of by row would show up as extra keys. IMG_0001 has two thumbnails, so
    // finding just one of them would fail too.
    b.File(kCamera, "Media/DCIM/100APPLE/IMG_0001.JPG")
        .File(kCamera, "Media/DCIM/100APPLE/IMG_0001.MOV")   // a Live Photo's movie
        .File(kCamera, "Media/DCIM/100APPLE/IMG_0010.JPG")   // no row names it
        .File(kMedia, "Media/PhotoStreamsData/12345/100APPLE/IMG_0100.JPG")
        .File(kCamera, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG")
        .File(kCamera, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5003.JPG")
        .File(kCamera, "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0010.JPG/5005.JPG")
        .File(kCamera, "Media/PhotoData/MetaData/DCIM/100APPLE/IMG_0001.BTH")
        .File(kCamera, "Media/PhotoData/MetaData/DCIM/100APPLE/IMG_0010.BTH");
    return b;
}

}  // namespace

// Both versions load the same rows and files, and the version decides which companions count:
// MetaData for 6.1.3, Thumbnails for 8.4. Companions of the other kind stay unreferenced, even
// those of the picture that has a row.
TEST(JunkFinder, PhotosKeepTheirFileAndTheStoredFilesOfTheirVersion) {
    // Kept in both versions. The database is kept though no row names it, and the .MOV is kept
    // through the .JPG whose base name it shares.
    const std::set<wxString> always = {"CameraRollDomain/Media/PhotoData/Photos.sqlite",
                                       "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG",
                                       "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.MOV",
                                       "MediaDomain/Media/PhotoStreamsData/12345/100APPLE/IMG_0100.JPG"};
    const std::set<wxString> thumbnails = {
        "CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG",
        "CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5003.JPG"};
    const std::set<wxString> metadata = {"CameraRollDomain/Media/PhotoData/MetaData/DCIM/100APPLE/IMG_0001.BTH"};
    for (const std::string version : {"6.1.3", "8.4"}) {
        CleanBackup b(version);
        CameraRoll(b);
        CBackupDeviceInfo& backup = b.Load();
        const junk::Analysis analysis = Analyse(backup);
        ASSERT_TRUE(analysis.ok) << analysis.error;
        // The backup has no sms.db. That is no failure: ok holds, with smsRead false.
        EXPECT_FALSE(analysis.smsRead);
        EXPECT_TRUE(analysis.photosRead);
        std::set<wxString> expected = always;
        // Both ends of the range repeat the same condition, since begin and end have to come from
        // the same set. "6.1.3" gives metadata, "8.4" gives thumbnails.
        expected.insert((version[0] == '6' ? metadata : thumbnails).begin(),
                        (version[0] == '6' ? metadata : thumbnails).end());
        EXPECT_EQ(ReferencedKeys(backup), expected) << version;
    }
}

TEST(JunkFinder, OnlyTheCameraRollPhotosDatabaseIsReadWhenBothAreThere) {
    CleanBackup b("5.1.1");
    b.Photos({{1, 0, "", 5e8, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"}});
    // An older database left in MediaDomain would name another picture; it must not count.
    b.File(kMedia, "Media/PhotoData/Photos.sqlite",
           testing_support::SqliteDatabaseBytes(testing_support::PhotosDatabaseSql(
               4, {{7, 0, "", 3e8, 640, 480, "DCIM/100APPLE", "IMG_0007.JPG"}})));
    // Both pictures are stored, so whichever database is read has a file to mark; without
    // IMG_0007.JPG, reading the wrong database could go unnoticed.
    b.File(kCamera, "Media/DCIM/100APPLE/IMG_0001.JPG").File(kMedia, "Media/DCIM/100APPLE/IMG_0007.JPG");
    CBackupDeviceInfo& backup = b.Load();
    ASSERT_TRUE(Analyse(backup).ok);
    EXPECT_EQ(ReferencedKeys(backup), (std::set<wxString>{"CameraRollDomain/Media/PhotoData/Photos.sqlite",
                                                          "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"}));
}

TEST(JunkFinder, OlderMessagePartsKeepEveryNameOfTheirFiles) {
    // iOS 5: msg_pieces, then madrid_attachment. iOS 4 has no madrid tables: reading them would fail.
    for (int major : {4, 5}) {
        SmsDbBuilder sms(major);
        const int64_t group = sms.AddGroup(0, {"+447700900456"});
        // The row ID returned here begins the names of the part files: part 1 of message 1 is
        // stored as "1-1.jpg".
        const int64_t picture = sms.AddSms({group, "+447700900456", 1261299600, "", 2, 1});
        // After the part number comes the ending taken from content_loc: "IMG_0001.jpg" gives
        // ".jpg". Without a dot the whole name serves as the ending, so part 2 is stored as
        // "-2.text_0".
        sms.AddPiece(picture, 1, "image/jpeg", "IMG_0001.jpg", nullptr);
        sms.AddPiece(picture, 2, "text/plain", "text_0", nullptr);  // no "." in content_loc
        if (major == 5)
            sms.AddMadridAttachment("G1", "/var/mobile/Library/SMS/Attachments/ab/cd/G1/IMG_0009.JPG", "image/jpeg",
                                    picture);
        const std::string m = std::to_string(picture);
        CleanBackup b(major == 4 ? "4.3.5" : "5.1.1");
        // With m = "1" the other message's part is "11-1.jpg", which also ends in "1-1.jpg", so
        // the match has to begin at the slash. Part 3 has no row. The copy in 0b/33 is expected as
        // well, because the name decides and not the folder.
        b.SmsDb(sms.Bytes())
            .File(kMedia, "Library/SMS/Parts/0a/12/" + m + "-1.jpg")
            .File(kMedia, "Library/SMS/Parts/0a/12/" + m + "-1._preview")
            .File(kMedia, "Library/SMS/Parts/0a/12/" + m + "-1-preview")
            .File(kMedia, "Library/SMS/Parts/0b/33/" + m + "-1.jpg")  // a second copy elsewhere
            .File(kMedia, "Library/SMS/Parts/0a/12/" + m + "-2.text_0")
            .File(kMedia, "Library/SMS/Parts/0a/12/1" + m + "-1.jpg")  // another message's part
            .File(kMedia, "Library/SMS/Parts/0a/12/" + m + "-3.jpg")
            .File(kMedia, "Library/SMS/Attachments/ab/cd/G1/IMG_0009.JPG")
            .File(kMedia, "Library/SMS/Attachments/ab/cd/G1/IMG_0009-preview-right.jpg");
        CBackupDeviceInfo& backup = b.Load();
        const junk::Analysis analysis = Analyse(backup);
        ASSERT_TRUE(analysis.ok) << major << ": " << analysis.error;
        std::set<wxString> expected = {"HomeDomain/Library/SMS/sms.db",
                                       "MediaDomain/Library/SMS/Parts/0a/12/" + m + "-1.jpg",
                                       "MediaDomain/Library/SMS/Parts/0a/12/" + m + "-1._preview",
                                       "MediaDomain/Library/SMS/Parts/0a/12/" + m + "-1-preview",
                                       "MediaDomain/Library/SMS/Parts/0b/33/" + m + "-1.jpg",
                                       "MediaDomain/Library/SMS/Parts/0a/12/" + m + "-2.text_0"};
        if (major == 5) {
            expected.insert("MediaDomain/Library/SMS/Attachments/ab/cd/G1/IMG_0009.JPG");
            expected.insert("MediaDomain/Library/SMS/Attachments/ab/cd/G1/IMG_0009-preview-right.jpg");
        }
        EXPECT_EQ(ReferencedKeys(backup), expected) << major;
    }
}

TEST(JunkFinder, AttachmentsKeepTheirFileAndPreviews) {
    SmsDbBuilder sms(9);
    const int64_t handle = sms.AddHandle("+447700900456");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
    const int64_t message = sms.AddMessage({chat, handle, "x", 1});
    // Two spellings of one root: "~/Library/..." here and "/var/mobile/Library/..." in the next
    // row both lead to MediaDomain/Library/... in the backup.
    sms.AddAttachment(message, "~/Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG", "image/jpeg");
    sms.AddAttachment(message, "/var/mobile/Library/SMS/Attachments/0c/12/G2/clip.mov", "video/quicktime");
    // This row and the next name files the backup does hold, yet neither is expected below: a path
    // that opens with "/Library/", or has no "Library/" at all, leads to no key.
    sms.AddAttachment(message, "/Library/SMS/Attachments/aa/bb/G3/at-start.jpg", "image/jpeg");
    sms.AddAttachment(message, "Attachments/aa/bb/G4/no-library.jpg", "image/jpeg");
    CleanBackup b("9.3.5");
    b.SmsDb(sms.Bytes())
        .File(kMedia, "Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG")
        .File(kMedia, "Library/SMS/Attachments/4f/15/G1/IMG_0001-preview-left.jpg")
        .File(kMedia, "Library/SMS/Attachments/4f/15/G1/IMG_0001-preview-right.jpg")
        .File(kMedia, "Library/SMS/Attachments/0c/12/G2/clip.mov")
        .File(kMedia, "Library/SMS/Attachments/0c/12/G2/clip-preview")
        .File(kMedia, "Library/SMS/Attachments/aa/bb/G3/at-start.jpg")
        .File(kMedia, "Library/SMS/Attachments/aa/bb/G4/no-library.jpg");
    CBackupDeviceInfo& backup = b.Load();
    ASSERT_TRUE(Analyse(backup).ok);
    // The previews of IMG_0001 go on with a side and an extension, while the movie's stops at
    // "clip-preview", so what ties them to their attachment is its name without the extension plus
    // "-preview".
    EXPECT_EQ(ReferencedKeys(backup),
              (std::set<wxString>{"HomeDomain/Library/SMS/sms.db", "MediaDomain/Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG",
                                  "MediaDomain/Library/SMS/Attachments/4f/15/G1/IMG_0001-preview-left.jpg",
                                  "MediaDomain/Library/SMS/Attachments/4f/15/G1/IMG_0001-preview-right.jpg",
                                  "MediaDomain/Library/SMS/Attachments/0c/12/G2/clip.mov",
                                  "MediaDomain/Library/SMS/Attachments/0c/12/G2/clip-preview"}));

    // A second run starts afresh: a flag set by hand does not survive it.
    store_edits::Get(backup, "MediaDomain/Library/SMS/Attachments/aa/bb/G3/at-start.jpg").SetReferenced(true);
    // No row leads to the G3 file, so only clearing the old flags can make it unreferenced again.
    ASSERT_TRUE(Analyse(backup).ok);
    EXPECT_EQ(ReferencedKeys(backup).count("MediaDomain/Library/SMS/Attachments/aa/bb/G3/at-start.jpg"), 0u);
}

TEST(JunkFinder, TheNewestRowsInTheWriteAheadLogCount) {
    // Row 1 is in the database's own SQL, row 2 in the statement meant for the log. An analysis
    // that read Photos.sqlite without its log would find IMG_0001.JPG alone.
    const auto db = testing_support::SqliteWalDatabaseBytes(
        testing_support::PhotosDatabaseSql(9, {{1, 0, "", 5e8, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"}}),
        "INSERT INTO ZGENERICASSET (Z_PK,Z_ENT,Z_OPT,ZKIND,ZDIRECTORY,ZFILENAME) VALUES "
        "(2,3,1,0,'DCIM/100APPLE','IMG_0002.JPG')");
    CleanBackup b("9.3.5");
    // SQLite looks for the log beside the database, under the same name plus "-wal", so the two
    // have to be stored as a pair and still be together when they are opened.
    b.File(kCamera, "Media/PhotoData/Photos.sqlite", db.main)
        .File(kCamera, "Media/PhotoData/Photos.sqlite-wal", db.wal)
        .File(kCamera, "Media/DCIM/100APPLE/IMG_0001.JPG")
        .File(kCamera, "Media/DCIM/100APPLE/IMG_0002.JPG");
    CBackupDeviceInfo& backup = b.Load();
    ASSERT_TRUE(Analyse(backup).ok);
    EXPECT_EQ(ReferencedKeys(backup).count("CameraRollDomain/Media/DCIM/100APPLE/IMG_0002.JPG"), 1u);
}

TEST(JunkFinder, ADatabaseThatCantBeReadStopsTheAnalysis) {
    struct Case {
        const char* what;
        std::string key;  // the unreadable one
        std::string bytes;
        bool missing;
        const char* caption;
    };
    SmsDbBuilder sms(9);
    // Two of these are no SQLite files at all and one opens but lacks the tables; all three end in
    // "Database Error". The sms.db whose data is missing has valid bytes, so their absence is the
    // one thing wrong, and its caption is "Message".
    const Case cases[] = {
        {"damaged sms.db", "Library/SMS/sms.db", "this is no database, just text that fills a page", false,
         "Database Error"},
        {"sms.db without its tables", "Library/SMS/sms.db", testing_support::SqliteDatabaseBytes("CREATE TABLE t (a)"),
         false, "Database Error"},
        {"sms.db whose data is missing", "Library/SMS/sms.db", sms.Bytes(), true, "Message"},
        {"damaged Photos.sqlite", "Media/PhotoData/Photos.sqlite", "garbage garbage garbage garbage garbage", false,
         "Database Error"},
    };
    for (const Case& c : cases) {
        CleanBackup b("9.3.5");
        // "Media/PhotoData/Photos.sqlite" contains "Photos" and "Library/SMS/sms.db" does not, so
        // the path is enough to pick the domain.
        const bool photos = c.key.find("Photos") != std::string::npos;
        b.File(photos ? kCamera : "HomeDomain", c.key, c.bytes, c.missing);
        // An attachment without a row: it would pass for junk if an unreadable database were taken
        // for an empty one.
        b.File(kMedia, "Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG");
        CBackupDeviceInfo& backup = b.Load();
        RecordingUi ui;
        const junk::Analysis analysis = Analyse(backup);
        EXPECT_FALSE(analysis.ok) << c.what;
        EXPECT_EQ(analysis.caption, c.caption) << c.what;
        EXPECT_FALSE(analysis.error.empty()) << c.what;
    }
}

TEST(JunkFinder, BackupsOutsideFourToNineAreRefusedUntouched) {
    for (const std::string version : {"3.1.3", "10.3.3"}) {
        CleanBackup b(version);
        b.File(kMedia, "Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG");
        CBackupDeviceInfo& backup = b.Load();
        // The flag is the witness. A run that starts clears flags set by hand, so finding this one
        // still set shows that the refusal comes before any entry is touched.
        backup.m_files.back()->SetReferenced(true);
        const junk::Analysis analysis = Analyse(backup);
        EXPECT_FALSE(analysis.ok);
        EXPECT_EQ(analysis.error, "This feature only works with backup from iOS 4 ~ iOS 9.");
        EXPECT_TRUE(backup.m_files.back()->Referenced()) << version;
    }
}

TEST(JunkFinderIndexes, MarkWhatTheWalksMark) {
    CleanBackup b("9.3.5");
    // By substring, the text ending in "IMG_1.JPG/" fits the first and third paths, while the one
    // ending in "IMG_1" fits IMG_10.JPG too. The third path has the prefix in the middle of its
    // key, where an index that looked only at beginnings would miss it.
    const char* paths[] = {"Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_1.JPG/5005.JPG",
                           "Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_10.JPG/5005.JPG",
                           "Media/x/CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_1.JPG/y",
                           "Media/DCIM/100APPLE/IMG_1.JPG"};
    for (const char* path : paths) b.File(kCamera, path);
    b.File(kMedia, "Library/SMS/Parts/0a/12/12-3.jpg")
        .File(kMedia, "Library/SMS/Parts/0a/12/112-3.jpg")
        .File(kMedia, "Library/SMS/Parts/0b/x/12-3.jpg")
        .File(kMedia, "Library/SMS/Other/12-3.jpg");
    CBackupDeviceInfo& backup = b.Load();
    // Marking adds flags and takes none away, so without this between two look-ups the second
    // would inherit the result of the first.
    auto clear = [&] {
        for (auto& entry : backup.m_files) entry->SetReferenced(false);
    };
    // Built once and used for each text below. "DCIM/100APPLE/IMG_1.JPG" does not begin with this
    // prefix and also occurs in a key outside the thumbnails, so the entries under the prefix
    // can't answer it alone.
    const junk::ContainingIndex index(backup, "CameraRollDomain/Media/PhotoData/Thumbnails/V2/");
    for (const wxString text : {"CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_1.JPG/",
                                "CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_1",
                                "CameraRollDomain/Media/PhotoData/Thumbnails/V2/", "DCIM/100APPLE/IMG_1.JPG", ""}) {
        clear();
        backup.MarkReferencedContaining(text);
        const std::set<wxString> walked = ReferencedKeys(backup);
        clear();
        index.Mark(backup, text);
        EXPECT_EQ(ReferencedKeys(backup), walked) << text;
    }
    // Every part with the ending, where FindSmsPartFile gives the first.
    const junk::SmsPartIndex parts(backup);
    clear();
    // The leading slash keeps 112-3.jpg out, and the file in SMS/Other is no part though its name
    // fits. The result tells whether a part was found: "/9-9.jpg" below gives false.
    EXPECT_TRUE(parts.Mark(backup, "/12-3.jpg"));
    EXPECT_EQ(ReferencedKeys(backup), (std::set<wxString>{"MediaDomain/Library/SMS/Parts/0a/12/12-3.jpg",
                                                          "MediaDomain/Library/SMS/Parts/0b/x/12-3.jpg"}));
    clear();
    EXPECT_TRUE(parts.Mark(backup, "x/12-3.jpg"));  // not a last component: the walk
    EXPECT_EQ(ReferencedKeys(backup), (std::set<wxString>{"MediaDomain/Library/SMS/Parts/0b/x/12-3.jpg"}));
    EXPECT_FALSE(parts.Mark(backup, "/9-9.jpg"));
}

TEST(JunkFinder, AnEncryptedBackupIsReadWithItsPassword) {
    CleanBackup b("9.3.5");
    // Password, messages and samples all have to be in the spec before Load.
    b.Spec().password = "morvath";
    testing_support::AddSampleMessages(b.Spec(), 9);
    testing_support::AddCleaningSamples(b.Spec());
    CBackupDeviceInfo& backup = b.Load();
    RecordingUi ui;
    // Set after Load and before the analysis, which gets no password as an argument and so has to
    // ask for it.
    ui.passwords = {wxString("morvath")};
    const junk::Analysis analysis = Analyse(backup);
    ASSERT_TRUE(analysis.ok) << analysis.error;
    const std::set<wxString> referenced = ReferencedKeys(backup);
    EXPECT_EQ(referenced.count(testing_support::kSamplePictureKey), 1u);
    EXPECT_EQ(referenced.count(testing_support::kJunkPictureKey), 0u);
}
