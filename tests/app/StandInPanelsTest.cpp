// The main window's panels and views before their own classes land: they show their forms, and
// no tool click leaves them for the main window, whose commands share some of the tools' ids.

#include "MorvathStandIns.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

namespace {

// Tool ids that are commands of the main window as well: Delete, Open, Restore.
const int kSharedIds[] = {wxID_DELETE, wxID_OPEN, 1002};

wxAuiToolBar* FirstToolBar(wxWindow* w) {
    if (auto* bar = dynamic_cast<wxAuiToolBar*>(w)) return bar;
    for (wxWindow* child : w->GetChildren())
        if (wxAuiToolBar* bar = FirstToolBar(child)) return bar;
    return nullptr;
}

}  // namespace

TEST(StandInPanels, SharedToolIdsStopAtThePanelAndTheToolsAreOff) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    int frameCommands = 0, frameUpdates = 0;
    for (int id : kSharedIds) {
        frame->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++frameCommands; }, id);
        frame->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent&) { ++frameUpdates; }, id);
    }
    std::vector<wxWindow*> panels{new CMessageView(frame), new CContactsView(frame),
                                  new CPhotosView(frame),
                                  new CSysBrowser(frame, wxID_ANY, wxDefaultPosition,
                                                  wxDefaultSize, wxTAB_TRAVERSAL),
                                  new CFileExplorer(frame, 1020, wxDefaultPosition,
                                                    wxDefaultSize, wxTAB_TRAVERSAL)};
    for (wxWindow* panel : panels) {
        wxAuiToolBar* bar = FirstToolBar(panel);
        ASSERT_TRUE(bar);
        for (int id : kSharedIds) {
            if (!bar->FindTool(id)) continue;
            wxCommandEvent click(wxEVT_MENU, id);
            click.SetEventObject(bar);
            bar->GetEventHandler()->ProcessEvent(click);
            wxUpdateUIEvent update(id);
            update.SetEventObject(bar);
            bar->GetEventHandler()->ProcessEvent(update);
            EXPECT_FALSE(update.GetEnabled()) << id;
        }
    }
    EXPECT_EQ(frameCommands, 0);
    EXPECT_EQ(frameUpdates, 0);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
