// The Help menu of the main window, driven by command events.
#include "MorvathFrame.h"
#include "UpdateCheck.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

using namespace testing_support;

namespace {
// Sends Help menu commands straight to the main window's event handler and checks the messages
// that a RecordingUi catches. SetUp points HOME to a temporary folder before it makes the frame
// and registers the frame with the application object. TearDown deletes the frame first and then
// puts the old HOME back, so the frame lives wholly under the temporary one.
class HelpMenu : public testing::Test {
protected:
    void SetUp() override {
        TestApp().ResetConfig();
        wxGetEnv("HOME", &m_home);
        wxSetEnv("HOME", m_dir.Path());
        WriteBytes(m_dir / "Apple/MobileSync/Backup/.keep", "");
        m_frame = new MorvathFrame(nullptr);
        m_frame->m_closeDelayMs = 0;
        wxGetApp().m_frame = m_frame;
    }
    void TearDown() override {
        delete m_frame;
        wxGetApp().m_frame = nullptr;
        wxSetEnv("HOME", m_home);
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        // ProcessEvent runs the handlers before it returns, so the messages can be checked right
        // after a command.
        m_frame->GetEventHandler()->ProcessEvent(event);
    }
    TempDir m_dir;
    wxString m_home;
    MorvathFrame* m_frame = nullptr;
};
}  // namespace

TEST_F(HelpMenu, AboutShowsTheProductLine) {
    RecordingUi ui;
    Command(GUIFrame::ID_ABOUT);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Tolvane for iPad iPhone Linux Edition V 5.6.3 [64 bit]");
    EXPECT_EQ(ui.messages[0].caption, "Welcome to...");
    EXPECT_EQ(ui.messages[0].style & wxOK, wxOK);
}

TEST_F(HelpMenu, CheckForUpdatesAsksTheServiceAndSaysWhenThereIsNone) {
    TempDir served;
    LocalHttpServer server(served.Path());
    // The served version equals the 5.6.3 of the About text, so there is nothing newer to offer.
    WriteBytes(served / "tolvane-news.php", "5.6.3\nCurrent");
    wxSetEnv("MORVATH_UPDATE_SERVER", server.Address());
    RecordingUi ui;
    Command(GUIFrame::ID_CHECK_UPDATES);
    wxUnsetEnv("MORVATH_UPDATE_SERVER");
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"No updates are available for Tolvane at this time."});
}
