// The device panels in the main window against the simulator: the tools list opens the
// nodes of its tools, and the system log captures while its node is selected.
#include "device/CiDevice.h"
#include "device/panels/SystemLog.h"
#include "device/panels/ToolList.h"
#include "tests/app/DeviceFrameFixture.h"
#include "tests/support/RecordingUi.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

using testing_support::RecordingUi;

namespace {

class DevicePanelsTest : public frame_testing::DeviceFrameTest {
protected:
    // Looked up by window id among the panel's descendants; null if there is none or it isn't a
    // list control.
    wxListCtrl* ToolItems() { return dynamic_cast<wxListCtrl*>(m_frame->m_toolList->FindWindow(1037)); }
    // Sends the activation straight to the list's handler, so its effects on the selection can be
    // checked as soon as this returns. The index is passed on unchecked, which lets a test send
    // -1.
    void Activate(wxListCtrl* list, long item) {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = item;
        list->GetEventHandler()->ProcessEvent(event);
    }
    wxString Selected() { return Devices()->GetItemText(Devices()->GetSelection()); }
    // Counts over the whole test, since the log is cleared only in SetUp: a second capture makes
    // "Capture" 2, not 1 again.
    size_t Relays(const char* request) { return s_simulator->Log().Count("syslog_relay", request); }
};

TEST_F(DevicePanelsTest, TheToolsListOpensTheNodesOfItsTools) {
    RecordingUi ui;
    Start();
    Plug("\"syslog\": {\"lines\": [\"hello\"]}");
    // The node appears only once the detection thread has reported the device and the window has
    // handled its events.
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(DeviceNode(0), DeviceNodeType::Tools);
    ASSERT_TRUE(tools.IsOk());
    Devices()->SelectItem(tools);
    ASSERT_TRUE(m_frame->m_toolListWindow->IsShown());

    wxListCtrl* list = ToolItems();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0), "System Log");
    EXPECT_EQ(list->GetItemText(1), "Crash Report");
    ASSERT_NE(list->GetImageList(wxIMAGE_LIST_NORMAL), nullptr);
    int width = 0, height = 0;
    list->GetImageList(wxIMAGE_LIST_NORMAL)->GetSize(0, width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), 2);

    Activate(list, -1);  // no item: nothing
    EXPECT_EQ(Devices()->GetSelection(), tools);
    Activate(list, 1);
    EXPECT_EQ(Selected(), "Crash Report");
    EXPECT_TRUE(m_frame->m_crashReporterWindow->IsShown());

    // From a node without tool children the activation changes nothing.
    Devices()->SelectItem(DeviceNode(0));
    // Index 0 would open the System Log from the Tools node; here the device node is selected, so
    // the selection has to stay where it is.
    Activate(list, 0);
    EXPECT_EQ(Devices()->GetSelection(), DeviceNode(0));

    Devices()->SelectItem(tools);
    Activate(list, 0);
    EXPECT_EQ(Selected(), "System Log");
    EXPECT_TRUE(m_frame->m_systemLogWindow->IsShown());
    // The window is shown at once, but the request reaches the simulator later, so this one is
    // waited for.
    EXPECT_TRUE(Pump([this] { return Relays("Capture") == 1; }));
}

// Follows one log through select, leave, return and unplug. The panel is checked through its rows,
// the device through its capturing state, and the simulator through the "Capture" and "Closed"
// entries in its log.
TEST_F(DevicePanelsTest, TheLogIsCapturedWhileItsNodeIsSelected) {
    RecordingUi ui;
    Start();
    const std::string udid = Plug("\"syslog\": {\"lines\": [\"one\", \"two\"]}");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(DeviceNode(0), DeviceNodeType::Tools);
    const wxTreeItemId log = m_frame->FindDeviceChildByType(tools, DeviceNodeType::SystemLog);
    ASSERT_TRUE(log.IsOk());
    Devices()->SelectItem(log);
    ASSERT_TRUE(m_frame->m_systemLogWindow->IsShown());
    // Borrowed from the tree node, so it is used only up to the unplug below, after which the
    // entry is freed.
    CiDevice* device = Data(DeviceNode(0))->m_device;
    ASSERT_NE(device, nullptr);
    auto* rows = dynamic_cast<wxListCtrl*>(m_frame->m_systemLog->FindWindow(1039));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(Pump([&] { return rows->GetItemCount() == 2; }));
    EXPECT_TRUE(device->IsCapturingSystemLog());

    // Leaving the node ends the capture; coming back starts a new one and keeps the lines.
    Devices()->SelectItem(tools);
    // Checked without pumping: the device has to stop capturing within the selection change
    // itself. Only the simulator's "Closed" entry may come later.
    EXPECT_FALSE(device->IsCapturingSystemLog());
    EXPECT_TRUE(Pump([this] { return Relays("Closed") == 1; }));
    Devices()->SelectItem(log);
    // The simulator sends its two lines for each capture, so the 2 kept rows and the 2 new ones
    // make 4.
    EXPECT_TRUE(Pump([&] { return rows->GetItemCount() == 4; }));
    EXPECT_EQ(Relays("Capture"), 2u);

    // Unplugged while its log is shown: the capture stops before the session goes.
    ASSERT_TRUE(Unplug(udid));
    // Waits for both the node to leave the tree and the entry to be freed, as the second can come
    // after the first.
    EXPECT_TRUE(Pump([this] { return DeviceCount() == 0 && Freed() == 1; }));
    // The panel must not keep a pointer to the freed device.
    EXPECT_EQ(m_frame->m_systemLog->m_device, nullptr);
    EXPECT_TRUE(Pump([this] { return Relays("Closed") == 2; }));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DevicePanelsTest, ClosingTheWindowStopsARunningCapture) {
    RecordingUi ui;
    Start();
    Plug("\"syslog\": {\"lines\": [\"one\"]}");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const wxTreeItemId tools = m_frame->FindDeviceChildByType(DeviceNode(0), DeviceNodeType::Tools);
    Devices()->SelectItem(m_frame->FindDeviceChildByType(tools, DeviceNodeType::SystemLog));
    // The capture has to have reached the simulator before the window goes, or the "Closed" entry
    // awaited below would prove nothing.
    ASSERT_TRUE(Pump([this] { return Relays("Capture") == 1; }));
    delete m_frame;
    // Cleared so that TearDown neither counts devices in the deleted window nor deletes it again.
    // The wait below reads only the simulator's log, so it works without a window.
    m_frame = nullptr;
    wxGetApp().m_frame = nullptr;
    EXPECT_TRUE(Pump([this] { return Relays("Closed") == 1; }));
}

}  // namespace
