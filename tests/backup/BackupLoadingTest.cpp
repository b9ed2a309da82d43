/*
 * Writes small backup folders into temporary directories, damages some of them, and checks what
 * LoadBackupInfo and the plist parsers make of the result. Most tests take one path: a
 * BackupFixtureSpec is adjusted, WriteBackupFixture turns it into files, and Load runs the load
 * with a ProgressLog attached. The Loaded object it returns keeps the backup, its reported
 * progress and the result together for the checks. Where messages or password prompts matter, a
 * RecordingUi has to exist before the load starts. IpaAppList outlives a single test, so the test
 * that fills it also empties it.
 */
#include "backup/BackupLoading.h"
#include "backup/BackupRecords.h"
#include "backup/IpaAppList.h"
#include "backup/PlistXml.h"
#include "platform/AppServices.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <algorithm>
#include <functional>

#include <cstring>
#include <utility>

#include <unistd.h>

using namespace testing_support;

namespace {
// Records every update of the loading, value and message.
class ProgressLog : public ui::ProgressReporter {
public:
    // True tells the loader to go on. The value and its message are pushed together, so the same
    // index in both vectors belongs to one update; the layout test relies on that to find the
    // message shown at 80.
    bool Update(int value, const wxString& message) override {
        values.push_back(value);
        messages.push_back(message);
        return true;
    }
    // Pulses are not logged. The checks by position, such as v[3] being 30, therefore count Update
    // calls alone.
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
    std::vector<int> values;
    std::vector<wxString> messages;
};

// The backup keeps a plain pointer to the progress member, so the two live in one object whose
// address must not change while the backup may still report.
struct Loaded {
    std::unique_ptr<CBackupDeviceInfo> backup = std::make_unique<CBackupDeviceInfo>();
    ProgressLog progress;
    bool ok = false;
};

// Returned by pointer because moving a Loaded by value would leave m_progressDialog aimed at the
// old progress log. A failed load is no test failure here: the result goes into ok, so the tests
// that expect a refusal can use this too.
std::unique_ptr<Loaded> Load(const wxString& folder) {
    auto loaded = std::make_unique<Loaded>();
    loaded->backup->m_folder = folder;
    loaded->backup->m_progressDialog = &loaded->progress;
    loaded->ok = loaded->backup->LoadBackupInfo();
    return loaded;
}

// The body lands directly inside the top dictionary, so callers pass bare key and value pairs.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}
// The result becomes part of a test name, where GoogleTest accepts letters, digits and
// underscores.
std::string LayoutName(BackupLayout layout) {
    return layout == BackupLayout::PerFile ? "PerFile" : layout == BackupLayout::Mbdb ? "Mbdb" : "ManifestDb";
}
}  // namespace

TEST(FindDictEnd, CountsNestedDictionariesOnTheRawText) {
    // The tags take 6 + 6 + 7 + 7 = 26 bytes and the line break is the 27th. The inner closing tag
    // must not end the search, since one dictionary is still open there.
    const char nested[] = "<dict><dict></dict></dict>\n";  // 27 bytes
    ASSERT_EQ(std::strlen(nested), 27u);
    // The result is the offset after the byte that follows the closing tag, so the line break
    // belongs to the dictionary's text. With an end of 26 that byte is out of range and the answer
    // is -1, although the tag itself is complete.
    EXPECT_EQ(FindDictEnd(nested, 0, 27), 27);
    EXPECT_EQ(FindDictEnd(nested, 0, 26), -1);  // no byte after the closing tag
    // A self-closing dictionary opens no level, so there is no end to find.
    EXPECT_EQ(FindDictEnd("<key>x</key><dict/>", 0, 19), -1);
    const char two[] = "<key>a</key><dict><key>b</key></dict>\nrest";
    // The text before the first dictionary is skipped. The closing tag ends at 37 and the line
    // break makes it 38, which is the length of 42 less the four letters of "rest".
    EXPECT_EQ(FindDictEnd(two, 0, int32_t(std::strlen(two))), int32_t(std::strlen(two) - 4));
}

