// gtest main for tests without a display: the toolkit's base library and a test application
// object with the program's services.
#include "tests/support/PrivateHome.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_support::PrivateHome home;
    auto* app = new testing_support::TestConsoleApp;
    wxApp::SetInstance(app);
    wxInitializer init(argc, argv);
    if (!init.IsOk()) return 2;
    app->SetUpServices();
    const int rc = RUN_ALL_TESTS();
    app->TearDownServices();
    return rc;
}
