// The crash-log copier against the simulator's crash-report services: local names, what stays on
// the device, the wait for the mover's "ping" and the failures it reports.
#include "device/CrashLogCopier.h"
#include "device/engine/EngineState.h"
#include "platform/UserInterface.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/TestFiles.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using testing_support::ReadBytes;
using testing_support::ReadSimulatedFile;
using testing_support::TempDir;

class CrashLogCopierTest : public device_tests::SimulatorTest {
protected:
    // The copier names its paths from the area's top: "./a.ips" (failures are scripted so).
    std::string Plug(const std::string& tree, const std::string& extra = "") {
        std::string script = "\"afc\": {\"crashreports\": {" + tree + "}}" + extra;
        std::replace(script.begin(), script.end(), '\n', ' ');
        return PlugDevice(script);
    }
    bool OnDevice(const std::string& udid, const std::string& path) {
        return ReadSimulatedFile(Simulator(), udid, "crashreports", path, false).exists;
    }
    int Copy(const std::string& udid) {
        const std::string folder(m_local.Path().fn_str());
        return CopyCrashLogs(udid.c_str(), folder.c_str());
    }
    // Every file below the local folder, sorted.
    std::vector<std::string> Local(const wxString& folder = wxString()) {
        wxArrayString found;
        wxDir::GetAllFiles(folder.empty() ? m_local.Path() : folder, &found, wxEmptyString,
                           wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        std::vector<std::string> names;
        for (const wxString& path : found) names.push_back(path.Mid(m_local.Path().length() + 1).ToStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_local;
};

TEST_F(CrashLogCopierTest, LocalNamesAreCleanedAndOnlyWholeCopiesLeaveTheDevice) {
    const std::string udid = Plug(R"("/a.ips.synced": "aaa", "/b:c.ips": "bc", "/q?.ips": "q",
                                      "/Retired/old.ips": "old", "/link": {"link": "/a.ips.synced"},
                                      "/short.ips": "0123456789")",
                                  R"(, "errors": {"afc.GetFileInfo../short.ips": {"value":
                                      [["st_size", "20"], ["st_ifmt", "S_IFREG"]], "times": 1}})");
    // A link removes the local file of its name and copies nothing.
    testing_support::WriteBytes(m_local / "link", "stale");
    EXPECT_EQ(Copy(udid), 0) << EngineErrorString();
    EXPECT_EQ(Local(), (std::vector<std::string>{"Retired/old.ips", "a.ips", "b-c.ips", "q_.ips"}));
    EXPECT_EQ(ReadBytes(m_local / "a.ips"), "aaa");
    // The short copy leaves nothing on disk, and its device file stays on the device.
    EXPECT_EQ(testing_support::ListSimulatedFiles(Simulator(), udid, "crashreports"),
              std::vector<std::string>{"/short.ips"});

    // Next time it is whole.
    EXPECT_EQ(Copy(udid), 0);
    EXPECT_FALSE(OnDevice(udid, "/short.ips"));
    EXPECT_EQ(ReadBytes(m_local / "short.ips"), "0123456789");
}

TEST_F(CrashLogCopierTest, ASizeThatDiffersAboveItsLow32BitsKeepsTheFileOnTheDevice) {
    const std::string udid = Plug(R"("/big.ips": "0123456789")",
                                  R"(, "errors": {"afc.GetFileInfo../big.ips": {"value":
                                      [["st_size", "4294967306"], ["st_ifmt", "S_IFREG"]]}})");
    EXPECT_EQ(Copy(udid), 0);
    EXPECT_TRUE(OnDevice(udid, "/big.ips"));
}

// Without a size a copy can't be told whole: the file is never opened and stays on the device,
// empty or not.
TEST_F(CrashLogCopierTest, AFileWithoutASizeIsNeverOpenedAndStaysOnTheDevice) {
    for (const char* bytes : {"", "0123456789"}) {
        SCOPED_TRACE(std::string("holding \"") + bytes + "\"");
        const std::string udid = Plug(std::string(R"("/unsized.ips": ")") + bytes + "\"",
                                      R"(, "errors": {"afc.GetFileInfo../unsized.ips": {"value":
                                          [["st_ifmt", "S_IFREG"], ["st_nlink", "1"]]}})");
        // The log holds the earlier devices' requests too.
        const auto count = [this](const char* request) {
            return Simulator().Log().Count("crashreportcopymobile", request);
        };
        const size_t looked = count("GetFileInfo"), opened = count("FileOpen");
        EXPECT_EQ(Copy(udid), 0) << EngineErrorString();
        EXPECT_EQ(count("GetFileInfo"), looked + 1);
        EXPECT_EQ(count("FileOpen"), opened);
        EXPECT_TRUE(OnDevice(udid, "/unsized.ips"));
        EXPECT_TRUE(Local().empty());
    }
}

