#include "controls/EmptyNote.h"

#include "controls/TreeListCtrl.h"

#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/arrstr.h>
#include <wx/settings.h>

#include <algorithm>
#include <unordered_map>

namespace {

struct Note {
    wxString text;
    wxWindow* rows = nullptr;  // the child that draws the rows
};

std::unordered_map<const wxWindow*, Note>& Notes() {
    static std::unordered_map<const wxWindow*, Note> notes;
    return notes;
}

bool HasRows(wxWindow* list) {
    if (auto* items = dynamic_cast<wxListCtrl*>(list)) return items->GetItemCount() > 0;
    if (auto* tree = dynamic_cast<xxTreeListCtrl*>(list)) {
        const wxTreeItemId root = tree->GetRootItem();
        // A root alone is the frame of rows the page could not fill.
        return root.IsOk() && tree->GetChildrenCount(root, false) > 0;
    }
    return true;
}

// text broken at blanks into lines no wider than width (a word wider than that stands alone).
wxArrayString WrapLines(wxDC& dc, const wxString& text, int width) {
    wxArrayString lines;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(longer).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void PaintNote(wxWindow* list, wxPaintEvent& event) {
    const auto found = Notes().find(list);
    if (found == Notes().end() || found->second.text.empty() || HasRows(list)) {
        event.Skip();
        return;
    }
    wxWindow* area = found->second.rows;
    wxPaintDC dc(area);
    dc.SetBackground(wxBrush(area->GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(area->GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    const wxSize size = area->GetClientSize();
    const int margin = 12;
    // High in the area, where the eye looks for the first row; each line centred.
    int y = std::min(size.y / 3, 40);
    for (const wxString& line : WrapLines(dc, found->second.text, std::max(size.x - 2 * margin, 40))) {
        const wxSize extent = dc.GetTextExtent(line);
        dc.DrawText(line, std::max(margin, (size.x - extent.x) / 2), y);
        y += extent.y + 2;
    }
}

}  // namespace

wxWindow* ListRowArea(wxWindow* list) {
    if (auto* tree = dynamic_cast<xxTreeListCtrl*>(list)) return tree->GetMainWindow();
    wxWindow* area = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (!area || child->GetSize().GetHeight() > area->GetSize().GetHeight()) area = child;
    return area ? area : list;
}

void SetEmptyNote(wxWindow* list, const wxString& text) {
    if (!list) return;
    auto found = Notes().find(list);
    if (found == Notes().end()) {
        if (text.empty()) return;
        Note note;
        note.rows = ListRowArea(list);
        found = Notes().emplace(list, note).first;
        note.rows->Bind(wxEVT_PAINT, [list](wxPaintEvent& event) { PaintNote(list, event); });
        // The lines are laid out for the width: a new size draws them all again.
        note.rows->Bind(wxEVT_SIZE, [area = note.rows](wxSizeEvent& event) {
            area->Refresh();
            event.Skip();
        });
        list->Bind(wxEVT_DESTROY, [list](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == list) Notes().erase(list);
            event.Skip();
        });
    }
    if (found->second.text == text) return;
    found->second.text = text;
    found->second.rows->Refresh();
}

wxString EmptyNoteOf(const wxWindow* list) {
    const auto found = Notes().find(list);
    return found == Notes().end() ? wxString() : found->second.text;
}
