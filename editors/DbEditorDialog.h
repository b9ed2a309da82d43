#pragma once
// CDbEditorDlg: the read-only viewer of an SQLite database file: its tables and views in a tree,
// the rows of the one selected in a grid, and an export of the file itself.

#include "backup/Sqlite.h"
#include "editors/ViewerDatabase.h"
#include "editors/forms/DbEditorForm.h"

#include <wx/grid.h>

#include <chrono>

// The rows the grid shows of one table at most.
constexpr int DbViewerRowLimit = 5000;

class CDbEditorDlg : public dbEditorDlg {
public:
    explicit CDbEditorDlg(wxWindow* parent);
    ~CDbEditorDlg() override;

    // Opens the file and lists its tables and views; false, without a message, when it is no
    // database that can be read, with one when listing it ran out of time.
    bool OpenDatabase(const wxString& path, const wxString& displayName);

    // Fills the grid with the rows of a table or view: each cell a bounded part of its value.
    void ShowTable(const wxString& name);
    // The whole value of a cell of the table shown, read again; empty when it can't be.
    wxString WholeCellText(int row, int column);
    // The tool tip of a cell: its shown part and how to see the rest when it was cut; else empty.
    wxString CellTip(int row, int column) const;

    wxString m_dbPath;
    wxString m_displayName;
    wxSQLite3Database m_db;
    // How long one statement, and the filling of the grid from it, may take.
    int m_budgetMs = DeviceStatementBudgetMs;

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnQuit(wxCommandEvent& event) override;
    void OnExport(wxCommandEvent& event) override;
    void OnTreeSelChanged(wxTreeEvent& event) override;

private:
    void CloseViewer();
    void SizeColumns(std::chrono::steady_clock::time_point deadline);
    void OnCellDoubleClick(wxGridEvent& event);
    void OnGridMotion(wxMouseEvent& event);

    class Rows;
    Rows* m_rows = nullptr;  // owned by the grid
    wxString m_shownName;
    wxGridCellCoords m_tipCell;
};
