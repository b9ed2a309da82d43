/*
 * Drives a tree control with columns through its public calls and through synthetic mouse and key
 * events, then checks what it reports. A test first calls Make with the style bits it needs,
 * because the control and its three columns don't exist before that, and then adds a root and
 * items. Input is sent to the control's inner item area while handlers are bound on the control
 * itself, so the tests also cover how events travel from one to the other. In several tests a
 * handler's call to Skip, or the lack of it, decides whether the built-in action still runs. The
 * frame is the tree's parent, so destroying it between tests removes the tree too.
 */
#include "controls/TreeListCtrl.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <memory>

using namespace testing_support;

namespace {

// Adds one to an outside counter when it is destroyed, which makes the control's ownership of item
// data visible. The counter must outlive the object: a test whose counter is a local has to delete
// the item before its body ends, because the tree itself lives on until TearDown.
struct CountedData : wxTreeItemData {
    explicit CountedData(int* counter, int value = 0) : counter(counter), value(value) {}
    ~CountedData() override { ++*counter; }
    int* counter;
    int value;
};

class TreeListTest : public ::testing::Test {
protected:
    // Not done in SetUp because the style differs from test to test. The explicit SetSize comes
    // after the size event, since a frame stretches its single child to fill it and would
    // otherwise override the 480 by 360 that the tests count on. The columns span 0 to 200, 200 to
    // 350 and 350 to 450, so the last 30 pixels of the width belong to no column.
    void Make(long style) {
        frame = new wxFrame(nullptr, wxID_ANY, "tree", wxDefaultPosition, wxSize(500, 400));
        tree = new xxTreeListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
        frame->Show();
        frame->SendSizeEvent();
        tree->SetSize(0, 0, 480, 360);
        tree->AddColumn("Name", 200);
        tree->AddColumn("Value", 150);
        tree->AddColumn("Kind", 100);
    }
    // Destroy on a top-level window only queues the deletion, so pending events are run here to
    // let it happen before the next test builds its own frame.
    void TearDown() override {
        if (frame) frame->Destroy();
        wxYield();
    }

    // A point in the middle of a cell of a shown item, in item-area coordinates.
    wxPoint CellPoint(const wxTreeItemId& item, int column) {
        wxRect rect;
        EXPECT_TRUE(tree->GetBoundingRect(item, rect, column));
        return wxPoint(rect.x + rect.width - 10, rect.y + rect.height / 2 - tree->GetHeaderHeight());
    }

    wxFrame* frame = nullptr;
    xxTreeListCtrl* tree = nullptr;
};

TEST_F(TreeListTest, ItemsCarryTextsImagesDataAndColoursPerColumn) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    int deleted = 0;
    const wxTreeItemId root = tree->AddRoot("root");
    // The two -1 arguments mean no image. The tree takes over the data object, so the test never
    // deletes it.
    const wxTreeItemId a = tree->AppendItem(root, "a", -1, -1, new CountedData(&deleted, 7));
    tree->SetItemText(a, 1, "value of a");
    tree->SetItemImage(a, 2, 1);
    tree->SetItemTextColour(a, *wxRED);

    EXPECT_EQ("a", tree->GetItemText(a));
    EXPECT_EQ("value of a", tree->GetItemText(a, 1));
    // A column that was never given a text reads as empty, and one without an image reads as -1.
    // Column 9 doesn't exist and is answered with -1 as well instead of failing.
    EXPECT_EQ("", tree->GetItemText(a, 2));
    EXPECT_EQ(1, tree->GetItemImage(a, 2));
    EXPECT_EQ(-1, tree->GetItemImage(a, 1));
    EXPECT_EQ(-1, tree->GetItemImage(a, 9));
    EXPECT_EQ(*wxRED, tree->GetItemTextColour(a));
    // Stops the test here on null, because the next lines dereference the data.
    ASSERT_NE(nullptr, tree->GetItemData(a));
    EXPECT_EQ(7, static_cast<CountedData*>(tree->GetItemData(a))->value);
    // The data object learns its item's id from the control; the test never sets it.
    EXPECT_EQ(a, tree->GetItemData(a)->GetId());
    EXPECT_EQ(3, tree->GetColumnCount());
    EXPECT_EQ("Value", tree->GetColumnText(1));
    EXPECT_EQ(0, tree->GetMainColumn());

