/*
 * Sorts report lists by a clicked header, both lists whose rows live in the control and virtual
 * ones whose rows live in m_rows. A click runs through OnColumnClick, which settles column and
 * direction, into SortRows. That either reorders m_rows through SortStoredRows or runs
 * PrepareSortKeys, SortItems and ReleaseSortKeys in this order, the comparison callback reading
 * the keys made in between. The functions that add, change and delete rows branch the same way, so
 * a caller need not know which kind of list it has.
 */
#include "controls/SortListCtrl.h"

#include "backup/TextHelpers.h"
#include "controls/CachedImage.h"
#include "controls/EmptyNote.h"
#include "controls/ListColumns.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/intl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <optional>
#include <unordered_set>
#include <utility>

namespace {

// The last clicked column and direction, shared by every sortable list of the run: a click on
// the same column index reverses the order, also when it lands on another list.
struct SortToggle {
    // Empty until the first click of the run, which OnColumnClick then treats as a repeat on its
    // own column.
    std::optional<int32_t> lastColumn;
    // Starts true so that the first click, taken as a repeat, flips to ascending.
    bool lastDescending = true;
};
SortToggle& Toggle() {
    static SortToggle toggle;
    return toggle;
}

void SetHeaderImage(wxListCtrl* list, int column, int image) {
    // The index may have been remembered from a click on another list with more columns, so one
    // this list lacks is ignored.
    if (column < 0 || column >= list->GetColumnCount()) return;
    wxListItem item;
    // With the image mask alone, the column's title and width stay as they are.
    item.SetMask(wxLIST_MASK_IMAGE);
    item.SetImage(image);
    list->SetColumn(column, item);
}

}  // namespace

namespace sort_toggle_for_tests {
void Reset() { Toggle() = SortToggle(); }
}  // namespace sort_toggle_for_tests


int AddListImage(wxImageList* images, const wxString& fileName, ListImageMask mask,
                 wxBitmapType type) {
    wxImage image = controls::CachedImage(fileName, type);
    if (!image.IsOk()) {
        // A transparent placeholder keeps every later index where the lists expect it.
        image.Create(16, 16);
        // InitAlpha leaves a new image opaque, so the 256 alpha values are then set to zero.
        image.InitAlpha();
        std::fill_n(image.GetAlpha(), 16 * 16, 0);
        return images->Add(wxBitmap(image));
    }
    if (image.GetWidth() != 16 || image.GetHeight() != 16)
        image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
    // With a mask colour, the pixels of that colour turn transparent; with None the bitmap keeps
    // whatever transparency the image was loaded with.
    switch (mask) {
        case ListImageMask::Magenta: return images->Add(wxBitmap(image), wxColour(255, 0, 255));
        case ListImageMask::Black: return images->Add(wxBitmap(image), wxColour(0, 0, 0));
        case ListImageMask::None: break;
    }
    return images->Add(wxBitmap(image));
}

int SortNoCase(const wxString& a, const wxString& b) { return SortSign(a.CmpNoCase(b), 0); }

// Rows refer to these images by index, so the order must stay. In a CCommonSortListCtrl they
// follow the three header images and get 3 for image.bmp up to 7 for imessage.png.
void AddMediaImages(wxImageList* images) {
    AddListImage(images, "image.bmp", ListImageMask::Magenta);
    AddListImage(images, "movie.png", ListImageMask::Black);
    AddListImage(images, "sound.bmp", ListImageMask::Magenta);
    AddListImage(images, "sms.png", ListImageMask::Black);
    AddListImage(images, "imessage.png", ListImageMask::Black);
}

// --- CSortListCtrlBase ---

wxBEGIN_EVENT_TABLE(CSortListCtrlBase, wxListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, CSortListCtrlBase::OnColumnClick)
wxEND_EVENT_TABLE()

CSortListCtrlBase::CSortListCtrlBase(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, "listCtrl") {
    m_images = new wxImageList(16, 16, true, 8);
    // These three take indexes 0, 1 and 2 and serve as header images; whatever a derived class
    // adds starts at 3.
    AddListImage(m_images, "column_blank.bmp", ListImageMask::Magenta);
    AddListImage(m_images, "column_sortasc.bmp", ListImageMask::Magenta);
    AddListImage(m_images, "column_sortdesc.bmp", ListImageMask::Magenta);
    // The list owns the image list from here on and deletes it; m_images stays a plain pointer
    // through which derived classes add more images.
    AssignImageList(m_images, wxIMAGE_LIST_SMALL);
    FitColumnsToList(this);
    ListRowArea(this)->Bind(wxEVT_MOTION, &CSortListCtrlBase::OnRowsMotion, this);
}

