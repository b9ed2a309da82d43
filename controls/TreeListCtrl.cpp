/*
 * Implements a tree with several columns as one control holding two child windows: a header that
 * draws and resizes the columns, and a scrolled area that draws the rows and takes mouse and
 * keyboard input. The control owns the items, columns and root; the scrolled area keeps the
 * current item, the range anchor, the editor and a flat list of the rows on show. A change to the
 * tree ends in Changed, which only marks that list stale, and the next call of Rows rebuilds it,
 * so a batch of changes costs one rebuild. Input is offered to the control's event handlers first
 * and handled here when they decline it. Item ids are plain item pointers, so before an item is
 * freed Forget has to drop the pointers the scrolled area remembers.
 */
#include "controls/TreeListCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <set>
#include <array>

const char xxTreeListCtrlNameStr[] = "treelistctrl";

// One node of the tree. The raw child pointers own nothing by themselves: DeleteItem frees a node
// together with everything below it. The root has no parent and depth 0.
struct xxTreeListItem {
    xxTreeListItem* parent = nullptr;
    std::vector<xxTreeListItem*> children;
    // texts and images are resized together and keep the same length, so a valid index into one is
    // valid in the other. Both can be shorter than the column list when a column was added after
    // the item, which is why readers test the size.
    std::vector<wxString> texts;
    std::vector<std::array<int, wxTreeItemIcon_Max>> images;
    // Owned by the item: freed with it in DeleteItem, or when SetItemData replaces it.
    wxTreeItemData* data = nullptr;
    void* pointer = nullptr;  // not owned
    wxColour textColour;
    int depth = 0;
    bool expanded = false;
    bool selected = false;
    // Makes the item look expandable while it has no children yet, so that they can be added when
    // the expanding event arrives.
    bool hasPlus = false;

    bool HasChildren() const { return hasPlus || !children.empty(); }
    // Needs a parent, so callers test for one or know the item is not the root. It searches the
    // siblings one by one, which makes it slow on long lists.
    size_t IndexInParent() const {
        return static_cast<size_t>(std::find(parent->children.begin(), parent->children.end(), this) -
                                   parent->children.begin());
    }
};

namespace {

// An id is just the item's address. An invalid id gives null, which the public methods test for,
// but an id kept after its item was deleted cannot be recognised.
xxTreeListItem* Item(const wxTreeItemId& id) { return static_cast<xxTreeListItem*>(id.GetID()); }
wxTreeItemId Id(xxTreeListItem* item) { return wxTreeItemId(item); }

// Pixels: the step per tree level, the padding inside a cell, and the distance on either side of a
// column edge at which the header still catches it.
constexpr int kIndent = 18;
constexpr int kMargin = 2;
constexpr int kResizeGrip = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Column header

class xxTreeListHeaderWindow : public wxWindow {
public:
    xxTreeListHeaderWindow(xxTreeListCtrl* owner)
        : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          m_owner(owner) {
        // wxAutoBufferedPaintDC in OnPaint requires this style, since the handler paints the whole
        // background itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &xxTreeListHeaderWindow::OnPaint, this);
        Bind(wxEVT_MOTION, &xxTreeListHeaderWindow::OnMouse, this);
        Bind(wxEVT_LEFT_DOWN, &xxTreeListHeaderWindow::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &xxTreeListHeaderWindow::OnMouse, this);
        // The system can take the mouse away in the middle of a drag. Without this the header
        // would go on treating later moves as part of the resize.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_resizing = -1; });
    }

