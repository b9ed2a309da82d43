#pragma once
// Form of the explorer of a folder on the computer: refresh, open, delete and export tools with a search field, above a splitter with the folder tree on the left and the folder's entries on the right.

#include "controls/FileListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/srchctrl.h>
#include <wx/treectrl.h>

class PanelLocalFileExplorer : public wxPanel {
public:
    PanelLocalFileExplorer(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                          const wxString& name = wxEmptyString);
    ~PanelLocalFileExplorer() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolRefresh;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxSearchCtrl* m_searchCtrl;
    wxSplitterWindow* m_splitter;
    wxPanel* m_panelTree;
    wxTreeCtrl* m_treeCtrl;
    wxPanel* m_panelList;
    CLocalFileListCtrl* m_listCtrl;

    virtual void OnRefresh(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRefresh(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnOpenDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnTreeSetFocus(wxFocusEvent& event) { event.Skip(); }
    virtual void OnTreeItemMenu(wxTreeEvent& event) { event.Skip(); }
    virtual void OnTreeSelChanged(wxTreeEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemDeselected(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnListSetFocus(wxFocusEvent& event) { event.Skip(); }

    FormBindings m_bindings;

private:
    // Places the sash once the splitter has its size, then lets it be.
    void OnSplitterIdle(wxIdleEvent& event);
};
