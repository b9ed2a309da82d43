/*
 * Keeps a tick state beside the rows of two sortable list controls and shows it through each row's
 * icon. Rows and records meet only through the item data: inserting a row stores its key there and
 * adds a record to the CheckTable, and later reads and changes go from row to key to records. An
 * icon press, the space bar and the bulk methods all end in SetItemChecked, which updates the
 * records and then the image. CCommonCheckSortListCtrl can also queue an event for each changed
 * record.
 */
#include "controls/CheckListCtrl.h"

#include "backup/BackupRecords.h"

#include <algorithm>

wxDEFINE_EVENT(EVT_CHECKLIST_CHANGED, wxCommandEvent);

CheckRecord* CloneCheckRecord(const CheckRecord& record) { return new CheckRecord(record); }
void DeleteCheckRecord(CheckRecord* record) { delete record; }

// Adds without looking for an existing record, so one key can hold several. The table owns the
// record, and the returned pointer is valid only until Clear.
CheckRecord* CheckTable::Add(uint32_t key, bool checked) {
    auto* record = new CheckRecord{key, checked};
    m_records.push_back(record);
    m_byKey[key].push_back(record);
    return record;
}

const std::vector<CheckRecord*>* CheckTable::Find(wxUIntPtr key) const {
    // A key is 32 bits wide: item data beyond that has no record.
    if (key > UINT32_MAX) return nullptr;
    const auto found = m_byKey.find(static_cast<uint32_t>(key));
    return found == m_byKey.end() ? nullptr : &found->second;
}

void CheckTable::Clear() {
    // Only m_records is walked for the deletes: m_byKey holds the same pointers, and freeing
    // through both would delete each record twice.
    for (CheckRecord* record : m_records) DeleteCheckRecord(record);
    m_records.clear();
    m_byKey.clear();
}

namespace {

// Collects the row indexes from top to bottom before the caller changes anything, so a change of
// the selection can't disturb the walk.
std::vector<long> SelectedRows(const wxListCtrl& list) {
    std::vector<long> rows;
    for (long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

const std::vector<CheckRecord*>* RecordsOf(const wxListCtrl& list, const CheckTable& table,
                                           long row) {
    if (row < 0 || row >= list.GetItemCount()) return nullptr;
    return table.Find(list.GetItemData(row));
}

bool StateOf(const wxListCtrl& list, const CheckTable& table, long row) {
    const auto* records = RecordsOf(list, table, row);
    // The first record speaks for the row; a row without a record counts as unticked.
    return records && !records->empty() && records->front()->checked;
}

long InsertRow(wxListCtrl& list, CheckTable& table, long index, uint32_t key, bool state,
               const wxString& text, int image) {
    // In a list of 3 rows, index 99 becomes 3, which appends, and -1 becomes 0.
    index = std::clamp<long>(index, 0, list.GetItemCount());
    const long row = list.InsertItem(index, text, image);
    // A failed insert leaves the table untouched, so no record is added without its row.
    if (row < 0) return row;
    // The row's state is looked up by item data, so it carries the key from the start.
    list.SetItemData(row, key);
    table.Add(key, state);
    return row;
}

// The check boxes: disabled and enabled, unticked and ticked.
void AddCheckBoxImages(wxImageList* images) {
    // The order is tied to the enums in the header: with the first image at index n, the enabled
    // boxes are n + 1 and n + 3. CCheckSortListCtrl counts on n = 10 (11 and 13),
    // CCommonCheckSortListCtrl on n = 13 (14 and 16).
    for (const char* name : {"UnCheckD.BMP", "UnCheck.BMP", "CheckD.BMP", "Check.bmp"})
        AddListImage(images, name, ListImageMask::None, wxBITMAP_TYPE_BMP);
}

// The top-most selected row decides: all selected rows take the opposite of its state.
template <class List>
void ToggleSelected(List& list) {
    const std::vector<long> rows = SelectedRows(list);
    if (rows.empty()) return;
    const bool state = !list.IsItemChecked(rows.front());
    for (long row : rows) list.SetItemChecked(row, state);
    list.Refresh();
}

template <class List>
void SetSelected(List& list, bool state) {
    for (long row : SelectedRows(list))
        if (row < list.GetItemCount()) list.SetItemChecked(row, state);
}

// The space bar toggles every selected row on its own; true when the key was the space.
template <class List>
bool ToggleEachSelectedOnSpace(List& list, const wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_SPACE) return false;
    // Unlike in ToggleSelected, a mixed selection stays mixed: ticked and unticked become unticked
    // and ticked. With nothing selected the space still counts as handled.
    for (long row : SelectedRows(list)) list.SetItemChecked(row, !list.IsItemChecked(row));
    return true;
}

// True when the event is a left press on the icon of a row in the first column; row receives it.
bool PressOnIcon(const wxListCtrl& list, const wxMouseEvent& event, long* row) {
    if (event.GetEventType() != wxEVT_LEFT_DOWN) return false;
    int flags = 0;
    long column = -1;
    *row = list.HitTest(event.GetPosition(), flags, &column);
    // This toolkit's list names no column; its icon test looks at the first column's icon only.
    if (column < 0 && (flags & wxLIST_HITTEST_ONITEMICON)) column = 0;
    return *row >= 0 && (flags & wxLIST_HITTEST_ONITEMICON) && column == 0;
}

}  // namespace

// --- CCheckSortListCtrl ---

wxBEGIN_EVENT_TABLE(CCheckSortListCtrl, CSortListCtrlBase)
    EVT_MOUSE_EVENTS(CCheckSortListCtrl::OnMouseEvent)
    EVT_CHAR(CCheckSortListCtrl::OnChar)
wxEND_EVENT_TABLE()

CCheckSortListCtrl::CCheckSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style)
    : CFileListCtrl(parent, id, pos, size, style) {
    AddMediaImages(m_images);
    AddCheckBoxImages(m_images);
    m_compareFunc = &CCheckSortListCtrl::CompareItems;
}