CSortListCtrlBase::~CSortListCtrlBase() = default;

void CSortListCtrlBase::OnRowsMotion(wxMouseEvent& event) {
    // Skipped first, so that the list's own handling and the handler FitColumnsToList has bound
    // see the move too.
    event.Skip();
    if (!InReportView()) return;
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    // The toolkit's list names no column here: the cell is found by its rectangle.
    const wxPoint at = ScreenToClient(static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(event.GetPosition()));
    wxString tip;
    wxRect cell;
    // Over no row, HitTest gives a negative row: the loop does not run, tip stays empty and an
    // earlier tool tip is taken away.
    for (int column = 0; row >= 0 && column < GetColumnCount(); ++column) {
        if (!GetSubItemRect(row, column, cell) || !cell.Contains(at)) continue;
        const wxString text = GetCellText(row, column);
        // The list draws a cell's text inside a margin, after the row's image in the first column.
        const int room = cell.width - 8 - (column == 0 && GetImageList(wxIMAGE_LIST_SMALL) ? 20 : 0);
        // In a first column 100 pixels wide, 100 - 8 - 20 leaves 72 for the text: one of 80 pixels
        // gets a tip, one of 70 does not.
        if (!text.empty() && GetTextExtent(text).GetWidth() > room) tip = text;
        break;
    }
    // The tool tip is touched only when its text changes, not on each move inside the same cell.
    if (tip == m_cutTip) return;
    m_cutTip = tip;
    wxWindow* area = ListRowArea(this);
    if (tip.empty())
        area->UnsetToolTip();
    else
        area->SetToolTip(tip);
}

// Traced from the start of the run: a click on column 2 sorts ascending, a second one descending,
// then a click on column 3 sorts ascending and blanks the image of column 2. The toggle is shared,
// so after an ascending click on column 2 of another list, the first click on column 2 here sorts
// descending.
void CSortListCtrlBase::OnColumnClick(wxListEvent& event) {
    const int32_t column = event.GetColumn();
    SortToggle& toggle = Toggle();
    if (!toggle.lastColumn) toggle.lastColumn = column;

    bool descending = false;
    if (column == *toggle.lastColumn) {
        descending = !toggle.lastDescending;
    } else {
        SetHeaderImage(this, *toggle.lastColumn, SortImageNone);
    }
    SetHeaderImage(this, column, descending ? SortImageDescending : SortImageAscending);
    // Column and direction must be set before SortRows, because making the keys and comparing them
    // both read these members.
    m_sortDescending = descending ? 1 : 0;
    m_sortColumn = column;

    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    if (column >= 0 && column < GetColumnCount() && GetColumn(column, header)) {
        // Kept before the sort, since TitleRule chooses its rule by this title.
        m_sortColumnTitle = header.GetText();
        SortRows();
    } else {
        // A column of -1 ends here: nothing is sorted, and as m_sortColumn is now negative, Resort
        // does nothing either until a real column is clicked.
        ui::Ui().MessageBox(_("assert: can't get column information."), "Message",
                            wxOK | wxCENTRE, nullptr);
    }
    toggle.lastDescending = descending;
    toggle.lastColumn = column;
}