TEST_F(CrashLogCopierTest, ANameThatWouldBeTheFolderAboveStaysOnTheDevice) {
    const wxString inside = m_local / "inside";
    ASSERT_TRUE(wxFileName::Mkdir(inside));
    const std::string udid = Plug(R"("/...synced": "x", "/Sub/...synced": "y", "/ok.ips": "ok")");
    const std::string folder(inside.fn_str());
    EXPECT_EQ(CopyCrashLogs(udid.c_str(), folder.c_str()), 0);
    EXPECT_EQ(Local(), (std::vector<std::string>{"inside/ok.ips"}));
    EXPECT_TRUE(wxFileName::DirExists(inside + "/Sub"));
    EXPECT_TRUE(OnDevice(udid, "/...synced"));
    EXPECT_TRUE(OnDevice(udid, "/Sub/...synced"));
}

TEST_F(CrashLogCopierTest, WithoutAPingTheMoverIsWaitedForTenTimesAndTheCopyGoesOn) {
    int waits = 0;
    const CrashMoverReceive saved = SetCrashMoverReceive(
        [&waits](service_client_t client, char* data, uint32_t size, uint32_t* received, unsigned int) {
            ++waits;
            return service_receive_with_timeout(client, data, size, received, 20);
        });
    const std::string silent = Plug(R"("/a.ips": "a")", R"(, "settings": {"crash_mover": "silent"})");
    EXPECT_EQ(Copy(silent), 0);
    EXPECT_EQ(waits, 10);
    EXPECT_EQ(ReadBytes(m_local / "a.ips"), "a");

    waits = 0;
    const std::string pinging = Plug(R"("/b.ips": "b")");
    EXPECT_EQ(Copy(pinging), 0);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(ReadBytes(m_local / "b.ips"), "b");
    SetCrashMoverReceive(saved);
    EXPECT_EQ(Simulator().Log().Summary("crashreportmover"), (std::vector<std::string>{"Connect", "Connect"}));
}

TEST_F(CrashLogCopierTest, FailuresLeaveTheirTexts) {
    EXPECT_EQ(Copy("NO-SUCH-DEVICE"), -1);
    EXPECT_EQ(EngineErrorString(), "No device found with udid NO-SUCH-DEVICE, is it plugged in?\n");

    const std::string refused =
        Plug("", R"(, "errors": {"lockdown.StartService.com.apple.crashreportcopymobile": "InvalidService"})");
    EXPECT_EQ(Copy(refused), -1);
    EXPECT_EQ(EngineErrorString().rfind("ERROR: Could not start service com.apple.crashreportcopymobile: ", 0), 0u)
        << EngineErrorString();

    // A folder that can't be listed leaves its text; with nothing copied beside it all is well.
    const std::string unreadable = Plug(R"("/Sub/a.ips": "a")", R"(, "errors": {"afc.ReadDir../Sub": 10})");
    EXPECT_EQ(Copy(unreadable), 0);
    EXPECT_EQ(EngineErrorString(), "ERROR: Could not read device directory './Sub'\n");
}

TEST_F(CrashLogCopierTest, AnAreaNestedPastTheDepthLimitIsCopiedDownToItAndTheRestStays) {
    // A device whose area nests 3,000 folders deep, one crash log at the bottom.
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "/d";
    const std::string udid = Plug(R"("/top.ips": "top", ")" + deep + R"(/x.ips": "x")");
    CrashLogCopyControl control;
    EXPECT_EQ(CopyCrashLogs(udid.c_str(), std::string(m_local.Path().fn_str()).c_str(), &control), 0)
        << EngineErrorString();
    EXPECT_EQ(control.tooDeep, 1);
    EXPECT_EQ(ReadBytes(m_local / "top.ips"), "top");
    EXPECT_TRUE(OnDevice(udid, deep + "/x.ips"));
    // The local folders stop where the copy did.
    wxString limit;
    for (int i = 0; i < kMaxCrashLogDepth; ++i) limit += "/d";
    EXPECT_TRUE(wxFileName::DirExists(m_local.Path() + limit));
    EXPECT_FALSE(wxFileName::DirExists(m_local.Path() + limit + "/d"));
}

