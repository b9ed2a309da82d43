/*
 * Runs device tests against a main window fed by a simulator that all tests of a suite share.
 * SetUp clears the simulator's log, the app cache and the free hook's target before a test builds
 * its window with Start. Plug and Unplug then change what the simulator offers, and the window
 * learns of it from its detection thread, so a test has to wait with Pump before it reads the
 * device tree. TearDown unplugs what is left and deletes the window while the hook is still set.
 */
#pragma once
// A main window whose detection thread listens to a device simulator of its own (one per test
// suite), for the tests of the device tree and the device panels.

#include "DeviceTree.h"
#include "device/AppCache.h"
#include "device/ConnectedDevices.h"
#include "device/DeviceDetection.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/DeviceSimulator.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace frame_testing {

using testing_support::DeviceSimulator;
using testing_support::MakeDeviceScript;

class DeviceFrameTest : public FrameTest {
protected:
    static void SetUpTestSuite() { s_simulator = std::make_unique<DeviceSimulator>(); }
    static void TearDownTestSuite() { s_simulator.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_simulator && s_simulator->Ok()) << (s_simulator ? s_simulator->Error() : "");
        // The simulator serves the whole suite: no test may read another's requests.
        ASSERT_TRUE(s_simulator->ClearLog()) << s_simulator->Error();
        AppInfoCache.clear();
        wxGetApp().m_appCachePath = m_home / "AppCache.db";
        // The hook captures this fixture, so TearDown has to clear it before the fixture goes. The
        // lock lets entries be freed on another thread while a test reads the count.
        SetDeviceEntryFreedHook([this](DeviceEntry*) {
            std::lock_guard<std::mutex> lock(m_freedLock);
            ++m_freed;
        });
        CreateConnectedDevices();
        StartupConnectFlag = false;
    }
    void TearDown() override {
        for (const auto& udid : m_plugged) s_simulator->Unplug(udid);
        // Gives the window up to 5 seconds to drop its device nodes before it is deleted. The null
        // check comes first because DeviceCount goes through m_frame, which a test may already
        // have deleted.
        Pump([this] { return !m_frame || DeviceCount() == 0; }, 5000);
        delete m_frame;
        // The base destructor deletes m_frame too; null makes that second delete harmless.
        m_frame = nullptr;
        wxGetApp().m_frame = nullptr;
        SetDeviceEntryFreedHook(nullptr);
        AppInfoCache.clear();
    }

    // A frame shown and initialised, its detection thread listening to the simulator; no
    // backups (the Backups pane is off, so no device connects on the event thread).
    void Start() {
        ASSERT_NE(Build(), nullptr);
        wxGetApp().m_config->Write("Options/Browse Backups", false);
        m_frame->Show();
        m_frame->InitAfterShow();
    }
    // The counter is static and goes up before use, so tests sharing a simulator never reuse a
    // udid. A failed plug is reported but doesn't end the test, and the udid is recorded either
    // way.
    std::string Plug(const std::string& extra, const std::string& version = "16.5") {
        const std::string udid = testing_support::RealShapedUdid(0x7EE, uint64_t(++s_counter));
        EXPECT_TRUE(s_simulator->Plug(MakeDeviceScript(udid, extra, version))) << s_simulator->Error();
        m_plugged.push_back(udid);
        return udid;
    }
    bool Unplug(const std::string& udid) {
        // Forgotten first, so TearDown doesn't unplug the same device a second time.
        m_plugged.erase(std::remove(m_plugged.begin(), m_plugged.end(), udid), m_plugged.end());
        return s_simulator->Unplug(udid);
    }
    // Runs pending events, tests the condition, then sleeps 10 ms, until it holds or the time is
    // up. The last check catches a condition that came true during the final sleep.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wxYield();
            if (done()) return true;
            wxMilliSleep(10);
        }
        return done();
    }
    wxTreeCtrl* Devices() { return m_frame->m_deviceTree; }
    // False counts direct children only: one per device, without the nodes below them.
    size_t DeviceCount() { return Devices()->GetChildrenCount(m_frame->m_devicesRoot, false); }
    CMyDevTreeData* Data(wxTreeItemId item) { return dynamic_cast<CMyDevTreeData*>(Devices()->GetItemData(item)); }
    wxTreeItemId DeviceNode(size_t index) {
        wxTreeItemIdValue cookie;
        wxTreeItemId child = Devices()->GetFirstChild(m_frame->m_devicesRoot, cookie);
        // An index past the end gives an invalid item: with one device, index 1 steps once, gets
        // no sibling and returns that.
        for (size_t i = 0; i < index && child.IsOk(); ++i) child = Devices()->GetNextChild(m_frame->m_devicesRoot, cookie);
        return child;
    }
    // The subtree as lines "indent text [image] type", in order.
    void Describe(wxTreeItemId item, int depth, std::vector<std::string>& lines) {
        const CMyDevTreeData* data = Data(item);
        const int image = Devices()->GetItemImage(item);
        // An item "X" at depth 1 with image 3 and type 5 gives "  X [3] 5". Image indexes above 7
        // all read "icon", so expected lines don't depend on the exact index; an item without
        // device data ends in "-".
        lines.push_back(std::string(size_t(depth) * 2, ' ') + Devices()->GetItemText(item).ToStdString() + " [" +
                        (image > 7 ? std::string("icon") : std::to_string(image)) + "] " +
                        (data ? std::to_string(data->m_type) : std::string("-")));
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = Devices()->GetFirstChild(item, cookie); child.IsOk();
             child = Devices()->GetNextChild(item, cookie))
            Describe(child, depth + 1, lines);
    }
    std::vector<std::string> Tree(size_t device = 0) {
        std::vector<std::string> lines;
        if (DeviceNode(device).IsOk()) Describe(DeviceNode(device), 0, lines);
        return lines;
    }
    int Freed() {
        std::lock_guard<std::mutex> lock(m_freedLock);
        return m_freed;
    }

    static inline std::unique_ptr<DeviceSimulator> s_simulator;
    static inline int s_counter = 0;
    std::vector<std::string> m_plugged;
    std::mutex m_freedLock;
    int m_freed = 0;
};

}  // namespace frame_testing