void CSortListCtrlBase::SortRows() {
    if (IsVirtualList()) {
        // A virtual list's selection is by position: the selected rows are found again by their
        // data after the sort, the first of them focused and shown.
        const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        // With nothing selected, first is -1 and RowData gives 0; that value is not used then,
        // because the set stays empty and the loop after the sort does not run.
        const wxUIntPtr firstData = RowData(first);
        std::unordered_set<wxUIntPtr> selected;
        // Clearing the row just visited does not disturb the walk, as the search goes on from the
        // row after it.
        for (long row = first; row >= 0; row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
            selected.insert(RowData(row));
            SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
        SortStoredRows();
        long shown = -1;
        // Rows are recognised by item data alone, so every row that shares its data with a
        // selected one ends up selected. The first match of firstData also gets the focus.
        for (size_t row = 0; row < m_rows.size() && !selected.empty(); ++row) {
            if (!selected.count(m_rows[row].data)) continue;
            const bool focus = shown < 0 && m_rows[row].data == firstData;
            SetItemState(long(row), wxLIST_STATE_SELECTED | (focus ? wxLIST_STATE_FOCUSED : 0),
                         wxLIST_STATE_SELECTED | (focus ? wxLIST_STATE_FOCUSED : 0));
            if (focus) shown = long(row);
        }
        if (shown >= 0) EnsureVisible(shown);
        // The row count has not changed, so the control has to be told that its rows now read
        // differently.
        Refresh();
        return;
    }
    if (!m_compareFunc) return;
    Freeze();
    // The callback is handed only the item data of two rows. Making the keys once beforehand
    // spares it finding the rows and reading their texts again in each comparison.
    PrepareSortKeys();
    // CompareItems casts this value straight back to the derived class, which holds only while the
    // base part and the whole object have the same address.
    SortItems(m_compareFunc, reinterpret_cast<wxIntPtr>(this));
    // The keys describe the rows as they were for this one sort; they must not outlive it, or a
    // later sort started another way would read stale ones.
    ReleaseSortKeys();
    Thaw();
}

std::vector<wxUIntPtr> CSortListCtrlBase::AllRowData() const {
    const long count = GetItemCount();
    std::vector<wxUIntPtr> data(static_cast<size_t>(std::max(count, 0L)));
    for (long row = 0; row < count; ++row) data[size_t(row)] = RowData(row);
    return data;
}

// Numbers the distinct values in order of first appearance, equal values sharing a number, and
// returns the number for each row. Data 7, 3, 7 give slots 0, 1, 0 and a count of 2.
std::vector<size_t> SortSlots::Build(const std::vector<wxUIntPtr>& data) {
    Clear();
    // The largest value decides between a direct index and a hash map. With 1000 rows the limit is
    // 8 * 1000 + 4096 = 12096: values up to 12095 use the index, while larger ones, such as
    // pointers, go to the map.
    wxUIntPtr largest = 0;
    for (wxUIntPtr value : data) largest = std::max(largest, value);
    // An index of up to eight entries a row (and a few thousand at least) stays small.
    m_dense = largest < wxUIntPtr(8) * data.size() + 4096 && largest < wxUIntPtr(INT32_MAX);
    std::vector<size_t> slots(data.size());
    // The extra entry makes the largest value itself a valid index; -1 marks a value not met yet.
    if (m_dense) m_index.assign(size_t(largest) + 1, -1);
    else m_hashed.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (m_dense) {
            int32_t& slot = m_index[size_t(data[i])];
            if (slot < 0) slot = int32_t(m_count++);
            slots[i] = size_t(slot);
        } else {
            // For a value already in the map, emplace adds nothing and hands back the earlier
            // entry, so the count grows only with new values.
            const auto added = m_hashed.emplace(data[i], m_count);
            if (added.second) ++m_count;
            slots[i] = added.first->second;
        }
    }
    return slots;
}

void SortSlots::Clear() {
    m_index.clear();
    // Clearing alone would keep the memory, which can be large after sorting a long list.
    m_index.shrink_to_fit();
    m_hashed.clear();
    m_hashed.rehash(0);
    m_count = 0;
}

void CSortListCtrlBase::Row::KeepSortKey(int column, int64_t key) {
    if (column < 0) return;
    // Columns skipped over are filled with NoSortKey. A first key for column 3 makes four entries,
    // of which 0 to 2 read as not kept.
    if (keys.size() <= size_t(column)) keys.resize(size_t(column) + 1, NoSortKey);
    keys[size_t(column)] = key;
}

// Gives the index of the first title whose translation equals the sorted column's header, or -1
// when none does. The answer is remembered by header title alone, so a list must pass the same
// table at each call.
int CSortListCtrlBase::TitleRule(const char* const* titles, size_t count) {
    if (m_ruleKnown && m_ruleTitle == m_sortColumnTitle) return m_rule;
    m_rule = -1;
    for (size_t i = 0; i < count && m_rule < 0; ++i)
        if (m_sortColumnTitle == wxGetTranslation(titles[i])) m_rule = static_cast<int>(i);
    m_ruleTitle = m_sortColumnTitle;
    m_ruleKnown = true;
    return m_rule;
}

