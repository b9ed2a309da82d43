/*
 * Puts a CAppList panel into a real frame and drives it against simulated devices. Connect readies
 * a device and enters it in ConnectedDevices, Show hands it to the panel, and Select, Enabled and
 * Command then act as the user while Rows reads back what the list shows. Sizes arrive from a
 * worker thread as events, so a test that waits for them has to run the event loop through Pump.
 * SetUp points the application's cache path and frame at test objects, and TearDown stops the
 * worker and empties the device list before the devices themselves are destroyed.
 */
#pragma once
// The app list panel over simulated devices, in a window that plays the main window's part
// (DevicePanelHost) and records what the panel asks of it.

#include "backup/BackupRecords.h"
#include "device/records/DeviceRecords.h"
#include "device/AppCache.h"
#include "device/panels/AppList.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "device/ConnectedDevices.h"
#include "device/panels/DevicePanelHost.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace app_list_testing {

// The main window as the panel sees it.
class HostWindow : public wxFrame, public DevicePanelHost {
public:
    // Two status fields, because the panel's selection count is read back from field 1.
    HostWindow() : wxFrame(nullptr, wxID_ANY, "apps", wxDefaultPosition, wxSize(900, 600)) { CreateStatusBar(2); }

    bool SelectDeviceAppNode(const wxString& bundleId) override {
        selectedApps.push_back(bundleId);
        return true;
    }
    bool SelectDeviceToolNode(uint64_t) override { return true; }
    void RefreshFileSharingApps() override { ++refreshes; }
    CDevFileNode* FindDeviceAppGroupNode(const wxString& udid, const wxString& bundleId, bool) override {
        const auto found = targetNodes.find(udid + "/" + bundleId);
        return found == targetNodes.end() ? nullptr : found->second;
    }
    CDevFileNode* ImportAppDataFromDevice(const wxString& sourceUdid, const wxString& appId, const wxString&,
                                          const wxString&, bool) override {
        // Noted before the search, so an app the source lacks is recorded too, in the order asked.
        lookups.push_back(appId);
        const auto found = sourceNodes.find(sourceUdid + "/" + appId);
        return found == sourceNodes.end() ? nullptr : found->second;
    }
    std::vector<CBackupDeviceInfo*> LoadedBackups() override { return backups; }
    // A first use starts at 0, so balanced calls end at 0; a missing release leaves 1 and one too
    // many gives -1.
    void HoldDevice(DeviceEntry* entry) override { ++held[entry]; }
    void ReleaseDevice(DeviceEntry* entry) override { --held[entry]; }
    bool DeviceGone(DeviceEntry* entry) const override { return gone.count(entry) != 0; }

    std::vector<wxString> selectedApps;
    int refreshes = 0;
    std::map<wxString, CDevFileNode*> targetNodes, sourceNodes;  // "udid/bundle id"; not owned
    std::vector<wxString> lookups;
    std::vector<CBackupDeviceInfo*> backups;
    std::map<DeviceEntry*, int> held;
    std::set<DeviceEntry*> gone;
};

// The panel with what a test looks at.
class AppPanel : public CAppList {
public:
    using CAppList::CAppList;
    using CAppList::m_listCtrl;
    using CAppList::m_searchCtrl;
    using CAppList::m_toolBar;
    using CAppList::OnItemActivated;
    using CAppList::OnListRightDown;
    // Replaces the real popup, which would wait for a choice. Each call adds one list of labels,
    // with mnemonics stripped and separators as "-".
    void PopupAppMenu(wxMenu& menu, const wxPoint&) override {
        menus.emplace_back();
        for (const wxMenuItem* item : menu.GetMenuItems())
            menus.back().push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabelText());
    }
    std::vector<std::vector<wxString>> menus;
};

// A connected device of the test: its session, apps and file layer, listed in ConnectedDevices.
struct TestDevice {
    DeviceEntry entry{};
    CiDevice device;
    DeviceAppList apps;
    // Declared last and so destroyed first, before the device it was built on.
    std::unique_ptr<CiFuse> fuse;
};

