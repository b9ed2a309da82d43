// The engine's DeviceLink message loop against scripted scenarios of the simulated device's
// backup service, through the real device library.
#include "device/engine/EngineState.h"
#include "device/engine/JobProgress.h"
#include "device/engine/MessageLoop.h"
#include "tests/device/engine/EngineTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

using engine_tests::BackupServiceSession;
using engine_tests::EngineTest;
using engine_tests::Scenario;
using engine_tests::StatusResponses;

// Closes the error text of a backup that failed, after three newlines. The restore page has its
// own closing lines and goes without these.
const std::string kHints =
    "If you have enabled a passcode lock on your device please unlock with the passcode.\n"
    "If your device invokes a prompt to trust the computer please tap 'Trust'.\n";

// The base for tests that need a simulated device. RunScenario returns the loop's result and
// leaves the rest of the outcome, the run's own verdict and the loop's duration, in the members
// below; the next call overwrites them.
class MessageLoopTest : public EngineTest {
protected:
    // Plugs a device that answers "Backup" with the steps, opens its backup service and runs the
    // loop in mode over a fresh data folder. The loop's result.
    int RunScenario(const std::string& steps, int mode = EngineModeBackup, bool postEvents = false) {
        const std::string udid = PlugDevice(Scenario(steps));
        BackupServiceSession session;
        // An ASSERT would need a function that returns void, and this one returns the loop's
        // result. A failed open is therefore recorded and the call goes on.
        EXPECT_TRUE(session.Open(udid)) << session.Error();
        EngineRun run = engine_tests::BackupRun(udid, m_data.Path().ToStdString());
        // The run only points at the session's link, so the session has to outlive the loop.
        run.link = &session.Link();
        run.mode = mode;
        run.postEvents = postEvents;
        // The clock starts after the plugging and the opening, so a time limit in a test measures
        // the loop alone.
        const auto started = std::chrono::steady_clock::now();
        const int result = mb2_message_loop(run);
        m_loopTime = std::chrono::steady_clock::now() - started;
        m_ok = run.operationOk;
        return result;
    }

    // One folder for each test, as GoogleTest builds a new fixture for each; several RunScenario
    // calls in one test share it.
    testing_support::TempDir m_data;
    bool m_ok = false;
    std::chrono::steady_clock::duration m_loopTime{};
};

TEST_F(MessageLoopTest, TheVerdictBecomesTheResultAndTheErrorText) {
    struct Case {
        const char* name;
        int mode;
        // JSON put in as the value of "finish" just as it stands, so a case can also send
        // something that isn't a dictionary.
        std::string verdict;
        // The device's code negated, 105 giving -105, or -1 when the verdict holds no code.
        int result;
        bool ok;
        std::string text;
    };
    const std::string page =
        "<html><body><br><br><strong>Error Occurred.<br> Error Code: %s<br>Error Message: %s<br><br><br>"
        "For more details, please follow this link: <a href='https://www.ostrelsoft.com/tolvane/restore-error.html'>"
        "About Restore Error</a><br><br>If the error code not listed, please contact "
        "<a href='mailto:support@ostrelsoft.com'>support@ostrelsoft.com</a>";
    auto restorePage = [&](const std::string& code, const std::string& message) {
        std::string text = page;
        // Each search starts at the beginning: once the code has taken the first "%s", the same
        // search finds the one for the message.
        text.replace(text.find("%s"), 2, code);
        text.replace(text.find("%s"), 2, message);
        return text;
    };
    // Only the restore page changes codes and text. 105 is shown as -36 and 211 as -37 while the
    // result stays -105 and -211, and 7 is shown as it is. The device's text has its spaces and
    // angle brackets turned into HTML entities there, but the stand-by "Unknown Error." keeps its
    // plain space. A backup's text is plain, with the code and the brackets as they came.
    const std::vector<Case> cases = {
        {"success", EngineModeBackup, R"({"ErrorCode": 0, "ErrorDescription": "fine"})", 0, true, ""},
        {"restore 105 shows -36", EngineModeRestore, R"({"ErrorCode": 105, "ErrorDescription": "No space"})", -105,
         false, restorePage("-36", "No&nbsp;space")},
        {"restore 211 shows -37", EngineModeRestore, R"({"ErrorCode": 211, "ErrorDescription": "a <b>"})", -211, false,
         restorePage("-37", "a&nbsp;&lt;b&gt;")},
        {"restore without a text", EngineModeRestore, R"({"ErrorCode": 7})", -7, false,
         restorePage("7", "Unknown Error.")},
        {"backup shows the code as it came", EngineModeBackup, R"({"ErrorCode": 105, "ErrorDescription": "a <b>"})",
         -105, false, "Error Occurred.\n Error Code: 105\nError Message: a <b>\n\n\n" + kHints},
        {"not a dictionary", EngineModeBackup, R"("oops")", -1, false,
         "Error Occurred.\n Error Code: -1\nError Message: Unknown Error.\n\n\n" + kHints},
        {"no code", EngineModeBackup, R"({"ErrorDescription": "x"})", -1, false,
         "Error Occurred.\n Error Code: -1\nError Message: x\n\n\n" + kHints},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error text is state of the engine, not of the run, and each case compares it whole:
        // what an earlier case left must be gone.
        EngineResetState();
        EXPECT_EQ(RunScenario("[{\"finish\": " + c.verdict + "}]", c.mode), c.result);
        EXPECT_EQ(m_ok, c.ok);
        EXPECT_EQ(EngineErrorString(), c.text);
    }
}

