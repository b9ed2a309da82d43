#pragma once
// The Safari history page: the visited pages of History.plist (iOS 7 and earlier) or History.db
// (iOS 8 and later) with their visits and last visit; search, open, delete (written back in the
// form the file was read in) and the original-file, CSV, Excel and HTML exports.

#include "forms/PanelSafariHistory.h"
#include "views/PanelBase.h"
#include "views/SafariHistoryData.h"
#include "views/ViewCommands.h"

#include <wx/xml/xml.h>

class CSafariHistoryView : public PanelSafariHistory, public PanelBase {
public:
    explicit CSafariHistoryView(wxWindow* parent);
    ~CSafariHistoryView() override;
    using PanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_listCtrl; }
    void ClearList() override;
    void Export(int kind) override;
    bool SaveChanges() override;
    void Unload() override;

    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);
    void WriteHtml(const wxString& path);

    CCommonSortListCtrl* List() const { return m_listCtrl; }

    uint32_t m_plistFormat = 0;
    SafariHistoryItems m_items;
    wxXmlDocument m_xmlDoc;
    wxXmlNode* m_historyArray = nullptr;
    wxSQLite3Database m_historyDb;
    // The same members under the names the save, delete and export code know them by.
    SafariHistoryItems& m_records = m_items;
    wxXmlDocument& m_plistDoc = m_xmlDoc;
    wxXmlNode*& m_datesArray = m_historyArray;

protected:
    void OnOpen(wxCommandEvent& event) override;
    void OnUpdateOpen(wxUpdateUIEvent& event) override;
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
    void OnItemActivated(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnSelectAll(wxCommandEvent& event);
    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnExportHtml(wxCommandEvent& event);

private:
    bool IsDatabase() const { return m_iosVersion > 7; }
    bool ReloadPlist(const wxString& filter);
    bool ReloadDatabase(const wxString& filter);
    void ShowItems(const wxString& filter);
    void OpenRow(long row);
    void CloseHistoryDatabase();
    void DeletePlistRows();
    void DeleteDatabaseRows();
    ViewToolState ToolState() const;
};