void CSortListCtrlBase::Resort() {
    // A negative column means there is nothing to sort by. Otherwise the last column and direction
    // are used again, and the shared toggle is left alone.
    if (m_sortColumn < 0) return;
    SortRows();
}

void CSortListCtrlBase::SelectAll() {
    // Holds back repainting until all the rows are selected.
    Freeze();
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Thaw();
}

wxString CSortListCtrlBase::GetCellText(long row, int column) const {
    // The toolkit asserts on a cell it does not have; the callers expect an empty text.
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return wxString();
    if (IsVirtualList()) return OnGetItemText(row, column);
    wxListItem item;
    item.SetId(row);
    item.SetColumn(column);
    item.SetMask(wxLIST_MASK_TEXT);
    if (!GetItem(item)) return wxString();
    return item.GetText();
}

wxString CSortListCtrlBase::OnGetItemText(long item, long column) const {
    // The control's count and m_rows differ for a moment while rows are taken out, since the count
    // is set afterwards; a request in between gets an empty text. So does a column beyond the
    // cells a short row has.
    if (item < 0 || size_t(item) >= m_rows.size() || column < 0) return wxString();
    const std::vector<wxString>& cells = m_rows[size_t(item)].cells;
    return size_t(column) < cells.size() ? cells[size_t(column)] : wxString();
}

// Adds the rows at the end in the order given; nothing is sorted here, so a caller that wants the
// current order calls Resort afterwards.
void CSortListCtrlBase::AppendRows(std::vector<Row> rows) {
    if (IsVirtualList()) {
        if (m_rows.empty()) {
            // An empty list takes over the whole vector without moving single rows.
            m_rows = std::move(rows);
        } else {
            m_rows.reserve(m_rows.size() + rows.size());
            for (Row& row : rows) m_rows.push_back(std::move(row));
        }
        // The control asks for as many rows as it was last told, so the count has to follow each
        // change to m_rows.
        SetItemCount(long(m_rows.size()));
        Refresh();
        return;
    }
    Freeze();
    for (const Row& row : rows) {
        const long at = InsertItem(GetItemCount(), row.cells.empty() ? wxString() : row.cells[0]);
        for (size_t c = 1; c < row.cells.size(); ++c) SetItem(at, int(c), row.cells[c]);
        // Item data can be a pointer; this call takes its full width, where SetItemData takes a
        // long.
        SetItemPtrData(at, row.data);
        // The control has no place for sort keys, so they are kept apart, found by the row's item
        // data.
        if (!row.keys.empty()) KeepRowKeys(row);
    }
    Thaw();
}

// Gives 0 for a row outside the list, which a caller cannot tell from a row whose data is 0.
wxUIntPtr CSortListCtrlBase::RowData(long row) const {
    if (row < 0 || row >= GetItemCount()) return 0;
    if (IsVirtualList()) return size_t(row) < m_rows.size() ? m_rows[size_t(row)].data : 0;
    return GetItemData(row);
}

void CSortListCtrlBase::DeleteRow(long row) {
    if (row < 0 || row >= GetItemCount()) return;
    if (!IsVirtualList()) {
        // In a CCommonSortListCtrl the delete event this raises drops the kept sort keys of all
        // rows, not just of this one.
        DeleteItem(row);
        return;
    }
    // The selection is kept by position, which the rows below this one leave.
    for (long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); selected >= 0;
         selected = GetNextItem(selected, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    // Nothing is selected after a delete from a virtual list; the caller selects anew if it needs
    // to.
    m_rows.erase(m_rows.begin() + row);
    SetItemCount(long(m_rows.size()));
    Refresh();
}

void CSortListCtrlBase::DeleteRows(std::vector<long> rows) {
    // Sorting lets unique drop repeats and lets the walk below go through both lists once. In a
    // list of 10 rows, 5, 2, 5, -1, 99 becomes 2, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](long row) { return row < 0 || row >= GetItemCount(); }),
               rows.end());
    if (rows.empty()) return;
    if (!IsVirtualList()) {
        Freeze();
        // From the bottom up, so that a deletion does not shift the rows still to be deleted.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) DeleteItem(*row);
        Thaw();
        return;
    }
    for (long selected : SelectedRows()) SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    std::vector<Row> kept;
    // Cannot go below zero: the positions are distinct and inside the list by now.
    kept.reserve(m_rows.size() - rows.size());
    size_t next = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // next points at the smallest position not yet dropped, so one pass is enough. For 2 and
        // 5, rows 0, 1, 3, 4 and so on are moved over in their order.
        if (next < rows.size() && size_t(rows[next]) == row) {
            ++next;
            continue;
        }
        kept.push_back(std::move(m_rows[row]));
    }
    m_rows = std::move(kept);
    SetItemCount(long(m_rows.size()));
    Refresh();
}

