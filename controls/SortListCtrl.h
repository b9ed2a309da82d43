#pragma once
// Report lists that sort by a clicked column header. The base owns the sort state, the header
// images and the click; each derived list installs one comparison callback that knows its rows.
// CCommonSortListCtrl is the list of the data and media views: it compares cell texts by the
// kind of their column (numbers, dates, sizes, texts).
//
// A list made with wxLC_VIRTUAL keeps its rows itself (AppendRows, RowData, DeleteRow) and the
// toolkit draws only the rows in view: the toolkit's own list measures every text it is given,
// which makes a list of 70,000 rows take many seconds to fill.

#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Image-list indexes every sortable list shares.
enum SortHeaderImage { SortImageNone = 0, SortImageAscending = 1, SortImageDescending = 2 };

// How a list image is read: its file type and the colour that turns transparent.
enum class ListImageMask { None, Magenta, Black };

// Loads fileName from the program's image folder and appends it to images (16 x 16). A file that
// is missing or unreadable appends a transparent placeholder instead, so the indexes after it
// never shift. Returns the index of the new entry.
int AddListImage(wxImageList* images, const wxString& fileName, ListImageMask mask,
                 wxBitmapType type = wxBITMAP_TYPE_ANY);

// The five images of media and message rows: picture, movie, sound, text message, iMessage.
void AddMediaImages(wxImageList* images);

// The comparisons' results: -1, 0 or 1 as a sorts before, with or after b.
template <typename T>
int SortSign(T a, T b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}
// Texts without regard to case.
int SortNoCase(const wxString& a, const wxString& b);

namespace sort_toggle_for_tests {
// Forgets the last clicked column and direction that all sortable lists share, as at start-up.
void Reset();
}  // namespace sort_toggle_for_tests

// Item data to the slot of its keys for a running sort, the first row of a data value giving
// the slot: by index when the values are few and small (positions, ROWIDs), else by hash.
class SortSlots {
public:
    // The slot of each data value, in order; a repeated value gets its first slot.
    std::vector<size_t> Build(const std::vector<wxUIntPtr>& data);
    // The slot of a data value, or -1 when no row carries it.
    long Find(wxUIntPtr data) const {
        if (m_dense) return data < m_index.size() ? m_index[data] : -1;
        const auto found = m_hashed.find(data);
        return found == m_hashed.end() ? -1 : long(found->second);
    }
    size_t Count() const { return m_count; }
    void Clear();

private:
    bool m_dense = false;
    std::vector<int32_t> m_index;
    std::unordered_map<wxUIntPtr, size_t> m_hashed;
    size_t m_count = 0;
};

class CSortListCtrlBase : public wxListCtrl {
public:
    CSortListCtrlBase(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CSortListCtrlBase() override;

    // Sorts the rows again the way the user last chose; nothing while never sorted.
    void Resort();
    // Selects every row, with one redraw.
    void SelectAll();

    // The text of one cell; empty when the list has no such cell.
    wxString GetCellText(long row, int column) const;
    // The tip the pointer shows now: the whole text of a cell its column cuts, else empty.
    const wxString& CutCellTip() const { return m_cutTip; }

    // Rows of a list in either mode: its cells from column 0, its item data and the sort keys
    // its filler knew (a date column's instant), so that a sort need not read them back from
    // the texts.
    struct Row {
        Row() = default;
        Row(std::vector<wxString> cellTexts, wxUIntPtr itemData)
            : cells(std::move(cellTexts)), data(itemData) {}
        std::vector<wxString> cells;
        wxUIntPtr data = 0;
        std::vector<int64_t> keys;  // by column; NoSortKey where none was given
        void KeepSortKey(int column, int64_t key);
    };
    static constexpr int64_t NoSortKey = INT64_MIN;
    // Appends rows after the last one (one refresh for them all).
    void AppendRows(std::vector<Row> rows);
    // The item data of a row; 0 when there is no such row.
    wxUIntPtr RowData(long row) const;
    // Removes one row, several (positions in any order, one refresh), or every row. A virtual
    // list's selection goes with them.
    void DeleteRow(long row);
    void DeleteRows(std::vector<long> rows);
    void DeleteAllRows();
    // Inserts a row at a position (appended past the end); the selected rows stay selected.
    void InsertRow(long at, Row row);
    // Changes the text of one cell of a row.
    void SetRowCell(long row, int column, const wxString& text);
    // The selected rows, from the top.
    std::vector<long> SelectedRows() const;
    bool IsVirtualList() const { return HasFlag(wxLC_VIRTUAL); }
    // The image of a row; -1 when the list has no such row.
    int GetItemImageIndex(long row) const;

    // The column click: header images, direction, then the sort.
    void OnColumnClick(wxListEvent& event);

    wxListCtrlCompare m_compareFunc = nullptr;
    int32_t m_sortDescending = 0;
    int32_t m_sortColumn = -1;
    wxString m_sortColumnTitle;

protected:
    // Derived lists that compare cell texts read each row's key once here, before the sort, so
    // that a comparison is a look-up and a sort stays O(n log n).
    virtual void PrepareSortKeys() {}
    virtual void ReleaseSortKeys() {}
    // The item data of every row, from the top.
    std::vector<wxUIntPtr> AllRowData() const;
    // Frozen sort with the installed callback and this list as sort data; a virtual list sorts
    // its own rows with SortStoredRows, keeping the selected row selected.
    void SortRows();
    virtual void SortStoredRows() {}
    // Takes the kept keys of a row that AppendRows gave to a list in report mode.
    virtual void KeepRowKeys(const Row& /*row*/) {}
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long /*item*/) const override { return -1; }  // stored rows carry no image

