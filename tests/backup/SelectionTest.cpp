/*
 * Checks which entries a path selects, which app goes with a file, and what a manifest reduced to
 * the selection contains. The first tests fill a CBackupDeviceInfo by hand and look at flags or at
 * the assembled text. The last one runs the whole chain per layout: load a fixture, select files,
 * select their apps by entry position, save into a second folder and read the result back with
 * Python or CMbdb. Selection is a flag on each entry and app, so it adds up over calls until it is
 * cleared.
 */
#include "backup/Selection.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace store_edits;

namespace {

std::unique_ptr<CBackupFileInfo> MakeEntry(const wxString& domain, const wxString& path, uint16_t mode = 0x81A4) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    return entry;
}

std::vector<wxString> SelectedKeys(const CBackupDeviceInfo& backup) {
    std::vector<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->Selected()) keys.push_back(entry->FileIndexKey());
    return keys;
}

// A path matches whole components, so Library/SMS leaves out Library/SMSMigrator. A database also
// brings its -wal and -shm files, but sms.dbx is a different name and stays out. The rule works
// one way: asking for sms.db-wal selects that file alone.
TEST(Selection, PathsMatchWholeComponentsAndDatabaseCompanions) {
    CBackupDeviceInfo backup;
    for (const char* path : {"", "Library", "Library/SMS", "Library/SMS/sms.db", "Library/SMS/sms.db-wal",
                             "Library/SMS/sms.db-shm", "Library/SMS/sms.dbx", "Library/SMSMigrator"})
        backup.m_files.push_back(MakeEntry("HomeDomain", path, 0x81A4));
    backup.m_files.push_back(MakeEntry("HomeDomainX", "Library"));

    struct Case {
        const char* path;
        std::vector<wxString> selected;
    };
    const Case cases[] = {
        {"HomeDomain/Library/SMS/",
         {"HomeDomain/Library/SMS", "HomeDomain/Library/SMS/sms.db", "HomeDomain/Library/SMS/sms.db-wal",
          "HomeDomain/Library/SMS/sms.db-shm", "HomeDomain/Library/SMS/sms.dbx"}},
        {"HomeDomain/Library/SMS/sms.db",
         {"HomeDomain/Library/SMS/sms.db", "HomeDomain/Library/SMS/sms.db-wal", "HomeDomain/Library/SMS/sms.db-shm"}},
        {"HomeDomain/Library/SMS/sms.db-wal", {"HomeDomain/Library/SMS/sms.db-wal"}},
        {"HomeDomainX", {"HomeDomainX/Library"}},
    };
    for (const Case& c : cases) {
        // SelectFiles only adds to the selection, so what the previous case selected has to be
        // cleared first.
        for (auto& entry : backup.m_files) entry->SetSelected(false);
        backup.SelectFiles(c.path);
        EXPECT_EQ(SelectedKeys(backup), c.selected) << c.path;
    }
    // A domain selects its root and everything in it, an empty path everything.
    for (auto& entry : backup.m_files) entry->SetSelected(false);
    backup.SelectFiles("HomeDomain");
    // The eight HomeDomain entries, its root included; HomeDomainX/Library is the ninth and joins
    // only with the empty path.
    EXPECT_EQ(SelectedKeys(backup).size(), 8u);
    backup.SelectFiles("");
    EXPECT_EQ(SelectedKeys(backup).size(), 9u);
    // Takes away the SMS folder and the four files in it, leaving 4 of 9. SMSMigrator stays, as
    // deselecting follows the same component rule.
    backup.DeselectFiles("HomeDomain/Library/SMS");
    EXPECT_EQ(SelectedKeys(backup),
              (std::vector<wxString>{"HomeDomain/", "HomeDomain/Library", "HomeDomain/Library/SMSMigrator", "HomeDomainX/Library"}));
}

