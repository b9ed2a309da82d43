/*
 * Checks how a tree's three-state check marks react to toggling by direct call, synthetic mouse
 * and key events, and a real pointer click. The mark of an item is the image index in its column
 * 1, so the tests write that index, act, and read it back. A fresh fixture for each test puts a
 * group with three children in a shown frame. A toggle of the group spreads down to the children,
 * while a toggle of a child recomputes the group.
 */
#include "controls/StatTreeCtrl.h"
#include "platform/Paths.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

using namespace testing_support;

namespace {

// Short names keep the expected vectors readable. The values double as image indexes, since
// SetStates hands them straight to SetItemImage.
enum { P = CStatTreeCtrl::StatePartial, U = CStatTreeCtrl::StateUnchecked, C = CStatTreeCtrl::StateChecked };

class StatTreeTest : public ::testing::Test {
protected:
    // The root is hidden, so group and other are the top-level items. The group is expanded so
    // that its children have a place on screen for PressCheck to find.
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "check tree", wxDefaultPosition, wxSize(400, 400));
        tree = new CStatTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(380, 380),
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_HIDE_ROOT |
                                     wxTR_FULL_ROW_HIGHLIGHT);
        tree->AddColumn("", 300);
        tree->AddColumn("", 16);
        root = tree->AddRoot("Contents");
        group = tree->AppendItem(root, "System Files");
        for (const char* name : {"Contacts", "Messages", "Notes"}) {
            // The size is read before the push, so the children carry 0, 1 and 2 as their item
            // data.
            children.push_back(tree->AppendItem(group, name, -1, -1, new myROpItemData(int(children.size()))));
        }
        other = tree->AppendItem(root, "User App Files");
        tree->Expand(group);
        frame->Show();
        frame->SendSizeEvent();
    }
    // Destroy puts off deleting a top-level frame, so the yield gives the event loop a turn before
    // the next test. The tree goes with its parent frame.
    void TearDown() override {
        frame->Destroy();
        wxYield();
    }

    // Writes the marks directly with no propagation, so a test can start from a mix that toggling
    // would not produce. At most three child states may be passed, one for each child.
    void SetStates(int groupState, std::vector<int> states) {
        tree->SetItemImage(group, 1, groupState);
        for (size_t i = 0; i < states.size(); ++i) tree->SetItemImage(children[i], 1, states[i]);
    }
    std::vector<int> States() {
        std::vector<int> s{tree->GetItemImage(group, 1)};
        for (const auto& c : children) s.push_back(tree->GetItemImage(c, 1));
        return s;
    }
    // A press on the item's check mark (column 1), in the item area's coordinates.
    void PressCheck(const wxTreeItemId& item, wxEventType type = wxEVT_LEFT_DOWN, int column = 1) {
        wxRect rect;
        // A failed assertion here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(tree->GetBoundingRect(item, rect, column));
        // The rectangle counts the header's height but the main window starts below it, so that
        // height is taken off y.
        SendMouse(tree->GetMainWindow(), type,
                  wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2 - tree->GetHeaderHeight()));
    }

    wxFrame* frame;
    CStatTreeCtrl* tree;
    wxTreeItemId root, group, other;
    std::vector<wxTreeItemId> children;
};

TEST_F(StatTreeTest, LoadsTheThreeCheckImagesInStateOrder) {
    ASSERT_NE(nullptr, tree->GetImageList());
    EXPECT_EQ(3, tree->GetImageList()->GetImageCount());
    for (const char* name : {"CheckD.BMP", "UnCheck.BMP", "Check.bmp"}) {
        EXPECT_TRUE(wxFileName::FileExists(platform::ImagePath(name))) << name;
    }
}

TEST_F(StatTreeTest, TogglingPropagatesAsTheStatesSay) {
    struct Case {
        const char* what;
        int groupBefore;
        std::vector<int> before;
        int toggled;  // -1 the group node, else a child
        std::vector<int> after;  // group, then children
    };
    // The group's own mark decides its toggle: the first row checks everything although one child
    // is already checked, and a partial group is cleared. After a child's toggle the group is
    // checked if all children are, unchecked if none is, and partial otherwise.
    const Case cases[] = {
        {"unchecked group checks all", U, {U, C, U}, -1, {C, C, C, C}},
        {"checked group unchecks all", C, {C, C, C}, -1, {U, U, U, U}},
        {"partly checked group unchecks all", P, {C, U, C}, -1, {U, U, U, U}},
        {"last unchecked child checks the group", P, {C, U, C}, 1, {C, C, C, C}},
        {"one child off makes the group partial", C, {C, C, C}, 0, {P, U, C, C}},
        {"last checked child off unchecks the group", P, {U, U, C}, 2, {U, U, U, U}},
        {"first child on makes the group partial", U, {U, U, U}, 0, {P, C, U, U}},
    };
    for (const Case& c : cases) {
        SetStates(c.groupBefore, c.before);
        tree->ToggleCheck(c.toggled < 0 ? group : children[c.toggled]);
        EXPECT_EQ(c.after, States()) << c.what;
    }
}