TEST(BackupLoading, StatusPlistDecidesLayoutAndCompleteness) {
    struct Case {
        std::string body;
        // What ReadStatusPlist should return; indexed is what it should leave in m_indexed. A
        // "Backup Success" key marks the older layout and its boolean gives completeness. Without
        // that key the backup counts as indexed, and in these cases it is complete only when
        // SnapshotState is "finished", so a plist with neither key is indexed but incomplete.
        bool complete;
        bool indexed;
    } cases[] = {
        {"<key>Backup Success</key><true/>", true, false},
        {"<key>Backup Success</key><false/>", false, false},
        {"<key>SnapshotState</key><string>finished</string>", true, true},
        {"<key>SnapshotState</key><string>uploading</string>", false, true},
        {"<key>Version</key><string>2.4</string>", false, true},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that m_indexed can't carry over from the case before.
        CBackupDeviceInfo backup;
        EXPECT_EQ(backup.ReadStatusPlist(Plist(c.body).c_str()), c.complete) << c.body;
        EXPECT_EQ(backup.m_indexed, c.indexed) << c.body;
    }
    // Text that is no plist at all must not pass for an indexed backup just because it lacks the
    // "Backup Success" key.
    CBackupDeviceInfo notXml;
    EXPECT_FALSE(notXml.ReadStatusPlist("this is not a plist"));
    EXPECT_FALSE(notXml.m_indexed);
}

TEST(BackupLoading, InfoPlistVersionsAndDeviceDetails) {
    // The first two numbers count: "9.3.5" gives 9 and 3, "7" gives 7 with a minor of 0, and
    // "10.0" shows that the major number may have two digits.
    const std::pair<std::string, std::pair<int, int>> versions[] = {
        {"7", {7, 0}}, {"10.0", {10, 0}}, {"9.3.5", {9, 3}}, {"3.1.3", {3, 1}}, {"12.4.1", {12, 4}}};
    for (const auto& v : versions) {
        CBackupDeviceInfo backup;
        const std::string xml = Plist("<key>Product Version</key><string>" + v.first + "</string>");
        EXPECT_TRUE(backup.ReadInfoPlist(xml.c_str())) << v.first;
        EXPECT_EQ(backup.m_iosMajor, v.second.first) << v.first;
        EXPECT_EQ(backup.m_iosMinor, v.second.second) << v.first;
    }
    // One text serves two inputs: a version that starts with 2, and an Info.plist without any
    // "Product Version".
    const wxString ios2 = "Can't open backup from iOS version 2.x\nPlease try to open this backup with Tolvane 3.";
    for (const std::string body : {"<key>Product Version</key><string>2.2.1</string>",
                                   "<key>Device Name</key><string>x</string>"}) {
        CBackupDeviceInfo backup;
        EXPECT_FALSE(backup.ReadInfoPlist(Plist(body).c_str()));
        EXPECT_EQ(backup.m_errorText, ios2);
    }
    // XML that breaks off gets its own reason and is not mistaken for a plist that merely lacks
    // its version.
    CBackupDeviceInfo damaged;
    EXPECT_FALSE(damaged.ReadInfoPlist("<plist><dict><key>"));
    EXPECT_EQ(damaged.m_errorText, "Invalid device info data.");

    CBackupDeviceInfo backup;
    // The spec is left at its defaults, so the values expected below are those defaults, written
    // by InfoPlistXml and read back.
    BackupFixtureSpec spec;
    ASSERT_TRUE(backup.ReadInfoPlist(InfoPlistXml(spec).c_str()));
    EXPECT_EQ(backup.m_deviceName, "Anna's iPhone");
    EXPECT_EQ(backup.m_uniqueIdentifier, "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567");
    EXPECT_EQ(backup.m_productType, "iPhone8,1");
    EXPECT_EQ(backup.m_phoneNumber, "+44 7700 900123");
    ASSERT_TRUE(backup.m_lastBackupDate.IsValid());
    // Ticks count from the epoch in UTC, so this holds in whatever time zone the test runs.
    // IsValid is asserted first because an invalid wxDateTime has no ticks to compare.
    EXPECT_EQ(backup.m_lastBackupDate.GetTicks(), 1473841800);  // 2016-09-14T08:30:00Z
}

// The parameters are the layout, whether the plists are binary, and whether the fixture uses
// lower-case names.
class LoadEveryLayout : public testing::TestWithParam<std::tuple<BackupLayout, bool, bool>> {};

