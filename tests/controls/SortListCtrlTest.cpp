// Column clicks, header images, the program-wide toggle and the cell comparisons of the data
// views' lists.
#include "controls/SortListCtrl.h"
#include "platform/AppServices.h"
#include "tests/controls/ListFixtures.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"
#include "controls/EmptyNote.h"

#include <wx/datetime.h>

#include <algorithm>
#include <map>

using namespace list_fixtures;

namespace {

struct SortListTest : ::testing::Test {
    void SetUp() override { sort_toggle_for_tests::Reset(); }

    // A list with columns "Name", "Count", "When", "Size" and the rows given as cell texts;
    // each row's item data is its position here.
    CCommonSortListCtrl* MakeList(const std::vector<std::vector<wxString>>& rows) {
        auto* list = frame.Add<CCommonSortListCtrl>();
        const char* titles[] = {"Name", "Count", "When", "Size"};
        for (int c = 0; c < 4; ++c) list->InsertColumn(c, titles[c]);
        list->AddNumericColumn(1);
        list->AddDateColumn(2);
        list->AddSizeColumn(3);
        for (size_t r = 0; r < rows.size(); ++r) {
            const long row = list->InsertItem(list->GetItemCount(), rows[r][0]);
            for (size_t c = 1; c < rows[r].size(); ++c) list->SetItem(row, c, rows[r][c]);
            list->SetItemData(row, r);
        }
        return list;
    }

    std::vector<long> SortedBy(int column, const std::vector<std::vector<wxString>>& rows) {
        sort_toggle_for_tests::Reset();
        auto* list = MakeList(rows);
        ClickColumn(*list, column);
        return Order(*list);
    }

    ListFrame frame;
};

wxString Date(int year, int month, int day) {
    return wxDateTime(day, wxDateTime::Month(month - 1), year, 10, 30, 0).Format(DateTimeFormat);
}

}  // namespace

TEST_F(SortListTest, FirstClickOfTheRunSortsAscendingThenEachClickReverses) {
    auto* list = MakeList({{"b"}, {"C"}, {"a"}});
    frame.Show();
    ClickColumn(*list, 0);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 1}));
    EXPECT_EQ(HeaderImage(*list, 0), SortImageAscending);
    EXPECT_EQ(list->m_sortColumnTitle, "Name");
    ClickColumn(*list, 0);
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
    EXPECT_EQ(HeaderImage(*list, 0), SortImageDescending);
    EXPECT_EQ(list->m_sortDescending, 1);
    ClickColumn(*list, 0);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 1}));
    EXPECT_EQ(HeaderImage(*list, 0), SortImageAscending);
}

TEST_F(SortListTest, TheToggleIsSharedByEveryList) {
    auto* a = MakeList({{"x", "1"}, {"y", "2"}});
    auto* b = MakeList({{"x", "1", "", ""}, {"y", "2", "", ""}});
    // The same column index on another list continues the reversal.
    ClickColumn(*a, 1);
    ClickColumn(*b, 1);
    EXPECT_EQ(b->m_sortDescending, 1);
    EXPECT_EQ(Order(*b), (std::vector<long>{1, 0}));

    // Another column: the last clicked column's header on this list shows the blank image.
    ClickColumn(*a, 0);
    ClickColumn(*b, 3);
    EXPECT_EQ(HeaderImage(*b, 0), SortImageNone);
    EXPECT_EQ(HeaderImage(*b, 3), SortImageAscending);
    EXPECT_EQ(b->m_sortDescending, 0);
}

TEST_F(SortListTest, ARealClickOnTheHeaderSorts) {
    auto* list = MakeList({{"b"}, {"c"}, {"a"}});
    list->SetColumnWidth(0, 120);
    frame.Show();
    wxUIActionSimulator sim;
    // The header sits at the top of the control; its first column starts at the left edge.
    sim.MouseMove(list->ClientToScreen(wxPoint(40, 8)));
    Settle();
    sim.MouseClick();
    Settle();
    EXPECT_EQ(list->m_sortColumn, 0);
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 1}));
}

