// Device detection against the simulator: the real library's attach and detach events, the
// connected-device list, the events to the main window and the detach acknowledgement.
#include "device/records/DeviceRecords.h"
#include "device/CiDevice.h"
#include "device/DeviceDetection.h"
#include "platform/AppServices.h"
#include "platform/Processes.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/RecordingUi.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using device_tests::SimulatorTest;

// Stands in for the main window: records the device events and, unless told otherwise,
// acknowledges each detach as the window does.
class EventSink : public wxEvtHandler {
public:
    // Events run OnEvent when the queue is processed, which in these tests happens inside Pump.
    EventSink() { Bind(wxEVT_THREAD, &EventSink::OnEvent, this, DeviceChangeEventId); }
    void OnEvent(wxThreadEvent& event) {
        auto* entry = event.GetPayload<DeviceEntry*>();
        // The payload is the entry's own pointer, so the udid is copied out before the
        // acknowledgement below, after which another thread may free the entry. An event without a
        // payload is recorded with an empty udid.
        events.push_back({event.GetInt(), entry ? std::string(entry->m_udid) : std::string()});
        if (event.GetInt() == DeviceDetachedCode && acknowledge) AcknowledgeDeviceDetach(entry);
        // With acknowledge switched off, the pointer is kept so that a test can acknowledge it
        // later and decide when the entry may go.
        if (event.GetInt() == DeviceDetachedCode && !acknowledge) unacknowledged.push_back(entry);
    }
    std::vector<std::pair<int, std::string>> events;
    std::vector<DeviceEntry*> unacknowledged;
    bool acknowledge = true;
};

// Runs one detection thread for each test. Events are handled on the test's thread while Pump
// runs. Entries can be freed on another thread, so m_freed has its own lock.
class DetectionTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // The list, the sink and the freed hook are in place before the thread runs, so even the
        // first attach finds them.
        CreateConnectedDevices();
        wxGetApp().m_deviceEventSink = &m_sink;
        // The hook keeps just the address, for counting; the entry behind it must not be read
        // afterwards. It captures this, so TearDown has to take it away before the fixture is
        // destroyed.
        SetDeviceEntryFreedHook([this](DeviceEntry* entry) {
            std::lock_guard<std::mutex> lock(m_freedLock);
            m_freed.push_back(entry);
        });
        // Off by default, so an attached device is listed unconnected. Tests of the start-up
        // connection set it before they plug a device.
        StartupConnectFlag = false;
        m_thread = new CiPhoneDetectThread(nullptr, &m_thread);
        ASSERT_EQ(m_thread->Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(m_thread->Run(), wxTHREAD_NO_ERROR);
    }
    // The thread stops first, so nothing new is posted while the rest is taken down. When a test
    // has stopped the thread itself, m_thread is already null here and StopDetectThread has to
    // accept that.
    void TearDown() override {
        StopDetectThread(&m_thread, 15000);
        EXPECT_EQ(m_thread, nullptr);
        // The condition is false throughout, so this handles events for the full 50 ms, while the
        // sink is still registered.
        Pump([] { return false; }, 50);
        wxGetApp().m_deviceEventSink = nullptr;
        SetDeviceEntryFreedHook(nullptr);
        // One test lowers the timeout to 300; this keeps that value from reaching the tests after
        // it.
        SetDetachAckTimeout(10000);
        SimulatorTest::TearDown();
    }

    // Handles queued events until done() holds or timeoutMs passes; false on timeout.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        wxAppConsole* app = wxAppConsole::GetInstance();
        // Each pass empties the queue before asking done(), so a condition on m_sink.events sees
        // what has just arrived.
        while (std::chrono::steady_clock::now() < deadline) {
            while (app->HasPendingEvents()) app->ProcessPendingEvents();
            if (done()) return true;
            wxMilliSleep(10);
        }
        // A last look, without handling more events, catches what another thread changed during
        // the final sleep, such as a freed entry.
        return done();
    }
    // Copies the udids while holding the list lock, so the result stays valid when the detection
    // thread changes the list afterwards.
    std::vector<std::string> Listed() {
        std::vector<std::string> udids;
        wxCriticalSectionLocker lock(DeviceListLock);
        for (int32_t i = 0; i < ConnectedDevices->m_count; ++i)
            udids.push_back(static_cast<DeviceEntry*>(ConnectedDevices->Get(i))->m_udid);
        return udids;
    }
    size_t FreedCount() {
        std::lock_guard<std::mutex> lock(m_freedLock);
        return m_freed.size();
    }

    EventSink m_sink;
    CiPhoneDetectThread* m_thread = nullptr;
    std::mutex m_freedLock;
    std::vector<DeviceEntry*> m_freed;
};