TEST_P(LoadEveryLayout, LoadsDeviceAppsAndEntries) {
    const auto [layout, binary, lowerCase] = GetParam();
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(layout);
    spec.binaryPlists = binary;
    spec.lowerCaseNames = lowerCase;
    std::string reason;
    ASSERT_TRUE(WriteBackupFixture(dir / "b", spec, &reason)) << reason;

    auto loaded = Load(dir / "b");
    ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
    const CBackupDeviceInfo& b = *loaded->backup;
    EXPECT_TRUE(b.m_errorText.empty()) << b.m_errorText;
    // A normal load shows the user nothing: no message box, and no warning left in m_errorText
    // either.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(b.m_indexed, layout != BackupLayout::PerFile);
    EXPECT_EQ(b.m_displayName, wxString::FromUTF8(spec.displayName.c_str()));
    EXPECT_FALSE(b.m_encrypted);

    // Apps are read from the manifests of indexed backups.
    if (layout == BackupLayout::PerFile) {
        EXPECT_TRUE(b.m_apps.empty());
        // The head runs up to the place where the first key of the top dictionary would go. It is
        // XML text in the binary variants as well, since the same check runs for both.
        EXPECT_TRUE(b.m_manifestHead.EndsWith("<dict>\n\t"));
    } else {
        ASSERT_EQ(b.m_apps.size(), 2u);
        // The order of the apps is part of the check: the later lines rely on index 0 being the
        // notebook and index 1 the app without a name.
        EXPECT_EQ(b.m_apps[0]->m_bundleId, "com.example.notebook");
        EXPECT_EQ(b.m_apps[0]->m_displayName, "Notebook");
        EXPECT_EQ(b.m_apps[1]->m_displayName, "com.example.weather");  // no name: the identifier
        // The kept text covers the key as well as its dictionary, and like the result of
        // FindDictEnd it includes the line break after the closing tag.
        EXPECT_TRUE(b.m_apps[0]->m_manifestEntryXml.StartsWith("<key>com.example.notebook</key>"));
        EXPECT_TRUE(b.m_apps[0]->m_manifestEntryXml.EndsWith("</dict>\n"));
        EXPECT_EQ(b.m_apps[0]->m_files.size(), 3u);  // its domain root, Documents and todo.txt
    }

    // An entry's key is its domain, a slash and the relative path. Folders have entries too, and
    // the root of a domain is the domain with nothing after the slash.
    for (const char* key : {"HomeDomain/Library/SMS/sms.db", "MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG",
                            "AppDomain-com.example.notebook/Documents/todo.txt", "HomeDomain/",
                            "HomeDomain/Library/SMS"}) {
        // FindEntry gives a signed index into m_files, negative when the key is unknown. The
        // assertion has to come before the cast to size_t below, which would turn -1 into a huge
        // index.
        const int64_t i = b.FindEntry(key);
        ASSERT_GE(i, 0) << key;
    }
    const CBackupFileInfo& sms = *b.m_files[size_t(b.FindEntry("HomeDomain/Library/SMS/sms.db"))];
    EXPECT_EQ(sms.Size(), SmsDatabaseBytes(layout == BackupLayout::PerFile).size());
    // The id is the SHA-1 of the domain, a hyphen and the relative path, here
    // "HomeDomain-Library/SMS/sms.db". It depends on nothing else, so one value fits every
    // combination of the parameters.
    EXPECT_EQ(sms.FileId(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    EXPECT_TRUE(wxFileName::FileExists(sms.DataPath())) << sms.DataPath();
    // The mask keeps the file type bits of the mode and drops the permissions; 0x8000 is a regular
    // file.
    EXPECT_EQ(sms.Mode() & 0xF000, 0x8000);
    // iOS 3 keeps a file's time only in Manifest.plist ("ModificationTime"; the fixture's 2010-01-02 10:15 UTC).
    if (layout == BackupLayout::PerFile) {
        EXPECT_EQ(sms.ModifiedTime(), 1262427300u);
    }

    // Progress: the fixed steps, the name of the device, and the file pass.
    const auto& v = loaded->progress.values;
    // Six values are needed because the checks below read up to v[5].
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(loaded->progress.messages[0], "Loading backup information, please wait...");
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 5);
    // The third update already carries the display name, so Info.plist must have been read by the
    // time 5 is reported.
    EXPECT_EQ(loaded->progress.messages[2], wxString::FromUTF8(spec.displayName.c_str()));
    EXPECT_EQ(v[3], 30);
    // The last update is 99, one short of the range of 100.
    EXPECT_EQ(v.back(), 99);
    // Looked up by value and not by position, because the layouts report a different number of
    // steps before the file pass. The message is then taken from the same index.
    const auto at80 = std::find(v.begin(), v.end(), 80);
    ASSERT_NE(at80, v.end());
    EXPECT_EQ(loaded->progress.messages[size_t(at80 - v.begin())], "Loading file information...");
    // The steps 40 and 70 are checked for the indexed layouts alone.
    if (layout != BackupLayout::PerFile) {
        EXPECT_EQ(v[4], 40);
        EXPECT_EQ(v[5], 70);
    }
}

// Three layouts, two plist formats and two name styles make 3 x 2 x 2 = 12 tests.
INSTANTIATE_TEST_SUITE_P(Layouts, LoadEveryLayout,
                         testing::Combine(testing::Values(BackupLayout::PerFile, BackupLayout::Mbdb,
                                                          BackupLayout::ManifestDb),
                                          testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<LoadEveryLayout::ParamType>& info) {
                             // Names have to be unique within the suite, so each parameter adds
                             // its own part: Mbdb with binary plists and lower-case names becomes
                             // "MbdbBinaryLowerCase".
                             return LayoutName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Binary" : "Xml") +
                                    (std::get<2>(info.param) ? "LowerCase" : "");
                         });

TEST(BackupLoading, PerFileBackupKeepsManifestTextsAndCountsProgress) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec;
    spec.layout = BackupLayout::PerFile;
    spec.productVersion = "3.1.3";
    spec.apps = {{"com.example.a", "A"}};
    // Ten small files in one folder keep the arithmetic of the file pass easy to follow.
    for (int i = 0; i < 10; ++i) spec.files.push_back({"HomeDomain", "Library/f" + std::to_string(i), "x"});
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto loaded = Load(dir.Path());
    ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
    const CBackupDeviceInfo& b = *loaded->backup;
    // 10 files, then the folders HomeDomain/ and HomeDomain/Library/ made on the way.
    EXPECT_EQ(b.m_files.size(), 12u);
    // The folder is found without its trailing slash.
    EXPECT_GE(b.FindEntry("HomeDomain/Library"), 0);
    std::vector<int> pass;
    // The fixed steps 80 and 99 are left out, so that what remains comes from the pass over the
    // files.
    for (int value : loaded->progress.values)
        if (value > 80 && value < 99) pass.push_back(value);
    // Ten files give nine values between the fixed steps, rising by one from 81 to 89. The file
    // pass itself therefore stays below 90.
    EXPECT_EQ(pass, (std::vector<int>{81, 82, 83, 84, 85, 86, 87, 88, 89}));
    // The manifest texts around the Files dictionary, for the writers that put one together.
    EXPECT_NE(b.m_manifestMiddle.Find("<key>DeviceId</key>"), wxNOT_FOUND);
    // The middle text, like the head, stops after a line break and a tab, so another key can
    // follow it directly.
    EXPECT_TRUE(b.m_manifestMiddle.EndsWith("\n\t")) << b.m_manifestMiddle;
    EXPECT_NE(b.m_manifestTail.Find("<key>Version</key>"), wxNOT_FOUND);
    // The tail starts after the Files dictionary. If it still held that key, a manifest put
    // together from these texts would have it twice.
    EXPECT_EQ(b.m_manifestTail.Find("<key>Files</key>"), wxNOT_FOUND);
    EXPECT_TRUE(b.m_manifestHead.EndsWith("<dict>\n\t")) << b.m_manifestHead;
    // The entry's text begins with its own key, the file's id, so entries can be joined without
    // adding anything between key and value.
    EXPECT_TRUE(b.m_files[0]->ManifestEntryXml().StartsWith("<key>" + b.m_files[0]->FileId() + "</key>"));
    // A SHA-1 digest has 20 bytes, and Base64 turns these into 28 characters, padding included.
    EXPECT_EQ(b.m_files[0]->DataHash().length(), 28u);
    EXPECT_NE(b.m_files[0]->ManifestEntryXml().Find("<key>DataHash</key>"), wxNOT_FOUND);
}