    // Defined further down, because it needs the complete class of the scrolled area.
    int Offset() const;

private:
    // Column whose right edge lies under x (header coordinates), or -1.
    int ColumnEdgeAt(int x) const {
        // Starts left of the window by the amount scrolled, so that the sums match what is drawn.
        // Unscrolled columns of 100 and 50 pixels have edges at 100 and 150: x 97 gives column 0,
        // x 153 gives column 1 and x 120 gives -1.
        int right = -Offset();
        for (int c = 0; c < m_owner->GetColumnCount(); ++c) {
            if (!m_owner->m_columns[c].shown) continue;
            right += m_owner->m_columns[c].width;
            if (std::abs(x - right) <= kResizeGrip) return c;
        }
        return -1;
    }

    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& event) {
        const int x = event.GetX();
        // While a resize runs, the pointer may be anywhere, so the event is used up here before
        // edges are looked for.
        if (m_resizing >= 0) {
            if (event.Dragging()) {
                // The width follows from where the drag began, not from the previous move, so
                // rounding or clamping cannot build up. A column of 100 grabbed at x 100 becomes
                // 130 at x 130, and stops at 8 when x falls to 5, which keeps its edge within
                // reach.
                m_owner->SetColumnWidth(m_resizing, std::max(8, m_startWidth + x - m_startX));
            } else if (event.LeftUp()) {
                // Releasing a capture that is no longer held is an error in the toolkit, hence the
                // test.
                if (HasCapture()) ReleaseMouse();
                m_resizing = -1;
            }
            return;
        }
        const int edge = ColumnEdgeAt(x);
        SetCursor(edge >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
        if (event.LeftDown() && edge >= 0) {
            m_resizing = edge;
            m_startX = x;
            m_startWidth = m_owner->m_columns[edge].width;
            // Keeps moves and the release coming here after the pointer leaves the narrow header.
            CaptureMouse();
        }
    }

    xxTreeListCtrl* m_owner;
    int m_resizing = -1;
    int m_startX = 0;
    int m_startWidth = 0;
};

// ---------------------------------------------------------------------------------------------
// Item area

class xxTreeListMainWindow : public wxScrolled<wxWindow> {
public:
    // Created after the header, and reads the owner's fields, so the owner must already be a
    // created window. wxWANTS_CHARS brings the arrow keys and Tab here instead of leaving them to
    // dialog navigation.
    explicit xxTreeListMainWindow(xxTreeListCtrl* owner)
        : wxScrolled<wxWindow>(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxBORDER_NONE | wxWANTS_CHARS | wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
          m_owner(owner) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
        Bind(wxEVT_PAINT, &xxTreeListMainWindow::OnPaint, this);
        // Types that HandleMouse has no use for are bound too, because OnMouse passes them to the
        // owner's handlers.
        for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN,
                                 wxEVT_MIDDLE_UP, wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                                 wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK,
                                 wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK, wxEVT_MOTION,
                                 wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL, wxEVT_MAGNIFY}) {
            Bind(type, &xxTreeListMainWindow::OnMouse, this);
        }
        Bind(wxEVT_KEY_DOWN, &xxTreeListMainWindow::OnKeyDown, this);
        // Selection colours and the focus frame depend on the focus, so both focus changes
        // repaint. Skip lets the toolkit do its own focus work.
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
        UpdateRowHeight();
    }

    // The header is a separate window and does not scroll along, so it repaints with the new
    // offset, and an open editor is set back over its cell.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override {
        wxScrolled<wxWindow>::ScrollWindow(dx, dy, rect);
        if (m_owner->m_header) m_owner->m_header->Refresh();
        PlaceEditor();
    }

    // Takes the tallest of text, image and a floor of 18: a font 15 high asks for 21 and images 16
    // high ask for 20, so rows become 21. Image 0 stands for the rest because images in a
    // wxImageList share one size.
    void UpdateRowHeight() {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        int h = dc.GetCharHeight() + 6;
        int iw = 0, ih = 0;
        if (m_owner->m_imageList && m_owner->m_imageList->GetImageCount() > 0) {
            m_owner->m_imageList->GetSize(0, iw, ih);
        }
        m_rowHeight = std::max({h, ih + 4, 18});
        // One vertical scroll unit is exactly one row. EnsureVisible relies on this when it treats
        // the scroll position as a row number.
        SetScrollRate(8, m_rowHeight);
        // The virtual height is rows times row height, so it has to be worked out again even
        // though the rows themselves are the same.
        m_dirty = true;
    }

    bool IsDirty() const { return m_dirty; }

    void MarkDirty() {
        m_dirty = true;
        Refresh();
    }

    // The rows shown, top to bottom; recomputed after changes.
    const std::vector<xxTreeListItem*>& Rows() {
        if (m_dirty) {
            // The flag is cleared before the work. SetVirtualSize can scroll, and scrolling
            // reaches PlaceEditor, which asks for the rows again; that inner call must find the
            // finished list and not start another rebuild.
            m_dirty = false;
            m_rows.clear();
            if (xxTreeListItem* root = m_owner->m_root) {
                // A hidden root gets no row, and its children are listed whether or not it is
                // marked expanded.
                if (HideRoot()) {
                    for (xxTreeListItem* c : root->children) AddRows(c);
                } else {
                    AddRows(root);
                }
            }
            SetVirtualSize(std::max(m_owner->TotalWidth(), 1), static_cast<int>(m_rows.size()) * m_rowHeight);
        }
        return m_rows;
    }

    bool HideRoot() const { return m_owner->HasFlag(wxTR_HIDE_ROOT); }
    bool Multiple() const { return m_owner->HasFlag(wxTR_MULTIPLE); }
    bool HasButtons() const { return m_owner->HasFlag(wxTR_HAS_BUTTONS) || m_owner->HasFlag(wxTR_TWIST_BUTTONS); }
    // Depth as the user sees it: with a hidden root the top-level items, stored with depth 1,
    // count as 0.
    int VisibleDepth(const xxTreeListItem* item) const { return item->depth - (HideRoot() ? 1 : 0); }

    using wxWindow::IsShown;
    // Whether the item is on a shown row (all its ancestors expanded).
    bool IsShown(const xxTreeListItem* item) const {
        // A collapsed ancestor hides the item, except for a hidden root, whose children have rows
        // regardless.
        for (const xxTreeListItem* p = item->parent; p; p = p->parent) {
            if (!p->expanded && !(p == m_owner->m_root && HideRoot())) return false;
        }
        return !(item == m_owner->m_root && HideRoot());
    }

    // Returns -1 for an item under a collapsed parent, for a hidden root and for null. The search
    // is linear and may first rebuild the rows.
    int RowOf(const xxTreeListItem* item) {
        const auto& rows = Rows();
        auto it = std::find(rows.begin(), rows.end(), item);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    }

    // x (unscrolled) where the main column's image or text of the item starts.
    int ItemX(const xxTreeListItem* item) const {
        // The extra level leaves room for the expand button. With the main column at 0, a
        // top-level item starts at 2 + 18 = 20 and its child at 38.
        return m_owner->XOfColumn(m_owner->m_mainColumn) + kMargin + (VisibleDepth(item) + 1) * kIndent;
    }

    // Takes a point in this window's own coordinates, without the header height. The column is
    // found even below the last row, where the returned id is invalid.
    wxTreeItemId HitTest(wxPoint pt, int& flags, int& column) {
        flags = 0;
        column = -1;
        pt = CalcUnscrolledPosition(pt);
        const auto& rows = Rows();
        const int total = m_owner->TotalWidth();
        if (pt.x >= 0 && pt.x < total) {
            int x = 0;
            for (int c = 0; c < m_owner->GetColumnCount(); ++c) {
                if (!m_owner->m_columns[c].shown) continue;
                if (pt.x >= x && pt.x < x + m_owner->m_columns[c].width) column = c;
                x += m_owner->m_columns[c].width;
            }
        }
        // Must come before the division, which rounds towards zero: y -5 with rows of 20 would
        // otherwise land on row 0.
        if (pt.y < 0) {
            flags = wxTREE_HITTEST_ABOVE;
            return wxTreeItemId();
        }
        const int row = pt.y / m_rowHeight;
        if (row >= static_cast<int>(rows.size())) {
            flags = wxTREE_HITTEST_BELOW | wxTREE_HITTEST_NOWHERE;
            return wxTreeItemId();
        }
        if (pt.x < 0) flags |= wxTREE_HITTEST_TOLEFT;
        if (pt.x >= total) flags |= wxTREE_HITTEST_TORIGHT;
        xxTreeListItem* item = rows[row];
        // Walks the main cell from left to right. With the text origin ix at 20 and an image 16
        // wide, x below 2 is indent, 2 to 19 is the button, 20 to 37 is the icon, and the label
        // follows. An item without children has plain indent where the button would be.
        if (column == m_owner->m_mainColumn) {
            const int ix = ItemX(item);
            if (pt.x < ix - kIndent) {
                flags |= wxTREE_HITTEST_ONITEMINDENT;
            } else if (pt.x < ix) {
                flags |= (HasButtons() && item->HasChildren()) ? int(wxTREE_HITTEST_ONITEMBUTTON)
                                                               : int(wxTREE_HITTEST_ONITEMINDENT);
            } else {
                const int iw = ImageWidth(item, column);
                if (pt.x < ix + iw) {
                    flags |= wxTREE_HITTEST_ONITEMICON;
                } else if (pt.x < ix + iw + TextWidth(item, column) + 2 * kMargin) {
                    flags |= wxTREE_HITTEST_ONITEMLABEL;
                } else {
                    flags |= wxTREE_HITTEST_ONITEMRIGHT;
                }
            }
        } else if (column >= 0) {
            flags |= wxTREE_HITTEST_ONITEMLABEL;
        } else {
            flags |= wxTREE_HITTEST_ONITEMRIGHT;
        }
        return Id(item);
    }

    // The rectangle is relative to the whole control, so the header height is added. A row
    // scrolled out of view still gives true with coordinates outside the window; false means the
    // item has no row.
    bool RowRect(const xxTreeListItem* item, wxRect& rect) {
        const int row = RowOf(item);
        if (row < 0) return false;
        const wxPoint p = CalcScrolledPosition(wxPoint(0, row * m_rowHeight));
        rect = wxRect(p.x, p.y + m_owner->m_headerHeight, m_owner->TotalWidth(), m_rowHeight);
        return true;
    }

    // Scrolls by the least amount needed. With 10 whole rows visible from row 5, row 17 scrolls to
    // 17 - 10 + 1 = 8. The -1 leaves the horizontal position alone, and an item without a row is
    // ignored.
    void EnsureVisible(xxTreeListItem* item) {
        const int row = RowOf(item);
        if (row < 0) return;
        int startX, startY;
        GetViewStart(&startX, &startY);
        const int visibleRows = std::max(1, GetClientSize().y / m_rowHeight);
        if (row < startY) {
            Scroll(-1, row);
        } else if (row >= startY + visibleRows) {
            Scroll(-1, row - visibleRows + 1);
        }
    }

    // Selection, with the notifications; false when vetoed.
    bool DoSelect(xxTreeListItem* item, bool unselectOthers, bool extendRange, bool toggle) {
        // Kept for the changed event, which reports the old item along with the new one.
        xxTreeListItem* old = m_current;
        bool vetoed = false;
        m_owner->SendTreeEvent(wxEVT_TREE_SEL_CHANGING, item, &vetoed);
        if (vetoed) return false;
        // A single-selection tree drops the modifiers here, so callers can pass the key states
        // through unchecked.
        if (!Multiple()) {
            unselectOthers = true;
            extendRange = false;
            toggle = false;
        }
        // The range runs over rows on show, in either direction: anchor row 5 and item row 2
        // select rows 2 to 5. The anchor stays put, so the next Shift click measures from the same
        // item. If the anchor has no row, the range shrinks to the item.
        if (extendRange && m_anchor) {
            ClearSelection();
            const auto& rows = Rows();
            int a = RowOf(m_anchor), b = RowOf(item);
            if (a < 0) a = b;
            if (a > b) std::swap(a, b);
            for (int r = a; r <= b && r >= 0; ++r) rows[r]->selected = true;
        } else if (toggle) {
            item->selected = !item->selected;
            m_anchor = item;
        } else {
            if (unselectOthers) ClearSelection();
            item->selected = true;
            m_anchor = item;
        }
        // Set before the changed event, so a handler that calls GetSelection already sees the new
        // state.
        m_current = item;
        Refresh();
        wxTreeEvent changed(wxEVT_TREE_SEL_CHANGED, m_owner->GetId());
        changed.SetEventObject(m_owner);
        changed.SetItem(Id(item));
        changed.SetOldItem(Id(old));
        m_owner->GetEventHandler()->ProcessEvent(changed);
        return true;
    }

    // Covers the whole tree, because items under collapsed parents can be selected too.
    void ClearSelection() { ClearSelection(m_owner->m_root); }
    static void ClearSelection(xxTreeListItem* item) {
        if (!item) return;
        item->selected = false;
        for (xxTreeListItem* c : item->children) ClearSelection(c);
    }

    // Called before an item goes away.
    void Forget(xxTreeListItem* item) {
        // Climbs from the remembered item to the root: if the doomed item is met on the way, the
        // remembered one goes with it. This follows parent pointers, so it has to run before
        // anything in the subtree is freed.
        for (xxTreeListItem* p = m_current; p; p = p->parent) {
            if (p == item) {
                m_current = nullptr;
                break;
            }
        }
        for (xxTreeListItem* p = m_anchor; p; p = p->parent) {
            if (p == item) {
                m_anchor = nullptr;
                break;
            }
        }
        for (xxTreeListItem* p = m_editItem; p; p = p->parent) {
            if (p == item) {
                m_editItem = nullptr;
                if (m_editor) m_editor->Hide();
                break;
            }
        }
        // The row list may still hold pointers into the subtree, so it must be rebuilt before its
        // next use.
        m_dirty = true;
    }

    void StartEdit(xxTreeListItem* item, int column) {
        // An edit already running is cancelled, even if it is on the same cell.
        EndEdit(true);
        if (!item || column < 0 || column >= m_owner->GetColumnCount()) return;
        wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, m_owner->GetId());
        begin.SetEventObject(m_owner);
        begin.SetItem(Id(item));
        // The column travels in the event's integer, both here and in the end event. A handler can
        // veto the edit before an editor is created.
        begin.SetInt(column);
        begin.SetLabel(m_owner->GetItemText(Id(item), column));
        m_owner->GetEventHandler()->ProcessEvent(begin);
        if (!begin.IsAllowed()) return;
        EnsureVisible(item);
        // Created at the first edit and then hidden and reused. Being a child window, it is
        // destroyed with this one.
        if (!m_editor) {
            m_editor = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxTE_PROCESS_ENTER | wxBORDER_SIMPLE);
            m_editor->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndEdit(false); });
            // Escape is caught in the hook, before a surrounding dialog can take it as its own
            // cancel key.
            m_editor->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
                if (e.GetKeyCode() == WXK_ESCAPE) {
                    EndEdit(true);
                } else {
                    e.Skip();
                }
            });
            m_editor->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
                e.Skip();
                // Deferred, because EndEdit hides the editor and moves the focus, which should not
                // happen inside a focus change. If Enter or Escape has closed the editor by then,
                // the late call finds it hidden and does nothing.
                CallAfter([this] { EndEdit(false); });
            });
        }
        m_editItem = item;
        m_editColumn = column;
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        m_editor->ChangeValue(m_owner->GetItemText(Id(item), column));
        PlaceEditor();
        m_editor->Show();
        m_editor->SetFocus();
        m_editor->SelectAll();
    }

    void PlaceEditor() {
        if (!m_editor || !m_editItem || !m_editor->IsShown()) return;
        const int row = RowOf(m_editItem);
        // The edited item has lost its row, for example under a collapsed parent, so there is no
        // cell left to edit.
        if (row < 0) {
            EndEdit(true);
            return;
        }
        int x = m_owner->XOfColumn(m_editColumn);
        int w = m_owner->m_columns[m_editColumn].width;
        // In the main column the field starts after indent and image. For a column at 0 of width
        // 200 with text starting at 38, it gets x 38 and width 162; the floor of 20 applies when
        // little room is left.
        if (m_editColumn == m_owner->m_mainColumn) {
            const int ix = ItemX(m_editItem) + ImageWidth(m_editItem, m_editColumn);
            w -= ix - x;
            x = ix;
        }
        const wxPoint p = CalcScrolledPosition(wxPoint(x, row * m_rowHeight));
        m_editor->SetSize(p.x, p.y, std::max(w, 20), m_rowHeight);
    }

    // Ends the edit with an event in both cases, but stores the text only if the edit was accepted
    // and no handler vetoed it. Calling it with no editor open is harmless.
    void EndEdit(bool cancel) {
        if (!m_editor || !m_editor->IsShown()) return;
        xxTreeListItem* item = m_editItem;
        const int column = m_editColumn;
        const wxString text = m_editor->GetValue();
        // Item and column are copied and the editor hidden before the focus moves and the event
        // goes out. Both can lead back here, and the second call must stop at the first test.
        m_editItem = nullptr;
        m_editor->Hide();
        SetFocus();
        if (!item) return;
        wxTreeEvent end(wxEVT_TREE_END_LABEL_EDIT, m_owner->GetId());
        end.SetEventObject(m_owner);
        end.SetItem(Id(item));
        end.SetInt(column);
        end.SetLabel(text);
        end.SetEditCanceled(cancel);
        m_owner->GetEventHandler()->ProcessEvent(end);
        if (!cancel && end.IsAllowed()) m_owner->SetItemText(Id(item), column, text);
    }

    wxTextCtrl* Editor() const { return m_editor && m_editor->IsShown() ? m_editor : nullptr; }

    // The item the keyboard acts on. It need not be selected: moving with Ctrl held changes this
    // pointer and leaves the selection alone.
    xxTreeListItem* m_current = nullptr;
    // The fixed end of a Shift range; a plain or toggling selection moves it.
    xxTreeListItem* m_anchor = nullptr;
    int m_rowHeight = 18;

