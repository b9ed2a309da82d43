// The simulated devices' own backups, made by the engine and by Debian's idevicebackup2 through the
// real device library, in the order devices send their messages: plain and encrypted, full and
// incremental, in the Manifest.mbdb (iOS 9) and Manifest.db (iOS 10+) layouts; the store then
// loads each one and finds the device's content in it byte for byte.
#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "tests/device/engine/EngineTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;
using engine_tests::Exists;

const char kSixS[] = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";     // tests/devices/iphone6s.json, iOS 9.3.5
const char kTwelve[] = "00008101-001A2B3C4D5E6F70";                  // tests/devices/iphone12.json, iOS 16.5

class DeviceBackupTest : public engine_tests::EngineTest {
protected:
    void TearDown() override {
        for (const auto& udid : m_shipped) Simulator().Unplug(udid);
        EngineTest::TearDown();
    }

    std::string PlugShipped(const std::string& file, const std::string& udid) {
        EXPECT_TRUE(Simulator().PlugFile(file)) << Simulator().Error();
        m_shipped.push_back(udid);
        return udid;
    }

    // A backup into data/udid by the engine or by idevicebackup2; true when it reported success.
    bool MakeBackup(bool tool, const std::string& udid, const TempDir& data, bool full = false) {
        const std::string folder = data.Path().ToStdString();
        if (!tool)
            return RunBackupEngine(udid.c_str(), udid.c_str(), folder.c_str(), (folder + "/" + udid).c_str(), 0, 0,
                                   nullptr, nullptr, false) == 0;
        std::vector<std::string> args = {"-u", udid, "backup"};
        if (full) args.push_back("--full");
        args.push_back(folder);
        return Tool(args) == 0;
    }

    // Runs idevicebackup2 with args; its exit code.
    int Tool(const std::vector<std::string>& args, std::string* output = nullptr) {
        std::vector<std::string> all = {"idevicebackup2"};
        all.insert(all.end(), args.begin(), args.end());
        return RunPython("import subprocess, sys\n"
                         "done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)\n"
                         "sys.stdout.write(done.stdout.decode('utf-8', 'replace'))\n"
                         "sys.exit(done.returncode)\n",
                         all, output);
    }

    // The device messages the host answered, in order, as the simulator logged them.
    std::vector<std::string> Answered() {
        std::vector<std::string> names;
        for (const auto& reply : engine_tests::StatusResponses(Simulator().Log())) names.push_back(reply.message);
        return names;
    }

    // What the device's last backup reported of itself.
    plist_t Made(const SimulatorLog& log) {
        const SimulatorRequest* made = nullptr;
        for (const auto& entry : log.entries)
            if (entry.service == "mobilebackup2" && entry.request == "BackupMade") made = &entry;
        return made ? made->body : nullptr;
    }

    // The backup in folder as the store loads it, its messages and prompts going to ui.
    static bool Load(CBackupDeviceInfo& backup, const wxString& folder, RecordingUi& ui) {
        backup.m_folder = folder;
        const auto progress = ui.CreateProgress("Loading", "", 100, nullptr, ui::ProgressOption::None);
        backup.m_progressDialog = progress.get();
        const bool loaded = backup.LoadBackupInfo();
        backup.m_progressDialog = nullptr;
        return loaded;
    }

    // iphone6s.json plugged, its backup encryption switched on with password when there is one.
    std::string PlugSixS(const char* password = nullptr) {
        const std::string udid = PlugShipped("iphone6s.json", kSixS);
        if (password) {
            EXPECT_EQ(ChangeBackupEncryption(udid.c_str(), true, nullptr, password, nullptr), 0) << EngineErrorString();
        }
        return udid;
    }

