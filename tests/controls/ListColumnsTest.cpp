// The widths of a page's list as a reader needs them: the last column fills the list, a date
// column is as wide as its date, a cut cell shows its whole text in a tool tip; and the note of
// an empty list.
#include "controls/EmptyNote.h"
#include "controls/ListColumns.h"
#include "controls/SortListCtrl.h"
#include "platform/AppServices.h"
#include "tests/controls/ListFixtures.h"

#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>

using namespace list_fixtures;

namespace {

struct ListColumnsTest : ::testing::Test {
    // "Name" 120, "When" 60 (dates), "Size" 70, with one row.
    CCommonSortListCtrl* MakeList(const wxString& name) {
        auto* list = frame.Add<CCommonSortListCtrl>();
        list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 120);
        list->InsertColumn(1, "When", wxLIST_FORMAT_LEFT, 60);
        list->InsertColumn(2, "Size", wxLIST_FORMAT_RIGHT, 70);
        list->AddDateColumn(1);
        const long row = list->InsertItem(0, name);
        list->SetItem(row, 1, wxDateTime(27, wxDateTime::Dec, 2026, 6, 36, 40).Format(DateTimeFormat));
        list->SetItem(row, 2, "2.4 MB");
        return list;
    }
    wxString TipAt(wxListCtrl* list, int column) {
        wxRect cell;
        EXPECT_TRUE(list->GetSubItemRect(0, column, cell));
        wxWindow* area = ListRowArea(list);
        // The list's cell rectangles count from the list; the row area lies below the header.
        const wxPoint inArea = area->ScreenToClient(list->ClientToScreen(cell.GetPosition() + wxPoint(4, 4)));
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(inArea);
        motion.SetEventObject(area);
        area->GetEventHandler()->ProcessEvent(motion);
        return area->GetToolTipText();
    }
    ListFrame frame;
};

}  // namespace

TEST_F(ListColumnsTest, RoomToSpareGoesToCutColumnsThenToTheLast) {
    const wxString name = "SysSharedContainerDomain-systemgroup.com.apple.configurationprofiles";
    auto* list = MakeList(name);
    frame.Show();
    Settle(5);
    const int area = ListRowArea(list)->GetClientSize().GetWidth();
    EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2), area);
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent(name).GetWidth() + 8);  // the name shows whole
    EXPECT_GT(list->GetColumnWidth(2), 70);                                        // the rest: the last column

    // A width given to the last column beyond the list's stays; one narrower fills again.
    list->SetColumnWidth(2, area);
    Settle(3);
    EXPECT_EQ(list->GetColumnWidth(2), area);
    list->SetColumnWidth(2, 30);
    Settle(3);
    EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2), area);
}

TEST_F(ListColumnsTest, ShortTextsKeepTheFirstWidths) {
    auto* list = MakeList("short");
    frame.Show();
    Settle(5);
    EXPECT_EQ(list->GetColumnWidth(0), 120);
    EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2),
              ListRowArea(list)->GetClientSize().GetWidth());
}

TEST_F(ListColumnsTest, ADateColumnIsAsWideAsItsDate) {
    auto* list = MakeList("short");
    const wxString date = list->GetItemText(0, 1);
    EXPECT_GE(list->GetColumnWidth(1), list->GetTextExtent(date).GetWidth() + 8);
    // A column already wide enough keeps its width.
    list->SetColumnWidth(1, 400);
    FitDateColumn(list, 1);
    EXPECT_EQ(list->GetColumnWidth(1), 400);
}

TEST_F(ListColumnsTest, ACutCellShowsItsWholeTextInAToolTip) {
    // Longer than the whole list is wide.
    wxString longName;
    for (int i = 0; i < 6; ++i) longName += "SysSharedContainerDomain-systemgroup.com.apple.configurationprofiles/";
    auto* list = MakeList(longName);
    frame.Show();
    Settle(3);
    EXPECT_EQ(TipAt(list, 0), longName);
    EXPECT_EQ(TipAt(list, 1), "");  // the date fits
}

