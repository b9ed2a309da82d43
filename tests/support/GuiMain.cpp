// gtest main for window tests: starts a real toolkit application on the (virtual) display.
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>

namespace {
// A toolkit assertion fails the test at hand; the default handler would open a modal box and the
// runner would hang until its time-out.
void FailTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion \"" << cond.utf8_string() << "\" in " << func.utf8_string() << ": "
        << msg.utf8_string();
}
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto* app = new testing_support::TestGuiApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    app->SetUpServices();
    wxSetAssertHandler(FailTestOnAssert);
    const int rc = RUN_ALL_TESTS();
    app->TearDownServices();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