class AppListTest : public device_tests::SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        testing_support::TestApp().ResetConfig();
        m_previousCache = wxGetApp().m_appCachePath;
        wxGetApp().m_appCachePath = m_home / "AppCache.db";
        // The cache is global, so entries of an earlier test would otherwise show up as known
        // icons and sizes.
        AppInfoCache.clear();
        CreateConnectedDevices();
        m_host = new HostWindow;
        m_previousFrame = wxGetApp().m_frame;
        wxGetApp().m_frame = m_host;
        m_panel = new AppPanel(m_host, 1021);
        m_host->Show();
    }
    void TearDown() override {
        // The worker may still be talking to a device, so it ends before anything it uses is taken
        // away.
        m_panel->CancelThread();
        {
            // The list holds addresses of entries inside m_devices, so it has to be empty before
            // m_devices is cleared.
            wxCriticalSectionLocker lock(DeviceListLock);
            while (ConnectedDevices->m_count > 0) ConnectedDevices->RemoveAt(ConnectedDevices->m_count - 1);
        }
        // Destroy only queues a top-level window for deletion; the yield lets the event loop get
        // to it while the devices still exist.
        m_host->Destroy();
        wxYield();
        wxGetApp().m_frame = m_previousFrame;
        m_devices.clear();
        AppInfoCache.clear();
        wxGetApp().m_appCachePath = m_previousCache;
        SimulatorTest::TearDown();
    }

    // Plugs a device, connects to it, lists its apps and enters it in ConnectedDevices.
    TestDevice& Connect(const std::string& extra, const std::string& version = "8.2") {
        const std::string udid = PlugDevice(extra, version);
        auto device = std::make_unique<TestDevice>();
        std::snprintf(device->entry.m_udid, sizeof device->entry.m_udid, "%s", udid.c_str());
        device->entry.m_device = &device->device;
        device->entry.m_udidUsable = true;
        device->entry.m_apps = &device->apps;
        // EXPECT, not ASSERT: a function that returns a value cannot use ASSERT. A failure is
        // reported with the device's error and the test goes on.
        EXPECT_TRUE(device->device.Connect(udid.c_str())) << device->device.m_error;
        EXPECT_GE(device->device.LoadApps(&device->apps), 0) << device->device.m_error;
        device->fuse = std::make_unique<CiFuse>(&device->device);
        {
            wxCriticalSectionLocker lock(DeviceListLock);
            ConnectedDevices->Add(&device->entry);
        }
        // Moving the pointer leaves the TestDevice where it is, so the addresses given out above
        // and the returned reference stay valid when more devices are connected.
        m_devices.push_back(std::move(device));
        return *m_devices.back();
    }
    // Scripts a failure (or a delay) of the device from now on: entryJson as in a script's "errors".
    void SetError(TestDevice& device, const std::string& key, const std::string& entryJson) {
        // The udid and key are quoted here, but entryJson goes in as it is and must already be
        // valid JSON.
        Simulator().Command("{\"cmd\": \"set_error\", \"udid\": " +
                            testing_support::JsonString(device.device.Udid().ToStdString()) + ", \"key\": " +
                            testing_support::JsonString(key) + ", \"entry\": " + entryJson + "}");
    }
    // Mode 1 lists only apps with file sharing, mode 0 lists them all.
    void Show(TestDevice& device, int mode) { m_panel->ShowApps(&device.device, device.fuse.get(), &device.apps, mode); }

    // Runs the event loop until done holds or the time is up. Worker reports reach the panel only
    // while events are processed, so a plain sleep would never see them.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wxYield();
            if (done()) return true;
            wxMilliSleep(5);
        }
        // One last look, since the condition may have come true after the previous check; with a
        // timeout of 0 it is the only one.
        return done();
    }
    // The rows as "name | app size | data size | version".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (long row = 0; row < m_panel->m_listCtrl->GetItemCount(); ++row) {
            std::string line;
            for (int column = 0; column < 4; ++column)
                line += (column ? " | " : "") + m_panel->m_listCtrl->GetCellText(row, column).ToStdString();
            rows.push_back(line);
        }
        return rows;
    }
    // True while any column of any row waits for a size, so test apps must not have "Reading" in
    // their names.
    bool Reading() {
        for (const auto& row : Rows())
            if (row.find("Reading") != std::string::npos) return true;
        return false;
    }
    void Select(std::initializer_list<long> rows) {
        // Clears the old selection first, so exactly the given rows end up selected, or none for
        // an empty list.
        for (long row = 0; row < m_panel->m_listCtrl->GetItemCount(); ++row)
            m_panel->m_listCtrl->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) m_panel->m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    bool Enabled(int id) {
        // Asks the panel's own update handler, as the toolkit does before it draws a menu or tool.
        wxUpdateUIEvent update(id);
        update.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(update);
        return update.GetEnabled();
    }
    void Command(int id) {
        // Runs the handler before returning and does not look at the enabled state, so a test can
        // send a command that Enabled would refuse.
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(m_panel);
        m_panel->ProcessWindowEvent(command);
    }

    testing_support::TempDir m_home;
    HostWindow* m_host = nullptr;
    AppPanel* m_panel = nullptr;
    std::vector<std::unique_ptr<TestDevice>> m_devices;
    wxString m_previousCache;
    wxFrame* m_previousFrame = nullptr;
};

// An app record of a device script.
inline std::string App(const std::string& id, const std::string& name, const std::string& version, bool sharing,
                       long long appSize, long long dataSize) {
    // The strings are not escaped, so they must hold no quotes or backslashes. Both sizes are in
    // bytes.
    return "{\"CFBundleIdentifier\": \"" + id + "\", \"CFBundleDisplayName\": \"" + name +
           "\", \"CFBundleShortVersionString\": \"" + version + "\", \"UIFileSharingEnabled\": " +
           (sharing ? "true" : "false") + ", \"StaticDiskUsage\": " + std::to_string(appSize) +
           ", \"DynamicDiskUsage\": " + std::to_string(dataSize) + "}";
}

}  // namespace app_list_testing
