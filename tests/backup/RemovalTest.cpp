/*
 * Removes entries from small sample backups and checks that the entry list, the app links, the
 * records and the manifest on disk still agree. Most tests write a fixture into a temporary
 * folder, load it, mark entries by path or by flag and call RemoveMarkedFiles. In the tests over
 * every layout the state in memory is checked first, then a second object loaded from the same
 * folder shows what was really written. Marking and look-up rules are mostly tested on a
 * CBackupDeviceInfo filled by hand.
 */
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace store_edits;

namespace {

// Builds an entry with no data file or record behind it. The top bits of the Unix mode give the
// type: 0x41ED is a folder with rights 0755, 0x81A4 a regular file with 0644.
std::unique_ptr<CBackupFileInfo> MakeEntry(const wxString& domain, const wxString& path, uint16_t mode) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    return entry;
}

std::vector<wxString> MarkedKeys(const CBackupDeviceInfo& backup) {
    std::vector<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->MarkedForRemoval()) keys.push_back(entry->FileIndexKey());
    return keys;
}

// Runs each test once per layout on a fresh backup. The extra note gives the Notes folder two
// files, so one folder mark has to take more than one.
class RemoveEveryLayout : public testing::TestWithParam<BackupLayout> {
protected:
    void SetUp() override {
        folder = dir / "b";
        BackupFixtureSpec spec = SampleSpec(GetParam());
        spec.files.push_back({"HomeDomain", "Library/Notes/second.txt", "two"});
        ASSERT_TRUE(WriteBackupFixture(folder, spec));
    }
    TempDir dir;
    wxString folder;
};

TEST_P(RemoveEveryLayout, MarkedFolderGoesWithItsFilesAndRecords) {
    RecordingUi ui;
    auto backup = Load(folder);
    const bool perFile = GetParam() == BackupLayout::PerFile;
    const wxString notes = "HomeDomain/Library/Notes";
    const std::vector<wxString> gone = {notes + "/readme.txt", notes + "/second.txt"};
    // Paths and sizes are read while the entries exist; after the removal Get would throw.
    std::vector<wxString> dataFiles;
    uint64_t sizes = 0;
    for (const wxString& key : gone) {
        ASSERT_TRUE(Find(*backup, key)) << key;
        dataFiles.push_back(Get(*backup, key).DataPath());
        sizes += Get(*backup, key).Size();
    }
    const size_t before = backup->m_files.size();
    const wxString todo = "AppDomain-com.example.notebook/Documents/todo.txt";

    backup->MarkFilesForRemoval(notes + "/");
    // No correct result equals these start values, so the checks show that the call sets all three
    // outputs rather than leaving them or adding to them.
    int32_t folders = -1, files = -1;
    uint64_t bytes = 1;
    NoProgress progress;
    ASSERT_TRUE(backup->RemoveMarkedFiles(&folders, &files, &bytes, &progress));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(files, 2);
    // The Notes folder: the manifest lists it, and a per-file backup makes its entry while loading.
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(bytes, sizes);
    EXPECT_EQ(backup->m_files.size(), before - 3);
    for (const wxString& path : dataFiles) EXPECT_FALSE(wxFileName::FileExists(path)) << path;
    for (const wxString& key : gone) EXPECT_FALSE(Find(*backup, key)) << key;

    // App links and record positions still name their own entries.
    for (const auto& app : backup->m_apps)
        for (const auto& link : app->m_files) {
            // Removing entries shifts the later ones, so link indexes must be renumbered. The
            // bound is asserted first because the next line indexes with it.
            ASSERT_LT(link->FileIndex(), backup->m_files.size());
            EXPECT_EQ(backup->m_files[size_t(link->FileIndex())]->FileId(), link->Name());
        }
    // Both other layouts, Manifest.db included, keep their records in m_mbdb. RecordIndex has to
    // follow removed records as FileIndex follows removed entries.
    if (!perFile) {
        for (const auto& entry : backup->m_files) {
            const CMbdbFileInfo& record = *backup->m_mbdb.m_records[size_t(entry->RecordIndex())];
            EXPECT_EQ(record.Domain() + "/" + record.RelativePath(), entry->FileIndexKey());
        }
        CBackupFileInfo* kept = Find(*backup, todo);
        ASSERT_TRUE(kept);
        ASSERT_TRUE(backup->m_mbdb.UpdateRecord(kept->RecordIndex(), 777));
    }

    auto reloaded = Load(folder);
    EXPECT_EQ(KeySet(*reloaded), KeySet(*backup));
    if (!perFile) {
        ASSERT_TRUE(Find(*reloaded, todo)) << todo;
        EXPECT_EQ(Get(*reloaded, todo).ModifiedTime(), 777u);
    } else {
        EXPECT_TRUE(wxFileName::FileExists(folder + "/Manifest.plist.bak"));
        std::string out;
        // Python checks the manifest independently: if the SHA-1 of Data differs from
        // AuthSignature, the assert ends it with a non-zero status. Data is itself a property
        // list, whose Files are counted.
        EXPECT_EQ(RunPython("import plistlib,hashlib,sys\nm=plistlib.load(open(sys.argv[1],'rb'))\n"
                            "assert hashlib.sha1(m['Data']).digest()==m['AuthSignature']\n"
                            "print(len(plistlib.loads(m['Data'])['Files']))",
                            {(folder + "/Manifest.plist").ToStdString()}, &out),
                  0)
            << out;
        // The + 1 is the note added in SetUp, the - 2 the two notes removed; print supplies the
        // line break.
        EXPECT_EQ(out, std::to_string(SampleSpec(GetParam()).files.size() - 5 + 1 - 2) + "\n");
    }
}

