// RunBackupEngine end to end against the simulated device: a backup the store then loads, the
// incremental notice, restores with their options, and the switch of backup encryption.
#include "backup/BackupRecords.h"
#include "backup/PlistLimits.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/BackupFlags.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/DeviceUdid.h"
#include "device/engine/EngineState.h"
#include "device/engine/JobProgress.h"
#include "platform/AppServices.h"
#include "tests/device/engine/EngineTestSupport.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libimobiledevice/lockdown.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine_tests::DictString;
using engine_tests::EngineTest;
using engine_tests::Exists;
using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The device's values of a phone with a SIM, its apps and the iTunes domains.
const char kPhone[] =
    R"("values": {"ProductType": "iPhone13,2", "ProductVersion": "16.5", "BuildVersion": "20F66",
      "DeviceName": "Ada's iPhone", "SerialNumber": "F2LZK0Q1N6Y7", "PhoneNumber": "+44 7700 900123",
      "IntegratedCircuitCardIdentity": "8944000000000000001", "InternationalMobileEquipmentIdentity": "353280071234567",
      "MobileEquipmentIdentifier": "35328007123456"},
     "domains": {"com.apple.iTunes": {"SyncedApps": 3}, "com.apple.mobile.iTunes": {"MinITunesVersion": "12.8"},
                 "com.apple.mobile.backup": {"WillEncrypt": false}},
     "apps": [{"CFBundleIdentifier": "com.example.notes", "ApplicationSINF": {"$data": "U0lORg=="},
               "iTunesMetadata": {"$data": "TUVUQQ=="}},
              {"CFBundleIdentifier": "com.example.nosinf", "ApplicationSINF": {"$data": "U0lORg=="}}],
     "icons": {"com.example.notes": {"$png": {"size": 8}}})";

// A device without a SIM, phone number or iTunes domains.
const char kPod[] =
    R"("values": {"ProductType": "iPod9,1", "ProductVersion": "15.7", "BuildVersion": "19H12",
      "DeviceName": "Pod", "SerialNumber": "POD1", "PhoneNumber": 5})";

// The base of the engine tests. It runs RunBackupEngine against a scripted device and records what
// a user would see: ui takes the message boxes and progress dialogs, posts takes the job's
// progress texts. What the device was asked is read afterwards from the simulator's log. The
// restore and encryption fixtures below build on it.
class BackupEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The sink holds this fixture, so TearDown takes it out again before the base class is
        // torn down and posts is destroyed.
        SetJobProgressSink([this](const wxString& text, int value) { posts.push_back({text, value}); });
    }
    void TearDown() override {
        SetJobProgressSink(nullptr);
        EngineTest::TearDown();
    }

    // The device's backup, as it uploads it: a Manifest.db backup of its iOS version without the
    // Info.plist that the computer writes.
    std::string UploadSteps(const wxString& folder, const std::string& version = "16.5") {
        // The fixture is written to folder, and the returned text is a single step of a device
        // script, which callers put into a list of their own. The simulator reads the files from
        // folder during the run, so that folder has to live until the run is over. The progress of
        // 50 is what the job's progress shows afterwards.
        auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
        spec.productVersion = version;
        std::string reason;
        EXPECT_TRUE(testing_support::WriteBackupFixture(folder, spec, &reason)) << reason;
        return R"({"upload_tree": {"folder": )" + testing_support::JsonString(folder.ToStdString()) +
               R"(, "prefix": "%UDID%", "skip": ["Info.plist"], "progress": 50.0}})";
    }

    int Backup(const std::string& udid, const TempDir& data) {
        // Mode 0 is a backup; device and source are the same UDID, and the backup goes to a folder
        // named by it below data. The result is 0 for success, 1 when the user declines, -1 when
        // the run fails on this side, and the negative of the device's ErrorCode when the device
        // reports one, so 208 comes back as -208.
        const std::string folder = data.Path().ToStdString();
        return RunBackupEngine(udid.c_str(), udid.c_str(), folder.c_str(), (folder + "/" + udid).c_str(), 0, 0,
                               nullptr, nullptr, true);
    }

    // The notifications the engine posted to the device, in order.
    std::vector<std::string> Posted() {
        std::vector<std::string> names;
        // "PostNotification " with its blank is 17 characters long, so the rest of the line is the
        // notification's name.
        for (const auto& line : Simulator().Log().Summary("notification_proxy"))
            if (line.rfind("PostNotification ", 0) == 0) names.push_back(line.substr(17));
        return names;
    }

    struct Post {
        wxString text;
        int value;
    };
    // Each text and value sent to the progress sink, in order. Tests that run the engine more than
    // once clear it where they look at the first entry.
    std::vector<Post> posts;
    RecordingUi ui;
};

TEST_F(BackupEngineTest, AFullBackupEndsWellAndTheStoreLoadsIt) {
    TempDir source, data;
    // The device refuses to start its file service, which is needed for the sync lock. The backup
    // must go on without the lock and still end with 0.
    const std::string udid = PlugScenario("[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])",
                                          "Backup", std::string(kPhone) +
                                              R"(, "errors": {"lockdown.StartService.com.apple.afc": "InvalidService"})");
    EXPECT_EQ(Backup(udid, data), 0) << EngineErrorString();
    EXPECT_TRUE(ui.messages.empty());  // a full backup asks nothing

    // Without the file service there is no sync lock; the start is announced all the same.
    EXPECT_EQ(Posted(), std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart"});
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts[0].text, "Starting backup, please wait...\n");
    EXPECT_EQ(posts[0].value, 0);
    EXPECT_EQ(posts.back().value, 50) << posts.size() << " " << posts.back().text;

    const auto log = Simulator().Log();
    // A backup without flags sends the device's own UDID as target and as source, and no Options
    // dictionary at all.
    const auto* request = log.Find("mobilebackup2", "Backup");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Field("TargetIdentifier"), udid);
    EXPECT_EQ(request->Field("SourceIdentifier"), udid);
    EXPECT_EQ(plist_dict_get_item(request->body, "Options"), nullptr);

    // The uploaded files are there as the device sent them, and the store loads the backup.
    const wxString folder = data / wxString::FromUTF8(udid);
    EXPECT_EQ(ReadBytes(folder + "/Manifest.db"), ReadBytes(source / "Manifest.db"));
    EXPECT_EQ(ReadBytes(folder + "/Status.plist"), ReadBytes(source / "Status.plist"));
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    ASSERT_TRUE(backup.LoadBackupInfo()) << backup.m_errorText;
    EXPECT_EQ(backup.m_displayName, "Ada's iPhone");
    EXPECT_EQ(backup.m_productVersion, "16.5");
    // The uploaded backup and the fixture it came from go through the same loader, so their file
    // counts can be compared directly. The check for more than 3 files keeps two empty lists from
    // passing as equal.
    CBackupDeviceInfo fixture;
    fixture.m_folder = source.Path();
    ASSERT_TRUE(fixture.LoadBackupInfo()) << fixture.m_errorText;
    EXPECT_EQ(backup.m_files.size(), fixture.m_files.size());
    EXPECT_GT(backup.m_files.size(), 3u);
}

TEST_F(BackupEngineTest, TheHalfWrittenIndexFilesOfAnEarlierRunGoBeforeABackup) {
    TempDir data;
    const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    // Both names have the form of a temporary index file: a dot, the real name and six random
    // characters. They differ in age alone, which is what decides whether a file belongs to an
    // earlier run.
    const wxString left = folder + "/.Info.plist.Qw3rT1", live = folder + "/.Status.plist.Ab12Cd";
    ASSERT_TRUE(testing_support::WriteBytes(left, "<plist"));
    ASSERT_TRUE(testing_support::WriteBytes(live, "<plist"));
    const wxDateTime earlier = wxDateTime::Now() - wxTimeSpan::Hours(2);
    // SetTimes takes the access, modification and creation time. Only the modification time is
    // moved two hours back; the other file keeps the present time, and so has to survive.
    ASSERT_TRUE(wxFileName(left).SetTimes(nullptr, &earlier, nullptr));
    // The result is not looked at, since the device sends no files here and the test is about the
    // cleaning that comes before the backup.
    Backup(udid, data);
    EXPECT_FALSE(wxFileName::FileExists(left));
    EXPECT_TRUE(wxFileName::FileExists(live));  // a writer's of this run
}

