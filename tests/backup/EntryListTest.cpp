/*
 * Checks how a backup's index becomes the list of entries in CBackupDeviceInfo, and how that list
 * is searched, extended and copied. BuildEntriesFromIndex reads either an mbdb or a Manifest.db
 * from m_folder, fills m_files and links entries to the apps already in m_apps. FindEntry then
 * maps a "domain/path" key to a position in m_files, once RebuildFileIndex has run or
 * AddFolderEntry has added the entry. Positions in m_files differ from record positions in the
 * mbdb, and several tests hold the two apart.
 */
#include "backup/BackupRecords.h"
#include "tests/support/BackupIndexFixture.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

std::unique_ptr<CBackupAppInfo> App(const char* key) {
    auto app = std::make_unique<CBackupAppInfo>();
    app->m_appKey = key;
    return app;
}

// Appends straight to m_files and leaves the look-up alone, so a test that wants to find the entry
// by key calls RebuildFileIndex afterwards. The mode holds the POSIX type and permission bits:
// 0x41ED is a folder with 0755, 0x81A4 a regular file with 0644.
void AddEntry(CBackupDeviceInfo& backup, const char* domain, const char* path, uint16_t mode, uint64_t size = 0) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    entry->SetSize(size);
    backup.m_files.push_back(std::move(entry));
}

}  // namespace

TEST(BackupRecords, NewRecordsStartEmpty) {
    CBackupDeviceInfo backup;
    EXPECT_FALSE(backup.m_lastBackupDate.IsValid());
    EXPECT_EQ(backup.m_keybagData, nullptr);
    EXPECT_EQ(backup.m_keybagSize, 0u);
    EXPECT_EQ(backup.m_iosMajor, 0);
    EXPECT_TRUE(backup.m_mbdb.m_records.empty());
    CBackupFileInfo entry;
    EXPECT_EQ(entry.Greylist(), "false");
    EXPECT_EQ(entry.Size(), 0u);
    EXPECT_FALSE(entry.Referenced());
    CBackupAppInfo app;
    EXPECT_FALSE(app.m_dockingDate.IsValid());
    EXPECT_TRUE(app.m_iconPng.empty());
    CBackupFileIndex link("id", 7);
    EXPECT_EQ(link.FileIndex(), 7u);
}

TEST(EntryList, BuildsEntriesAndAppLinksFromAnMbdb) {
    RecordingUi ui;
    TempDir dir;
    MbdbBuilder builder;
    builder.Add(MbdbRecordSpec::Folder("HomeDomain", ""));
    builder.Add(MbdbRecordSpec::File("AppDomain-com.example.app", "Documents/a", 10));
    MbdbRecordSpec fifo = MbdbRecordSpec::File("HomeDomain", "fifo", 0);
    // 0x1000 in the type bits marks a fifo, with permissions 0644.
    fifo.mode = 0x11A4;  // no entry for other types
    builder.Add(fifo);
    builder.Add(MbdbRecordSpec::File("FutureDomain", "hidden", 1));  // kept, not shown
    MbdbRecordSpec link = MbdbRecordSpec::File("AppDomain-com.example.app", "Library/link", 0);
    // A symbolic link, type bits 0xA000, does get an entry.
    link.mode = 0xA1ED;
    builder.Add(link);
    // This key merely begins with "com.example.app", so the file must not be linked to that app.
    builder.Add(MbdbRecordSpec::File("AppDomain-com.example.app2", "Documents/b", 5));
    ASSERT_TRUE(builder.WriteTo(dir.Path()));

    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    backup.m_indexed = true;
    // The apps have to be in place before the build, as that is when files are linked to them.
    backup.m_apps.push_back(App("com.example.app"));
    backup.m_apps.push_back(App("com.example.none"));
    ASSERT_TRUE(backup.BuildEntriesFromIndex()) << backup.m_errorText;
    ASSERT_EQ(backup.m_files.size(), 4u);
    // Records 2 (the fifo) and 3 (the unknown domain) are left out, so entries 0 to 3 come from
    // records 0, 1, 4 and 5.
    const uint64_t records[] = {0, 1, 4, 5};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(backup.m_files[i]->RecordIndex(), records[i]);
    const CBackupFileInfo& doc = *backup.m_files[1];
    EXPECT_EQ(doc.FileId(), HexFileId("AppDomain-com.example.app", "Documents/a"));
    // With an mbdb the data files lie directly in the backup folder, named by their file id.
    EXPECT_EQ(doc.DataPath(), dir.Path() + "/" + doc.FileId());
    EXPECT_EQ(doc.Size(), 10u);
    EXPECT_EQ(doc.ModifiedTime(), 1400000000u);
    EXPECT_EQ(doc.StatusChangeTime(), 1400000001u);
    EXPECT_EQ(doc.BirthTime(), 1400000002u);
    EXPECT_EQ(doc.Greylist(), "false");
    EXPECT_TRUE(doc.HasMdinfo());
    EXPECT_TRUE(doc.MetadataLoaded());

    const CBackupAppInfo& app = *backup.m_apps[0];
    ASSERT_EQ(app.m_files.size(), 2u);
    EXPECT_EQ(app.m_files[0]->FileIndex(), 1u);
    EXPECT_EQ(app.m_files[0]->Name(), doc.FileId());
    // FileIndex counts in m_files, not in records: the link is record 4 but entry 2.
    EXPECT_EQ(app.m_files[1]->FileIndex(), 2u);
    EXPECT_TRUE(backup.m_apps[1]->m_files.empty());
    // The map holds plain pointers to the apps that m_apps owns, including the app without files.
    EXPECT_EQ(backup.m_appsByBundleId.at("com.example.app"), backup.m_apps[0].get());
    EXPECT_EQ(backup.m_appsByBundleId.size(), 2u);

    backup.RebuildFileIndex();
    // A domain root has an empty path, so its key is the domain and a slash. A key without an
    // entry gives -1, even though the hidden record is still in the mbdb.
    EXPECT_EQ(backup.FindEntry("HomeDomain/"), 0);
    EXPECT_EQ(backup.FindEntry("AppDomain-com.example.app/Documents/a"), 1);
    EXPECT_EQ(backup.FindEntry("FutureDomain/hidden"), -1);
}

