// Not a check: shows one form in a window for a few seconds so that it can be looked at.
//   MORVATH_SHOW_FORM=PanelSMSMessages build/test_forms --gtest_also_run_disabled_tests
//       --gtest_filter=ShowForm.DISABLED_Show
// (for instance under ../shared/tools/xshot, which saves the screen).

#include "tests/forms/FormRouting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <cstdlib>

using namespace form_tests;

TEST(ShowForm, DISABLED_Show) {
    const char* name = std::getenv("MORVATH_SHOW_FORM");
    ASSERT_NE(name, nullptr);
    auto found = FormRegistry().find(name);
    ASSERT_NE(found, FormRegistry().end()) << name;

    auto* frame = new wxFrame(nullptr, wxID_ANY, name, wxPoint(20, 20), wxSize(960, 560));
    Probe* probe = found->second.make(frame);
    wxWindow* form = probe->Window();
    if (form->IsTopLevel()) {
        frame->Show();
        static_cast<wxTopLevelWindow*>(form)->Show();
    } else {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(form, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        frame->Show();
    }
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(std::atoi(std::getenv("MORVATH_SHOW_MS") ? std::getenv("MORVATH_SHOW_MS")
                                                             : "6000"));
    loop.Run();
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