TEST_F(SortListTest, ResortKeepsTheChosenOrderAndDoesNothingBeforeAClick) {
    auto* list = MakeList({{"b"}, {"c"}, {"a"}});
    list->Resort();
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 1, 2}));
    ClickColumn(*list, 0);
    const long row = list->InsertItem(0, "bb");
    list->SetItemData(row, 3);
    list->Resort();
    EXPECT_EQ(Order(*list), (std::vector<long>{2, 0, 3, 1}));
}

TEST_F(SortListTest, NumericColumnsReadTheLeadingNumber) {
    // 12 followed by letters is 12; no number, an empty cell and an overflow count as 0.
    EXPECT_EQ(SortedBy(1, {{"", "12abc"}, {"", "x"}, {"", " -3"}, {"", ""}, {"", "4"},
                           {"", "99999999999"}}),
              (std::vector<long>{2, 1, 3, 5, 4, 0}));
}

TEST_F(SortListTest, DateColumnsPutUnreadableDatesFirst) {
    // A format with the full year, whatever the test machine's locale says.
    const wxString saved = DateTimeFormat;
    DateTimeFormat = "%d.%m.%Y %H:%M:%S";
    EXPECT_EQ(SortedBy(2, {{"", "", Date(2031, 5, 1)}, {"", "", "yesterday"},
                           {"", "", Date(1999, 12, 31)}, {"", "", Date(2040, 1, 2)}}),
              (std::vector<long>{1, 2, 0, 3}));
    DateTimeFormat = saved;
}

TEST_F(SortListTest, SizeColumnsReadFormattedSizes) {
    // 900 bytes come before 1.0 kB, and 1.5 MB is 1572864 bytes.
    EXPECT_EQ(SortedBy(3, {{"", "", "", "1.5 MB"}, {"", "", "", "1.0 kB"}, {"", "", "", "900"},
                           {"", "", "", "1572865"}, {"", "", "", "2.0 GB"}}),
              (std::vector<long>{2, 1, 0, 3, 4}));
}

TEST_F(SortListTest, TextColumnsIgnoreCase) {
    EXPECT_EQ(SortedBy(0, {{"beta"}, {"Alpha"}, {"alpha2"}, {wxString::FromUTF8("Émile")}, {"BETA0"}}),
              (std::vector<long>{1, 2, 0, 4, 3}));
}

TEST_F(SortListTest, TextsOfASharedPrefixOrderAsTheirWholeTextsBothWays) {
    // Rows alike for their first characters and apart only further on, some shorter than the
    // others, some with letters outside ASCII: the order is that of the lower-cased texts.
    const std::vector<std::vector<wxString>> sets = {
        {"Photo 2020-01-01 a", "photo 2020-01-01 B", "Photo 2020-01-01", "photo 2020-01-0", "PHOTO 2020-01-01 ab",
         "photo 2020-01-01 aa", "photo 2020-01-01 a0123456789z", "photo 2020-01-01 a0123456789y"},
        {wxString::FromUTF8("\xc3\x84rger 1"), "arger 2", wxString::FromUTF8("\xc3\xa4rger 10"), "Arger",
         wxString::FromUTF8("\xc3\xa4rgerlich"), "argerlic", wxString::FromUTF8("\xe2\x82\xac"), "z"}};
    for (const std::vector<wxString>& texts : sets) {
        std::vector<std::vector<wxString>> rows;
        std::vector<long> expected;
        for (size_t i = 0; i < texts.size(); ++i) {
            rows.push_back({texts[i]});
            expected.push_back(long(i));
        }
        std::sort(expected.begin(), expected.end(),
                  [&](long a, long b) { return texts[size_t(a)].Lower().compare(texts[size_t(b)].Lower()) < 0; });
        sort_toggle_for_tests::Reset();
        auto* list = MakeList(rows);
        ClickColumn(*list, 0);
        EXPECT_EQ(Order(*list), expected) << texts[0];
        ClickColumn(*list, 0);
        EXPECT_EQ(Order(*list), std::vector<long>(expected.rbegin(), expected.rend())) << texts[0];
    }
}

TEST_F(SortListTest, RowsWithTheSameItemDataCompareWithTheUpperRowsText) {
    auto* list = MakeList({{"m"}, {"z"}, {"a"}});
    list->SetItemData(2, 0);  // the bottom row now carries the top row's item data
    ClickColumn(*list, 0);
    // "z" sorts after the two rows that both count as "m"; the row texts still move with them.
    EXPECT_EQ(Column(*list).back(), "z");
}