private:
    // A parent is added before its children, which gives the order from top to bottom. Children of
    // a collapsed item are left out at every depth.
    void AddRows(xxTreeListItem* item) {
        m_rows.push_back(item);
        if (item->expanded) {
            for (xxTreeListItem* c : item->children) AddRows(c);
        }
    }

    // Includes the margin after the image, as drawing does, so hit tests and the editor agree with
    // the picture. A cell without an image takes no width.
    int ImageWidth(const xxTreeListItem* item, int column) const {
        const int image = CellImage(item, column);
        if (image < 0 || !m_owner->m_imageList) return 0;
        int w = 0, h = 0;
        m_owner->m_imageList->GetSize(image, w, h);
        return w + kMargin;
    }

    // Measures the full text, not the shortened one that may be on screen.
    int TextWidth(const xxTreeListItem* item, int column) {
        if (column < 0 || column >= static_cast<int>(item->texts.size())) return 0;
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        return dc.GetTextExtent(item->texts[column]).x;
    }


    // Falls back step by step: with a normal image of 3 and the others at -1, the item shows 3 in
    // every state. Later tests win, so expanded beats selected, and an image for both states beats
    // either.
    int CellImage(const xxTreeListItem* item, int column) const {
        if (column < 0 || column >= static_cast<int>(item->images.size())) return -1;
        const auto& img = item->images[column];
        int image = img[wxTreeItemIcon_Normal];
        if (item->selected && img[wxTreeItemIcon_Selected] >= 0) image = img[wxTreeItemIcon_Selected];
        if (item->expanded && img[wxTreeItemIcon_Expanded] >= 0) image = img[wxTreeItemIcon_Expanded];
        if (item->expanded && item->selected && img[wxTreeItemIcon_SelectedExpanded] >= 0) {
            image = img[wxTreeItemIcon_SelectedExpanded];
        }
        return image;
    }

    void OnPaint(wxPaintEvent&);
    void DrawRow(wxDC& dc, xxTreeListItem* item, int y, bool focused);

    void OnMouse(wxMouseEvent& event) {
        // The owner's handlers see every mouse event first; what they consume stops here.
        wxMouseEvent offered(event);
        // The copy names the control as its source, so handlers bound there recognise it. Its
        // position is not converted: it stays relative to the scrolled area, without the header
        // height.
        offered.SetEventObject(m_owner);
        offered.SetId(m_owner->GetId());
        if (m_owner->GetEventHandler()->ProcessEvent(offered)) return;
        HandleMouse(event);
    }

    void HandleMouse(wxMouseEvent& event) {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MOTION) ShowCutCellTip(event.GetPosition());
        // The remaining types are skipped so that the toolkit can still act on them, for instance
        // to scroll with the wheel.
        if (type != wxEVT_LEFT_DOWN && type != wxEVT_LEFT_DCLICK && type != wxEVT_RIGHT_DOWN &&
            type != wxEVT_RIGHT_UP) {
            event.Skip();
            return;
        }
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
            // A press elsewhere in the tree accepts the running edit. It comes before the hit test
            // because the end event's handlers may change the tree.
            EndEdit(false);
            SetFocus();
        }
        int flags = 0, column = -1;
        const wxTreeItemId id = HitTest(event.GetPosition(), flags, column);
        xxTreeListItem* item = Item(id);
        if (!item) return;
        if (type == wxEVT_LEFT_DOWN) {
            // A press on the button opens or closes the item without selecting it.
            if (flags & wxTREE_HITTEST_ONITEMBUTTON) {
                m_owner->Toggle(id);
                return;
            }
            // Ctrl toggles the item and keeps the others; Shift extends the range. With both held
            // the range wins, since DoSelect tests it first.
            DoSelect(item, !event.ControlDown(), event.ShiftDown(), event.ControlDown());
        } else if (type == wxEVT_LEFT_DCLICK) {
            // The second press of a fast pair arrives as a double click, so it must toggle here
            // too, or quick clicks on the button would lose every other one.
            if (flags & wxTREE_HITTEST_ONITEMBUTTON) {
                m_owner->Toggle(id);
                return;
            }
            Activate(item, event.GetPosition());
        } else if (type == wxEVT_RIGHT_DOWN) {
            // A right press inside a multiple selection keeps that selection, so a menu can act on
            // all of it. The press sends the right-click event and the release sends the menu
            // event.
            if (!item->selected) DoSelect(item, true, false, false);
            m_current = item;
            SendPointEvent(wxEVT_TREE_ITEM_RIGHT_CLICK, item, event.GetPosition());
        } else {
            SendPointEvent(wxEVT_TREE_ITEM_MENU, item, event.GetPosition());
        }
    }

    // True means that a handler took the event without skipping it; Activate decides by this
    // whether to toggle.
    bool SendPointEvent(wxEventType type, xxTreeListItem* item, const wxPoint& pt) {
        wxTreeEvent ev(type, m_owner->GetId());
        ev.SetEventObject(m_owner);
        ev.SetItem(Id(item));
        ev.SetPoint(pt);
        return m_owner->GetEventHandler()->ProcessEvent(ev);
    }

    // Enter or a double click: the activation event, and when nobody takes it, expand or collapse.
    void Activate(xxTreeListItem* item, const wxPoint& pt) {
        if (!SendPointEvent(wxEVT_TREE_ITEM_ACTIVATED, item, pt) && item->HasChildren()) {
            m_owner->Toggle(Id(item));
        }
    }

    void OnKeyDown(wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_TAB) {
            // This window asked for the navigation keys, so it has to pass the focus on itself or
            // Tab would be stuck here.
            m_owner->Navigate(event.ShiftDown() ? int(wxNavigationKeyEvent::IsBackward) : int(wxNavigationKeyEvent::IsForward));
            return;
        }
        wxTreeEvent key(wxEVT_TREE_KEY_DOWN, m_owner->GetId());
        key.SetEventObject(m_owner);
        key.SetKeyEvent(event);
        // The event carries an invalid id when there is no current item.
        key.SetItem(Id(m_current));
        if (m_owner->GetEventHandler()->ProcessEvent(key)) return;
        HandleKey(event);
    }

    void HandleKey(wxKeyEvent& event) {
        const auto& rows = Rows();
        if (rows.empty()) {
            event.Skip();
            return;
        }
        // Stays -1 without a current item, and the moves below allow for it: Up and Down then go
        // to the first row.
        int row = m_current ? RowOf(m_current) : -1;
        // One row less than fits, so a page move keeps a row of context: a height of 200 with rows
        // of 20 moves by 9.
        const int page = std::max(1, GetClientSize().y / m_rowHeight - 1);
        int target = -1;
        switch (event.GetKeyCode()) {
        case WXK_UP: case WXK_NUMPAD_UP: target = row < 0 ? 0 : std::max(0, row - 1); break;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: target = row < 0 ? 0 : std::min<int>(rows.size() - 1, row + 1); break;
        case WXK_HOME: case WXK_NUMPAD_HOME: target = 0; break;
        case WXK_END: case WXK_NUMPAD_END: target = static_cast<int>(rows.size()) - 1; break;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: target = std::max(0, row - page); break;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: target = std::min<int>(rows.size() - 1, std::max(row, 0) + page); break;
        case WXK_LEFT: case WXK_NUMPAD_LEFT:
            if (!m_current) return;
            // Left closes an open item first and goes to the parent on the next press. For a
            // top-level item under a hidden root the parent has no row, so the target stays -1 and
            // nothing moves.
            if (m_current->expanded && m_current->HasChildren()) {
                m_owner->Collapse(Id(m_current));
            } else if (m_current->parent) {
                target = RowOf(m_current->parent);
            }
            break;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT:
            if (!m_current || !m_current->HasChildren()) return;
            // A closed item is opened first; the next press enters its first child. An open item
            // that only claims to have children gives no target.
            if (!m_current->expanded) {
                m_owner->Expand(Id(m_current));
            } else if (!m_current->children.empty()) {
                target = RowOf(m_current->children.front());
            }
            break;
        case '+': case WXK_ADD: case WXK_NUMPAD_ADD:
            if (m_current) m_owner->Expand(Id(m_current));
            return;
        case '-': case WXK_SUBTRACT: case WXK_NUMPAD_SUBTRACT:
            if (m_current) m_owner->Collapse(Id(m_current));
            return;
        case '*': case WXK_MULTIPLY: case WXK_NUMPAD_MULTIPLY:
            if (m_current) m_owner->ExpandAll(Id(m_current));
            return;
        case WXK_RETURN: case WXK_NUMPAD_ENTER:
            if (m_current) Activate(m_current, wxDefaultPosition);
            return;
        case WXK_SPACE:
            if (m_current) DoSelect(m_current, !event.ControlDown(), false, event.ControlDown());
            return;
        case WXK_F2:
            if (m_current && m_owner->IsColumnEditable(m_owner->m_mainColumn)) StartEdit(m_current, m_owner->m_mainColumn);
            return;
        case 'A':
            // Without Ctrl, or in a single-selection tree, the letter is passed on as ordinary
            // input.
            if (event.ControlDown() && Multiple()) {
                m_owner->SelectAll();
                return;
            }
            event.Skip();
            return;
        default:
            event.Skip();
            return;
        }
        if (target < 0 || target >= static_cast<int>(rows.size())) return;
        xxTreeListItem* item = rows[target];
        // Moves the current item and leaves the selection as it is, so that Ctrl with Space can
        // then toggle a distant item.
        if (event.ControlDown() && Multiple()) {
            m_current = item;  // moves the focus only
            Refresh();
        } else {
            DoSelect(item, true, event.ShiftDown(), false);
        }
        EnsureVisible(item);
    }

