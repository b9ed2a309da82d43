// File transfer over the backup service's raw stream, against the simulated device: the blocks
// the engine sends for a restore, and the files a backup uploads.
#include "device/engine/EngineState.h"
#include "device/engine/MessageLoop.h"
#include "device/engine/RestoreIndex.h"
#include "tests/device/engine/EngineTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine_tests::BackupServiceSession;
using engine_tests::DictInt;
using engine_tests::DictString;
using engine_tests::EngineTest;
using engine_tests::Exists;
using engine_tests::StatusResponses;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The names in a folder, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder) {
    // A folder that can't be opened gives the same empty list as a folder without entries.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir promises no order, so the names are sorted to be comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A null array gives an empty list, so a missing "blocks" member shows up as a failed comparison
// and not as a crash.
std::vector<int64_t> Ints(plist_t array) {
    std::vector<int64_t> values;
    for (uint32_t i = 0; array && i < plist_array_get_size(array); ++i) {
        uint64_t value = 0;
        plist_get_uint_val(plist_array_get_item(array, i), &value);
        values.push_back(int64_t(value));
    }
    return values;
}

std::string Data(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_DATA) return std::string();
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    // The length is passed on explicitly, so zero bytes inside the data are kept. A missing member
    // and one of another type give "", just like empty data.
    std::string value(bytes ? bytes : "", size_t(length));
    free(bytes);
    return value;
}

// Each RunLoop opens its own session and works on its own copy of the run. The link pointer set in
// that copy therefore never outlives the session, and a test can reuse its run without seeing a
// stale link.
class FileTransferTest : public EngineTest {
protected:
    // Runs the loop over the device's scenario in run; the loop's result.
    int RunLoop(const std::string& udid, EngineRun run) {
        BackupServiceSession session;
        EXPECT_TRUE(session.Open(udid)) << session.Error();
        run.link = &session.Link();
        const int result = mb2_message_loop(run);
        // The caller's run stays unchanged, so the outcome has to be saved before the copy goes
        // away.
        m_ok = run.operationOk;
        return result;
    }

    // Describes the latest RunLoop only; false before the first one.
    bool m_ok = false;
};

