#pragma once
// The main window's pane manager. The toolkit's takes a dock's width from its widest pane once
// and then keeps it: a layout saved from a wide window, or a window made smaller, would leave a
// side pane wider than the room the window has. This one can hold a dock to a width.

#include <wx/aui/framemanager.h>

class CDockManager : public wxAuiManager {
public:
    using wxAuiManager::wxAuiManager;

    // The width (or height) of the widest dock laid out on side (wxAUI_DOCK_LEFT …); 0 without one.
    int DockSize(int side) const;
    // Makes every dock on side at most size wide (never below what its panes need at least); true
    // when one changed, for the caller's Update.
    bool LimitDockSize(int side, int size);
};
