#pragma once
// Form of the two file pages of the clean-backup dialog: open and export tools with a search
// field, above a splitter with the checkable list of candidate files and an HTML preview.

#include "controls/CheckListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/srchctrl.h>

class CleanPanel : public wxPanel {
public:
    CleanPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
               const wxString& name = wxEmptyString);
    ~CleanPanel() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolExport;
    wxSearchCtrl* m_searchCtrl;
    wxSplitterWindow* m_splitter;
    wxPanel* m_panelList;
    CCheckSortListCtrl* m_listCtrl;
    wxPanel* m_panelPreview;
    wxHtmlWindow* m_htmlWindow;

    virtual void OnOpenDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateSearch(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemDeselected(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;

private:
    // Puts the sash in the middle once the splitter has its size, then lets it be.
    void OnSplitterIdle(wxIdleEvent& event);
};
