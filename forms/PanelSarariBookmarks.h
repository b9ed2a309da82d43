/*
 * Declares the bookmarks page as a set of controls plus overridable reactions to them. The
 * constructor connects the two, so a derived class supplies behaviour without touching the layout
 * or binding anything again. Tool actions and their OnUpdate partners are separate: one does the
 * work, the other sets the tool's state.
 */
#pragma once
// Form of the Safari bookmarks page: tools with a search field above the tree of bookmark folders and bookmarks.

#include "forms/FormBindings.h"
#include "controls/TreeListCtrl.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/treebase.h>

class PanelSarariBookmarks : public wxPanel {
public:
    // With the default width of 500 and a border of 2 on both sides, the tree and the toolbar are
    // 496 wide.
    PanelSarariBookmarks(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL,
                        const wxString& name = wxEmptyString);
    ~PanelSarariBookmarks() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    // Owned by the panel as a child window; the pointer stays valid until the wxPanel destructor
    // runs.
    xxTreeListCtrl* m_treeList;

    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    // Receives a plain mouse event with a position but no item, so an override has to find the
    // item under the pointer itself.
    virtual void OnTreeRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnTreeItemActivated(wxTreeEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
