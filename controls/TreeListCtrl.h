#pragma once
// xxTreeListCtrl: a tree whose rows carry several columns, each with its own text and image,
// under a column header. One owner-drawn control serves every tree with columns in the program
// (the restore contents, call history, Safari bookmarks, the property-list editor).
//
// The toolkit's tree styles apply (wxTR_HIDE_ROOT, wxTR_MULTIPLE, wxTR_HAS_BUTTONS,
// wxTR_LINES_AT_ROOT, wxTR_NO_LINES, wxTR_ROW_LINES, wxTR_FULL_ROW_HIGHLIGHT, wxTR_TWIST_BUTTONS).
//
// Event routing: every mouse event over the item area is first handed to the control's own event
// handler (position in item-area coordinates); the control does its own selecting, expanding and
// so on only when that handler skipped it. Every key press in the item area first goes to the
// control as wxEVT_TREE_KEY_DOWN; the built-in keys run only when that event was skipped.
// The control sends the toolkit's tree events: wxEVT_TREE_SEL_CHANGING/CHANGED,
// wxEVT_TREE_ITEM_ACTIVATED, wxEVT_TREE_ITEM_RIGHT_CLICK, wxEVT_TREE_ITEM_MENU,
// wxEVT_TREE_ITEM_EXPANDING/EXPANDED/COLLAPSING/COLLAPSED, wxEVT_TREE_BEGIN/END_LABEL_EDIT
// (GetInt() is the column), wxEVT_TREE_DELETE_ITEM.

#include <wx/control.h>
#include <wx/imaglist.h>
#include <wx/treebase.h>

#include <vector>

class xxTreeListMainWindow;
class xxTreeListHeaderWindow;
struct xxTreeListItem;

extern const char xxTreeListCtrlNameStr[];

