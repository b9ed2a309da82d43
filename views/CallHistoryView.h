#pragma once
// The call history page: the calls of the backup as a tree of runs of one number on one day,
// named from the backup's address book, with search, delete (written back at once) and the
// database, CSV and Excel exports.

#include "forms/PanelCallHistory.h"
#include "views/CallHistoryData.h"
#include "views/PanelBase.h"
#include "backup/SmsDbFunctions.h"
#include "views/ViewCommands.h"

// The item data of every call of the tree.
class CHistoryTreeData : public wxTreeItemData {
public:
    CHistoryTreeData(long id, const wxString& text) : m_id(id), m_text(text) {}
    long m_id;        // ROWID of call, or Z_PK of ZCALLRECORD
    wxString m_text;  // the address text as the tree shows it, without the group's count
};

class CCallHistoryView : public PanelCallHistory, public DbPanelBase {
public:
    explicit CCallHistoryView(wxWindow* parent);
    ~CCallHistoryView() override;
    using DbPanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_treeList; }
    void ClearList() override;
    void Export(int kind) override;

    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);

    xxTreeListCtrl* Tree() const { return m_treeList; }

    DbFormatNumFunction m_formatNum;

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnUpdateDelete(wxUpdateUIEvent& event) override;
    void OnExportDropDown(wxAuiToolBarEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnUpdateExport(wxUpdateUIEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override;
    void OnSearchCancel(wxCommandEvent& event) override;
    void OnSearch(wxCommandEvent& event) override;
    void OnUpdateSearch(wxUpdateUIEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

private:
    bool NewSchema() const { return m_iosVersion >= 8; }
    // The calls as the tree shows them, for the writers.
    std::vector<CallGroup> ShownGroups() const;
    void ColumnTitles(wxString titles[4]) const;
    // The ids of the calls the tree lists (all of them, or the selected items with their groups).
    std::vector<long> ListedIds() const;
    std::vector<long> SelectedIds() const;
    ViewToolState ToolState() const;

    wxString m_shownFilter;  // the search text the tree was read with
};
