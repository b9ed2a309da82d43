#pragma once
// A main window for the tests of backup and restore jobs: its job dialogs and the device tree's
// menu are scripted, devices come from the simulator of the device-tree tests, and the job
// thread's end is awaited while the window keeps handling events.

#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "controls/dialogs/DlgHtmlMessage.h"
#include "device/DeviceDetection.h"
#include "tests/app/DeviceFrameFixture.h"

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

    // The window asked to go once its close was done; the test deletes it.
    bool destroyRequested = false;
    bool Destroy() override {
        destroyRequested = true;
        return true;
    }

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

class JobFrameTest : public DeviceFrameTest {
protected:
    void SetUp() override {
        DeviceFrameTest::SetUp();
        // The program runs its jobs inside the main loop. Without an active loop the progress
        // dialog makes a loop of its own and deletes it with itself, in the middle of a yield.
        m_activeLoop = std::make_unique<wxEventLoopActivator>(&m_loop);
    }
    void TearDown() override {
        // A job still running would post to the window that goes.
        Pump([this] { return !m_frame || !m_frame->m_jobRunning; }, 60000);
        DeviceFrameTest::TearDown();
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

    // Plugs a device with the extra script members, every "%UDID%" in them its UDID; returns it.
    std::string Plug(std::string extra, const std::string& version = "16.5") {
        const std::string udid = testing_support::RealShapedUdid(0x70B, uint64_t(++s_counter));
        for (size_t at; (at = extra.find("%UDID%")) != std::string::npos;) extra.replace(at, 6, udid);
        EXPECT_TRUE(s_simulator->Plug(testing_support::MakeDeviceScript(udid, extra, version))) << s_simulator->Error();
        m_plugged.push_back(udid);
        return udid;
    }
    testing_support::DeviceSimulator& Simulator() { return *s_simulator; }

    // Waits for the running job to post its end and the window to handle it.
    bool WaitForJob(int timeoutMs = 90000) {
        return Pump([this] { return !m_frame->m_jobRunning && !m_frame->m_progressDialog; }, timeoutMs);
    }

    // The backups tree, as FrameTest names it.
    using FrameTest::Tree;
    wxTreeItemId DeviceNode(size_t index = 0) { return DeviceFrameTest::DeviceNode(index); }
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

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activeLoop;
};

}  // namespace frame_testing
