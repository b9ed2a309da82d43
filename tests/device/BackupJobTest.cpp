// The job thread of backups and restores and the restore through the desktop backup helper: the
// end values, the helper's channel, its request byte for byte and the handling of its replies,
// against a stand-in helper; and our own helper restoring a backup to the simulated device.
#include "device/AmsMessages.h"
#include "device/AppleMobileBackup.h"
#include "device/BackupHelperServer.h"
#include "device/BackupRestoreThread.h"
#include "device/engine/JobProgress.h"
#include "platform/HelperChannel.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

// One call of the progress sink. A value of 0 to 100 is progress, a negative one ends the job.
struct Post {
    wxString text;
    int value;
};

// Records every post of the jobs while it lives.
class PostRecorder {
public:
    // The lambda keeps a pointer to this object, so the recorder has to outlive the job's last
    // post. The lock is needed because the job thread posts while the test thread reads.
    PostRecorder() {
        SetJobProgressSink([this](const wxString& text, int value) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_posts.push_back({text, value});
        });
    }
    // Takes the sink away before the members go, so that a late post can't reach a destroyed
    // recorder through the captured pointer.
    ~PostRecorder() { SetJobProgressSink(nullptr); }
    // Hands out a copy made under the lock, so a caller can walk through it while the job still
    // posts.
    std::vector<Post> Posts() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posts;
    }
    // Handles the worker's questions until the job posted its end value (or time runs out).
    bool WaitForEnd(int timeoutMs = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // This loop holds the main thread, so events queued for it must be worked off by hand.
            // A worker waiting for the answer to a message would otherwise stand still until the
            // deadline.
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            {
                // The lock is held only for the look at the last post and is free again before the
                // sleep, so the job can post meanwhile.
                std::lock_guard<std::mutex> hold(m_lock);
                if (!m_posts.empty() && m_posts.back().value < 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Posts() takes the lock itself. Holding it here as well would deadlock, since std::mutex is
    // not recursive.
    std::vector<int> Values() {
        std::vector<int> values;
        for (const auto& post : Posts()) values.push_back(post.value);
        return values;
    }

private:
    std::mutex m_lock;
    std::vector<Post> m_posts;
};

// A folder holding the stand-in helper under the program's name, with its script.
class StandInHelper {
public:
    // The program, its execute permission and its script are all in place before the variable
    // points the job at the folder. The checks are EXPECT because gtest's ASSERT macros return
    // from the function, which a constructor does not allow.
    explicit StandInHelper(const std::string& script) {
        const std::string code = ReadBytes(std::string(MORVATH_SOURCE_DIR) + "/tests/support/backup_helper_standin.py");
        EXPECT_FALSE(code.empty());
        EXPECT_TRUE(WriteBytes(Path(), code));
        ::chmod(Path().utf8_string().c_str(), 0755);
        EXPECT_TRUE(WriteBytes(m_folder / "script.json", script));
        wxSetEnv("MORVATH_HELPER_DIR", m_folder.Path());
    }
    ~StandInHelper() { wxUnsetEnv("MORVATH_HELPER_DIR"); }
    wxString Path() const { return m_folder / "morvath-backup-helper"; }
    // The file lies in the temporary folder, so it must be read while this object lives, and after
    // the helper has had the whole request.
    std::string Request() const { return ReadBytes(m_folder / "request.bin"); }

private:
    TempDir m_folder;
};

// Starts a restore by the helper route, as the restore workflow does.
void StartHelperRestore(const wxString& source, const wxString& udid, int flags, const wxString& password) {
    // Nothing here joins or deletes the thread; a test learns of its end from the negative value
    // it posts. An ASSERT that fails in this function leaves only this function, and the calling
    // test then fails in WaitForEnd.
    auto* thread = new CBackupRestoreThread(nullptr);
    ASSERT_EQ(thread->Create(), wxTHREAD_NO_ERROR);
    // The fields are filled between Create and Run, since the thread's code does not start before
    // Run and so finds all of them set.
    thread->m_udid = udid;
    thread->m_source = source;
    thread->m_isBackup = false;
    thread->m_restoreFlags = flags;
    thread->m_password = password;
    // Chooses the route through the helper program, which is the one these tests are about.
    thread->m_builtInEngine = false;
    ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
}

}  // namespace

TEST(BackupJob, EngineResultsMapToOneEndValue) {
    // A negative engine result gives -1 for a backup and -2 for a restore, with the engine's text.
    // A result of 1 gives -5 with the source for both. Zero is success: -3 with the folder for a
    // backup, -4 with the source for a restore.
    const struct {
        bool backup;
        int result;
        int value;
        const char* text;
    } cases[] = {
        {true, -1, -1, "engine text"},   {false, -1, -2, "engine text"}, {true, -1000, -1, "engine text"},
        {false, -34, -2, "engine text"}, {true, 1, -5, "source"},        {false, 1, -5, "source"},
        {true, 0, -3, "folder"},         {false, 0, -4, "source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + (c.backup ? " backup" : " restore"));
        const JobEnd end = JobEndOfEngineResult(c.backup, c.result, "source", "folder", "engine text");
        EXPECT_EQ(end.value, c.value);
        EXPECT_EQ(end.text, c.text);
    }
}

TEST(BackupJob, HelperRepliesAreReadByTheirFirstKey) {
    // Puts text before the keys, because a match at index 0 is not counted. The cases also show
    // that the reply is searched as text and not parsed as XML: many of them never close their
    // tags and are still understood.
    const std::string head = "<?xml version=\"1.0\"?><plist><dict>";
    const struct {
        std::string text;
        AmsReplyKind kind;
        int value;
    } cases[] = {
        {head + "<key>AMSBackupPercentageKey</key><integer>42</integer></dict></plist>", AmsReplyKind::Progress, 42},
        {head + "<key>AMSBackupPercentageKey</key><integer>100</integer>", AmsReplyKind::Progress, 100},
        // Both keys: progress wins.
        {head + "<key>errorCode</key><integer>7</integer><key>AMSBackupPercentageKey</key><integer>5</integer>",
         AmsReplyKind::Progress, 5},
        {head + "<key>errorCode</key><integer>1234</integer>", AmsReplyKind::Error, 1234},
        {head + "<key>errorCode</key><integer>-4</integer>", AmsReplyKind::Error, -4},
        {head + "<dict/>", AmsReplyKind::Finished, 0},
        // At the very first character the texts don't count.
        {"<dict/>", AmsReplyKind::Unknown, 0},
        // Values that are no whole number, or would read as a job's end, are not understood.
        {head + "<key>AMSBackupPercentageKey</key><integer>-3</integer>", AmsReplyKind::Unknown, 0},
        {head + "<key>AMSBackupPercentageKey</key><integer>101</integer>", AmsReplyKind::Unknown, 0},
        {head + "<key>AMSBackupPercentageKey</key><integer>5x</integer>", AmsReplyKind::Unknown, 0},
        {head + "<key>errorCode</key><integer><b>x</b></integer>", AmsReplyKind::Unknown, 0},
        {head + "<key>errorCode</key><integer>99999999999</integer>", AmsReplyKind::Unknown, 0},
        {head + "<key>errorCode</key>", AmsReplyKind::Unknown, 0},
        {head + "<key>Other</key></dict>", AmsReplyKind::Unknown, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AmsReply reply = ParseAmsReply(c.text);
        EXPECT_EQ(int(reply.kind), int(c.kind));
        // Only these two kinds carry a number, so the value is left unchecked for a finished or
        // unknown reply.
        if (c.kind == AmsReplyKind::Progress || c.kind == AmsReplyKind::Error) {
            EXPECT_EQ(reply.value, c.value);
        }
    }
    // The error page shows the code as the number it was read as.
    EXPECT_NE(AmsErrorPage(1234).Find("error code:1234<br>"), wxNOT_FOUND);
}

TEST(BackupJob, TheChannelTurnsAwayEveryoneButTheSpawnedHelper) {
    // The helper waits a moment before it connects; meanwhile this process tries the socket.
    StandInHelper helper(R"({"delay": 0.5, "replies": [{"finished": true}]})");
    // The listener must exist before the helper is spawned, because the helper gets the socket's
    // path as an argument and connects to it by itself.
    platform::HelperListener channel;
    ASSERT_TRUE(channel.Create());
    struct stat folder;
    ASSERT_EQ(::stat(wxFileName(channel.Path()).GetPath().utf8_string().c_str(), &folder), 0);
    // Mode 0700 keeps other users out of the folder and so away from the socket in it.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ASSERT_TRUE(channel.Spawn(helper.Path().utf8_string(), {"--pipe", channel.Path()}));

    // The stranger connects before Accept is called. The kernel queues the connection on the
    // listening socket, so connect succeeds and Accept meets the stranger first, ahead of the
    // delayed helper.
    const int stranger = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", channel.Path().c_str());
    ASSERT_EQ(::connect(stranger, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(channel.Accept(10000), platform::ChannelResult::Ok);
    // The stranger's connection was closed; the helper's is the one kept.
    char byte = 0;
    // A return of 0 means the other side closed the connection; a connection still open would
    // leave this call waiting.
    EXPECT_EQ(::recv(stranger, &byte, 1, 0), 0);
    ::close(stranger);
    // A message is a length field of four bytes followed by that many bytes of text, here 3 and
    // "abc". The helper records both parts, which is why the request is compared with the field in
    // front.
    const std::string length = AmsLengthField(3);
    EXPECT_TRUE(platform::WriteFully(channel.Connection(), length.data(), 4));
    EXPECT_TRUE(platform::WriteFully(channel.Connection(), "abc", 3));
    unsigned char field[4];
    // Waits for the length field of the helper's own reply, so the helper is ended only after it
    // has answered.
    EXPECT_EQ(platform::ReadExactly(channel.Connection(), field, 4, 10000), platform::ChannelResult::Ok);
    channel.EndChild(5000);
    EXPECT_EQ(helper.Request(), length + "abc");
}

TEST(BackupJob, TheRequestReachesTheHelperByteForByte) {
    // With no flags RestoreDontCopyBackup is true and the other two options of the table are
    // false; 0x08 turns the first one off. The flags of the first case, 0x36 together, turn on
    // rebooting and removal. An empty password leaves out the Password key altogether instead of
    // sending an empty string.
    const struct {
        const char* name;
        wxString password;
        int flags;
        const char* options;
        const char* passwordLines;
    } cases[] = {
        {"escaped", wxString::FromUTF8("a&<>\"'"), 0x04 | 0x20 | 0x12, "<true/>\n<key>RestoreShouldReboot</key>\n<true/>\n"
         "<key>RemoveItemsNotRestored</key>\n<true/>\n",
         "<key>Password</key>\n<string>a&amp;&lt;&gt;&quot;&apos;</string>"},
        {"none", wxString(), 0x08, "<false/>\n<key>RestoreShouldReboot</key>\n<false/>\n"
         "<key>RemoveItemsNotRestored</key>\n<false/>\n", ""},
        {"wide", wxString::FromUTF8("pässwörd"), 0, "<true/>\n<key>RestoreShouldReboot</key>\n<false/>\n"
         "<key>RemoveItemsNotRestored</key>\n<false/>\n",
         "<key>Password</key>\n<string>p\xC3\xA4ssw\xC3\xB6rd</string>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        PostRecorder posts;
        StandInHelper helper(R"({"replies": [{"finished": true}]})");
        StartHelperRestore("Morvath_Temp", "UDID&1", c.flags, c.password);
        ASSERT_TRUE(posts.WaitForEnd());
        // The helper reports no progress here, so the end value of a successful restore is the
        // only post.
        EXPECT_EQ(posts.Values(), std::vector<int>{-4});
        // The expected request is spelled out instead of being built with the program's own
        // functions, so a changed byte, line break or key order shows up. Preserving settings and
        // restoring system files are true whatever the flags, and the ampersand of the identifier
        // is escaped like those of the password.
        const std::string text =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        "<plist version=\"1.0\">\n<dict>\n<key>AMSDeviceIdentifierKey</key>\n<string>-1</string>\n"
                        "<key>AMSMessageSignatureKey</key>\n<array>\n<string>AMSDeviceIdentifierKey</string>\n"
                        "<string>AMSTargetIdentifierKey</string>\n<string>AMSSourceTargetIdentifierKey</string>\n"
                        "<string>AMSBackupApplicationsKey</string>\n<string>AMSRestoreRestoreOptionsKey</string>\n"
                        "</array>\n<key>AMSRequestKey</key>\n<string>AMSRestoreWithApplicationsRequest</string>\n"
                        "<key>AMSRestoreRestoreOptionsKey</key>\n<dict>\n<key>RestoreDontCopyBackup</key>\n") +
            c.options +
            "<key>RestorePreserveSettings</key>\n<true/>\n<key>RestoreSystemFiles</key>\n<true/>\n" +
            c.passwordLines +
            "</dict>\n<key>AMSSourceTargetIdentifierKey</key>\n<string>Morvath_Temp</string>\n"
            "<key>AMSTargetIdentifierKey</key>\n<string>UDID&amp;1</string>\n</dict>\n</plist>";
        // AmsPipeMessage gives the text the form in which it crosses the channel, so the framing
        // is compared too.
        EXPECT_EQ(helper.Request(), AmsPipeMessage(text));

        // An independent reader finds the texts as they were typed.
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "r.plist", text));
        std::string out;
        // The script prints the password and the identifier with a bar between them. Without a
        // password it falls back to an empty string, so that case prints "|UDID&1". If Python
        // fails, its output becomes the failure message.
        ASSERT_EQ(testing_support::RunPython("import plistlib, sys\nr = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                             "sys.stdout.buffer.write(r['AMSRestoreRestoreOptionsKey'].get('Password', '')"
                                             ".encode() + b'|' + r['AMSTargetIdentifierKey'].encode())",
                                             {(dir / "r.plist").utf8_string()}, &out),
                  0)
            << out;
        EXPECT_EQ(out, c.password.utf8_string() + "|UDID&1");
    }
}

TEST(BackupJob, TheHelpersRepliesEndTheJob) {
    // Progress of 100 ends the restore with -4 even without a finished reply. An error code ends
    // it with -6 and no message, as the error page travels with the post. Replies that are not
    // understood, too long or missing are told in a message and end it with -5. For example,
    // progress 10 followed by error 1234 gives the posts 10 and -6.
    const struct {
        const char* name;
        std::string script;
        std::vector<int> values;
        std::vector<wxString> messages;
    } cases[] = {
        {"progress to 100", R"({"replies": [{"progress": 0}, {"progress": 50}, {"progress": 100}]})", {0, 50, 100, -4}, {}},
        {"done", R"({"replies": [{"progress": 30}, {"finished": true}]})", {30, -4}, {}},
        {"error code", R"({"replies": [{"progress": 10}, {"error": "1234"}]})", {10, -6}, {}},
        {"error code of markup", R"({"replies": [{"error": "<b>1</b>"}]})", {-5},
         {"The backup helper sent an answer that can't be understood, the restore was stopped."}},
        {"unknown reply", R"({"replies": [{"text": "<plist><dict><key>x</key></dict></plist>"}]})", {-5},
         {"The backup helper sent an answer that can't be understood, the restore was stopped."}},
        {"oversized", R"({"replies": [{"text": "x", "length": 2048}]})", {-5},
         {"The backup helper sent an answer that is too long, the restore was stopped."}},
        {"ends early", R"({"replies": [{"progress": 20}]})", {20, -5},
         {"The backup helper ended before the restore finished."}},
        {"never connects", R"({"connect": false})", {-5}, {"iTunes not connect."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        PostRecorder posts;
        StandInHelper helper(c.script);
        StartHelperRestore("Morvath_Temp", "UDID-2", 0x12, wxString());
        ASSERT_TRUE(posts.WaitForEnd());
        EXPECT_EQ(posts.Values(), c.values);
        EXPECT_EQ(ui.Texts(), c.messages);
        const auto all = posts.Posts();
        // The text of the last post depends on the end value: the error page for -6, the name of
        // the restored source for -4.
        if (c.values.back() == -6) {
            EXPECT_EQ(all.back().text, AmsErrorPage(1234));
        }
        if (c.values.back() == -4) {
            EXPECT_EQ(all.back().text, "Morvath_Temp");
        }
        for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(all[i].text, "");  // keeps the dialog's message
    }
}

TEST(BackupJob, AReplyOfTheLongestLengthIsReadAndASilentHelperTimesOut) {
    RecordingUi ui;
    PostRecorder posts;
    // Progress padded with blanks to exactly 2,047 bytes.
    std::string text = "<plist><dict><key>AMSBackupPercentageKey</key><integer>100</integer></dict></plist>";
    // 2,047 bytes is the longest reply accepted; the job test above has one of 2,048 refused. The
    // text must be shorter than that before padding, or the unsigned subtraction would wrap.
    text.append(2047 - text.size(), ' ');
    // The reply contains no quotes or backslashes, so it can be put into the JSON script as it is.
    StandInHelper longest(R"({"replies": [{"text": ")" + text + R"("}]})");
    wxString errorText;
    // Called directly, without the job thread. That is why just the progress is recorded and no
    // end value follows it.
    EXPECT_TRUE(RunAppleMobileBackup(longest.Path(), "b", "u", 0, "", errorText));
    EXPECT_EQ(posts.Values(), std::vector<int>{100});

    // Both helpers are started by their full path, so it does not matter that the second one has
    // taken over the environment variable.
    StandInHelper silent(R"({"replies": [{"progress": 5}, {"sleep": 5}, {"progress": 100}]})");
    AmsTimings timings;
    // With 300 ms the wait for the second reply runs out while the helper sleeps. The limit of
    // four seconds below shows that the call gave up by itself and did not sit through the pause.
    timings.replyMs = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunAppleMobileBackup(silent.Path(), "b", "u", 0, "", errorText, timings));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // The timeout is told in a message, so nothing is left in errorText for the caller to show.
    EXPECT_TRUE(errorText.empty());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"The backup helper did not answer in time, the restore was stopped."});
}

TEST(BackupJob, AMissingHelperIsToldOnce) {
    RecordingUi ui;
    PostRecorder posts;
    // An existing folder without the helper in it, so the search fails on the missing program and
    // not on a missing folder.
    TempDir empty;
    wxSetEnv("MORVATH_HELPER_DIR", empty.Path());
    StartHelperRestore("Morvath_Temp", "UDID-3", 0x12, wxString());
    ASSERT_TRUE(posts.WaitForEnd());
    // Unset only after the job has ended, since the worker thread looks for the helper while it
    // runs.
    wxUnsetEnv("MORVATH_HELPER_DIR");
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"iTunes backup module not found."});
    // ASSERT, because the next line reads the first message and must not do so on an empty list.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Error");
    EXPECT_EQ(posts.Values(), std::vector<int>{-5});
    EXPECT_EQ(posts.Posts().back().text, "Morvath_Temp");
}

TEST(BackupJob, TheHelperNamesOnlyPlainFoldersOfTheBackupRoot) {
    TempDir root;
    ASSERT_TRUE(wxFileName::Mkdir(root / "real", 0700));
    // The link leads to a folder that exists, so its refusal can only come from its being a link.
    ASSERT_EQ(::symlink("/tmp", (root / "link").utf8_string().c_str()), 0);
    const wxString base = root.Path() + "/";
    EXPECT_EQ(BackupFolderOfSource(base, "real"), base + "real");
    // A name must be a single component that is a real folder. "real/.." shows that the text
    // itself is judged, as it would resolve to the root, which exists.
    for (const char* bad : {"", ".", "..", "link", "missing", "real/..", "../real", "a\\b"})
        EXPECT_EQ(BackupFolderOfSource(base, bad), "") << bad;
}

// Our own helper program, started by the job, restores a backup of the backup root with the
// built-in engine; the device gets the options the request carried.
class HelperRestoreTest : public device_tests::SimulatorTest {
protected:
    // HOME is moved to a temporary folder because the backup root lies below it; the tests then
    // see only the backup they write and leave the user's own alone.
    void SetUp() override {
        SimulatorTest::SetUp();
        wxGetEnv("HOME", &m_previousHome);
        wxSetEnv("HOME", m_home.Path());
    }
    void TearDown() override {
        // HOME is put back before the base class tears down, in the reverse order of SetUp.
        wxSetEnv("HOME", m_previousHome);
        SimulatorTest::TearDown();
    }
    TempDir m_home;
    wxString m_previousHome;
};

TEST_F(HelperRestoreTest, OurHelperRestoresTheNamedBackupWithTheRequestsOptions) {
    // The helper lies beside this runner, as beside the program.
    wxUnsetEnv("MORVATH_HELPER_DIR");
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.productVersion = "16.5";
    std::string reason;
    const wxString folder = m_home / "Apple/MobileSync/Backup/Sample Backup";
    ASSERT_TRUE(testing_support::WriteBackupFixture(folder, spec, &reason)) << reason;

    const std::string udid = testing_support::RealShapedUdid(0x4E1, 1);
    // The device asks for the index under its own identifier, while the folder on disk is called
    // "Sample Backup". The restore works only if the helper maps one to the other. The device
    // reports 40 percent and then finishes with error code 0.
    ASSERT_TRUE(Simulator().Plug(testing_support::MakeDeviceScript(udid, R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download": {"files": [")" + udid + R"(/Manifest.db"], "progress": 40.0}}, {"finish": {"ErrorCode": 0}}]}})")))
        << Simulator().Error();

    RecordingUi ui;
    PostRecorder posts;
    // A longer limit than the default, as a separate program starts and runs a whole restore.
    StartHelperRestore("Sample Backup", wxString::FromUTF8(udid), 0x12 | 0x04, "s3cret");
    ASSERT_TRUE(posts.WaitForEnd(90000));
    // gtest evaluates the streamed text only when the check fails, so the first message is read
    // only when there is one.
    EXPECT_TRUE(ui.messages.empty()) << ui.Texts()[0];
    const auto values = posts.Values();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), -4);
    // The post before the end value is 100, although the device itself reported no more than 40.
    EXPECT_EQ(values.end()[-2], 100);

    const auto log = Simulator().Log();
    const auto* request = log.Find("mobilebackup2", "Restore");
    ASSERT_NE(request, nullptr);
    plist_t options = plist_dict_get_item(request->body, "Options");
    ASSERT_NE(options, nullptr);
    // Starts from 2, which no boolean can have, so a key that was not sent can be told from one
    // sent as false (0) or true (1).
    auto flag = [&](const char* key) {
        plist_t node = plist_dict_get_item(options, key);
        uint8_t value = 2;
        if (node) plist_get_bool_val(node, &value);
        return int(value);
    };
    EXPECT_EQ(flag("RestoreSystemFiles"), 1);
    EXPECT_EQ(flag("RestorePreserveSettings"), 1);
    EXPECT_EQ(flag("RestoreShouldReboot"), 2);  // rebooting is the device's default: not sent
    EXPECT_EQ(flag("RestoreDontCopyBackup"), 1);
    plist_t password = plist_dict_get_item(options, "Password");
    ASSERT_NE(password, nullptr);
    char* text = nullptr;
    // libplist hands out a newly allocated copy of the string, which the caller has to free.
    plist_get_string_val(password, &text);
    EXPECT_STREQ(text, "s3cret");
    free(text);
    // The device got the named backup's index from the helper.
    const auto* sent = log.Find("mobilebackup2", "DownloadedFile");
    ASSERT_NE(sent, nullptr);
    uint64_t size = 0;
    plist_get_uint_val(plist_dict_get_item(sent->body, "size"), &size);
    // Equal sizes show that the index was sent to its end and not just begun.
    EXPECT_EQ(size, ReadBytes(folder + "/Manifest.db").size());
    Simulator().Unplug(udid);
}