TEST_F(BackupEngineTest, AUdidThatIsNoUdidNeverNamesAFolder) {
    // A device that reports "../escaped": its backup would be made beside the backups' folder.
    const std::string hostile = "../escaped";
    TempDir source, root;
    const std::string steps = "[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])";
    ASSERT_TRUE(Simulator().Plug(testing_support::MakeDeviceScript(hostile, engine_tests::Scenario(steps))))
        << Simulator().Error();
    // The backups' folder lies one level below root, so a folder made through "../escaped" would
    // land inside root. The snapshot taken after the mkdir, compared with one after the run, would
    // then show it.
    const std::string backups = root.Path().ToStdString() + "/Backup";
    ASSERT_EQ(::mkdir(backups.c_str(), 0755), 0);
    const auto before = testing_support::TreeSnapshot(root.Path());

    EXPECT_EQ(RunBackupEngine(hostile.c_str(), hostile.c_str(), backups.c_str(), (backups + "/" + hostile).c_str(), 0,
                              0, nullptr, nullptr, true),
              -1);
    EXPECT_EQ(EngineErrorString(), "ERROR: The device's UDID is not one that devices use; it can't name a backup folder.\n");
    EXPECT_EQ(testing_support::TreeSnapshot(root.Path()), before);
    EXPECT_EQ(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
    // The device was plugged in directly and not through PlugScenario, so the test unplugs it
    // itself.
    Simulator().Unplug(hostile);
}

TEST(DeviceUdid, OnlyTheFormsDevicesReportAreUsable) {
    // The cases mark the bounds of the rule: hexadecimal digits and dashes, from 1 up to 64
    // characters. A 65th character, a dot, a slash, a blank or a letter beyond f makes the text
    // unusable, and a null pointer is answered like an empty text.
    const struct {
        std::string udid;
        bool usable;
    } cases[] = {
        {std::string(40, 'a'), true},
        {"00008101-001A2D3E0C12003A", true},
        {"F", true},
        {std::string(64, '0'), true},
        {std::string(65, '0'), false},
        // Empty, the engine's own folder would be the backups' folder itself.
        {"", false},
        {"..", false},
        {"ab/cd", false},
        {"00008101 001A", false},
        {"abcdefg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableUdid(c.udid.c_str()), c.usable) << '"' << c.udid << '"';
    EXPECT_FALSE(IsUsableUdid(nullptr));
}

// Status.plist tells whether the last run came to its end. A folder without the file isn't marked,
// but a file that is there must be a dictionary whose SnapshotState is the text "finished".
// Another state, another type, damaged bytes or an empty file each count as unfinished.
TEST(BackupStatusMark, OnlyAStatusThatSaysFinishedIsFinished) {
    const auto status = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    };
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: no Status.plist at all
        bool unfinished;
    } cases[] = {
        {"no status", std::nullopt, false},
        {"finished", status("<dict><key>SnapshotState</key><string>finished</string></dict>"), false},
        {"device's own unfinished state", status("<dict><key>SnapshotState</key><string>new</string></dict>"), true},
        {"no state", status("<dict><key>IsFullBackup</key><false/></dict>"), true},
        {"state of another type", status("<dict><key>SnapshotState</key><integer>1</integer></dict>"), true},
        {"no dictionary", status("<array><string>finished</string></array>"), true},
        {"damaged", std::string("bplist00 cut short"), true},
        {"empty", std::string(), true},
    };
    for (const auto& c : cases) {
        TempDir folder;
        // No bytes means that no file is written, which is a different case from the empty string:
        // that one creates a Status.plist of zero length.
        if (c.bytes) {
            ASSERT_TRUE(WriteBytes(folder / "Status.plist", *c.bytes));
        }
        EXPECT_EQ(mb2_backup_marked_unfinished(folder.Path().ToStdString()), c.unfinished) << c.name;
    }
}

// The device holds three files for Info.plist. For VoiceMemos.plist it reports 100 bytes although
// "memos" has just 5, so the read comes up short and that file must be dropped, while the other
// two are kept.
TEST_F(BackupEngineTest, TheSyncLockIsHeldForTheWholeBackup) {
    TempDir source, data;
    // The device's iTunes files, one of them cut short while it is read.
    const std::string udid = PlugScenario(
        "[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])", "Backup",
        std::string(kPhone) + R"(, "afc": {"media": {"/Books/iBooksData2.plist": "books",
            "/iTunes_Control/iTunes/iTunesPrefs": "prefs", "/iTunes_Control/iTunes/VoiceMemos.plist": "memos"}},
            "errors": {"afc.GetFileInfo./iTunes_Control/iTunes/VoiceMemos.plist":
                {"value": ["st_size", "100", "st_ifmt", "S_IFREG"]}})");
    EXPECT_EQ(Backup(udid, data), 0) << EngineErrorString();
    EXPECT_EQ(Posted(), (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart",
                                                  "com.apple.itunes-mobdev.syncLockRequest",
                                                  "com.apple.itunes-mobdev.syncDidStart",
                                                  "com.apple.itunes-mobdev.syncDidFinish"}));
    // Locked before the request, unlocked after the verdict, and nothing left open.
    const auto log = Simulator().Log();
    // Zero stands for "not seen yet". The first FileLock in the log sets lockAt, and each later
    // one sets unlockAt, which so ends at the last. The order lock, request, unlock is then a
    // comparison of three positions in the log.
    size_t lockAt = 0, requestAt = 0, unlockAt = 0;
    for (size_t i = 0; i < log.entries.size(); ++i) {
        const auto& entry = log.entries[i];
        if (entry.service == "afc" && entry.request == "FileLock") (lockAt ? unlockAt : lockAt) = i;
        if (entry.service == "mobilebackup2" && entry.request == "Backup") requestAt = i;
    }
    EXPECT_GT(requestAt, lockAt);
    EXPECT_GT(unlockAt, requestAt);
    EXPECT_EQ(testing_support::OpenSimulatedHandles(Simulator(), udid), 0u);

    std::string out;
    // Python's plistlib reads the file as a second opinion, independent of the library that wrote
    // it. The books data has a key of its own, so "iTunes Files" must name iTunesPrefs alone.
    ASSERT_EQ(testing_support::RunPython(R"(
import plistlib, sys
info = plistlib.load(open(sys.argv[1], "rb"))
print(info["iBooks Data 2"].decode(), ",".join(info["iTunes Files"]), info["iTunes Files"]["iTunesPrefs"].decode())
)",
                                         {(data / wxString::FromUTF8(udid + "/Info.plist")).ToStdString()}, &out),
              0)
        << out;
    EXPECT_EQ(out, "books iTunesPrefs prefs\n");  // the file that came short is left out
}

// An error that is no "busy" ends the run at the first try. A lock held by somebody else is tried
// 50 times, which at 200 ms each makes that case last about ten seconds. Either way the device has
// been told of the coming sync and the lock request, but not that the sync started.
TEST_F(BackupEngineTest, ALockThatCantBeTakenEndsTheBackupBeforeItsRequest) {
    struct Case {
        const char* name;
        std::string device;
        std::string text;
        size_t tries;
    };
    const std::vector<Case> cases = {
        {"another error", R"("errors": {"afc.FileLock": 7})", "ERROR: could not lock file! error code: 7\n", 1},
        // Something on the device holds the lock: fifty tries, 200 ms apart.
        {"always busy", R"("afc": {"media": {"/com.apple.itunes.lock_sync": {"data": "", "lock": "exclusive"}}})",
         "ERROR: timeout while locking for sync\n", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, because the number of FileLock calls and the posted notifications
        // are compared exactly.
        ASSERT_TRUE(Simulator().ClearLog());
        TempDir data;
        const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Backup", c.device);
        EXPECT_EQ(Backup(udid, data), -1);
        EXPECT_EQ(EngineErrorString(), c.text);
        const auto log = Simulator().Log();
        EXPECT_EQ(log.Count("afc", "FileLock"), c.tries);
        EXPECT_EQ(log.Find("mobilebackup2", "Backup"), nullptr);
        EXPECT_EQ(Posted(), (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart",
                                                      "com.apple.itunes-mobdev.syncLockRequest"}));
        EXPECT_EQ(testing_support::OpenSimulatedHandles(Simulator(), udid), 0u);
    }
}

TEST_F(BackupEngineTest, AnUnplugInTheMiddleOfAnUploadEndsTheRunWithinSeconds) {
    TempDir data;
    // The second file announces a block of 1000000 bytes, delivers "cut" and falls silent for 30
    // s. The engine is thus waiting inside a block when the device goes away, and without noticing
    // the unplug it would wait on.
    const std::string udid = PlugScenario(R"([
        {"upload": {"files": [{"name": "ab/one", "local": "%UDID%/one", "data": "whole"},
                              {"name": "ab/two", "local": "%UDID%/two", "data": "cut", "blocks": [1000000], "end": "none"}],
                    "end_list": false, "reply": false}},
        {"sleep": 30}])",
                                          "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    // Pulled out once the first file has arrived, while the second one is on its way.
    std::atomic<int64_t> unpluggedAt{0};
    // The thread looks for the first file every 10 ms, for at most 1000 rounds or some ten
    // seconds, so it ends even if the file does not come. The further 100 ms give the second file
    // time to begin.
    std::thread unplug([&] {
        for (int i = 0; i < 1000 && !Exists((folder + "/one").ToStdString()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Simulator().Unplug(udid);
        // The time is stored as a plain tick count of the steady clock, which an atomic can hold
        // across the two threads. It is turned back into a time point for the comparison below.
        unpluggedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    // This is an EXPECT on purpose of the thread: an ASSERT could return before join, and
    // destroying a thread that can still be joined ends the whole program.
    EXPECT_EQ(Backup(udid, data), -1);
    const auto ended = std::chrono::steady_clock::now();
    unplug.join();
    EXPECT_LT(ended - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(unpluggedAt.load())),
              std::chrono::seconds(5));
    EXPECT_EQ(EngineErrorString(), "ERROR: The connection to the device was lost.\n");
    EXPECT_EQ(ReadBytes(folder + "/one"), "whole");
    // The file that was cut off may be left neither under its own name nor under the name it has
    // while it is being received.
    EXPECT_FALSE(Exists((folder + "/two").ToStdString()));
    EXPECT_FALSE(Exists((folder + "/two.morvath-part").ToStdString()));
}

// A device slow to prepare says nothing for long after the Backup request, and one may pause
// within a file; the library's receive alone would hold a stop (a quit) for its 30 s.
TEST_F(BackupEngineTest, AStopWhileTheDeviceIsSilentEndsTheRunWithinSeconds) {
    struct Case {
        const char* name;
        const char* steps;
    };
    // Both scripts keep the device silent for 40 s, once before its first message and once in the
    // middle of a file. Ending within 3 s of the stop is therefore possible only if the wait
    // itself looks at the stop request.
    const Case cases[] = {
        {"preparing", R"([{"sleep": 40}, {"finish": {"ErrorCode": 0}}])"},
        {"within a file",
         R"([{"upload": {"files": [{"name": "ab/one", "local": "%UDID%/one", "data": "whole"},
                                   {"name": "ab/two", "local": "%UDID%/two", "data": "cut", "blocks": [1000000],
                                    "end": "none"}],
                         "end_list": false, "reply": false}},
             {"sleep": 40}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        const std::string udid = PlugScenario(c.steps, "Backup", kPhone);
        const wxString folder = data / wxString::FromUTF8(udid);
        std::atomic<int64_t> stoppedAt{0};
        // Three seconds let the run get past its start, so that the stop meets a silent device.
        // The check for the Backup request in the log confirms that it got that far.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
            EngineRequestStop(true);
        });
        const int result = Backup(udid, data);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        // The request is taken back after the join, when the thread can no longer set it, so the
        // next case doesn't begin with a stop already pending.
        EngineRequestStop(false);
        EXPECT_NE(result, 0);
        EXPECT_LT(ended - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stoppedAt.load())),
                  std::chrono::seconds(3));
        EXPECT_NE(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
        EXPECT_FALSE(Exists((folder + "/two").ToStdString()));
        EXPECT_FALSE(Exists((folder + "/two.morvath-part").ToStdString()));
    }
}

