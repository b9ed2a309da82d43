// The engine's local file operations: the device's listing, create, move, remove, copy and
// free-space messages on the computer's backup folders, against the simulated device, and the
// path rules that keep the device's paths inside the run's own folder.
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "device/engine/MessageLoop.h"
#include "tests/device/engine/EngineTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine_tests::BackupServiceSession;
using engine_tests::DictInt;
using engine_tests::DictString;
using engine_tests::EngineTest;
using engine_tests::Exists;
using engine_tests::StatusReply;
using engine_tests::StatusResponses;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

bool IsFolder(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void MakeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

void MakeFile(const std::string& path, const std::string& bytes) { ASSERT_TRUE(WriteBytes(path, bytes)) << path; }

class LocalFilesTest : public EngineTest {
protected:
    // Plugs the device that runs the steps and then reports success; its folder below the data
    // folder is made. "%UDID%" in the steps names the device.
    void Plug(const std::string& steps) {
        m_udid = PlugScenario(steps.substr(0, steps.rfind(']')) + ", {\"finish\": {\"ErrorCode\": 0}}]");
        m_root = m_data.Path().ToStdString() + "/" + m_udid;
        MakeFolder(m_root);
    }

    // Runs the loop over the device's scenario; the status responses recorded.
    std::vector<StatusReply> Run() {
        BackupServiceSession session;
        EXPECT_TRUE(session.Open(m_udid)) << session.Error();
        EngineRun run = engine_tests::BackupRun(m_udid, m_data.Path().ToStdString());
        run.link = &session.Link();
        EXPECT_EQ(mb2_message_loop(run), 0) << EngineErrorString();
        m_log = std::make_unique<testing_support::SimulatorLog>(Simulator().Log(true));
        return StatusResponses(*m_log);
    }

    std::string Root(const std::string& relative) const { return m_root + "/" + relative; }

    TempDir m_data;
    std::string m_udid;
    std::string m_root;
    std::unique_ptr<testing_support::SimulatorLog> m_log;
};

TEST_F(LocalFilesTest, TheDevicesFileMessagesWorkOnItsFolder) {
    Plug(R"([
        {"message": ["DLContentsOfDirectory", "%UDID%"]},
        {"message": ["DLContentsOfDirectory", "%UDID%/missing"]},
        {"message": ["DLMessageCreateDirectory", "%UDID%/sub"]},
        {"message": ["DLMessageCreateDirectory", "%UDID%/file"]},
        {"message": ["DLMessageCreateDirectory", "%UDID%/new/deep"]},
        {"message": ["DLMessageRemoveItems", ["%UDID%/nothing"], {}, {"$real": 3.0}]},
        {"message": ["DLMessageMoveItems", {"%UDID%/a": "%UDID%/sub", "%UDID%/b": "%UDID%/file"}, {}, {"$real": 4.0}]},
        {"message": ["DLMessageMoveItems", {"%UDID%/gone": "%UDID%/keep"}, {}, {"$real": 5.0}]},
        {"message": ["DLMessageCopyItem", "%UDID%/tree", "%UDID%/copy"]},
        {"message": ["DLMessageCopyItem", "%UDID%/keep/x", "%UDID%/no/such/place"]},
        {"message": ["DLMessageGetFreeDiskSpace"]},
        {"message": ["DLMessagePurgeDiskSpace"]},
        {"message": ["DLMessageRemoveItems", ["%UDID%/tree/inner", "%UDID%/tree/f1"], {}, {"$real": 6.0}]}])");
    MakeFolder(Root("sub"));
    MakeFile(Root("sub/old"), "old");
    MakeFile(Root("file"), "twelve bytes");
    struct stat listed;  // "file" is replaced later in the scenario: its time now is the one listed
    ASSERT_EQ(::lstat(Root("file").c_str(), &listed), 0);
    MakeFolder(Root("a"));
    MakeFile(Root("a/moved"), "moved");
    MakeFile(Root("b"), "new file");
    MakeFolder(Root("keep"));
    MakeFile(Root("keep/x"), "kept");
    MakeFolder(Root("tree"));
    MakeFile(Root("tree/f1"), "1");
    MakeFile(Root("tree/f2"), "22");
    MakeFolder(Root("tree/inner"));
    MakeFile(Root("tree/inner/f3"), "333");

    const auto replies = Run();
    ASSERT_EQ(replies.size(), 13u);

    // The listing: names with type, size and date; "." and ".." left out.
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_FALSE(replies[0].hasText);
    ASSERT_NE(replies[0].value, nullptr);
    EXPECT_EQ(plist_dict_get_size(replies[0].value), 6u);  // sub file a b keep tree
    plist_t sub = plist_dict_get_item(replies[0].value, "sub");
    plist_t file = plist_dict_get_item(replies[0].value, "file");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(DictString(sub, "DLFileType"), "DLFileTypeDirectory");
    EXPECT_EQ(DictString(file, "DLFileType"), "DLFileTypeRegular");
    EXPECT_EQ(DictInt(file, "DLFileSize"), 12);
    plist_t date = plist_dict_get_item(file, "DLFileModificationDate");
    ASSERT_NE(date, nullptr);
    ASSERT_EQ(plist_get_node_type(date), PLIST_DATE);
    int32_t seconds = 0, micro = 0;
    plist_get_date_val(date, &seconds, &micro);
    EXPECT_EQ(int64_t(seconds) + 978307200, int64_t(listed.st_mtime));

    // A folder that doesn't exist lists as empty, with success.
    EXPECT_EQ(replies[1].code, 0);
    ASSERT_NE(replies[1].value, nullptr);
    EXPECT_EQ(plist_dict_get_size(replies[1].value), 0u);

    // Create: an existing folder is fine; a file in the way is EEXIST, code -7, and no note.
    EXPECT_EQ(replies[2].code, 0);
    EXPECT_FALSE(replies[2].hasText);
    EXPECT_EQ(replies[3].code, -7);
    EXPECT_EQ(replies[3].text, "File exists");
    EXPECT_EQ(replies[4].code, 0);
    EXPECT_TRUE(IsFolder(Root("new/deep")));

    // Removing what isn't there is no failure.
    EXPECT_EQ(replies[5].code, 0);

    // Moves replace the folder and the file they land on.
    EXPECT_EQ(replies[6].code, 0);
    EXPECT_EQ(ReadBytes(Root("sub/moved")), "moved");
    EXPECT_FALSE(Exists(Root("sub/old")));
    EXPECT_EQ(ReadBytes(Root("file")), "new file");
    EXPECT_FALSE(Exists(Root("a")));
    EXPECT_FALSE(Exists(Root("b")));
    // A move that fails answers the error and leaves the folder it would have replaced.
    EXPECT_EQ(replies[7].code, -6);
    EXPECT_EQ(replies[7].text, "No such file or directory");
    EXPECT_EQ(ReadBytes(Root("keep/x")), "kept");

    // A folder's copy holds its files, not its sub-folders.
    EXPECT_EQ(replies[8].code, 0);
    EXPECT_EQ(ReadBytes(Root("copy/f1")), "1");
    EXPECT_EQ(ReadBytes(Root("copy/f2")), "22");
    EXPECT_FALSE(Exists(Root("copy/inner")));
    // A copy that can't be written is reported with its error.
    EXPECT_EQ(replies[9].code, -6);
    EXPECT_FALSE(Exists(Root("no")));

    // Free space: the bytes of the data folder's volume.
    EXPECT_EQ(replies[10].code, 0);
    ASSERT_NE(replies[10].value, nullptr);
    uint64_t free = 0;
    plist_get_uint_val(replies[10].value, &free);
    EXPECT_GT(free, 0u);
    EXPECT_EQ(replies[11].code, -1);
    EXPECT_EQ(replies[11].text, "Operation not supported");

    // Removal of a folder takes everything below it.
    EXPECT_EQ(replies[12].code, 0);
    EXPECT_FALSE(Exists(Root("tree/inner")));
    EXPECT_FALSE(Exists(Root("tree/f1")));
    EXPECT_TRUE(Exists(Root("tree/f2")));
}