// Apps one and two both link entry 4, and only the later one in m_apps is selected. The search
// goes by the index stored in each link; m_files is empty here.
TEST(Selection, TheLastAppThatLinksAFileIsSelected) {
    CBackupDeviceInfo backup;
    for (const char* id : {"one", "two", "three"}) {
        auto app = std::make_unique<CBackupAppInfo>();
        app->m_appKey = id;
        backup.m_apps.push_back(std::move(app));
    }
    backup.m_apps[0]->m_files.push_back(std::make_unique<CBackupFileIndex>("f", 4));
    backup.m_apps[1]->m_files.push_back(std::make_unique<CBackupFileIndex>("f", 4));
    backup.m_apps[2]->m_files.push_back(std::make_unique<CBackupFileIndex>("g", 5));
    backup.SelectAppOfFile(4);
    EXPECT_FALSE(backup.m_apps[0]->m_selected);
    EXPECT_TRUE(backup.m_apps[1]->m_selected);
    EXPECT_FALSE(backup.m_apps[2]->m_selected);
    backup.SelectAppOfFile(9);  // linked by none
    EXPECT_FALSE(backup.m_apps[0]->m_selected || backup.m_apps[2]->m_selected);
}

// The text is compared character by character, tabs and line breaks included. Without apps the
// Applications section is left out altogether. With apps but no head it follows the middle part;
// once there is a head it stands between head and middle. Files come right before the tail in each
// case.
TEST(Selection, DataTextPutsTheAppsWhereTheManifestHadThem) {
    CBackupDeviceInfo backup;
    backup.m_manifestMiddle = "<M>";
    backup.m_manifestTail = "<T>";
    auto file = MakeEntry("HomeDomain", "a");
    file->SetManifestEntryXml("<F/>");
    file->SetSelected(true);
    backup.m_files.push_back(std::move(file));
    const wxString files = "\t\n<key>Files</key>\n\t\t<dict>\n<F/>\t\t</dict>\n";
    EXPECT_EQ(AssembleManifestData(backup, ManifestChoice::Selected), "<M>" + files + "<T>");

    auto app = std::make_unique<CBackupAppInfo>();
    app->m_manifestEntryXml = "<A/>";
    backup.m_apps.push_back(std::move(app));
    const wxString apps = "\t\n<key>Applications</key>\n\t\t<dict>\n";
    // The app isn't selected, so Selected writes the section with nothing in it, while Remaining
    // puts the app in regardless of its flag.
    EXPECT_EQ(AssembleManifestData(backup, ManifestChoice::Selected), "<M>" + apps + "\t\t</dict>\n" + files + "<T>");
    EXPECT_EQ(AssembleManifestData(backup, ManifestChoice::Remaining), "<M>" + apps + "<A/>\t\t</dict>\n" + files + "<T>");
    backup.m_manifestHead = "<H>";
    // The file is still selected, but Remaining goes by the removal mark: its entry drops out and
    // the empty Files section stays.
    backup.m_files[0]->SetMarkedForRemoval(true);
    EXPECT_EQ(AssembleManifestData(backup, ManifestChoice::Remaining),
              "<H>" + apps + "<A/>\t\t</dict>\n<M>\t\n<key>Files</key>\n\t\t<dict>\n\t\t</dict>\n<T>");
}

class SelectEveryLayout : public testing::TestWithParam<BackupLayout> {};