    // The backup in folder holds exactly what the device backs up: every folder, link and file,
    // each file's bytes (decrypted with password when it is encrypted).
    void ExpectHoldsTheDevice(const wxString& folder, const std::string& udid, const char* password = nullptr) {
        const auto items = SimulatedBackupContent(Simulator(), udid);
        ASSERT_GT(items.size(), 10u);
        RecordingUi ui;
        if (password) ui.passwords = {wxString::FromUTF8(password)};
        CBackupDeviceInfo backup;
        ASSERT_TRUE(Load(backup, folder, ui)) << backup.m_errorText;
        EXPECT_EQ(backup.m_encrypted, password != nullptr);
        EXPECT_EQ(backup.m_files.size(), items.size());
        TempDir out;
        size_t files = 0;
        for (const auto& item : items) {
            SCOPED_TRACE(item.domain + "/" + item.path);
            const int64_t at = backup.FindEntry(wxString::FromUTF8(item.domain + "/" + item.path));
            ASSERT_GE(at, 0);
            const CBackupFileInfo& entry = *backup.m_files[size_t(at)];
            EXPECT_EQ(entry.FileId().ToStdString(), item.fileId);
            if (item.type == "dir") {
                EXPECT_TRUE(entry.IsFolder());
                continue;
            }
            if (item.type == "link") {
                EXPECT_EQ(entry.Kind(), 0xA000);
                continue;
            }
            ++files;
            EXPECT_EQ(entry.Size(), item.size);
            std::string bytes;
            if (password) {
                const wxString plain = out / wxString::Format("%zu", files);
                ASSERT_TRUE(backup.DecryptBackupFile(uint64_t(at), plain, nullptr, 0, 0));
                bytes = ReadBytes(plain);
            } else {
                bytes = ReadBytes(entry.DataPath());
            }
            EXPECT_EQ(Sha256Hex(bytes), item.sha256);
        }
        EXPECT_GT(files, 5u);
        // One password prompt for the whole backup, and nothing went wrong.
        EXPECT_EQ(ui.passwordPrompts.size(), password ? 1u : 0u);
        EXPECT_TRUE(ui.messages.empty()) << ui.Texts().front();
        EXPECT_FALSE(Exists((folder + "/Snapshot").ToStdString()));
    }

    std::vector<std::string> m_shipped;
    RecordingUi ui;  // the engine's questions
};