// Info.plist is written by the computer from the values, domains and apps the device reports. One
// case has everything, the other lacks the SIM, a usable phone number and the iTunes domains. The
// difference shows in the keys: ICCID, IMEI, MEID and Phone Number are left out, while the iTunes
// keys stay with empty or default values.
TEST_F(BackupEngineTest, InfoPlistIsBuiltFromWhatTheDeviceReports) {
    struct Case {
        const char* name;
        const char* device;
        std::string expectedKeys;
    };
    const std::vector<Case> cases = {
        {"a phone", kPhone,
         "Applications,Build Version,Device Name,Display Name,GUID,ICCID,IMEI,Installed Applications,"
         "Last Backup Date,MEID,Phone Number,Product Type,Product Version,Serial Number,Target Identifier,"
         "Target Type,Unique Identifier,iTunes Files,iTunes Settings,iTunes Version"},
        {"without a SIM", kPod,
         "Applications,Build Version,Device Name,Display Name,GUID,Installed Applications,Last Backup Date,"
         "Product Type,Product Version,Serial Number,Target Identifier,Target Type,Unique Identifier,"
         "iTunes Files,iTunes Settings,iTunes Version"},
    };
    // An independent reader: the keys in order, the GUID's form, and the values that matter.
    const std::string check = R"(
import plistlib, re, sys
info = plistlib.load(open(sys.argv[1], "rb"))
print(",".join(info.keys()))
print(bool(re.fullmatch(r"[A-F0-9]{32}", info["GUID"])))
apps = info["Applications"]
print(",".join(apps.keys()), ",".join(apps.get("com.example.notes", {}).keys()))
print(",".join(info["Installed Applications"]))
print(info["Unique Identifier"], info["Target Identifier"], info["Target Type"], info["iTunes Version"])
print(info.get("Phone Number"), len(info["iTunes Settings"]))
)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, data;
        const std::string udid = PlugScenario("[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])",
                                              "Backup", c.device);
        ASSERT_EQ(Backup(udid, data), 0) << EngineErrorString();
        std::string out;
        ASSERT_EQ(testing_support::RunPython(check, {(data / wxString::FromUTF8(udid + "/Info.plist")).ToStdString()}, &out),
                  0)
            << out;
        std::vector<std::string> lines;
        // Splits the output at the line ends. Empty lines are kept, which matters for a device
        // without apps, whose list of installed apps is one.
        for (size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1)
            lines.push_back(out.substr(at, next - at));
        ASSERT_EQ(lines.size(), 6u) << out;
        EXPECT_EQ(lines[0], c.expectedKeys);
        EXPECT_EQ(lines[1], "True");
        std::string upper = udid;
        // Unique Identifier is the UDID in capitals, Target Identifier the UDID as it is. The cast
        // is needed because toupper is undefined for a negative char.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // This compares addresses, not texts. It works because the table stores the pointer to
        // kPhone itself.
        if (c.device == kPhone) {
            // Only an app with both its SINF and its metadata can be reinstalled.
            EXPECT_EQ(lines[2], "com.example.notes ApplicationSINF,PlaceholderIcon,iTunesMetadata");
            EXPECT_EQ(lines[3], "com.example.notes,com.example.nosinf");
            EXPECT_EQ(lines[4], upper + " " + udid + " Device 12.8");
            EXPECT_EQ(lines[5], "+44 7700 900123 1");
        } else {
            // The printed line joins two empty texts with a blank, so a blank is all that is left
            // of it.
            EXPECT_EQ(lines[2], " ");
            EXPECT_EQ(lines[3], "");
            // The device names no MinITunesVersion, so 10.0.1 is written as the default. The phone
            // above reports 12.8 and gets that.
            EXPECT_EQ(lines[4], upper + " " + udid + " Device 10.0.1");
            EXPECT_EQ(lines[5], "None 0");  // a phone number that isn't a text is left out
        }
    }
}

TEST_F(BackupEngineTest, TheIncrementalNoticeComesBeforeAnythingIsWrittenOrRequested) {
    TempDir source, data;
    const std::string steps = "[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])";
    const std::string udid = PlugScenario(steps, "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    // An Info.plist alone is enough to make the folder count as an earlier backup and bring up the
    // question.
    ASSERT_EQ(::mkdir(folder.fn_str(), 0755), 0);
    const std::string oldInfo = testing_support::InfoPlistXml(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb));
    ASSERT_TRUE(WriteBytes(folder + "/Info.plist", oldInfo));

    ui.answers = {wxNO};
    // Declining gives 1, which sets it apart from success and from failure, and leaves no error
    // text, as nothing went wrong. The old Info.plist must still be there byte for byte.
    EXPECT_EQ(Backup(udid, data), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Notice");
    EXPECT_EQ(ui.messages[0].text,
              "A backup of this device already exists in this folder, therefore incremental backup mode will be "
              "used. Contents in the existing backup will be overwritten.\n\nDo you want to continue?");
    // wxYES_NO is made of two bits. Masking with it and comparing with the whole value makes sure
    // that both buttons are asked for.
    EXPECT_EQ(ui.messages[0].style & (wxYES_NO), long(wxYES_NO));
    EXPECT_EQ(EngineErrorString(), "");
    EXPECT_EQ(ReadBytes(folder + "/Info.plist"), oldInfo);
    EXPECT_EQ(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
    // The lock is given back without a finished sync.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart",
                                                  "com.apple.itunes-mobdev.syncLockRequest",
                                                  "com.apple.itunes-mobdev.syncDidStart"}));
    // A lock and its unlock are both FileLock requests, so 2 means that the lock was given back.
    EXPECT_EQ(Simulator().Log().Count("afc", "FileLock"), 2u);

    ui.answers = {wxYES};
    // The same folder and device again, this time with a yes. The first run sent no Backup
    // request, so the one now in the log belongs to this run.
    EXPECT_EQ(Backup(udid, data), 0) << EngineErrorString();
    EXPECT_NE(ReadBytes(folder + "/Info.plist"), oldInfo);
    EXPECT_NE(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
}

// An Info.plist that can't be parsed doesn't count as an earlier backup, so no question about an
// incremental backup appears. The run succeeds, and the remark about the file stays in the error
// text even though the result is 0.
TEST_F(BackupEngineTest, AnUnreadableInfoPlistMakesAFullBackup) {
    TempDir source, data;
    const std::string udid =
        PlugScenario("[" + UploadSteps(source.Path()) + R"(, {"finish": {"ErrorCode": 0}}])", "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    ASSERT_EQ(::mkdir(folder.fn_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(folder + "/Info.plist", "not a plist"));
    EXPECT_EQ(Backup(udid, data), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(EngineErrorString(), "Could not read Info.plist\n");
}

// Each case breaks one step of the start, going from the local folder through the handshake and
// the two services to the version exchange. The result is -1 every time, so the text is what tells
// the user which step it was.
TEST_F(BackupEngineTest, RunsThatCantStartSayWhy) {
    TempDir data;
    const std::string folder = data.Path().ToStdString();
    struct Case {
        const char* name;
        std::string errors;  // injected into the device
        int mode;
        const char* dataFolder;
        std::string text;
    };
    const std::string missing = folder + "/missing";
    const std::vector<Case> cases = {
        {"no data folder", "", 0, missing.c_str(), "ERROR: Backup directory \"" + missing + "\" does not exist!\n"},
        {"handshake", R"("lockdown.StartSession": "PasswordProtected")", 0, folder.c_str(),
         "ERROR: Handshake with device failed.\n"},
        {"no notifications", R"("lockdown.StartService.com.apple.mobile.notification_proxy": "InvalidService")", 0,
         folder.c_str(), "ERROR: Could not start service com.apple.mobile.notification_proxy.\n"},
        {"no backup service", R"("lockdown.StartService.com.apple.mobilebackup2": "InvalidService")", 0,
         folder.c_str(), "ERROR: Could not start service com.apple.mobilebackup2.\n"},
        {"no common version", R"("mobilebackup2.Hello": "refused")", 0, folder.c_str(),
         "Could not perform backup protocol version exchange, error code -8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The errors of a case are wrapped into the device's "errors" entry. The first case has
        // none and passes an empty text, leaving the device in order, as its fault is the local
        // folder.
        const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Backup",
                                              c.errors.empty() ? "" : "\"errors\": {" + c.errors + "}");
        EXPECT_EQ(RunBackupEngine(udid.c_str(), udid.c_str(), c.dataFolder, (folder + "/" + udid).c_str(), c.mode, 0,
                                  nullptr, nullptr, true),
                  -1);
        EXPECT_EQ(EngineErrorString(), c.text);
    }
    // This UDID has the form of a real one but is not plugged in, so the run gets past the check
    // of the form and fails at the search for the device.
    const std::string absent = testing_support::RealShapedUdid(0, 0);
    EXPECT_EQ(RunBackupEngine(absent.c_str(), absent.c_str(), folder.c_str(), folder.c_str(), 0, 0, nullptr, nullptr, true),
              -1);
    EXPECT_EQ(EngineErrorString(), "No device found with udid [" + absent + "], is it plugged in?\n");
}

TEST_F(BackupEngineTest, ACancelBeforeTheVersionExchangeEndsTheRunBeforeAnyRequest) {
    TempDir data;
    // The user cancels on the device as soon as the computer listens; the device answers its
    // Hello late, so the cancel is in by then.
    const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Backup",
                                          R"("notifications": {"on_observe": {"com.apple.itunes-client.syncCancelRequest":
                                               ["com.apple.itunes-client.syncCancelRequest"]}})",
                                          "16.5", R"("hello_delay": 1.5)");
    // The notification is counted in EngineCancelCount as it comes in. The run has to look at that
    // count after the late Hello, and ends with the cancel as its reason and without a Backup
    // request.
    EXPECT_EQ(Backup(udid, data), -1);
    EXPECT_GE(EngineCancelCount.load(), 1);
    EXPECT_EQ(EngineErrorString(), "ERROR: The device cancelled the backup.\n");
    EXPECT_EQ(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
}

