/*
 * Declares the notes page as a base class whose constructor creates the controls and whose virtual
 * handlers receive their events. Handler addresses are bound once, by the base, and the call is
 * dispatched virtually, so a derived page changes behaviour by overriding alone. An event left to
 * the default body is skipped and goes on to other handlers.
 */
#pragma once
// Form of the notes page: note tools with a search field, the note list and an HTML preview.

#include "controls/SortListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelNotes : public wxPanel {
public:
    // At the default width of 759, the list takes 460 + 4 of border = 464, leaving 295 for the
    // preview, or 291 inside its own borders.
    PanelNotes(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxSize(759, 357), long style = wxTAB_TRAVERSAL,
               const wxString& name = wxEmptyString);
    ~PanelNotes() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolNew;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    CCommonSortListCtrl* m_listCtrl;
    // Typed as the wxWidgets base class, though the constructor stores a CNoFetchHtmlWindow in it.
    wxHtmlWindow* m_htmlWindow;

    virtual void OnNew(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateNew(wxUpdateUIEvent& event) { event.Skip(); }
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
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
