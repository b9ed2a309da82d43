// The crash-log copier against the simulator's crash-report services: local names, what stays on
// the device, the wait for the mover's "ping" and the failures it reports.
#include "device/CrashLogCopier.h"
#include "device/engine/EngineState.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/TestFiles.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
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
    EXPECT_EQ(Local(), (std::vector<std::string>{"Retired/old.ips", "a.ips", "b-c.ips", "q_.ips", "short.ips"}));
    EXPECT_EQ(ReadBytes(m_local / "a.ips"), "aaa");
    // The short copy stays on disk and its device file on the device.
    EXPECT_EQ(ReadBytes(m_local / "short.ips"), "0123456789");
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

TEST(CrashLogLocalName, TheSyncedEndingGoesAndWhatAFileNameCantHoldIsReplaced) {
    const struct {
        const char* device;
        const char* local;
    } cases[] = {{"a.ips.synced", "a.ips"}, {"a.syncedX", "a"},  {"b:c.ips", "b-c.ips"}, {"q?.ips", "q_.ips"},
                 {"plain", "plain"},        {"...synced", ""},   {"..synced", ""},       {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(CrashLogLocalName(c.device), c.local) << c.device;
    // Bytes that are no UTF-8 (a value past U+10FFFF) become U+FFFD each, as a browser shows them.
    EXPECT_EQ(CrashLogLocalName("x\xf4\x90\x80\x80.ips"), "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.ips");
}

}  // namespace