// What Status.plist in folder says as plistlib reads it: "SnapshotState UUID", or the error.
// With full, its IsFullBackup alone ("True", "False", "None").
std::string StatusOf(const wxString& folder, bool full = false) {
    // The script prints without a line end, so the output compares directly. A file that can't be
    // read gives the name of Python's exception, which matches no state a test expects.
    std::string out;
    testing_support::RunPython(R"(
import plistlib, sys
try:
    status = plistlib.load(open(sys.argv[1] + "/Status.plist", "rb"))
    if sys.argv[2] == "full":
        print(status.get("IsFullBackup"), end="")
    else:
        print(status.get("SnapshotState"), status.get("UUID"), end="")
except Exception as error:
    print(type(error).__name__, end="")
)",
                               {folder.ToStdString(), full ? "full" : "state"}, &out);
    return out;
}

// A backup folder of the device as an earlier, finished backup left it.
std::string MakeFinishedBackup(const wxString& folder) {
    const auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    // The folder must not exist yet, or the mkdir is reported as a failure. Just the two index
    // files are written, which is enough for a run to treat the folder as an earlier backup; the
    // bytes of Info.plist are returned for a later comparison.
    EXPECT_EQ(::mkdir(folder.fn_str(), 0755), 0);
    const std::string info = testing_support::InfoPlistXml(spec);
    EXPECT_TRUE(WriteBytes(folder + "/Info.plist", info));
    EXPECT_TRUE(WriteBytes(folder + "/Status.plist", testing_support::StatusPlistXml(spec)));
    return info;
}

// The UUID in the fixture's Status.plist. Finding it after a run means that the earlier backup's
// identity was carried over.
const char kFixtureUuid[] = "6B29FC40-CA47-1067-B31D-00DD010662DA";

// While a backup runs, the folder's Status.plist says "uploading"; it turns to "finished" only
// with the device's success. A status the device uploads is held back until then. After success it
// replaces the mark, and after a lost connection the mark stays with the earlier backup's UUID.
TEST_F(BackupEngineTest, TheFolderSaysARunIsUnderWayUntilTheDeviceSaysTheBackupSucceeded) {
    // The device's own status, "finished" with a UUID of its own, and one stored file.
    const std::string deviceStatus =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SnapshotState</key><string>finished</string>"
        "<key>UUID</key><string>DEVICE-UUID</string></dict></plist>";
    const std::string withStatus =
        R"({"upload": {"files": [{"name": "f", "local": "%UDID%/ab/ab01", "data": "stored"},
                                 {"name": "s", "local": "%UDID%/Status.plist", "data": )" +
        testing_support::JsonString(deviceStatus) + "}]}}";
    const std::string withoutStatus = R"({"upload": {"files": [{"name": "f", "local": "%UDID%/ab/ab01", "data": "stored"}]}})";
    struct Case {
        const char* name;
        std::string steps;
        int earlier;  // 1 an earlier backup is there (incremental), 2 only its Info.plist
        int result;
        std::string status;
        const char* full;  // what the status says of IsFullBackup
    } cases[] = {
        {"its own status, then success", withStatus + R"(, {"finish": {"ErrorCode": 0}})", 1, 0,
         "finished DEVICE-UUID", "None"},
        // The device's success is the finished state; the earlier backup's identity stays.
        {"no status of its own, then success", withoutStatus + R"(, {"finish": {"ErrorCode": 0}})", 1, 0,
         std::string("finished ") + kFixtureUuid, "False"},
        {"a first backup without a status of its own", withoutStatus + R"(, {"finish": {"ErrorCode": 0}})", 0, 0,
         "finished", "True"},
        // Without the last backup's status the device backs up everything: the mark says so.
        {"after a run that left no status, none of its own", withoutStatus + R"(, {"finish": {"ErrorCode": 0}})", 2,
         0, "finished", "True"},
        // The status it sent is not put in place: the device never said the backup was whole.
        {"its own status, then the connection drops", withStatus + R"(, {"close": true})", 1, -1,
         std::string("uploading ") + kFixtureUuid, "False"},
        {"an upload, then an error", withoutStatus + R"(, {"finish": {"ErrorCode": 105, "ErrorDescription": "full"}})",
         0, -105, "uploading", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator().ClearLog();
        TempDir data;
        // Midway the device reads the folder's status, as it stood before the run.
        const std::string udid = PlugScenario(
            R"([{"download": {"files": ["%UDID%/Status.plist"]}},
                {"message": ["DLMessageCreateDirectory", "%UDID%/ab"]}, )" +
                c.steps + "]",
            "Backup", kPhone);
        const wxString folder = data / wxString::FromUTF8(udid);
        std::string before;
        // The answer yes is set because an Info.plist in the folder brings up the incremental
        // question. With 2 the status is removed again, so that the folder looks like one whose
        // last run left none.
        if (c.earlier) {
            MakeFinishedBackup(folder);
            if (c.earlier == 2) {
                ASSERT_EQ(::unlink((folder + "/Status.plist").fn_str()), 0);
            }
            before = c.earlier == 1 ? ReadBytes(folder + "/Status.plist") : std::string();
            ui.answers = {wxYES};
        }
        EXPECT_EQ(Backup(udid, data), c.result) << EngineErrorString();
        const std::string status = StatusOf(folder);
        // Only as many characters as the case gives are compared: "finished" accepts any UUID
        // after it, "finished " with a UUID wants exactly that one.
        EXPECT_EQ(status.substr(0, c.status.size()), c.status) << status;
        EXPECT_EQ(StatusOf(folder, true), c.full);
        // The file in which the device's status waits for the verdict has to be gone after every
        // outcome, after success as well as after an error.
        EXPECT_FALSE(Exists(mb2_pending_status_path(data.Path().ToStdString(), udid)));
        EXPECT_EQ(ReadBytes(folder + "/ab/ab01"), "stored");

        const auto log = Simulator().Log();
        // This is the engine's answer to the device's request for Status.plist. By then the folder
        // already carries the mark of the running backup, yet the device must get the bytes from
        // before the run, or "no such file" where there were none.
        const auto* read = log.Find("mobilebackup2", "DownloadedFile");
        ASSERT_NE(read, nullptr);
        if (c.earlier == 1) {
            EXPECT_EQ(engine_tests::DictInt(read->body, "code"), 0);
            plist_t sent = plist_dict_get_item(read->body, "data");
            char* bytes = nullptr;
            uint64_t length = 0;
            // libplist hands out a copy of the data that the caller has to free. When the node is
            // absent or of another type, bytes stays null and an empty text is compared; free
            // accepts the null.
            if (sent && plist_get_node_type(sent) == PLIST_DATA) plist_get_data_val(sent, &bytes, &length);
            EXPECT_EQ(std::string(bytes ? bytes : "", size_t(length)), before);
            free(bytes);
        } else {
            EXPECT_EQ(DictString(read->body, "error"), std::strerror(ENOENT));
        }
    }
}

// Whatever file message names the backup's Status.plist reaches the device's own copy of it, and
// nothing the device lists or removes is ours; a status the device removed again is not replaced
// by the earlier backup's identity.
TEST_F(BackupEngineTest, EveryFileMessageOfTheDeviceSeesItsOwnStatusPlist) {
    const std::string deviceStatus =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SnapshotState</key><string>finished</string>"
        "<key>UUID</key><string>DEVICE-UUID</string></dict></plist>";
    const std::string upload = R"({"upload": {"files": [{"name": "s", "local": "%UDID%/Status.plist", "data": )" +
                               testing_support::JsonString(deviceStatus) + "}]}}";
    TempDir data;
    // The order of the script is what counts. The device lists the folder, uploads a status,
    // copies it, moves it away, uploads it again, removes it and lists once more. At the success
    // there is then no status of its own, though the device has handled one twice.
    const std::string udid = PlugScenario(
        R"([{"message": ["DLContentsOfDirectory", "%UDID%"]}, )" + upload +
            R"(, {"message": ["DLMessageCopyItem", "%UDID%/Status.plist", "%UDID%/copy.plist"]},
                {"message": ["DLMessageMoveFiles", {"%UDID%/Status.plist": "%UDID%/moved.plist"}, {}, 50.0]}, )" +
            upload + R"(, {"message": ["DLMessageRemoveFiles", ["%UDID%/Status.plist"], {}, 60.0]},
                {"message": ["DLContentsOfDirectory", "%UDID%"]}, {"finish": {"ErrorCode": 0}}])",
        "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    MakeFinishedBackup(folder);
    const std::string before = ReadBytes(folder + "/Status.plist");
    ui.answers = {wxYES};
    EXPECT_EQ(Backup(udid, data), 0) << EngineErrorString();

    EXPECT_EQ(ReadBytes(folder + "/copy.plist"), deviceStatus);
    EXPECT_EQ(ReadBytes(folder + "/moved.plist"), deviceStatus);
    const std::string status = StatusOf(folder);
    EXPECT_EQ(status.rfind("finished ", 0), 0u) << status;
    // The final status is a new one. The earlier UUID would claim an identity the device removed,
    // and the device's own went with the removed file.
    EXPECT_EQ(status.find(kFixtureUuid), std::string::npos) << status;
    EXPECT_EQ(status.find("DEVICE-UUID"), std::string::npos) << status;
    EXPECT_FALSE(Exists(mb2_pending_status_path(data.Path().ToStdString(), udid)));

    // The listings: first the earlier status as it stood, at the end none; never a file of ours.
    const auto log = Simulator().Log();
    // These are handles taken out of the log's replies, so log stays in a variable for as long as
    // they are used.
    std::vector<plist_t> listings;
    for (const auto& reply : engine_tests::StatusResponses(log))
        if (reply.message == "DLContentsOfDirectory") listings.push_back(reply.value);
    ASSERT_EQ(listings.size(), 2u);
    plist_t first = plist_dict_get_item(listings[0], "Status.plist");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine_tests::DictInt(first, "DLFileSize"), int64_t(before.size()));
    EXPECT_EQ(plist_dict_get_item(listings[1], "Status.plist"), nullptr);
    for (plist_t listing : listings) {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(listing, &iter);
        // Each key is a copy that libplist leaves to the caller. The loop's last part frees it
        // after every round, and the break at the end happens with a null key, which needs no
        // free. The iterator itself is released after the loop.
        for (char* key = nullptr; iter; free(key)) {
            key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(listing, iter, &key, &value);
            if (!key) break;
            EXPECT_EQ(std::string(key).find("morvath"), std::string::npos) << key;
        }
        free(iter);
    }
}

