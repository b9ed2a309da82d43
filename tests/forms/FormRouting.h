#pragma once
// Table-driven routing checks for the generated forms: a test subclass of a form overrides every
// handler to record its name, lists one route per connection the form makes (how to raise that
// event and which handler must get it), and lets the test undo the connections as the form's
// destructor does.

#include <wx/aui/auibar.h>
#include <wx/window.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace form_tests {

using Hits = std::vector<std::string>;

struct Route {
    std::string handler;          // the handler that must run, and no other
    std::string what;             // the event, for messages
    std::function<bool()> raise;  // raises the event where the user's action would; true when handled
    bool toolkitHandles = false;  // the control itself acts on the event once the form skips it
};

// What a test subclass offers the routing checks.
class Probe {
public:
    virtual ~Probe() = default;
    virtual wxWindow* Window() = 0;
    virtual std::vector<Route> Routes() = 0;
    virtual size_t Disconnect() = 0;  // what the destructor does; returns the number removed
    Hits hits;
};

// Builds a probe of one form inside `parent`; the probe's window belongs to `parent`.
using ProbeMaker = std::function<Probe*(wxWindow* parent)>;

struct FormEntry {
    ProbeMaker make;
    size_t connections;  // how many connections the constructor makes
};

// Every form registers itself here by name.
std::map<std::string, FormEntry>& FormRegistry();

struct RegisterForm {
    RegisterForm(const char* name, size_t connections, ProbeMaker make) {
        FormRegistry()[name] = FormEntry{std::move(make), connections};
    }
};

// Routes. A tool event starts at its tool bar and climbs to the form as a click's would.
Route ToolMenu(const char* handler, wxAuiToolBar* bar, int id);
Route ToolUpdate(const char* handler, wxAuiToolBar* bar, int id);
Route ToolDropDown(const char* handler, wxAuiToolBar* bar, int id);
// Events that a control raises on itself.
Route Command(const char* handler, wxWindow* control, wxEventType type);
Route UpdateUi(const char* handler, wxWindow* control);
Route ListEvent(const char* handler, wxWindow* control, wxEventType type);
Route TreeEvent(const char* handler, wxWindow* control, wxEventType type);
Route Mouse(const char* handler, wxWindow* control, wxEventType type);
Route Focus(const char* handler, wxWindow* control);
Route HtmlLink(const char* handler, wxWindow* control);

// The four routes of a search field with both buttons (cancel, search, Enter, update-UI).
void SearchRoutes(std::vector<Route>& routes, wxWindow* search, const char* cancel,
                  const char* search_, const char* update);

}  // namespace form_tests

// Declares an override that records its own name and then runs the form's own handler, so the
// checks see both the routing and what the default does with the event.
#define FORM_HIT(name, Event)          \
    void name(Event& event) override { \
        hits.push_back(#name);         \
        Form::name(event);             \
    }
