// What a restore sends: the marks of a partial restore, the route of each kind of restore, and
// the temporary backup built from the marks.
#include "backup/BackupRecords.h"
#include "controls/dialogs/DlgRestoreOption.h"
#include "device/RestoreSelection.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>
#include <set>
#include <string>

#include <sys/stat.h>

using testing_support::BackupFixtureSpec;
using testing_support::BackupLayout;
using testing_support::FixtureStoredFile;
using testing_support::RecordingUi;
using testing_support::TempDir;

namespace {

// One plain file per place the marking rules tell apart.
BackupFixtureSpec MarkingSpec(BackupLayout layout, const std::string& version) {
    BackupFixtureSpec spec;
    spec.layout = layout;
    spec.productVersion = version;
    // One app is installed, so 0 is the only app index that names something; the partial-restore
    // table uses 7 as an index past the end.
    spec.apps = {{"com.example.notes", "Notes+"}};
    // Each entry is a domain and a path inside it. The photo, the call history and the
    // AppDomainGroup file are in none of the expected sets of the partial-restore test, so a rule
    // that marks too much shows up there. The group file in particular must not be taken for part
    // of the app.
    const std::pair<const char*, const char*> files[] = {
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb"},
        {"HomeDomain", "Library/SMS/sms.db"},
        {"HomeDomain", "Library/SMS/Drafts/draft.plist"},
        {"MediaDomain", "Library/SMS/Attachments/ab/a.jpg"},
        {"HomeDomain", "Library/Mail/Recents"},
        {"HomeDomain", "Library/Notes/notes.sqlite"},
        {"HomeDomain", "Library/Preferences/com.apple.springboard.plist"},
        {"HomeDomain", "Library/com.apple.itunesstored/itunesstored2.sqlitedb"},
        {"WirelessDomain", "Library/CallHistory/call_history.db"},
        {"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG"},
        {"KeychainDomain", "keychain-backup.plist"},
        {"AppDomain-com.example.notes", "Documents/n.txt"},
        {"AppDomain-com.example.notes", "Library/Preferences/p.plist"},
        {"AppDomainGroup-group.example", "Library/g.db"},
    };
    for (const auto& [domain, path] : files) testing_support::AddStoredFile(spec, domain, path, std::string(path));
    return spec;
}

// Writes the described backup into the folder and reads it back, so the tests work on records
// loaded from disk. A function that returns a value can't use ASSERT, so a failure here is only
// recorded; callers must check for null before they use the result.
std::unique_ptr<CBackupDeviceInfo> Load(const TempDir& dir, const BackupFixtureSpec& spec) {
    std::string reason;
    EXPECT_TRUE(testing_support::WriteBackupFixture(dir.Path(), spec, &reason)) << reason;
    auto backup = testing_support::LoadBackupFolder(dir.Path());
    EXPECT_NE(backup, nullptr);
    return backup;
}

// The keys of the marked regular files.
std::set<std::string> MarkedFiles(const CBackupDeviceInfo& backup) {
    // The top four bits of the mode hold the file type, and 0x8000 is a regular file. Marked
    // folders (0x4000) and links (0xA000) are left out, so the expected sets name files alone. A
    // key is domain, slash and path, such as "HomeDomain/Library/SMS/sms.db".
    std::set<std::string> keys;
    for (const auto& entry : backup.m_files)
        if (entry->Selected() && (entry->Mode() & 0xF000) == 0x8000)
            keys.insert((entry->Domain() + "/" + entry->RelativePath()).utf8_string());
    return keys;
}

// Lists one level only, with sub-folders and hidden entries included, so a leftover folder or dot
// file breaks an exact comparison. The set sorts the names, which makes the order of the directory
// irrelevant.
std::set<std::string> FilesIn(const wxString& folder) {
    std::set<std::string> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.insert(name.utf8_string());
    return names;
}

}  // namespace