// A device that makes a folder, then refuses the backup: nothing of its own reaches the backup.
const char* const kLockedAfterAFolder =
    R"([{"message": ["DLMessageCreateDirectory", "%UDID%/ab"]},
        {"finish": {"ErrorCode": 208, "ErrorDescription": "The device is locked"}}])";

// The run has already written its Info.plist and its mark when the device refuses. As the device
// has made no more than an empty folder, both are undone: an earlier backup gets its files back
// byte for byte, and a first one is left without either. The result is the device's code 208 with
// a minus sign.
TEST_F(BackupEngineTest, ARunThatFailsBeforeTheDeviceChangedAnythingLeavesTheFolderAsItWas) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "incremental" : "first");
        TempDir data;
        const std::string udid = PlugScenario(kLockedAfterAFolder, "Backup", kPhone);
        const wxString folder = data / wxString::FromUTF8(udid);
        std::string info, status;
        if (earlier) {
            info = MakeFinishedBackup(folder);
            status = ReadBytes(folder + "/Status.plist");
            ui.answers = {wxYES};
        }
        EXPECT_EQ(Backup(udid, data), -208);
        if (earlier) {
            EXPECT_EQ(ReadBytes(folder + "/Info.plist"), info);
            EXPECT_EQ(ReadBytes(folder + "/Status.plist"), status);
            EXPECT_FALSE(Exists(mb2_pending_status_path(data.Path().ToStdString(), udid)));
        } else {
            // Only the empty folder the device made is left of it.
            EXPECT_FALSE(Exists((folder + "/Info.plist").ToStdString()));
            EXPECT_FALSE(Exists((folder + "/Status.plist").ToStdString()));
        }
    }
}

// The folder's Info.plist and Status.plist are put back should the run fail: one that can't be
// read whole stops the run before anything changes, and a crafted one is never handed to libplist.
TEST_F(BackupEngineTest, AnIndexFileThatCantBeReadWholeStopsTheRunBeforeAnythingChanges) {
    enum class Change { TooLarge, NestedDeep, Link };
    // A null error means that the run goes ahead and the device refuses it with 208. That is the
    // nested file: its size is within the limit and its bytes can be read and put back, so it
    // doesn't stop the run.
    const struct {
        const char* name;
        const char* file;  // what is changed in the earlier backup
        Change change;
        const char* error;  // the run's error, none when the device refuses it
    } cases[] = {
        {"Info.plist too large", "Info.plist", Change::TooLarge,
         "is larger than any device writes; the backup folder was left as it is."},
        {"Status.plist too large", "Status.plist", Change::TooLarge,
         "is larger than any device writes; the backup folder was left as it is."},
        {"Status.plist nested deep", "Status.plist", Change::NestedDeep, nullptr},
        // A link is opened without following it: it can't be read, which is not its absence.
        {"Info.plist a link", "Info.plist", Change::Link, "; the backup folder was left as it is."},
        {"Status.plist a link", "Status.plist", Change::Link, "; the backup folder was left as it is."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data, outside;
        const std::string udid = PlugScenario(kLockedAfterAFolder, "Backup", kPhone);
        const wxString folder = data / wxString::FromUTF8(udid);
        MakeFinishedBackup(folder);
        const wxString changed = folder + "/" + c.file;
        if (c.change == Change::NestedDeep) {
            // 20000 arrays are opened and not closed. A parser that calls itself for every level
            // could run out of stack on it, so the test passes only if the depth is noticed
            // beforehand.
            std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
            for (int i = 0; i < 20000; ++i) deep += "<array>";
            ASSERT_TRUE(WriteBytes(changed, deep + "</plist>\n"));
        }
        const wxString target = outside / c.file;
        // The real file moves out of the backup and a link takes its place. ReadBytes follows the
        // link, so the contents can still be compared after the run, while lstat below looks at
        // the link itself to see that it wasn't replaced by a file.
        if (c.change == Change::Link) {
            ASSERT_EQ(std::rename(changed.fn_str(), target.fn_str()), 0);
            ASSERT_EQ(::symlink(target.fn_str(), changed.fn_str()), 0);
        }
        const std::string info = ReadBytes(folder + "/Info.plist");
        const std::string status = ReadBytes(folder + "/Status.plist");
        PlistFileLimits limits;
        // The limit for the one file is lowered to 16 bytes, so its ordinary contents are already
        // too large and no huge file has to be written.
        if (c.change == Change::TooLarge) (std::string(c.file) == "Info.plist" ? limits.info : limits.status) = 16;
        ASSERT_TRUE(Simulator().ClearLog());  // of the cases before
        // The limits are shared by the whole program. The call returns the former ones, which are
        // put back right after the run and before any check, so that later tests are not affected.
        const PlistFileLimits before = SetPlistFileLimits(limits);
        ui.answers = {wxYES};
        const int result = Backup(udid, data);
        SetPlistFileLimits(before);
        if (c.error) {
            EXPECT_EQ(result, EngineFailed);
            const std::string error = EngineErrorString();
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            if (c.change == Change::Link) {
                EXPECT_EQ(error.rfind("ERROR: Could not read \"" + changed.ToStdString() + "\": ", 0), 0u) << error;
            }
            // The device was never asked.
            for (const auto& entry : Simulator().Log().entries)
                EXPECT_FALSE(entry.service == "mobilebackup2" && entry.request == "Backup");
        } else {
            EXPECT_EQ(result, -208);
        }
        EXPECT_EQ(ReadBytes(folder + "/Info.plist"), info);
        EXPECT_EQ(ReadBytes(folder + "/Status.plist"), status);
        if (c.change == Change::Link) {
            struct stat link;
            EXPECT_TRUE(::lstat(changed.fn_str(), &link) == 0 && S_ISLNK(link.st_mode));
        }
        EXPECT_FALSE(Exists(mb2_pending_status_path(data.Path().ToStdString(), udid)));
    }
}

// idevicebackup2 leaves a lost incremental backup with its new Info.plist and index beside the
// earlier backup's finished Status.plist: the loader must not take that for a finished backup.
TEST_F(BackupEngineTest, AnIncrementalBackupIdevicebackup2LostIsLoadedAsInterrupted) {
    // The test needs the real tool and is skipped where the shell can't find it.
    if (std::system("command -v idevicebackup2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "idevicebackup2 is not installed";
    TempDir source, data;
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.productVersion = "16.5";
    std::string reason;
    ASSERT_TRUE(testing_support::WriteBackupFixture(source.Path(), spec, &reason)) << reason;
    const std::string udid = PlugScenario(
        R"([{"upload": {"files": [{"name": "m", "local": "%UDID%/Manifest.db", "path": )" +
            testing_support::JsonString((source / "Manifest.db").ToStdString()) + R"(}]}}, {"close": true}])",
        "Backup", kPhone);
    const wxString folder = data / wxString::FromUTF8(udid);
    // The same fixture serves twice, as the earlier backup in the folder and as the source of the
    // new Manifest.db that the device uploads before it drops the connection.
    ASSERT_TRUE(testing_support::WriteBackupFixture(folder, spec, &reason)) << reason;
    const std::string status = ReadBytes(folder + "/Status.plist");
    // The earlier backup finished two days ago.
    const wxDateTime then = wxDateTime::Now() - wxTimeSpan::Days(2);
    // The status is moved back two days, so that what the lost run writes now is plainly newer
    // than the status it leaves behind.
    ASSERT_TRUE(wxFileName(folder + "/Status.plist").SetTimes(&then, &then, nullptr));

    const std::string command = "idevicebackup2 -u " + udid + " backup " + data.Path().ToStdString() + " >/dev/null 2>&1";
    // The tool has to fail for this test to mean anything, and the log has to show that it had got
    // as far as the Backup request. The unchanged status then still says "finished", so the loader
    // must notice the interruption by other signs.
    EXPECT_NE(std::system(command.c_str()), 0);
    ASSERT_NE(Simulator().Log().Find("mobilebackup2", "Backup"), nullptr);
    EXPECT_EQ(ReadBytes(folder + "/Status.plist"), status);  // what idevicebackup2 left

    RecordingUi quiet;
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    ASSERT_TRUE(backup.LoadBackupInfo()) << backup.m_errorText;
    EXPECT_EQ(backup.m_runState, CBackupDeviceInfo::RunState::Interrupted);
    EXPECT_TRUE(backup.m_errorText.StartsWith("Found a backup in:\n" + folder + "\nBut its last backup did not finish"))
        << backup.m_errorText;
}

// Every file below folder with its bytes: a restore must leave the restored backup as it was.
std::vector<std::pair<std::string, std::string>> Contents(const wxString& folder) {
    // Each entry pairs a line of path, size and modification time with the file's bytes. The time
    // in whole seconds is there to catch a file that was rewritten with the same contents. The
    // path ends at the first blank of the line.
    std::vector<std::pair<std::string, std::string>> files;
    std::string out;
    testing_support::RunPython(R"(
import os, sys
for root, dirs, names in sorted(os.walk(sys.argv[1])):
    for name in sorted(names):
        path = os.path.join(root, name)
        print(os.path.relpath(path, sys.argv[1]), os.path.getsize(path), int(os.path.getmtime(path)))
)",
                               {folder.ToStdString()}, &out);
    for (size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = out.substr(at, next - at);
        files.push_back({line, ReadBytes(folder + "/" + wxString::FromUTF8(line.substr(0, line.find(' '))))});
    }
    return files;
}

// Adds a backup to restore. Its identifier SRC-DEVICE differs from the UDID of the device plugged
// in, so a test can tell target and source apart in the request and in the paths the device names.
class RestoreEngineTest : public BackupEngineTest {
protected:
    // The backup to restore, its device's identifier "SRC-DEVICE".
    void MakeBackup(bool complete = true) {
        auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
        spec.productVersion = "16.5";
        spec.complete = complete;
        // Tests insert keys into Info.plist with plain string operations, which a binary property
        // list would not allow.
        spec.binaryPlists = false;  // tests edit Info.plist as text
        std::string reason;
        ASSERT_TRUE(testing_support::WriteBackupFixture(m_backup->Path(), spec, &reason)) << reason;
        const auto& file = spec.files[2];  // sms.db
        ASSERT_FALSE(file.folder);
        const wxString stored = testing_support::StoredFilePath(m_backup->Path(), spec.layout, file.domain, file.path);
        // Cuts the backup's folder and the slash after it, leaving the path as the device names it
        // below SRC-DEVICE. The other name, domain and path, is the one that error messages show
        // to the user.
        m_stored = stored.Mid(m_backup->Path().length() + 1).ToStdString();
        m_storedName = file.domain + "/" + file.path;
    }

    int Restore(const std::string& udid, int flags, const char* password) {
        const std::string folder = m_backup->Path().ToStdString();
        // Mode 1 is a restore. The folder is passed twice, as the place of the stored files and as
        // the place of the index, which means the whole backup; a partial restore passes two
        // different folders.
        return RunBackupEngine(udid.c_str(), "SRC-DEVICE", folder.c_str(), folder.c_str(), 1, flags, password,
                               nullptr, true);
    }

    // Held by pointer so that a test with several cases can replace it with a fresh folder. After
    // that MakeBackup has to run again, because the two names below belong to the backup it
    // writes.
    std::unique_ptr<TempDir> m_backup = std::make_unique<TempDir>();
    std::string m_stored;      // a stored file's path below the backup ("xx/id")
    std::string m_storedName;  // its domain and path
};

TEST_F(RestoreEngineTest, ARestoreSendsTheOptionsOfItsFlagsAndTheBackupsFiles) {
    MakeBackup();
    const auto before = Contents(m_backup->Path());
    ASSERT_FALSE(before.empty());
    // The device first fetches two files, then makes a folder, uploads a file and removes
    // Manifest.db, all under the name of the backup. The requests must succeed from the device's
    // point of view without reaching the backup itself.
    const std::string steps = R"([{"download": {"files": ["SRC-DEVICE/)" + m_stored +
                              R"(", "SRC-DEVICE/Manifest.db"], "progress": 40.0}},
        {"message": ["DLMessageCreateDirectory", "SRC-DEVICE/Snapshot"]},
        {"upload": {"files": [{"name": "x", "local": "SRC-DEVICE/Snapshot/x", "data": "from the device"}]}},
        {"message": ["DLMessageRemoveItems", ["SRC-DEVICE/Manifest.db"], {}, {"$real": 60.0}]},
        {"finish": {"ErrorCode": 0}}])";
    struct Case {
        int flags;
        const char* password;
        std::vector<std::pair<std::string, bool>> options;
    };
    // The number of options is compared as well as their values. With flags 0 there are four. With
    // 0x3E there are three and the password, so RestoreShouldReboot and RestoreDontCopyBackup are
    // left out there and not sent as false.
    const std::vector<Case> cases = {
        {0, nullptr,
         {{"RestoreSystemFiles", false}, {"RestoreShouldReboot", false}, {"RestoreDontCopyBackup", true},
          {"RestorePreserveSettings", true}}},
        {0x3E, "secret",
         {{"RestoreSystemFiles", true}, {"RestorePreserveSettings", false}, {"RemoveItemsNotRestored", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // State, log and posts are cleared for every case, because the error text, the request and
        // the first progress text are each read as if there had been a single run.
        EngineResetState();
        ASSERT_TRUE(Simulator().ClearLog());
        posts.clear();
        const std::string udid = PlugScenario(steps, "Restore");
        EXPECT_EQ(Restore(udid, c.flags, c.password), 0) << EngineErrorString();
        // Without "Applications" nothing is put on the device for reinstalling; the note stays.
        EXPECT_EQ(EngineErrorString(), "No Applications in Info.plist, skipping creation of RestoreApplications.plist\n");
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts[0].text, "Starting restore, please wait...\n");

        const auto log = Simulator().Log();
        const auto* request = log.Find("mobilebackup2", "Restore");
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->Field("TargetIdentifier"), udid);
        EXPECT_EQ(request->Field("SourceIdentifier"), "SRC-DEVICE");
        plist_t options = plist_dict_get_item(request->body, "Options");
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(plist_dict_get_size(options), c.options.size() + (c.password ? 1 : 0));
        for (const auto& [key, value] : c.options) {
            plist_t node = plist_dict_get_item(options, key.c_str());
            ASSERT_NE(node, nullptr) << key;
            uint8_t flag = 2;
            plist_get_bool_val(node, &flag);
            EXPECT_EQ(flag != 0, value) << key;
        }
        // DictString gives an empty text for a key that isn't there, so this line also proves that
        // no password is sent when none was given.
        EXPECT_EQ(DictString(options, "Password"), c.password ? c.password : "");

        // The device got the backup's files; nothing it asked changed the backup.
        std::vector<std::string> sent;
        for (const auto& entry : log.entries)
            if (entry.request == "DownloadedFile") sent.push_back(DictString(entry.body, "path"));
        EXPECT_EQ(sent, (std::vector<std::string>{"SRC-DEVICE/" + m_stored, "SRC-DEVICE/Manifest.db"}));
        // Compared with the times included, so a file that was written again with equal bytes
        // would fail here too.
        EXPECT_EQ(Contents(m_backup->Path()), before);
    }
}