TEST_F(StatTreeTest, APressOnTheCheckColumnTogglesOnlyOnButtonDown) {
    SetStates(C, {C, C, C});
    PressCheck(children[0]);
    EXPECT_EQ((std::vector<int>{P, U, C, C}), States());

    // Releases and double clicks change nothing; a double click toggles once, by its press.
    PressCheck(children[0], wxEVT_LEFT_UP);
    PressCheck(children[0], wxEVT_LEFT_DCLICK);
    EXPECT_EQ((std::vector<int>{P, U, C, C}), States());

    // Column 0 selects the item but leaves its state.
    PressCheck(children[1], wxEVT_LEFT_DOWN, 0);
    EXPECT_EQ(children[1], tree->GetSelection());
    EXPECT_EQ((std::vector<int>{P, U, C, C}), States());

    // The group is partial here, so the first press clears everything and the second checks
    // everything.
    PressCheck(group);
    EXPECT_EQ((std::vector<int>{U, U, U, U}), States());
    PressCheck(group);
    EXPECT_EQ((std::vector<int>{C, C, C, C}), States());
}

TEST_F(StatTreeTest, SpaceTogglesTheSelectionAndOtherKeysDoNothing) {
    SetStates(C, {C, C, C});
    tree->SelectItem(children[2]);
    SendKey(tree->GetMainWindow(), WXK_SPACE);
    EXPECT_EQ((std::vector<int>{P, C, C, U}), States());
    SendKey(tree->GetMainWindow(), WXK_UP);
    SendKey(tree->GetMainWindow(), WXK_HOME);
    EXPECT_EQ(children[2], tree->GetSelection());
    SendKey(tree->GetMainWindow(), WXK_LEFT);
    EXPECT_TRUE(tree->IsExpanded(group));
    // The third child is still selected and is the only unchecked one, so this press brings the
    // group back to checked.
    SendKey(tree->GetMainWindow(), WXK_SPACE);
    EXPECT_EQ((std::vector<int>{C, C, C, C}), States());
}

TEST_F(StatTreeTest, InvalidStatesAreReportedAndIgnored) {
    RecordingUi ui;
    // A child in the partly checked state keeps it and is reported twice.
    SetStates(C, {P, C, C});
    tree->ToggleCheck(children[0]);
    EXPECT_EQ((std::vector<wxString>{"assert: invalid state.", "assert: invalid state."}), ui.Texts());
    EXPECT_EQ(P, tree->GetItemImage(children[0], 1));
    // The partly checked child counts for neither flag: the others are all checked.
    EXPECT_EQ(C, tree->GetItemImage(group, 1));
    ASSERT_EQ(2u, ui.messages.size());
    EXPECT_EQ("Message", ui.messages[0].caption);

    // A child without a mark is reported once, keeps none and counts as unchecked.
    ui.messages.clear();
    SetStates(C, {C, C, C});
    tree->SetItemImage(children[1], 1, -1);
    tree->ToggleCheck(children[1]);
    EXPECT_EQ(1u, ui.messages.size());
    EXPECT_EQ(-1, tree->GetItemImage(children[1], 1));
    // Two checked children and one counted as unchecked make the group partial.
    EXPECT_EQ(P, tree->GetItemImage(group, 1));

    // A top-level item without a mark becomes checked with all its children.
    ui.messages.clear();
    tree->SetItemImage(group, 1, -1);
    tree->ToggleCheck(group);
    EXPECT_EQ((std::vector<int>{C, C, C, C}), States());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(StatTreeTest, ARealClickOnTheMarkToggles) {
    SetStates(U, {U, U, U});
    frame->Raise();
    for (int i = 0; i < 20; ++i) wxYield();
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(children[1], rect, 1));
    // Unlike PressCheck, this converts from the whole control's coordinates, so the header's
    // height stays in.
    const wxPoint screen = tree->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    for (int i = 0; i < 10; ++i) wxYield();
    sim.MouseClick();
    // The click arrives through the window system, so the mark is polled for up to 50 rounds of 10
    // ms, about half a second, and the loop ends early once it changes.
    for (int i = 0; i < 50 && tree->GetItemImage(children[1], 1) == U; ++i) {
        wxMilliSleep(10);
        wxYield();
    }
    EXPECT_EQ((std::vector<int>{P, U, C, U}), States());
}

}  // namespace
