// The AFC layer against the simulator's file trees, through the system's libimobiledevice.
#include "device/CiFuse.h"

#include "device/CiDevice.h"
#include "tests/device/AfcTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using device_tests::AfcTest;

// The text has no braces of its own, so a test can append more members to it, as the app-root test
// does with its containers. A trailing slash makes an empty folder, and the parents of a file,
// such as /DCIM, exist without being named.
const char kMedia[] =
    "\"media\": {\"/DCIM/100APPLE/IMG_0001.JPG\": {\"size\": 2048, \"mtime\": 1700000000}, \"/Empty/\": {},"
    " \"/Photos\": {\"link\": \"/DCIM\"}, \"/notes.txt\": \"hello\"}";

// A root is the device, the app id and the documents flag together. The test moves one layer from
// root to root and asks about neighbours that differ in one part at a time.
TEST_F(AfcTest, NeedsReconnectUnlessThisLayerIsOpenOnThatRoot) {
    PlugFiles(kMedia);
    CiDevice other;
    CiFuse fuse(m_device.get());
    const struct {
        const char* step;
        CiDevice* device;
        const char* appId;
        bool documents;
        bool expected;
    } before[] = {{"fresh, media", m_device.get(), "", false, true},
                  {"fresh, app", m_device.get(), "com.example.notes", false, true}};
    // The layer holds its device from construction on, but until the first Open that must not
    // count as a connection, whatever root is asked for.
    for (const auto& c : before) EXPECT_EQ(fuse.NeedsReconnect(c.device, c.appId, c.documents), c.expected) << c.step;

    // Open takes null for the media area while NeedsReconnect is asked with an empty string. Both
    // must mean the same root.
    ASSERT_EQ(fuse.Open(nullptr, false), 0) << fuse.m_message;
    EXPECT_FALSE(fuse.NeedsReconnect(m_device.get(), ""));
    EXPECT_TRUE(fuse.NeedsReconnect(m_device.get(), "com.example.notes"));
    // The root is the same here. The other device object alone makes the answer true.
    EXPECT_TRUE(fuse.NeedsReconnect(&other, ""));

    // Opened again without a Close in between. The app's container takes the place of the media
    // area, which therefore needs a reconnect below.
    ASSERT_EQ(fuse.Open("com.example.notes", false), 0) << fuse.m_message;
    EXPECT_FALSE(fuse.NeedsReconnect(m_device.get(), "com.example.notes", false));
    EXPECT_TRUE(fuse.NeedsReconnect(m_device.get(), "com.example.notes", true));  // documents: another root
    EXPECT_TRUE(fuse.NeedsReconnect(m_device.get(), "com.example.maps"));
    EXPECT_TRUE(fuse.NeedsReconnect(m_device.get(), ""));

    // A second layer of the same device, opened elsewhere, changes nothing for the first.
    CiFuse second(m_device.get());
    ASSERT_EQ(second.Open("com.example.maps", false), 0) << second.m_message;
    EXPECT_FALSE(fuse.NeedsReconnect(m_device.get(), "com.example.notes", false));
    EXPECT_FALSE(second.NeedsReconnect(m_device.get(), "com.example.maps", false));

    // A failed open and a close leave nothing open.
    EXPECT_EQ(fuse.Open("com.example.gone", false), 1);
    EXPECT_FALSE(fuse.IsConnected());
    // The failed open must not fall back to the container that was open before it.
    EXPECT_TRUE(fuse.NeedsReconnect(m_device.get(), "com.example.notes", false));
    second.Close();
    EXPECT_TRUE(second.NeedsReconnect(m_device.get(), "com.example.maps", false));
    // Close ends the connection but keeps the device pointer.
    EXPECT_EQ(second.m_device, m_device.get());
}

