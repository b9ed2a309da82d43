#pragma once
// CStatTreeCtrl: a tree-list whose items carry a three-state check mark, kept as the item's image
// in column 1 (0 partly checked, 1 unchecked, 2 checked). A left press on the mark or the space
// key toggles it; a top-level item sets all its children alike, and a changed child sets its
// parent from the states of all its siblings.

#include "controls/TreeListCtrl.h"

// Item data of the restore contents tree: the index of the content (or app) an item stands for.
class myROpItemData : public wxTreeItemData {
public:
    explicit myROpItemData(int index = 0) : m_index(index) {}
    ~myROpItemData() override = default;

    int m_index;
};

class CStatTreeCtrl : public xxTreeListCtrl {
public:
    enum { StatePartial = 0, StateUnchecked = 1, StateChecked = 2 };
    static constexpr int CheckColumn = 1;

    CStatTreeCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
    ~CStatTreeCtrl() override;

    void ToggleCheck(const wxTreeItemId& item);

    virtual void OnMouseEvent(wxMouseEvent& event);
    virtual void OnTreeKeyDown(wxTreeEvent& event);

private:
    void ReportInvalidState();

    wxDECLARE_EVENT_TABLE();
};
