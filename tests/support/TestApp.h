#pragma once
// The test application objects: the same services the program's application object offers
// (configuration in a private file, a private temporary folder), without a main window. The
// window tests' application object is in GuiMain.cpp.

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"

#include <wx/app.h>

#include <memory>

namespace testing_support {

class TestServices : public AppServices {
public:
    void SetUpServices();
    void TearDownServices();

    // Starts the configuration store afresh on an empty file.
    void ResetConfig();

private:
    platform::PrivateTempFolder m_temp;
    std::unique_ptr<ProgramSettings> m_settings;
};

class TestConsoleApp : public wxAppConsole, public TestServices {};

// The test application's services.
TestServices& TestApp();

}  // namespace testing_support