public:
    // The whole text of a cell the last paint cut, as the tip over it; none over other cells.
    void ShowCutCellTip(const wxPoint& at) {
        int flags = 0, column = -1;
        const xxTreeListItem* item = Item(HitTest(at, flags, column));
        // Relies on what the last paint recorded, so the text need not be measured on each mouse
        // move.
        const bool cut = item && column >= 0 && size_t(column) < item->texts.size() && m_cutCells.count({item, column}) > 0;
        const wxString tip = cut ? item->texts[size_t(column)] : wxString();
        // Runs on each mouse move, so an unchanged tip is left alone and the toolkit is called
        // only for a new text.
        if (tip == m_tip) return;
        m_tip = tip;
        if (tip.empty())
            UnsetToolTip();
        else
            SetToolTip(tip);
    }
    const wxString& CutCellTip() const { return m_tip; }

private:
    xxTreeListCtrl* m_owner;
    std::vector<xxTreeListItem*> m_rows;
    std::set<std::pair<const xxTreeListItem*, int>> m_cutCells;  // as the last paint drew them
    wxString m_tip;
    bool m_dirty = true;
    wxTextCtrl* m_editor = nullptr;
    xxTreeListItem* m_editItem = nullptr;
    int m_editColumn = 0;
};

int xxTreeListHeaderWindow::Offset() const {
    int x = 0, y = 0;
    // The header is created first and can be asked to paint before the scrolled area exists.
    if (!m_owner->m_main) return 0;
    m_owner->m_main->CalcUnscrolledPosition(0, 0, &x, &y);
    return x;
}

void xxTreeListHeaderWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    const int height = GetClientSize().y;
    int x = -Offset();
    wxRendererNative& renderer = wxRendererNative::Get();
    for (const auto& col : m_owner->m_columns) {
        if (!col.shown) continue;
        wxHeaderButtonParams params;
        params.m_labelText = col.text;
        params.m_labelFont = GetFont();
        params.m_labelAlignment = col.alignment;
        // Header images come from the same list as the item images.
        if (col.image >= 0 && m_owner->m_imageList) params.m_labelBitmap = m_owner->m_imageList->GetBitmap(col.image);
        renderer.DrawHeaderButton(this, dc, wxRect(x, 0, col.width, height), 0, wxHDR_SORT_ICON_NONE, &params);
        x += col.width;
    }
    const int rest = GetClientSize().x - x;
    // An empty button covers the strip to the right of the last column.
    if (rest > 0) renderer.DrawHeaderButton(this, dc, wxRect(x, 0, rest, height), 0);
}

void xxTreeListMainWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Fetched before the DC is prepared: a rebuild changes the virtual size and may scroll, and
    // the origin has to match the final position.
    const auto& rows = Rows();
    // Shifts the origin by the scroll offset, so rows below are drawn at row number times row
    // height.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    int ux, uy;
    CalcUnscrolledPosition(0, 0, &ux, &uy);
    // Limits drawing to rows that touch the window. Scrolled to 45 with rows of 20 and a height of
    // 100, it draws rows 2 to 7, the partly visible ones included.
    const int first = std::max(0, uy / m_rowHeight);
    const int last = std::min<int>(rows.size(), (uy + GetClientSize().y) / m_rowHeight + 1);
    const bool focused = HasFocus();
    // Can be emptied on a partial repaint too, because the loop goes through all rows in view and
    // records the shortened cells again.
    m_cutCells.clear();
    for (int r = first; r < last; ++r) DrawRow(dc, rows[r], r * m_rowHeight, focused);
}

