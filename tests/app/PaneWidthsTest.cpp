// The Backups pane as wide as its labels where the window has room, and no wider than a quarter
// of the window where it has not; a window made smaller, or a layout saved from a wider window,
// holds the side panes to a quarter of the window too.
#include "FrameFixture.h"
#include "editors/SysBrowser.h"
#include "platform/ProgramSettings.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"
#include "views/InfoBrowser.h"

#include <gtest/gtest.h>
#include <wx/srchctrl.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

wxSearchCtrl* SearchField(wxWindow* window) {
    if (auto* field = dynamic_cast<wxSearchCtrl*>(window)) return field;
    for (wxWindow* child : window->GetChildren())
        if (wxSearchCtrl* field = SearchField(child)) return field;
    return nullptr;
}

TEST_F(FrameTest, TheBackupsPaneShowsWholeLabelsWhereTheWindowHasRoom) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.deviceName = spec.displayName = "Dev's iPhone 6s Plus (encrypted)";
    WriteBackup(spec, "long");
    for (const int width : {1600, 800}) {
        delete m_frame;
        Build();
        m_frame->SetSize(0, 0, width, width * 5 / 8);
        m_frame->Show();
        m_frame->InitAfterShow();
        Settle(20);
        const wxTreeItemId node = FirstBackupNode();
        ASSERT_TRUE(node.IsOk());
        wxRect label;
        ASSERT_TRUE(Tree()->GetBoundingRect(node, label, true));
        const int pane = m_frame->m_panelBackups->GetSize().GetWidth();
        if (width == 1600) {
            EXPECT_LE(label.GetRight(), Tree()->GetClientSize().GetWidth()) << Tree()->GetItemText(node);
        } else {
            // A narrow window keeps most of its width for the page.
            EXPECT_GT(label.GetRight(), Tree()->GetClientSize().GetWidth());
            EXPECT_GE(pane, 200);
        }
        EXPECT_LE(pane, width / 4 + 1) << width;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// A window made smaller, and a layout saved from a wider one (as earlier versions saved it: the
// pane as wide as the wide window allowed, the tool bar's pane as wide as that window) restored
// into a smaller one: the side panes keep within a quarter of the window, the tool bar's pane
// within the window, so the page keeps its room.
TEST_F(FrameTest, TheSidePanesKeepWithinAQuarterOfASmallerWindow) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleViewsSpec(BackupLayout::Mbdb, "9.3.5");
    spec.deviceName = spec.displayName = "Dev's iPhone 6s Plus (encrypted)";
    WriteBackup(spec, "long");
    Build();
    m_frame->SetSize(0, 0, 1200, 800);
    m_frame->Show();
    m_frame->InitAfterShow();
    Settle(20);
    const int wide = m_frame->m_panelBackups->GetSize().GetWidth();
    ASSERT_GT(wide, 800 / 4 + 1);      // widened to the labels
    m_frame->SetSize(0, 0, 800, 600);  // the form's smallest
    Settle(20);
    EXPECT_LE(m_frame->m_panelBackups->GetSize().GetWidth(), 800 / 4 + 1);
    EXPECT_LE(m_frame->m_mgr.GetPane("toolbarMain").min_size.GetWidth(), 800);
    // What closing this window saves holds the tool bar at its own width.
    m_frame->SaveFrameSettings();
    const wxString saved = wxGetApp().m_config->Read("Options/PaneStr", wxEmptyString);
    const wxString toolBar = saved.AfterFirst('|').BeforeFirst('|');
    ASSERT_TRUE(toolBar.StartsWith("name=toolbarMain;")) << saved;
    long minimum = 0;
    ASSERT_TRUE(toolBar.Mid(toolBar.Find(";minw=") + 6).BeforeFirst(';').ToLong(&minimum)) << toolBar;
    EXPECT_LT(minimum, 800) << toolBar;
    delete m_frame;
    m_frame = nullptr;

    ProgramSettings& config = *wxGetApp().m_config;
    config.Write("Options/Screen Width", 1280L);
    config.Write("Options/Screen Height", 1024L);
    config.Write("Options/Window Position X", 0L);
    config.Write("Options/Window Position Y", 0L);
    config.Write("Options/Window Width", 800L);
    config.Write("Options/Window Height", 600L);
    config.Write("Options/Window Maximized", 0L);
    config.Write("Options/PaneStr",
                 "layout2|name=toolbarMain;caption=Main Toolbar;state=16944;dir=1;layer=10;row=0;pos=0;prop=100000;"
                 "bestw=1600;besth=42;minw=1600;minh=42;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|"
                 "name=m_panelBackups;caption=Backups;state=16779260;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=200;"
                 "besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=200;floath=-1|"
                 "name=m_panelDevices;caption=Devices;state=16779260;dir=4;layer=0;row=0;pos=1;prop=100000;bestw=200;"
                 "besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=200;floath=-1|"
                 "name=m_panelMain;caption=;state=768;dir=5;layer=0;row=1;pos=0;prop=100000;bestw=20;besth=20;minw=-1;"
                 "minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;floath=-1|dock_size(1,10,0)=44|"
                 "dock_size(4,0,0)=396|dock_size(5,0,1)=22|");
    Build();
    ASSERT_TRUE(m_frame->m_layoutRestored);
    m_frame->Show();
    m_frame->InitAfterShow();
    Settle(20);
    EXPECT_EQ(m_frame->GetSize(), wxSize(800, 600));
    EXPECT_LE(m_frame->m_panelBackups->GetSize().GetWidth(), 800 / 4 + 1);
    EXPECT_LE(m_frame->m_mgr.GetPane("toolbarMain").min_size.GetWidth(), 800);
    // The pages have their room: the notes page's search field keeps its width, and the file
    // browser's (the widest tool bar) stays in the window.
    Tree()->SelectItem(Child(FirstBackupNode(), "User Information Manager"));
    CInfoBrowser* book = m_frame->m_infoBrowser;
    size_t notes = 0;
    while (notes < book->GetPageCount() && book->GetPageText(notes) != "Notes") ++notes;
    ASSERT_LT(notes, book->GetPageCount());
    book->SetSelection(notes);
    Settle(10);
    Tree()->SelectItem(Child(FirstBackupNode(), "System Files"));
    Settle(10);
    const wxWindow* notesSearch = SearchField(book->GetPage(notes));
    const wxWindow* filesSearch = SearchField(m_frame->m_sysBrowser);
    ASSERT_TRUE(notesSearch && filesSearch);
    EXPECT_GE(notesSearch->GetSize().GetWidth(), notesSearch->GetMinSize().GetWidth());
    EXPECT_GT(filesSearch->GetSize().GetWidth(), 60);
    EXPECT_LE(filesSearch->GetScreenRect().GetRight(), m_frame->GetScreenRect().GetRight());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

}  // namespace