TEST_F(LocalFilesTest, PathsOutsideTheDevicesFolderAreRefusedAndTouchNothing) {
    // The device folder holds "keep"; beside it lie the folder of another device and a file.
    const std::vector<std::string> refused = {"../x",    "/etc/x",        "a/../../b",    "",
                                              ".",       "%UDID%/./keep", "%UDID%//keep", "%UDID%/..",
                                              "other/x", "C:/x",          "\\x",         "%UDID%/a\\..\\..\\b",
                                              "%UDID%/a\\.."};
    std::string steps = "[";
    for (const auto& path : refused) {
        const std::string quoted = testing_support::JsonString(path);
        steps += "{\"message\": [\"DLMessageRemoveItems\", [" + quoted + "], {}, {\"$real\": 1.0}]},";
        steps += "{\"message\": [\"DLMessageCreateDirectory\", " + quoted + "]},";
        steps += "{\"message\": [\"DLMessageMoveItems\", {" + quoted + ": \"%UDID%/moved\"}, {}, {\"$real\": 1.0}]},";
        steps += "{\"message\": [\"DLMessageMoveItems\", {\"%UDID%/keep\": " + quoted + "}, {}, {\"$real\": 1.0}]},";
        steps += "{\"message\": [\"DLMessageCopyItem\", \"%UDID%/keep\", " + quoted + "]},";
    }
    // The device's own folder can be listed and made, never removed or replaced.
    steps += "{\"message\": [\"DLMessageRemoveItems\", [\"%UDID%\"], {}, {\"$real\": 1.0}]},"
             "{\"message\": [\"DLMessageMoveItems\", {\"%UDID%/keep\": \"%UDID%\"}, {}, {\"$real\": 1.0}]},"
             "{\"message\": [\"DLMessageCreateDirectory\", \"%UDID%\"]}]";
    Plug(steps);
    MakeFolder(Root("keep"));
    MakeFile(Root("keep/x"), "x");
    MakeFolder(m_data.Path().ToStdString() + "/other");
    MakeFile(m_data.Path().ToStdString() + "/other/x", "other device");
    MakeFile(m_data.Path().ToStdString() + "/x", "beside");

    const auto replies = Run();
    ASSERT_EQ(replies.size(), refused.size() * 5 + 3);
    for (size_t i = 0; i < refused.size() * 5; ++i) {
        SCOPED_TRACE(refused[i / 5] + " / " + replies[i].message);
        EXPECT_EQ(replies[i].code, -1);
    }
    EXPECT_EQ(replies[refused.size() * 5].code, -1);
    EXPECT_EQ(replies[refused.size() * 5 + 1].code, -1);
    EXPECT_EQ(replies[refused.size() * 5 + 2].code, 0);
    EXPECT_TRUE(IsFolder(m_root));
    EXPECT_EQ(ReadBytes(Root("keep/x")), "x");
    EXPECT_EQ(ReadBytes(m_data.Path().ToStdString() + "/other/x"), "other device");
    EXPECT_EQ(ReadBytes(m_data.Path().ToStdString() + "/x"), "beside");
    EXPECT_FALSE(Exists(Root("moved")));
    EXPECT_FALSE(Exists(m_data.Path().ToStdString() + "/a"));
}

