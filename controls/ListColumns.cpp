#include "controls/ListColumns.h"

#include "controls/EmptyNote.h"
#include "platform/AppServices.h"
#include "controls/TreeListCtrl.h"

#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The rows looked at for a column's text width: enough for a page, cheap for a long list.
constexpr long kMeasuredRows = 300;
// The margins of a cell.
constexpr int kCellMargins = 12;

// The two kinds of report list, seen alike: columns, shown rows, and the cell under a point.
struct ReportRows {
    explicit ReportRows(wxListCtrl* list) : report(list), window(list) {}
    explicit ReportRows(xxTreeListCtrl* tree) : tree(tree), window(tree) {}
    wxListCtrl* report = nullptr;
    xxTreeListCtrl* tree = nullptr;
    wxWindow* window;

    bool Ready() const { return tree || report->InReportView(); }
    int Columns() const { return tree ? tree->GetColumnCount() : report->GetColumnCount(); }
    int Width(int column) const { return tree ? tree->GetColumnWidth(column) : report->GetColumnWidth(column); }
    void SetWidth(int column, int width) const {
        if (tree)
            tree->SetColumnWidth(column, width);
        else
            report->SetColumnWidth(column, width);
    }
    long Rows() const { return tree ? long(tree->GetCount()) : report->GetItemCount(); }
    // The widest text of the column's first rows, with what stands before it in the cell.
    int TextWidth(wxDC& dc, int column) const {
        int widest = 0;
        if (tree) {
            long n = 0;
            for (wxTreeItemId item = tree->GetFirstVisibleItem(); item.IsOk() && n < kMeasuredRows;
                 item = tree->GetNextVisible(item), ++n) {
                const int lead = column == tree->GetMainColumn() ? MainLead(item) : 0;
                widest = std::max(widest, lead + dc.GetTextExtent(tree->GetItemText(item, column)).GetWidth());
            }
        } else {
            const long rows = std::min<long>(report->GetItemCount(), kMeasuredRows);
            for (long row = 0; row < rows; ++row)
                widest = std::max(widest, dc.GetTextExtent(report->GetItemText(row, column)).GetWidth());
            if (column == 0) widest += 20;  // the row's image
        }
        return widest + kCellMargins;
    }
    // The cell under point (row area coordinates): its text and the width it has.
    bool CellAt(wxWindow* area, const wxPoint& point, wxString& text, int& width) const {
        if (tree) {
            int flags = 0, column = -1;
            const wxTreeItemId item = tree->HitTest(tree->ScreenToClient(area->ClientToScreen(point)), flags, column);
            if (!item.IsOk() || column < 0) return false;
            text = tree->GetItemText(item, column);
            wxRect cell;
            if (!tree->GetBoundingRect(item, cell, column)) return false;
            width = cell.GetWidth() - (column == tree->GetMainColumn() ? MainLead(item) : 0);
            return true;
        }
        int flags = 0;
        const long row = report->HitTest(point, flags);
        if (row < 0) return false;
        // Cell rectangles count from the list itself, scrolled as shown.
        const wxPoint inList = report->ScreenToClient(area->ClientToScreen(point));
        for (int column = 0; column < report->GetColumnCount(); ++column) {
            wxRect cell;
            if (!report->GetSubItemRect(row, column, cell) || !cell.Contains(inList)) continue;
            text = report->GetItemText(row, column);
            width = cell.GetWidth() - (column == 0 ? 20 : 0);
            return true;
        }
        return false;
    }
    // What stands before the text in a tree's main column: an indent a level, one more for the
    // button, and the item's image.
    int MainLead(const wxTreeItemId& item) const {
        int lead = 18;
        for (wxTreeItemId up = item; up.IsOk() && up != tree->GetRootItem(); up = tree->GetItemParent(up)) lead += 18;
        return lead + (tree->GetItemImage(item, tree->GetMainColumn()) >= 0 ? 20 : 0);
    }
};

struct Filling {
    std::vector<int> own;  // each column's width as the program or the user set it
    std::vector<int> set;  // the widths given here last
    long rows = -1;        // the row count and row area width they were given for
    int room = -1;
    int yielding = -1;     // the column that narrows, down to kYieldingMinimum, in a narrow list
};

