#pragma once
// Form of the device tools panel: one list of large icons whose entries open the device's tools.

#include "forms/FormBindings.h"

#include <wx/listctrl.h>
#include <wx/panel.h>

class PanelToolList : public wxPanel {
public:
    PanelToolList(wxWindow* parent, wxWindowID id = wxID_ANY,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxTAB_TRAVERSAL, const wxString& name = wxEmptyString);
    ~PanelToolList() override;

protected:
    wxListCtrl* m_listCtrl;

    virtual void OnItemActivated(wxListEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
