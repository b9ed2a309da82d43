#pragma once
// The tools of a device, shown when its "Tools" node is selected: "System Log" and "Crash
// Report" as large icons; activating one selects that child of the "Tools" node.

#include "forms/PanelToolList.h"

class CToolList : public PanelToolList {
public:
    CToolList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    ~CToolList() override;

protected:
    void OnItemActivated(wxListEvent& event) override;
};
