// The system log of a device: the relay's bytes cut into lines, the bounded line list, and the
// capture against the simulator's syslog_relay with its log file and its passcode question.
#include "device/CiDevice.h"
#include "device/SyslogLines.h"
#include "platform/ProgramSettings.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using device_tests::SimulatorTest;
using testing_support::JsonString;
using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;

// Every line the bytes complete, as the capture would append them.
std::vector<std::string> Split(const std::string& bytes) {
    // The buffer and position carry an unfinished line from one call to the next, so both have to
    // outlive the loop. Bytes after the last complete line are dropped here: "abc" without a line
    // feed gives no line.
    std::vector<std::string> lines;
    char line[SyslogLineBytes + 1];
    int pos = 0;
    std::string completed;
    for (char byte : bytes)
        if (AddSyslogByte(line, pos, byte, completed)) lines.push_back(completed);
    return lines;
}

// Comparing lengths keeps a failure readable where whole lines would print thousands of
// characters.
std::vector<size_t> Sizes(const std::vector<std::string>& lines) {
    std::vector<size_t> sizes;
    for (const auto& line : lines) sizes.push_back(line.size());
    return sizes;
}

TEST(SyslogLinesTest, LinesEndAtALineFeedOrAfter2047Bytes) {
    // 5000 bytes give two full lines of 2047, and 5000 - 4094 = 906 are left for the line feed to
    // end.
    EXPECT_EQ(Sizes(Split(std::string(5000, 'x') + "\n")), (std::vector<size_t>{2047, 2047, 906}));
    EXPECT_TRUE(Split("abc").empty());
    // Two line feeds in a row give an empty line, and a carriage return stays in the text, since
    // only the line feed ends a line.
    EXPECT_EQ(Split("a\n\nb\r\n"), (std::vector<std::string>{"a", "", "b\r"}));
    // Exactly 2047 bytes end a line by themselves; the line feed after them ends an empty one.
    EXPECT_EQ(Sizes(Split(std::string(2047, 'y') + "\n")), (std::vector<size_t>{2047, 0}));
}

TEST(SyslogLinesTest, ALongLineIsCutAtACharacterBoundary) {
    // "é" is two bytes: at 2046 + 1 bytes it would be split, so it starts the next line.
    const std::string e = "\xC3\xA9";
    // The first byte of the character is number 2047 and the second number 2048. The first line
    // therefore ends one byte short of the limit, and the held-back byte opens the next line.
    const auto lines = Split(std::string(2046, 'a') + e + "b\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(2046, 'a'));
    EXPECT_EQ(lines[1], e + "b");
    // A four-byte character split after its first byte.
    const std::string clef = "\xF0\x9D\x84\x9E";
    // Same split, but three bytes are still to come: the lead byte has to wait in the buffer until
    // they arrive, or both lines would end up with broken characters.
    const auto more = Split(std::string(2046, 'a') + clef + "\n");
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1], clef);
}

TEST(SyslogLinesTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // U+FFFD in UTF-8. It takes three bytes, so a repaired line can be longer than the bytes that
    // came in.
    const std::string r = "\xEF\xBF\xBD";
    // A sequence that began correctly and was cut counts as one error: E2 82 gives one
    // replacement, and so does F0 9F 98. Where the second byte is already impossible, each byte is
    // replaced separately: ED A0 80 gives three and F4 90 80 80 gives four.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"valid", "Zo\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "Zo\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin-1", "caf\xE9!", "caf" + r + "!"},
        {"stray continuation", "a\x80\x80z", "a" + r + r + "z"},
        {"overlong", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"cut short", "\xE2\x82 ok", r + " ok"},
        {"cut at the end", "x\xF0\x9F\x98", "x" + r},
    };
    for (const auto& c : cases) {
        // Checked once on the decoder alone and once through the line splitter, where the line
        // feed arrives right behind a cut sequence and must still end the line.
        EXPECT_EQ(DecodeUtf8Lossy(c.in.data(), c.in.size()), c.out) << c.name;
        const auto lines = Split(c.in + "\n");
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.out) << c.name;
    }
}