CCheckSortListCtrl::~CCheckSortListCtrl() = default;

// The icon is chosen from the same state that goes into the record, so the two agree from the
// start.
long CCheckSortListCtrl::InsertCheckItem(long index, uint32_t key, bool state) {
    return ::InsertRow(*this, m_checks, index, key, state, wxEmptyString,
                     state ? CheckSortTicked : CheckSortUnticked);
}

bool CCheckSortListCtrl::IsItemChecked(long row) const { return StateOf(*this, m_checks, row); }

// A row without records keeps its image as well. Otherwise all records under the key take the
// state, and the image must follow because the list draws the image, not the record.
void CCheckSortListCtrl::SetItemChecked(long row, bool state) {
    const auto* records = RecordsOf(*this, m_checks, row);
    if (!records || records->empty()) return;
    for (CheckRecord* record : *records) record->checked = state;
    SetItemImage(row, state ? CheckSortTicked : CheckSortUnticked);
}

bool CCheckSortListCtrl::ToggleItemCheck(long row) {
    SetItemChecked(row, !IsItemChecked(row));
    return true;
}

void CCheckSortListCtrl::ToggleSelectedChecks() { ToggleSelected(*this); }

void CCheckSortListCtrl::SetSelectedChecked(bool state) { SetSelected(*this, state); }

void CCheckSortListCtrl::CheckAll(bool state) {
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row) SetItemChecked(row, state);
}

// A record left behind would stay first under its key, and a new row with that key would then read
// the old state through StateOf.
void CCheckSortListCtrl::DeleteAllCheckItems() {
    DeleteAllItems();
    m_checks.Clear();
}

void CCheckSortListCtrl::OnMouseEvent(wxMouseEvent& event) {
    long row = -1;
    if (PressOnIcon(*this, event, &row)) ToggleItemCheck(row);
    // Passed on in every case, so the list still handles the press itself, selection included.
    event.Skip();
}

void CCheckSortListCtrl::OnChar(wxKeyEvent& event) {
    // The toolkit's own list would turn the space into a change of the selection, so that a
    // second press no longer reached the same rows: the key ends here.
    if (!ToggleEachSelectedOnSpace(*this, event)) event.Skip();
}

int CCheckSortListCtrl::SortTextRule() const {
    return m_sortColumnTitle == wxGetTranslation("Name") ? 0 : -1;
}

wxString CCheckSortListCtrl::SortText(const CBackupFileInfo& entry, int /*rule*/) {
    // Must give the same order as the Name fallback in CompareItems, which also joins domain and
    // path and ignores case.
    return (entry.Domain() + entry.RelativePath()).Lower();
}

int wxCALLBACK CCheckSortListCtrl::CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list) {
    // The position in this array is the case number below: Size 0, Name 1, Date Modified 2. The
    // two must change together.
    static const char* const titles[] = {"Size", "Name", "Date Modified"};
    auto* self = reinterpret_cast<CCheckSortListCtrl*>(list);
    const SortRow* keyA = nullptr;
    const SortRow* keyB = nullptr;
    const CBackupFileInfo* a = self->SortEntry(first, &keyA);
    const CBackupFileInfo* b = self->SortEntry(second, &keyB);
    if (!a || !b) return 0;
    int result = 0;
    switch (self->TitleRule(titles, WXSIZEOF(titles))) {
        case 0: result = SortSign(a->Size(), b->Size()); break;
        case 1:
            // Folders come before files, then the names decide. The prepared sort keys serve only
            // when both rows have one; otherwise the texts are joined anew for this comparison.
            if (keyA && keyB)
                result = keyA->folder != keyB->folder ? (keyA->folder ? -1 : 1) : self->CompareSortTexts(*keyA, *keyB);
            else if (a->IsFolder() != b->IsFolder())
                result = a->IsFolder() ? -1 : 1;
            else
                result = SortNoCase(a->Domain() + a->RelativePath(),
                                    b->Domain() + b->RelativePath());
            break;
        case 2: result = SortSign<int64_t>(a->ModifiedTime(), b->ModifiedTime()); break;
        default: return 0;
    }
    // Descending order negates the whole result, folder rule included: a folder against a file
    // gives -1, then 1, so folders move to the end.
    return self->m_sortDescending ? -result : result;
}