// Each case marks a fresh backup from a list of content ids and app indexes, then compares both
// the returned flag and the exact set of marked files.
TEST(RestoreSelection, PartialRestoresMarkTheirContent) {
    const std::string ab = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";
    const std::string sms = "HomeDomain/Library/SMS/sms.db";
    const std::string draft = "HomeDomain/Library/SMS/Drafts/draft.plist";
    const std::string attachment = "MediaDomain/Library/SMS/Attachments/ab/a.jpg";
    const std::string mail = "HomeDomain/Library/Mail/Recents";
    const std::string notes = "HomeDomain/Library/Notes/notes.sqlite";
    const std::string prefs = "HomeDomain/Library/Preferences/com.apple.springboard.plist";
    // Expected in each case, even the one whose ids are all out of range: this file is marked
    // whatever the user picked.
    const std::string store = "HomeDomain/Library/com.apple.itunesstored/itunesstored2.sqlitedb";
    const std::string photo = "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG";
    // Expected, like the preferences file, only in the cases that ask for RestoreOtherSystemFiles.
    const std::string keychain = "KeychainDomain/keychain-backup.plist";
    const std::string appDoc = "AppDomain-com.example.notes/Documents/n.txt";
    const std::string appLib = "AppDomain-com.example.notes/Library/Preferences/p.plist";
    // The version matters as much as the ids: RestoreRecentEmail marks the address book on 5.1.1
    // but the Mail file on 6.1. The flag named other is the expected return value, true in just
    // those cases that hold RestoreOtherSystemFiles.
    const struct {
        const char* name;
        std::string version;
        std::vector<int> contents;
        std::vector<int> apps;
        bool other;
        std::set<std::string> marked;
    } cases[] = {
        {"messages leave the drafts", "9.3.5", {RestoreMessages}, {}, false, {sms, attachment, store}},
        {"with the other files the drafts stay", "9.3.5", {RestoreMessages, RestoreOtherSystemFiles}, {}, true,
         {sms, draft, attachment, prefs, store, keychain}},
        {"iOS 5 recent e-mail is the address book", "5.1.1", {RestoreRecentEmail}, {}, false, {ab, store}},
        {"iOS 6 recent e-mail is Mail", "6.1", {RestoreRecentEmail}, {}, false, {mail, store}},
        {"iOS 5 other files without recent e-mail drop Mail", "5.1.1", {RestoreContacts, RestoreOtherSystemFiles}, {},
         true, {ab, prefs, store, keychain}},
        {"only the other system files", "9.3.5", {RestoreOtherSystemFiles}, {}, true, {prefs, store, keychain}},
        {"an app: its Library and Documents", "9.3.5", {RestoreNotes}, {0}, false, {notes, store, appDoc, appLib}},
        {"ids out of range change nothing", "9.3.5", {42, -1}, {7}, false, {store}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto backup = Load(dir, MarkingSpec(BackupLayout::Mbdb, c.version));
        ASSERT_NE(backup, nullptr);
        // Marks of an earlier restore don't count.
        backup->SelectFiles(photo.substr(0, photo.find('/')));
        // The camera roll was marked just before, and the photo is in no expected set. The call
        // therefore has to clear old marks before it sets its own, or each case would fail with
        // the photo as an extra file.
        EXPECT_EQ(MarkPartialRestore(*backup, c.contents, c.apps), c.other);
        EXPECT_EQ(MarkedFiles(*backup), c.marked);
    }
}

// Planning only compares flags and path texts, so none of these folders has to exist. The engine
// is used in two cases: a full restore with the engine chosen, and a partial one that also
// includes the other files.
TEST(RestoreSelection, EveryRouteNamesItsSourceFolderAndEngine) {
    // The root ends with a separator, which lets the folder names be appended directly; the temp
    // path below has none, so its expected values add one.
    const wxString root = "/home/u/Apple/MobileSync/Backup/";
    const wxString inRoot = root + "abc123";
    const wxString outside = "/media/disk/abc123";
    const wxString temp = "/tmp/morvath-x";
    const struct {
        const char* name;
        // The order of these flags decides the route. A view selection goes to SelectedEntries
        // even with the engine chosen, and so does a partial restore without the other files.
        // Partial, other and engine must all be true for PartialEngine.
        bool selectedOnly, partial, other, engine;
        wxString folder;
        RestoreRouteKind kind;
        wxString tempFolder;
        bool makeTemp, import;
        // For the full helper route, source is the bare folder name and is filled only when the
        // backup lies directly in the root: root + "abc123" gives "abc123", with or without a
        // final separator. Outside it, deeper in it, or in a sibling such as "Backupx" that merely
        // starts with the same text, source stays empty and import is true.
        wxString source, backupFolder;
        bool builtIn;
    } cases[] = {
        {"view selection with the engine chosen", true, false, false, true, inRoot, RestoreRouteKind::SelectedEntries,
         root + "Morvath_Temp", true, false, "", root + "Morvath_Temp", false},
        {"partial without other files", false, true, false, true, inRoot, RestoreRouteKind::SelectedEntries,
         root + "Morvath_Temp", true, false, "", root + "Morvath_Temp", false},
        {"partial with other files, helper", false, true, true, false, inRoot, RestoreRouteKind::SelectedEntries,
         root + "Morvath_Temp", true, false, "", root + "Morvath_Temp", false},
        {"partial with other files, engine", false, true, true, true, inRoot, RestoreRouteKind::PartialEngine,
         temp + "/Morvath_Temp", true, false, "", temp + "/Morvath_Temp", true},
        {"full, engine", false, false, false, true, outside, RestoreRouteKind::FullEngine, temp + "/Morvath_Temp",
         false, false, outside, outside, true},
        {"full, helper, in the root", false, false, false, false, inRoot, RestoreRouteKind::FullHelper,
         root + "Morvath_Temp", false, false, "abc123", "", false},
        {"full, helper, in the root with a separator", false, false, false, false, inRoot + "/",
         RestoreRouteKind::FullHelper, root + "Morvath_Temp", false, false, "abc123", "", false},
        {"full, helper, outside the root", false, false, false, false, outside, RestoreRouteKind::FullHelper,
         root + "Morvath_Temp", false, true, "", "", false},
        {"full, helper, deeper in the root", false, false, false, false, root + "old/abc123",
         RestoreRouteKind::FullHelper, root + "Morvath_Temp", false, true, "", "", false},
        {"full, helper, the root's prefix only", false, false, false, false, "/home/u/Apple/MobileSync/Backupx/a",
         RestoreRouteKind::FullHelper, root + "Morvath_Temp", false, true, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RestoreRoute route = PlanRestoreRoute(c.selectedOnly, c.partial, c.other, c.engine, c.folder, root, temp);
        // Compared as integers, so a mismatch prints the two numbers of the enum.
        EXPECT_EQ(int(route.kind), int(c.kind));
        EXPECT_EQ(route.tempFolder, c.tempFolder);
        EXPECT_EQ(route.makeTempBackup, c.makeTemp);
        EXPECT_EQ(route.import, c.import);
        EXPECT_EQ(route.source, c.source);
        EXPECT_EQ(route.backupFolder, c.backupFolder);
        EXPECT_EQ(route.builtInEngine, c.builtIn);
    }
}

// With the last argument true, the temporary backup gets the list files and none of the stored
// files. The two layouts differ in their manifest: Manifest.mbdb and Manifest.mbdx for one,
// Manifest.db for the other.
TEST(RestoreSelection, TheEnginesTemporaryBackupHoldsOnlyTheLists) {
    RecordingUi ui;
    const struct {
        BackupLayout layout;
        std::string version;
        std::set<std::string> files;
    } cases[] = {
        {BackupLayout::Mbdb, "9.3.5", {"Info.plist", "Status.plist", "Manifest.plist", "Manifest.mbdb", "Manifest.mbdx"}},
        {BackupLayout::ManifestDb, "12.4", {"Info.plist", "Status.plist", "Manifest.plist", "Manifest.db"}},
    };
    for (const auto& c : cases) {
        // The backup and the temporary backup live in separate folders, so nothing in the listing
        // can come from the source.
        TempDir dir, temp;
        auto backup = Load(dir, MarkingSpec(c.layout, c.version));
        ASSERT_NE(backup, nullptr);
        // Marks real files first. Without marks, the absence of stored files in the result would
        // prove nothing.
        MarkPartialRestore(*backup, {RestoreOtherSystemFiles}, {});
        const wxString folder = temp / "Morvath_Temp";
        ASSERT_TRUE(CreateTempBackupInfo(nullptr, backup.get(), folder, false, true));
        EXPECT_EQ(FilesIn(folder), c.files);
        struct stat status;
        ASSERT_EQ(::stat(folder.utf8_string().c_str(), &status), 0);
        // The mask drops the file type bits and keeps the permissions. Only the owner may enter
        // the folder, since it holds personal data from the backup.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        // The recorder is shared by both cases, so a message from either one fails the check.
        EXPECT_TRUE(ui.messages.empty());
    }
}

// With the last argument false, the marked files are copied next to the lists. The same folder is
// then used for a second, failing run, which has to remove what the first one made.
TEST(RestoreSelection, TheHelpersTemporaryBackupHoldsTheMarkedFilesFlat) {
    RecordingUi ui;
    TempDir dir, temp;
    BackupFixtureSpec spec = MarkingSpec(BackupLayout::ManifestDb, "10.3");
    // The link sits in the folder that gets marked, so it is left out because of its type and not
    // because it was missed by the selection. It must be in the spec before the backup is written
    // and loaded.
    spec.files.push_back(FixtureStoredFile{"HomeDomain", "Library/Notes/link", "notes.sqlite", false, false, true});
    auto backup = Load(dir, spec);
    ASSERT_NE(backup, nullptr);
    const wxString folder = temp / "Morvath_Temp";
    // Leftovers of an earlier temporary backup, a sub-folder among them.
    ASSERT_TRUE(testing_support::WriteBytes(folder + "/stale", "old"));
    // This sub-folder looks like the two-digit folders of a stored backup. Clearing only the plain
    // files at the top would leave it behind and fail the exact listing below.
    ASSERT_TRUE(testing_support::WriteBytes(folder + "/ab/abstale", "old"));

    backup->SelectFiles("HomeDomain/Library/Notes");
    ASSERT_TRUE(CreateTempBackupInfo(nullptr, backup.get(), folder, false, false));
    // Four lists, plus the notes file and the keychain file added by the loop, make the six names
    // counted below. The count matters because a loop that found no marks would otherwise still
    // agree with an equally empty copy.
    std::set<std::string> expected = {"Info.plist", "Status.plist", "Manifest.plist", "Manifest.db"};
    // The marks are read after the call, so files that it marks on its own account are expected
    // too.
    for (const auto& entry : backup->m_files) {
        if (!entry->Selected() || (entry->Mode() & 0xF000) != 0x8000) continue;
        expected.insert(entry->FileId().utf8_string());
        // Copied flat from the folder of its first two digits, byte for byte.
        EXPECT_EQ(testing_support::ReadBytes(folder + "/" + entry->FileId()),
                  testing_support::ReadBytes(entry->DataPath()));
    }
    // The notes, the keychain (always sent) and nothing else; the link is not copied.
    EXPECT_EQ(expected.size(), 6u);
    // An exact match: it also proves that "stale" and the folder "ab" are gone.
    EXPECT_EQ(FilesIn(folder), expected);
    EXPECT_TRUE(ui.messages.empty());

    // A stored file that is gone: told with both paths, and no folder is left behind.
    backup->SelectFiles("HomeDomain/Library/Preferences");
    // The path is looked up by relative path alone, which is enough because just one domain of the
    // fixture has this file.
    wxString gone;
    for (const auto& entry : backup->m_files)
        if (entry->RelativePath() == "Library/Preferences/com.apple.springboard.plist") gone = entry->DataPath();
    ASSERT_FALSE(gone.empty());
    // Removed after loading, so the record still exists and stays marked while its bytes can't be
    // read.
    ASSERT_TRUE(wxRemoveFile(gone));
    EXPECT_FALSE(CreateTempBackupInfo(nullptr, backup.get(), folder, false, false));
    ASSERT_EQ(ui.messages.size(), 1u);
    // Only the start is compared: the text up to "To:" is fixed, and the destination path after it
    // is left open.
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Error occurred when exporting file: \n" + gone + "\nTo:\n"));
    // The folder still held the complete result of the first run, so this shows that a failure
    // removes the whole folder and not just the new files.
    EXPECT_FALSE(wxFileName::DirExists(folder));
}

TEST(RestoreSelection, AStoredFileThatIsALinkIsNeverCopied) {
    RecordingUi ui;
    TempDir dir, temp, outside;
    auto backup = Load(dir, MarkingSpec(BackupLayout::ManifestDb, "10.3"));
    ASSERT_NE(backup, nullptr);
    ASSERT_TRUE(testing_support::WriteBytes(outside / "secret", "the neighbour's own file"));
    // A snapshot from before the call, compared at the end, shows that nothing was written through
    // the link or removed behind it.
    const auto before = testing_support::TreeSnapshot(outside.Path());
    backup->SelectFiles("HomeDomain/Library/Notes");
    wxString linked;
    // Keeps the path of the last marked regular file. Which one it is doesn't matter, as long as
    // the call will try to copy it.
    for (const auto& entry : backup->m_files)
        if (entry->Selected() && (entry->Mode() & 0xF000) == 0x8000) linked = entry->DataPath();
    ASSERT_FALSE(linked.empty());
    // The link takes the place of the stored file on disk after loading. The record still says
    // regular file, so a check of the recorded mode alone would let it pass; the copy itself has
    // to look at what is on disk.
    ASSERT_TRUE(testing_support::MakeLink(outside / "secret", linked));

    // Its bytes would go to the device: the temporary backup is not made at all.
    const wxString folder = temp / "Morvath_Temp";
    EXPECT_FALSE(CreateTempBackupInfo(nullptr, backup.get(), folder, false, false));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message names the link's own path, not the file it points at.
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Error occurred when exporting file: \n" + linked));
    EXPECT_FALSE(wxFileName::DirExists(folder));
    EXPECT_EQ(testing_support::TreeSnapshot(outside.Path()), before);
}

TEST(RestoreSelection, AMissingStatusListIsToldAndLeavesNoFolder) {
    RecordingUi ui;
    TempDir dir, temp;
    auto backup = Load(dir, MarkingSpec(BackupLayout::Mbdb, "9.3.5"));
    ASSERT_NE(backup, nullptr);
    // Deleted after loading, so the load succeeds and the missing list is first noticed when the
    // temporary backup is made.
    ASSERT_TRUE(wxRemoveFile(dir / "Status.plist"));
    const wxString folder = temp / "Morvath_Temp";
    EXPECT_FALSE(CreateTempBackupInfo(nullptr, backup.get(), folder, false, true));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The text is compared up to "space on ", because what follows depends on the machine.
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Error occurred when exporting Status.plist, please confirm you have "
                                               "enough disk space on "));
    EXPECT_FALSE(wxFileName::DirExists(folder));
}
