/*
 * Draws a note, and optionally a link, in place of the rows of an empty list. Notes are kept in a
 * map keyed by the list's window; the first SetEmptyNote with text adds an entry and binds the
 * event handlers, and later calls just change it. Painting, clicks and keys look the entry up anew
 * and ask whether the list has rows, so the note comes and goes without being told. The entry is
 * erased when the list is destroyed.
 */
#include "controls/EmptyNote.h"

#include "backup/BackupRecords.h"
#include "controls/TreeListCtrl.h"
#include "platform/AppServices.h"

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

struct Note {
    wxString text;
    wxString link;
    std::function<void()> action;
    wxWindow* rows = nullptr;  // the child that draws the rows
};

// References to entries stay valid as the map grows, until the entry itself is erased.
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
    // A window of another kind counts as filled, so no note is drawn over it.
    return true;
}

// text broken at blanks into lines no wider than width (a word wider than that stands alone).
wxArrayString WrapLines(wxDC& dc, const wxString& text, int width) {
    wxArrayString lines;
    wxString line;
    // The '\0' turns off wxSplit's escape character, so a backslash in the text stays as it is.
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

wxFont LinkFont(const wxWindow* area) {
    wxFont font = area->GetFont();
    font.SetUnderlined(true);
    return font;
}

struct NoteLayout {
    std::vector<std::pair<wxString, wxPoint>> lines;
    wxRect link;
};

// Where the lines and the link go: high in the area, where the eye looks for the first row,
// each line centred.
NoteLayout Layout(wxDC& dc, const Note& note) {
    // Painting and hit testing both call this, so the link is clickable exactly where it is drawn.
    NoteLayout layout;
    const wxSize size = note.rows->GetClientSize();
    const int margin = 12;
    // A third of the height, at most 40: an area 90 high starts at 30, one 600 high at 40.
    int y = std::min(size.y / 3, 40);
    dc.SetFont(note.rows->GetFont());
    for (const wxString& line : WrapLines(dc, note.text, std::max(size.x - 2 * margin, 40))) {
        const wxSize extent = dc.GetTextExtent(line);
        layout.lines.emplace_back(line, wxPoint(std::max(margin, (size.x - extent.x) / 2), y));
        y += extent.y + 2;
    }
    if (!note.link.empty()) {
        dc.SetFont(LinkFont(note.rows));
        const wxSize extent = dc.GetTextExtent(note.link);
        // Half a line of space separates the link from the text: a link 16 high starts 8 below the
        // last line's end.
        layout.link = wxRect(wxPoint(std::max(margin, (size.x - extent.x) / 2), y + extent.y / 2), extent);
    }
    return layout;
}

bool Showing(const Note& note, wxWindow* list) { return !note.text.empty() && !HasRows(list); }

void PaintNote(wxWindow* list, wxPaintEvent& event) {
    const auto found = Notes().find(list);
    if (found == Notes().end() || !Showing(found->second, list)) {
        // Skipping lets the control paint its own rows. This has to come before a wxPaintDC is
        // made, which would mark the area as painted.
        event.Skip();
        return;
    }
    const Note& note = found->second;
    wxWindow* area = note.rows;
    wxPaintDC dc(area);
    dc.SetBackground(wxBrush(area->GetBackgroundColour()));
    dc.Clear();
    const NoteLayout layout = Layout(dc, note);
    dc.SetFont(area->GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    for (const auto& [line, at] : layout.lines) dc.DrawText(line, at);
    if (!layout.link.IsEmpty()) {
        dc.SetFont(LinkFont(area));
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
        dc.DrawText(note.link, layout.link.GetPosition());
    }
}

// The note's action, once the event that asks for it is over.
bool RunLater(wxWindow* list) {
    // False tells the caller that nothing was started, so that it passes the event on to the list.
    const auto found = Notes().find(list);
    if (found == Notes().end() || !found->second.action || !Showing(found->second, list)) return false;
    found->second.rows->CallAfter(found->second.action);
    return true;
}

// Must run once per list, or the handlers would pile up. They capture the list and not the note,
// so after the entry is erased they find nothing and act as if there were no note.
void BindNote(wxWindow* list, Note& note) {
    wxWindow* area = note.rows;
    area->Bind(wxEVT_PAINT, [list](wxPaintEvent& event) { PaintNote(list, event); });
    // The lines are laid out for the width: a new size draws them all again.
    area->Bind(wxEVT_SIZE, [area](wxSizeEvent& event) {
        area->Refresh();
        event.Skip();
    });
    area->Bind(wxEVT_LEFT_UP, [list](wxMouseEvent& event) {
        if (!EmptyNoteLinkRect(list).Contains(event.GetPosition()) || !RunLater(list)) event.Skip();
    });
    // The cursor changes only as the pointer crosses the link's edge.
    area->Bind(wxEVT_MOTION, [list, area, hand = false](wxMouseEvent& event) mutable {
        const bool over = EmptyNoteLinkRect(list).Contains(event.GetPosition());
        // The null cursor brings back the default one. The lambda is mutable to keep hand from one
        // move to the next.
        if (over != hand) area->SetCursor(over ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
        hand = over;
        event.Skip();
    });
    area->Bind(wxEVT_KEY_DOWN, [list](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Return is consumed only when it starts the action; otherwise the list handles it as
        // usual.
        if (!((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !EmptyNoteLinkRect(list).IsEmpty() && RunLater(list)))
            event.Skip();
    });
    list->Bind(wxEVT_DESTROY, [list](wxWindowDestroyEvent& event) {
        // Destroy events of child windows travel up to here too, hence the comparison. An entry
        // left behind could be taken over by a new window at the same address.
        if (event.GetEventObject() == list) Notes().erase(list);
        event.Skip();
    });
}

}  // namespace

wxWindow* ListRowArea(wxWindow* list) {
    if (auto* tree = dynamic_cast<xxTreeListCtrl*>(list)) return tree->GetMainWindow();
    wxWindow* area = nullptr;
    // Compares heights alone; of equally tall children the first wins.
    for (wxWindow* child : list->GetChildren())
        if (!area || child->GetSize().GetHeight() > area->GetSize().GetHeight()) area = child;
    return area ? area : list;
}

void SetEmptyNote(wxWindow* list, const wxString& text, const wxString& link, std::function<void()> action) {
    if (!list) return;
    auto found = Notes().find(list);
    if (found == Notes().end()) {
        if (text.empty()) return;
        Note note;
        note.rows = ListRowArea(list);
        found = Notes().emplace(list, note).first;
        BindNote(list, found->second);
    }
    Note& note = found->second;
    // A link without a text is dropped, and its action with it.
    const wxString shownLink = text.empty() ? wxString() : link;
    // Set before the comparison below, since functions can't be compared: a call with the same
    // text still installs its new action, without a repaint.
    note.action = shownLink.empty() ? std::function<void()>() : std::move(action);
    if (note.text == text && note.link == shownLink) return;
    note.text = text;
    note.link = shownLink;
    // Clears a hand cursor left from the old link.
    note.rows->SetCursor(wxNullCursor);
    note.rows->Refresh();
}

wxString EmptyNoteOf(const wxWindow* list) {
    const auto found = Notes().find(list);
    return found == Notes().end() ? wxString() : found->second.text;
}

// Laid out anew at each call, so it follows the current size and font. The empty rectangle
// contains no point, so hit tests fail when no link shows.
wxRect EmptyNoteLinkRect(wxWindow* list) {
    const auto found = Notes().find(list);
    if (found == Notes().end() || found->second.link.empty() || !Showing(found->second, list)) return wxRect();
    wxClientDC dc(found->second.rows);
    return Layout(dc, found->second).link;
}

wxString EnterPasswordLink() { return _("Enter password..."); }

bool EnterBackupPassword(CBackupDeviceInfo* backup) {
    if (!backup) return false;
    // With a lock reason the reload hook takes over if one is set. The result is false even then,
    // because this object was not unlocked in place.
    if (!backup->m_lockReason.empty()) {
        if (wxGetApp().m_reloadBackup) wxGetApp().m_reloadBackup(backup);
        return false;
    }
    return backup->UnlockBackup();
}
