#pragma once
// The notes page: the notes of notes.db (iOS 3 and earlier) or notes.sqlite (iOS 4 on), newest
// first, with search, a preview of the selected note, New and Open through the note editor,
// delete and the three exports.

#include "forms/PanelNotes.h"
#include "views/PanelBase.h"
#include "views/ViewCommands.h"

#include <string>
#include <unordered_map>

class wxHtmlLinkEvent;

class CNotesView : public PanelNotes, public DbPanelBase {
public:
    explicit CNotesView(wxWindow* parent);
    ~CNotesView() override;
    // The view's Close, not the window's.
    using DbPanelBase::Close;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    wxWindow* RowsWindow() const override { return m_listCtrl; }
    void ClearList() override;
    void Export(int kind) override;

    // The CSV and Excel files of the list as it is shown, each row with its note's body.
    void WriteCsv(const wxString& path);
    void WriteXls(const wxString& path);

    CCommonSortListCtrl* List() const { return m_listCtrl; }

protected:
    void OnNew(wxCommandEvent& event) override;
    void OnUpdateNew(wxUpdateUIEvent& event) override;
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
    void OnItemSelected(wxListEvent& event) override;
    void OnListRightDown(wxMouseEvent& event) override;

    void OnExportExcel(wxCommandEvent& event);
    void OnExportCsv(wxCommandEvent& event);
    void OnPreviewLinkClicked(wxHtmlLinkEvent& event);

private:
    bool OldSchema() const { return m_iosVersion < 4; }
    // The open copy is a NoteStore database (the notes of iOS 9 and later) under the old name.
    bool m_noteStoreCopy = false;
    // The body of the note with key; false when it has none.
    bool ReadBody(long key, wxString& body);
    // Every note's body by its key, for an export of the list.
    std::unordered_map<long long, std::string> ReadBodies();
    ViewToolState ToolState() const;
};