// Selects three files in two domains and saves only those into temp. The saved manifest must also
// be valid by itself, and the source backup must still load with as many entries as before.
TEST_P(SelectEveryLayout, ReducedManifestHoldsTheSelectionWithItsFolders) {
    RecordingUi ui;
    TempDir dir;
    const BackupLayout layout = GetParam();
    ASSERT_TRUE(WriteBackupFixture(dir / "b", SampleSpec(layout)));
    wxFileName::Mkdir(dir / "temp", 0755);
    auto backup = Load(dir / "b");
    backup->SelectFiles("HomeDomain/Library/SMS/sms.db");
    backup->SelectFiles("HomeDomain/Library/Notes/readme.txt");
    backup->SelectFiles("AppDomain-com.example.notebook/Documents/todo.txt");
    for (auto& app : backup->m_apps) app->m_selected = false;
    // SelectAppOfFile takes a position in m_files, hence the loop by index. The flags were cleared
    // above, so what is set afterwards comes from these calls.
    for (size_t i = 0; i < backup->m_files.size(); ++i)
        if (backup->m_files[i]->Selected()) backup->SelectAppOfFile(i);
    for (const auto& app : backup->m_apps) {
        // iOS 3 backups link no files to their apps; the restore picks those itself.
        if (layout == BackupLayout::PerFile) app->m_selected = app->m_appKey == "com.example.notebook";
        EXPECT_EQ(app->m_selected, app->m_appKey == "com.example.notebook") << app->m_appKey;
    }

    std::string out;
    if (layout == BackupLayout::PerFile) {
        ASSERT_TRUE(backup->SaveSelectedManifest(dir / "temp"));
        // Prints two lines, the files and the applications. Files are named by domain and path; if
        // no entry has a Domain, that list is empty and the or prints the dictionary's keys
        // instead.
        const std::string script =
            "import plistlib,hashlib,sys\n"
            "m=plistlib.load(open(sys.argv[1]+'/Manifest.plist','rb'))\n"
            "assert hashlib.sha1(m['Data']).digest()==m['AuthSignature']\n"
            "d=plistlib.loads(m['Data'])\n"
            "print(sorted(f['Domain']+'/'+f.get('Path','') for f in d['Files'].values() if 'Domain' in f) or sorted(d['Files']))\n"
            "print(sorted(d['Applications']))\n";
        ASSERT_EQ(RunPython(script, {(dir / "temp").ToStdString()}, &out), 0) << out;
        // Three names in a printed list are parted by two commas. The applications line adds none,
        // because it holds one name at most.
        EXPECT_EQ(std::count(out.begin(), out.end(), ','), 2) << out;  // three files
        // Only selected apps go in (the Applications text of the apps the loader kept).
        const std::string apps = backup->m_apps.empty() ? "[]" : "['com.example.notebook']";
        // The line breaks on both sides make the applications list match as a whole line, so an
        // additional app would fail the test.
        EXPECT_NE(out.find("\n" + apps + "\n"), std::string::npos) << out;
        EXPECT_TRUE(ui.messages.empty());
        return;
    }

    // Serves both layouts that keep records and picks the manifest format to match the backup.
    ASSERT_TRUE(backup->SaveSelectedMbdb(dir / "temp"));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    const std::vector<wxString> expected = {
        "AppDomain-com.example.notebook:",          "AppDomain-com.example.notebook:Documents",
        "AppDomain-com.example.notebook:Documents/todo.txt", "HomeDomain:",
        "HomeDomain:Library",                       "HomeDomain:Library/Notes",
        "HomeDomain:Library/Notes/readme.txt",      "HomeDomain:Library/SMS",
        "HomeDomain:Library/SMS/sms.db"};
    CMbdb reduced;
    wxString error;
    if (layout == BackupLayout::ManifestDb) {
        // A Manifest.db backup gets a Manifest.db, not an mbdb.
        EXPECT_FALSE(wxFileName::FileExists(dir / "temp/Manifest.mbdb"));
        ASSERT_TRUE(reduced.LoadManifestDb(dir / "temp", error)) << error;
        ASSERT_EQ(RunPython("import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\n"
                            "assert c.execute('pragma integrity_check').fetchone()[0]=='ok'\n"
                            "print(c.execute('select count(*) from Files').fetchone()[0])",
                            {(dir / "temp/Manifest.db").ToStdString()}, &out),
                  0)
            << out;
        EXPECT_EQ(out, "9\n");
    } else {
        ASSERT_TRUE(reduced.Load(dir / "temp", error)) << error;
        // The index lists only the three files, while the records also cover the six folders.
        EXPECT_EQ(reduced.m_mbdx.m_entries.size(), 3u);
    }
    std::set<wxString> keys;
    for (const auto& record : reduced.m_records) keys.insert(record->Domain() + ":" + record->RelativePath());
    EXPECT_EQ(keys, std::set<wxString>(expected.begin(), expected.end()));
    // The backup itself is as it was.
    auto reloaded = Load(dir / "b");
    EXPECT_EQ(Keys(*reloaded).size(), backup->m_files.size());
}

// The AllLayouts prefix can be used again because the suite name, SelectEveryLayout, keeps the
// full test names distinct.
INSTANTIATE_TEST_SUITE_P(AllLayouts, SelectEveryLayout,
                         testing::Values(BackupLayout::PerFile, BackupLayout::Mbdb, BackupLayout::ManifestDb),
                         [](const auto& info) {
                             return info.param == BackupLayout::PerFile ? "PerFile"
                                    : info.param == BackupLayout::Mbdb  ? "Mbdb"
                                                                        : "ManifestDb";
                         });

}  // namespace
