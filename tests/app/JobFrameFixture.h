#pragma once
// A main window for the tests of backup and restore jobs: its job dialogs and the device tree's
// menu are scripted, devices come from a simulator shared by the suite, and the job thread's
// end is awaited while the window keeps handling events.

#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "controls/DlgHtmlMessage.h"
#include "device/DeviceDetection.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/DeviceSimulator.h"

#include <wx/evtloop.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace frame_testing {

class JobFrame : public MorvathFrame {
public:
    JobFrame() : MorvathFrame(nullptr) {}

    struct Shown {
        wxString title;
        wxString text;  // the HTML dialog's page as text
        wxSize size;
    };
    // Plays the user in each job dialog; without it the dialog is cancelled.
    std::function<int(wxDialog&)> onDialog;
    std::vector<Shown> dialogs;
    // The device tree's menu as it would pop up: (id, label) per item, and how often it came.
    std::vector<std::pair<int, wxString>> menuItems;
    int menus = 0;
    // Chooses an item of the device tree's menu (0: none).
    int menuChoice = 0;

    int ShowJobDialog(wxDialog& dialog) override {
        Shown shown{dialog.GetTitle(), wxString(), dialog.GetSize()};
        if (auto* html = dynamic_cast<CDlgHtmlMessage*>(&dialog)) shown.text = html->m_htmlWindow->ToText();
        dialogs.push_back(shown);
        return onDialog ? onDialog(dialog) : wxID_CANCEL;
    }

protected:
    void PopupDeviceTreeMenu(wxMenu* menu, const wxPoint&) override {
        ++menus;
        menuItems.clear();
        for (const wxMenuItem* item : menu->GetMenuItems())
            menuItems.emplace_back(item->GetId(), item->IsSeparator() ? wxString("-") : item->GetItemLabelText());
        if (menuChoice) {
            wxCommandEvent command(wxEVT_MENU, menuChoice);
            command.SetEventObject(this);
            GetEventHandler()->ProcessEvent(command);
        }
    }
};

class JobFrameTest : public FrameTest {
protected:
    static void SetUpTestSuite() { s_simulator = std::make_unique<testing_support::DeviceSimulator>(); }
    static void TearDownTestSuite() { s_simulator.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_simulator && s_simulator->Ok()) << (s_simulator ? s_simulator->Error() : "");
        // The program runs its jobs inside the main loop. Without an active loop the progress
        // dialog makes a loop of its own and deletes it with itself, in the middle of a yield.
        m_activeLoop = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxGetApp().m_appCachePath = m_home / "AppCache.db";
        CreateConnectedDevices();
        StartupConnectFlag = false;
    }
    void TearDown() override {
        for (const auto& udid : m_plugged) s_simulator->Unplug(udid);
        Pump([this] { return !m_frame || DeviceCount() == 0; }, 5000);
        // A job still running would post to the window that goes.
        Pump([this] { return !m_frame || !m_frame->m_jobRunning; }, 60000);
        delete m_frame;
        m_frame = nullptr;
        wxGetApp().m_frame = nullptr;
        m_activeLoop.reset();
    }

    // A shown, initialised window listening to the simulator, with the backups of the root.
    JobFrame* Start() {
        BackupRoot();
        auto* frame = new JobFrame;
        frame->m_closeDelayMs = 0;
        m_frame = frame;
        wxGetApp().m_frame = frame;
        frame->Show();
        frame->InitAfterShow();
        return frame;
    }
    JobFrame& Frame() { return *static_cast<JobFrame*>(m_frame); }

    // Plugs a device with the extra script members, every "%UDID%" in them its UDID; returns it.
    std::string Plug(std::string extra, const std::string& version = "16.5") {
        const std::string udid = "JOB-" + std::to_string(++s_counter);
        for (size_t at; (at = extra.find("%UDID%")) != std::string::npos;) extra.replace(at, 6, udid);
        EXPECT_TRUE(s_simulator->Plug(testing_support::MakeDeviceScript(udid, extra, version))) << s_simulator->Error();
        m_plugged.push_back(udid);
        return udid;
    }
    bool Unplug(const std::string& udid) {
        m_plugged.erase(std::remove(m_plugged.begin(), m_plugged.end(), udid), m_plugged.end());
        return s_simulator->Unplug(udid);
    }
    testing_support::DeviceSimulator& Simulator() { return *s_simulator; }

    bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            wxYield();
            if (done()) return true;
            wxMilliSleep(10);
        }
        return done();
    }
    // Waits for the running job to post its end and the window to handle it.
    bool WaitForJob(int timeoutMs = 90000) {
        return Pump([this] { return !m_frame->m_jobRunning && !m_frame->m_progressDialog; }, timeoutMs);
    }

    wxTreeCtrl* Devices() { return m_frame->m_deviceTree; }
    size_t DeviceCount() { return Devices()->GetChildrenCount(m_frame->m_devicesRoot, false); }
    wxTreeItemId DeviceNode(size_t index = 0) {
        wxTreeItemIdValue cookie;
        wxTreeItemId child = Devices()->GetFirstChild(m_frame->m_devicesRoot, cookie);
        for (size_t i = 0; i < index && child.IsOk(); ++i) child = Devices()->GetNextChild(m_frame->m_devicesRoot, cookie);
        return child;
    }
    CMyDevTreeData* DeviceData(wxTreeItemId item) {
        return item.IsOk() ? dynamic_cast<CMyDevTreeData*>(Devices()->GetItemData(item)) : nullptr;
    }
    // The first node below parent whose label is text.
    wxTreeItemId DeviceChild(wxTreeItemId parent, const wxString& text) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = Devices()->GetFirstChild(parent, cookie); child.IsOk();
             child = Devices()->GetNextChild(parent, cookie)) {
            if (Devices()->GetItemText(child) == text) return child;
            const wxTreeItemId below = DeviceChild(child, text);
            if (below.IsOk()) return below;
        }
        return wxTreeItemId();
    }

    static inline std::unique_ptr<testing_support::DeviceSimulator> s_simulator;
    static inline int s_counter = 0;
    std::vector<std::string> m_plugged;
    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activeLoop;
};

}  // namespace frame_testing
