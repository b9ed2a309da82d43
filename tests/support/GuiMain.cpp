// gtest main for window tests: starts a real toolkit application on the (virtual) display.
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <wx/app.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto* app = new testing_support::TestGuiApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) return 2;
    if (!wxTheApp->CallOnInit()) return 2;
    app->SetUpServices();
    const int rc = RUN_ALL_TESTS();
    app->TearDownServices();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
