// The editor dispatcher on a device file, through the device services the program installs:
// the file comes over AFC into a private copy and goes back only when it changed.
#include "FileViewers.h"
#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "editors/EditorBase.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

using testing_support::DeviceSimulator;
using testing_support::MakeDeviceScript;

TEST(DeviceFileEditTest, AnEditedDeviceFileGoesBackAndAnUntouchedOneDoesNot) {
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.Ok()) << simulator.Error();
    const std::string udid = "EDIT-1";
    ASSERT_TRUE(simulator.Plug(MakeDeviceScript(udid, "\"afc\": {\"media\": {\"/Notes/list.txt\": \"milk\\n\"}}")));
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    CiFuse fuse(&device);
    ASSERT_EQ(fuse.Open(nullptr, false), 0) << fuse.m_message;

    // The editor services are shared by the whole process, so the old set is kept and put back at
    // the end for the tests that follow.
    const EditorServices saved = CurrentEditorServices();
    InstallFileViewers();
    // Copied after the installation so that only the text editor is replaced; the device transfer
    // under test stays the program's own.
    EditorServices services = CurrentEditorServices();
    wxString edited;
    bool change = true;
    // Stands in for the editor window: it notes what the private copy holds and, while change is
    // set, rewrites it. Both variables are captured by reference, so the test can switch the
    // behaviour between calls.
    services.textEditor = [&](wxWindow*, const wxString& path, const wxString&) {
        edited = testing_support::ReadBytes(path);
        if (change) testing_support::WriteBytes(path, "milk\neggs\n");
    };
    SetEditorServices(services);

    CEditorBase editor;
    editor.m_deleteTemp = true;
    uint64_t size = 0;
    EXPECT_TRUE(editor.EditDeviceFile("/Notes/list.txt", nullptr, 0, EditorOpenBuiltIn, &fuse, &size));
    EXPECT_EQ(edited, "milk\n");
    // The size reported is that of the edited file: five bytes for each of the two lines.
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(testing_support::ReadSimulatedFile(simulator, udid, "media", "/Notes/list.txt").data, "milk\neggs\n");

    change = false;
    // Clearing the log first limits the count of writes to the second call. The result is false
    // here because nothing went back to the device.
    ASSERT_TRUE(simulator.ClearLog());
    EXPECT_FALSE(editor.EditDeviceFile("/Notes/list.txt", nullptr, 0, EditorOpenBuiltIn, &fuse, &size));
    EXPECT_EQ(simulator.Log().Count("afc", "FileWrite"), 0u);
    EXPECT_EQ(testing_support::ListSimulatedFiles(simulator, udid, "media"),
              (std::vector<std::string>{"/Notes", "/Notes/list.txt"}));

    // Recording starts only now, so the single message expected belongs to the missing file.
    testing_support::RecordingUi ui;
    EXPECT_FALSE(editor.EditDeviceFile("/Notes/gone.txt", nullptr, 0, EditorOpenBuiltIn, &fuse, &size));
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], "Can't open file, Error Code:-8");
    SetEditorServices(saved);
}

}  // namespace
