/*
 * Declares the base of the media page, with its controls as protected pointers and its reactions
 * as virtual handlers. The command handlers act on a tool, while their OnUpdate partners are
 * asked, typically at idle time, whether that tool should be enabled. An override that handles the
 * event should leave out Skip, since skipping lets the search for handlers continue.
 */
#pragma once
// Form of the page of other media files: tools with a search field above the file list with a preview beside it.

#include "controls/SortListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelOthers : public wxPanel {
public:
    PanelOthers(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL,
               const wxString& name = wxEmptyString);
    ~PanelOthers() override;

protected:
    // The toolbar and the other windows belong to their wxWidgets parents, and the tool items to
    // the toolbar, so none of these pointers is to be deleted by hand.
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxSearchCtrl* m_searchCtrl;
    CCommonSortListCtrl* m_listCtrl;
    wxPanel* m_panelPreview;
    wxHtmlWindow* m_htmlWindow;

    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    // Separate from selection because in a multiple-selection list a row can be dropped without
    // another being picked.
    virtual void OnItemDeselected(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