TEST_F(DetectionTest, AttachedDevicesAreListedInOrderWithOneEventEach) {
    const std::string first = PlugDevice();
    const std::string second = PlugDevice();
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 2; }));
    // Each pair is the event code and the udid: 257 comes with an attach, 259 with a detach.
    EXPECT_EQ(m_sink.events, (std::vector<std::pair<int, std::string>>{{257, first}, {257, second}}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{first, second}));
    // Keeps the list still while the entry's fields are read. It is released when the test body
    // returns, before TearDown stops the thread.
    wxCriticalSectionLocker lock(DeviceListLock);
    auto* entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(0));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->m_device, nullptr);
    ASSERT_NE(entry->m_apps, nullptr);
    EXPECT_FALSE(entry->m_detailsLoaded);  // the window connects it
    EXPECT_FALSE(entry->m_device->m_connected);
}

TEST_F(DetectionTest, AUdidAddedTwiceIsListedOnce) {
    const std::string udid = PlugDevice();
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 1; }));
    // Reports the same udid a second time, directly and without the simulator.
    AddDevice(udid.c_str());
    // There is no condition to wait for when nothing should happen, so the test handles events for
    // a fixed time and then counts them.
    Pump([] { return false; }, 200);
    EXPECT_EQ(m_sink.events.size(), 1u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{udid}));
    RemoveDevice("NEVER-LISTED");
    Pump([] { return false; }, 100);
    EXPECT_EQ(m_sink.events.size(), 1u);
}

TEST_F(DetectionTest, RemovingTheMiddleDeviceFreesItAfterTheAcknowledgement) {
    const std::string a = PlugDevice(), b = PlugDevice(), c = PlugDevice();
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 3; }));
    m_sink.acknowledge = false;
    ASSERT_TRUE(Simulator().Unplug(b));
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 4; }));
    EXPECT_EQ(m_sink.events.back(), std::make_pair(259, b));
    // The device leaves the list before the window acknowledges; only the freeing of its entry
    // waits.
    EXPECT_EQ(Listed(), (std::vector<std::string>{a, c}));
    Pump([] { return false; }, 300);
    EXPECT_EQ(FreedCount(), 0u);  // still held by the window
    ASSERT_EQ(m_sink.unacknowledged.size(), 1u);
    AcknowledgeDeviceDetach(m_sink.unacknowledged[0]);
    EXPECT_TRUE(Pump([this] { return FreedCount() == 1; }, 3000));
    // Three attaches and one detach: the freeing itself posts nothing.
    EXPECT_EQ(m_sink.events.size(), 4u);
}

TEST_F(DetectionTest, AWindowThatNeverAcknowledgesDoesNotHoldTheDetection) {
    // Set before the devices are unplugged, so that the wait for the first acknowledgement is
    // short and the second detach can follow within the 5000 ms below.
    SetDetachAckTimeout(300);
    const std::string a = PlugDevice(), b = PlugDevice();
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 2; }));
    m_sink.acknowledge = false;
    ASSERT_TRUE(Simulator().Unplug(a));
    ASSERT_TRUE(Simulator().Unplug(b));
    // Both detaches go through although neither was acknowledged.
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 4; }, 5000));
    EXPECT_TRUE(Listed().empty());
    // Running out of time does not free an entry, because the window still holds its pointer.
    EXPECT_EQ(FreedCount(), 0u);
    // The late acknowledgement frees each entry, once (the second detach may still be waiting:
    // then its own thread frees it).
    for (DeviceEntry* entry : m_sink.unacknowledged) AcknowledgeDeviceDetach(entry);
    EXPECT_TRUE(Pump([this] { return FreedCount() == 2; }, 3000));
    // 700 ms outlasts the 300 ms timeout, so a wait still open at the acknowledgement has ended by
    // now; an entry freed twice would raise the count to 3.
    Pump([] { return false; }, 700);
    EXPECT_EQ(FreedCount(), 2u);
}

TEST_F(DetectionTest, StartupConnectAsksOnTheUserInterfaceThread) {
    testing_support::RecordingUi ui;
    // One prepared answer is enough: the refusal ends the attempt without a second question.
    ui.answers.push_back(wxNO);
    StartupConnectFlag = true;
    const std::string locked = PlugDevice("\"errors\": {\"lockdown.StartSession\": \"PasswordProtected\"}");
    ASSERT_TRUE(Pump([&ui] { return !ui.messages.empty(); }));
    EXPECT_EQ(ui.messages[0].caption, "Error");
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Connecting to device failed!\nThe device is locked with its passcode. Unlock it and try "
                                                 "again.\nError Code: -17\n\n")) << ui.messages[0].text;
    EXPECT_TRUE(ui.messages[0].text.EndsWith("\nDo you want to retry?"));
    // No: not listed, nothing posted; the next device is connected by the window (flag gone).
    const std::string next = PlugDevice("\"apps\": [{\"CFBundleIdentifier\": \"x\"}]");
    ASSERT_TRUE(Pump([this] { return !m_sink.events.empty(); }));
    // The first event belongs to the second device, which shows that the locked one was dropped
    // without an attach event.
    EXPECT_EQ(m_sink.events, (std::vector<std::pair<int, std::string>>{{257, next}}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{next}));
    EXPECT_EQ(FreedCount(), 1u);  // the refused one
}