// A failed manifest write must leave every entry and the marked file's data in place. Each layout
// writes its manifest differently, so each needs its own obstacle.
TEST_P(RemoveEveryLayout, ManifestThatCantBeWrittenRemovesNothing) {
    RecordingUi ui;
    auto backup = Load(folder);
    const wxString key = "HomeDomain/Library/Notes/readme.txt";
    ASSERT_TRUE(Find(*backup, key)) << key;
    const wxString data = Get(*backup, key).DataPath();
    const auto keys = Keys(*backup);
    switch (GetParam()) {
        case BackupLayout::Mbdb:
            // Its copy can't be made: a folder stands in the way.
            wxFileName::Mkdir(folder + "/Manifest.mbdb.bak", 0755);
            break;
        case BackupLayout::ManifestDb:
            // No journal can be made beside it: a folder has its name.
            ASSERT_TRUE(wxFileName::Mkdir(folder + "/Manifest.db-journal", 0755));
            break;
        // Only the text in memory is spoilt. The manifest on disk stays readable, which the reload
        // at the end depends on.
        case BackupLayout::PerFile:
            // Not a property list any more once assembled.
            backup->m_manifestHead = "garbage";
            break;
    }
    backup->MarkFilesForRemoval(key);
    int32_t folders = 0, files = 0;
    EXPECT_FALSE(backup->RemoveMarkedFiles(&folders, &files, nullptr, nullptr));
    EXPECT_FALSE(ui.messages.empty());
    EXPECT_EQ(Keys(*backup), keys);
    EXPECT_TRUE(wxFileName::FileExists(data));
    auto reloaded = Load(folder);
    EXPECT_EQ(Keys(*reloaded).size(), keys.size());
}

// The function supplies the last part of each test name, which gtest requires to be unique. A new
// layout needs its own branch, or it would be called ManifestDb too.
INSTANTIATE_TEST_SUITE_P(AllLayouts, RemoveEveryLayout,
                         testing::Values(BackupLayout::PerFile, BackupLayout::Mbdb, BackupLayout::ManifestDb),
                         [](const auto& info) {
                             return info.param == BackupLayout::PerFile ? "PerFile"
                                    : info.param == BackupLayout::Mbdb  ? "Mbdb"
                                                                        : "ManifestDb";
                         });

// A mark matches whole path components. The app's domain takes its root, whose key ends in a slash
// because the path is empty, and its Library, but not the domain ending in app2. Likewise
// Library/Caches/ takes the folder itself but not Library/Caches2/x.
TEST(Removal, MarkingTakesWholeComponents) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(MakeEntry("AppDomain-com.example.app", "", 0x41ED));
    backup.m_files.push_back(MakeEntry("AppDomain-com.example.app", "Library", 0x41ED));
    backup.m_files.push_back(MakeEntry("AppDomain-com.example.app2", "Library", 0x41ED));
    backup.m_files.push_back(MakeEntry("HomeDomain", "Library/Caches", 0x41ED));
    backup.m_files.push_back(MakeEntry("HomeDomain", "Library/Caches2/x", 0x81A4));
    backup.MarkFilesForRemoval("AppDomain-com.example.app");
    backup.MarkFilesForRemoval("HomeDomain/Library/Caches/");
    EXPECT_EQ(MarkedKeys(backup), (std::vector<wxString>{"AppDomain-com.example.app/", "AppDomain-com.example.app/Library",
                                                         "HomeDomain/Library/Caches"}));
}

// Folder counts include domain roots and links, and removing a link's entry leaves the data file
// on disk.
TEST(Removal, LinksAndRootsCountAsFoldersAndKeepTheirData) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::Mbdb)));
    auto backup = Load(dir / "b");
    const size_t count = backup->m_files.size();
    // No marks: the manifest is written all the same and nothing goes.
    int32_t folders = -1, files = -1;
    ASSERT_TRUE(backup->RemoveMarkedFiles(&folders, &files, nullptr, nullptr));
    EXPECT_EQ(folders + files, 0);
    EXPECT_EQ(backup->m_files.size(), count);
    EXPECT_TRUE(wxFileName::FileExists(dir / "b/Manifest.mbdb.bak"));

    // A root's key is its domain and a slash. Setting the flag directly marks this one entry,
    // while MarkFilesForRemoval would also take everything below it.
    CBackupFileInfo* root = Find(*backup, "MediaDomain/");
    ASSERT_TRUE(root);
    root->SetMarkedForRemoval(true);
    CBackupFileInfo* photo = Find(*backup, "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG");
    photo->SetMode(0xA1ED);  // taken as a link
    photo->SetMarkedForRemoval(true);
    const wxString photoData = photo->DataPath();
    ASSERT_TRUE(backup->RemoveMarkedFiles(&folders, &files, nullptr, nullptr));
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(files, 0);
    EXPECT_TRUE(wxFileName::FileExists(photoData));
}

