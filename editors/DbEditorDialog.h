#pragma once
// CDbEditorDlg: the read-only viewer of an SQLite database file: its tables and views in a tree,
// the rows of the one selected in a grid, and an export of the file itself.

#include "editors/ViewerDatabase.h"
#include "editors/forms/DbEditorForm.h"

// The rows the grid shows of one table at most.
constexpr int DbViewerRowLimit = 5000;

class CDbEditorDlg : public dbEditorDlg {
public:
    explicit CDbEditorDlg(wxWindow* parent);
    ~CDbEditorDlg() override;

    // Opens the file and lists its tables and views; false, without a message, when it is no
    // database that can be read.
    bool OpenDatabase(const wxString& path, const wxString& displayName);

    // Fills the grid with the rows of a table or view.
    void ShowTable(const wxString& name);

    wxString m_dbPath;
    wxString m_displayName;
    wxSQLite3Database m_db;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnQuit(wxCommandEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnTreeSelChanged(wxTreeEvent& event) override;

private:
    void CloseViewer();
};
