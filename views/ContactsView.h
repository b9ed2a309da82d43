#pragma once
// The contacts page: the contacts of the backup's AddressBook.sqlitedb with search, the card of
// the selected contact with its photo, delete, and the exports (the database, CSV, Excel, one
// vCard file, one vCard file per contact).

#include "forms/PanelContacts.h"
#include "views/PanelBase.h"
#include "views/ViewCommands.h"

class CContactsView : public PanelContacts, public DbPanelBase {
public:
    explicit CContactsView(wxWindow* parent);
    ~CContactsView() override;
    // The view's Close, not the window's.
    using DbPanelBase::Close;

    void Export(int kind) override;
    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_listCtrl; }
    void ClearList() override;
    // Empties the card and deletes the photo file it wrote.
    void ClearCard();

    // The export writers, over the list as it is shown.
    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);
    void WriteVCard(const wxString& path, bool perContact);
    void WriteVCards(const wxString& path) { WriteVCard(path, true); }

    CCommonSortListCtrl* List() const { return m_listCtrl; }
    wxHtmlWindow* Card() const { return m_htmlWindow; }
    wndImageViewer* Photo() const { return m_photoViewer; }
    wxStaticText* Note() const { return m_textNote; }
    // The card's name, group, modification, birthday and note labels.
    wxString CardLabel(int index) const;

    wxString m_photoFile;  // the photo the card wrote last; empty when none

protected:
    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnExportVCard(wxCommandEvent& event);
    void OnExportVCards(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);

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
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;
    void OnHtmlLinkClicked(wxHtmlLinkEvent& event) override;

private:
    ViewToolState ToolState() const;
    void ShowCard(long row);
    void ShowPhoto(long rowId);
    // Writes data into a new private file for the card; false when it can't.
    bool WritePhotoFile(const wxMemoryBuffer& data);
    void RemovePhotoFile();
    // The note label wraps at the card's width, again whenever that changes.
    void SetNote(const wxString& label);
    void WrapNote();
    void OnDetailsSize(wxSizeEvent& event);

    wxString m_noteLabel;
    int m_noteWidth = -1;
};
