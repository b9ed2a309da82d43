/*
 * Declares the call history page as a base class: it holds the layout and the event wiring, while
 * the handlers merely skip and leave the work to a derived class. Since the bindings name virtual
 * methods, an override takes effect without binding anything again.
 */
#pragma once
// Form of the call history page: tools with a search field above the tree of calls grouped by number.

#include "forms/FormBindings.h"
#include "controls/TreeListCtrl.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/treebase.h>

class PanelCallHistory : public wxPanel {
public:
    PanelCallHistory(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL,
                    const wxString& name = wxEmptyString);
    ~PanelCallHistory() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    xxTreeListCtrl* m_treeList;

    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    // Update events come again and again while the program is idle, so an override should be
    // quick; skipping leaves the tool's state unchanged.
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    // As the last field it is destroyed before the other fields, and before the base class deletes
    // the child windows.
    FormBindings m_bindings;
};