// --- CCommonCheckSortListCtrl ---

wxBEGIN_EVENT_TABLE(CCommonCheckSortListCtrl, CSortListCtrlBase)
    EVT_MOUSE_EVENTS(CCommonCheckSortListCtrl::OnMouseEvent)
    EVT_CHAR(CCommonCheckSortListCtrl::OnChar)
wxEND_EVENT_TABLE()

CCommonCheckSortListCtrl::CCommonCheckSortListCtrl(wxWindow* parent, wxWindowID id,
                                                   const wxPoint& pos, const wxSize& size,
                                                   long style)
    : CCommonSortListCtrl(parent, id, pos, size, style) {
    // The check boxes sit behind a second copy of the media images the common list added.
    AddMediaImages(m_images);
    AddCheckBoxImages(m_images);
}

CCommonCheckSortListCtrl::~CCommonCheckSortListCtrl() = default;

// The starting state reaches the table through InsertRow, not SetItemChecked, so a row inserted
// ticked queues no event.
long CCommonCheckSortListCtrl::InsertCheckItem(long index, uint32_t key, bool state,
                                               const wxString& text) {
    return ::InsertRow(*this, m_checks, index, key, state, text,
                     state ? CommonCheckTicked : CommonCheckUnticked);
}

bool CCommonCheckSortListCtrl::IsItemChecked(long row) const {
    return StateOf(*this, m_checks, row);
}

bool CCommonCheckSortListCtrl::IsNoneChecked() const {
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row)
        if (IsItemChecked(row)) return false;
    return true;
}

void CCommonCheckSortListCtrl::SetItemChecked(long row, bool state) {
    const auto* records = RecordsOf(*this, m_checks, row);
    if (!records || records->empty()) return;
    // Counts the records that really flip. With two records under the key and one already ticked,
    // setting true gives one event; setting true again gives none, though the image is set anew.
    int changed = 0;
    for (CheckRecord* record : *records) {
        if (record->checked == state) continue;
        record->checked = state;
        ++changed;
    }
    SetItemImage(row, state ? CommonCheckTicked : CommonCheckUnticked);
    for (int i = 0; i < changed; ++i) NotifyCheckChanged(row, state);
}

bool CCommonCheckSortListCtrl::ToggleItemCheck(long row) {
    SetItemChecked(row, !IsItemChecked(row));
    return true;
}

void CCommonCheckSortListCtrl::ToggleSelectedChecks() { ToggleSelected(*this); }

void CCommonCheckSortListCtrl::SetSelectedChecked(bool state) { SetSelected(*this, state); }

void CCommonCheckSortListCtrl::CheckSelected() {
    Freeze();
    SetSelectedChecked(true);
    Thaw();
}

void CCommonCheckSortListCtrl::UncheckSelected() {
    Freeze();
    SetSelectedChecked(false);
    Thaw();
}

void CCommonCheckSortListCtrl::CheckAll(bool state) {
    Freeze();
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row) SetItemChecked(row, state);
    Thaw();
}

void CCommonCheckSortListCtrl::DeleteAllCheckItems() {
    DeleteAllItems();
    m_checks.Clear();
}

void CCommonCheckSortListCtrl::NotifyCheckChanged(long row, bool state) {
    // A change made while notification is off, or without a target, is dropped and not reported
    // later.
    if (!m_notifyEnabled || !m_notifyTarget) return;
    wxCommandEvent event(EVT_CHECKLIST_CHANGED, GetId());
    event.SetString(state ? "Y" : "N");
    // The event carries an int: a key above INT_MAX, such as 0xFFFFFFFF, arrives as -1, and a cast
    // to uint32_t restores it.
    event.SetInt(static_cast<int>(GetItemData(row)));
    event.SetExtraLong(0);
    // Queued, so a bulk change delivers its events once it is complete.
    m_notifyTarget->QueueEvent(event.Clone());
}

// A press on an icon is not passed on, so the list's own selection handling does not see it. The
// handler itself makes the row the only selected one, focuses it and then toggles it. Other mouse
// events go on to the list.
void CCommonCheckSortListCtrl::OnMouseEvent(wxMouseEvent& event) {
    long row = -1;
    if (!PressOnIcon(*this, event, &row)) {
        event.Skip();
        return;
    }
    for (long selected : ::SelectedRows(*this)) SetItemState(selected, 0, wxLIST_STATE_SELECTED);
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ToggleItemCheck(row);
}

void CCommonCheckSortListCtrl::OnChar(wxKeyEvent& event) {
    // The space ends here, as in CCheckSortListCtrl::OnChar.
    if (!ToggleEachSelectedOnSpace(*this, event)) event.Skip();
}
