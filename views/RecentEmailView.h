/*
 * Declares one class that joins the form PanelRecentEmail with the database handling of
 * DbPanelBase. It adds no data members: the list, the connection and the loaded and modified flags
 * come from its bases, and the list itself holds the rows that deletes and exports work on.
 */
#pragma once
// The recent e-mail page: the addresses the device remembers with their names, kinds and dates
// of last use, with search, delete and the database, CSV and Excel exports.

#include "forms/PanelRecentEmail.h"
#include "views/PanelBase.h"
#include "views/ViewCommands.h"

class CRecentEmailView : public PanelRecentEmail, public DbPanelBase {
public:
    explicit CRecentEmailView(wxWindow* parent);
    ~CRecentEmailView() override;
    using DbPanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    // The same control as List() returns, but typed as a plain window for the base class.
    wxWindow* RowsWindow() const override { return m_listCtrl; }
    void ClearList() override;
    void Export(int kind) override;

    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);

    CCommonSortListCtrl* List() const { return m_listCtrl; }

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

    // These override nothing; the constructor binds them to their menu ids.
    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

private:
    // Built anew at each call, so it can't lag behind the selection.
    ViewToolState ToolState() const;
};