TEST_F(FileTransferTest, ARestoreSendsTheRequestedFilesInBlocks) {
    const std::string udid = PlugScenario(R"([
        {"download": {"files": ["SRC/ab/exact", "SRC/ab/plus1", "SRC/ab/empty", "SRC/Snapshot/Manifest.db",
                                "Status.plist", 7], "progress": 20.5}},
        {"download": {"files": ["SRC/ab/missing", "SRC/ab/exact"], "progress": 30.0}},
        {"download": {"files": ["SRC/../../etc/passwd"], "progress": 31.0}},
        {"finish": {"ErrorCode": 0}}])");
    // The restored backup's stored files, and the folder whose manifests are sent (a partial
    // restore's temporary backup).
    TempDir data, backup, scratch;
    // The files lie directly under the data folder, with no "SRC" level: the engine has to drop
    // the first part of a requested path to find them.
    const std::string stored = data.Path().ToStdString();
    ASSERT_EQ(::mkdir((stored + "/ab").c_str(), 0755), 0);
    // Exactly one full block, the boundary at which a wrong loop would send an extra empty block
    // or leave the last one out.
    ASSERT_TRUE(WriteBytes(stored + "/ab/exact", std::string(32768, 'e')));
    // One byte over the boundary, which forces a second data block holding just that byte.
    ASSERT_TRUE(WriteBytes(stored + "/ab/plus1", std::string(32768, 'p') + "!"));
    ASSERT_TRUE(WriteBytes(stored + "/ab/empty", ""));
    ASSERT_TRUE(WriteBytes(stored + "/Status.plist", "the data folder's"));
    // The data folder has no Manifest.db, so this text can only have come from the backup folder.
    ASSERT_TRUE(WriteBytes(backup / "Manifest.db", "the backup folder's manifest"));

    EngineRun run;
    run.mode = EngineModeRestore;
    run.udid = udid;
    run.dataFolder = stored;
    run.backupFolder = backup.Path().ToStdString();
    run.writeFolder = scratch.Path().ToStdString();
    EXPECT_EQ(RunLoop(udid, run), 0);
    EXPECT_EQ(EngineErrorString(), "");  // a missing file is no stat failure worth a text

    const auto log = Simulator().Log();
    std::vector<const testing_support::SimulatorRequest*> files;
    for (const auto& entry : log.entries)
        if (entry.request == "DownloadedFile") files.push_back(&entry);
    // Five files from the first request and one failure from each of the other two. The number 7
    // in the first list is not a name and produces neither a file nor an error.
    ASSERT_EQ(files.size(), 7u);
    struct Expected {
        const char* path;
        std::vector<int64_t> blocks;
        int64_t code;
        std::string data;
    };
    // A block's length counts its payload plus one code byte, and a block of length 1 ends a file
    // that was sent whole. So 32768 bytes give 32769 and 1, and one byte more gives 32769, 2 and
    // 1. The 28-byte manifest gives 29 and 1. A failed file is a single block with the error text:
    // "No such file or directory" has 25 characters, hence 26, and "Invalid argument" has 16,
    // hence 17.
    const std::vector<Expected> expected = {
        {"SRC/ab/exact", {32769, 1}, 0, std::string(32768, 'e')},
        {"SRC/ab/plus1", {32769, 2, 1}, 0, std::string(32768, 'p') + "!"},
        {"SRC/ab/empty", {1}, 0, ""},
        // The backup's own files come from the backup folder, wherever they stand in the path.
        {"SRC/Snapshot/Manifest.db", {29, 1}, 0, "the backup folder's manifest"},
        // Without a slash the name is a stored file of the data folder.
        {"Status.plist", {18, 1}, 0, "the data folder's"},
        {"SRC/ab/missing", {26}, 6, ""},
        {"SRC/../../etc/passwd", {17}, 6, ""},
    };
    for (size_t i = 0, f = 0; i < expected.size(); ++i, ++f) {
        SCOPED_TRACE(expected[i].path);
        ASSERT_LT(f, files.size());
        EXPECT_EQ(DictString(files[f]->body, "path"), expected[i].path);
        EXPECT_EQ(Ints(plist_dict_get_item(files[f]->body, "blocks")), expected[i].blocks);
        EXPECT_EQ(DictInt(files[f]->body, "code"), expected[i].code);
        // For a failed file the payload is the error text, which is checked separately below.
        if (expected[i].code == 0) {
            EXPECT_EQ(Data(files[f]->body, "data"), expected[i].data);
        }
    }
    // An error ends the request: "SRC/ab/exact" after the missing file was not sent.
    EXPECT_EQ(DictString(files[5]->body, "error"), "No such file or directory");
    EXPECT_EQ(DictString(files[6]->body, "path"), "SRC/../../etc/passwd");
    EXPECT_EQ(DictString(files[6]->body, "error"), "Invalid argument");

    const auto replies = StatusResponses(log);
    // One reply for each download request; the finish step is not answered with a status response.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_FALSE(replies[0].hasText);
    // A failure of a single file turns the whole request's code into -13, and the details move
    // into a dictionary keyed by the requested path.
    EXPECT_EQ(replies[1].code, -13);
    EXPECT_EQ(replies[1].text, "Multi status");
    // This node belongs to the log, which is why the log is held in a local variable in this test.
    plist_t entry = plist_dict_get_item(replies[1].value, "SRC/ab/missing");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(DictInt(entry, "DLFileErrorCode"), -6);
    EXPECT_EQ(DictString(entry, "DLFileErrorString"), "No such file or directory");
    // Just the failed file is listed. The one after it, which was never tried, gets no entry.
    EXPECT_EQ(plist_dict_get_size(replies[1].value), 1u);
    EXPECT_EQ(replies[2].code, -13);
    // Each download carried its own progress, and the value of the last one stays, even though
    // that request failed.
    EXPECT_DOUBLE_EQ(EngineProgress, 31.0);
}