TEST_F(SortListTest, CellAccessorsAnswerEmptyOutsideTheList) {
    auto* list = MakeList({{"a", "1"}});
    list->SetItemImage(0, 6);
    EXPECT_EQ(list->GetCellText(0, 1), "1");
    EXPECT_EQ(list->GetCellText(1, 0), "");
    EXPECT_EQ(list->GetCellText(0, 7), "");
    EXPECT_EQ(list->GetCellText(-1, 0), "");
    EXPECT_EQ(list->GetItemImageIndex(0), 6);
    EXPECT_EQ(list->GetItemImageIndex(3), -1);
}

TEST_F(SortListTest, AColumnThatCannotBeReadIsReportedAndNotSorted) {
    testing_support::RecordingUi ui;
    auto* list = MakeList({{"b"}, {"a"}});
    ClickColumn(*list, 6);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "assert: can't get column information.");
    EXPECT_EQ(ui.messages[0].caption, "Message");
    EXPECT_EQ(ui.messages[0].style & (wxOK | wxCANCEL | wxYES_NO), wxOK);
    EXPECT_EQ(Order(*list), (std::vector<long>{0, 1}));
    EXPECT_EQ(list->m_sortColumn, 6);
}

TEST_F(SortListTest, TheImageListHoldsHeadersThenRowImages) {
    auto* list = MakeList({});
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetImageCount(), 8);
    // A missing file still takes its place, so the next image keeps its index.
    EXPECT_EQ(AddListImage(images, "no-such-image.bmp", ListImageMask::Magenta), 8);
    EXPECT_EQ(AddListImage(images, "Check.bmp", ListImageMask::None, wxBITMAP_TYPE_BMP), 9);
    EXPECT_TRUE(images->GetBitmap(9).IsOk());
}

TEST_F(SortListTest, SelectAllSelectsEveryRow) {
    auto* list = MakeList({{"a"}, {"b"}, {"c"}});
    list->SelectAll();
    EXPECT_EQ(list->GetSelectedItemCount(), 3);
}

TEST_F(SortListTest, ASortStartedOutsideTheListStillComparesCells) {
    auto* list = MakeList({{"", "30"}, {"", "4"}, {"", "100"}});
    list->m_sortColumn = 1;
    list->SortItems(&CCommonSortListCtrl::CompareItems, reinterpret_cast<wxIntPtr>(list));
    EXPECT_EQ(Order(*list), (std::vector<long>{1, 0, 2}));
}