TEST(BackupLoading, RefusesWithTheReason) {
    struct Case {
        const char* name;
        // Runs on a complete fixture that loads as it stands, so the one change it makes is what
        // causes the refusal.
        std::function<void(const wxString&)> damage;
        BackupLayout layout;
        // Null where the exact words don't matter; such a case still has to leave some reason in
        // m_errorText.
        const char* error;
    };
    const Case cases[] = {
        {"no Status.plist", [](const wxString& f) { wxRemoveFile(f + "/Status.plist"); }, BackupLayout::Mbdb,
         "Status.plist not found."},
        {"no Info.plist", [](const wxString& f) { wxRemoveFile(f + "/Info.plist"); }, BackupLayout::Mbdb,
         "Info.plist not found."},
        {"damaged Info.plist", [](const wxString& f) { WriteBytes(f + "/Info.plist", "<plist><dict><key>"); },
         BackupLayout::ManifestDb, "Invalid device info data."},
        {"no Manifest.plist", [](const wxString& f) { wxRemoveFile(f + "/Manifest.plist"); }, BackupLayout::PerFile,
         "Manifest.plist not found."},
        // What a first backup leaves when it is killed after its mark and Info.plist.
        {"unfinished first backup",
         [](const wxString& f) {
             // Info.plist stays in place so that the load gets past it. With the Status.plist
             // written below, the missing manifest is explained by the longer reason and not by
             // the plain "Manifest.plist not found." of the case above.
             wxRemoveFile(f + "/Manifest.plist");
             wxRemoveFile(f + "/Manifest.db");
             WriteBytes(f + "/Status.plist",
                        "<plist version=\"1.0\"><dict><key>SnapshotState</key><string>uploading</string>"
                        "<key>BackupState</key><string>new</string></dict></plist>\n");
         },
         BackupLayout::ManifestDb,
         "Its first backup did not finish: it was stopped before the backup's file list was written, so the "
         "folder holds nothing to show or restore. Back the device up again, or remove the folder."},
        {"damaged Manifest.plist", [](const wxString& f) { WriteBytes(f + "/Manifest.plist", "<plist><dict>"); },
         BackupLayout::Mbdb, nullptr},
        {"iOS 2", [](const wxString& f) {
             // The same refusal as from ReadInfoPlist alone, this time through the whole load, to
             // show that the text reaches m_errorText unchanged.
             BackupFixtureSpec s;
             s.productVersion = "2.2.1";
             WriteBytes(f + "/Info.plist", InfoPlistXml(s));
         },
         BackupLayout::Mbdb, "Can't open backup from iOS version 2.x\nPlease try to open this backup with Tolvane 3."},
        {"app key differs from its identifier",
         [](const wxString& f) {
             // The dictionary files the app under com.a while its own CFBundleIdentifier says
             // com.b. Such a pair is refused as a whole, and neither of the two names is picked.
             std::string xml = "<plist version=\"1.0\"><dict><key>Applications</key>\n<dict>\n<key>com.a</key>\n"
                               "<dict>\n<key>CFBundleIdentifier</key><string>com.b</string>\n</dict>\n</dict>\n"
                               "<key>IsEncrypted</key><false/>\n</dict></plist>\n";
             WriteBytes(f + "/Manifest.plist", xml);
         },
         BackupLayout::Mbdb, "Invalid application key."},
        {"no index", [](const wxString& f) {
             // Both parts of the index go, while the three property lists stay valid, so the load
             // fails at the index and not earlier.
             wxRemoveFile(f + "/Manifest.mbdb");
             wxRemoveFile(f + "/Manifest.mbdx");
         },
         BackupLayout::Mbdb, nullptr},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        TempDir dir;
        BackupFixtureSpec spec = SampleSpec(c.layout);
        spec.binaryPlists = false;
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
        // Has to follow WriteBackupFixture, which would otherwise write the removed or damaged
        // file anew.
        c.damage(dir.Path());
        auto loaded = Load(dir.Path());
        EXPECT_FALSE(loaded->ok) << c.name;
        if (c.error) {
            EXPECT_EQ(loaded->backup->m_errorText, c.error) << c.name;
        }
        EXPECT_FALSE(loaded->backup->m_errorText.empty()) << c.name;
    }
}