    // A plain pointer is kept but never freed.
    int document = 0;
    // The pointer refers to a local variable, so a control that tried to free it would crash the
    // test.
    tree->SetItemPointer(a, &document);
    EXPECT_EQ(&document, tree->GetItemPointer(a));

    // Replacing the data frees the old one; deleting the item frees the new one.
    tree->SetItemData(a, new CountedData(&deleted, 8));
    EXPECT_EQ(1, deleted);
    tree->Delete(a);
    EXPECT_EQ(2, deleted);
    // The one item left is the root, which is counted even though its style hides it.
    EXPECT_EQ(1u, tree->GetCount());
}

// Nothing is expanded here, so a1, a2 and b1 are in branches that aren't shown, and the walk must
// still reach them.
TEST_F(TreeListTest, WalksChildrenAndTheWholeTreeDepthFirstIncludingCollapsedBranches) {
    Make(wxTR_HAS_BUTTONS);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId a1 = tree->AppendItem(a, "a1");
    const wxTreeItemId a2 = tree->AppendItem(a, "a2");
    const wxTreeItemId b = tree->AppendItem(root, "b");
    const wxTreeItemId b1 = tree->AppendItem(b, "b1");
    // Added last but placed before a, so the expected order shows position among the siblings and
    // not the order of creation.
    const wxTreeItemId first = tree->PrependItem(root, "first");

    std::vector<wxString> order;
    // GetNext goes to the first child, then the next sibling, then back up to an ancestor's
    // sibling. After b1 nothing is left and the invalid id ends the loop.
    for (wxTreeItemId id = root; id.IsOk(); id = tree->GetNext(id)) order.push_back(tree->GetItemText(id));
    EXPECT_EQ((std::vector<wxString>{"root", "first", "a", "a1", "a2", "b", "b1"}), order);

    // Holds the position between GetFirstChild and GetNextChild, so the same variable must be
    // passed to both throughout one loop.
    wxTreeItemIdValue cookie;
    std::vector<wxTreeItemId> children;
    for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie)) {
        children.push_back(c);
    }
    EXPECT_EQ((std::vector<wxTreeItemId>{first, a, b}), children);
    EXPECT_EQ(b, tree->GetLastChild(root));
    EXPECT_EQ(a2, tree->GetNextSibling(a1));
    EXPECT_EQ(a, tree->GetItemParent(a2));
    EXPECT_FALSE(tree->GetNextSibling(b).IsOk());
    // By default the count takes in every level: first, a, b, a1, a2 and b1 make 6. With false it
    // stops at the three direct children.
    EXPECT_EQ(6u, tree->GetChildrenCount(root));
    EXPECT_EQ(3u, tree->GetChildrenCount(root, false));

    tree->DeleteChildren(a);
    EXPECT_EQ(0u, tree->GetChildrenCount(a));
    // Emptying a must leave the ids and links of the neighbouring branch intact.
    EXPECT_TRUE(tree->GetItemParent(b1) == b);
    tree->DeleteRoot();
    EXPECT_FALSE(tree->GetRootItem().IsOk());
    EXPECT_EQ(0u, tree->GetCount());
    // A tree without a root is a valid state, and a new root can be added to it.
    EXPECT_TRUE(tree->AddRoot("again").IsOk());
}

TEST_F(TreeListTest, SortsChildrenByTextOfAColumn) {
    Make(wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    // Column 1 gets the upper-case form of each name, so the two columns differ and the check on
    // column 0 reads the texts that were sorted. "Apple" is added before "apple", and therefore
    // the expected order fits a comparison by character code as well as one that ignores case and
    // keeps equal names in the order they were added.
    for (const char* name : {"pear", "Apple", "fig", "apple"}) {
        const wxTreeItemId item = tree->AppendItem(root, name);
        tree->SetItemText(item, 1, wxString(name).Upper());
    }
    tree->SortChildren(root);
    std::vector<wxString> names;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie)) {
        names.push_back(tree->GetItemText(c));
    }
    EXPECT_EQ((std::vector<wxString>{"Apple", "apple", "fig", "pear"}), names);
    // The last argument reverses the order, so "pear" moves from the end to the front.
    // GetFirstChild starts the used cookie afresh.
    tree->SortChildren(root, 0, true);
    EXPECT_EQ("pear", tree->GetItemText(tree->GetFirstChild(root, cookie)));
}