TEST(EntryList, ManifestDbEntriesUseTheTwoDigitFolders) {
    RecordingUi ui;
    TempDir dir;
    ManifestDbBuilder builder;
    builder.AddFile("HomeDomain", "Library/SMS/sms.db", 100);
    ASSERT_TRUE(builder.Write(dir / "Manifest.db"));
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    ASSERT_TRUE(backup.BuildEntriesFromIndex());
    ASSERT_EQ(backup.m_files.size(), 1u);
    EXPECT_EQ(backup.m_files[0]->FileId(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    // In this layout the data file sits in a subfolder named by the first two digits of its id,
    // here "3d".
    EXPECT_EQ(backup.m_files[0]->DataPath(), dir.Path() + "/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");

    CBackupDeviceInfo failing;
    // With no index to open, the build returns false and leaves its reason in m_errorText.
    failing.m_folder = dir / "missing";
    EXPECT_FALSE(failing.BuildEntriesFromIndex());
    EXPECT_EQ(failing.m_errorText, "Cannot open manifest database file.");
}

TEST(EntryList, ProgressMovesTo70) {
    RecordingUi ui;
    TempDir dir;
    MbdbBuilder().Add(MbdbRecordSpec::File("HomeDomain", "a", 1)).WriteTo(dir.Path());
    auto progress = ui.CreateProgress("t", "m", 100, nullptr, ui::ProgressOption::None);
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    // The backup gets a plain pointer; the test keeps ownership and declares the dialog first, so
    // it outlives the backup.
    backup.m_progressDialog = progress.get();
    ASSERT_TRUE(backup.BuildEntriesFromIndex());
    EXPECT_EQ(ui.progress[0].values, std::vector<int>{70});
}

TEST(EntryList, AddFolderEntryAddsOnlyWhatIsMissing) {
    CBackupDeviceInfo perFile;
    AddEntry(perFile, "HomeDomain", "Library", 0x41ED);
    perFile.RebuildFileIndex();
    // The trailing slash of the argument is dropped for the look-up: the entry with path "Library"
    // matches, nothing is added and the call still returns true.
    EXPECT_TRUE(perFile.AddFolderEntry("HomeDomain/Library/"));
    EXPECT_EQ(perFile.m_files.size(), 1u);
    // No root entry exists yet, so one is appended at position 1 with an empty path.
    EXPECT_TRUE(perFile.AddFolderEntry("HomeDomain/"));
    ASSERT_EQ(perFile.m_files.size(), 2u);
    const CBackupFileInfo& root = *perFile.m_files[1];
    EXPECT_TRUE(root.RelativePath().empty());
    EXPECT_EQ(root.FileId(), HexFileId("HomeDomain", ""));
    EXPECT_EQ(root.Version(), "3.0");
    EXPECT_EQ(root.Mode(), 0x41ED);
    EXPECT_TRUE(root.Imported());
    EXPECT_TRUE(root.DataPath().empty());
    // Just a lower bound is tested, so the result doesn't hang on the moment the test runs.
    EXPECT_GT(root.ModifiedTime(), 1600000000u);
    // Found without a new RebuildFileIndex, so AddFolderEntry keeps the look-up current itself.
    // The mbdb records stay empty, since this backup isn't marked as indexed.
    EXPECT_EQ(perFile.FindEntry("HomeDomain/"), 1);
    EXPECT_TRUE(perFile.m_mbdb.m_records.empty());
    // A file of the same key is no folder.
    AddEntry(perFile, "HomeDomain", "Library/x", 0x81A4);
    // The file stays at position 2 and the folder is appended at 3. The second call finds that
    // folder and adds nothing.
    EXPECT_TRUE(perFile.AddFolderEntry("HomeDomain/Library/x/"));
    EXPECT_EQ(perFile.m_files.size(), 4u);
    EXPECT_TRUE(perFile.AddFolderEntry("HomeDomain/Library/x/"));
    EXPECT_EQ(perFile.m_files.size(), 4u);
    EXPECT_EQ(perFile.FindEntry("HomeDomain/Library/x"), 3);
}

TEST(EntryList, AddFolderEntryInAnIndexedBackupAppendsARecord) {
    CBackupDeviceInfo backup;
    backup.m_indexed = true;
    // A record for the parent folder, with ids that can be recognised when the new record takes
    // them over.
    auto owner = std::make_unique<CMbdbFileInfo>();
    owner->SetDomain("HomeDomain");
    owner->SetRelativePath("Library");
    owner->m_groupId = 77;
    owner->m_userId = 78;
    backup.m_mbdb.m_records.push_back(std::move(owner));
    // In an indexed backup the folder needs both a record in the mbdb and an entry in m_files. The
    // parent has a record but no entry, and none is made for it.
    EXPECT_TRUE(backup.AddFolderEntry("HomeDomain/Library/Caches/"));
    ASSERT_EQ(backup.m_mbdb.m_records.size(), 2u);
    const CMbdbFileInfo& record = *backup.m_mbdb.m_records[1];
    EXPECT_EQ(record.RelativePath(), "Library/Caches");
    EXPECT_EQ(record.RawPath(), "Library/Caches");
    EXPECT_EQ(record.FileId(), HexFileId("HomeDomain", "Library/Caches"));
    EXPECT_EQ(record.m_mode, 0x41ED);
    // Group and user come from the "Library" record above.
    EXPECT_EQ(record.m_groupId, 77u);
    EXPECT_EQ(record.m_userId, 78u);
    EXPECT_EQ(record.DigestLength(), 0xFFFF);
    EXPECT_EQ(record.LinkLength(), 0xFFFF);
    EXPECT_EQ(record.KeyLength(), 0xFFFF);
    EXPECT_EQ(record.m_protectionClass, 4);
    EXPECT_TRUE(record.m_new);
    EXPECT_EQ(record.m_modifiedTime, record.m_birthTime);
    EXPECT_TRUE(backup.m_mbdb.m_mbdx.m_entries.empty());
    ASSERT_EQ(backup.m_files.size(), 1u);
    // Entry 0 points to record 1, as record 0 is the parent without an entry.
    EXPECT_EQ(backup.m_files[0]->RecordIndex(), 1u);
    EXPECT_EQ(backup.m_files[0]->Version(), "4.0");
}

TEST(EntryList, TheLaterOfTwoEqualKeysWins) {
    CBackupDeviceInfo backup;
    AddEntry(backup, "HomeDomain", "a", 0x81A4);
    AddEntry(backup, "HomeDomain", "", 0x41ED);
    AddEntry(backup, "HomeDomain", "a", 0x81A4);
    backup.RebuildFileIndex();
    // Entries 0 and 2 share the key "HomeDomain/a". The later position replaces the earlier one,
    // leaving two keys for three entries.
    EXPECT_EQ(backup.FindEntry("HomeDomain/a"), 2);
    EXPECT_EQ(backup.FindEntry("HomeDomain/"), 1);
    EXPECT_EQ(backup.FileIndexSize(), 2u);
}

TEST(EntryList, CloneIsDeepAndDestroysEverythingOnce) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_deviceName = "Anna";
    AddEntry(*backup, "AppDomain-a", "x", 0x81A4);
    backup->m_apps.push_back(App("a"));
    backup->m_apps[0]->m_files.push_back(std::make_unique<CBackupFileIndex>("id", 0));
    backup->m_appsByBundleId["a"] = backup->m_apps[0].get();
    // The keybag is a raw malloc block, so a clone needs a block of its own; a copied pointer
    // would be released twice.
    backup->m_keybagData = static_cast<unsigned char*>(malloc(3));
    memcpy(backup->m_keybagData, "abc", 3);
    backup->m_keybagSize = 3;
    backup->RebuildFileIndex();
    std::unique_ptr<CBackupDeviceInfo> copy(backup->Clone());
    // The original goes first, so whatever the copy still shared with it would now dangle in the
    // checks below.
    backup.reset();
    EXPECT_EQ(copy->m_deviceName, "Anna");
    ASSERT_EQ(copy->m_apps.size(), 1u);
    // The map must point to the copy's own app and not to the destroyed one.
    EXPECT_EQ(copy->m_appsByBundleId.at("a"), copy->m_apps[0].get());
    EXPECT_EQ(copy->m_apps[0]->m_files[0]->Name(), "id");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->m_keybagData), 3), "abc");
    EXPECT_EQ(copy->FindEntry("AppDomain-a/x"), 0);

    CBackupAppInfo app;
    // The length is given because the bytes contain a zero, at which a plain literal would end: 4
    // + 1 + 4 = 9.
    app.m_iconPng = std::string("\x89PNG\0icon", 9);
    app.m_files.push_back(std::make_unique<CBackupFileIndex>("n", 1));
    std::unique_ptr<CBackupAppInfo> clone(CloneBackupAppInfo(app));
    EXPECT_NE(clone->m_files[0].get(), app.m_files[0].get());
    EXPECT_EQ(clone->m_iconPng, app.m_iconPng);
    CBackupAppInfo assigned;
    assigned = app;
    EXPECT_EQ(assigned.m_files.size(), 1u);
}

