#pragma once
// The device file explorer on a frame with a status bar, pointed at the media area of a
// simulated device, with its menus and focus under the test's control.

#include "device/records/DeviceRecords.h"
#include "device/browsers/BrowserCommon.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "device/browsers/FileExplorer.h"
#include "platform/AppServices.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace explorer_tests {

class ExplorerProbe : public CFileExplorer {
public:
    explicit ExplorerProbe(wxWindow* parent) : CFileExplorer(parent, 1020, wxDefaultPosition, wxSize(900, 600), 0) {}
    using CFileExplorer::Pane;
    using CFileExplorer::ItemNode;
    using CFileExplorer::RowNode;
    CDevFileListCtrl* List() const { return m_listCtrl; }
    wxTreeCtrl* Tree() const { return m_treeCtrl; }
    wxSearchCtrl* Search() const { return m_searchCtrl; }

    Pane m_focus = Pane::List;
    bool m_realFocus = false;  // the panel's own rule, from where the focus really is

protected:
    Pane FocusedPane() const override { return m_realFocus ? CFileExplorer::FocusedPane() : m_focus; }
};

// One pop-up menu as it was shown: its items (separators as "-") and their states at that moment.
struct ShownMenu {
    std::vector<std::string> labels;
    std::vector<int> ids;
    std::vector<bool> enabled;
};

class ExplorerTest : public device_tests::SimulatorTest {
protected:
    // The toolkit's errors go to the output, not into a window that waits for the end of the run.
    ExplorerTest() : m_previousLog(wxLog::SetActiveTarget(new wxLogStderr)) {}
    ~ExplorerTest() override { delete wxLog::SetActiveTarget(m_previousLog); }

    void TearDown() override {
        SetBrowserMenuPopup(nullptr);
        if (m_frame) {
            wxGetApp().m_frame = nullptr;
            delete m_frame;
            m_frame = nullptr;
        }
        m_root.reset();
        m_fuse.reset();
        m_device.reset();
        SimulatorTest::TearDown();
    }

    // Plugs a device whose media area holds the entries of mediaJson (as in a script's "afc"
    // trees) and shows its root in a new explorer; listed: what SetDevice must answer.
    void Show(const std::string& mediaJson, const std::string& extra = "", bool listed = true) {
        std::string script = "\"afc\": {\"media\": {" + mediaJson + "}}" + (extra.empty() ? "" : ", " + extra);
        // The simulator reads one command per line.
        std::replace(script.begin(), script.end(), '\n', ' ');
        m_udid = PlugDevice(script);
        m_device = std::make_unique<CiDevice>();
        ASSERT_TRUE(m_device->Connect(m_udid.c_str())) << m_device->m_error;
        m_fuse = std::make_unique<CiFuse>(m_device.get());
        m_root.reset(new CDevFileNode(m_device.get(), m_fuse.get(), wxEmptyString, "/", wxEmptyString, wxEmptyString,
                                      false));
        m_frame = new wxFrame(nullptr, wxID_ANY, "explorer", wxDefaultPosition, wxSize(1000, 700));
        m_frame->CreateStatusBar(2);
        wxGetApp().m_frame = m_frame;
        m_explorer = new ExplorerProbe(m_frame);
        m_frame->Show();
        ASSERT_EQ(m_explorer->SetDevice(m_root.get(), wxEmptyString, "Raw File System"), listed);
    }

    // Selects the folder of a device path in the tree (which lists it).
    void Go(const wxString& path) { ASSERT_TRUE(m_explorer->LocatePath(path).IsOk()) << path; }

    // Column texts of every row, as "name|size|type" (and "|folder" while searching).
    std::vector<std::string> Rows(bool withFolder = false) {
        std::vector<std::string> rows;
        CDevFileListCtrl* list = m_explorer->List();
        for (long row = 0; row < list->GetItemCount(); ++row) {
            std::string text = (list->GetCellText(row, 0) + "|" + list->GetCellText(row, 1) + "|" +
                                list->GetCellText(row, 2))
                                   .ToStdString();
            if (withFolder) text += "|" + list->GetCellText(row, 4).ToStdString();
            rows.push_back(text);
        }
        return rows;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (long row = 0; row < m_explorer->List()->GetItemCount(); ++row)
            names.push_back(m_explorer->List()->GetItemText(row).ToStdString());
        return names;
    }
    // The row of a name, compared exactly (the list's own search ignores case).
    long Row(const wxString& name) {
        for (long row = 0; row < m_explorer->List()->GetItemCount(); ++row)
            if (m_explorer->List()->GetItemText(row) == name) return row;
        return -1;
    }
    // Selects exactly the rows of these names.
    void Select(const std::vector<wxString>& names) {
        CDevFileListCtrl* list = m_explorer->List();
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (const wxString& name : names) {
            const long row = Row(name);
            ASSERT_GE(row, 0) << name;
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }

    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_explorer);
        m_explorer->GetEventHandler()->ProcessEvent(event);
    }
    bool Enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(m_explorer);
        m_explorer->GetEventHandler()->ProcessEvent(event);
        return event.GetSetEnabled() && event.GetEnabled();
    }
    // Records the next menus shown instead of showing them.
    void RecordMenus() {
        SetBrowserMenuPopup([this](wxWindow* panel, wxMenu& menu, const wxPoint&) {
            menu.UpdateUI(panel->GetEventHandler());
            ShownMenu shown;
            for (const wxMenuItem* item : menu.GetMenuItems()) {
                shown.labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().ToStdString());
                shown.ids.push_back(item->GetId());
                shown.enabled.push_back(item->IsEnabled());
            }
            m_menus.push_back(shown);
        });
    }

    testing_support::SimulatedFile Device(const std::string& path) {
        return testing_support::ReadSimulatedFile(Simulator(), m_udid, "media", path);
    }

    std::string m_udid;
    std::unique_ptr<CiDevice> m_device;
    std::unique_ptr<CiFuse> m_fuse;
    std::unique_ptr<CDevFileNode> m_root;
    wxFrame* m_frame = nullptr;
    ExplorerProbe* m_explorer = nullptr;
    std::vector<ShownMenu> m_menus;
    wxLog* m_previousLog;
};

}  // namespace explorer_tests