TEST_F(TreeListTest, HitTestGivesTheRowItemAndTheColumn) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId b = tree->AppendItem(root, "b");
    // Gives b a child, without which it would have no button to hit. It stays collapsed, so a and
    // b are the only rows shown.
    tree->AppendItem(b, "b1");

    // The column starts at -2, a value that no check expects, so a call that failed to set it
    // would be noticed.
    int flags = 0, column = -2;
    const int h = tree->GetHeaderHeight();
    const int row = tree->GetRowHeight();
    EXPECT_GT(h, 0);
    // HitTest counts from the top of the whole control, so the header height is added here, the
    // reverse of what CellPoint does. x = 250 falls in the second column (200 to 350) and x = 400
    // in the third (350 to 450); h + row / 2 is the middle of the first row and another row height
    // leads to the second.
    EXPECT_EQ(a, tree->HitTest(wxPoint(250, h + row / 2), flags, column));
    EXPECT_EQ(1, column);
    EXPECT_EQ(b, tree->HitTest(wxPoint(400, h + row + row / 2), flags, column));
    EXPECT_EQ(2, column);
    // Ten row heights down is well below the two rows shown, so no item is returned.
    EXPECT_FALSE(tree->HitTest(wxPoint(100, h + 10 * row), flags, column).IsOk());
    EXPECT_TRUE(flags & wxTREE_HITTEST_NOWHERE);
    // The root is hidden: top-level items carry the button.
    tree->HitTest(wxPoint(10, h + row + row / 2), flags, column);
    EXPECT_TRUE(flags & wxTREE_HITTEST_ONITEMBUTTON);
    EXPECT_EQ(0, column);
    // x = 470 is past the end of the last column at 450, which gives -1 although the point is
    // level with a row.
    tree->HitTest(wxPoint(470, h + row / 2), flags, column);
    EXPECT_EQ(-1, column);
}

TEST_F(TreeListTest, ACellItsColumnCutsShowsItsWholeTextAsATip) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxString longText = "a value too long for the 150 pixels of its column";
    const wxTreeItemId item = tree->AppendItem(root, "key");
    tree->SetItemText(item, 1, longText);
    tree->SetItemText(item, 2, "short");
    // The repaint and the short wait let the new texts be laid out and drawn before the pointer
    // moves over them.
    tree->GetMainWindow()->Refresh();
    tree->GetMainWindow()->Update();
    Settle(5);
    wxWindow* area = tree->GetMainWindow();
    SendMouse(area, wxEVT_MOTION, CellPoint(item, 1));
    EXPECT_EQ(longText, tree->GetCutCellTip());
    // Moving on to a cell whose text fits must clear the tip left by the previous one.
    SendMouse(area, wxEVT_MOTION, CellPoint(item, 2));
    EXPECT_EQ("", tree->GetCutCellTip());
    // Wide enough for it, the same cell needs no tip.
    tree->SetColumnWidth(0, 50);
    tree->SetColumnWidth(1, 420);
    tree->GetMainWindow()->Refresh();
    tree->GetMainWindow()->Update();
    Settle(5);
    SendMouse(area, wxEVT_MOTION, CellPoint(item, 1));
    EXPECT_EQ("", tree->GetCutCellTip());
}

TEST_F(TreeListTest, MouseEventsReachTheControlsHandlersFirst) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId b = tree->AppendItem(root, "b");
    wxWindow* area = tree->GetMainWindow();

    std::vector<wxPoint> seen;
    bool consume = true;
    // Bound on the outer control although the click goes to its inner area. A handler that doesn't
    // call Skip ends the processing, so the built-in selection doesn't run.
    tree->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) {
        seen.push_back(e.GetPosition());
        if (!consume) e.Skip();
    });
    SendMouse(area, wxEVT_LEFT_DOWN, CellPoint(a, 0));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(CellPoint(a, 0), seen[0]);  // item-area coordinates
    EXPECT_FALSE(tree->IsSelected(a));     // consumed: the kit did nothing

    consume = false;
    // Clicks the second column, which shows that a row can be selected from outside its main
    // column.
    SendMouse(area, wxEVT_LEFT_DOWN, CellPoint(b, 1));
    EXPECT_TRUE(tree->IsSelected(b));
    EXPECT_EQ(b, tree->GetSelection());
}

