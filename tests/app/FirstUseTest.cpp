// The main window as a new user meets it: commands that can't act say why, the bookmarks of a
// deleted backup go with it, look-alike backups are told apart, the tool bar spans the window
// and a floated pane comes back after a layout reset.
#include "Bookmarks.h"
#include "platform/UserInterface.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"

#include <wx/aui/auibar.h>
#include <wx/menu.h>

using frame_testing::FrameTest;
using testing_support::BackupLayout;
using testing_support::RecordingUi;

namespace {

class FirstUse : public FrameTest {
protected:
    // A frame showing the backups of the root, the first selected.
    void BuildAndShow() {
        Build();
        RecordingUi quiet;
        m_frame->InitAfterShow();
    }
    ProgramSettings& Config() { return *wxGetApp().m_config; }
    std::vector<wxString> BookmarkMenuLabels() {
        std::vector<wxString> labels;
        for (wxMenuItem* item : m_frame->m_menuBookmarks->GetMenuItems())
            if (item->GetId() >= FirstBookmarkId && item->GetId() < FirstBookmarkId + MaxBookmarks)
                labels.push_back(item->GetItemLabelText());
        return labels;
    }
    wxString ToolTipOf(wxTreeItemId item, bool* allowed) {
        wxTreeEvent event(wxEVT_TREE_ITEM_GETTOOLTIP, Tree(), item);
        Tree()->GetEventHandler()->ProcessEvent(event);
        *allowed = event.IsAllowed();
        return event.GetLabel();
    }
};

}  // namespace

TEST_F(FirstUse, RestoreWithoutADeviceSaysSo) {
    WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "one");
    BuildAndShow();
    ASSERT_NE(m_frame->m_currentBackup, nullptr);
    RecordingUi ui;
    Command(GUIFrame::ID_RESTORE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "No device connected.\nPlease click OK, connect device to computer and wait until it "
              "appears in the Devices window. Then try Restore again");
    EXPECT_EQ(ui.messages[0].caption, "Message");
}

TEST_F(FirstUse, BookmarkCommandsWithNothingToActOnSaySoAndAskNothing) {
    BuildAndShow();  // no backups: nothing selected
    RecordingUi ui;
    ui.textAnswers = {wxString("never asked")};
    Command(GUIFrame::ID_ADD_BOOKMARK);
    Command(GUIFrame::ID_DELETE_BOOKMARKS);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Please select a backup or a device to bookmark first.",
                                                 "There is no bookmark to delete."}));
    EXPECT_TRUE(ui.textPrompts.empty());
    EXPECT_TRUE(ui.choicesShown.empty());
    EXPECT_TRUE(m_frame->m_bookmarks.empty());
    EXPECT_TRUE(m_frame->m_focusSwitch);
}

TEST_F(FirstUse, DeletingABackupDropsItsBookmarksOnly) {
    const wxString gone = WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "gone");
    const wxString kept = WriteBackup(testing_support::SampleSpec(BackupLayout::ManifestDb), "kept");
    BuildAndShow();
    const wxString texts[] = {"A\tBackup\t" + gone + "\troot\tn/a",
                              "B\tBackup\t" + kept + "\troot\tn/a",
                              "C\tBackup\t" + gone + "/\tSystem Files\tHomeDomain",
                              "D\tDevice\t" + gone + "\troot\tn/a\tn/a"};
    for (int i = 0; i < MaxBookmarks; ++i)
        Config().Write(wxString::Format("Bookmarks/Bookmark%d", i), i < 4 ? texts[i] : wxString());
    ASSERT_TRUE(m_frame->LoadBookmarks());

    const wxTreeItemId node = m_frame->FindBackupItem(gone);
    ASSERT_TRUE(node.IsOk());
    Tree()->SelectItem(node);
    RecordingUi ui;
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    ASSERT_FALSE(wxFileName::DirExists(gone));

    // Both spellings of the deleted folder go; another backup's and a device's stay, in order.
    EXPECT_EQ(BookmarkMenuLabels(), (std::vector<wxString>{"B", "D"}));
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark0", "?"), texts[1]);
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark1", "?"), texts[3]);
    EXPECT_EQ(Config().Read("Bookmarks/Bookmark2", "?"), "");
    EXPECT_EQ(m_frame->m_toolbarMain->FindTool(FirstBookmarkId + 2), nullptr);
}