TEST_F(FileTransferTest, ABackupsDownloadsReadOnlyTheDevicesOwnFolder) {
    // Another device's backup lies beside this one's: its sms.db by its stored name.
    const std::string sms = "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";
    const std::string other = "0000000000000000000000000000000000000001";
    // Each path gets a download message of its own, because the first error ends a request and
    // would hide how the later paths are treated. The five paths that must fail name the other
    // device below an arbitrary first part, by its own folder twice, by a bare file name in the
    // data folder, and by climbing out of this device's folder with "..".
    std::string steps = "[";
    for (const std::string& path : {"x/" + other + "/" + sms, other + "/" + sms, other + "/Status.plist",
                                    std::string("Status.plist"), "%UDID%/../" + other + "/" + sms})
        steps += R"({"download": {"files": [")" + path + R"("]}},)";
    // The same stored name in the device's own folder must succeed, which shows that the refusals
    // depend on the folder and not on the file.
    steps += R"({"download": {"files": ["%UDID%/)" + sms + R"("]}}, {"finish": {"ErrorCode": 0}}])";
    const std::string udid = PlugScenario(steps);
    TempDir data;
    const std::string base = data.Path().ToStdString();
    ASSERT_TRUE(WriteBytes(base + "/" + other + "/" + sms, "the other device's messages"));
    ASSERT_TRUE(WriteBytes(base + "/" + other + "/Status.plist", "the other device's status"));
    ASSERT_TRUE(WriteBytes(base + "/" + udid + "/" + sms, "this device's own"));
    // Taken before the run, to show at the end that the neighbour's backup was not changed either.
    const auto before = testing_support::TreeSnapshot(base + "/" + other);

    EXPECT_EQ(RunLoop(udid, engine_tests::BackupRun(udid, base)), 0);
    std::vector<std::pair<std::string, int64_t>> sent;
    std::string ownBytes;
    for (const auto& entry : Simulator().Log().entries) {
        if (entry.request != "DownloadedFile") continue;
        sent.emplace_back(DictString(entry.body, "path"), DictInt(entry.body, "code"));
        // Both planted files contain "other device", so this one search catches the bytes of
        // either, whatever code came with them.
        EXPECT_EQ(Data(entry.body, "data").find("other device"), std::string::npos) << sent.back().first;
        if (sent.back().second == 0) ownBytes = Data(entry.body, "data");
    }
    // Five refusals and one file.
    ASSERT_EQ(sent.size(), 6u);
    // The bound leaves out the last entry, the one that must succeed; written as i + 1 it also
    // holds for an empty list.
    for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_NE(sent[i].second, 0) << sent[i].first;
    EXPECT_EQ(sent.back(), std::make_pair(udid + "/" + sms, int64_t(0)));
    EXPECT_EQ(ownBytes, "this device's own");
    EXPECT_EQ(testing_support::TreeSnapshot(base + "/" + other), before);
}