TEST_F(LocalFilesTest, LinksInsideTheDataFolderAreNeverFollowed) {
    Plug(R"([
        {"message": ["DLContentsOfDirectory", "%UDID%"]},
        {"message": ["DLContentsOfDirectory", "%UDID%/dirlink"]},
        {"message": ["DLMessageRemoveItems", ["%UDID%/dirlink/secret"], {}, {"$real": 1.0}]},
        {"message": ["DLMessageCreateDirectory", "%UDID%/dirlink/made"]},
        {"message": ["DLMessageCopyItem", "%UDID%/filelink", "%UDID%/copy"]},
        {"message": ["DLMessageCopyItem", "%UDID%/plain", "%UDID%/filelink"]},
        {"message": ["DLMessageMoveItems", {"%UDID%/plain": "%UDID%/dirlink/moved"}, {}, {"$real": 1.0}]},
        {"message": ["DLMessageRemoveItems", ["%UDID%/dirlink", "%UDID%/filelink"], {}, {"$real": 1.0}]}])");
    TempDir outside;
    const std::string secret = outside.Path().ToStdString() + "/secret";
    MakeFile(secret, "not the device's");
    ASSERT_EQ(::symlink(outside.Path().fn_str(), Root("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), Root("filelink").c_str()), 0);
    MakeFile(Root("plain"), "plain");

    const auto replies = Run();
    ASSERT_EQ(replies.size(), 8u);
    // Links list as what they are, and a listing doesn't go through one.
    plist_t link = plist_dict_get_item(replies[0].value, "dirlink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(DictString(link, "DLFileType"), "DLFileTypeUnknown");
    ASSERT_NE(replies[1].value, nullptr);
    EXPECT_EQ(plist_dict_get_size(replies[1].value), 0u);
    // Nothing is removed, made, copied from or written through a link.
    EXPECT_EQ(replies[2].code, -10);
    EXPECT_EQ(replies[3].code, -10);
    EXPECT_EQ(replies[4].code, -10);
    EXPECT_FALSE(Exists(Root("copy")));
    EXPECT_EQ(replies[5].code, -10);
    EXPECT_EQ(replies[6].code, -10);
    EXPECT_EQ(ReadBytes(secret), "not the device's");
    EXPECT_FALSE(Exists(outside.Path().ToStdString() + "/made"));
    EXPECT_FALSE(Exists(outside.Path().ToStdString() + "/moved"));
    // Removing a link removes the link itself.
    EXPECT_EQ(replies[7].code, 0);
    EXPECT_FALSE(Exists(Root("dirlink")));
    EXPECT_FALSE(Exists(Root("filelink")));
    EXPECT_EQ(ReadBytes(secret), "not the device's");
}

TEST_F(LocalFilesTest, ACopyReplacesItsTargetAndAnswersWhatItCouldNotCopy) {
    Plug(R"([
        {"message": ["DLMessageCopyItem", "%UDID%/plain", "%UDID%/linked"]},
        {"message": ["DLMessageCopyItem", "%UDID%/tree", "%UDID%/snapshot"]},
        {"message": ["DLMessageCopyItem", "%UDID%/missing", "%UDID%/copy"]},
        {"message": ["DLMessageCopyItem", "%UDID%/pipe", "%UDID%/copy"]}])");
    // Backup folders kept as hard-linked snapshots share their files with the snapshot.
    TempDir outside;
    const std::string shared = outside.Path().ToStdString() + "/shared";
    MakeFile(shared, "the snapshot's");
    ASSERT_EQ(::link(shared.c_str(), Root("linked").c_str()), 0) << std::strerror(errno);
    MakeFolder(Root("snapshot"));
    ASSERT_EQ(::link(shared.c_str(), Root("snapshot/f").c_str()), 0);
    MakeFile(Root("plain"), "new");
    MakeFolder(Root("tree"));
    MakeFile(Root("tree/f"), "new too");
    ASSERT_EQ(::mkfifo(Root("pipe").c_str(), 0644), 0);

    const auto replies = Run();
    ASSERT_EQ(replies.size(), 4u);
    // The targets get the copies; what shared their data keeps it.
    EXPECT_EQ(replies[0].code, 0);
    EXPECT_EQ(ReadBytes(Root("linked")), "new");
    EXPECT_EQ(replies[1].code, 0);
    EXPECT_EQ(ReadBytes(Root("snapshot/f")), "new too");
    EXPECT_EQ(ReadBytes(shared), "the snapshot's");
    // Nothing to copy is no success.
    EXPECT_EQ(replies[2].code, -6);
    EXPECT_EQ(replies[2].text, "No such file or directory");
    EXPECT_EQ(replies[3].code, -1);
    EXPECT_FALSE(Exists(Root("copy")));
    EXPECT_FALSE(Exists(Root("copy.morvath-part")));
}

// A ".morvath-part" name left by an earlier run that ended mid-file, a file or a link planted
// there, is made anew by the next copy or upload; a link's target is never written.
TEST_F(LocalFilesTest, APartFileLeftByAnEarlierRunIsMadeAnew) {
    Plug(R"([
        {"message": ["DLMessageCopyItem", "%UDID%/plain", "%UDID%/copy"]},
        {"message": ["DLMessageCopyItem", "%UDID%/plain", "%UDID%/linkcopy"]},
        {"upload": {"files": [
            {"name": "up", "local": "%UDID%/up", "data": "uploaded"},
            {"name": "linkup", "local": "%UDID%/linkup", "data": "uploaded too"}]}}])");
    TempDir outside;
    const std::string secret = outside.Path().ToStdString() + "/secret";
    MakeFile(secret, "not the device's");
    MakeFile(Root("plain"), "copied");
    for (const char* name : {"copy", "up"}) MakeFile(Root(std::string(name) + ".morvath-part"), "half of an earlier");
    for (const char* name : {"linkcopy", "linkup"})
        ASSERT_EQ(::symlink(secret.c_str(), Root(std::string(name) + ".morvath-part").c_str()), 0);

    const auto replies = Run();
    ASSERT_EQ(replies.size(), 3u);
    for (const auto& reply : replies) EXPECT_EQ(reply.code, 0) << reply.message << ": " << reply.text;
    EXPECT_EQ(ReadBytes(Root("copy")), "copied");
    EXPECT_EQ(ReadBytes(Root("linkcopy")), "copied");
    EXPECT_EQ(ReadBytes(Root("up")), "uploaded");
    EXPECT_EQ(ReadBytes(Root("linkup")), "uploaded too");
    EXPECT_EQ(ReadBytes(secret), "not the device's");
    for (const char* name : {"copy", "linkcopy", "up", "linkup"}) {
        struct stat status;
        EXPECT_NE(::lstat(Root(std::string(name) + ".morvath-part").c_str(), &status), 0) << name;
    }
}

TEST(LocalFileOperationsTest, HelpersFollowTheirRules) {
    char* three = mb2_join_path("a", "b", "c", nullptr);
    char* one = mb2_join_path("a", nullptr);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(three, "a/b/c");
    EXPECT_STREQ(one, "a");
    EXPECT_EQ(mb2_join_path(nullptr, "b", nullptr), nullptr);
    free(three);
    free(one);

    TempDir dir;
    const std::string folder = dir.Path().ToStdString();
    struct Plist {
        const char* name;
        std::string bytes;
        bool parses;
    };
    const std::vector<Plist> plists = {
        {"bplist00 alone is taken as XML", "bplist00", false},
        {"empty", "", false},
        {"XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>",
         true},
        {"not a plist", "hello", false},
    };
    for (const auto& p : plists) {
        SCOPED_TRACE(p.name);
        const std::string path = folder + "/p.plist";
        MakeFile(path, p.bytes);
        plist_t parsed = mb2_read_plist_file(path.c_str());
        EXPECT_EQ(parsed != nullptr, p.parses);
        if (parsed) plist_free(parsed);
    }
    EXPECT_EQ(mb2_read_plist_file((folder + "/none").c_str()), nullptr);
    {
        // A file larger than any of its kind is not read: the sizes the backup store allows.
        const std::string path = folder + "/Status.plist";
        std::string padded = plists[2].bytes;
        padded.resize(size_t(PlistFileLimits().status), '\n');
        MakeFile(path, padded);
        plist_t status = mb2_read_plist_file(path.c_str(), PlistKind::Status);
        EXPECT_NE(status, nullptr);
        if (status) plist_free(status);
        MakeFile(path, padded + "\n");
        EXPECT_EQ(mb2_read_plist_file(path.c_str(), PlistKind::Status), nullptr);
    }
    EXPECT_EQ(DeleteFileUtf8((folder + "/none").c_str()), 2);
    MakeFolder(folder + "/sub");
    EXPECT_EQ(DeleteFileUtf8((folder + "/sub").c_str()), 14);  // never a folder
    EXPECT_EQ(DeleteFileUtf8("\xff\xfe"), 14);
    EXPECT_EQ(mb2_make_folder_path((folder + "/x/y/z").c_str()), 0);
    EXPECT_TRUE(IsFolder(folder + "/x/y/z"));
    EXPECT_EQ(mb2_remove_tree((folder + "/x").c_str()), 0);
    EXPECT_FALSE(Exists(folder + "/x"));
    struct stat status;
    errno = 0;
    EXPECT_EQ(mb2_stat_utf8("\xc3(", &status), -1);
    EXPECT_EQ(errno, EINVAL);

    const std::vector<std::pair<int, int>> codes = {{ENOENT, -6}, {EEXIST, -7}, {ENOTDIR, -8}, {EISDIR, -9},
                                                    {ELOOP, -10}, {EIO, -11},   {ENOSPC, -15}, {EACCES, -1}};
    for (const auto& [errnum, code] : codes) EXPECT_EQ(mb2_device_error_code(errnum), code) << errnum;
}


// ".." in every place of a path and of an element, with "/" and with the other system's "\".
TEST(DevicePaths, DotDotIsRefusedWhereverItStandsAndItsLookalikesPass) {
    const char* const refused[] = {
        "..", "../a", "a/..", "a/../b", "a/b/..", "../../a",
        "..\\", "..\\a", "a\\..", "a\\..\\b", "a\\b\\..", "\\..",
        "x/..\\a", "x/a\\..", "x/a\\..\\b", "x/a\\b\\..", "a\\../b", "x/..\\..",
        ".", "./a", "a/.", "a//b", "", "/a", "\\a", "C:/a",
        // No UTF-8: a stray byte, a cut sequence, an overlong "/".
        "a/\xFF", "\xC3(", "a\xE2\x82", "a\xC0\xAF..\xC0\xAF" "b"};
    for (const char* path : refused) {
        std::vector<std::string> elements;
        EXPECT_FALSE(mb2_split_device_path(path, elements)) << path;
    }
    const struct {
        const char* path;
        std::vector<std::string> elements;
    } accepted[] = {
        {"a", {"a"}},
        {"a/", {"a"}},
        {"...", {"..."}},
        {"..a/a..", {"..a", "a.."}},
        {"a\\...\\b", {"a\\...\\b"}},
        {"a\\..b", {"a\\..b"}},
        {"a..\\b", {"a..\\b"}},
        {"x/.a\\b.", {"x", ".a\\b."}},
        {"Media/B\xC3\xA4r", {"Media", "B\xC3\xA4r"}},
    };
    for (const auto& c : accepted) {
        std::vector<std::string> elements;
        EXPECT_TRUE(mb2_split_device_path(c.path, elements)) << c.path;
        EXPECT_EQ(elements, c.elements) << c.path;
    }
}

}  // namespace