TEST_F(CrashLogCopierTest, AFileIsReadNoFurtherThanItsSizeAndOnlyAWholeCopyAppears) {
    // One file says it holds 10 bytes and sends a megabyte; the other one's device goes halfway.
    const std::string liar = Plug(R"("/big.ips": {"size": 1048576})",
                                  R"(, "errors": {"afc.GetFileInfo../big.ips": {"value":
                                      [["st_size", "10"], ["st_ifmt", "S_IFREG"]]}})");
    EXPECT_EQ(Copy(liar), 0);
    EXPECT_EQ(Simulator().Log().Count("crashreportcopymobile", "FileRead"), 1u);
    EXPECT_TRUE(Local().empty());
    EXPECT_TRUE(OnDevice(liar, "/big.ips"));

    const std::string unplugged = Plug(R"("/cut.ips": {"size": 1048576, "unplug_at": 300000})");
    Copy(unplugged);
    EXPECT_EQ(Simulator().Log().Count("usbmuxd", "Unplug"), 1u);
    EXPECT_TRUE(Local().empty());  // no cut report, under its name or any other
}

// A display that answers cancel at the first pulse whose text holds a given text, or at a given
// pulse, and notes when it did.
class CancellingProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString& message) override { return Pulse(message); }
    bool Pulse(const wxString& message) override {
        messages.push_back(message);
        if (!m_cancelled && ((!cancelAtText.empty() && message.Contains(cancelAtText)) ||
                             (cancelAtPulse > 0 && messages.size() >= size_t(cancelAtPulse)))) {
            m_cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
        return !m_cancelled;
    }
    bool WasCancelled() const override { return m_cancelled; }
    int GetRange() const override { return 100; }

    wxString cancelAtText;
    int cancelAtPulse = 0;
    std::vector<wxString> messages;
    std::chrono::steady_clock::time_point cancelledAt;

private:
    bool m_cancelled = false;
};

TEST_F(CrashLogCopierTest, ACancelStopsTheCopyAndLeavesTheRestOnTheDevice) {
    const std::string udid = Plug(R"("/big.ips": {"size": 1048576}, "/next.ips": "next")");
    CancellingProgress progress;
    progress.cancelAtText = "./big.ips";
    CrashLogCopyControl control;
    control.progress = &progress;
    EXPECT_EQ(CopyCrashLogs(udid.c_str(), std::string(m_local.Path().fn_str()).c_str(), &control), 0);
    EXPECT_TRUE(control.cancelled);
    ASSERT_FALSE(progress.messages.empty());
    EXPECT_TRUE(progress.messages.back().StartsWith(
        "Retrieving new crash report from device, please wait...\n./big.ips\n"))
        << progress.messages.back();
    EXPECT_TRUE(Local().empty());
    EXPECT_EQ(testing_support::ListSimulatedFiles(Simulator(), udid, "crashreports"),
              (std::vector<std::string>{"/big.ips", "/next.ips"}));
}

TEST_F(CrashLogCopierTest, TheHalfCopiesOfAnEarlierRunGoAtTheNextCopy) {
    // What a copy killed midway left (hidden, under the temporary names the copier writes), one
    // folder down too; a writer's file of this run and the user's own hidden files stay.
    ASSERT_TRUE(wxFileName::Mkdir(m_local / "Retired"));
    const wxString left = m_local / ".big.ips.KVmIyO", below = m_local / "Retired/.old.ips.a1B2c3";
    const wxString live = m_local / ".now.ips.Zz9Yy8", own = m_local / ".notes", odd = m_local / ".x.ips.ab-cd!";
    for (const wxString& path : {left, below, live, own, odd}) ASSERT_TRUE(testing_support::WriteBytes(path, "part"));
    const wxDateTime earlier = wxDateTime::Now() - wxTimeSpan::Hours(2);
    for (const wxString& path : {left, below, own, odd}) wxFileName(path).SetTimes(nullptr, &earlier, nullptr);
    const std::string udid = Plug(R"("/a.ips": "report")");
    EXPECT_EQ(Copy(udid), 0) << EngineErrorString();
    EXPECT_EQ(Local(), (std::vector<std::string>{".notes", ".now.ips.Zz9Yy8", ".x.ips.ab-cd!", "a.ips"}));
}