TEST_F(FileTransferTest, UploadedFilesLandBelowTheDataFolderWithTheirBytes) {
    const std::string udid = PlugScenario(R"([
        {"upload": {"files": [
            {"name": "ab/one", "local": "%UDID%/ab/one", "data": "first file"},
            {"name": "ab/two", "local": "%UDID%/ab/two", "data": {"$repeat": "0123456789", "count": 7000},
             "end": "marker"},
            {"name": "ab/link", "local": "%UDID%/ab/link", "data": "replaces the link"},
            {"name": "ab/old", "local": "%UDID%/ab/old", "data": "new"},
            {"name": "ab/err", "local": "%UDID%/ab/err", "end": "error", "error_text": "device could not read"}],
          "progress": 12.0, "total": 70027}},
        {"upload": {"files": []}},
        {"finish": {"ErrorCode": 0}}])");
    TempDir data, outside;
    const std::string root = data.Path().ToStdString() + "/" + udid;
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/ab").c_str(), 0755), 0);
    const std::string secret = outside.Path().ToStdString() + "/secret";
    ASSERT_TRUE(WriteBytes(secret, "not the device's"));
    // The link sits where the device will upload. Opening the existing path for writing would
    // change the file outside the backup.
    ASSERT_EQ(::symlink(secret.c_str(), (root + "/ab/link").c_str()), 0);
    // Longer than the new contents on purpose: writing "new" over it without truncating would
    // leave "new contents".
    ASSERT_TRUE(WriteBytes(root + "/ab/old", "old contents"));

    EXPECT_EQ(RunLoop(udid, engine_tests::BackupRun(udid, data.Path().ToStdString())), 0);
    EXPECT_EQ(ReadBytes(root + "/ab/one"), "first file");
    std::string two;
    for (int i = 0; i < 7000; ++i) two += "0123456789";
    EXPECT_EQ(ReadBytes(root + "/ab/two"), two);  // ended by the device's marker after the data
    // A link at the target is replaced, never written through.
    struct stat status;
    ASSERT_EQ(::lstat((root + "/ab/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(ReadBytes(root + "/ab/link"), "replaces the link");
    EXPECT_EQ(ReadBytes(secret), "not the device's");
    EXPECT_EQ(ReadBytes(root + "/ab/old"), "new");
    // A file the device could not read is reported and not made; nothing is left half-way.
    EXPECT_EQ(Names(root + "/ab"), (std::vector<std::string>{"link", "old", "one", "two"}));
    // The device's own text is passed on to the user, but the upload as a whole is still answered
    // with code 0 below.
    EXPECT_EQ(EngineErrorString(), "\nReceived an error message from device: device could not read\n");

    const auto replies = StatusResponses(Simulator().Log());
    // Two uploads, two replies; the second upload has no files and must still be answered, or the
    // device would wait.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_FALSE(replies[0].hasText);
    EXPECT_EQ(replies[1].code, 0);  // an upload that ends at once
    // The empty upload carries no progress, so the value of the first one remains.
    EXPECT_DOUBLE_EQ(EngineProgress, 12.0);
}

// The upload stream is raw blocks without message borders, so after the first file fails the other
// two still have to be read to their end. Otherwise the 100000 bytes of the second file would be
// taken for the next message. The directory listing that follows shows whether the stream is still
// in step.
TEST_F(FileTransferTest, AFileThatCantBeStoredStopsTheUploadAndKeepsTheStreamInStep) {
    const std::string udid = PlugScenario(R"([
        {"upload": {"files": [
            {"name": "x", "local": "%UDID%/no/folder/x", "data": "lost"},
            {"name": "y", "local": "%UDID%/ab/after", "size": 100000},
            {"name": "z", "local": "../escape", "data": "outside"}]}},
        {"message": ["DLContentsOfDirectory", "%UDID%/ab"]},
        {"finish": {"ErrorCode": 0}}])");
    TempDir data;
    const std::string root = data.Path().ToStdString() + "/" + udid;
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    // The folder "ab" exists but "no/folder" does not, so the first file can't be opened while the
    // second one could be.
    ASSERT_EQ(::mkdir((root + "/ab").c_str(), 0755), 0);

    EXPECT_EQ(RunLoop(udid, engine_tests::BackupRun(udid, data.Path().ToStdString())), 0);
    // With its parent folder in place, the second file is missing because it was discarded and not
    // because it could not be created.
    EXPECT_TRUE(Names(root + "/ab").empty());
    EXPECT_FALSE(Exists(data.Path().ToStdString() + "/escape"));
    EXPECT_EQ(EngineErrorString(), "Error opening '" + root + "/no/folder/x' for writing: No such file or directory\n");
    const auto replies = StatusResponses(Simulator().Log());
    ASSERT_EQ(replies.size(), 2u);
    // Unlike a failed download with its -13 and a list of files, a failed upload is answered with
    // the error of the file that stopped it.
    EXPECT_EQ(replies[0].code, -6);
    EXPECT_EQ(replies[0].text, "No such file or directory");
    // The files after the failure were read, not stored, and the next message is understood.
    EXPECT_EQ(replies[1].message, "DLContentsOfDirectory");
    EXPECT_EQ(replies[1].code, 0);
}

TEST_F(FileTransferTest, StreamFailuresEndTheRun) {
    struct Case {
        const char* name;
        std::string upload;  // the upload step, then the device waits or drops the connection
        std::string text;
    };
    // In the first case raw bytes stand where a file name is expected, and the length read from
    // them is refused before any name is received. In the second a block announces 100000 bytes,
    // delivers the three of "abc" and then the connection closes, so the end comes in the middle
    // of a read.
    const std::vector<Case> cases = {
        {"a name too long", R"({"upload": {"files": [{"raw": {"$data": "AAAQAQ=="}}], "end_list": false, "reply": false}},
                             {"sleep": 2})",
         "ERROR: mb2_receive_filename: too large filename length (4097)!\n"},
        {"the connection drops inside a block",
         R"({"upload": {"files": [{"name": "x", "local": "%UDID%/cut", "data": "abc", "blocks": [100000], "end": "none"}],
                        "end_list": false, "reply": false}},
            {"close": true})",
         "ERROR: The connection to the device was lost.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole test, so without this the second case would still see the
        // first one's error text.
        EngineResetState();
        const std::string udid = PlugScenario("[" + c.upload + ", {\"finish\": {\"ErrorCode\": 0}}]");
        TempDir data;
        const std::string root = data.Path().ToStdString() + "/" + udid;
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        // A steady clock is not moved by changes of the system time. The limit below leaves room
        // for the two-second sleep in the first case, yet catches a run that goes on waiting for
        // data.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(RunLoop(udid, engine_tests::BackupRun(udid, data.Path().ToStdString())), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(m_ok);
        EXPECT_EQ(EngineErrorString(), c.text);
        EXPECT_TRUE(Names(root).empty());  // no cut file, no part file
    }
}

}  // namespace