TEST_F(DetectionTest, StartupConnectListsTheAppsBeforePosting) {
    StartupConnectFlag = true;
    const std::string udid = PlugDevice("\"apps\": [{\"CFBundleIdentifier\": \"x\"}, {\"CFBundleIdentifier\": \"y\"}]");
    // The entry is examined as soon as the first event is in, so the connection and the app list
    // must be complete before the event is posted.
    ASSERT_TRUE(Pump([this] { return !m_sink.events.empty(); }));
    wxCriticalSectionLocker lock(DeviceListLock);
    auto* entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->m_detailsLoaded);
    EXPECT_TRUE(entry->m_device->m_connected);
    EXPECT_EQ(entry->m_apps->count, 2u);
}

TEST_F(DetectionTest, AUdidOfAnotherFormIsListedButNeverConnected) {
    StartupConnectFlag = true;
    // A udid with path parts in it: the entry is marked unusable, but it is still listed and
    // announced like the others.
    const std::string hostile = "../../escaped";
    ASSERT_TRUE(Simulator().Plug(testing_support::MakeDeviceScript(hostile))) << Simulator().Error();
    ASSERT_TRUE(Pump([this] { return !m_sink.events.empty(); }));
    EXPECT_EQ(m_sink.events, (std::vector<std::pair<int, std::string>>{{257, hostile}}));
    {
        // The inner block gives the lock back before the unplug below, which needs the list to
        // change.
        wxCriticalSectionLocker lock(DeviceListLock);
        auto* entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(0));
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->m_udidUsable);
        EXPECT_FALSE(entry->m_detailsLoaded);
        EXPECT_FALSE(entry->m_device->m_connected);
    }
    // The start-up connection is left for the next real device.
    EXPECT_TRUE(StartupConnectFlag);
    const auto log = Simulator().Log();
    // Not one lockdown request was sent, so a connection was not even begun.
    for (const auto& request : log.entries) EXPECT_NE(request.service, "lockdown") << request.request;
    ASSERT_TRUE(Simulator().Unplug(hostile));
    ASSERT_TRUE(Pump([this] { return FreedCount() == 1; }));
}

TEST_F(DetectionTest, TheThreadsEndFreesEveryEntryWithoutEvents) {
    PlugDevice();
    PlugDevice();
    PlugDevice();
    ASSERT_TRUE(Pump([this] { return m_sink.events.size() >= 3; }));
    StopDetectThread(&m_thread, 15000);
    EXPECT_EQ(m_thread, nullptr);
    EXPECT_TRUE(Listed().empty());
    // Checked without pumping: the entries are already freed when StopDetectThread returns, with
    // no acknowledgement asked for.
    EXPECT_EQ(FreedCount(), 3u);
    Pump([] { return false; }, 100);
    EXPECT_EQ(m_sink.events.size(), 3u);
}

// A process table with a helper process among others.
class FakeProcesses : public platform::ProcessTable {
public:
    bool ListIds(std::vector<unsigned long>& ids) override {
        // The ids are filled in even when listable is false, so a caller has to go by the result
        // and not by the list.
        ids = {0, 4, 7, 9};
        return listable;
    }
    bool ModuleOf(unsigned long id, wxString& name, wxString& path) override {
        if (id == 4) return false;  // can't be opened
        name = id == 9 ? "iTunesHelper.exe" : "explorer.exe";
        path = "C:\\Program Files\\" + name;
        return true;
    }
    bool Terminate(unsigned long id) override {
        terminated.push_back(id);
        return true;
    }
    bool listable = true;
    std::vector<unsigned long> terminated;
};

TEST(ITunesHelperTest, OnlyTheHelperIsEndedAndItsPathKept) {
    wxString path;
    EXPECT_FALSE(StopITunesHelper(path));  // none runs here
    FakeProcesses processes;
    // The fake is a local object, so the previous table is put back before the test returns.
    platform::ProcessTable* previous = platform::SetProcessTable(&processes);
    EXPECT_TRUE(StopITunesHelper(path));
    EXPECT_EQ(path, "C:\\Program Files\\iTunesHelper.exe");
    // Id 4 gives no module and id 7 is explorer.exe, so 9 alone matches. The unreadable process
    // must be skipped without ending the search.
    EXPECT_EQ(processes.terminated, (std::vector<unsigned long>{9}));
    processes.listable = false;
    EXPECT_FALSE(StopITunesHelper(path));
    platform::SetProcessTable(previous);
}

}  // namespace
