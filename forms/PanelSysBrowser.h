/*
 * Declares a base class that holds the controls and one virtual handler per bound event. Every
 * default handler only skips, so an event that a subclass does not override carries on as if it
 * were unhandled here. Most tools pair a command handler with an update handler, which decides
 * whether the tool is enabled.
 */
#pragma once
// Form of the backup file browser: history, open, delete, export, import and restore tools with a
// search field, above the list of one folder (or one search result) of the open backup.

#include "controls/FileListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelSysBrowser : public wxPanel {
public:
    PanelSysBrowser(wxWindow* parent, wxWindowID id = wxID_ANY,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxTAB_TRAVERSAL, const wxString& name = wxEmptyString);
    ~PanelSysBrowser() override;

protected:
    // None of these pointers has an initial value; the constructor sets them all. The windows
    // belong to their parent window and the items to the tool bar, so nothing here deletes them.
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolBackward;
    wxAuiToolBarItem* m_toolForward;
    wxAuiToolBarItem* m_toolOpen;
    wxAuiToolBarItem* m_toolDelete;
    wxAuiToolBarItem* m_toolExport;
    wxAuiToolBarItem* m_toolImport;
    wxAuiToolBarItem* m_toolRestore;
    wxSearchCtrl* m_searchCtrl;
    CVirtualFileListCtrl* m_listCtrl;

    virtual void OnBackward(wxCommandEvent& event) { event.Skip(); }
    // Update events come repeatedly in idle time, so overrides should be cheap.
    virtual void OnUpdateBackward(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnForward(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateForward(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnOpenDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnOpen(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateOpen(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnDelete(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateDelete(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnImportDropDown(wxAuiToolBarEvent& event) { event.Skip(); }
    virtual void OnImportFiles(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateImport(wxUpdateUIEvent& event) { event.Skip(); }
    // A skipped command climbs to the enclosing windows, so an override that does not skip keeps
    // Restore from going further.
    virtual void OnRestore(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateRestore(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }
    virtual void OnItemDeselected(wxListEvent& event) { event.Skip(); }
    virtual void OnItemSelected(wxListEvent& event) { event.Skip(); }
    // Without Skip the list's own handling of the press, such as selecting the row, does not take
    // place.
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