void CSortListCtrlBase::InsertRow(long at, Row row) {
    // A position outside the list is moved to its nearest end: -3 inserts at the top, 99 in a list
    // of 10 rows appends.
    at = std::max(0L, std::min(at, long(GetItemCount())));
    if (!IsVirtualList()) {
        const long inserted = InsertItem(at, row.cells.empty() ? wxString() : row.cells[0]);
        for (size_t c = 1; c < row.cells.size(); ++c) SetItem(inserted, int(c), row.cells[c]);
        SetItemPtrData(inserted, row.data);
        if (!row.keys.empty()) KeepRowKeys(row);
        return;
    }
    // A virtual list selects by position: the rows below move down one.
    const std::vector<long> selected = SelectedRows();
    for (long r : selected) SetItemState(r, 0, wxLIST_STATE_SELECTED);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    SetItemCount(long(m_rows.size()));
    // With rows 2 and 5 selected and an insertion at 3, row 2 stays selected and the old row 5 is
    // selected again as row 6.
    for (long r : selected) SetItemState(r >= at ? r + 1 : r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Refresh();
}

void CSortListCtrlBase::SetRowCell(long row, int column, const wxString& text) {
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount()) return;
    if (!IsVirtualList()) {
        SetItem(row, column, text);
        return;
    }
    std::vector<wxString>& cells = m_rows[size_t(row)].cells;
    // A row may hold fewer cells than the list has columns; the ones in between become empty
    // texts.
    if (cells.size() <= size_t(column)) cells.resize(size_t(column) + 1);
    cells[size_t(column)] = text;
    RefreshItem(row);
}

// The positions come in ascending order and as a copy, so the caller may change the selection
// while going through them.
std::vector<long> CSortListCtrlBase::SelectedRows() const {
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

void CSortListCtrlBase::DeleteAllRows() {
    if (!IsVirtualList()) {
        // The event this raises also empties the kept sort keys of a CCommonSortListCtrl.
        DeleteAllItems();
        return;
    }
    m_rows.clear();
    m_rows.shrink_to_fit();
    SetItemCount(0);
    Refresh();
}

int CSortListCtrlBase::GetItemImageIndex(long row) const {
    if (row < 0 || row >= GetItemCount()) return -1;
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    if (!GetItem(item)) return -1;
    return item.GetImage();
}

// --- CCommonSortListCtrl ---

CCommonSortListCtrl::CCommonSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style)
    : CSortListCtrlBase(parent, id, pos, size, style) {
    AddMediaImages(m_images);
    m_compareFunc = &CCommonSortListCtrl::CompareItems;
    // Kept keys are found by item data, which a later row may use again; both handlers drop the
    // keys before such a row could inherit one.
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &CCommonSortListCtrl::ForgetKeptKeys, this);
    Bind(wxEVT_LIST_DELETE_ITEM, &CCommonSortListCtrl::ForgetKeptKey, this);
}

CCommonSortListCtrl::~CCommonSortListCtrl() {
    // The toolkit's list empties itself after this class is gone.
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &CCommonSortListCtrl::ForgetKeptKeys, this);
    Unbind(wxEVT_LIST_DELETE_ITEM, &CCommonSortListCtrl::ForgetKeptKey, this);
}