void xxTreeListMainWindow::DrawRow(wxDC& dc, xxTreeListItem* item, int y, bool focused) {
    const int total = m_owner->TotalWidth();
    // Reaches the right edge of the window even when the columns end earlier or the view is
    // scrolled sideways.
    const int width = std::max(total, GetClientSize().x + CalcUnscrolledPosition(wxPoint(0, 0)).x);
    wxRendererNative& renderer = wxRendererNative::Get();
    const int mainX = m_owner->XOfColumn(m_owner->m_mainColumn);
    const int itemX = ItemX(item);

    if (item->selected) {
        int flags = wxCONTROL_SELECTED | (focused ? int(wxCONTROL_FOCUSED) : 0);
        wxRect sel(0, y, width, m_rowHeight);
        // Without the full-row flag the highlight begins at the item's image and ends with the
        // main column.
        if (!m_owner->HasFlag(wxTR_FULL_ROW_HIGHLIGHT)) {
            sel.x = itemX;
            sel.width = std::max(0, mainX + m_owner->GetColumnWidth(m_owner->m_mainColumn) - itemX);
        }
        renderer.DrawItemSelectionRect(this, dc, sel, flags);
    } else if (item == m_current && focused) {
        renderer.DrawFocusRect(this, dc, wxRect(0, y, total, m_rowHeight));
    }
    if (m_owner->HasFlag(wxTR_ROW_LINES)) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT)));
        dc.DrawLine(0, y + m_rowHeight - 1, width, y + m_rowHeight - 1);
    }

    // A disabled control overrides the item's own colour, which in turn overrides the window's.
    const wxColour normalText = !m_owner->IsEnabled()        ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                : item->textColour.IsOk() ? item->textColour
                                                          : GetForegroundColour();
    const wxColour text = item->selected && focused ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT) : normalText;
    dc.SetFont(GetFont());
    dc.SetTextForeground(text);

    int x = 0;
    for (int c = 0; c < m_owner->GetColumnCount(); ++c) {
        const auto& col = m_owner->m_columns[c];
        if (!col.shown) continue;
        // Confines drawing to the cell and is lifted at the end of each pass, so deep indents or
        // wide images do not spill into the next column.
        wxDCClipper clip(dc, wxRect(x, y, col.width, m_rowHeight));
        int cellX = x + kMargin;
        int cellW = col.width - 2 * kMargin;
        if (c == m_owner->m_mainColumn) {
            const int depth = VisibleDepth(item);
            const bool lines = !m_owner->HasFlag(wxTR_NO_LINES);
            const int mid = y + m_rowHeight / 2;
            if (lines && (depth > 0 || m_owner->HasFlag(wxTR_LINES_AT_ROOT))) {
                dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT), 1, wxPENSTYLE_DOT));
                const int cx = itemX - kIndent / 2;
                const bool hasNext = item->parent && item->IndexInParent() + 1 < item->parent->children.size();
                // Something lies above the item if it has a visible parent or an earlier sibling.
                // Only the topmost item of the tree starts its line at the middle of the row.
                const bool hasPrev = item->depth > (HideRoot() ? 1 : 0) || (item->parent && item->IndexInParent() > 0);
                // The vertical part joins the neighbours: a middle child gets the full height, a
                // last child stops halfway and forms a corner.
                dc.DrawLine(cx, hasPrev ? y : mid, cx, hasNext ? y + m_rowHeight : mid);
                dc.DrawLine(cx, mid, itemX - 2, mid);
                const xxTreeListItem* a = item->parent;
                // Continues the lines of ancestors that have a later sibling, moving one level
                // left per step. For an item of depth 2 with the main column at 0, its own line is
                // at 47, the parent's at 29 and the top level's at 11.
                for (int level = depth - 1; a && level >= 0; --level, a = a->parent) {
                    if (a->parent && a->IndexInParent() + 1 < a->parent->children.size()) {
                        const int ax = mainX + kMargin + level * kIndent + kIndent / 2;
                        if (level > 0 || m_owner->HasFlag(wxTR_LINES_AT_ROOT)) dc.DrawLine(ax, y, ax, y + m_rowHeight);
                    }
                }
            }
            if (HasButtons() && item->HasChildren()) {
                // Centred in the 18-pixel step before the item, which leaves 3 pixels on either
                // side.
                const int bs = 12;
                renderer.DrawTreeItemButton(this, dc, wxRect(itemX - kIndent + (kIndent - bs) / 2, mid - bs / 2, bs, bs),
                                            item->expanded ? int(wxCONTROL_EXPANDED) : 0);
            }
            // Takes the indent off the cell's width. The result can fall below zero in a narrow
            // column, so it is clamped before the text is drawn.
            cellW -= itemX - cellX;
            cellX = itemX;
        }
        const int image = CellImage(item, c);
        // The upper bound is tested because images are stored as plain numbers and the list may
        // hold fewer.
        if (image >= 0 && m_owner->m_imageList && image < m_owner->m_imageList->GetImageCount()) {
            int iw = 0, ih = 0;
            m_owner->m_imageList->GetSize(image, iw, ih);
            int ix = cellX;
            // An image alone in a cell is centred when asked, or when the column is too narrow
            // for the margins (the check marks of a 16-pixel column).
            if (c != m_owner->m_mainColumn && item->texts[c].empty() &&
                ((col.alignment & wxALIGN_CENTER_HORIZONTAL) || col.width < iw + 2 * kMargin)) {
                ix = x + std::max(0, (col.width - iw) / 2);
            }
            m_owner->m_imageList->Draw(image, dc, ix, y + (m_rowHeight - ih) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            cellX += iw + kMargin;
            cellW -= iw + kMargin;
        }
        if (c < static_cast<int>(item->texts.size()) && !item->texts[c].empty()) {
            wxRect textRect(cellX, y, std::max(cellW, 0), m_rowHeight);
            int align = wxALIGN_CENTER_VERTICAL;
            if (col.alignment & wxALIGN_RIGHT) {
                align |= wxALIGN_RIGHT;
            } else if (col.alignment & wxALIGN_CENTER_HORIZONTAL) {
                align |= wxALIGN_CENTER_HORIZONTAL;
            }
            // A text wider than its cell ends in an ellipsis rather than running into the next.
            const wxString shown = wxControl::Ellipsize(item->texts[c], dc, wxELLIPSIZE_END, textRect.width);
            if (shown != item->texts[c]) m_cutCells.insert({item, c});
            dc.DrawLabel(shown, textRect, align);
        }
        x += col.width;
    }
}

// ---------------------------------------------------------------------------------------------
// The control

wxIMPLEMENT_DYNAMIC_CLASS(xxTreeListCtrl, wxControl);

xxTreeListCtrl::xxTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator, const wxString& name) {
    Create(parent, id, pos, size, style, validator, name);
}

// After a failed return the child windows do not exist. Methods that can run before creation test
// m_main for that reason.
bool xxTreeListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                            const wxValidator& validator, const wxString& name) {
    // The themed border is a default and gives way to one named in the style.
    long border = style & wxBORDER_MASK;
    if (!border) border = wxBORDER_THEME;
    if (!wxControl::Create(parent, id, pos, size, (style & ~wxBORDER_MASK) | border, validator, name)) return false;
    // The header comes first because scrolling the other window refreshes it. Its native height
    // can be asked for only once it exists.
    m_header = new xxTreeListHeaderWindow(this);
    m_main = new xxTreeListMainWindow(this);
    m_headerHeight = wxRendererNative::Get().GetHeaderButtonHeight(m_header);
    Bind(wxEVT_SIZE, &xxTreeListCtrl::OnSize, this);
    DoLayout();
    return true;
}

xxTreeListCtrl::~xxTreeListCtrl() {
    // Silences SendTreeEvent and Changed, so no handler is called and no repaint is requested for
    // a control that is half gone.
    m_destroying = true;
    // The child windows are still alive here, so Forget can clear their pointers before the items
    // are freed. The root is then reset so that nothing finds the freed tree.
    if (m_root) DeleteItem(m_root, false);
    m_root = nullptr;
    if (m_ownsImageList) delete m_imageList;
}

void xxTreeListCtrl::DoLayout() {
    if (!m_main) return;
    const wxSize client = GetClientSize();
    m_header->SetSize(0, 0, client.x, m_headerHeight);
    // The height is clamped, as the control can be lower than its header.
    m_main->SetSize(0, m_headerHeight, client.x, std::max(0, client.y - m_headerHeight));
}