TEST(SyslogLinesTest, TheLineListDropsItsOldestLinesAtItsBounds) {
    CDeviceLogLines log;
    // The first limit counts lines, the second bytes. Five lines of six bytes are 30 bytes, so
    // only the limit of three lines takes effect here.
    log.SetLimits(3, 1000);
    for (int i = 0; i < 5; ++i) log.AppendUtf8("line " + std::to_string(i));
    // Count is what is held now, Appended is the total so far. Line takes a position among the
    // held lines, while LineByNumber takes the number a line got when it was appended; after two
    // drops, position 0 is number 2.
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.Appended(), 5u);
    EXPECT_EQ(log.Line(0), "line 2");
    wxString text;
    EXPECT_FALSE(log.LineByNumber(1, text));
    ASSERT_TRUE(log.LineByNumber(4, text));
    EXPECT_EQ(text, "line 4");
    std::vector<std::string> lines;
    uint64_t first = 0;
    // Asking from a number that was dropped starts at the oldest line still held and reports its
    // number, 2, so a reader can tell that it missed lines.
    log.CopyLines(0, lines, first);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{"line 2", "line 3", "line 4"}));
    // The output vector is replaced, not extended: three lines from the call before become one.
    log.CopyLines(4, lines, first);
    EXPECT_EQ(lines, (std::vector<std::string>{"line 4"}));
    // A number past the end gives an empty list, not an error.
    log.CopyLines(9, lines, first);
    EXPECT_TRUE(lines.empty());

    // The byte bound counts the text; the newest line always stays.
    log.SetLimits(100, 10);
    log.AppendUtf8("123456");
    // 6 + 8 = 14 bytes exceed the bound of 10, so the older line goes and 8 bytes stay.
    log.AppendUtf8("abcdefgh");
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Line(0), "abcdefgh");
    // 50 bytes are over the bound by themselves. The line before is dropped, but the newest one is
    // kept even so.
    log.AppendUtf8(std::string(50, 'z'));
    EXPECT_EQ(log.Count(), 1u);
}

class SystemLogCaptureTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // The tests below write the log folder into the shared settings; the reset keeps one
        // test's folder from reaching the next.
        testing_support::TestApp().ResetConfig();
    }
    // Polls, because lines arrive on the capture's own thread. The steady clock ignores changes of
    // the system time, and the last check after the deadline counts a result that came during the
    // final sleep.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            wxMilliSleep(10);
        }
        return done();
    }
    std::vector<std::string> Lines(const CiDevice& device) {
        std::vector<std::string> lines;
        uint64_t first = 0;
        device.CopyLines(0, lines, first);
        return lines;
    }
    std::string Send(const std::string& udid, const std::string& text) {
        // The simulator takes commands as JSON, so the text is quoted by JsonString; a line feed
        // inside it would otherwise break the command.
        return Simulator().Command("{\"cmd\": \"syslog_send\", \"udid\": " + JsonString(udid) +
                                   ", \"text\": " + JsonString(text) + "}");
    }
};

TEST_F(SystemLogCaptureTest, LinesStreamIntoTheListAndTheLogFile) {
    TempDir folder;
    // Set before the capture starts, since the log file is opened as part of starting.
    wxGetApp().m_config->Write("Options/System Log Folder", folder.Path());
    const std::string udid = PlugDevice(
        "\"values\": {\"DeviceName\": \"Log: Phone\", \"ProductType\": \"iPhone13,2\", \"ProductVersion\": \"16.5\"}, "
        "\"syslog\": {\"lines\": [\"first\", \"second \\u00fc\"], \"raw\": {\"$data\": \"YmFkIP8gYnl0ZQpkYW5nbGluZw==\"}}");
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    RecordingUi ui;
    ASSERT_TRUE(device.StartSystemLog()) << device.m_error;
    EXPECT_TRUE(device.IsCapturingSystemLog());
    EXPECT_TRUE(device.StartSystemLog());  // running already: no second capture
    ASSERT_TRUE(WaitFor([&] { return device.Count() >= 3; }));
    // "bad \xff byte\n" then "dangling" (no line end yet), then the lines.
    EXPECT_EQ(Lines(device), (std::vector<std::string>{"bad \xEF\xBF\xBD byte", "danglingfirst", "second \xC3\xBC"}));

    // The reply counts the open captures. It has to be 1 even though StartSystemLog was called
    // twice above.
    ASSERT_NE(Send(udid, std::string(5000, 'x') + "\nabc").find("\"captures\": 1"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return device.Count() >= 6; }));
    EXPECT_TRUE(WaitFor([&] { return device.Count() == 6; }, 300));  // "abc" waits for its line end
    // A replacement character is three bytes, so "bad ? byte" is 4 + 3 + 5 = 12; "danglingfirst"
    // is 13, and "second " with a two-byte letter is 9. The 5000 bytes add the last three lines.
    EXPECT_EQ(Sizes(Lines(device)), (std::vector<size_t>{12, 13, 9, 2047, 2047, 906}));

    // The file: "<name>_<time>.log" in the folder, every line ended by CR LF as it came.
    wxArrayString files;
    wxDir::GetAllFiles(folder.Path(), &files, "*.log");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(device.m_logFilePath, files[0]);
    // The folder is cut off first, because its separators would be found by the search for
    // forbidden characters. The colon of "Log: Phone" has become an underscore.
    const wxString name = wxFileName(files[0]).GetFullName();
    EXPECT_TRUE(name.StartsWith("Log_ Phone_")) << name;
    EXPECT_EQ(name.find_first_of("/\\:*?\"<>|"), wxString::npos) << name;
    std::string expected;
    for (const auto& line : Lines(device)) expected += line + "\r\n";
    // Read while the capture is still running, so complete lines have to reach the disk at once.
    // The unfinished "abc" must not be in the file.
    EXPECT_EQ(ReadBytes(files[0]), expected);
    EXPECT_TRUE(ui.messages.empty());

    // The stop waits for the capture thread: the device sees the host close the relay.
    device.StopSystemLog();
    EXPECT_FALSE(device.IsCapturingSystemLog());
    EXPECT_TRUE(WaitFor([&] { return Simulator().Log().Count("syslog_relay", "Closed") == 1; }));
    EXPECT_EQ(device.Count(), 6u);  // the lines stay for the next start
}