TEST(Removal, MissingDataAndEmptiedMessageFoldersAreMarked) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(BackupLayout::Mbdb)));
    auto backup = Load(dir / "b");
    ASSERT_TRUE(Find(*backup, "HomeDomain/Library/Notes/readme.txt"));
    // Only the data file goes; entry and record stay, which is the state MarkMissingFiles looks
    // for.
    wxRemoveFile(Get(*backup, "HomeDomain/Library/Notes/readme.txt").DataPath());
    backup->MarkMissingFiles();
    EXPECT_EQ(MarkedKeys(*backup), (std::vector<wxString>{"HomeDomain/Library/Notes/readme.txt"}));

    // 3f/03 holds just a picture that is already marked and Parts/0a/01 holds nothing, so both
    // folders get marked. 3f/04 stays because its picture is unmarked, and 3f stays with it.
    CBackupDeviceInfo sms;
    for (const char* path : {"Library/SMS/Attachments/3f", "Library/SMS/Attachments/3f/03",
                             "Library/SMS/Attachments/3f/04", "Library/SMS/Parts/0a/01"})
        sms.m_files.push_back(MakeEntry("MediaDomain", path, 0x41ED));
    sms.m_files.push_back(MakeEntry("MediaDomain", "Library/SMS/Attachments/3f/03/IMG.jpg", 0x81A4));
    sms.m_files.back()->SetMarkedForRemoval(true);
    sms.m_files.push_back(MakeEntry("MediaDomain", "Library/SMS/Attachments/3f/04/IMG.jpg", 0x81A4));
    sms.MarkEmptySmsFolders();
    EXPECT_EQ(MarkedKeys(sms), (std::vector<wxString>{"MediaDomain/Library/SMS/Attachments/3f/03",
                                                      "MediaDomain/Library/SMS/Parts/0a/01",
                                                      "MediaDomain/Library/SMS/Attachments/3f/03/IMG.jpg"}));
}

TEST(Removal, LookUps) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(MakeEntry("MediaDomain", "Library/SMS/Parts/3f/07/112-3.jpg", 0x81A4));
    backup.m_files.push_back(MakeEntry("MediaDomain", "Library/SMS/Parts/3f/07/12-3.jpg", 0x81A4));
    backup.m_files.push_back(MakeEntry("HomeDomain", "Library/SMS/Parts/12-3.jpg", 0x81A4));
    // The name is compared with the end of the path and the first hit wins. The slash anchors it
    // to a whole file name, giving entry 1; without it, 12-3.jpg also ends 112-3.jpg, so entry 0
    // is found.
    EXPECT_EQ(backup.FindSmsPartFile("/12-3.jpg"), 1);
    EXPECT_EQ(backup.FindSmsPartFile("12-3.jpg"), 0);
    EXPECT_EQ(backup.FindSmsPartFile("/none.jpg"), -1);

    CBackupAppInfo app;
    backup.m_appsByBundleId["com.example.app"] = &app;
    EXPECT_EQ(backup.FindAppByDomain("AppDomain-com.example.app"), &app);
    // The whole bundle id must follow AppDomain-. A shortened id, an empty one and a domain
    // without the prefix all give null.
    EXPECT_EQ(backup.FindAppByDomain("AppDomain-com.example.ap"), nullptr);
    EXPECT_EQ(backup.FindAppByDomain("AppDomain-"), nullptr);
    EXPECT_EQ(backup.FindAppByDomain("HomeDomain"), nullptr);

    TempDir dir;
    backup.m_folder = dir.Path();
    backup.m_indexed = true;
    // The answer follows the folder's content at the time of the call. A data file counts under
    // its bare name, as here, or with the .mdbackup ending, as below.
    EXPECT_FALSE(backup.HasNotesDatabase());
    WriteBytes(dir / "ca3bc056d4da0bbf88b5fb3be254f3b7147e639c", "x");
    EXPECT_TRUE(backup.HasNotesDatabase());
    EXPECT_FALSE(backup.HasCallHistoryDatabase());
    WriteBytes(dir / "ff1324e6b949111b2fb449ecddb50c89c3699a78.mdbackup", "x");
    EXPECT_TRUE(backup.HasCallHistoryDatabase());
}

}  // namespace
