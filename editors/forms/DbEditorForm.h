#pragma once
// Form: the database viewer, a tree of tables and views beside a grid of rows.

#include "forms/FormBindings.h"

#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

class dbEditorDlg : public wxDialog {
public:
    dbEditorDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style);
    ~dbEditorDlg() override;

    wxToolBar* m_toolBar;
    wxSplitterWindow* m_splitter;
    wxPanel* m_panelTree;
    wxTreeCtrl* m_treeCtrl;
    wxPanel* m_panelGrid;
    wxGrid* m_grid;

protected:
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTreeSelChanged(wxTreeEvent& event) { event.Skip(); }

    FormBindings m_bindings;  // last member: released before the controls go

private:
    void OnSplitterIdle(wxIdleEvent& event);
};