TEST(EntryList, BothLayoutsGiveTheSameEntries) {
    RecordingUi ui;
    // The parent folders are added as samples too, so files.size() counts them and both builds
    // must give exactly that many entries.
    const std::vector<SampleFile> files = WithParentFolders({
        {"HomeDomain", "Library/SMS/sms.db", "messages"},
        {"HomeDomain", "Library/Preferences/a.plist", "prefs"},
        {"AppDomain-com.example.app", "Documents/note.txt", "note"},
        {"MediaDomain", "Media/link", "../x", 0xA1ED},
    });
    TempDir mbdbDir, dbDir;
    ASSERT_TRUE(WriteMbdbBackupIndex(mbdbDir.Path(), files));
    ASSERT_TRUE(WriteManifestDbBackupIndex(dbDir.Path(), files));
    CBackupDeviceInfo fromMbdb, fromDb;
    fromMbdb.m_folder = mbdbDir.Path();
    fromDb.m_folder = dbDir.Path();
    ASSERT_TRUE(fromMbdb.BuildEntriesFromIndex()) << fromMbdb.m_errorText;
    ASSERT_TRUE(fromDb.BuildEntriesFromIndex()) << fromDb.m_errorText;
    fromMbdb.RebuildFileIndex();
    fromDb.RebuildFileIndex();
    ASSERT_EQ(fromMbdb.m_files.size(), files.size());
    ASSERT_EQ(fromDb.m_files.size(), files.size());
    for (const auto& file : files) {
        const wxString key = wxString::FromUTF8(file.domain + "/" + file.path);
        const int64_t a = fromMbdb.FindEntry(key), b = fromDb.FindEntry(key);
        // A missing key gives -1, which would turn into a huge index in the size_t casts below, so
        // the test has to stop here.
        ASSERT_GE(a, 0) << key;
        ASSERT_GE(b, 0) << key;
        const CBackupFileInfo& x = *fromMbdb.m_files[size_t(a)];
        const CBackupFileInfo& y = *fromDb.m_files[size_t(b)];
        EXPECT_EQ(x.FileId(), y.FileId());
        EXPECT_EQ(x.Size(), y.Size());
        EXPECT_EQ(x.Mode(), y.Mode());
        // The mask keeps the type bits, and 0x8000 is a regular file. Content is compared for
        // these alone, through each layout's own data path.
        if ((file.mode & 0xF000) == 0x8000) {
            EXPECT_EQ(ReadBytes(x.DataPath()), file.content);
            EXPECT_EQ(ReadBytes(y.DataPath()), file.content);
        }
    }
    fromDb.ComputeAllFolderStats();
    ASSERT_GE(fromDb.FindEntry("HomeDomain/"), 0);
    // A folder's size becomes the sum of the files below it: "messages" has 8 bytes and "prefs" 5,
    // so the root of HomeDomain shows 13. The files of the other domains don't count.
    EXPECT_EQ(fromDb.m_files[size_t(fromDb.FindEntry("HomeDomain/"))]->Size(), 13u);
}
