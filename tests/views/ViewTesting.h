#pragma once
// What the view tests do to a view as the toolkit would: commands by id, update-UI questions,
// the search field and the tool bar found among the view's children.

#include <wx/aui/auibar.h>
#include <wx/event.h>
#include <wx/srchctrl.h>
#include <wx/window.h>

namespace testing_support {

inline wxSearchCtrl* FindSearchField(wxWindow* w) {
    if (auto* s = dynamic_cast<wxSearchCtrl*>(w)) return s;
    for (wxWindow* c : w->GetChildren())
        if (wxSearchCtrl* s = FindSearchField(c)) return s;
    return nullptr;
}

inline wxAuiToolBar* FindToolBar(wxWindow* w) {
    if (auto* b = dynamic_cast<wxAuiToolBar*>(w)) return b;
    for (wxWindow* c : w->GetChildren())
        if (wxAuiToolBar* b = FindToolBar(c)) return b;
    return nullptr;
}

// A menu command with id, as a tool or a menu entry sends it.
inline void SendCommand(wxWindow* view, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
}

// What the update-UI pass says of id, asked as the toolkit asks for a tool or a menu entry.
inline bool CommandEnabled(wxWindow* view, int id) {
    wxUpdateUIEvent event(id);
    event.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(event);
    return !event.GetSetEnabled() || event.GetEnabled();
}

// Types text into the view's search field and presses Enter, or with an empty text its cancel
// button. False when the view has no search field.
inline bool RunSearch(wxWindow* view, const wxString& text) {
    wxSearchCtrl* field = FindSearchField(view);
    if (!field) return false;
    field->ChangeValue(text);
    wxCommandEvent event(text.empty() ? wxEVT_SEARCH_CANCEL : wxEVT_SEARCH, field->GetId());
    event.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(event);
    return true;
}

}  // namespace testing_support