void xxTreeListCtrl::OnSize(wxSizeEvent& event) {
    DoLayout();
    event.Skip();
}

wxSize xxTreeListCtrl::DoGetBestSize() const { return wxSize(std::max(TotalWidth(), 100), 150); }

// The common last step of methods that change columns or items. It marks the rows stale without
// rebuilding them, so filling a large tree stays cheap.
void xxTreeListCtrl::Changed() {
    if (!m_main || m_destroying) return;
    m_main->MarkDirty();
    m_header->Refresh();
}

// The two child windows cover the control, so refreshing only the control would show no change.
// They are refreshed whole, whatever rectangle is given.
void xxTreeListCtrl::Refresh(bool eraseBackground, const wxRect* rect) {
    wxControl::Refresh(eraseBackground, rect);
    if (m_main) {
        m_main->Refresh(eraseBackground);
        m_header->Refresh(eraseBackground);
    }
}

bool xxTreeListCtrl::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    Refresh();  // a disabled tree draws its texts grey
    return changed;
}

void xxTreeListCtrl::SetWindowStyleFlag(long style) {
    wxControl::SetWindowStyleFlag(style);
    // Styles are read at the moment of use, but hiding the root changes which rows exist, so the
    // row list is marked stale.
    Changed();
}

bool xxTreeListCtrl::SetFont(const wxFont& font) {
    if (!wxControl::SetFont(font)) return false;
    if (m_main) {
        m_main->SetFont(font);
        m_header->SetFont(font);
        // Must follow the scrolled area's SetFont, because it measures with that window's font.
        m_main->UpdateRowHeight();
        Changed();
    }
    return true;
}

bool xxTreeListCtrl::SetBackgroundColour(const wxColour& colour) {
    if (!wxControl::SetBackgroundColour(colour)) return false;
    if (m_main) m_main->SetBackgroundColour(colour);
    return true;
}

bool xxTreeListCtrl::SetForegroundColour(const wxColour& colour) {
    if (!wxControl::SetForegroundColour(colour)) return false;
    if (m_main) m_main->SetForegroundColour(colour);
    return true;
}

// Keys are handled in the scrolled area, so the focus belongs there and not on the control around
// it.
void xxTreeListCtrl::SetFocus() {
    if (m_main) {
        m_main->SetFocus();
    } else {
        wxControl::SetFocus();
    }
}

wxWindow* xxTreeListCtrl::GetMainWindow() const { return m_main; }
int xxTreeListCtrl::GetRowHeight() const { return m_main ? m_main->m_rowHeight : 0; }

void xxTreeListCtrl::SetImageList(wxImageList* imageList) {
    // Only a list given through AssignImageList is deleted; one set through this method stays with
    // the caller.
    if (m_ownsImageList) delete m_imageList;
    m_imageList = imageList;
    m_ownsImageList = false;
    // The images take part in the row height.
    if (m_main) m_main->UpdateRowHeight();
    Changed();
}

void xxTreeListCtrl::AssignImageList(wxImageList* imageList) {
    SetImageList(imageList);
    // Set after the call, because SetImageList clears the flag.
    m_ownsImageList = true;
}

// Columns ---------------------------------------------------------------------------------------

void xxTreeListCtrl::AddColumn(const wxString& text, int width, int alignment, int image, bool shown, bool editable) {
    m_columns.push_back(Column{text, width, alignment, image, shown, editable});
    Changed();
}

void xxTreeListCtrl::RemoveColumn(int column) {
    if (column < 0 || column >= GetColumnCount()) return;
    m_columns.erase(m_columns.begin() + column);
    // Drops the matching cell from each item, collapsed ones included; otherwise the texts of
    // later columns would appear one column too far right. An explicit stack replaces recursion,
    // so depth is no concern.
    std::vector<xxTreeListItem*> stack;
    if (m_root) stack.push_back(m_root);
    while (!stack.empty()) {
        xxTreeListItem* item = stack.back();
        stack.pop_back();
        if (column < static_cast<int>(item->texts.size())) item->texts.erase(item->texts.begin() + column);
        if (column < static_cast<int>(item->images.size())) item->images.erase(item->images.begin() + column);
        stack.insert(stack.end(), item->children.begin(), item->children.end());
    }
    if (m_mainColumn >= GetColumnCount()) m_mainColumn = std::max(0, GetColumnCount() - 1);
    Changed();
}

wxString xxTreeListCtrl::GetColumnText(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[column].text : wxString();
}

int xxTreeListCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? m_columns[column].width : 0;
}

void xxTreeListCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return;
    m_columns[column].width = width;
    Changed();
}

bool xxTreeListCtrl::IsColumnEditable(int column) const {
    return column >= 0 && column < GetColumnCount() && m_columns[column].editable;
}

void xxTreeListCtrl::SetColumnEditable(int column, bool editable) {
    // Needs no redraw, since this setting is not drawn.
    if (column >= 0 && column < GetColumnCount()) m_columns[column].editable = editable;
}

// Hidden columns take no space: with widths 100, 50 (hidden) and 80, column 2 starts at 100 and
// the total is 180. An index past the end gives the total, which TotalWidth uses.
int xxTreeListCtrl::XOfColumn(int column) const {
    int x = 0;
    for (int c = 0; c < column && c < GetColumnCount(); ++c) {
        if (m_columns[c].shown) x += m_columns[c].width;
    }
    return x;
}

int xxTreeListCtrl::TotalWidth() const { return XOfColumn(GetColumnCount()); }

// Items -----------------------------------------------------------------------------------------

xxTreeListItem* xxTreeListCtrl::DoInsert(const wxTreeItemId& parentId, size_t before, const wxString& text, int image,
                                         int selImage, wxTreeItemData* data) {
    auto* item = new xxTreeListItem;
    // The main column's cell must exist even if items are added before columns: with no columns
    // and main column 0 there is still one cell.
    const size_t columns = std::max<size_t>(m_columns.size(), static_cast<size_t>(m_mainColumn) + 1);
    item->texts.resize(columns);
    item->images.resize(columns);
    // resize fills with zeros, and 0 is a real image, so the slots are set to -1 for none.
    for (auto& img : item->images) img.fill(-1);
    item->texts[m_mainColumn] = text;
    item->images[m_mainColumn][wxTreeItemIcon_Normal] = image;
    item->images[m_mainColumn][wxTreeItemIcon_Selected] = selImage;
    item->data = data;
    if (data) data->SetId(Id(item));
    if (xxTreeListItem* parent = Item(parentId)) {
        item->parent = parent;
        item->depth = parent->depth + 1;
        // A position past the end appends: 99 among three children becomes 3. Without a parent the
        // item stays unlinked, which is how AddRoot uses it.
        before = std::min(before, parent->children.size());
        parent->children.insert(parent->children.begin() + before, item);
    }
    Changed();
    return item;
}

wxTreeItemId xxTreeListCtrl::AddRoot(const wxString& text, int image, int selImage, wxTreeItemData* data) {
    if (m_root) {
        // The tree takes over data in any case, so it is freed when no item is made. The caller
        // must not use it after an invalid id comes back; AppendItem and InsertItem follow the
        // same rule.
        delete data;
        return wxTreeItemId();  // one root only, as the toolkit's trees
    }
    m_root = DoInsert(wxTreeItemId(), 0, text, image, selImage, data);
    if (HasFlag(wxTR_HIDE_ROOT)) m_root->expanded = true;
    return Id(m_root);
}

wxTreeItemId xxTreeListCtrl::AppendItem(const wxTreeItemId& parent, const wxString& text, int image, int selImage,
                                        wxTreeItemData* data) {
    if (!Item(parent)) {
        delete data;
        return wxTreeItemId();
    }
    return Id(DoInsert(parent, Item(parent)->children.size(), text, image, selImage, data));
}

wxTreeItemId xxTreeListCtrl::PrependItem(const wxTreeItemId& parent, const wxString& text, int image, int selImage,
                                         wxTreeItemData* data) {
    return InsertItem(parent, 0, text, image, selImage, data);
}

wxTreeItemId xxTreeListCtrl::InsertItem(const wxTreeItemId& parent, size_t before, const wxString& text, int image,
                                        int selImage, wxTreeItemData* data) {
    if (!Item(parent)) {
        delete data;
        return wxTreeItemId();
    }
    return Id(DoInsert(parent, before, text, image, selImage, data));
}

void xxTreeListCtrl::SendDeleteEvents(xxTreeListItem* item) {
    // Children are reported before their parent, and nothing is freed until the whole subtree has
    // been reported, so handlers can still read the items.
    for (xxTreeListItem* c : item->children) SendDeleteEvents(c);
    SendTreeEvent(wxEVT_TREE_DELETE_ITEM, item);
}