constexpr int kYieldingMinimum = 80;

// The fillings of the lists, by list, while they live.
std::unordered_map<const wxWindow*, std::shared_ptr<Filling>>& Fillings() {
    static std::unordered_map<const wxWindow*, std::shared_ptr<Filling>> fillings;
    return fillings;
}

void FitColumns(const ReportRows& list, Filling& filling) {
    if (!list.Ready() || list.Columns() == 0) return;
    const size_t count = size_t(list.Columns());
    bool changed = filling.own.size() != count;
    filling.own.resize(count, 0);
    filling.set.resize(count, -1);
    for (size_t c = 0; c < count; ++c) {
        const int width = list.Width(int(c));
        // A width set elsewhere since (a new column, the program, the user's drag) is the column's own.
        if (width != filling.set[c]) {
            filling.own[c] = width;
            changed = true;
        }
    }
    const int room = ListRowArea(list.window)->GetClientSize().GetWidth();
    if (!changed && filling.rows == list.Rows() && filling.room == room) return;
    filling.rows = list.Rows();
    filling.room = room;

    std::vector<int> widths = filling.own;
    int spare = room;
    for (int width : widths) spare -= width;
    if (spare < 0 && filling.yielding >= 0 && size_t(filling.yielding) < count) {
        // Too narrow for every column: the yielding one gives up room so the others stay in view.
        const int yielded = std::min(-spare, std::max(0, widths[size_t(filling.yielding)] - kYieldingMinimum));
        widths[size_t(filling.yielding)] -= yielded;
        spare += yielded;
    }
    if (spare > 0) {
        // Room to spare goes first to the columns that cut their text, then to the last one.
        wxClientDC dc(list.window);
        dc.SetFont(list.window->GetFont());
        for (size_t c = 0; c + 1 < count && spare > 0; ++c) {
            const int more = std::min(spare, list.TextWidth(dc, int(c)) - widths[c]);
            if (more <= 0) continue;
            widths[c] += more;
            spare -= more;
        }
        widths[count - 1] += spare;
    }
    bool resized = false;
    for (size_t c = 0; c < count; ++c) {
        if (widths[c] != list.Width(int(c))) {
            list.SetWidth(int(c), widths[c]);
            resized = true;
        }
        filling.set[c] = widths[c];
    }
    // The header is drawn apart from the rows: both show the new widths.
    if (resized) list.window->Refresh();
}

void Fit(const ReportRows& list) {
    if (Fillings().count(list.window)) return;
    auto filling = std::make_shared<Filling>();
    Fillings()[list.window] = filling;
    wxWindow* window = list.window;
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) Fillings().erase(window);
        event.Skip();
    });
    // The row area's width changes with the list's and with its scroll bar: both are seen at idle.
    list.window->Bind(wxEVT_IDLE, [list, filling](wxIdleEvent& event) {
        FitColumns(list, *filling);
        event.Skip();
    });
    wxWindow* area = ListRowArea(list.window);
    area->Bind(wxEVT_MOTION, [list, area](wxMouseEvent& event) {
        event.Skip();
        wxString text, tip;
        int width = 0;
        if (list.CellAt(area, event.GetPosition(), text, width) && !text.empty()) {
            wxClientDC dc(area);
            dc.SetFont(list.window->GetFont());
            if (dc.GetTextExtent(text).GetWidth() + kCellMargins > width) tip = text;
        }
        if (tip == area->GetToolTipText()) return;
        if (tip.empty())
            area->UnsetToolTip();
        else
            area->SetToolTip(tip);
    });
    area->Bind(wxEVT_LEAVE_WINDOW, [area](wxMouseEvent& event) {
        area->UnsetToolTip();
        event.Skip();
    });
}

}  // namespace

void FitColumnsToList(wxListCtrl* list) {
    if (list) Fit(ReportRows(list));
}

void FitColumnsToList(xxTreeListCtrl* tree) {
    if (tree) Fit(ReportRows(tree));
}

void SetYieldingColumn(wxListCtrl* list, int column) {
    FitColumnsToList(list);
    const auto found = Fillings().find(list);
    if (found == Fillings().end()) return;
    found->second->yielding = column;
    found->second->rows = -1;  // fit again at the next idle time
}

