/*
 * Backs a test program's application services with a temporary folder and a settings file in it,
 * both lasting from SetUpServices to TearDownServices.
 */
#include "tests/support/TestApp.h"

#include <wx/filename.h>

namespace testing_support {

void TestServices::SetUpServices() {
    m_tempFolder = m_temp.Create(wxEmptyString);
    ResetConfig();
}

void TestServices::ResetConfig() {
    // The borrowed pointer is cleared before its owner goes, and the old store goes before its
    // file is deleted.
    m_config = nullptr;
    m_settings.reset();
    const wxString path = wxFileName(m_tempFolder, "settings.ini").GetFullPath();
    if (wxFileName::FileExists(path)) wxRemoveFile(path);
    m_settings = std::make_unique<ProgramSettings>(path);
    m_config = m_settings.get();
}

void TestServices::TearDownServices() {
    m_config = nullptr;
    m_settings.reset();
    m_temp.Remove();
}

TestServices& TestApp() { return dynamic_cast<TestServices&>(wxGetApp()); }

}  // namespace testing_support
