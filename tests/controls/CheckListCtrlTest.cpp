// Check states: icon presses, the space bar, bulk changes, the queued check-changed events and
// their order, and states that follow their rows through a sort.
#include "controls/CheckListCtrl.h"
#include "tests/controls/ListFixtures.h"

using namespace list_fixtures;

namespace {

// Records the check-changed events that reach it, with their fields.
struct EventLog : wxEvtHandler {
    // A copy of the fields, kept because a queued event is destroyed once its handler has run.
    struct Seen {
        int id;
        wxString state;
        int data;
        long extra;
    };
    EventLog() { Bind(EVT_CHECKLIST_CHANGED, &EventLog::OnChecked, this); }
    void OnChecked(wxCommandEvent& event) {
        seen.push_back({event.GetId(), event.GetString(), event.GetInt(), event.GetExtraLong()});
    }
    std::vector<Seen> seen;
};

// Every mouse event the list's table routes, by type.
struct ProbeList : CCommonCheckSortListCtrl {
    using CCommonCheckSortListCtrl::CCommonCheckSortListCtrl;
    // The type is noted before the base handler runs, so an event counts here whatever the list
    // then does with it. The base call has to stay: without it no icon press would toggle and no
    // text press would select.
    void OnMouseEvent(wxMouseEvent& event) override {
        types.push_back(event.GetEventType());
        CCommonCheckSortListCtrl::OnMouseEvent(event);
    }
    std::vector<wxEventType> types;
};

struct CheckListTest : ::testing::Test {
    // Some tests click a header once and expect ascending order, so the sort direction must start
    // out the same in each test, whichever ran before.
    void SetUp() override { sort_toggle_for_tests::Reset(); }

    // Rows "row 0" … with item data 100 + i and the given states.
    CCommonCheckSortListCtrl* MakeCommon(const std::vector<bool>& states, wxWindowID id = 1040) {
        auto* list = frame.Add<CCommonCheckSortListCtrl>(id);
        list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 160);
        list->InsertColumn(1, "Note", wxLIST_FORMAT_LEFT, 100);
        for (size_t i = 0; i < states.size(); ++i) {
            // The item data starts at 100 so that it can't pass for a row number: an event for row
            // 2 must carry 102, not 2.
            const long row = list->InsertCheckItem(list->GetItemCount(), 100 + i, states[i],
                                                   wxString::Format("row %zu", i));
            list->SetItem(row, 1, "note");
        }
        // Set only after the rows are in, so that building the list leaves nothing in the log.
        list->m_notifyTarget = &log;
        return list;
    }

    std::vector<bool> States(const CCommonCheckSortListCtrl& list) {
        std::vector<bool> states;
        for (long row = 0; row < list.GetItemCount(); ++row) states.push_back(list.IsItemChecked(row));
        return states;
    }

    void Select(wxListCtrl& list, std::initializer_list<long> rows) {
        for (long row = 0; row < list.GetItemCount(); ++row) list.SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    // Moves the pointer onto a row's check icon (the first 16 pixels of the row) or its text and
    // presses there.
    void PressOn(wxListCtrl& list, long row, int part) {
        // Only wxLIST_RECT_ICON is told apart; another value means the text. The icon press lands
        // at x = 8, the middle of the 16 pixels, the text press at x = 60, past the icon but still
        // in the first column. The list has to be shown first, as simulated pointer input goes to
        // what is on the screen.
        wxRect rect;
        ASSERT_TRUE(list.GetItemRect(row, rect, wxLIST_RECT_BOUNDS));
        const int x = part == wxLIST_RECT_ICON ? 8 : 60;
        wxUIActionSimulator sim;
        // The rectangle is in client coordinates and the simulator wants screen ones. The move is
        // settled before the click so that the pointer has arrived when the button goes down.
        sim.MouseMove(list.ClientToScreen(rect.GetPosition() + wxPoint(x, rect.height / 2)));
        Settle();
        sim.MouseClick();
        Settle();
    }

    ListFrame frame;
    EventLog log;
};

}  // namespace