// Listed with its Info.plist's details, its contents refused before its keybag or index is read.
TEST(BackupLoading, EncryptedBackupOfIos10IsListedButItsContentsRefusedBeforeItsKeybag) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::ManifestDb);
    // Setting a password is what makes the fixture write an encrypted backup.
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto loaded = Load(dir.Path());
    // The load succeeds although the contents are refused. The reason goes to m_lockReason and
    // m_errorText stays empty, so a caller must look at more than the result to know whether files
    // can be shown.
    ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
    const CBackupDeviceInfo& backup = *loaded->backup;
    EXPECT_EQ(backup.m_lockReason,
              "Backup is encrypted, The encrypted backup of iOS 10 or later is not supported.\nYou can make a new "
              "backup without password protected by iTunes then re-open Tolvane.");
    EXPECT_EQ(backup.m_errorText, "");
    EXPECT_TRUE(backup.m_contentsRefused);
    EXPECT_TRUE(backup.m_encrypted);
    EXPECT_TRUE(backup.IsLocked());
    EXPECT_EQ(backup.m_displayName, wxString::FromUTF8(spec.displayName));
    EXPECT_TRUE(backup.m_files.empty());
    // An unparsed keybag, an empty file list and no password prompt together show that the load
    // stopped before any decryption was tried.
    EXPECT_FALSE(backup.m_keybagParsed);
    EXPECT_TRUE(ui.passwordPrompts.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(BackupLoading, EncryptedBackupKeepsItsKeybag) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto loaded = Load(dir.Path());
    ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
    EXPECT_TRUE(loaded->backup->m_encrypted);
    // Unlike the iOS 10 case above, this backup is supported: its keybag is parsed during the
    // load, ready for a password given later.
    EXPECT_TRUE(loaded->backup->m_keybagParsed);
    EXPECT_GT(loaded->backup->m_keybagSize, 0u);
    EXPECT_TRUE(ui.passwordPrompts.empty());  // asked only when a file is first decrypted
}