TEST_F(TreeListTest, DoubleClickActivatesAndUnhandledActivationTogglesTheItem) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId folder = tree->AppendItem(root, "folder");
    tree->AppendItem(folder, "child");
    const wxTreeItemId leaf = tree->AppendItem(root, "leaf");

    std::vector<wxTreeItemId> activated;
    tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [&](wxTreeEvent& e) {
        activated.push_back(e.GetItem());
        // Skipping lets the default action run, which toggles the folder. For the leaf the event
        // stops here, but it has been recorded either way.
        if (e.GetItem() != leaf) e.Skip();
    });
    SendMouse(tree->GetMainWindow(), wxEVT_LEFT_DCLICK, CellPoint(folder, 0));
    EXPECT_TRUE(tree->IsExpanded(folder));
    SendMouse(tree->GetMainWindow(), wxEVT_LEFT_DCLICK, CellPoint(leaf, 1));
    EXPECT_EQ((std::vector<wxTreeItemId>{folder, leaf}), activated);

    // Enter activates the current item.
    tree->SelectItem(leaf);
    SendKey(tree->GetMainWindow(), WXK_RETURN);
    EXPECT_EQ(3u, activated.size());
}

TEST_F(TreeListTest, RightClickIsRoutedAndSelectsTheRowUnlessConsumed) {
    Make(wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    int rightClicks = 0;
    // This handler doesn't call Skip, yet the row still ends up selected, so handling the tree
    // event alone doesn't hold back the selection.
    tree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [&](wxTreeEvent& e) {
        ++rightClicks;
        EXPECT_EQ(a, e.GetItem());
    });
    SendMouse(tree->GetMainWindow(), wxEVT_RIGHT_DOWN, CellPoint(a, 2));
    EXPECT_EQ(1, rightClicks);
    EXPECT_TRUE(tree->IsSelected(a));
}

TEST_F(TreeListTest, KeysGoToTheControlAsTreeKeyDownFirst) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId b = tree->AppendItem(root, "b");
    tree->AppendItem(b, "b1");
    tree->SelectItem(a);

    bool consume = true;
    std::vector<int> codes;
    // Records each key before deciding whether to pass it on, so the swallowed Down counts too.
    // That is why WXK_DOWN appears twice in the expected codes although the selection moved once.
    tree->Bind(wxEVT_TREE_KEY_DOWN, [&](wxTreeEvent& e) {
        codes.push_back(e.GetKeyCode());
        if (!consume) e.Skip();
    });
    SendKey(tree->GetMainWindow(), WXK_DOWN);
    EXPECT_EQ(a, tree->GetSelection());
    consume = false;
    SendKey(tree->GetMainWindow(), WXK_DOWN);
    EXPECT_EQ(b, tree->GetSelection());
    // Right opens b and Left closes it again. Both need b to have a child, which is why b1 was
    // added.
    SendKey(tree->GetMainWindow(), WXK_RIGHT);
    EXPECT_TRUE(tree->IsExpanded(b));
    SendKey(tree->GetMainWindow(), WXK_LEFT);
    EXPECT_FALSE(tree->IsExpanded(b));
    EXPECT_EQ((std::vector<int>{WXK_DOWN, WXK_DOWN, WXK_RIGHT, WXK_LEFT}), codes);
}