namespace {

// The stored size table a restore checks each file against, as it is sent: what the check before
// the request found must still hold, whatever changed in the folder since.
TEST(RestoreFileCheck, AFileIsSentOnlyAsItsIndexOrItsFolderDescribesIt) {
    testing_support::TempDir folder;
    // The index is keyed by the 20 raw bytes, while the path holds the same id as 40 hex digits in
    // a folder named after the first two. The check has to get from the one form to the other.
    const std::string id(20, '\x3f');
    const std::string hex = "3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f3f";
    ASSERT_EQ(::mkdir((folder / "3f").fn_str(), 0700), 0);
    const std::string local = (folder / wxString::FromUTF8("3f/" + hex)).ToStdString();
    const std::string devicePath = "SRC/3f/" + hex;
    struct Case {
        const char* name;
        // False leaves the run without an index, so the stored file can be judged only by its own
        // size and type.
        bool indexed;
        // Sets the flag of the run and that of the index entry together.
        bool encrypted;
        uint64_t indexSize;
        int64_t stored;  // the stored file's size; -1 missing, -2 a link to a file of the index's size
        bool sent;
        // Compared only when the file is refused.
        int errnum;
    };
    // A plain file must have exactly the indexed size; a size of 0 also allows the file to be
    // missing. An encrypted one is padded to the next multiple of 16, and a size that is already a
    // multiple gets a whole block more. So 100 becomes 112, where 96 is too short and 128 too
    // long, and 96 becomes 112 as well. Without an index the size must be a multiple of 16 and not
    // zero: 4096 passes, while 1000 leaves a rest of 8.
    const Case cases[] = {
        {"plain, as indexed", true, false, 100, 100, true, 0},
        {"plain, grown", true, false, 100, 101, false, EIO},
        {"plain, cut", true, false, 100, 99, false, EIO},
        {"plain, empty and missing", true, false, 0, -1, true, 0},
        {"plain, missing", true, false, 100, -1, false, ENOENT},
        {"plain, a link", true, false, 100, -2, false, ELOOP},
        {"encrypted, padded", true, true, 100, 112, true, 0},
        {"encrypted, a block short", true, true, 100, 96, false, EIO},
        {"encrypted, a block more", true, true, 100, 128, false, EIO},
        {"encrypted, not whole blocks", true, true, 100, 105, false, EIO},
        {"encrypted, whole blocks padded by one more", true, true, 96, 112, true, 0},
        {"no index, whole blocks", false, true, 0, 4096, true, 0},
        {"no index, not whole blocks", false, true, 0, 1000, false, EIO},
        {"no index, empty", false, true, 0, 0, false, EIO},
        {"no index, a link", false, true, 0, -2, false, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(local.c_str());
        // The unlink has removed the previous case's file or the link itself, not its target. That
        // leaves nothing at the path for -1, and lets the symlink for -2 succeed, which would fail
        // on an existing name.
        if (c.stored >= 0) {
            ASSERT_TRUE(testing_support::WriteBytes(local, std::string(size_t(c.stored), 'x')));
        }
        if (c.stored == -2) {
            const std::string target = (folder / "target").ToStdString();
            // The target has a size that would pass as a regular file, 16 bytes being one whole
            // block where no index size is given. So being a link is the one reason left to refuse
            // it.
            ASSERT_TRUE(testing_support::WriteBytes(target, std::string(size_t(c.indexSize ? c.indexSize : 16), 'x')));
            ASSERT_EQ(::symlink(target.c_str(), local.c_str()), 0);
        }
        // The error text is compared from its first character, so nothing of an earlier case may
        // remain in front of it.
        EngineResetState();
        EngineRun run;
        run.mode = EngineModeRestore;
        run.backupEncrypted = c.encrypted;
        if (c.indexed) {
            auto index = std::make_shared<RestoreIndex>();
            index->Add(id, RestoreIndex::File{"HomeDomain", "Library/a", c.indexSize, c.encrypted});
            run.restoreIndex = index;
        }
        int errnum = 0;
        bool empty = false;
        EXPECT_EQ(mb2_restore_file_allowed(run, devicePath, local, errnum, empty), c.sent);
        // A refusal does more than skip the file: it marks the whole restore as stopped.
        EXPECT_EQ(run.restoreStopped, !c.sent);
        if (!c.sent) {
            EXPECT_EQ(errnum, c.errnum);
            // With an index the message can name the file by domain and path; without one, the
            // stored name is all that is known.
            const std::string name = c.indexed ? "HomeDomain/Library/a" : "3f/" + hex;
            // Searching backwards from position 0 can match only at the start, so the result is 0
            // or npos. The reason that follows the name is left open here.
            EXPECT_EQ(EngineErrorString().rfind("ERROR: Restore stopped: the backup's file \"" + name + "\" ", 0), 0u)
                << EngineErrorString();
        }
    }
}

}  // namespace