TEST(BackupLoading, EncryptedIos3BackupAsksForItsPassword) {
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    {
        // A recorder of its own for each block, so the prompts of one load aren't counted with
        // those of the other.
        RecordingUi ui;
        // The answers are used in order: the first is wrong and leads to a second prompt, hence
        // the two prompts counted below.
        ui.passwords = {wxString("wrong"), wxString("secret")};
        auto loaded = Load(dir.Path());
        ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
        EXPECT_TRUE(loaded->backup->m_encrypted);
        EXPECT_EQ(ui.passwordPrompts.size(), 2u);
        // The metadata of each file was decrypted: paths and domains are known.
        EXPECT_GE(loaded->backup->FindEntry("HomeDomain/Library/SMS/sms.db"), 0);
    }
    {
        // Cancelled: listed, locked with its reason, its encrypted file names unread.
        RecordingUi ui;
        // No password is queued here, which the recorder treats as a cancelled prompt. One prompt
        // is expected, so a Cancel is not followed by another question.
        auto loaded = Load(dir.Path());
        EXPECT_TRUE(loaded->ok) << loaded->backup->m_errorText;
        EXPECT_EQ(ui.passwordPrompts.size(), 1u);
        // The prompt names the device, so a user with several backups can tell whose password is
        // wanted.
        EXPECT_NE(ui.passwordPrompts[0].Find("Ben's iPhone 3G ("), wxNOT_FOUND) << ui.passwordPrompts[0];
        EXPECT_TRUE(loaded->backup->m_encrypted);
        EXPECT_NE(loaded->backup->m_lockReason.Find("password"), wxNOT_FOUND) << loaded->backup->m_lockReason;
        EXPECT_TRUE(loaded->backup->m_files.empty());
        EXPECT_TRUE(loaded->backup->m_errorText.empty()) << loaded->backup->m_errorText;
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A Cancel given while a large Manifest.mbdb is read stops the reading there, not once the whole
// index is in memory.
TEST(BackupLoading, ACancelStopsTheManifestMbdbBeingRead) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::Mbdb)));
    MbdbBuilder mbdb;
    // Three check intervals of records make the index long enough to tell the two outcomes apart:
    // a reader that ignored the Cancel would end with all three intervals in memory.
    const size_t count = 3 * kStopCheckInterval;
    for (size_t i = 0; i < count; ++i) mbdb.Add(MbdbRecordSpec::File("HomeDomain", "Library/f" + std::to_string(i), 0));
    // The fixture's Manifest.mbdx belongs to the index that is being replaced, so it goes before
    // the longer Manifest.mbdb is written.
    ASSERT_TRUE(wxRemoveFile(dir / "Manifest.mbdx"));
    ASSERT_TRUE(mbdb.WriteTo(dir.Path(), false));

    // The user presses Cancel once the manifest's keys are read, before the index.
    class CancelAfterKeys : public ui::ProgressReporter {
    public:
        bool Update(int value, const wxString&) override {
            // Update goes on returning true below 30, which lets the load get as far as the
            // manifest. Once set, the flag stays set, and Update, Pulse and WasCancelled then all
            // give the same answer, whichever of them the loader asks.
            if (value >= 30) m_cancelled = true;
            return !m_cancelled;
        }
        bool Pulse(const wxString&) override { return !m_cancelled; }
        bool WasCancelled() const override { return m_cancelled; }
        int GetRange() const override { return 100; }

    private:
        bool m_cancelled = false;
    } progress;
    // Set up by hand because Load would attach its own ProgressLog, which never cancels.
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path();
    backup.m_progressDialog = &progress;
    EXPECT_FALSE(backup.LoadBackupInfo());
    EXPECT_EQ(backup.m_errorText, "Loading the backup was cancelled.");
    // At most one interval of records may have been read before the Cancel was noticed, a third of
    // what the file holds.
    EXPECT_LE(backup.m_mbdb.m_records.size(), kStopCheckInterval);
    EXPECT_TRUE(backup.m_files.empty());
}

