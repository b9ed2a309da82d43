#pragma once
// What the page forms' test subclasses share: the probe's own members, its maker, and the routes
// and handlers of the list most pages have.

#include "tests/forms/FormRouting.h"

#include <wx/listctrl.h>

#define PROBE_COMMON(Class)                                    \
    using Form = Class;                                        \
                                                               \
public:                                                        \
    explicit Class##Probe(wxWindow* parent) : Class(parent) {} \
    wxWindow* Window() override { return this; }               \
    size_t Disconnect() override { return m_bindings.UnbindAll(); }

// The handlers of a list that reports activation, (de)selection and right clicks.
#define LIST_SELECTION_HITS                    \
    FORM_HIT(OnItemActivated, wxListEvent)     \
    FORM_HIT(OnItemDeselected, wxListEvent)    \
    FORM_HIT(OnItemSelected, wxListEvent)      \
    FORM_HIT(OnListRightDown, wxMouseEvent)

namespace form_tests {

template <typename P>
Probe* Make(wxWindow* parent) {
    return new P(parent);
}

// Activation, deselection, selection and a right click on list, the routes of LIST_SELECTION_HITS.
inline void ListSelectionRoutes(std::vector<Route>& r, wxWindow* list) {
    r.push_back(ListEvent("OnItemActivated", list, wxEVT_LIST_ITEM_ACTIVATED));
    r.push_back(ListEvent("OnItemDeselected", list, wxEVT_LIST_ITEM_DESELECTED));
    r.push_back(ListEvent("OnItemSelected", list, wxEVT_LIST_ITEM_SELECTED));
    r.push_back(Mouse("OnListRightDown", list, wxEVT_RIGHT_DOWN));
}

}  // namespace form_tests