TEST_F(SystemLogCaptureTest, NoFolderOrAMissingOneGivesNoFileAndNoMessage) {
    TempDir home;
    // One round with no folder set and one with a folder that doesn't exist. In both the lines
    // still have to reach the list.
    for (const wxString& folder : {wxString(), home / "gone"}) {
        wxGetApp().m_config->Write("Options/System Log Folder", folder);
        const std::string udid = PlugDevice("\"syslog\": {\"lines\": [\"one\"]}");
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        RecordingUi ui;
        ASSERT_TRUE(device.StartSystemLog()) << device.m_error;
        EXPECT_TRUE(WaitFor([&] { return device.Count() == 1; }));
        EXPECT_EQ(device.m_logFile, nullptr);
        EXPECT_TRUE(ui.messages.empty());
        // The missing folder is not created on the user's behalf.
        EXPECT_FALSE(wxFileName::DirExists(home / "gone"));
    }
}

TEST_F(SystemLogCaptureTest, ALockedDeviceAsksUntilItIsUnlockedOrTheUserGivesUp) {
    // The service is refused twice and granted on the third try, so how many questions appear
    // depends only on the answers.
    const std::string lockedOnce =
        "\"syslog\": {\"lines\": [\"unlocked\"]}, \"errors\": {\"lockdown.StartService.com.apple.syslog_relay\": "
        "{\"error\": \"PasswordProtected\", \"times\": 2}}";
    {
        const std::string udid = PlugDevice(lockedOnce);
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        RecordingUi ui;
        // One OK for each refusal; the third attempt then goes through without a question.
        ui.answers = {wxOK, wxOK};
        ASSERT_TRUE(device.StartSystemLog()) << device.m_error;
        ASSERT_EQ(ui.messages.size(), 2u);  // still locked after the first OK
        EXPECT_EQ(ui.messages[0].text,
                  "Device is passcode protected!\nEnter passcode on the device and press OK button to continue...\n");
        EXPECT_EQ(ui.messages[0].caption, "Message");
        EXPECT_TRUE(ui.messages[0].style & wxCANCEL);
        EXPECT_TRUE(WaitFor([&] { return device.Count() == 1; }));
    }
    {
        const std::string udid = PlugDevice(lockedOnce);
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        RecordingUi ui;
        ui.answers = {wxCANCEL};
        // The first device already left a capture in the simulator's log. Clearing it makes the
        // count of 0 below speak for this attempt alone.
        Simulator().ClearLog();
        EXPECT_FALSE(device.StartSystemLog());
        EXPECT_STREQ(device.m_error, "");  // the user's choice: nothing to report
        EXPECT_FALSE(device.IsCapturingSystemLog());
        // Cancel ends the attempt at the first refusal, so the second is never reached.
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(Simulator().Log().Count("syslog_relay", "Capture"), 0u);
    }
}

TEST_F(SystemLogCaptureTest, AServiceTheDeviceRefusesIsReported) {
    const std::string udid =
        PlugDevice("\"errors\": {\"lockdown.StartService.com.apple.syslog_relay\": \"InvalidService\"}");
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    RecordingUi ui;
    EXPECT_FALSE(device.StartSystemLog());
    // rfind from position 0 tests for a prefix. The reason after it is left open. Unlike the
    // user's own Cancel, which leaves the error text empty, a refusal by the device is reported in
    // m_error.
    EXPECT_TRUE(std::string(device.m_error).rfind("ERROR: Could not connect to lockdownd: ", 0) == 0) << device.m_error;
    EXPECT_FALSE(device.IsCapturingSystemLog());
}

}  // namespace
