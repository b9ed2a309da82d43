// The system-log panel over a simulated device: the timer's refresh, the search, the export and
// a start that fails.
#include "device/CiDevice.h"
#include "device/panels/SystemLog.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <wx/frame.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using device_tests::SimulatorTest;
using testing_support::JsonString;
using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;

// The panel with its protected controls in reach.
struct LogPanel : CSystemLog {
    using CSystemLog::CSystemLog;
    using CSystemLog::m_listCtrl;
    using CSystemLog::m_searchCtrl;
};

// Puts the panel in a shown frame and gives each test a device session on top of the base
// fixture's simulator. The panel's timer needs a running event loop and a test has none, so
// nothing reaches the list until Pump() dispatches events.
class SystemLogPanelTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        testing_support::TestApp().ResetConfig();
        m_frame = new wxFrame(nullptr, wxID_ANY, "log");
        m_panel = new LogPanel(m_frame, 1024);
        m_frame->Show();
    }
    // The order matters: the log stops while its device still exists, then the session goes, then
    // the window. Destroy() defers the deletion of a top-level window, so the yield gives pending
    // events a turn before the base fixture tears down. The panel is the frame's child and is
    // deleted with it.
    void TearDown() override {
        m_panel->StopLog();
        m_device.reset();
        m_frame->Destroy();
        wxYield();
        SimulatorTest::TearDown();
    }
    // Runs the event loop in short turns until the condition holds or the time is up. The check
    // after the loop counts a condition that came true during the last sleep.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wxYield();
            if (done()) return true;
            wxMilliSleep(10);
        }
        return done();
    }
    long Rows() { return m_panel->m_listCtrl->GetItemCount(); }
    // Asks the list for its text as a virtual list control does when it paints, so the row is read
    // through the current search.
    wxString Row(long row) { return m_panel->m_listCtrl->OnGetItemText(row, 0); }
    bool ExportEnabled() {
        // Sends the update event that wxWidgets would send for this command and reads back the
        // state the panel's handler left in it.
        wxUpdateUIEvent update(1025);
        update.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(update);
        return update.GetEnabled();
    }
    void Export() {
        // Same id as in ExportEnabled(), but as a click. It goes straight to the handler, whether
        // or not the command is enabled.
        wxCommandEvent click(wxEVT_MENU, 1025);
        click.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(click);
    }
    void Search(const wxString& text) {
        // ChangeValue() sends no text event, so the panel learns of the new text from the search
        // event below. An empty text goes out as a cancel, as when the user clears the box.
        m_panel->m_searchCtrl->ChangeValue(text);
        wxCommandEvent search(text.empty() ? wxEVT_SEARCH_CANCEL : wxEVT_SEARCH, 1036);
        search.SetEventObject(m_panel->m_searchCtrl);
        m_panel->m_searchCtrl->GetEventHandler()->ProcessEvent(search);
    }
    void Send(const std::string& udid, const std::string& text) {
        Simulator().Command("{\"cmd\": \"syslog_send\", \"udid\": " + JsonString(udid) + ", \"text\": " +
                            JsonString(text) + "}");
    }

    // A session with the device, kept until the panel let go of it.
    CiDevice& Connect(const std::string& udid) {
        m_device = std::make_unique<CiDevice>();
        EXPECT_TRUE(m_device->Connect(udid.c_str())) << m_device->m_error;
        return *m_device;
    }

    // wxWidgets owns both windows, hence the raw pointers. The fixture owns the session, because
    // the panel is handed just its address.
    wxFrame* m_frame = nullptr;
    LogPanel* m_panel = nullptr;
    std::unique_ptr<CiDevice> m_device;
};

