// The file browser in the main window: its folders are the backups tree's nodes, its history
// walks the tree, imported and deleted folders change the tree, and a reload leaves it nothing.
#include "editors/SysBrowser.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"

#include <wx/listctrl.h>

using frame_testing::FrameTest;
using testing_support::RecordingUi;

namespace {

wxListCtrl* BrowserList(CSysBrowser* browser) { return dynamic_cast<wxListCtrl*>(browser->FindWindow(1037)); }

void Send(wxWindow* window, wxEvent& event) {
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}

void Activate(CSysBrowser* browser, const wxString& name) {
    wxListCtrl* list = BrowserList(browser);
    const long row = list->FindItem(-1, name);
    ASSERT_GE(row, 0) << name;
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    event.m_itemIndex = row;
    Send(list, event);
}

void Tool(CSysBrowser* browser, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    Send(browser, event);
}

}  // namespace

TEST_F(FrameTest, BrowserFoldersAreTreeNodesAndAReloadLeavesItNothing) {
    WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb), "one");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    CSysBrowser* browser = m_frame->m_sysBrowser;
    wxListCtrl* list = BrowserList(browser);
    ASSERT_TRUE(list);
    const wxTreeItemId system = Child(FirstBackupNode(), "System Files");
    Tree()->SelectItem(system);
    ASSERT_GE(list->FindItem(-1, "HomeDomain"), 0);

    // A folder row opens its node; Backward and Forward select the nodes again.
    Activate(browser, "HomeDomain");
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "HomeDomain");
    Activate(browser, "Library");
    Activate(browser, "Notes");
    const wxTreeItemId notes = Tree()->GetSelection();
    EXPECT_EQ(Tree()->GetItemText(notes), "Notes");
    EXPECT_EQ(browser->m_currentFolder, "HomeDomain/Library/Notes/");
    Tool(browser, 1030);
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetSelection()), "Library");
    Tool(browser, 1031);
    EXPECT_EQ(Tree()->GetSelection(), notes);
    EXPECT_EQ(browser->m_historyPos, 4u);

    // An imported folder gets its node, and a deleted one loses it.
    testing_support::TempDir local;
    testing_support::WriteBytes(local / "pack/a.txt", "a");
    ui.folders.push_back(local / "pack");
    Tool(browser, 2001);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"1 files imported to backup."});
    EXPECT_EQ(ChildLabels(notes), std::vector<wxString>{"pack"});
    const long pack = list->FindItem(-1, "pack");
    ASSERT_GE(pack, 0);
    list->SetItemState(pack, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ui.answers = {wxYES};
    Tool(browser, 1033);
    EXPECT_TRUE(ChildLabels(notes).empty());
    EXPECT_LT(list->FindItem(-1, "pack"), 0);

    // The reload frees the records: rows, history and the list's backup go first.
    wxCommandEvent refresh(RefreshBackupsEvent);
    m_frame->GetEventHandler()->ProcessEvent(refresh);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(browser->m_history.empty());
    EXPECT_EQ(browser->m_backup, nullptr);
    wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
    click.m_col = 0;
    Send(list, click);
}