// Does not unlink the item: the caller must already have taken it out of its parent's list or
// reset the root. The order is events, then Forget, then freeing, because the first two need
// intact items.
void xxTreeListCtrl::DeleteItem(xxTreeListItem* item, bool notify) {
    if (notify) SendDeleteEvents(item);
    if (m_main) m_main->Forget(item);
    std::vector<xxTreeListItem*> stack{item};
    while (!stack.empty()) {
        xxTreeListItem* it = stack.back();
        stack.pop_back();
        // The children are put on the stack before their parent is freed, as the list goes with
        // it.
        stack.insert(stack.end(), it->children.begin(), it->children.end());
        delete it->data;
        delete it;
    }
}

void xxTreeListCtrl::Delete(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    // The edit is closed while the item is still part of the tree, so the end event refers to a
    // valid item.
    if (m_main) m_main->EndEdit(true);
    if (item == m_root) {
        DeleteRoot();
        return;
    }
    xxTreeListItem* parent = item->parent;
    parent->children.erase(parent->children.begin() + item->IndexInParent());
    DeleteItem(item, true);
    Changed();
}

void xxTreeListCtrl::DeleteChildren(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    if (m_main) m_main->EndEdit(true);
    std::vector<xxTreeListItem*> children;
    // The list is emptied before the events go out, so a handler finds the parent without children
    // and not with some that are about to be freed.
    children.swap(item->children);
    for (xxTreeListItem* c : children) DeleteItem(c, true);
    Changed();
}

void xxTreeListCtrl::DeleteRoot() {
    if (!m_root) return;
    if (m_main) m_main->EndEdit(true);
    xxTreeListItem* root = m_root;
    // Reset first, so delete handlers that ask for the root get an invalid id.
    m_root = nullptr;
    DeleteItem(root, true);
    Changed();
}

// A hidden root is counted as well.
size_t xxTreeListCtrl::GetCount() const { return m_root ? 1 + GetChildrenCount(Id(m_root), true) : 0; }

size_t xxTreeListCtrl::GetChildrenCount(const wxTreeItemId& id, bool recursively) const {
    const xxTreeListItem* item = Item(id);
    if (!item) return 0;
    size_t count = item->children.size();
    if (recursively) {
        for (const xxTreeListItem* c : item->children) count += GetChildrenCount(Id(const_cast<xxTreeListItem*>(c)), true);
    }
    return count;
}

wxString xxTreeListCtrl::GetItemText(const wxTreeItemId& id, int column) const {
    const xxTreeListItem* item = Item(id);
    if (!item || column < 0 || column >= static_cast<int>(item->texts.size())) return wxString();
    return item->texts[column];
}

void xxTreeListCtrl::SetItemText(const wxTreeItemId& id, int column, const wxString& text) {
    xxTreeListItem* item = Item(id);
    if (!item || column < 0) return;
    // A column beyond the item's cells grows both lists, keeping their lengths equal. New image
    // slots hold -1 and so draw nothing.
    if (column >= static_cast<int>(item->texts.size())) {
        item->texts.resize(column + 1);
        item->images.resize(column + 1, {-1, -1, -1, -1});
    }
    item->texts[column] = text;
    Changed();
}

int xxTreeListCtrl::GetItemImage(const wxTreeItemId& id, int column, wxTreeItemIcon which) const {
    const xxTreeListItem* item = Item(id);
    if (!item || column < 0 || column >= static_cast<int>(item->images.size()) || which < 0 || which >= wxTreeItemIcon_Max) {
        return -1;
    }
    return item->images[column][which];
}

void xxTreeListCtrl::SetItemImage(const wxTreeItemId& id, int column, int image, wxTreeItemIcon which) {
    xxTreeListItem* item = Item(id);
    if (!item || column < 0 || which < 0 || which >= wxTreeItemIcon_Max) return;
    if (column >= static_cast<int>(item->images.size())) {
        item->texts.resize(column + 1);
        item->images.resize(column + 1, {-1, -1, -1, -1});
    }
    item->images[column][which] = image;
    // Redraw only the item's row (the check trees set images one by one); while the rows are
    // still to be laid out after other changes, a full redraw is due anyway.
    if (!m_main) return;
    wxRect rect;
    // The row list must not be asked for in this state: it would be rebuilt for each image set
    // while a tree is being filled.
    if (m_main->IsDirty()) {
        m_main->Refresh();
    } else if (GetBoundingRect(id, rect)) {
        // The rectangle is relative to the control, while the scrolled area starts below the
        // header.
        rect.y -= m_headerHeight;
        m_main->RefreshRect(rect);
    }
}

wxTreeItemData* xxTreeListCtrl::GetItemData(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item ? item->data : nullptr;
}

void xxTreeListCtrl::SetItemData(const wxTreeItemId& id, wxTreeItemData* data) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    // Setting the same object again must not free it.
    if (item->data != data) delete item->data;
    item->data = data;
    if (data) data->SetId(id);
}

void* xxTreeListCtrl::GetItemPointer(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item ? item->pointer : nullptr;
}

void xxTreeListCtrl::SetItemPointer(const wxTreeItemId& id, void* pointer) {
    // No redraw and no freeing: the pointer is stored for the caller alone.
    if (xxTreeListItem* item = Item(id)) item->pointer = pointer;
}

void xxTreeListCtrl::SetItemTextColour(const wxTreeItemId& id, const wxColour& colour) {
    if (xxTreeListItem* item = Item(id)) {
        item->textColour = colour;
        Changed();
    }
}

wxColour xxTreeListCtrl::GetItemTextColour(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item ? item->textColour : wxColour();
}

void xxTreeListCtrl::SetItemHasChildren(const wxTreeItemId& id, bool has) {
    if (xxTreeListItem* item = Item(id)) {
        item->hasPlus = has;
        Changed();
    }
}

bool xxTreeListCtrl::ItemHasChildren(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item && item->HasChildren();
}

// Walking ---------------------------------------------------------------------------------------

wxTreeItemId xxTreeListCtrl::GetRootItem() const { return Id(m_root); }

wxTreeItemId xxTreeListCtrl::GetItemParent(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item ? Id(item->parent) : wxTreeItemId();
}

wxTreeItemId xxTreeListCtrl::GetFirstChild(const wxTreeItemId& id, wxTreeItemIdValue& cookie) const {
    // The cookie is the index of the next child, so no iterator has to be kept. With three
    // children it goes 0, 1, 2, 3, and the call made at 3 returns an invalid id. Adding or
    // removing children during the walk shifts the indexes.
    cookie = reinterpret_cast<wxTreeItemIdValue>(static_cast<intptr_t>(0));
    return GetNextChild(id, cookie);
}

wxTreeItemId xxTreeListCtrl::GetNextChild(const wxTreeItemId& id, wxTreeItemIdValue& cookie) const {
    const xxTreeListItem* item = Item(id);
    if (!item) return wxTreeItemId();
    const auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(cookie));
    if (index >= item->children.size()) return wxTreeItemId();
    cookie = reinterpret_cast<wxTreeItemIdValue>(static_cast<intptr_t>(index + 1));
    return Id(item->children[index]);
}

wxTreeItemId xxTreeListCtrl::GetLastChild(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item && !item->children.empty() ? Id(item->children.back()) : wxTreeItemId();
}

// Finds the item among its siblings again on each call; GetNextChild is the cheaper way through a
// long list.
wxTreeItemId xxTreeListCtrl::GetNextSibling(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    if (!item || !item->parent) return wxTreeItemId();
    const size_t i = item->IndexInParent() + 1;
    return i < item->parent->children.size() ? Id(item->parent->children[i]) : wxTreeItemId();
}

wxTreeItemId xxTreeListCtrl::GetPrevSibling(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    if (!item || !item->parent) return wxTreeItemId();
    const size_t i = item->IndexInParent();
    return i > 0 ? Id(item->parent->children[i - 1]) : wxTreeItemId();
}

// Steps through the whole tree, collapsed parts included: first child, else next sibling, else the
// next sibling of the nearest ancestor that has one. The selection methods use it from the root.
wxTreeItemId xxTreeListCtrl::GetNext(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    if (!item) return wxTreeItemId();
    if (!item->children.empty()) return Id(item->children.front());
    for (const xxTreeListItem* p = item; p; p = p->parent) {
        const wxTreeItemId next = GetNextSibling(Id(const_cast<xxTreeListItem*>(p)));
        if (next.IsOk()) return next;
    }
    return wxTreeItemId();
}