TEST_F(ListColumnsTest, AnEmptyListShowsItsNoteOnlyWhileEmpty) {
    auto* list = MakeList("short");
    frame.Show();
    SetEmptyNote(list, "No notes.");
    EXPECT_EQ(EmptyNoteOf(list), "No notes.");
    // Drawn while empty: the row area shows grey text where it would be blank.
    list->DeleteAllItems();
    Settle(5);
    wxWindow* area = ListRowArea(list);
    const wxSize size = area->GetClientSize();
    wxBitmap shot(size);
    {
        wxMemoryDC memory(shot);
        wxClientDC screen(area);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    const wxImage image = shot.ConvertToImage();
    int inked = 0;
    for (int y = 0; y < std::min(size.y, 80); ++y)
        for (int x = 0; x < size.x; ++x)
            if (image.GetRed(x, y) < 200) ++inked;
    EXPECT_GT(inked, 20);
    SetEmptyNote(list, "");
    EXPECT_EQ(EmptyNoteOf(list), "");
}

TEST_F(ListColumnsTest, InANarrowListTheYieldingColumnKeepsTheOthersInView) {
    auto* list = frame.Add<CCommonSortListCtrl>();
    const int widths[] = {24, 380, 140, 80};
    for (int c = 0; c < 4; ++c) list->InsertColumn(c, wxString::Format("c%d", c), wxLIST_FORMAT_LEFT, widths[c]);
    list->InsertItem(0, "");
    SetYieldingColumn(list, 1);
    frame.frame->SetSize(420, 400);
    frame.Show();
    Settle(5);
    const int area = ListRowArea(list)->GetClientSize().GetWidth();
    ASSERT_LT(area, 624);
    EXPECT_EQ(list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2) + list->GetColumnWidth(3),
              area);
    EXPECT_EQ(list->GetColumnWidth(2), 140);
    EXPECT_EQ(list->GetColumnWidth(3), 80);
    // Wider again: the column has its own width back.
    frame.frame->SetSize(900, 400);
    Settle(5);
    EXPECT_EQ(list->GetColumnWidth(1), 380);
}

TEST_F(ListColumnsTest, ColumnsShareTheirWidthByWhatTheyHold) {
    const wxString title = "Call the Tokyo office about the quarterly review, bring the numbers";
    const struct {
        const char* what;
        wxString summary, location, description;
    } cases[] = {{"the others empty", title, "", ""},
                 {"all long", title, "12 Main Street, Springfield, across from the station",
                  "Agenda: numbers, plans, the new office and the summer party"},
                 {"all short", "Dentist", "Room 4", "Bring the card"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* list = frame.Add<CCommonSortListCtrl>();
        list->InsertColumn(0, "Summary", wxLIST_FORMAT_LEFT, 150);
        list->InsertColumn(1, "Location", wxLIST_FORMAT_LEFT, 80);
        list->InsertColumn(2, "Description", wxLIST_FORMAT_LEFT, 200);
        const long row = list->InsertItem(0, c.summary);
        list->SetItem(row, 1, c.location);
        list->SetItem(row, 2, c.description);
        ShareColumnsByContent(list, {0, 1, 2});
        const wxString texts[3] = {c.summary, c.location, c.description};
        int widths[3], needs[3];
        for (int column = 0; column < 3; ++column) {
            widths[column] = list->GetColumnWidth(column);
            wxListItem header;
            header.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, header);
            // Every header shows whole.
            EXPECT_GE(widths[column], list->GetTextExtent(header.GetText()).GetWidth() + 12) << column;
            needs[column] = list->GetTextExtent(texts[column]).GetWidth() + 12;
        }
        // The three keep their width together.
        EXPECT_EQ(widths[0] + widths[1] + widths[2], 430);
        if (c.summary != title) {
            for (int column = 0; column < 3; ++column) EXPECT_GE(widths[column], needs[column]) << column;
        } else if (c.location.empty()) {
            EXPECT_GT(widths[0], 150 + 50);  // the empty columns give room to the title they cut
        } else {
            // Too little for all: shared by need, none whole.
            EXPECT_GT(widths[0], 150);
            for (int column = 0; column < 3; ++column) EXPECT_LT(widths[column], needs[column]) << column;
        }
    }
}
