#pragma once
// Form of a device's system-log panel: an export tool with a search field, above the virtual
// list of the captured log lines.

#include "controls/SysLogListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/aui/auibar.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>

class PanelLog : public wxPanel {
public:
    PanelLog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
             const wxString& name = wxEmptyString);
    ~PanelLog() override;

protected:
    wxAuiToolBar* m_toolBar;
    wxAuiToolBarItem* m_toolExport;
    wxSearchCtrl* m_searchCtrl;
    CSysLogListCtrl* m_listCtrl;

    virtual void OnExport(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUpdateExport(wxUpdateUIEvent& event) { event.Skip(); }
    virtual void OnSearchCancel(wxCommandEvent& event) { event.Skip(); }
    virtual void OnSearch(wxCommandEvent& event) { event.Skip(); }
    virtual void OnListRightDown(wxMouseEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