TEST_F(FirstUse, ABackupsTipHoldsItsWholeLabelAndTellsLookAlikesApartByTheirFolder) {
    // Two copies of one backup: same device name and date, so the same label.
    const wxString a = WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "copy-a");
    const wxString b = WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "copy-b");
    BuildAndShow();
    const wxTreeItemId nodeA = m_frame->FindBackupItem(a);
    const wxTreeItemId nodeB = m_frame->FindBackupItem(b);
    ASSERT_TRUE(nodeA.IsOk() && nodeB.IsOk());
    ASSERT_EQ(Tree()->GetItemText(nodeA), Tree()->GetItemText(nodeB));

    bool allowed = false;
    const wxString label = Tree()->GetItemText(nodeA);
    EXPECT_EQ(ToolTipOf(nodeA, &allowed), label + "\n" + a);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(ToolTipOf(nodeB, &allowed), label + "\n" + b);
    // Below a backup a label the pane shows whole has no tip, and the previous one is taken away;
    // one the pane cuts shows whole in its tip.
    const wxTreeItemId group = Child(nodeA, "Multimedia File Manager");
    ASSERT_TRUE(group.IsOk());
    Tree()->Expand(nodeA);
    Tree()->SetSize(wxSize(600, 300));
    ToolTipOf(group, &allowed);
    EXPECT_FALSE(allowed);
    Tree()->SetSize(wxSize(90, 300));
    EXPECT_EQ(ToolTipOf(group, &allowed), "Multimedia File Manager");
    EXPECT_TRUE(allowed);
}

TEST_F(FirstUse, ToolBarSpansTheWindowAsItIsResized) {
    BuildAndShow();
    m_frame->Show();
    for (const wxSize size : {wxSize(1200, 800), wxSize(900, 650), wxSize(1400, 900)}) {
        m_frame->SetSize(size);
        for (int i = 0; i < 20; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
        // Less only the pane's one-pixel border on each side.
        const int client = m_frame->GetClientSize().GetWidth();
        EXPECT_NEAR(m_frame->m_toolbarMain->GetSize().GetWidth(), client, 2) << size.GetWidth();
    }
    // Bookmark tools rebuild the bar; it still spans.
    Config().Write("Bookmarks/Bookmark0", "A\tBackup\t/a\troot\tn/a");
    for (int i = 1; i < MaxBookmarks; ++i) Config().Write(wxString::Format("Bookmarks/Bookmark%d", i), "");
    ASSERT_TRUE(m_frame->LoadBookmarks());
    EXPECT_NEAR(m_frame->m_toolbarMain->GetSize().GetWidth(), m_frame->GetClientSize().GetWidth(), 2);
}

TEST_F(FirstUse, FloatedPaneStaysFloatedUntilTheLayoutIsReset) {
    Build();
    wxAuiPaneInfo& floated = m_frame->m_mgr.GetPane("m_panelBackups");
    // What the form allows: floated by its pin, and dockable on the left again.
    EXPECT_TRUE(floated.HasPinButton() && floated.IsFloatable());
    EXPECT_TRUE(floated.IsMovable() && floated.IsLeftDockable());
    floated.Float();
    m_frame->m_mgr.Update();
    m_frame->SaveFrameSettings();
    delete m_frame;
    m_frame = nullptr;

    // The saved layout wins at the next start …
    Build();
    EXPECT_TRUE(m_frame->m_mgr.GetPane("m_panelBackups").IsFloating());
    {
        RecordingUi ui;
        Command(GUIFrame::ID_RESET_LAYOUT);
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"The window layout is reset on next start of Tolvane."});
    }
    m_frame->SaveFrameSettings();
    delete m_frame;
    m_frame = nullptr;

    // … until Reset Window Layout: then the pane is docked on the left again, above Devices.
    Build();
    const wxAuiPaneInfo& pane = m_frame->m_mgr.GetPane("m_panelBackups");
    EXPECT_FALSE(pane.IsFloating());
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_EQ(pane.dock_pos, 0);
}