TEST_F(MessageLoopTest, ProgressIsPostedAgainAfterEveryMessageOnceKnown) {
    std::vector<int> posted;
    SetJobProgressSink([&](const wxString& text, int value) {
        EXPECT_TRUE(text.empty());
        posted.push_back(value);
    });
    // Traced: the first message posts nothing, as no progress is known yet. 37.9 posts 37, the
    // message without a progress posts 37 again, and so does the one with 0.0. The finish adds no
    // post, which leaves three.
    const int result = RunScenario(R"([
        {"message": ["DLMessageNoSuchThing", 1, 2, {"$real": 50.0}]},
        {"message": ["DLMessageRemoveItems", [], {}, {"$real": 37.9}]},
        {"message": ["DLMessageNoSuchThing"], "reply": false},
        {"message": ["DLMessageRemoveItems", [], {}, {"$real": 0.0}]},
        {"finish": {"ErrorCode": 0}}])",
                                   EngineModeBackup, true);
    // The sink holds a reference to the local vector, so it is taken out before the vector goes.
    SetJobProgressSink(nullptr);
    EXPECT_EQ(result, 0);
    // The first message carries no progress the loop reads; 0 leaves the last value standing.
    EXPECT_EQ(posted, (std::vector<int>{37, 37, 37}));
    // The engine keeps the fraction; only the posted value is cut to a whole number, 37 and not
    // 38.
    EXPECT_DOUBLE_EQ(EngineProgress, 37.9);
}

TEST_F(MessageLoopTest, NothingIsPostedWhenTheRunPostsNoEvents) {
    int posts = 0;
    // The scenario does bring a progress, 12.5, so a count of 0 comes from postEvents being false
    // and not from a lack of anything to post.
    SetJobProgressSink([&](const wxString&, int) { ++posts; });
    EXPECT_EQ(RunScenario(R"([{"message": ["DLMessageRemoveItems", [], {}, {"$real": 12.5}]},
                              {"finish": {"ErrorCode": 0}}])"),
              0);
    SetJobProgressSink(nullptr);
    EXPECT_EQ(posts, 0);
}