wxTreeItemId xxTreeListCtrl::GetFirstVisibleItem() const {
    if (!m_main) return wxTreeItemId();
    const auto& rows = m_main->Rows();
    return rows.empty() ? wxTreeItemId() : Id(rows.front());
}

wxTreeItemId xxTreeListCtrl::GetNextVisible(const wxTreeItemId& id) const {
    if (!m_main || !Item(id)) return wxTreeItemId();
    // RowOf brings the row list up to date, so the list read next matches the index. An item
    // without a row gives an invalid id.
    const int row = m_main->RowOf(Item(id));
    const auto& rows = m_main->Rows();
    return row >= 0 && row + 1 < static_cast<int>(rows.size()) ? Id(rows[row + 1]) : wxTreeItemId();
}

// Expanding -------------------------------------------------------------------------------------

bool xxTreeListCtrl::SendTreeEvent(wxEventType type, xxTreeListItem* item, bool* vetoed) {
    // Returns without touching vetoed, so callers set it to false beforehand.
    if (m_destroying) return false;
    wxTreeEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetItem(Id(item));
    const bool processed = GetEventHandler()->ProcessEvent(event);
    if (vetoed) *vetoed = !event.IsAllowed();
    return processed;
}

bool xxTreeListCtrl::IsExpanded(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item && item->expanded;
}

void xxTreeListCtrl::Expand(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item || item->expanded) return;
    bool vetoed = false;
    // Sent while the item is still closed, so a handler can add the children or veto. The rows are
    // collected later and include what it added.
    SendTreeEvent(wxEVT_TREE_ITEM_EXPANDING, item, &vetoed);
    if (vetoed) return;
    item->expanded = true;
    Changed();
    SendTreeEvent(wxEVT_TREE_ITEM_EXPANDED, item);
}

void xxTreeListCtrl::Collapse(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item || !item->expanded) return;
    // A hidden root has no button to open it again.
    if (item == m_root && HasFlag(wxTR_HIDE_ROOT)) return;
    bool vetoed = false;
    SendTreeEvent(wxEVT_TREE_ITEM_COLLAPSING, item, &vetoed);
    if (vetoed) return;
    item->expanded = false;
    // The current item must stay on a shown row.
    if (m_main) {
        // If the current item lies anywhere below, the collapsed item takes its place, so the
        // keyboard goes on from a visible row. The selected marks are not moved.
        for (xxTreeListItem* p = m_main->m_current; p; p = p->parent) {
            if (p->parent == item) {
                m_main->m_current = item;
                break;
            }
        }
        m_main->EndEdit(true);
    }
    Changed();
    SendTreeEvent(wxEVT_TREE_ITEM_COLLAPSED, item);
}

void xxTreeListCtrl::Toggle(const wxTreeItemId& id) {
    if (IsExpanded(id)) {
        Collapse(id);
    } else {
        Expand(id);
    }
}

void xxTreeListCtrl::ExpandAll(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    Expand(id);
    // The children are read after Expand, so those added by an expanding handler are opened as
    // well. A veto stops the item itself, not the items below it.
    for (xxTreeListItem* c : item->children) ExpandAll(Id(c));
}

void xxTreeListCtrl::EnsureVisible(const wxTreeItemId& id) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    // Opens the ancestors from the nearest upwards. If a handler vetoes one of them, the item has
    // no row and the scroll does nothing.
    for (xxTreeListItem* p = item->parent; p; p = p->parent) Expand(Id(p));
    ScrollTo(id);
}

void xxTreeListCtrl::ScrollTo(const wxTreeItemId& id) {
    if (m_main && Item(id)) m_main->EnsureVisible(Item(id));
}

// Selection -------------------------------------------------------------------------------------

wxTreeItemId xxTreeListCtrl::GetSelection() const {
    if (!m_main) return wxTreeItemId();
    // The current item is preferred; otherwise the first selected one in tree order is returned,
    // which matters when several are selected.
    if (m_main->m_current && m_main->m_current->selected) return Id(m_main->m_current);
    for (wxTreeItemId id = GetRootItem(); id.IsOk(); id = GetNext(id)) {
        if (Item(id)->selected) return id;
    }
    return wxTreeItemId();
}

size_t xxTreeListCtrl::GetSelections(wxArrayTreeItemIds& items) const {
    items.clear();
    for (wxTreeItemId id = GetRootItem(); id.IsOk(); id = GetNext(id)) {
        if (Item(id)->selected) items.push_back(id);
    }
    return items.size();
}

void xxTreeListCtrl::SelectItem(const wxTreeItemId& id, const wxTreeItemId& last, bool unselectOthers) {
    xxTreeListItem* item = Item(id);
    if (!item || !m_main) return;
    if (last.IsOk() && HasFlag(wxTR_MULTIPLE)) {
        // DoSelect measures its range from the anchor, so the first item has to be the anchor
        // before the last one is passed in.
        m_main->m_anchor = item;
        m_main->DoSelect(Item(last), true, true, false);
        return;
    }
    m_main->DoSelect(item, unselectOthers, false, false);
}

void xxTreeListCtrl::SelectAll() {
    if (!m_root || !m_main) return;
    if (!HasFlag(wxTR_MULTIPLE)) return;
    // Includes items under collapsed parents. One changed event is sent for the whole operation,
    // with no changing event before it, so it cannot be vetoed.
    for (wxTreeItemId id = GetRootItem(); id.IsOk(); id = GetNext(id)) {
        if (Item(id) == m_root && HasFlag(wxTR_HIDE_ROOT)) continue;
        Item(id)->selected = true;
    }
    m_main->Refresh();
    wxTreeEvent changed(wxEVT_TREE_SEL_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.SetItem(GetSelection());
    GetEventHandler()->ProcessEvent(changed);
}

void xxTreeListCtrl::UnselectAll() {
    if (!m_main) return;
    // Sends no selection event, and neither does Unselect; the current item and the anchor stay as
    // they are.
    m_main->ClearSelection();
    m_main->Refresh();
}

void xxTreeListCtrl::Unselect(const wxTreeItemId& id) {
    if (xxTreeListItem* item = Item(id)) {
        item->selected = false;
        if (m_main) m_main->Refresh();
    }
}

bool xxTreeListCtrl::IsSelected(const wxTreeItemId& id) const {
    const xxTreeListItem* item = Item(id);
    return item && item->selected;
}

// Geometry --------------------------------------------------------------------------------------

wxTreeItemId xxTreeListCtrl::HitTest(const wxPoint& point, int& flags, int& column) const {
    flags = 0;
    column = -1;
    if (!m_main) return wxTreeItemId();
    // Points here are relative to the whole control, so the header height is taken off for the
    // scrolled area.
    return m_main->HitTest(wxPoint(point.x, point.y - m_headerHeight), flags, column);
}

wxString xxTreeListCtrl::GetCutCellTip() const { return m_main ? m_main->CutCellTip() : wxString(); }

bool xxTreeListCtrl::GetBoundingRect(const wxTreeItemId& id, wxRect& rect, int column) const {
    xxTreeListItem* item = Item(id);
    if (!item || !m_main || !m_main->RowRect(item, rect)) return false;
    // A column outside the list, such as -1, leaves the rectangle covering the whole row. A hidden
    // column gives width 0 and still returns true.
    if (column >= 0 && column < GetColumnCount()) {
        rect.x += XOfColumn(column);
        rect.width = m_columns[column].shown ? m_columns[column].width : 0;
    }
    return true;
}

// Editing and sorting ---------------------------------------------------------------------------

void xxTreeListCtrl::EditLabel(const wxTreeItemId& id, int column) {
    if (m_main) m_main->StartEdit(Item(id), column);
}

void xxTreeListCtrl::EndEditLabel(bool cancel) {
    if (m_main) m_main->EndEdit(cancel);
}

wxWindow* xxTreeListCtrl::GetEditControl() const { return m_main ? m_main->Editor() : nullptr; }

int xxTreeListCtrl::OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2, int column) {
    // Compares by character value and case, so "Zeta" sorts before "alpha" and "10" before "9".
    return GetItemText(item1, column).Cmp(GetItemText(item2, column));
}

void xxTreeListCtrl::SortChildren(const wxTreeItemId& id, int column, bool reverseOrder) {
    xxTreeListItem* item = Item(id);
    if (!item) return;
    if (column < 0) column = m_mainColumn;
    // Sorts the direct children only. Items that compare equal keep their order in both
    // directions, so sorting by one column and then another keeps the first order within ties. Ids
    // stay valid, since only pointers change places.
    std::stable_sort(item->children.begin(), item->children.end(), [&](xxTreeListItem* a, xxTreeListItem* b) {
        const int c = OnCompareItems(Id(a), Id(b), column);
        return reverseOrder ? c > 0 : c < 0;
    });
    Changed();
}
