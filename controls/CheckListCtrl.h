#pragma once
// Sortable lists with a check box in the first column of every row. The state of a row lives in
// the list's check table under the row's item data, so it follows the row through every sort.
// A press on a row's icon or the space bar toggles rows. CCheckSortListCtrl is the cleaning
// list (a backup file list); CCommonCheckSortListCtrl, the message selection dialog's lists,
// reports every change as an EVT_CHECKLIST_CHANGED event queued to its owner:
//
//     list->m_notifyTarget = this;
//     Bind(EVT_CHECKLIST_CHANGED, &Owner::OnChatChecked, this, list->GetId());
//     // event.GetString() is "Y" (now ticked) or "N"; event.GetInt() the row's item data.

#include "controls/FileListCtrl.h"
#include "controls/SortListCtrl.h"

#include <wx/event.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

// The check-changed event of the checkable lists: the list's id, "Y" or "N", and the item data.
wxDECLARE_EVENT(EVT_CHECKLIST_CHANGED, wxCommandEvent);

struct CheckRecord {
    uint32_t key = 0;  // the item data of the row
    bool checked = false;
};

CheckRecord* CloneCheckRecord(const CheckRecord& record);
void DeleteCheckRecord(CheckRecord* record);

// The records of a list in insertion order, with an index by key so a row's state is found in
// constant time, not by a search of the whole table.
class CheckTable {
public:
    CheckTable() = default;
    CheckTable(const CheckTable&) = delete;
    CheckTable& operator=(const CheckTable&) = delete;
    ~CheckTable() { Clear(); }

    CheckRecord* Add(uint32_t key, bool checked);
    // The records of key, first inserted first; null when there are none.
    const std::vector<CheckRecord*>* Find(wxUIntPtr key) const;
    // Frees every record and empties the table.
    void Clear();
    size_t Count() const { return m_records.size(); }
    CheckRecord* At(size_t index) const { return m_records[index]; }

private:
    std::vector<CheckRecord*> m_records;  // owned
    std::unordered_map<uint32_t, std::vector<CheckRecord*>> m_byKey;
};

// Image-list indexes of the check boxes.
enum CheckSortImage { CheckSortUnticked = 11, CheckSortTicked = 13 };
enum CommonCheckImage { CommonCheckUnticked = 14, CommonCheckTicked = 16 };

class CCheckSortListCtrl : public CFileListCtrl {
public:
    CCheckSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CCheckSortListCtrl() override;

    // An empty row at index (appended when beyond the end) with its record; returns the row.
    long InsertCheckItem(long index, uint32_t key, bool state);
    bool IsItemChecked(long row) const;
    void SetItemChecked(long row, bool state);
    bool ToggleItemCheck(long row);
    // The top-most selected row decides: all selected rows take the opposite of its state.
    void ToggleSelectedChecks();
    void SetSelectedChecked(bool state);
    void CheckAll(bool state);
    // Deletes every row and every record together, as emptying the list requires.
    void DeleteAllCheckItems();

    virtual void OnMouseEvent(wxMouseEvent& event);
    virtual void OnChar(wxKeyEvent& event);

    static int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr list);

    CheckTable m_checks;

protected:
    int SortTextRule() const override;
    wxString SortText(const CBackupFileInfo& entry, int rule) override;

private:
    wxDECLARE_EVENT_TABLE();
};

class CCommonCheckSortListCtrl : public CCommonSortListCtrl {
public:
    CCommonCheckSortListCtrl(wxWindow* parent, wxWindowID id,
                             const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);
    ~CCommonCheckSortListCtrl() override;

    long InsertCheckItem(long index, uint32_t key, bool state, const wxString& text);
    bool IsItemChecked(long row) const;
    bool IsNoneChecked() const;
    // Changes the records whose state differs and reports each change.
    void SetItemChecked(long row, bool state);
    bool ToggleItemCheck(long row);
    void ToggleSelectedChecks();
    void SetSelectedChecked(bool state);
    void CheckSelected();
    void UncheckSelected();
    void CheckAll(bool state);
    void DeleteAllCheckItems();
    // Queues the check-changed event of row to m_notifyTarget while m_notifyEnabled.
    void NotifyCheckChanged(long row, bool state);

    virtual void OnMouseEvent(wxMouseEvent& event);
    virtual void OnChar(wxKeyEvent& event);

    CheckTable m_checks;
    wxEvtHandler* m_notifyTarget = nullptr;  // not owned
    bool m_notifyEnabled = true;

private:
    wxDECLARE_EVENT_TABLE();
};