// Rows 0 and 1 are selected beforehand, so the press on row 2 has to drop both as well as tick its
// own row. Row 1 keeps its tick: an icon press acts on the pressed row, not on the earlier
// selection.
TEST_F(CheckListTest, APressOnTheIconSelectsOnlyThatRowAndTogglesIt) {
    auto* list = MakeCommon({false, true, false});
    frame.Show();
    Select(*list, {0, 1});
    PressOn(*list, 2, wxLIST_RECT_ICON);
    EXPECT_EQ(States(*list), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(list->GetItemState(2, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(list->GetItemImageIndex(2), CommonCheckTicked);
    Settle();
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].id, 1040);
    EXPECT_EQ(log.seen[0].state, "Y");
    EXPECT_EQ(log.seen[0].data, 102);
    EXPECT_EQ(log.seen[0].extra, 0);

    PressOn(*list, 1, wxLIST_RECT_ICON);
    Settle();
    EXPECT_EQ(States(*list), (std::vector<bool>{false, false, true}));
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[1].state, "N");
    EXPECT_EQ(log.seen[1].data, 101);
}

TEST_F(CheckListTest, APressOnTheTextOrAnotherColumnChangesNothing) {
    auto* list = MakeCommon({false, false});
    frame.Show();
    PressOn(*list, 0, wxLIST_RECT_LABEL);
    wxRect second;
    ASSERT_TRUE(list->GetSubItemRect(1, 1, second));
    wxUIActionSimulator sim;
    // Eight pixels into the second column is the offset that hits the icon in the first one, so
    // the hit test must look at the column as well as the distance.
    sim.MouseMove(list->ClientToScreen(second.GetPosition() + wxPoint(8, second.height / 2)));
    Settle();
    sim.MouseClick();
    Settle();
    EXPECT_EQ(States(*list), (std::vector<bool>{false, false}));
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(CheckListTest, CleaningListTogglesByIconAndPassesThePressOn) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(Entry("HomeDomain", "Library/a.db", kFile));
    auto* list = frame.Add<CCheckSortListCtrl>();
    list->m_backup = &backup;
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
    list->InsertCheckItem(0, 0, false);
    list->SetItemText(0, "Library/a.db");
    frame.Show();
    PressOn(*list, 0, wxLIST_RECT_ICON);
    EXPECT_TRUE(list->IsItemChecked(0));
    EXPECT_EQ(list->GetItemImageIndex(0), CheckSortTicked);
    // The press went on to the list, which selected the row as usual.
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
}

// Each row is inverted by itself: {true, true, false} becomes {false, false, true}.
// ToggleSelectedChecks differs, as it gives all selected rows one state. Row 3 isn't selected and
// stays as it is.
TEST_F(CheckListTest, SpaceFlipsEachSelectedRowOnItsOwn) {
    auto* list = MakeCommon({true, true, false, false});
    frame.Show();
    list->SetFocus();
    Select(*list, {0, 1, 2});
    Settle();
    wxUIActionSimulator sim;
    sim.Char(WXK_SPACE);
    Settle();
    EXPECT_EQ(States(*list), (std::vector<bool>{false, false, true, false}));
    // The events come in row order, each with its row's item data.
    ASSERT_EQ(log.seen.size(), 3u);
    EXPECT_EQ(log.seen[0].data, 100);
    EXPECT_EQ(log.seen[1].data, 101);
    EXPECT_EQ(log.seen[2].data, 102);
    EXPECT_EQ(log.seen[2].state, "Y");
    // The selection stays, so a second press flips the same rows back.
    EXPECT_EQ(list->GetSelectedItemCount(), 3);
    sim.Char(WXK_SPACE);
    Settle();
    EXPECT_EQ(States(*list), (std::vector<bool>{true, true, false, false}));
}

// The top row's state is inverted and given to all the selected rows: {true, false, true} becomes
// all false and {false, true, true} all true. Flipping row by row would give {false, true, false}
// in the first case.
TEST_F(CheckListTest, ToggleSelectedChecksFollowsTheTopMostSelectedRow) {
    for (bool topTicked : {true, false}) {
        auto* list = MakeCommon({topTicked, !topTicked, true});
        Select(*list, {0, 1, 2});
        list->ToggleSelectedChecks();
        EXPECT_EQ(States(*list), std::vector<bool>(3, !topTicked)) << topTicked;
        list->Destroy();
    }
}

