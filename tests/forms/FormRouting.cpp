/*
 * Turns each kind of event a form can receive into a Route: the expected handler's name, a text
 * for failure messages and a closure that raises the event. The builders only describe; the event
 * is created and sent when a test calls raise, so one route can be raised both before and after
 * the form's connections are removed. The closures keep plain window pointers, so a route must not
 * be raised once its form is destroyed. The registry stands apart: static objects in the test
 * sources fill it and the tests walk it.
 */
#include "tests/forms/FormRouting.h"

#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/srchctrl.h>
#include <wx/treectrl.h>

namespace form_tests {

// A function-local static is constructed on the first call, so a registrar in another source file
// can insert during static initialization, whatever the order.
std::map<std::string, FormEntry>& FormRegistry() {
    static std::map<std::string, FormEntry> registry;
    return registry;
}

namespace {

// The result is false when no handler took the event or those that ran skipped it.
bool Send(wxWindow* source, wxEvent& event) {
    event.SetEventObject(source);
    return source->GetEventHandler()->ProcessEvent(event);
}

Route Make(const char* handler, std::string what, std::function<bool()> raise) {
    return Route{handler, std::move(what), std::move(raise)};
}

// Runs while the route is being built, so the control must already exist then.
std::string Where(wxWindow* w) {
    return (w->GetName() + "#" + wxString::Format("%d", w->GetId())).ToStdString();
}

}  // namespace

Route ToolMenu(const char* handler, wxAuiToolBar* bar, int id) {
    return Make(handler, "menu " + std::to_string(id), [=] {
        wxCommandEvent e(wxEVT_MENU, id);
        return Send(bar, e);
    });
}

Route ToolUpdate(const char* handler, wxAuiToolBar* bar, int id) {
    return Make(handler, "update-UI " + std::to_string(id), [=] {
        wxUpdateUIEvent e(id);
        return Send(bar, e);
    });
}

Route ToolDropDown(const char* handler, wxAuiToolBar* bar, int id) {
    return Make(handler, "drop-down " + std::to_string(id), [=] {
        wxAuiToolBarEvent e(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, id);
        e.SetDropDownClicked(true);  // a press on the tool's arrow
        return Send(bar, e);
    });
}

Route Command(const char* handler, wxWindow* control, wxEventType type) {
    return Make(handler, "command " + std::to_string(type) + " on " + Where(control), [=] {
        wxCommandEvent e(type, control->GetId());
        return Send(control, e);
    });
}

Route UpdateUi(const char* handler, wxWindow* control) {
    return Make(handler, "update-UI on " + Where(control), [=] {
        wxUpdateUIEvent e(control->GetId());
        return Send(control, e);
    });
}

Route ListEvent(const char* handler, wxWindow* control, wxEventType type) {
    return Make(handler, "list " + std::to_string(type) + " on " + Where(control), [=] {
        wxListEvent e(type, control->GetId());
        return Send(control, e);
    });
}

Route TreeEvent(const char* handler, wxWindow* control, wxEventType type) {
    return Make(handler, "tree " + std::to_string(type) + " on " + Where(control), [=] {
        wxTreeEvent e(type, control->GetId());
        return Send(control, e);
    });
}

// Mouse events do not climb to parent windows as command events do, so this must be sent to the
// very control the handler is connected on.
Route Mouse(const char* handler, wxWindow* control, wxEventType type) {
    Route route = Make(handler, "mouse " + std::to_string(type) + " on " + Where(control), [=] {
        wxMouseEvent e(type);
        e.SetId(control->GetId());
        return Send(control, e);
    });
    route.toolkitHandles = true;  // a skipped mouse event goes on to the control's own handling
    return route;
}

Route Focus(const char* handler, wxWindow* control) {
    return Make(handler, "focus on " + Where(control), [=] {
        wxFocusEvent e(wxEVT_SET_FOCUS, control->GetId());
        return Send(control, e);
    });
}

Route HtmlLink(const char* handler, wxWindow* control) {
    return Make(handler, "link on " + Where(control), [=] {
        wxHtmlLinkEvent e(control->GetId(), wxHtmlLinkInfo("http://example.com/"));
        return Send(control, e);
    });
}

// Adds four routes, or three when update is null; search_ is expected twice, for the search event
// and for Enter.
void SearchRoutes(std::vector<Route>& routes, wxWindow* search, const char* cancel,
                  const char* search_, const char* update) {
    routes.push_back(Command(cancel, search, wxEVT_SEARCH_CANCEL));
    routes.push_back(Command(search_, search, wxEVT_SEARCH));
    routes.push_back(Command(search_, search, wxEVT_TEXT_ENTER));
    routes.back().toolkitHandles = true;  // an unhandled Enter goes to the text field itself
    if (update) routes.push_back(UpdateUi(update, search));
}

}  // namespace form_tests