// A restore holds the device's sync lock as a backup does, and sends only what the backup's index
// describes: a stored file not as its index says stops it before the device is asked anything.
TEST_F(RestoreEngineTest, TheSyncLockIsHeldAndAFileNotAsItsIndexSaysStopsTheRestoreBeforeItsRequest) {
    struct Case {
        const char* name;
        int damage;  // 0 none, 1 cut short, 2 removed, 3 grown, 4 a link to a right-sized copy
        std::string text;
    };
    // The texts are what follows the file's name in the message. The cut file holds "cut", hence 3
    // bytes. The link leads to a copy with the right size and contents, so it is caught only by
    // looking at the kind of file and not just at its length.
    const std::vector<Case> cases = {
        {"whole", 0, ""},
        {"cut short", 1, "\" has 3 bytes, its index says "},
        {"missing", 2, "\" is missing.\n"},
        {"grown", 3, "\" has "},
        {"a link", 4, "\" is not a regular file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineResetState();
        ASSERT_TRUE(Simulator().ClearLog());
        // Every case damages its backup, so each one begins with a new folder. The stored file's
        // name is taken from the backup MakeBackup has just written.
        m_backup = std::make_unique<TempDir>();
        MakeBackup();
        const wxString stored = *m_backup / wxString::FromUTF8(m_stored);
        const std::string bytes = ReadBytes(stored);
        ASSERT_FALSE(bytes.empty());
        if (c.damage == 1) {
            ASSERT_TRUE(WriteBytes(stored, "cut"));
        }
        if (c.damage == 2 || c.damage == 4) {
            // For the link the file has to go as well, because symlink fails when the name is
            // already taken.
            ASSERT_EQ(::unlink(stored.fn_str()), 0);
        }
        if (c.damage == 3) {
            ASSERT_TRUE(WriteBytes(stored, bytes + "x"));
        }
        if (c.damage == 4) {
            const wxString copy = *m_backup / "copy";
            ASSERT_TRUE(WriteBytes(copy, bytes));
            ASSERT_EQ(::symlink(copy.fn_str(), stored.fn_str()), 0);
        }
        const std::string udid = PlugScenario(R"([{"download": {"files": ["SRC-DEVICE/)" + m_stored +
                                                  R"(", "SRC-DEVICE/Manifest.db"], "progress": 40.0}},
            {"download": {"files": ["SRC-DEVICE/Manifest.plist"]}}, {"finish": {"ErrorCode": 0}}])",
                                              "Restore");
        const int result = Restore(udid, 0x12, nullptr);
        const auto log = Simulator().Log();
        std::vector<std::string> sent;
        for (const auto& entry : log.entries)
            if (entry.request == "DownloadedFile") sent.push_back(DictString(entry.body, "path"));
        EXPECT_EQ(testing_support::OpenSimulatedHandles(Simulator(), udid), 0u);
        if (!c.damage) {
            EXPECT_EQ(result, 0) << EngineErrorString();
            // The script asks for the stored file, Manifest.db and Manifest.plist, and an
            // undamaged backup delivers these three.
            EXPECT_EQ(sent.size(), 3u);
            EXPECT_EQ(Posted(), (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart",
                                                          "com.apple.itunes-mobdev.syncLockRequest",
                                                          "com.apple.itunes-mobdev.syncDidStart",
                                                          "com.apple.itunes-mobdev.syncDidFinish"}));
            EXPECT_EQ(log.Count("afc", "FileLock"), 2u);
            continue;
        }
        EXPECT_EQ(result, -1);
        const std::string text = EngineErrorString();
        // The message must begin with the file's domain and path, not with the name it is stored
        // under, so that the user can recognise it.
        EXPECT_EQ(text.rfind("ERROR: Restore stopped: the backup's file \"" + m_storedName + c.text, 0), 0u) << text;
        // Checked before the request: the device got no request, no file and no lock.
        EXPECT_EQ(log.Find("mobilebackup2", "Restore"), nullptr);
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(log.Count("afc", "FileLock"), 0u);
    }
}