TEST(BackupLoading, IncompleteBackupLoadsWithItsWarning) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.complete = false;
    spec.binaryPlists = false;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto loaded = Load(dir.Path());
    // Here m_errorText holds a warning although the load succeeded, so a text in it does not by
    // itself mean failure.
    ASSERT_TRUE(loaded->ok);
    // The message alone, none of the Status.plist's XML.
    EXPECT_EQ(loaded->backup->m_errorText, "Found a backup in:\n" + dir.Path() +
                                               "\nBut the backup is incomplete, you might be not able to restore it "
                                               "to your device.");
    EXPECT_EQ(loaded->backup->m_runState, CBackupDeviceInfo::RunState::Unfinished);
}

// A run that stopped halfway (as idevicebackup2 leaves one) wrote a new Info.plist and part of
// the index, but Status.plist is still that of the backup before, "finished".
TEST(BackupLoading, ABackupALaterRunLeftHalfDoneLoadsWithItsWarning) {
    const struct {
        const char* name;
        long runLater;       // Info.plist's "Last Backup Date" after Status.plist's "Date" (s)
        long statusOlderBy;  // the two files' times apart (s)
        // A run counts as interrupted when both gaps are large. In the first case both are 172800
        // seconds. With equal file times or equal dates it is not, and 1800 seconds in both is
        // still too little, which leaves room for one long backup.
        bool interrupted;
    } cases[] = {
        {"a run two days later", 2 * 86400, 2 * 86400, true},
        {"the same, copied without its file times", 2 * 86400, 0, false},
        {"Info.plist written again later, the dates equal", 0, 2 * 86400, false},
        {"a long backup whose Info.plist was written at its end", 2400, 20, false},
        {"a run half an hour later", 1800, 1800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        TempDir dir;
        BackupFixtureSpec spec = SampleSpec(BackupLayout::ManifestDb);
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
        // Taken before the spec is changed below. Only Info.plist is written again, so
        // Status.plist keeps this earlier date.
        const wxDateTime finished = ParsePlistDate(spec.lastBackupDate.c_str());
        const wxDateTime started = finished + wxTimeSpan::Seconds(c.runLater);
        // The trailing Z stands for UTC, so the date has to be formatted in UTC too; local time
        // would shift the gap between the dates by the zone's offset.
        spec.lastBackupDate = started.Format("%Y-%m-%dT%H:%M:%SZ", wxDateTime::UTC).ToStdString();
        ASSERT_TRUE(WriteBytes(dir / "Info.plist", InfoPlistXml(spec)));
        const wxDateTime now = wxDateTime::Now();
        const wxDateTime older = now - wxTimeSpan::Seconds(c.statusOlderBy);
        // Set after the last write, since a write would give the file a new time. Both files are
        // set from the same "now", so the gap is what the table says.
        ASSERT_TRUE(wxFileName(dir / "Info.plist").SetTimes(&now, &now, nullptr));
        ASSERT_TRUE(wxFileName(dir / "Status.plist").SetTimes(&older, &older, nullptr));

        auto loaded = Load(dir.Path());
        ASSERT_TRUE(loaded->ok) << loaded->backup->m_errorText;
        const CBackupDeviceInfo& backup = *loaded->backup;
        if (!c.interrupted) {
            EXPECT_EQ(backup.m_runState, CBackupDeviceInfo::RunState::Finished);
            EXPECT_EQ(backup.m_errorText, "");
            continue;
        }
        EXPECT_EQ(backup.m_runState, CBackupDeviceInfo::RunState::Interrupted);
        // The text gives the later start first and the last finished backup second, both formatted
        // with DateTimeFormat.
        EXPECT_EQ(backup.m_errorText,
                  "Found a backup in:\n" + dir.Path() + "\nBut its last backup did not finish: it was started on " +
                      started.Format(DateTimeFormat) + ", after the last backup that finished (" +
                      finished.Format(DateTimeFormat) +
                      "). Its file index and its files may not match, and you might be not able to restore it to "
                      "your device.");
    }
}

TEST(BackupLoading, EmptyFilesTableGivesAReadableReason) {
    RecordingUi ui;
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::ManifestDb);
    spec.files.clear();
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), spec));
    auto loaded = Load(dir.Path());
    EXPECT_FALSE(loaded->ok);
    // The wording is left open; what counts is that an index without files is refused with a
    // reason and not shown as an empty backup.
    EXPECT_FALSE(loaded->backup->m_errorText.empty());
}