namespace {
void AddOnce(std::vector<int32_t>& columns, int32_t column) {
    if (std::find(columns.begin(), columns.end(), column) == columns.end())
        columns.push_back(column);
}
bool Has(const std::vector<int32_t>& columns, int32_t column) {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// A base-10 signed 32-bit number from the text's start; 0 when there is none or it does not fit.
int32_t LeadingNumber(const wxString& text) {
    // The copy has to outlive the call to wcstol, as end points into it. "12 items" gives 12,
    // "3,500" gives 3 and "abc" gives 0.
    const std::wstring wide = text.ToStdWstring();
    wchar_t* end = nullptr;
    // wcstol sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    const long value = std::wcstol(wide.c_str(), &end, 10);
    // Where long has 64 bits, a number too large for 32 passes without ERANGE, hence the two range
    // tests.
    if (end == wide.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

// Seconds since 1970, or -1 for a text that is no date or lies before that, so such cells come
// first in ascending order. Text after the date is ignored.
int64_t DateKey(const wxString& text) {
    wxDateTime when;
    wxString::const_iterator end;
    if (!when.ParseFormat(text, DateTimeFormat, wxDefaultDateTime, &end)) return -1;
    const wxLongLong millis = when.GetValue();
    if (millis < 0) return -1;
    return (millis / 1000).GetValue();
}

uint64_t SizeKey(const wxString& text) {
    std::string ascii;
    ascii.reserve(text.length());
    // Each character beyond ASCII becomes one underscore, so ParseSize gets a plain text of the
    // same length.
    for (wxUniChar c : text) ascii.push_back(c.IsAscii() ? static_cast<char>(c.GetValue()) : '_');
    return ParseSize(ascii.c_str());
}
}  // namespace

void CCommonSortListCtrl::AddNumericColumn(int32_t column) { AddOnce(m_intColumns, column); }
void CCommonSortListCtrl::AddDateColumn(int32_t column) {
    AddOnce(m_dateColumns, column);
    // The column must be in the list already: FitDateColumn passes over an index out of range, and
    // then only the sorting by date takes effect.
    FitDateColumn(this, column);
}
void CCommonSortListCtrl::AddSizeColumn(int32_t column) { AddOnce(m_sizeColumns, column); }

// A column registered as more than one kind counts as numeric first, then date, then size; an
// unregistered one sorts as text.
CCommonSortListCtrl::ColumnKind CCommonSortListCtrl::KindOf(int32_t column) const {
    if (Has(m_intColumns, column)) return ColumnKind::Numeric;
    if (Has(m_dateColumns, column)) return ColumnKind::Date;
    if (Has(m_sizeColumns, column)) return ColumnKind::Size;
    return ColumnKind::Text;
}

// Fills either number or text, depending on the kind, so two keys compare only when made for the
// same kind. Text is lowered here once, which makes the later comparison ignore case.
CCommonSortListCtrl::SortKey CCommonSortListCtrl::MakeSortKey(ColumnKind kind,
                                                              const wxString& cell) {
    SortKey key;
    switch (kind) {
        case ColumnKind::Numeric: key.number = LeadingNumber(cell); break;
        case ColumnKind::Date: key.number = DateKey(cell); break;
        case ColumnKind::Size: key.number = static_cast<int64_t>(SizeKey(cell)); break;
        case ColumnKind::Text: key.text = cell.Lower(); break;
    }
    return key;
}

int CCommonSortListCtrl::CompareKeys(ColumnKind kind, const SortKey& a, const SortKey& b) {
    switch (kind) {
        case ColumnKind::Numeric:
        case ColumnKind::Date: return SortSign(a.number, b.number);
        case ColumnKind::Size:
            // Sizes were stored in the signed field with their bits unchanged; cast back, one
            // above the signed maximum still sorts as the largest and not as negative.
            return SortSign(static_cast<uint64_t>(a.number), static_cast<uint64_t>(b.number));
        case ColumnKind::Text: break;
    }
    const int result = a.text.compare(b.text);
    return result > 0 ? 1 : (result < 0 ? -1 : 0);
}

// Must keep to the scale of DateKey, whole seconds and -1 for none, because one sort can mix kept
// keys with keys read from cell texts.
int64_t CCommonSortListCtrl::DateSortKey(const wxDateTime& instant) {
    if (!instant.IsValid()) return -1;
    const wxLongLong millis = instant.GetValue();
    if (millis < 0) return -1;
    return (millis / 1000).GetValue();
}

void CCommonSortListCtrl::KeepSortKey(wxUIntPtr data, int32_t column, int64_t key) {
    if (column < 0) return;
    // Keyed by item data and not by position, so a key stays with its row when a sort moves it;
    // rows with the same data share one.
    std::vector<int64_t>& keys = m_keptKeys[data];
    if (keys.size() <= size_t(column)) keys.resize(size_t(column) + 1, NoSortKey);
    keys[size_t(column)] = key;
}

void CCommonSortListCtrl::KeepRowKeys(const Row& row) {
    for (size_t c = 0; c < row.keys.size(); ++c)
        if (row.keys[c] != NoSortKey) KeepSortKey(row.data, int32_t(c), row.keys[c]);
}

// Any miss, be it the data or the column, gives NoSortKey, on which the sort reads the cell's text
// instead.
int64_t CCommonSortListCtrl::KeptKey(wxUIntPtr data, int32_t column) const {
    if (column < 0) return NoSortKey;
    const auto found = m_keptKeys.find(data);
    if (found == m_keptKeys.end() || found->second.size() <= size_t(column)) return NoSortKey;
    return found->second[size_t(column)];
}

void CCommonSortListCtrl::ForgetKeptKeys(wxListEvent& event) {
    m_keptKeys.clear();
    event.Skip();
}

void CCommonSortListCtrl::ForgetKeptKey(wxListEvent& event) {
    // The toolkit tells after the row is gone, so which data went is not known: a later row of
    // that data must not take its key, and the rows read their texts back from now on.
    m_keptKeys.clear();
    event.Skip();
}

// Makes one key for each distinct item data and then packs the start of each key into a 64-bit
// head. CompareItems settles a pair by comparing two integers where the heads differ and goes to
// the full keys only where they are equal.
void CCommonSortListCtrl::PrepareSortKeys() {
    m_sortKind = KindOf(m_sortColumn);
    const std::vector<wxUIntPtr> data = AllRowData();
    const std::vector<size_t> slots = m_slots.Build(data);
    m_sortKeys.assign(m_slots.Count(), SortKey());
    std::vector<bool> made(m_slots.Count(), false);
    for (size_t row = 0; row < data.size(); ++row) {
        // Of two rows with the same item data, the upper one's text counts for both.
        if (made[slots[row]]) continue;
        made[slots[row]] = true;
        // Only date columns use kept keys, which spares parsing the date back from its text.
        const int64_t kept = m_sortKind == ColumnKind::Date ? KeptKey(data[row], m_sortColumn) : NoSortKey;
        if (kept != NoSortKey)
            m_sortKeys[slots[row]].number = kept;
        else
            m_sortKeys[slots[row]] = MakeSortKey(m_sortKind, GetItemText(long(row), m_sortColumn));
    }
    if (m_sortKind == ColumnKind::Text && !m_sortKeys.empty()) {
        // Finds how many leading characters all texts share, since those cannot tell rows apart.
        // For "img_0001.jpg" and "img_0002.jpg" it is 7, so the heads start at the differing
        // digit.
        size_t shared = m_sortKeys[0].text.length();
        for (const SortKey& key : m_sortKeys) {
            const wxString& first = m_sortKeys[0].text;
            size_t same = 0;
            while (same < shared && same < key.text.length() && key.text[same] == first[same]) ++same;
            shared = same;
        }
        // Nine characters of 7 bits where every row's are ASCII there, else three of 21 bits.
        bool narrow = true;
        // Heads are comparable only when packed alike, so a single character beyond ASCII in the
        // part looked at switches all rows to the wide form.
        for (const SortKey& key : m_sortKeys) {
            const wchar_t* units = key.text.wc_str();
            for (size_t i = shared; narrow && i < shared + 9 && i < key.text.length(); ++i)
                narrow = units[i] >= 0 && units[i] < 0x80;
            if (!narrow) break;
        }
        // Either way 63 bits are used, 9 * 7 or 3 * 21, so no character is shifted out of the 64.
        const size_t count = narrow ? 9 : 3;
        const int bits = narrow ? 7 : 21;
        const int64_t largest = (int64_t(1) << bits) - 1;
        m_sortHeads.resize(m_sortKeys.size());
        for (size_t slot = 0; slot < m_sortKeys.size(); ++slot) {
            const wxString& text = m_sortKeys[slot].text;
            const wchar_t* units = text.wc_str();
            uint64_t head = 0;
            // The first character lands in the highest bits, so integers order as the texts do.
            // Past the end a 0 is packed, which puts a shorter text first: with nothing shared,
            // "ab" becomes 97 << 56 | 98 << 49.
            for (size_t i = shared; i < shared + count; ++i) {
                // The texts compare their units as signed numbers: clamped, an order of heads
                // never contradicts theirs, and equal heads leave it to them.
                const int64_t c = i < text.length() ? int64_t(units[i]) : 0;
                head = head << bits | uint64_t(std::clamp<int64_t>(c, 0, largest));
            }
            m_sortHeads[slot] = head;
        }
    } else if (!m_sortKeys.empty()) {
        // A number is its whole key: one word, ordered as unsigned (sizes are, the others signed).
        m_sortHeads.resize(m_sortKeys.size());
        for (size_t slot = 0; slot < m_sortKeys.size(); ++slot) {
            // Flipping the top bit turns signed order into unsigned order: -1 becomes the value
            // just below that of 0, where unflipped it would be the largest of all.
            const uint64_t word = uint64_t(m_sortKeys[slot].number);
            m_sortHeads[slot] = m_sortKind == ColumnKind::Size ? word : word ^ (uint64_t(1) << 63);
        }
    }
    // Set last, as it tells CompareItems that slots, keys and heads are ready.
    m_sorting = true;
}

// Sorts pairs of key and old position, then moves each row once into its new place. The selection
// is not handled here; SortRows saves and restores it around the call.
void CCommonSortListCtrl::SortStoredRows() {
    const ColumnKind kind = KindOf(m_sortColumn);
    std::vector<std::pair<SortKey, size_t>> keys;
    keys.reserve(m_rows.size());
    // Only keeps the unsigned index valid; for a negative column the texts all read as empty and
    // the order does not change.
    const size_t column = size_t(std::max(m_sortColumn, 0));
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const std::vector<int64_t>& kept = m_rows[row].keys;
        if (kind == ColumnKind::Date && column < kept.size() && kept[column] != NoSortKey) {
            SortKey key;
            key.number = kept[column];
            keys.emplace_back(std::move(key), row);
        } else {
            keys.emplace_back(MakeSortKey(kind, OnGetItemText(long(row), m_sortColumn)), row);
        }
    }
    const bool descending = m_sortDescending != 0;
    // Descending turns the test round instead of reversing the result, so rows with equal keys
    // keep their order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int result = CompareKeys(kind, a.first, b.first);
        return descending ? result > 0 : result < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const auto& key : keys) sorted.push_back(std::move(m_rows[key.second]));
    m_rows = std::move(sorted);
}

void CCommonSortListCtrl::ReleaseSortKeys() {
    m_sorting = false;
    m_slots.Clear();
    m_sortKeys.clear();
    m_sortKeys.shrink_to_fit();
    m_sortHeads.clear();
    m_sortHeads.shrink_to_fit();
}

// Called by SortItems with the item data of two rows and the list itself. Within SortRows it looks
// up prepared keys and reads no cell.
int wxCALLBACK CCommonSortListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    auto* self = reinterpret_cast<CCommonSortListCtrl*>(list);
    if (!self->m_sorting) {
        // A sort not started through SortRows: find the rows one by one, as slow as it is.
        const long rowA = self->FindItem(-1, static_cast<wxUIntPtr>(first));
        // FindItem gives the first row with that data, so of rows sharing it the upper one's text
        // counts here too.
        const long rowB = self->FindItem(-1, static_cast<wxUIntPtr>(second));
        if (rowA < 0 || rowB < 0) return 0;
        const ColumnKind kind = self->KindOf(self->m_sortColumn);
        const int result =
            CompareKeys(kind, MakeSortKey(kind, self->GetItemText(rowA, self->m_sortColumn)),
                        MakeSortKey(kind, self->GetItemText(rowB, self->m_sortColumn)));
        return self->m_sortDescending ? -result : result;
    }
    const long a = self->m_slots.Find(static_cast<wxUIntPtr>(first));
    const long b = self->m_slots.Find(static_cast<wxUIntPtr>(second));
    // Data without a slot compares as equal to everything.
    if (a < 0 || b < 0) return 0;
    if (!self->m_sortHeads.empty()) {
        const uint64_t headA = self->m_sortHeads[size_t(a)], headB = self->m_sortHeads[size_t(b)];
        // The two tests differ when a goes first: a smaller head in ascending order gives -1, the
        // same pair in descending order gives 1.
        if (headA != headB) return (headA < headB) != (self->m_sortDescending != 0) ? -1 : 1;
    }
    // Equal heads say only that the packed characters agree; texts may still differ further on,
    // while numbers are equal and give 0.
    const int result = CompareKeys(self->m_sortKind, self->m_sortKeys[size_t(a)], self->m_sortKeys[size_t(b)]);
    return self->m_sortDescending ? -result : result;
}
