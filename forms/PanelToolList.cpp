/*
 * Fills a panel with one icon list and sends item activation, a double click or Enter, to an
 * overridable handler.
 */
#include "forms/PanelToolList.h"

#include <wx/sizer.h>

PanelToolList::PanelToolList(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name) {
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    m_listCtrl = new wxListCtrl(this, 1037, wxDefaultPosition, wxDefaultSize,
                                wxLC_ICON | wxLC_ALIGN_TOP, wxDefaultValidator, "listCtrl");
    // As the sole sizer item with proportion 1 and wxEXPAND, the list follows the panel's size.
    mainSizer->Add(m_listCtrl, 1, wxALL | wxEXPAND, 2);
    SetSizer(mainSizer);
    Layout();

    m_bindings.Bind(m_listCtrl, wxEVT_LIST_ITEM_ACTIVATED, &PanelToolList::OnItemActivated, this);
}

PanelToolList::~PanelToolList() {
    m_bindings.UnbindAll();
}