    std::vector<Row> m_rows;  // a virtual list's rows
    // The position of the sort column's title among the translations of titles, or -1; worked
    // out once per title, since a comparison asks for it every time.
    int TitleRule(const char* const* titles, size_t count);

    wxImageList* m_images = nullptr;  // owned by the control once installed

private:
    // Over a cell its column is too narrow for, the whole text shows as the tip.
    void OnRowsMotion(wxMouseEvent& event);

    wxString m_ruleTitle;
    int m_rule = -1;
    bool m_ruleKnown = false;
    wxString m_cutTip;

    wxDECLARE_EVENT_TABLE();
};

class CCommonSortListCtrl : public CSortListCtrlBase {
public:
    CCommonSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CCommonSortListCtrl() override;

    void AddNumericColumn(int32_t column);
    // A column of dates: sorted by date, and made as wide as a date when narrower.
    void AddDateColumn(int32_t column);
    void AddSizeColumn(int32_t column);

    // The key a date column sorts by, given with the row by the code that made its text: the
    // instant in whole seconds since 1970, -1 before 1970 or when invalid (as for a text that
    // does not parse).
    static int64_t DateSortKey(const wxDateTime& instant);
    // The same for a row of a list in report mode, named by its item data: call it after
    // SetItemData. A row without a kept key sorts by its text read back, as every row does after
    // a row was deleted.
    void KeepSortKey(wxUIntPtr data, int32_t column, int64_t key);

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    std::vector<int32_t> m_intColumns;
    std::vector<int32_t>& m_numberColumns = m_intColumns;  // the same list, by its other name
    std::vector<int32_t> m_dateColumns;
    std::vector<int32_t> m_sizeColumns;

    // The key a cell's text sorts by, in the kind of its column.
    enum class ColumnKind { Text, Numeric, Date, Size };
    struct SortKey {
        int64_t number = 0;  // numeric, date and size columns (sizes stored as unsigned)
        wxString text;       // text columns, lower-cased
    };
    ColumnKind KindOf(int32_t column) const;
    static SortKey MakeSortKey(ColumnKind kind, const wxString& cell);
    static int CompareKeys(ColumnKind kind, const SortKey& a, const SortKey& b);

protected:
    void PrepareSortKeys() override;
    void ReleaseSortKeys() override;
    void SortStoredRows() override;
    void KeepRowKeys(const Row& row) override;

private:
    void ForgetKeptKeys(wxListEvent& event);
    void ForgetKeptKey(wxListEvent& event);
    // The kept key of a cell, or NoSortKey.
    int64_t KeptKey(wxUIntPtr data, int32_t column) const;

    ColumnKind m_sortKind = ColumnKind::Text;
    // Each row's key for the running sort by its slot, the key of the upper-most row of equal
    // item data counting for all of them.
    SortSlots m_slots;
    std::vector<SortKey> m_sortKeys;
    // Each key's first word (by slot), which most comparisons read alone: a number whole, a
    // text's first characters after the prefix every row's text shares, packed in order.
    std::vector<uint64_t> m_sortHeads;
    bool m_sorting = false;
    // Keys kept with report-mode rows, by item data, then column.
    std::unordered_map<wxUIntPtr, std::vector<int64_t>> m_keptKeys;
};