TEST_F(AfcTest, OpenFailuresLeaveTheirReason) {
    struct Case {
        const char* name;
        // An empty key scripts no error. The failure then comes from the request itself, such as
        // an app id that the device doesn't have.
        const char* errorKey;
        const char* errorEntry;
        const char* appId;
        bool documents;
        std::string message;
    };
    // The cases follow the steps of an open: the lockdown session, the start of the service, then
    // the container request. A start that is answered with port 0 is no error reply, yet it has to
    // fail with the same text as a refused one.
    const Case cases[] = {
        {"passcode", "lockdown.StartSession", "\"PasswordProtected\"", nullptr, false,
         "Please disable the password protection on your device and try again.\nThe device does not allow pairing as "
         "long as a password has been set.\nYou can enable it again after the connection succeeded.\n"},
        {"lockdown", "lockdown.StartSession", "\"InvalidHostID\"", nullptr, false,
         "Failed to connect to lockdownd service on the device.\nTry again. If it still fails try rebooting your "
         "device.\n"},
        {"service", "lockdown.StartService.com.apple.afc", "\"InvalidService\"", nullptr, false,
         "Failed to start AFC service 'com.apple.afc' on the device.\n"},
        {"container service", "lockdown.StartService.com.apple.mobile.house_arrest", "{\"value\": {\"Port\": 0}}",
         "com.example.notes", false, "Failed to start AFC service 'com.apple.mobile.house_arrest' on the device.\n"},
        {"app not installed", "", "", "com.example.gone", false, "ERROR: ApplicationLookupFailed\n"},
        {"documents not shared", "", "", "com.example.maps", true, "ERROR: InstallationLookupFailed\n"},
        {"vend refused", "house_arrest.VendContainer", "\"Busy\"", "com.example.notes", false, "ERROR: Busy\n"},
        {"vend dropped", "house_arrest.VendContainer", "{\"close\": true}", "com.example.notes", false,
         "Could not get result from document sharing service!\n"},
    };
    PlugFiles(kMedia);
    for (const Case& c : cases) {
        if (*c.errorKey) {
            ASSERT_TRUE(Simulator().SetError(m_udid, c.errorKey, c.errorEntry)) << c.name;
        }
        CiFuse fuse(m_device.get());
        EXPECT_EQ(fuse.Open(c.appId, c.documents), 1) << c.name;
        EXPECT_EQ(std::string(fuse.m_message), c.message) << c.name;
        EXPECT_FALSE(fuse.IsConnected()) << c.name;
        // Lockdown may have succeeded before a later step failed, so both handles are checked
        // after every case.
        EXPECT_EQ(fuse.m_lockdown, nullptr) << c.name;
        EXPECT_EQ(fuse.m_service, nullptr) << c.name;
        if (*c.errorKey) {
            // These errors have no "times" limit and would last. Without this reset the passcode
            // case would also stop the session of each case after it.
            ASSERT_TRUE(Simulator().SetError(m_udid, c.errorKey, "null"));
        }
    }
}

TEST_F(AfcTest, StatusOfFoldersFilesLinksAndMissingPaths) {
    PlugFiles(kMedia);
    auto fuse = OpenLayer();
    struct stat st;
    ASSERT_EQ(fuse->GetAttr("/DCIM/100APPLE/IMG_0001.JPG", &st), 0);
    // A file gets no type bits at all, not those of a regular file, so code that reads st_mode
    // must test for a folder.
    EXPECT_EQ(st.st_mode, 0u);
    EXPECT_EQ(st.st_size, 2048);
    EXPECT_EQ(st.st_mtime, 1700000000);
    ASSERT_EQ(fuse->GetAttr("/DCIM", &st), 0);
    // 0xF000 masks the type bits, and 0x4000 among them means a folder.
    EXPECT_EQ(st.st_mode & 0xF000, 0x4000u);
    ASSERT_EQ(fuse->GetAttr("/Photos", &st), 0);
    EXPECT_EQ(st.st_mode, 0u);  // a link counts as a file

    // Filled with junk first, so that the comparison below proves a failed call clears the whole
    // structure. The result is the negated AFC code: 8 is "object not found".
    std::memset(&st, 0x77, sizeof st);
    EXPECT_EQ(fuse->GetAttr("/nothing/here", &st), -8);
    const struct stat zero {};
    EXPECT_EQ(std::memcmp(&st, &zero, sizeof st), 0);

    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.GetFileInfo./notes.txt", "{\"value\": []}"));
    EXPECT_EQ(fuse->GetAttr("/notes.txt", &st), -1);  // an answer without an information list
}