// An area of a million entries that are no files (none of them is there when asked about): the
// display pulses between them, and its Cancel ends the walk at once.
TEST_F(CrashLogCopierTest, AnAreaOfAMillionEntriesPulsesAndItsCancelEndsTheWalkWithinASecond) {
    const std::string udid = Plug(R"("/a.ips": "a")", R"(, "errors": {"afc.ReadDir..": {"value":
                                      {"$names": "gone-", "count": 1000000}}})");
    CancellingProgress progress;
    progress.cancelAtPulse = 4;
    CrashLogCopyControl control;
    control.progress = &progress;
    const size_t before = Simulator().Log().Count("crashreportcopymobile", "GetFileInfo");
    EXPECT_EQ(CopyCrashLogs(udid.c_str(), std::string(m_local.Path().fn_str()).c_str(), &control), 0);
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_TRUE(control.cancelled);
    ASSERT_EQ(progress.messages.size(), 4u);
    EXPECT_TRUE(progress.messages.back().StartsWith("Retrieving new crash report from device, please wait...\n./gone-"))
        << progress.messages.back();
    EXPECT_LT(returned - progress.cancelledAt, std::chrono::seconds(1));
    // Entries were looked at between the pulses, then no more: far from the million.
    const size_t asked = Simulator().Log().Count("crashreportcopymobile", "GetFileInfo") - before;
    EXPECT_GT(asked, 3u);
    EXPECT_LT(asked, 200000u);
    EXPECT_TRUE(OnDevice(udid, "/a.ips"));
}

TEST_F(CrashLogCopierTest, NoLogReplacesAnotherOfTheSameName) {
    // b.ips and b.ips.synced share a local name; c.ips is here from an earlier copy, d.ips too
    // but with other bytes.
    const std::string udid = Plug(R"("/b.ips": "first", "/b.ips.synced": "second", "/c.ips": "same",
                                      "/d.ips": "new")");
    testing_support::WriteBytes(m_local / "c.ips", "same");
    testing_support::WriteBytes(m_local / "d.ips", "old");
    EXPECT_EQ(Copy(udid), 0) << EngineErrorString();
    EXPECT_EQ(Local(), (std::vector<std::string>{"b (2).ips", "b.ips", "c.ips", "d (2).ips", "d.ips"}));
    EXPECT_EQ(ReadBytes(m_local / "b.ips"), "first");
    EXPECT_EQ(ReadBytes(m_local / "b (2).ips"), "second");
    EXPECT_EQ(ReadBytes(m_local / "d.ips"), "old");
    EXPECT_EQ(ReadBytes(m_local / "d (2).ips"), "new");
    // Each went from the device once its own copy was here.
    EXPECT_TRUE(testing_support::ListSimulatedFiles(Simulator(), udid, "crashreports").empty());
}

TEST(CrashLogLocalName, TheSyncedEndingGoesAndWhatAFileNameCantHoldIsReplaced) {
    const struct {
        const char* device;
        const char* local;
    } cases[] = {{"a.ips.synced", "a.ips"}, {"a.syncedX", "a"},  {"b:c.ips", "b-c.ips"}, {"q?.ips", "q_.ips"},
                 {"plain", "plain"},        {"...synced", ""},   {"..synced", ""},       {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(CrashLogLocalName(c.device), c.local) << c.device;
    // Bytes that are no UTF-8 (a value past U+10FFFF) become U+FFFD each, as a browser shows them.
    EXPECT_EQ(CrashLogLocalName("x\xf4\x90\x80\x80.ips"), "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.ips");
    // Nor do bidirectional controls, which would show the name in another order.
    EXPECT_EQ(CrashLogLocalName("Mail\u202Esspi.crash"), "Mailsspi.crash");
}

}  // namespace