// The notification reaches the engine on the library's own thread: a slow build (ThreadSanitizer,
// a loaded machine) takes its time, so the device waits long before its next message.
TEST_F(MessageLoopTest, TheDevicesCancelRequestEndsTheLoop) {
    // The finish at the end reports success. Were the cancel request missed, the loop would run on
    // to it and return 0, so -1 shows that the notification ended the run.
    const std::string udid = PlugDevice(Scenario(R"([
        {"sleep": 0.3},
        {"notify": "com.apple.itunes-client.syncSuspendRequest"},
        {"notify": "com.apple.itunes-client.syncCancelRequest"},
        {"sleep": 4.0},
        {"message": ["DLMessageNoSuchThing"]},
        {"sleep": 0.5},
        {"finish": {"ErrorCode": 0}}])"));
    BackupServiceSession session;
    ASSERT_TRUE(session.Connect(udid)) << session.Error();
    // Opened in separate steps because the order matters: the device starts its steps on the
    // "Backup" request, and the observer must be in place before the first notification is sent.
    ASSERT_TRUE(session.ObserveCancel()) << session.Error();
    ASSERT_TRUE(session.Request("Backup")) << session.Error();
    testing_support::TempDir data;
    EngineRun run = engine_tests::BackupRun(udid, data.Path().ToStdString());
    run.link = &session.Link();
    EXPECT_EQ(mb2_message_loop(run), -1);
    EXPECT_FALSE(run.operationOk);
    EXPECT_EQ(EngineCancelCount.load(), 1);  // the suspend request changed nothing
}

TEST_F(MessageLoopTest, AClosedConnectionEndsTheLoopAtOnce) {
    EXPECT_EQ(RunScenario(R"([{"message": ["DLMessageNoSuchThing"]}, {"close": true}])"), -1);
    // A lost connection must not be taken for a silent device, which the loop would go on waiting
    // for.
    EXPECT_LT(m_loopTime, std::chrono::seconds(1));
    EXPECT_FALSE(m_ok);
    EXPECT_EQ(EngineErrorString(), "ERROR: The connection to the device was lost.\n");
}

TEST_F(MessageLoopTest, TheDisconnectMessageEndsTheLoopWithoutAText) {
    // The success that follows is never reached: the disconnect alone gives -1, and unlike a lost
    // connection it leaves the error text empty.
    EXPECT_EQ(RunScenario(R"([{"message": ["DLMessageDisconnect", "___EmptyParameterString___"]},
                              {"finish": {"ErrorCode": 0}}])"),
              -1);
    EXPECT_FALSE(m_ok);
    EXPECT_EQ(EngineErrorString(), "");
}

// A link that brings nothing, or a message at scripted places: the loop's counting of a device
// that stays silent, without waiting out the library's receive time.
class SilentLink : public DeviceLink {
public:
    std::deque<bool> script;  // true: a message ("DLMessageNoSuchThing"); false or none: silence
    // Counts the silent receives as well as those that bring a message, so it shows at which call
    // the loop gave up.
    int receives = 0;
    LinkResult ReceiveMessage(plist_t& message, std::string& name) override {
        ++receives;
        const bool give = !script.empty() && script.front();
        if (!script.empty()) script.pop_front();
        // Silence leaves message and name as the caller passed them.
        if (!give) return LinkResult::Silent;
        message = plist_new_array();
        // The array takes over the string node, so freeing the message frees both.
        plist_array_append_item(message, plist_new_string("DLMessageNoSuchThing"));
        name = "DLMessageNoSuchThing";
        return LinkResult::Ok;
    }
    // Answers count as sent, so the scripted message doesn't end the run. The raw calls below
    // fail, as no script here moves file data.
    int SendStatusResponse(int, const char*, plist_t) override { return 0; }
    int SendRaw(const char*, uint32_t, uint32_t&) override { return -1; }
    LinkResult ReceiveRaw(char*, uint32_t, uint32_t&) override { return LinkResult::Broken; }
};

