// Every generated form: each connection reaches exactly its handler, each default handler lets
// the event go on, and after the destructor's teardown no event reaches a handler.

#include "tests/forms/FormRouting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <set>

using namespace form_tests;

namespace {

// A main window that notes every command event that climbs out of a form and lets it go on.
class HostFrame : public wxFrame {
public:
    explicit HostFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title) {
        Bind(wxEVT_MENU, &HostFrame::Note, this);
        Bind(wxEVT_UPDATE_UI, &HostFrame::Note, this);
        Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &HostFrame::Note, this);
    }
    std::multiset<std::pair<wxEventType, int>> climbed;

private:
    void Note(wxCommandEvent& e) {
        climbed.insert({e.GetEventType(), e.GetId()});
        e.Skip();
    }
};

void DestroyNow(wxWindow* window) {
    window->Destroy();
    // The toolkit deletes windows that are to be destroyed when the application is idle.
    wxTheApp->ProcessIdle();
}

}  // namespace

TEST(FormRouting, EveryConnectionReachesExactlyItsHandlerAndNoneAfterTeardown) {
    ASSERT_FALSE(FormRegistry().empty());
    for (auto& [name, entry] : FormRegistry()) {
        SCOPED_TRACE(name);
        auto* frame = new HostFrame(name);
        Probe* probe = entry.make(frame);
        const std::vector<Route> routes = probe->Routes();
        // One route per connection: nothing the form connects goes untested.
        EXPECT_EQ(routes.size(), entry.connections);

        for (const Route& route : routes) {
            probe->hits.clear();
            const bool handled = route.raise();
            EXPECT_EQ(probe->hits, Hits{route.handler}) << route.what;
            // The form's own handler only skips, so nobody handled the event.
            if (!route.toolkitHandles) {
                EXPECT_FALSE(handled) << route.what;
            }
        }

        EXPECT_EQ(probe->Disconnect(), entry.connections);
        for (const Route& route : routes) {
            probe->hits.clear();
            route.raise();
            EXPECT_TRUE(probe->hits.empty()) << route.what << " still reaches " << probe->hits[0];
        }
        DestroyNow(frame);
    }
}

TEST(FormRouting, AFormNeverShownTearsDownWhatAShownOneDoes) {
    for (auto& [name, entry] : FormRegistry()) {
        SCOPED_TRACE(name);
        auto* frame = new HostFrame(name);
        Probe* probe = entry.make(frame);
        frame->SetSize(800, 600);
        frame->Show();
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(probe->Disconnect(), entry.connections);
        DestroyNow(frame);
    }
}