TEST_F(RestoreEngineTest, TheBackupsAppsArePutOnTheDeviceForReinstalling) {
    struct Case {
        const char* name;
        std::string applications;  // Info.plist's "Applications" value
        std::string expected;      // its keys as the device gets them
    };
    const std::vector<Case> cases = {
        {"two apps", "<dict><key>com.example.a</key><dict><key>ApplicationSINF</key><data>AAEC</data></dict>"
                     "<key>com.example.b</key><dict/></dict>",
         "com.example.a,com.example.b"},
        {"none", "<dict/>", ""},
    };
    // One device for both: the second restore finds the folder the first one made, and replaces its list.
    const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Restore");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineResetState();
        m_backup = std::make_unique<TempDir>();
        MakeBackup();
        std::string info = ReadBytes(*m_backup / "Info.plist");
        // The last closing tag is that of the outermost dictionary. Inserting in front of it makes
        // Applications a key of the top level.
        const size_t end = info.rfind("</dict>");
        ASSERT_NE(end, std::string::npos);
        info.insert(end, "<key>Applications</key>" + c.applications);
        ASSERT_TRUE(WriteBytes(*m_backup / "Info.plist", info));
        EXPECT_EQ(Restore(udid, 0x12, nullptr), 0) << EngineErrorString();
        EXPECT_EQ(EngineErrorString(), "");
        const auto written = testing_support::ReadSimulatedFile(Simulator(), udid, "media",
                                                                "/iTunesRestore/RestoreApplications.plist");
        ASSERT_TRUE(written.exists);
        std::string out;
        // The list read from the device is saved as a local file so that Python can parse it. The
        // restore is over by then, so the extra file in the backup's folder disturbs nothing.
        const std::string plist = (*m_backup / "restore.plist").ToStdString();
        ASSERT_TRUE(WriteBytes(plist, written.data));
        // Joining the loaded dictionary yields its keys in the order of the file. An empty
        // dictionary gives an empty line, which is how "written but empty" differs from a file
        // that doesn't exist.
        ASSERT_EQ(testing_support::RunPython("import plistlib, sys\n"
                                             "print(','.join(plistlib.load(open(sys.argv[1], 'rb'))))",
                                             {plist}, &out),
                  0)
            << out;
        EXPECT_EQ(out, c.expected + "\n");
    }
}

TEST_F(RestoreEngineTest, ABackupThatCantBeRestoredIsRefusedBeforeAnyRequest) {
    struct Case {
        const char* name;
        bool complete;
        const char* remove;  // a file taken from the backup
        std::string text;
    };
    // The text of a case is used only where no file is removed. For the other two it is put
    // together below, since it names the folder, which changes with each case, and the file.
    const std::vector<Case> cases = {
        {"unfinished", false, nullptr, "ERROR: Cannot ensure we restore from a successful backup. Aborting.\n"},
        {"no Info.plist", true, "Info.plist", ""},
        {"no Manifest.plist", true, "Manifest.plist", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineResetState();
        ASSERT_TRUE(Simulator().ClearLog());
        m_backup = std::make_unique<TempDir>();
        MakeBackup(c.complete);
        if (c.remove) {
            ASSERT_EQ(::unlink((*m_backup / c.remove).fn_str()), 0);
        }
        const std::string udid = PlugScenario(R"([{"finish": {"ErrorCode": 0}}])", "Restore");
        EXPECT_EQ(Restore(udid, 0x12, nullptr), -1);
        const std::string folder = m_backup->Path().ToStdString();
        const std::string text =
            c.remove ? "ERROR: Backup directory \"" + folder + "\" is invalid. No " + c.remove + " found for UDID SRC-DEVICE.\n"
                     : c.text;
        EXPECT_EQ(EngineErrorString(), text);
        EXPECT_EQ(Simulator().Log().Find("mobilebackup2", "Restore"), nullptr);
    }
}

TEST_F(RestoreEngineTest, APartialRestoreSendsOnlyTheFilesItsIndexNames) {
    MakeBackup();
    // The lists of a restore of the notes alone: their index names nothing else.
    auto notes = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    notes.productVersion = "16.5";
    // Keeps the entries below Library/Notes and the folder Library that they need as a parent.
    // Three entries must remain, which the ASSERT checks, so a change to the sample is noticed
    // here and not later in the transfer.
    notes.files.erase(std::remove_if(notes.files.begin(), notes.files.end(),
                                     [](const auto& file) { return file.path.rfind("Library/Notes", 0) != 0 &&
                                                                   file.path != "Library"; }),
                      notes.files.end());
    ASSERT_EQ(notes.files.size(), 3u);
    TempDir lists;
    std::string reason;
    ASSERT_TRUE(testing_support::WriteBackupFixture(lists.Path(), notes, &reason)) << reason;
    // The path is worked out from the full backup, as that is where the stored files come from.
    // The folder with the lists contributes nothing but its index.
    const std::string chosen = testing_support::StoredFilePath(m_backup->Path(), notes.layout, "HomeDomain",
                                                               "Library/Notes/readme.txt")
                                   .Mid(m_backup->Path().length() + 1)
                                   .ToStdString();
    // The device asks for both files although one was not chosen. The one outside the index is
    // answered with "No such file or directory", and the run as a whole still ends with 0.
    const std::string steps = R"([{"download": {"files": ["SRC-DEVICE/)" + chosen + R"(", "SRC-DEVICE/)" + m_stored +
                              R"("]}}, {"finish": {"ErrorCode": 0}}])";
    const std::string udid = PlugScenario(steps, "Restore");
    const std::string data = m_backup->Path().ToStdString(), folder = lists.Path().ToStdString();
    EXPECT_EQ(RunBackupEngine(udid.c_str(), "SRC-DEVICE", data.c_str(), folder.c_str(), 1, 0x12, nullptr, nullptr, true),
              0)
        << EngineErrorString();

    // The chosen file goes; sms.db, in the backup but not chosen, is as good as not there.
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& entry : Simulator().Log().entries)
        if (entry.request == "DownloadedFile")
            sent.push_back({DictString(entry.body, "path"), DictString(entry.body, "error")});
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {"SRC-DEVICE/" + chosen, ""}, {"SRC-DEVICE/" + m_stored, "No such file or directory"}}));
}

// Without a readable index nothing of a plain backup can be checked: neither a partial restore
// nor a whole one starts.
TEST_F(RestoreEngineTest, AnIndexThatCantBeReadStopsTheRestoreBeforeItsRequest) {
    for (const bool partial : {true, false}) {
        SCOPED_TRACE(partial ? "partial" : "whole");
        EngineResetState();
        ASSERT_TRUE(Simulator().ClearLog());
        m_backup = std::make_unique<TempDir>();
        MakeBackup();
        TempDir lists;
        if (partial) {
            std::string reason;
            auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
            spec.productVersion = "16.5";
            ASSERT_TRUE(testing_support::WriteBackupFixture(lists.Path(), spec, &reason)) << reason;
        }
        // The index that counts is the one in the folder given to the engine as the backup's: the
        // lists for a partial restore, the backup itself for a whole one. That is the Manifest.db
        // overwritten with 4096 letters x, which is no database.
        const wxString folder = partial ? lists.Path() : m_backup->Path();
        ASSERT_TRUE(WriteBytes(folder + "/Manifest.db", std::string(4096, 'x')));
        const std::string udid = PlugScenario(R"([{"download": {"files": ["SRC-DEVICE/)" + m_stored +
                                                  R"("]}}, {"finish": {"ErrorCode": 0}}])",
                                              "Restore");
        const std::string data = m_backup->Path().ToStdString(), backupFolder = folder.ToStdString();
        EXPECT_EQ(RunBackupEngine(udid.c_str(), "SRC-DEVICE", data.c_str(), backupFolder.c_str(), 1, 0x12, nullptr,
                                  nullptr, true),
                  -1);
        EXPECT_EQ(EngineErrorString().rfind("ERROR: Could not read the index of the files to restore: ", 0), 0u)
            << EngineErrorString();
        const auto log = Simulator().Log();
        EXPECT_EQ(log.Find("mobilebackup2", "Restore"), nullptr);
        EXPECT_EQ(log.Find("mobilebackup2", "DownloadedFile"), nullptr);
    }
}

// This computer's full disk is the cause the user reads, not the device's verdict on it (a device
// fails the backup with ErrorCode 1 and the text of the host's failure).
TEST_F(BackupEngineTest, ADiskFullHereIsToldAsTheCause) {
    TempDir data;
    // Mounting needs rights that an ordinary user lacks, so the test is skipped where the call
    // fails. The file system holds 256 KiB, a quarter of the 1 MiB the device uploads.
    if (::mount("tmpfs", data.Path().fn_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs: " << errno;
    // Declared after data, the guard is destroyed before it. The file system is therefore gone by
    // the time the temporary folder is removed, also when a check ends the test early.
    struct Unmount {
        wxString at;
        ~Unmount() { ::umount(at.fn_str()); }
    } unmount{data.Path()};
    // The raw string has the delimiter js because the error text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    const std::string udid = PlugScenario(R"js([{"message": ["DLMessageCreateDirectory", "%UDID%/Snapshot"]},
        {"upload": {"files": [{"name": "f", "local": "%UDID%/Snapshot/big", "size": 1048576}]}},
        {"finish": {"ErrorCode": 1, "ErrorDescription": "No space left on device (-15)"}}])js");
    // The number doesn't show whose error it is, since the device's ErrorCode 1 would give -1 too.
    // The text does: it starts with the failed write, names the system's reason and has nothing of
    // the device's code.
    EXPECT_EQ(Backup(udid, data), -1);
    const std::string text = EngineErrorString();
    EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
    EXPECT_EQ(text.find("Error Code"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("Error writing '", 0), 0u) << text;
    // The device was told, and its verdict came.
    bool told = false;
    // Any status other than 0 among the engine's replies shows that the failed write was reported
    // to the device and not kept quiet.
    for (const auto& reply : engine_tests::StatusResponses(Simulator().Log())) told |= reply.code != 0;
    EXPECT_TRUE(told);
}

// A cancel on the device brings no verdict: the text says the device cancelled the run.
TEST_F(RestoreEngineTest, ARunTheDeviceCancelsSaysSo) {
    // After the cancel the device pauses for 1.5 s, so the notification has arrived when its next
    // message comes. That message is one the engine doesn't know, and a finish with 0 follows it;
    // neither may take the place of the cancel as the reason of the end.
    const std::string steps = R"([{"message": ["DLMessageCreateDirectory", "%UDID%/x"]},
        {"notify": "com.apple.itunes-client.syncCancelRequest"}, {"sleep": 1.5},
        {"message": ["DLMessageNoSuchThing"]}, {"finish": {"ErrorCode": 0}}])";
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "backup" : "restore");
        EngineResetState();
        TempDir data;
        MakeBackup();
        const std::string udid = PlugScenario(steps, backup ? "Backup" : "Restore");
        EXPECT_EQ(backup ? Backup(udid, data) : Restore(udid, 0x12, nullptr), -1);
        EXPECT_EQ(EngineErrorString(), backup ? "ERROR: The device cancelled the backup.\n"
                                              : "ERROR: The device cancelled the restore.\n");
    }
}