// Needs no simulated device: the loop sees only the DeviceLink interface, and the waits are set on
// the run.
TEST(MessageLoopSilenceTest, ASilentDeviceEndsTheRunAsNotReady) {
    struct Case {
        const char* name;
        int silentFirst;
        std::chrono::seconds limit;
        int receives;  // receives until the run ended
    };
    const std::vector<Case> cases = {
        // Empty receives count over the whole run: 60, a message, 42 more end it at the 102nd.
        {"by count", 60, std::chrono::seconds(3600), 103},
        // ... and their time adds up: past the limit the run ends at the next one.
        {"by time", 0, std::chrono::seconds(0), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cancel count is checked as 1 in each case; without the reset the second would find
        // 2.
        EngineResetState();
        SilentLink link;
        for (int i = 0; i < c.silentFirst; ++i) link.script.push_back(false);
        if (c.silentFirst) link.script.push_back(true);
        EngineRun run;
        run.link = &link;
        // No wait between receives: the case by count runs through its 103 receives at once and
        // stays far below its limit of an hour.
        run.timings.emptyWait = std::chrono::milliseconds(0);
        run.timings.silenceLimit = c.limit;
        // With a limit of 0 some time has to pass to exceed it; a wait of 2 ms puts the very first
        // empty receive over.
        if (c.limit.count() == 0) run.timings.emptyWait = std::chrono::milliseconds(2);
        EXPECT_EQ(mb2_message_loop(run), -1000);
        EXPECT_EQ(link.receives, c.receives);
        EXPECT_EQ(EngineErrorString(), "Device is not ready.\n\n");
        // Giving up on a silent device counts as a cancel too, just as the device's own cancel
        // request does.
        EXPECT_EQ(EngineCancelCount.load(), 1);
    }
}

TEST_F(MessageLoopTest, TheEncryptionChangeAnswersEveryFileMessageWithAnErrorAndTouchesNothing) {
    // Eight steps that each get a status response, then the finish, which gets none. The names are
    // relative and lie below no device folder.
    const std::string udid = PlugDevice(Scenario(R"([
        {"message": ["DLContentsOfDirectory", "."]},
        {"message": ["DLMessageCreateDirectory", "made"]},
        {"message": ["DLMessageRemoveItems", ["x"], {}, {"$real": 1.0}]},
        {"message": ["DLMessageMoveItems", {}, {}, {"$real": 1.0}]},
        {"message": ["DLMessageCopyItem", "a", "b"]},
        {"message": ["DLMessageGetFreeDiskSpace"]},
        {"upload": {"files": [{"name": "d/a", "local": "stored", "data": "abc"}]}},
        {"download": {"files": ["x/Status.plist", "x/y"]}},
        {"finish": {"ErrorCode": 0}}])", "ChangePassword"));
    BackupServiceSession session;
    // The request has to be the one the scenario was scripted for, here in place of the usual
    // "Backup".
    ASSERT_TRUE(session.Open(udid, "ChangePassword")) << session.Error();
    // The run has no folder at all; were a name taken relative to the current folder, it would
    // land here.
    testing_support::TempDir current;
    // The current folder belongs to the whole process, so the old one is kept and restored before
    // the checks.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(current.Path().fn_str()), 0);
    EngineRun run;
    run.mode = EngineModeChangeEncryption;
    run.udid = udid;
    run.link = &session.Link();
    // An EXPECT, so that a wrong result still reaches the change back to the previous folder.
    EXPECT_EQ(mb2_message_loop(run), 0);
    ASSERT_EQ(::chdir(previous), 0);

    DIR* dir = ::opendir(current.Path().fn_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) entries += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    ::closedir(dir);
    EXPECT_EQ(entries, 0);

    const auto log = Simulator().Log();
    const auto replies = StatusResponses(log);
    ASSERT_EQ(replies.size(), 8u);
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.message);
        EXPECT_LT(reply.code, 0);
    }
    // The last response is the download's. It sums up the request, while the error of the single
    // file travels in the data stream, checked below.
    EXPECT_EQ(replies[7].code, -13);
    EXPECT_EQ(replies[7].text, "Multi status");
    const auto* sent = log.Find("mobilebackup2", "DownloadedFile");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(engine_tests::DictInt(sent->body, "code"), 0x06);
    EXPECT_EQ(log.Count("mobilebackup2", "DownloadedFile"), 1u);  // the first error ends the request
}

}  // namespace
