/*
 * Declares the base of an app panel in which the constructor does the building and the handlers
 * are left open: each one only skips its event, so wxWidgets goes on with its default handling
 * until a derived class overrides it. The controls are protected so that such overrides can work
 * on them directly.
 */
#pragma once
// Form of a device's app panel: refresh, browse and import tools with a search field, above the
// sortable list of the device's apps.

#include "controls/FileListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelAppList : public wxPanel {
public:
    PanelAppList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxEmptyString);
    ~PanelAppList() override;

protected:
    // The panel owns its child controls through the wxWidgets window tree and the tool bar owns
    // its items, so these pointers must not be deleted by hand.
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolRefresh;
    wxAuiToolBarItem* m_toolBrowseAppFiles;
    wxAuiToolBarItem* m_toolImportDataFiles;
    wxSearchCtrl* m_searchCtrl;
    CDevAppListCtrl* m_listCtrl;

    virtual void OnRefresh(wxCommandEvent& event) { event.Skip(); }
    virtual void OnBrowseAppFiles(wxCommandEvent& event) { event.Skip(); }
    // Skipped, the update event leaves the tool's enabled state as it was.
    virtual void OnUpdateBrowseAppFiles(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnImportDataFilesDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnImportDataFiles(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateImportDataFiles(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemDeselected(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    // Declared last, so it is the first field destroyed.
    FormBindings m_bindings;
};