TEST(BackupLoading, AppWithoutNameTakesTheIpaAppsDetails) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::Mbdb)));
    CBackupAppInfo ipa;
    // The identifier of the sample app whose manifest has no name, the second one in m_apps.
    ipa.m_bundleId = "com.example.weather";
    ipa.m_displayName = "Weather Pro";
    ipa.m_artistName = "Example Ltd";
    ipa.m_priceDisplay = "£1.99";
    IpaAppList.Append(ipa);
    // A second entry with the same identifier. The first match wins, so this name must not show up
    // in the loaded app.
    ipa.m_displayName = "Later duplicate";
    IpaAppList.Append(ipa);
    auto loaded = Load(dir.Path());
    // Emptied before the first assertion, because a failed one leaves the test at once and would
    // pass the entries on to later tests. The loaded app keeps the details it took.
    IpaAppList.Clear();
    ASSERT_TRUE(loaded->ok);
    EXPECT_EQ(loaded->backup->m_apps[1]->m_displayName, "Weather Pro");
    EXPECT_EQ(loaded->backup->m_apps[1]->m_artistName, "Example Ltd");
    EXPECT_EQ(loaded->backup->m_apps[0]->m_artistName, "");  // named in its manifest: left alone
}

TEST(BackupLoading, MissingProgressDialogIsReportedAndNotUsed) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::ManifestDb)));
    CBackupDeviceInfo backup;
    backup.m_folder = dir.Path() + "/";  // a trailing separator is allowed
    // The missing dialog is reported once, and the load still runs to its end without any progress
    // shown.
    EXPECT_TRUE(backup.LoadBackupInfo());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Process dialog not initalized.");
    EXPECT_EQ(ui.messages[0].caption, "Assert");
    EXPECT_EQ(backup.m_progressDialog, nullptr);
}

// Index property lists larger than any device writes are refused by their size before anything
// of them is read: a 300 MB Info.plist took gigabytes and ended the program at every start.
TEST(BackupLoading, IndexPlistsLargerThanTheirKindAreRefusedBeforeTheyAreRead) {
    // Made with its defaults, so the sizes tested here follow the limits when those are changed.
    const PlistFileLimits limits;
    const struct {
        const char* name;
        uint64_t limit;
    } cases[] = {{"Status.plist", limits.status}, {"Info.plist", limits.info}, {"Manifest.plist", limits.manifest}};
    for (const auto& c : cases) {
        RecordingUi ui;
        TempDir dir;
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::ManifestDb)));
        // The file is stretched to one byte over its limit, the smallest size that has to be
        // refused; a limit just one byte higher would let it through.
        const wxString path = dir / c.name;
        // Sparse past the plist: only its size is ever looked at.
        ASSERT_EQ(0, ::truncate(path.fn_str(), off_t(c.limit + 1))) << c.name;
        auto loaded = Load(dir.Path());
        EXPECT_FALSE(loaded->ok) << c.name;
        EXPECT_EQ(loaded->backup->m_errorText, wxString::Format("Can't open %s.", c.name));
        // The details go to the user in a single message with the path and the limit, while
        // m_errorText keeps the short form that names the file.
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{PlistTooLargeText(path, c.limit)}) << c.name;
    }
}

// The warning of an unfinished backup quotes a few lines of its Status.plist, however long that is.
TEST(BackupLoading, TheIncompleteWarningOfALargeStatusPlistIsTheMessageAlone) {
    RecordingUi ui;
    TempDir dir;
    ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(BackupLayout::Mbdb)));
    std::string body = "<key>SnapshotState</key>\n<string>uploading</string>\n";
    // Each round adds 13 + 19 = 32 bytes, so the filler comes to 480,000 bytes. The state is at
    // the start, and the warning must read the same as for a short Status.plist.
    for (int i = 0; i < 15000; ++i) body += "<key>k</key>\n<string>v</string>\n";
    ASSERT_TRUE(WriteBytes(dir / "Status.plist", Plist(body)));
    auto loaded = Load(dir.Path());
    ASSERT_TRUE(loaded->ok);
    EXPECT_EQ(loaded->backup->m_errorText, "Found a backup in:\n" + dir.Path() +
                                               "\nBut the backup is incomplete, you might be not able to restore it "
                                               "to your device.");
}
