/*
 * A tree with a check mark column, where a mark is simply the image index of the cell, so no
 * separate state is stored. A left press on the mark or the space bar leads to ToggleCheck, which
 * changes the item and then brings the other level in line: a top-level item passes its new mark
 * down to its children, and a child has its parent's mark worked out again. The constructor
 * installs the mark images first, since the states are indexes into that list.
 */
#include "controls/StatTreeCtrl.h"

#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>

wxBEGIN_EVENT_TABLE(CStatTreeCtrl, xxTreeListCtrl)
    EVT_MOUSE_EVENTS(CStatTreeCtrl::OnMouseEvent)
    EVT_TREE_KEY_DOWN(wxID_ANY, CStatTreeCtrl::OnTreeKeyDown)
wxEND_EVENT_TABLE()

namespace {

// A missing file must not shift the indexes behind it: a blank image takes its place.
wxBitmap LoadCheckImage(const wxString& name) {
    const wxString path = platform::ImagePath(name);
    wxBitmap bitmap;
    if (wxFileName::FileExists(path)) {
        wxImage image(path, wxBITMAP_TYPE_ANY);
        if (image.IsOk()) {
            if (image.GetWidth() != 16 || image.GetHeight() != 16) image.Rescale(16, 16);
            bitmap = wxBitmap(image);
        }
    }
    // Covers both a file that is absent and one that exists but can't be decoded.
    if (!bitmap.IsOk()) {
        wxImage blank(16, 16);
        blank.SetRGB(wxRect(0, 0, 16, 16), 255, 255, 255);
        bitmap = wxBitmap(blank);
    }
    return bitmap;
}

}  // namespace

CStatTreeCtrl::CStatTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : xxTreeListCtrl(parent, id, pos, size, style, wxDefaultValidator) {
    auto* images = new wxImageList(16, 16, true, 1);
    // The order matters: the State constants are passed to SetItemImage as indexes into this list,
    // so neither can be reordered alone.
    for (const char* name : {"CheckD.BMP", "UnCheck.BMP", "Check.bmp"}) images->Add(LoadCheckImage(name));
    AssignImageList(images);
}

CStatTreeCtrl::~CStatTreeCtrl() = default;

void CStatTreeCtrl::ReportInvalidState() {
    ui::Ui().MessageBox(_("assert: invalid state."), "Message", wxOK | wxCENTRE, nullptr);
}

void CStatTreeCtrl::OnMouseEvent(wxMouseEvent& event) {
    // Mouse positions arrive in the item area's coordinates; the hit test wants ours.
    wxPoint pt = event.GetPosition();
    pt.y += m_headerHeight;
    int flags = 0;
    int column = -1;
    const wxTreeItemId item = HitTest(pt, flags, column);
    // Mouse events of other types, such as motion or the button's release, pass through here too,
    // so without the type test one click could toggle more than once.
    if (item.IsOk() && column == CheckColumn && event.GetEventType() == wxEVT_LEFT_DOWN) ToggleCheck(item);
    event.Skip();
}

void CStatTreeCtrl::OnTreeKeyDown(wxTreeEvent& event) {
    const wxTreeItemId item = GetSelection();
    if (item.IsOk() && event.GetKeyCode() == WXK_SPACE) ToggleCheck(item);
    // Not skipped: the tree's own keys stay off in this control.
}

void CStatTreeCtrl::ToggleCheck(const wxTreeItemId& item) {
    const wxTreeItemId parent = GetItemParent(item);
    if (!parent.IsOk()) return;  // the root has no mark of its own
    wxTreeItemIdValue cookie;
    if (parent == GetRootItem()) {
        const int state = GetItemImage(item, CheckColumn);
        // A partial mark clears first: partial goes to unchecked, and the next toggle checks the
        // item and its children.
        const int next = (state == StatePartial || state == StateChecked) ? StateUnchecked : StateChecked;
        SetItemImage(item, CheckColumn, next);
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
            SetItemImage(child, CheckColumn, next);
        }
        return;
    }

    const int state = GetItemImage(item, CheckColumn);
    if (state == StateUnchecked) {
        SetItemImage(item, CheckColumn, StateChecked);
    } else if (state == StateChecked) {
        SetItemImage(item, CheckColumn, StateUnchecked);
    } else {
        ReportInvalidState();
    }

    // Each child can disprove one of the two flags. Marks of checked, unchecked, checked clear
    // both, so the parent becomes partial; checked twice leaves allChecked standing.
    bool allChecked = true;
    bool noneChecked = true;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        const int c = GetItemImage(child, CheckColumn);
        if (c == StateChecked) {
            noneChecked = false;
        } else if (c == StatePartial) {
            ReportInvalidState();
        } else {
            allChecked = false;
        }
    }
    SetItemImage(parent, CheckColumn, allChecked ? StateChecked : noneChecked ? StateUnchecked : StatePartial);
}
