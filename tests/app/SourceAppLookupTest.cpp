// The main window's lookup of the source app for an app-data import from another device: found
// by identifier or by name in the source device's tree, with the user's word on a difference.
#include "DeviceTree.h"
#include "device/records/DeviceRecords.h"
#include "tests/app/DeviceFrameFixture.h"
#include "tests/support/RecordingUi.h"

namespace {

using testing_support::RecordingUi;

const char kSourceApps[] =
    "\"apps\": ["
    "{\"CFBundleIdentifier\": \"com.example.notes\", \"CFBundleDisplayName\": \"Notes\", "
    " \"CFBundleShortVersionString\": \"2.0\", \"UIFileSharingEnabled\": true},"
    "{\"CFBundleIdentifier\": \"com.example.maps\", \"CFBundleDisplayName\": \"Maps\", "
    " \"CFBundleShortVersionString\": \"1.0\"}]";

const char kForce[] = "\n\nDo you want force import data files of this App (may cause the App not works)?";

class SourceAppLookupTest : public frame_testing::DeviceFrameTest {};

TEST_F(SourceAppLookupTest, FindsTheAppByIdOrNameAndAsksAboutADifference) {
    Start();
    const wxString udid = Plug(kSourceApps, "8.2");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    const struct {
        const char* id;
        const char* name;
        const char* version;
        bool fileSharing;
        int answer;
        const char* found;     // the root's app id, "" none
        std::string question;  // "" none
    } cases[] = {
        {"com.example.notes", "Notes", "2.0", false, wxNO, "com.example.notes", ""},
        {"com.example.notes", "Notes", "2.0", true, wxNO, "com.example.notes", ""},
        {"com.example.notes", "Notes", "1.5", false, wxNO, "",
         "App [Notes] found on source device, but in different version:\n[2.0] vs [1.5]" + std::string(kForce)},
        {"com.example.notes", "Notes", "1.5", false, wxYES, "com.example.notes",
         "App [Notes] found on source device, but in different version:\n[2.0] vs [1.5]" + std::string(kForce)},
        {"com.other.maps", "Maps", "1.0", false, wxYES, "com.example.maps",
         "App [Maps] found on source device, but in different unique ID:\n[com.example.maps] vs [com.other.maps]" +
             std::string(kForce)},
        {"com.other.maps", "Maps", "1.1", false, wxNO, "",
         "App [Maps] found on source device, but in different unique ID:\n[com.example.maps] vs [com.other.maps]"
         "\n\nAnd different version:\n[1.0] vs [1.1]" + std::string(kForce)},
        // Maps shares no files: there is none below "App File Sharing".
        {"com.example.maps", "Maps", "1.0", true, wxYES, "", ""},
        // Identifiers are compared exactly.
        {"COM.EXAMPLE.NOTES", "Other", "2.0", false, wxYES, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.version + (c.fileSharing ? " sharing" : ""));
        RecordingUi ui;
        ui.answers = {c.answer};
        CDevFileNode* root = m_frame->ImportAppDataFromDevice(udid, c.id, c.name, c.version, c.fileSharing);
        EXPECT_EQ(root ? root->m_appId : wxString(), wxString(c.found));
        if (root && c.fileSharing) {
            EXPECT_EQ(root->GetPath(), "/Documents");
        }
        if (c.question.empty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.question);
            EXPECT_EQ(ui.messages[0].caption, "Importing files...");
        }
    }
    // A device that is not in the tree has nothing to give.
    RecordingUi ui;
    EXPECT_EQ(m_frame->ImportAppDataFromDevice("NOT-PLUGGED", "com.example.notes", "Notes", "2.0", false), nullptr);
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