TEST_F(DeviceBackupTest, TheShippedDevicesBackUpAsTheyAreInTheirLayouts) {
    struct Case {
        const char* file;
        const char* udid;
        const char* index;
        const char* move;
        const char* remove;
    };
    const Case cases[] = {
        {"iphone6s.json", kSixS, "Manifest.mbdb", "DLMessageMoveFiles", "DLMessageRemoveFiles"},
        {"iphone12.json", kTwelve, "Manifest.db", "DLMessageMoveItems", "DLMessageRemoveItems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Simulator().ClearLog());
        TempDir data;
        const std::string udid = PlugShipped(c.file, c.udid);
        ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
        const wxString folder = data / wxString::FromUTF8(udid);
        ExpectHoldsTheDevice(folder, udid);
        EXPECT_TRUE(Exists((folder + "/" + c.index).ToStdString()));

        // The order of a full backup: room, what is there, the snapshot, the files, the moves out
        // of it, the removals.
        const auto answered = Answered();
        ASSERT_GE(answered.size(), 6u);
        EXPECT_EQ(answered[0], "DLMessageGetFreeDiskSpace");
        EXPECT_EQ(answered[1], "DLContentsOfDirectory");
        EXPECT_EQ(answered[2], "DLMessageCreateDirectory");
        EXPECT_EQ(answered[3], "DLMessageCreateDirectory");
        EXPECT_EQ(answered[answered.size() - 2], c.move);
        EXPECT_EQ(answered.back(), c.remove);
        EXPECT_EQ(std::count(answered.begin(), answered.end(), "DLMessageDownloadFiles"), 0);
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

std::string Base64Of(const std::string& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 4, '\0');
    text.resize(Base64Encode(&text[0], text.size(), bytes.data(), bytes.size()));
    return text;
}

TEST_F(DeviceBackupTest, AnIncrementalBackupUploadsWhatChangedAndRemovesWhatWentAway) {
    struct Case {
        const char* file;
        const char* udid;
        bool manifestDb;
        const char* changed;  // HomeDomain files
        const char* removed;
        const char* photo;    // moved to another album: same bytes, another name
    };
    const Case cases[] = {
        {"iphone6s.json", kSixS, false, "Library/Notes/sixteen.txt", "Library/Mail/Recents", "/DCIM/100APPLE/IMG_0413.JPG"},
        {"iphone12.json", kTwelve, true, "Library/Notes/welcome.txt", "Library/Preferences/.GlobalPreferences.plist",
         "/DCIM/100APPLE/IMG_0002.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Simulator().ClearLog());
        TempDir data;
        const std::string udid = PlugShipped(c.file, c.udid);
        ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
        const wxString folder = data / wxString::FromUTF8(udid);
        const auto before = SimulatedBackupContent(Simulator(), udid);

        ASSERT_TRUE(ChangeSimulatedBackupFile(Simulator(), udid, "HomeDomain", c.changed, "\"changed\""));
        ASSERT_TRUE(ChangeSimulatedBackupFile(Simulator(), udid, "HomeDomain", "Library/Notes/new.txt", "\"new\""));
        ASSERT_TRUE(ChangeSimulatedBackupFile(Simulator(), udid, "HomeDomain", c.removed, "null"));
        const SimulatedFile photo = ReadSimulatedFile(Simulator(), udid, "media", c.photo);
        ASSERT_TRUE(photo.exists);
        ASSERT_NE(Simulator().Command(R"({"cmd": "afc_remove", "udid": ")" + udid + R"(", "root": "media", "path": ")" +
                                      c.photo + "\"}")
                      .find("\"ok\": true"),
                  std::string::npos);
        ASSERT_TRUE(WriteSimulatedFile(Simulator(), udid, "media", "/DCIM/101APPLE/MOVED.JPG",
                                       "{\"$data\": \"" + Base64Of(photo.data) + "\"}"));

        ASSERT_TRUE(Simulator().ClearLog());
        ui.answers = {wxYES};  // the engine's notice that the backup is incremental
        ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
        ExpectHoldsTheDevice(folder, udid);

        const auto log = Simulator().Log();
        plist_t made = Made(log);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(engine_tests::DictInt(made, "uploaded"), 2);  // the changed and the new file
        EXPECT_EQ(engine_tests::DictInt(made, "copied"), 1);    // the moved photo
        uint8_t incremental = 0;
        plist_get_bool_val(plist_dict_get_item(made, "incremental"), &incremental);
        EXPECT_TRUE(incremental);

        const auto answered = Answered();
        ASSERT_GE(answered.size(), 6u);
        EXPECT_EQ(answered[0], "DLMessageGetFreeDiskSpace");
        EXPECT_EQ(answered[1], "DLContentsOfDirectory");
        EXPECT_EQ(answered[2], "DLMessageDownloadFiles");  // the last backup's Status.plist
        EXPECT_EQ(std::count(answered.begin(), answered.end(), "DLMessageCopyItem"), 1);
        EXPECT_EQ(answered[answered.size() - 2], c.manifestDb ? "DLMessageMoveItems" : "DLMessageMoveFiles");
        EXPECT_EQ(answered.back(), c.manifestDb ? "DLMessageRemoveItems" : "DLMessageRemoveFiles");
        // What went away on the device is gone from the backup.
        for (const auto& item : before) {
            if (item.path != c.removed && item.path != std::string("Media") + c.photo) continue;
            EXPECT_FALSE(Exists((folder + "/" + (c.manifestDb ? item.fileId.substr(0, 2) + "/" : std::string()) +
                                     item.fileId)
                                        .ToStdString()))
                << item.path;
        }
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

// A backup by another computer in between makes the device's next backup here full; the device
// then removes what it doesn't know in the folder, and what it stored for Status.plist must
// survive that, or every later backup is full too.
TEST_F(DeviceBackupTest, AfterABackupElsewhereTheDevicesStatusSurvivesAFullBackupAndTheNextOnesAreIncremental) {
    if (std::system("command -v idevicebackup2 >/dev/null 2>&1") != 0) GTEST_SKIP() << "idevicebackup2 is not installed";
    for (const auto& [file, id] : {std::pair{"iphone12.json", kTwelve}, std::pair{"iphone6s.json", kSixS}}) {
        SCOPED_TRACE(file);
        TempDir here, elsewhere;
        const std::string udid = PlugShipped(file, id);
        const wxString folder = here / wxString::FromUTF8(udid);
        ASSERT_TRUE(MakeBackup(false, udid, here)) << EngineErrorString();
        ASSERT_TRUE(MakeBackup(true, udid, elsewhere));
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            ASSERT_TRUE(Simulator().ClearLog());
            ui.answers = {wxYES};
            const time_t started = std::time(nullptr);
            ASSERT_TRUE(MakeBackup(false, udid, here)) << EngineErrorString();
            const auto log = Simulator().Log();
            plist_t made = Made(log);
            ASSERT_NE(made, nullptr);
            uint8_t incremental = 0;
            plist_get_bool_val(plist_dict_get_item(made, "incremental"), &incremental);
            EXPECT_EQ(bool(incremental), run > 0);
            if (run > 0) {
                EXPECT_EQ(engine_tests::DictInt(made, "uploaded"), 0);
            }

            // Status.plist is the device's own: its UUID, its date, nothing of ours beside it.
            const std::string bytes = ReadBytes(folder + "/Status.plist");
            plist_t status = nullptr;
            plist_from_memory(bytes.data(), uint32_t(bytes.size()), &status);
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(engine_tests::DictString(status, "UUID"), engine_tests::DictString(made, "uuid"));
            EXPECT_EQ(engine_tests::DictString(status, "SnapshotState"), "finished");
            int32_t seconds = 0;
            int32_t micro = 0;
            plist_get_date_val(plist_dict_get_item(status, "Date"), &seconds, &micro);
            EXPECT_GE(int64_t(seconds) + 978307200 + 2, int64_t(started));
            uint8_t full = 0;
            plist_get_bool_val(plist_dict_get_item(status, "IsFullBackup"), &full);
            EXPECT_EQ(bool(full), run == 0);
            plist_free(status);
            std::deque<std::string> files, folders;
            mb2_list_tree(here.Path().ToStdString().c_str(), files, folders);
            for (const auto& path : files) EXPECT_EQ(path.find(".morvath-"), std::string::npos) << path;
            ExpectHoldsTheDevice(folder, udid);
        }
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

TEST_F(DeviceBackupTest, AnEncryptedBackupOpensWithThePasswordWhoeverMadeIt) {
    for (const bool tool : {false, true}) {
        SCOPED_TRACE(tool ? "idevicebackup2" : "the program");
        ASSERT_TRUE(Simulator().ClearLog());
        TempDir data;
        const std::string udid = PlugSixS(tool ? nullptr : "s3cret pass");
        if (tool) {
            std::string output;
            ASSERT_EQ(Tool({"-u", udid, "encryption", "on", "s3cret pass"}, &output), 0) << output;
        }
        ASSERT_TRUE(MakeBackup(tool, udid, data)) << EngineErrorString();
        const wxString folder = data / wxString::FromUTF8(udid);
        ExpectHoldsTheDevice(folder, udid, "s3cret pass");

        // The stored files are not the plain bytes, and a wrong password opens nothing.
        const auto items = SimulatedBackupContent(Simulator(), udid);
        for (const auto& item : items)
            if (item.type == "file" && item.size > 0) {
                const std::string stored = ReadBytes(folder + "/" + wxString::FromUTF8(item.fileId));
                EXPECT_NE(Sha256Hex(stored), item.sha256) << item.path;
                EXPECT_EQ(stored.size(), (item.size / 16 + 1) * 16) << item.path;  // AES-CBC, padded
            }
        RecordingUi wrong;
        wrong.passwords = {wxString("wrong"), std::nullopt};
        CBackupDeviceInfo backup;
        ASSERT_TRUE(Load(backup, folder, wrong)) << backup.m_errorText;
        TempDir out;
        EXPECT_FALSE(backup.DecryptBackupFileByName("HomeDomain/Library/Notes/sixteen.txt", out / "x", nullptr, 0, 0));
        EXPECT_FALSE(Exists((out / "x").ToStdString()));
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

TEST_F(DeviceBackupTest, WhatTheDeviceRefusesEndsTheRunWithItsCode) {
    // Too little room on this computer for what the device would send.
    {
        TempDir data;
        const std::string udid = PlugDevice(R"("backup": {"space_needed": 1000000000000000})", "9.3.5");
        EXPECT_FALSE(MakeBackup(false, udid, data));
        EXPECT_NE(EngineErrorString().find("105"), std::string::npos) << EngineErrorString();
        EXPECT_FALSE(Exists((data / wxString::FromUTF8(udid + "/Manifest.mbdb")).ToStdString()));
        EXPECT_EQ(Answered(), (std::vector<std::string>{"DLMessageGetFreeDiskSpace"}));
    }
    // Switching encryption off with a password that is not the device's.
    {
        const std::string udid = PlugSixS("right");
        EXPECT_EQ(ChangeBackupEncryption(udid.c_str(), false, "wrong", nullptr, nullptr), -207);
        // A text for DeviceErrors to word, the device's verdict on its detail line.
        EXPECT_EQ(EngineErrorString(),
                  "ERROR: The device refused the password change, error code 207: Incorrect password (MBErrorDomain/207)\n");
        // Still on: the right password switches it off.
        EXPECT_EQ(ChangeBackupEncryption(udid.c_str(), false, "right", nullptr, nullptr), 0) << EngineErrorString();
    }
}

// The SHA-256 the simulator reports for a restore of every stored file of folder (its log's
// RestoreMade "sha256"): of the sorted lines "stored name, space, SHA-256 of its bytes".
std::string StoredFilesDigest(const wxString& folder) {
    std::string out;
    RunPython(R"(
import hashlib, os, re, sys
root = sys.argv[1]
lines = []
for name in os.listdir(root):
    path = os.path.join(root, name)
    if re.fullmatch("[0-9a-f]{2}", name) and os.path.isdir(path):
        lines += ["%s/%s %s\n" % (name, f, hashlib.sha256(open(os.path.join(path, f), "rb").read()).hexdigest())
                  for f in os.listdir(path)]
    elif re.fullmatch("[0-9a-f]{40}", name):
        lines.append("%s %s\n" % (name, hashlib.sha256(open(path, "rb").read()).hexdigest()))
print(hashlib.sha256("".join(sorted(lines)).encode()).hexdigest(), end="")
)",
              {folder.ToStdString()}, &out);
    return out;
}

TEST_F(DeviceBackupTest, AnEncryptedBackupOfIos10OrLaterIsListedWithItsDeviceAndRestoredWhole) {
    TempDir data;
    const std::string udid = PlugShipped("iphone12.json", kTwelve);
    ASSERT_EQ(ChangeBackupEncryption(udid.c_str(), true, nullptr, "pw", nullptr), 0) << EngineErrorString();
    ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
    const wxString folder = data / wxString::FromUTF8(udid);
    // The index itself is encrypted (iOS 10.2 and later): not an SQLite file.
    EXPECT_NE(ReadBytes(folder + "/Manifest.db").rfind("SQLite format 3", 0), 0u);

    // Listed with what its Info.plist says, its contents refused for the reason the store gives.
    RecordingUi quiet;
    CBackupDeviceInfo backup;
    ASSERT_TRUE(Load(backup, folder, quiet)) << backup.m_errorText;
    EXPECT_TRUE(backup.m_encrypted);
    EXPECT_TRUE(backup.m_contentsRefused);
    EXPECT_TRUE(backup.IsLocked());
    EXPECT_EQ(backup.m_lockReason,
              "Backup is encrypted, The encrypted backup of iOS 10 or later is not supported.\nYou can make a new "
              "backup without password protected by iTunes then re-open Tolvane.");
    EXPECT_EQ(backup.m_errorText, "");
    EXPECT_EQ(backup.m_uniqueIdentifier, wxString(kTwelve).Lower());
    EXPECT_EQ(backup.m_productVersion, "16.5");
    EXPECT_FALSE(backup.m_displayName.empty());
    EXPECT_EQ(backup.ListMark(), " [encrypted, not viewable]");
    EXPECT_TRUE(backup.m_files.empty());
    EXPECT_EQ(backup.m_runState, CBackupDeviceInfo::RunState::Finished);
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_TRUE(quiet.passwordPrompts.empty());

    // Restored as it lies: the device gets every stored file byte for byte.
    ASSERT_TRUE(Simulator().ClearLog());
    const std::string path = folder.ToStdString();
    EXPECT_EQ(RunBackupEngine(udid.c_str(), udid.c_str(), path.c_str(), path.c_str(), 1, 0, "pw", nullptr, false), 0)
        << EngineErrorString();
    const auto log = Simulator().Log();
    const SimulatorRequest* made = log.Find("mobilebackup2", "RestoreMade");
    ASSERT_NE(made, nullptr);
    size_t files = 0;
    for (const auto& item : SimulatedBackupContent(Simulator(), udid)) files += item.type == "file";
    EXPECT_EQ(engine_tests::DictInt(made->body, "files"), int64_t(files));
    EXPECT_EQ(engine_tests::DictString(made->body, "sha256"), StoredFilesDigest(folder));
}

// A stored file of an encrypted backup cut short stops the restore before the device gets any
// file: against its index's size where the index can be read (iOS 9), against what the folder
// shows where it can't (iOS 16).
TEST_F(DeviceBackupTest, AnEncryptedBackupWithADamagedFileIsRefusedBeforeTheDeviceGetsAnyFile) {
    struct Case {
        const char* file;
        const char* udid;
        uint64_t cut;      // the size the stored file is cut to; 0: a link in its place
        bool byIndex;      // named by its domain and path, else by its stored name
        std::string text;  // after the name
    };
    const Case cases[] = {
        {"iphone6s.json", kSixS, 65536, true, "\" has 65536 bytes, its index says 1048577, 1048592 encrypted.\n"},
        {"iphone6s.json", kSixS, 1000, true, "\" has 1000 bytes, its index says 1048577, 1048592 encrypted.\n"},
        {"iphone6s.json", kSixS, 1048576 + 32, true, "\" has 1048608 bytes, its index says 1048577, 1048592 encrypted.\n"},
        {"iphone12.json", kTwelve, 1000, false, "\" has 1000 bytes, not whole AES blocks.\n"},
        {"iphone12.json", kTwelve, 0, false, "\" is not a regular file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.cut));
        TempDir data;
        const std::string udid = PlugShipped(c.file, c.udid);
        ASSERT_EQ(ChangeBackupEncryption(udid.c_str(), true, nullptr, "pw", nullptr), 0) << EngineErrorString();
        // Of protection class 4, which a device's keybag has as well.
        ASSERT_TRUE(ChangeSimulatedBackupFile(Simulator(), udid, "HomeDomain", "Library/Notes/big.bin",
                                              "{\"size\": 1048577, \"class\": 4}"));
        ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
        const wxString folder = data / wxString::FromUTF8(udid);
        std::string id;
        for (const auto& item : SimulatedBackupContent(Simulator(), udid))
            if (item.domain == "HomeDomain" && item.path == "Library/Notes/big.bin") id = item.fileId;
        ASSERT_EQ(id.size(), 40u);
        const std::string stored = c.byIndex ? id : id.substr(0, 2) + "/" + id;
        const wxString storedPath = folder + "/" + wxString::FromUTF8(stored);
        const std::string bytes = ReadBytes(storedPath);
        ASSERT_EQ(bytes.size(), 1048592u);
        ASSERT_EQ(::unlink(storedPath.fn_str()), 0);
        if (c.cut) {
            ASSERT_TRUE(WriteBytes(storedPath, bytes.substr(0, std::min<size_t>(c.cut, bytes.size())) +
                                                   std::string(c.cut > bytes.size() ? c.cut - bytes.size() : 0, 'x')));
        } else {
            ASSERT_TRUE(WriteBytes(folder + "/elsewhere", bytes));
            ASSERT_EQ(::symlink((folder + "/elsewhere").fn_str(), storedPath.fn_str()), 0);
        }

        ASSERT_TRUE(Simulator().ClearLog());
        const std::string path = folder.ToStdString();
        EXPECT_EQ(RunBackupEngine(udid.c_str(), udid.c_str(), path.c_str(), path.c_str(), 1, 0, "pw", nullptr, false),
                  -1);
        const std::string name = c.byIndex ? "HomeDomain/Library/Notes/big.bin" : stored;
        EXPECT_EQ(EngineErrorString(), "ERROR: Restore stopped: the backup's file \"" + name + c.text);
        const auto log = Simulator().Log();
        EXPECT_EQ(log.Find("mobilebackup2", "Restore"), nullptr);
        EXPECT_EQ(log.Find("mobilebackup2", "DownloadedFile"), nullptr);
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

TEST_F(DeviceBackupTest, ADeviceDyingInItsIncrementalBackupLeavesItMarkedUnfinishedAndNothingCut) {
    // A simulator of its own: it dies with the device.
    DeviceSimulator dying;
    ASSERT_TRUE(dying.Ok()) << dying.Error();
    ASSERT_TRUE(dying.PlugFile("iphone6s.json")) << dying.Error();
    TempDir data;
    ASSERT_TRUE(MakeBackup(false, kSixS, data)) << EngineErrorString();
    const wxString folder = data / wxString::FromUTF8(kSixS);
    ASSERT_TRUE(ChangeSimulatedBackupFile(dying, kSixS, "HomeDomain", "Library/Notes/a.txt", "{\"size\": 200000}"));
    ASSERT_TRUE(ChangeSimulatedBackupFile(dying, kSixS, "HomeDomain", "Library/Notes/b.txt", "{\"size\": 300000}"));
    ASSERT_NE(dying.Command(R"({"cmd": "backup_settings", "udid": ")" + std::string(kSixS) +
                            R"(", "settings": {"kill_after": 1}})")
                  .find("\"ok\": true"),
              std::string::npos);

    ui.answers = {wxYES};
    EXPECT_FALSE(MakeBackup(false, kSixS, data));
    EXPECT_NE(EngineErrorString().find("connection to the device was lost"), std::string::npos) << EngineErrorString();

    // Nothing of the upload is left half-written, and the store says the backup did not finish.
    std::deque<std::string> files, folders;
    mb2_list_tree(folder.ToStdString().c_str(), files, folders);
    for (const auto& path : files) EXPECT_EQ(path.find(".morvath-part"), std::string::npos) << path;
    RecordingUi quiet;
    CBackupDeviceInfo backup;
    Load(backup, folder, quiet);
    EXPECT_EQ(backup.m_runState, CBackupDeviceInfo::RunState::Unfinished) << backup.m_errorText;
}

TEST_F(DeviceBackupTest, TheDeviceTakesBackEveryFileOfItsBackupInARestore) {
    struct Case {
        const char* file;
        const char* udid;
        const char* password;    // backup encryption on with this one
        const char* restoreWith;
        int result;
    };
    const Case cases[] = {
        {"iphone6s.json", kSixS, nullptr, nullptr, 0},
        {"iphone6s.json", kSixS, "pw", "pw", 0},
        {"iphone12.json", kTwelve, "pw", "pw", 0},  // its Manifest.db encrypted too
        {"iphone6s.json", kSixS, "pw", "not it", -207},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.password ? " encrypted" : "") + (c.result ? " wrong password" : ""));
        ASSERT_TRUE(Simulator().ClearLog());
        TempDir data;
        const std::string udid = PlugShipped(c.file, c.udid);
        if (c.password) {
            ASSERT_EQ(ChangeBackupEncryption(udid.c_str(), true, nullptr, c.password, nullptr), 0) << EngineErrorString();
        }
        ASSERT_TRUE(MakeBackup(false, udid, data)) << EngineErrorString();
        const std::string folder = (data / wxString::FromUTF8(udid)).ToStdString();
        EXPECT_EQ(RunBackupEngine(udid.c_str(), udid.c_str(), folder.c_str(), folder.c_str(), 1, 0, c.restoreWith,
                                  nullptr, false),
                  c.result)
            << EngineErrorString();
        const auto log = Simulator().Log();
        const SimulatorRequest* made = nullptr;
        for (const auto& entry : log.entries)
            if (entry.service == "mobilebackup2" && entry.request == "RestoreMade") made = &entry;
        if (c.result != 0) {
            EXPECT_EQ(made, nullptr);
        } else {
            ASSERT_NE(made, nullptr);
            size_t files = 0;
            for (const auto& item : SimulatedBackupContent(Simulator(), udid)) files += item.type == "file";
            EXPECT_EQ(engine_tests::DictInt(made->body, "files"), int64_t(files));
            EXPECT_EQ(engine_tests::DictInt(made->body, "wrong_size"), 0);
        }
        Simulator().Unplug(udid);
        m_shipped.clear();
    }
}

}  // namespace