TEST_F(SortListTest, AVirtualListHoldsItsRowsAndSortsThemAsTheOthersDo) {
    const wxString saved = DateTimeFormat;
    DateTimeFormat = "%d.%m.%Y %H:%M:%S";
    const std::vector<std::vector<wxString>> rows = {{"beta", "12abc", Date(2031, 5, 1), "1.5 MB"},
                                                     {"Alpha", "x", "yesterday", "900"},
                                                     {wxString::FromUTF8("Émile"), "4", Date(1999, 12, 31), "1.0 kB"},
                                                     {"alpha2", " -3", Date(2040, 1, 2), "2.0 GB"}};
    auto* plain = MakeList(rows);
    auto* stored = frame.Add<CCommonSortListCtrl>(wxID_ANY, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL);
    const char* titles[] = {"Name", "Count", "When", "Size"};
    for (int c = 0; c < 4; ++c) stored->InsertColumn(c, titles[c]);
    stored->AddNumericColumn(1);
    stored->AddDateColumn(2);
    stored->AddSizeColumn(3);
    std::vector<CSortListCtrlBase::Row> appended;
    for (size_t r = 0; r < rows.size(); ++r) appended.push_back({rows[r], wxUIntPtr(r)});
    stored->AppendRows(appended);
    frame.Show();
    ASSERT_EQ(stored->GetItemCount(), 4);
    EXPECT_EQ(stored->GetCellText(2, 0), wxString::FromUTF8("Émile"));
    EXPECT_EQ(stored->GetCellText(4, 0), "");
    EXPECT_EQ(stored->RowData(3), 3u);
    EXPECT_EQ(stored->RowData(4), 0u);

    const auto storedOrder = [&] {
        std::vector<long> order;
        for (long row = 0; row < stored->GetItemCount(); ++row) order.push_back(long(stored->RowData(row)));
        return order;
    };
    // The same clicks on each list (the direction toggle is shared, so one list after the other).
    const int clicks[] = {0, 1, 2, 3, 3};
    std::vector<std::vector<long>> plainOrders;
    for (int column : clicks) {
        ClickColumn(*plain, column);
        plainOrders.push_back(Order(*plain));
    }
    sort_toggle_for_tests::Reset();
    stored->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // "Alpha"
    for (size_t i = 0; i < plainOrders.size(); ++i) {
        const int column = clicks[i];
        ClickColumn(*stored, column);
        EXPECT_EQ(storedOrder(), plainOrders[i]) << "column " << column;
        const long selected = stored->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        EXPECT_EQ(stored->GetCellText(selected, 0), "Alpha") << "column " << column;
    }
    DateTimeFormat = saved;

    stored->DeleteRow(0);
    EXPECT_EQ(stored->GetItemCount(), 3);
    EXPECT_EQ(stored->GetSelectedItemCount(), 0);
    stored->AppendRows({{{"last"}, 9}});
    EXPECT_EQ(stored->RowData(3), 9u);
    EXPECT_EQ(stored->GetCellText(3, 1), "");  // a row of fewer cells
    stored->DeleteAllRows();
    EXPECT_EQ(stored->GetItemCount(), 0);
}

TEST_F(SortListTest, DateColumnsSortByTheInstantTheirFillerKept) {
    // A display format without seconds: the texts of one minute are equal, the kept instants not.
    const wxString saved = DateTimeFormat;
    DateTimeFormat = "%d.%m.%Y %H:%M";
    const wxDateTime minute(3, wxDateTime::Mar, 2021, 9, 15, 0);
    const int seconds[] = {40, 5, 59, 20};
    for (const bool virtualList : {false, true}) {
        for (const wxUIntPtr base : {wxUIntPtr(0), wxUIntPtr(4000000000u)}) {  // by index, by hash
            sort_toggle_for_tests::Reset();
            auto* list = frame.Add<CCommonSortListCtrl>(wxID_ANY, wxLC_REPORT | (virtualList ? wxLC_VIRTUAL : 0));
            list->InsertColumn(0, "Name");
            list->InsertColumn(1, "When");
            list->AddDateColumn(1);
            std::vector<CSortListCtrlBase::Row> rows;
            std::map<wxString, wxUIntPtr> dataOf = {{"unread", base + 9}};
            for (int i = 0; i < 4; ++i) {
                const wxDateTime when = minute + wxTimeSpan::Seconds(seconds[i]);
                CSortListCtrlBase::Row row({wxString::Format("s%d", seconds[i]), when.Format(DateTimeFormat)},
                                           base + wxUIntPtr(i));
                row.KeepSortKey(1, CCommonSortListCtrl::DateSortKey(when));
                dataOf[row.cells[0]] = row.data;
                rows.push_back(std::move(row));
            }
            rows.push_back(CSortListCtrlBase::Row({"unread", "never"}, base + 9));  // no key: its text, -1
            list->AppendRows(std::move(rows));
            ClickColumn(*list, 1);
            std::vector<wxString> names;
            for (long r = 0; r < list->GetItemCount(); ++r) {
                names.push_back(list->GetCellText(r, 0));
                EXPECT_EQ(list->RowData(r), dataOf[names.back()]);  // each row keeps its own data
            }
            EXPECT_EQ(names, (std::vector<wxString>{"unread", "s5", "s20", "s40", "s59"}))
                << (virtualList ? "virtual" : "report") << " " << base;
        }
    }
    DateTimeFormat = saved;
}