class xxTreeListCtrl : public wxControl {
public:
    xxTreeListCtrl() = default;
    xxTreeListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE,
                   const wxValidator& validator = wxDefaultValidator,
                   const wxString& name = xxTreeListCtrlNameStr);
    ~xxTreeListCtrl() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = xxTreeListCtrlNameStr);

    // Image list of the items (16 x 16 in the program). Assign hands over ownership.
    void SetImageList(wxImageList* imageList);
    void AssignImageList(wxImageList* imageList);
    wxImageList* GetImageList() const { return m_imageList; }

    // Columns.
    void AddColumn(const wxString& text, int width = 100, int alignment = wxALIGN_LEFT, int image = -1,
                   bool shown = true, bool editable = false);
    void RemoveColumn(int column);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    wxString GetColumnText(int column) const;
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    bool IsColumnEditable(int column) const;
    void SetColumnEditable(int column, bool editable);
    int GetMainColumn() const { return m_mainColumn; }

    // Items. A wxTreeItemData handed in belongs to the tree from then on and is deleted with its
    // item (its id is set to the item).
    wxTreeItemId AddRoot(const wxString& text, int image = -1, int selImage = -1,
                         wxTreeItemData* data = nullptr);
    wxTreeItemId AppendItem(const wxTreeItemId& parent, const wxString& text, int image = -1,
                            int selImage = -1, wxTreeItemData* data = nullptr);
    wxTreeItemId PrependItem(const wxTreeItemId& parent, const wxString& text, int image = -1,
                             int selImage = -1, wxTreeItemData* data = nullptr);
    wxTreeItemId InsertItem(const wxTreeItemId& parent, size_t before, const wxString& text,
                            int image = -1, int selImage = -1, wxTreeItemData* data = nullptr);
    void Delete(const wxTreeItemId& item);
    void DeleteChildren(const wxTreeItemId& item);
    void DeleteRoot();

    // All items of the tree, and the items below one (its whole subtree when recursively).
    size_t GetCount() const;
    size_t GetChildrenCount(const wxTreeItemId& item, bool recursively = true) const;

    // Cell texts; without a column, the main column.
    wxString GetItemText(const wxTreeItemId& item) const { return GetItemText(item, m_mainColumn); }
    wxString GetItemText(const wxTreeItemId& item, int column) const;
    void SetItemText(const wxTreeItemId& item, const wxString& text) { SetItemText(item, m_mainColumn, text); }
    void SetItemText(const wxTreeItemId& item, int column, const wxString& text);

    // Cell images; -1 when the cell has none.
    int GetItemImage(const wxTreeItemId& item, wxTreeItemIcon which = wxTreeItemIcon_Normal) const {
        return GetItemImage(item, m_mainColumn, which);
    }
    int GetItemImage(const wxTreeItemId& item, int column, wxTreeItemIcon which = wxTreeItemIcon_Normal) const;
    void SetItemImage(const wxTreeItemId& item, int image, wxTreeItemIcon which = wxTreeItemIcon_Normal) {
        SetItemImage(item, m_mainColumn, image, which);
    }
    void SetItemImage(const wxTreeItemId& item, int column, int image,
                      wxTreeItemIcon which = wxTreeItemIcon_Normal);

    wxTreeItemData* GetItemData(const wxTreeItemId& item) const;
    void SetItemData(const wxTreeItemId& item, wxTreeItemData* data);
    // A pointer the tree keeps beside the data but never frees (an item that refers to a node
    // of a document the caller owns).
    void* GetItemPointer(const wxTreeItemId& item) const;
    void SetItemPointer(const wxTreeItemId& item, void* pointer);

    void SetItemTextColour(const wxTreeItemId& item, const wxColour& colour);
    wxColour GetItemTextColour(const wxTreeItemId& item) const;
    // Shows a button on an item before its children are added.
    void SetItemHasChildren(const wxTreeItemId& item, bool has = true);
    bool ItemHasChildren(const wxTreeItemId& item) const;

    // Walking.
    wxTreeItemId GetRootItem() const;
    wxTreeItemId GetItemParent(const wxTreeItemId& item) const;
    wxTreeItemId GetFirstChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetNextChild(const wxTreeItemId& item, wxTreeItemIdValue& cookie) const;
    wxTreeItemId GetLastChild(const wxTreeItemId& item) const;
    wxTreeItemId GetNextSibling(const wxTreeItemId& item) const;
    wxTreeItemId GetPrevSibling(const wxTreeItemId& item) const;
    // Depth first over the whole tree, collapsed branches included.
    wxTreeItemId GetNext(const wxTreeItemId& item) const;
    wxTreeItemId GetFirstVisibleItem() const;
    wxTreeItemId GetNextVisible(const wxTreeItemId& item) const;

    // Expanding.
    bool IsExpanded(const wxTreeItemId& item) const;
    void Expand(const wxTreeItemId& item);
    void Collapse(const wxTreeItemId& item);
    void Toggle(const wxTreeItemId& item);
    void ExpandAll(const wxTreeItemId& item);
    // Expands the item's ancestors and scrolls it into view.
    void EnsureVisible(const wxTreeItemId& item);
    void ScrollTo(const wxTreeItemId& item);

    // Selection. In a single-selection tree at most one item is selected.
    wxTreeItemId GetSelection() const;
    size_t GetSelections(wxArrayTreeItemIds& items) const;  // in tree order
    void SelectItem(const wxTreeItemId& item, const wxTreeItemId& last = wxTreeItemId(),
                    bool unselectOthers = true);
    void SelectAll();
    void UnselectAll();
    void Unselect(const wxTreeItemId& item);
    bool IsSelected(const wxTreeItemId& item) const;

    // Hit test of a point in the control's client coordinates: the item of the row under it
    // (or none), wxTREE_HITTEST_* flags and the column (-1 when none).
    wxTreeItemId HitTest(const wxPoint& point, int& flags, int& column) const;
    wxTreeItemId HitTest(const wxPoint& point, int& flags) const {
        int column;
        return HitTest(point, flags, column);
    }
    // Client rectangle of an item's row (or of one cell); false when it is not shown.
    bool GetBoundingRect(const wxTreeItemId& item, wxRect& rect, int column = -1) const;

    // In-place editing of one cell; the end is reported with wxEVT_TREE_END_LABEL_EDIT.
    void EditLabel(const wxTreeItemId& item, int column);
    void EditLabel(const wxTreeItemId& item) { EditLabel(item, m_mainColumn); }
    void EndEditLabel(bool cancel);
    // The edit field while a cell is edited, else null.
    wxWindow* GetEditControl() const;

    // Sorts the item's direct children by OnCompareItems; column -1 means the main column.
    void SortChildren(const wxTreeItemId& item, int column = -1, bool reverseOrder = false);
    // Default: the cells' texts compared as wxString::Cmp does.
    virtual int OnCompareItems(const wxTreeItemId& item1, const wxTreeItemId& item2, int column);

    wxWindow* GetMainWindow() const;
    // The tip the pointer shows now: the whole text of a cell its column cuts, else empty.
    wxString GetCutCellTip() const;
    int GetHeaderHeight() const { return m_headerHeight; }
    int GetRowHeight() const;

    bool Enable(bool enable = true) override;
    void SetWindowStyleFlag(long style) override;
    bool SetFont(const wxFont& font) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    void SetFocus() override;

protected:
    wxSize DoGetBestSize() const override;

    // Height of the column header; the item area starts below it.
    int m_headerHeight = 0;

private:
    friend class xxTreeListMainWindow;
    friend class xxTreeListHeaderWindow;

    struct Column {
        wxString text;
        int width;
        int alignment;
        int image;
        bool shown;
        bool editable;
    };

    void DoLayout();
    void OnSize(wxSizeEvent& event);
    void Changed();  // the rows or columns changed: recompute and redraw
    xxTreeListItem* DoInsert(const wxTreeItemId& parent, size_t before, const wxString& text, int image,
                             int selImage, wxTreeItemData* data);
    void DeleteItem(xxTreeListItem* item, bool notify);
    void SendDeleteEvents(xxTreeListItem* item);
    bool SendTreeEvent(wxEventType type, xxTreeListItem* item, bool* vetoed = nullptr);
    int XOfColumn(int column) const;
    int TotalWidth() const;

    std::vector<Column> m_columns;
    int m_mainColumn = 0;
    xxTreeListItem* m_root = nullptr;
    wxImageList* m_imageList = nullptr;
    bool m_ownsImageList = false;
    xxTreeListHeaderWindow* m_header = nullptr;
    xxTreeListMainWindow* m_main = nullptr;
    bool m_destroying = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(xxTreeListCtrl);
};