void ShareRowWidth(wxListCtrl* list, double share) {
    if (!list || !list->GetParent()) return;
    int columns = 0;
    for (int column = 0; column < list->GetColumnCount(); ++column) columns += list->GetColumnWidth(column);
    // The columns with the list's border and a vertical scroll bar.
    const int wanted = std::max(list->GetMinSize().GetWidth(),
                                columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) + 8);
    wxWindow* page = list->GetParent();
    page->Bind(wxEVT_SIZE, [list, page, wanted, share](wxSizeEvent& event) {
        const int width = std::max(120, std::min(wanted, int(page->GetClientSize().GetWidth() * share)));
        if (list->GetMinSize().GetWidth() != width) list->SetMinSize(wxSize(width, -1));
        event.Skip();  // the page's sizer lays the row out afterwards
    });
}

int FindColumn(const wxListCtrl* list, const wxString& title) {
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        if (list->GetColumn(column, item) && item.GetText() == title) return column;
    }
    return -1;
}

void FitDateColumn(wxListCtrl* list, int column) {
    if (!list || column < 0 || column >= list->GetColumnCount()) return;
    // Wide digits throughout, in the format every date of the lists is written in.
    const wxString sample = wxDateTime(28, wxDateTime::Dec, 2028, 20, 58, 58).Format(DateTimeFormat);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, header);
    // Cell margins, and room for the header's sort arrow.
    const int wanted = std::max(list->GetTextExtent(sample).GetWidth() + 16,
                                list->GetTextExtent(header.GetText()).GetWidth() + 32);
    if (list->GetColumnWidth(column) < wanted) list->SetColumnWidth(column, wanted);
}

void ShareColumnsByContent(wxListCtrl* list, const std::vector<int>& columns) {
    if (!list || !list->InReportView() || columns.empty()) return;
    const ReportRows rows(list);
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    int pool = 0;
    std::vector<int> widths, more;  // each header whole (with its sort arrow); what the texts need beyond
    for (int column : columns) {
        if (column < 0 || column >= list->GetColumnCount()) return;
        pool += list->GetColumnWidth(column);
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(column, header);
        widths.push_back(dc.GetTextExtent(header.GetText()).GetWidth() + 32);
        more.push_back(std::max(0, rows.TextWidth(dc, column) - widths.back()));
    }
    int left = pool;
    for (int width : widths) left -= width;
    int64_t wanted = 0;
    for (int m : more) wanted += m;
    if (left > 0 && wanted <= left) {
        // Every text fits: what is left over goes by need.
        const int spare = left - int(wanted);
        int64_t need = 0;
        for (size_t i = 0; i < widths.size(); ++i) need += widths[i] + more[i];
        for (size_t i = 0; i < widths.size(); ++i) {
            const int64_t own = widths[i] + more[i];
            widths[i] = int(own + spare * own / need);
        }
    } else if (left > 0) {
        // Shared by what the texts need; a column whose share is more than that takes its need,
        // and the others share the rest again.
        std::vector<bool> settled(widths.size(), false);
        std::vector<int> share(widths.size(), 0);
        for (bool again = true; again;) {
            again = false;
            int64_t open = 0;
            for (size_t i = 0; i < more.size(); ++i)
                if (!settled[i]) open += more[i];
            for (size_t i = 0; i < more.size() && open > 0; ++i) {
                if (settled[i]) continue;
                share[i] = int(int64_t(left) * more[i] / open);
                if (share[i] >= more[i]) {
                    share[i] = more[i];
                    settled[i] = true;
                    left -= more[i];
                    again = true;
                    break;
                }
            }
        }
        for (size_t i = 0; i < widths.size(); ++i) widths[i] += share[i];
    }
    // What the rounding left goes to the column whose texts need most.
    int given = 0;
    for (int width : widths) given += width;
    if (given < pool) widths[size_t(std::max_element(more.begin(), more.end()) - more.begin())] += pool - given;
    for (size_t i = 0; i < columns.size(); ++i)
        if (list->GetColumnWidth(columns[i]) != widths[i]) list->SetColumnWidth(columns[i], widths[i]);
}