TEST_F(SortListTest, ARowDeletedOrClearedTakesItsKeptKeyWithIt) {
    auto* list = MakeList({{"a", "", Date(2020, 1, 1)}, {"b", "", Date(2021, 1, 1)}});
    // Kept keys that say the opposite of the texts.
    list->KeepSortKey(0, 2, CCommonSortListCtrl::DateSortKey(wxDateTime(1, wxDateTime::Jan, 2030)));
    list->KeepSortKey(1, 2, CCommonSortListCtrl::DateSortKey(wxDateTime(1, wxDateTime::Jan, 2010)));
    ClickColumn(*list, 2);
    EXPECT_EQ(Column(*list), (std::vector<wxString>{"b", "a"}));

    // A new row of a deleted row's item data sorts by its own text, and so do the others.
    list->DeleteItem(list->FindItem(-1, wxUIntPtr(1)));
    const long row = list->InsertItem(list->GetItemCount(), "c");
    list->SetItem(row, 2, Date(2025, 1, 1));
    list->SetItemData(row, 1);
    list->Resort();
    EXPECT_EQ(Column(*list), (std::vector<wxString>{"a", "c"}));  // 2020 and 2025 by their texts

    list->DeleteAllItems();
    for (const char* name : {"x", "y"}) {
        const long at = list->InsertItem(list->GetItemCount(), name);
        list->SetItem(at, 2, Date(name[0] == 'x' ? 2001 : 2000, 1, 1));
        list->SetItemData(at, at);
    }
    list->Resort();
    EXPECT_EQ(Column(*list), (std::vector<wxString>{"y", "x"}));
}

TEST_F(SortListTest, RowsInsertedChangedAndDeletedTogetherInEitherKindOfList) {
    for (const bool virtualList : {false, true}) {
        SCOPED_TRACE(virtualList ? "virtual" : "report");
        auto* list = frame.Add<CCommonSortListCtrl>(wxID_ANY, wxLC_REPORT | (virtualList ? wxLC_VIRTUAL : 0));
        list->InsertColumn(0, "Name");
        list->InsertColumn(1, "Note");
        std::vector<CSortListCtrlBase::Row> rows;
        for (const char* name : {"a", "b", "c", "d", "e"})
            rows.emplace_back(std::vector<wxString>{name}, wxUIntPtr(name[0]));
        list->AppendRows(std::move(rows));
        list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // b
        list->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // d
        // A row at the top moves the selection down with its rows.
        list->InsertRow(0, CSortListCtrlBase::Row({"new"}, wxUIntPtr('n')));
        EXPECT_EQ(list->SelectedRows(), (std::vector<long>{2, 4}));
        EXPECT_EQ(list->RowData(0), wxUIntPtr('n'));
        list->SetRowCell(2, 1, "noted");
        EXPECT_EQ(list->GetCellText(2, 1), "noted");
        list->SetRowCell(9, 1, "nowhere");  // no such row: nothing
        // The selected rows go together, whatever order they are named in; the others keep theirs.
        list->DeleteRows({4, 2, 2, 17});
        EXPECT_EQ(Column(*list), (std::vector<wxString>{"new", "a", "c", "e"}));
        EXPECT_EQ(list->RowData(3), wxUIntPtr('e'));
        list->DeleteAllRows();
    }
}

// A cell its column is too narrow for shows its whole text as the tip over it; one that fits none.
TEST_F(SortListTest, ACutCellShowsItsWholeTextAsATip) {
    const wxString longText = "a name far too long for a column of eighty pixels";
    auto* list = MakeList({{longText, "1", "", ""}, {"ab", "2", "", ""}});
    list->SetColumnWidth(0, 80);
    testing_support::Settle(3);
    wxRect cell;
    ASSERT_TRUE(list->GetSubItemRect(0, 0, cell));
    wxWindow* area = ListRowArea(list);
    const wxPoint at = area->ScreenToClient(list->ClientToScreen(cell.GetPosition())) + wxPoint(20, cell.height / 2);
    testing_support::SendMouse(area, wxEVT_MOTION, at);
    EXPECT_EQ(longText, list->CutCellTip());
    ASSERT_TRUE(list->GetSubItemRect(1, 0, cell));
    testing_support::SendMouse(area, wxEVT_MOTION, area->ScreenToClient(list->ClientToScreen(cell.GetPosition())) + wxPoint(20, cell.height / 2));
    EXPECT_EQ("", list->CutCellTip());
}