TEST_F(TreeListTest, MultipleSelectionSelectAllAndControlClick) {
    Make(wxTR_MULTIPLE | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_ROW_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    const wxTreeItemId root = tree->AddRoot("Call History");
    // The root is expanded while it is still empty and has to stay so as children arrive, because
    // the clicks below need a and b on display.
    tree->Expand(root);
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId b = tree->AppendItem(root, "b");
    const wxTreeItemId b1 = tree->AppendItem(b, "b1");

    SendMouse(tree->GetMainWindow(), wxEVT_LEFT_DOWN, CellPoint(a, 1));
    // This click adds b to the selection where a plain one would replace it. The selected items
    // are reported in tree order.
    SendMouse(tree->GetMainWindow(), wxEVT_LEFT_DOWN, CellPoint(b, 1), true);
    wxArrayTreeItemIds selected;
    ASSERT_EQ(2u, tree->GetSelections(selected));
    EXPECT_EQ(a, selected[0]);
    EXPECT_EQ(b, selected[1]);

    tree->SelectAll();
    // The four are the root, a, b and b1. The root is visible with this style and is selected like
    // any other item.
    EXPECT_EQ(4u, tree->GetSelections(selected));  // collapsed children too
    EXPECT_TRUE(tree->IsSelected(b1));
    tree->UnselectAll();
    EXPECT_EQ(0u, tree->GetSelections(selected));
}

TEST_F(TreeListTest, EnsureVisibleExpandsAncestorsAndSelectionFollowsDeletion) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    const wxTreeItemId a1 = tree->AppendItem(a, "a1");
    const wxTreeItemId deep = tree->AppendItem(a1, "deep");
    // Both a and a1 start collapsed, so each ancestor has to be opened, not just the direct
    // parent.
    tree->EnsureVisible(deep);
    EXPECT_TRUE(tree->IsExpanded(a));
    EXPECT_TRUE(tree->IsExpanded(a1));
    wxRect rect;
    EXPECT_TRUE(tree->GetBoundingRect(deep, rect));

    tree->SelectItem(deep);
    EXPECT_EQ(deep, tree->GetSelection());
    // Takes the whole branch with it, including the selected item two levels down. The selection
    // must become invalid and not keep an id of a deleted item.
    tree->Delete(a);
    EXPECT_FALSE(tree->GetSelection().IsOk());
    EXPECT_EQ(0u, tree->GetChildrenCount(root));
}

TEST_F(TreeListTest, InPlaceEditingReportsTheColumnAndCanBeVetoed) {
    Make(wxTR_HIDE_ROOT);
    tree->SetColumnEditable(1, true);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    tree->SetItemText(a, 1, "old");

    bool veto = false;
    std::vector<std::pair<int, wxString>> ends;
    tree->Bind(wxEVT_TREE_END_LABEL_EDIT, [&](wxTreeEvent& e) {
        // The event carries the edited column in its integer and the proposed text in its label.
        // Both are copied because the event is gone once the handler returns.
        ends.emplace_back(e.GetInt(), e.GetLabel());
        if (veto) e.Veto();
    });
    tree->EditLabel(a, 1);
    auto* editor = dynamic_cast<wxTextCtrl*>(tree->GetEditControl());
    // Once the editor is known to be a text control, the later rounds use a plain static_cast.
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ("old", editor->GetValue());
    editor->ChangeValue("new");
    // False accepts the text and true cancels the edit. The item takes the new text only when it
    // is accepted and the handler doesn't veto it.
    tree->EndEditLabel(false);
    EXPECT_EQ("new", tree->GetItemText(a, 1));
    EXPECT_EQ(nullptr, tree->GetEditControl());

    veto = true;
    tree->EditLabel(a, 1);
    static_cast<wxTextCtrl*>(tree->GetEditControl())->ChangeValue("refused");
    tree->EndEditLabel(false);
    EXPECT_EQ("new", tree->GetItemText(a, 1));

    veto = false;
    tree->EditLabel(a, 1);
    static_cast<wxTextCtrl*>(tree->GetEditControl())->ChangeValue("cancelled");
    tree->EndEditLabel(true);
    EXPECT_EQ("new", tree->GetItemText(a, 1));
    // One event for each of the three rounds: accepted, vetoed and cancelled. A handler is
    // therefore told about a cancelled edit as well.
    ASSERT_EQ(3u, ends.size());
    EXPECT_EQ(1, ends[0].first);
    EXPECT_EQ("new", ends[0].second);
}

TEST_F(TreeListTest, VetoedExpansionAndSelectionChangeNothing) {
    Make(wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "a");
    tree->AppendItem(a, "a1");
    // Expand and SelectItem called from code send the same events as user input, so a veto stops
    // them too. The child a1 is there to make a expandable.
    tree->Bind(wxEVT_TREE_ITEM_EXPANDING, [](wxTreeEvent& e) { e.Veto(); });
    tree->Bind(wxEVT_TREE_SEL_CHANGING, [](wxTreeEvent& e) { e.Veto(); });
    tree->Expand(a);
    EXPECT_FALSE(tree->IsExpanded(a));
    tree->SelectItem(a);
    EXPECT_FALSE(tree->IsSelected(a));
}

}  // namespace