TEST_F(SystemLogPanelTest, RowsFollowTheCaptureAndTheSearchNarrowsThem) {
    const std::string udid = PlugDevice("\"syslog\": {\"lines\": [\"kernel: one\", \"springboard: two\"]}");
    CiDevice& device = Connect(udid);
    RecordingUi ui;
    EXPECT_FALSE(ExportEnabled());
    ASSERT_TRUE(m_panel->StartLog(&device));
    EXPECT_TRUE(m_panel->m_timer.IsRunning());
    // The device had its lines ready before the start, yet they show up only after a timer tick
    // has run inside Pump().
    ASSERT_TRUE(Pump([&] { return Rows() == 2; }));
    EXPECT_EQ(Row(1), "springboard: two");
    EXPECT_TRUE(ExportEnabled());

    Search("kernel");
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0), "kernel: one");
    // One of the two new lines matches the search, so the rows go from 1 to 2. "springboard:
    // three" is captured but hidden, and clearing the search below brings the total to 4.
    Send(udid, "springboard: three\nkernel: four\n");
    ASSERT_TRUE(Pump([&] { return Rows() == 2; }));
    EXPECT_EQ(Row(1), "kernel: four");
    Search("");
    EXPECT_EQ(Rows(), 4);

    // Started again for the same device: the same capture, the same lines, after the next tick.
    ASSERT_TRUE(m_panel->StartLog(&device));
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(Pump([&] { return Rows() == 4; }));
    // The simulator counts one Capture request after two starts, so the second start joined the
    // running capture.
    EXPECT_EQ(Simulator().Log().Count("syslog_relay", "Capture"), 1u);
    EXPECT_TRUE(ui.messages.empty());

    m_panel->StopLog();
    EXPECT_FALSE(m_panel->m_timer.IsRunning());
    EXPECT_FALSE(device.IsCapturingSystemLog());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(SystemLogPanelTest, TheExportWritesTheShownLinesWithCrLf) {
    const std::string udid = PlugDevice("\"syslog\": {\"generate\": {\"count\": 250, \"length\": 70}}");
    CiDevice& device = Connect(udid);
    RecordingUi ui;
    ASSERT_TRUE(m_panel->StartLog(&device));
    ASSERT_TRUE(Pump([&] { return Rows() == 250; }));

    TempDir folder;
    // Answers for the save dialogs in the order they open: a path for the first export, then an
    // empty string, which stands for Cancel.
    ui.saveFiles = {folder / "phone.log", wxString()};
    Export();
    ASSERT_EQ(ui.saveDialogs.size(), 1u);
    EXPECT_EQ(ui.saveDialogs[0].title, "Export System Log to file");
    EXPECT_EQ(ui.saveDialogs[0].defaultName, "system.log");
    EXPECT_EQ(ui.saveDialogs[0].filter, "System Log File (*.log)|*.log");
    const std::string text = ReadBytes(folder / "phone.log");
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 250u);
    // The first line feed sits right behind the first carriage return, so no bare line feed comes
    // before it.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.rfind("Jan  2 10:04:09 Phone kernel[0] <Notice>: line 249 ", std::string::npos),
              text.size() - 72);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "System log exported to:\n" + (folder / "phone.log"));

    // Cancelled: nothing written, no message; filtered: only the shown lines.
    Export();
    EXPECT_EQ(ui.messages.size(), 1u);
    Search("line 24");
    EXPECT_EQ(Rows(), 11);  // line 24 and lines 240 to 249
    ui.saveFiles = {folder / "some.log"};
    Export();
    const std::string some = ReadBytes(folder / "some.log");
    // Counting line feeds counts lines here, one for each of the 11 rows the search left.
    EXPECT_EQ(std::count(some.begin(), some.end(), '\n'), 11);

    // A folder that can't take the file: the message, and no file.
    ui.saveFiles = {folder / "missing/x.log"};
    Export();
    EXPECT_EQ(ui.messages.back().text, "Can't open file for write:\n" + (folder / "missing/x.log"));
}

TEST_F(SystemLogPanelTest, AStartThatFailsShowsWhyAndLeavesTheTimerOff) {
    const std::string udid =
        PlugDevice("\"errors\": {\"lockdown.StartService.com.apple.syslog_relay\": \"InvalidService\"}");
    // The injected error hits the start of the log service alone. The session itself still
    // connects, so the failure comes from StartLog().
    CiDevice& device = Connect(udid);
    RecordingUi ui;
    EXPECT_FALSE(m_panel->StartLog(&device));
    EXPECT_FALSE(m_panel->m_timer.IsRunning());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Message");
    EXPECT_TRUE(ui.messages[0].text.StartsWith("ERROR: Could not connect to lockdownd: ")) << ui.messages[0].text;
}

}  // namespace