TEST_F(RestoreEngineTest, TheScratchFolderGoesHoweverDeepTheDeviceNestedIt) {
    MakeBackup();
    // Each path the device names stays within the system's limit; moving one deep folder into
    // another nests the tree past it.
    std::string deep;
    // Twelve names of 250 letters with their slashes make 3012 characters, and each single name
    // stays below the usual 255. Once B lies at the bottom of A, its deepest file is more than
    // 6000 characters away from the top, so a removal that works with whole paths would fail on
    // it.
    for (int i = 0; i < 12; ++i) deep += "/" + std::string(250, 'n');
    const std::string steps = R"([{"message": ["DLMessageCreateDirectory", "SRC-DEVICE/A)" + deep + R"("]},
        {"message": ["DLMessageCreateDirectory", "SRC-DEVICE/B)" + deep + R"("]},
        {"upload": {"files": [{"name": "x", "local": "SRC-DEVICE/B)" + deep + R"(/x", "data": "deep"}]}},
        {"message": ["DLMessageMoveItems", {"SRC-DEVICE/B": "SRC-DEVICE/A)" + deep + R"(/B"}, {}, {"$real": 50.0}]},
        {"finish": {"ErrorCode": 0}}])";
    // The program's temporary folder apart from the system's.
    TempDir system, configured;
    const wxString run = configured / "run";
    ASSERT_TRUE(wxFileName::Mkdir(run));
    const wxString savedTemp = wxGetApp().m_tempFolder;
    wxString savedTmpdir;
    // The result tells an unset variable from an empty one, so that afterwards it is either set to
    // its old value or unset again.
    const bool hadTmpdir = wxGetEnv("TMPDIR", &savedTmpdir);
    // Both places are changed to see which one is used. They belong to the whole program and are
    // put back right after the run, before the checks.
    wxGetApp().m_tempFolder = run;
    wxSetEnv("TMPDIR", system.Path());

    const std::string udid = PlugScenario(steps, "Restore");
    EXPECT_EQ(Restore(udid, 0x12, nullptr), 0) << EngineErrorString();
    wxGetApp().m_tempFolder = savedTemp;
    if (hadTmpdir)
        wxSetEnv("TMPDIR", savedTmpdir);
    else
        wxUnsetEnv("TMPDIR");

    const auto replies = engine_tests::StatusResponses(Simulator().Log());
    // One reply for each of the two folders, the upload and the move. All must be 0: had the move
    // been refused, the tree would not be deep enough to test anything.
    ASSERT_EQ(replies.size(), 4u);
    for (const auto& reply : replies) EXPECT_EQ(reply.code, 0) << reply.message << ": " << reply.text;
    EXPECT_EQ(testing_support::TreeSnapshot(system.Path()), (std::map<std::string, std::string>{}));
    // The folder given as the temporary one is still there and empty, so the scratch folder was
    // removed without its parent. The system's folder was left unused or clean.
    EXPECT_EQ(testing_support::TreeSnapshot(configured.Path()), (std::map<std::string, std::string>{{"run", "dir"}}));
}

class EncryptionEngineTest : public BackupEngineTest {
protected:
    // Asks the device itself over a lockdown session of its own, so the answer doesn't depend on
    // what the engine believes. Each failure along the way reads as false. The value, the client
    // and the device are released in the reverse order of their making.
    bool WillEncrypt(const std::string& udid) {
        idevice_t device = nullptr;
        if (idevice_new_with_options(&device, udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) return false;
        lockdownd_client_t client = nullptr;
        bool on = false;
        if (lockdownd_client_new_with_handshake(device, &client, "Tolvane") == LOCKDOWN_E_SUCCESS) {
            plist_t value = nullptr;
            lockdownd_get_value(client, "com.apple.mobile.backup", "WillEncrypt", &value);
            uint8_t flag = 0;
            // The type is checked first, as the value may be absent or something other than a
            // boolean; flag then stays 0.
            if (value && plist_get_node_type(value) == PLIST_BOOLEAN) plist_get_bool_val(value, &flag);
            on = flag != 0;
            if (value) plist_free(value);
            lockdownd_client_free(client);
        }
        idevice_free(device);
        return on;
    }
};

TEST_F(EncryptionEngineTest, SwitchingEncryptionOnAndOffAsksForThePasscodeWhereTheUserSeesIt) {
    // The device says that a passcode is set, which is what brings up the request to enter it. The
    // script is empty because a change of the password runs no backup or restore steps.
    const std::string udid = PlugScenario("[]", "None", R"("diagnostics": {"MobileGestalt": {"PasswordConfigured": true}},
        "domains": {"com.apple.mobile.backup": {"WillEncrypt": false}})");
    EXPECT_EQ(ChangeBackupEncryption(udid.c_str(), true, nullptr, "new secret", nullptr), 0) << EngineErrorString();
    EXPECT_TRUE(WillEncrypt(udid));
    EXPECT_EQ(ChangeBackupEncryption(udid.c_str(), false, "new secret", nullptr, nullptr), 0) << EngineErrorString();
    EXPECT_FALSE(WillEncrypt(udid));

    // Each switch opens one progress dialog of its own, and the request for the passcode must
    // appear there. The job's progress sink stays silent, since no job's dialog is open for it.
    ASSERT_EQ(ui.progress.size(), 2u);
    EXPECT_EQ(ui.progress[0].title, "Enable Backup Encryption");
    const auto& on = ui.progress[0].messages;
    const auto& off = ui.progress[1].messages;
    EXPECT_NE(std::find(on.begin(), on.end(),
                        "Please confirm enabling the backup encryption by entering the passcode on the device.\n"),
              on.end());
    EXPECT_NE(std::find(off.begin(), off.end(),
                        "Please confirm disabling the backup encryption by entering the passcode on the device.\n"),
              off.end());
    EXPECT_TRUE(posts.empty());  // nothing goes to a job's progress dialog

    const auto log = Simulator().Log();
    // The pointers lead into log.entries, so log has to stay alive and unchanged while they are
    // used.
    std::vector<const testing_support::SimulatorRequest*> changes;
    for (const auto& entry : log.entries)
        if (entry.service == "mobilebackup2" && entry.request == "ChangePassword") changes.push_back(&entry);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]->Field("TargetIdentifier"), udid);
    EXPECT_EQ(changes[0]->Field("NewPassword"), "new secret");
    // Switching on sends the new password alone and switching off the old one alone. The device
    // tells the two apart by which key is there, so an empty entry for the other must not be sent.
    EXPECT_EQ(plist_dict_get_item(changes[0]->body, "OldPassword"), nullptr);
    EXPECT_EQ(changes[1]->Field("OldPassword"), "new secret");
    EXPECT_EQ(plist_dict_get_item(changes[1]->body, "NewPassword"), nullptr);
}

TEST_F(EncryptionEngineTest, SwitchesThatCantBeMadeSendNothing) {
    struct Case {
        const char* name;
        bool willEncrypt;
        int flags;
        const char* password;
        const char* newPassword;
        std::string text;
    };
    // The first three are refused with a text, either because the device is already in the wanted
    // state or because the new password is not given. Switching off without any password fails as
    // well, but with an empty text.
    const std::vector<Case> cases = {
        {"already on", true, BACKUP_FLAG_ENCRYPTION_ON, nullptr, "pw", "ERROR: Backup encryption is already enabled. Aborting.\n"},
        {"no new password", false, BACKUP_FLAG_ENCRYPTION_ON, nullptr, nullptr, "No backup password given. Aborting.\n"},
        {"not on", false, BACKUP_FLAG_ENCRYPTION_OFF, "pw", nullptr, "ERROR: Backup encryption is not enabled. Aborting.\n"},
        {"no password at all", true, BACKUP_FLAG_ENCRYPTION_OFF, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string udid = PlugScenario(
            "[]", "None",
            std::string(R"("domains": {"com.apple.mobile.backup": {"WillEncrypt": )") + (c.willEncrypt ? "true" : "false") + "}}",
            "12.4");
        // Mode 5 is the change of the encryption, which works without a source, a data folder or a
        // backup folder, so these are null.
        EXPECT_EQ(RunBackupEngine(udid.c_str(), nullptr, nullptr, nullptr, 5, c.flags, c.password, c.newPassword, false), -1);
        EXPECT_EQ(EngineErrorString(), c.text);
        const auto log = Simulator().Log(true);
        EXPECT_EQ(log.Find("mobilebackup2", "ChangePassword"), nullptr);
    }
    // A device before iOS 13 is never asked for its passcode.
    const std::string udid = PlugScenario("[]", "None", R"("diagnostics": {"MobileGestalt": {"PasswordConfigured": true}})",
                                          "12.4");
    std::vector<wxString> status;
    // Here the texts go to the function passed in instead of a dialog. Exactly one is expected,
    // the success, so neither a passcode request nor any other notice may come before it.
    EXPECT_EQ(RunBackupEngineWithStatus(udid.c_str(), nullptr, nullptr, nullptr, 5, BACKUP_FLAG_ENCRYPTION_ON, nullptr,
                                        "pw", [&](const wxString& text, int) { status.push_back(text); }),
              0);
    EXPECT_EQ(Simulator().Log().Count("diagnostics_relay", "MobileGestalt"), 0u);
    EXPECT_EQ(status, std::vector<wxString>{"Backup encryption has been enabled successfully.\n"});
}

}  // namespace