TEST_F(CheckListTest, EventsArriveAfterTheChangeHasReturned) {
    auto* list = MakeCommon({true, false, true, false, true});
    // Only real changes are reported: rows 0, 2 and 4 are ticked already, so just rows 1 and 3
    // send events, with data 101 and 103.
    list->CheckAll(true);
    EXPECT_TRUE(log.seen.empty()) << "delivered before the caller returned";
    wxTheApp->ProcessPendingEvents();
    ASSERT_EQ(log.seen.size(), 2u);
    EXPECT_EQ(log.seen[0].data, 101);
    EXPECT_EQ(log.seen[1].data, 103);

    log.seen.clear();
    list->m_notifyEnabled = false;
    list->CheckAll(false);
    // The flag is on again before the pending events run, and still nothing may arrive, so it has
    // to count at the moment of the change and not at delivery.
    list->m_notifyEnabled = true;
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(log.seen.empty());
    EXPECT_TRUE(list->IsNoneChecked());

    list->m_notifyTarget = nullptr;
    list->SetItemChecked(0, true);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(CheckListTest, SelectedAndSingleRowChanges) {
    auto* list = MakeCommon({false, true, false});
    Select(*list, {0, 1});
    list->CheckSelected();
    EXPECT_EQ(States(*list), (std::vector<bool>{true, true, false}));
    list->UncheckSelected();
    EXPECT_EQ(States(*list), (std::vector<bool>{false, false, false}));
    list->SetSelectedChecked(true);
    EXPECT_EQ(States(*list), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(list->ToggleItemCheck(2));
    EXPECT_TRUE(list->IsItemChecked(2));
    // Rows that don't exist change nothing.
    list->SetItemChecked(-1, false);
    list->SetItemChecked(3, false);
    EXPECT_FALSE(list->IsItemChecked(3));
    wxTheApp->ProcessPendingEvents();
    // One event for each state that really changed: row 0 from CheckSelected (row 1 was ticked
    // already), two from UncheckSelected, two from SetSelectedChecked and one from ToggleItemCheck
    // make 6. The calls for rows -1 and 3 add none.
    EXPECT_EQ(log.seen.size(), 6u);
}

TEST_F(CheckListTest, RowsWithoutARecordReadUntickedAndStaySo) {
    auto* list = MakeCommon({true});
    // InsertItem goes past InsertCheckItem, so this row gets no check record, and the data 555 set
    // below matches none.
    const long row = list->InsertItem(1, "no record");
    list->SetItemData(row, 555);
    EXPECT_FALSE(list->IsItemChecked(row));
    list->SetItemChecked(row, true);
    EXPECT_FALSE(list->IsItemChecked(row));
    EXPECT_FALSE(list->IsNoneChecked());
    auto* empty = MakeCommon({});
    EXPECT_TRUE(empty->IsNoneChecked());
}

TEST_F(CheckListTest, InsertBeyondTheEndAppendsWithItsImage) {
    auto* list = MakeCommon({false, false});
    // Position 50 is past the two rows, so the new one lands at 2; callers must go on with the
    // returned row, not the requested one.
    const long row = list->InsertCheckItem(50, 7, true, "last");
    EXPECT_EQ(row, 2);
    EXPECT_EQ(list->GetItemText(2), "last");
    EXPECT_EQ(list->GetItemImageIndex(2), CommonCheckTicked);
    EXPECT_EQ(list->GetItemImageIndex(0), CommonCheckUnticked);
    EXPECT_TRUE(list->IsItemChecked(2));
    list->DeleteAllCheckItems();
    EXPECT_EQ(list->GetItemCount(), 0);
    // Removing the rows has to empty the records too, or the old states would outlive their rows.
    EXPECT_EQ(list->m_checks.Count(), 0u);
}

TEST_F(CheckListTest, StatesFollowTheirRowsThroughASort) {
    auto* list = MakeCommon({true, false, true});
    list->SetItemText(0, "c");
    list->SetItemText(1, "a");
    list->SetItemText(2, "b");
    // The texts c, a, b carry true, false, true. Sorted to a, b, c the states read false, true,
    // true; had they stayed with the positions they would still read true, false, true.
    ClickColumn(*list, 0);
    EXPECT_EQ(Column(*list), (std::vector<wxString>{"a", "b", "c"}));
    EXPECT_EQ(States(*list), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(list->GetItemImageIndex(0), CommonCheckUnticked);
}

TEST_F(CheckListTest, CleaningListSetsTheImageAgainAndSendsNothing) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(Entry("HomeDomain", "a", kFile));
    auto* list = frame.Add<CCheckSortListCtrl>();
    list->m_backup = &backup;
    list->InsertColumn(0, "Name");
    list->InsertCheckItem(0, 0, true);
    list->SetItemImage(0, 0);
    // The row is ticked already, so no state changes here, yet the call must still put back the
    // ticked image that the line above replaced.
    list->SetItemChecked(0, true);
    EXPECT_EQ(list->GetItemImageIndex(0), CheckSortTicked);
    list->CheckAll(false);
    EXPECT_FALSE(list->IsItemChecked(0));
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->ToggleSelectedChecks();
    EXPECT_TRUE(list->IsItemChecked(0));
}

TEST_F(CheckListTest, CleaningListSortsFoldersFirstByName) {
    CBackupDeviceInfo backup;
    backup.m_files.push_back(Entry("HomeDomain", "b.txt", kFile, 10, 300));
    backup.m_files.push_back(Entry("HomeDomain", "Library", kFolder, 0, 100));
    backup.m_files.push_back(Entry("HomeDomain", "A.txt", kFile, 30, 200));
    backup.m_files.push_back(Entry("AppDomain-x", "Documents", kFolder, 0, 400));
    auto* list = frame.Add<CCheckSortListCtrl>();
    list->m_backup = &backup;
    list->InsertColumn(0, "Name");
    list->InsertColumn(1, "Size");
    list->InsertColumn(2, "Date Modified");
    for (uint32_t i = 0; i < backup.m_files.size(); ++i) list->InsertCheckItem(i, i, i % 2);
    ClickColumn(*list, 0);
    // Domain and path run together: "AppDomain-xDocuments" before "HomeDomainLibrary".
    EXPECT_EQ(Order(*list), (std::vector<long>{3, 1, 2, 0}));
    ClickColumn(*list, 0);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 2, 1, 3}));
    EXPECT_TRUE(list->IsItemChecked(0) == false && list->IsItemChecked(2) == true);
    ClickColumn(*list, 1);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 3, 0, 2}));
    // Dates take no account of folders: 100, 200, 300, 400 are entries 1, 2, 0, 3, so both files
    // stand between the two folders.
    ClickColumn(*list, 2);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 2, 0, 3}));
}

TEST_F(CheckListTest, EveryMouseEventReachesTheCheckListFirst) {
    auto* list = frame.Add<ProbeList>();
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 160);
    list->InsertCheckItem(0, 1, false, "row");
    frame.Show();
    wxUIActionSimulator sim;
    wxRect rect;
    list->GetItemRect(0, rect, wxLIST_RECT_LABEL);
    sim.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(30, 5)));
    Settle();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Settle();
    // Searches what has been recorded since the last clear, so the wxEVT_LEFT_DOWN found further
    // down can only come from the later press.
    auto has = [&](wxEventType type) {
        return std::find(list->types.begin(), list->types.end(), type) != list->types.end();
    };
    EXPECT_TRUE(has(wxEVT_MOTION));
    EXPECT_TRUE(has(wxEVT_RIGHT_DOWN));
    EXPECT_TRUE(has(wxEVT_RIGHT_UP));
    // A press the list passes on still selects the row as usual.
    list->types.clear();
    PressOn(*list, 0, wxLIST_RECT_LABEL);
    EXPECT_TRUE(has(wxEVT_LEFT_DOWN));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_FALSE(list->IsItemChecked(0));
}