TEST_F(AfcTest, ListingsInTheDevicesOrderWithoutUnaddressableNames) {
    PlugFiles(kMedia);
    auto fuse = OpenLayer();
    DeviceFileList entries;
    // The count takes in "." and "..", so an empty folder gives 2, not 0.
    EXPECT_EQ(fuse->ReadDir("/Empty", entries), 2);
    EXPECT_EQ(entries, (DeviceFileList{".", ".."}));
    EXPECT_EQ(fuse->ReadDir("/", entries), 6);
    EXPECT_EQ(entries, (DeviceFileList{".", "..", "DCIM", "Empty", "Photos", "notes.txt"}));
    // A missing folder gives -2 here, where GetAttr gives -8. The list still holds six names from
    // the call before and must come back empty.
    EXPECT_EQ(fuse->ReadDir("/missing", entries), -2);
    EXPECT_TRUE(entries.empty());

    // Of these six names three remain: the two with a slash would lead out of the folder or below
    // it, and the second ".." is a repeat.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.ReadDir./DCIM",
                                     "{\"value\": [\".\", \"..\", \"../../etc\", \"a/b\", \"..\", \"100APPLE\"]}"));
    EXPECT_EQ(fuse->ReadDir("/DCIM", entries), 3);
    EXPECT_EQ(entries, (DeviceFileList{".", "..", "100APPLE"}));
}

TEST_F(AfcTest, MakeDirsMakesEveryAncestorAndRemoveTreeEverythingBelow) {
    PlugFiles(kMedia);
    auto fuse = OpenLayer();
    EXPECT_EQ(fuse->MakeDirs("/a/b/c.txt"), 0);
    EXPECT_EQ(Read("/a").type, "dir");
    EXPECT_EQ(Read("/a/b").type, "dir");
    EXPECT_FALSE(Read("/a/b/c.txt").exists);
    EXPECT_EQ(fuse->MakeDirs("/a/b/c.txt"), 0);  // they exist already
    // MakeDir is stricter than MakeDirs: an existing folder is an error, 16 being AFC's "object
    // exists", and a missing parent isn't made.
    EXPECT_EQ(fuse->MakeDir("/a"), -16);
    EXPECT_EQ(fuse->MakeDir("/x/y"), -8);

    // A failure below the folder is seen in the folder's own removal.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.RemovePath./DCIM/100APPLE/IMG_0001.JPG", "{\"error\": 10, \"times\": 1}"));
    // The refused file keeps its folder filled, so the result is 33, "directory not empty", and
    // not the 10 of the file itself. The error is scripted for one time, which lets the second
    // call succeed.
    EXPECT_EQ(fuse->RemoveTree("/DCIM"), -33);
    EXPECT_TRUE(Read("/DCIM/100APPLE/IMG_0001.JPG").exists);
    EXPECT_EQ(fuse->RemoveTree("/DCIM"), 0);
    EXPECT_FALSE(Read("/DCIM").exists);

    // Forgets the removals made so far, so that the count below belongs to the root alone.
    ASSERT_TRUE(Simulator().ClearLog());
    fuse->RemoveTree("/");
    EXPECT_EQ(Paths(), std::vector<std::string>{});
    const auto log = Simulator().Log();
    size_t removals = 0;
    for (const auto& entry : log.entries) {
        if (entry.service != "afc") continue;
        const std::string path = entry.Field("path");
        // Joining "/" and a name with another slash would give "//Empty". The log shows the paths
        // as they were sent.
        EXPECT_EQ(path.find("//"), std::string::npos) << entry.request << " " << path;
        removals += entry.request == "RemovePath";
    }
    EXPECT_EQ(removals, 6u);  // Empty, Photos, notes.txt, a/b, a and "/" itself
}

TEST_F(AfcTest, AppRootsShowTheContainerOrOnlyItsDocuments) {
    PlugFiles(kMedia + std::string(", \"containers\": {\"com.example.notes\": {\"/Documents/a.txt\": \"a\","
                                   " \"/Library/Preferences/p.plist\": \"p\"}}"));
    auto container = OpenLayer("com.example.notes", false);
    DeviceFileList entries;
    EXPECT_EQ(container->ReadDir("/", entries), 4);
    EXPECT_EQ(entries, (DeviceFileList{".", "..", "Documents", "Library"}));

    auto documents = OpenLayer("com.example.notes", true);
    // The documents root keeps the folder's name: its files are under /Documents, as in the whole
    // container, so a path means the same in both.
    EXPECT_EQ(documents->ReadDir("/", entries), 3);
    EXPECT_EQ(entries, (DeviceFileList{".", "..", "Documents"}));
    EXPECT_EQ(documents->ReadDir("/Documents", entries), 3);
    // /Library exists in this app's container, yet through the documents root it is as absent as a
    // missing folder.
    EXPECT_EQ(documents->ReadDir("/Library", entries), -2);

    auto maps = OpenLayer("com.example.maps", false);  // no scripted container: the usual folders
    EXPECT_EQ(maps->ReadDir("/", entries), 5);
    EXPECT_EQ(entries, (DeviceFileList{".", "..", "Documents", "Library", "tmp"}));
}

}  // namespace
