// What each view's restore selects: the entries at or below its paths (whole path components,
// database companions along), the message drafts left out, the store's own folder always, and
// nothing that was selected before.

#include "views/ViewRestore.h"

#include "backup/BackupRecords.h"
#include "tests/support/RecordingRestore.h"
#include "tests/support/RecordingUi.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace testing_support;

namespace {

// A backup's entries with every kind of data the views restore, and lookalikes beside them.
const char* const Keys[] = {
    "HomeDomain/Library/AddressBook",
    "HomeDomain/Library/AddressBook/AddressBook.sqlitedb",
    "HomeDomain/Library/AddressBook/AddressBook.sqlitedb-wal",
    "HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb",
    "HomeDomain/Library/AddressBookBackup/AddressBook.sqlitedb",
    "HomeDomain/Library/SMS",
    "HomeDomain/Library/SMS/sms.db",
    "HomeDomain/Library/SMS/sms.db-wal",
    "HomeDomain/Library/SMS/Drafts",
    "HomeDomain/Library/SMS/Drafts/SMS/draft.plist",
    "HomeDomain/Library/SMS/DraftsOld.plist",
    "HomeDomain/Library/SMSMigrator/state.plist",
    "MediaDomain/Library/SMS/Attachments/ab/12/IMG_1.JPG",
    "MediaDomain/Library/SMSx/other",
    "HomeDomain/Library/Notes/notes.sqlite",
    "HomeDomain/Library/NotesBackup/notes.sqlite",
    "HomeDomain/Library/Safari/History.plist",
    "HomeDomain/Library/Safari/HistoryIndex.sk",
    "HomeDomain/Library/Safari/Bookmarks.db",
    "HomeDomain/Library/Safari/Bookmarks.db-wal",
    "HomeDomain/Library/Safari/Bookmarks.dbx",
    "AppDomain-com.apple.mobilesafari/Library/Safari/History.plist",
    "AppDomain-com.apple.mobilesafari/Library/Safari/History.db",
    "AppDomain-com.apple.mobilesafari/Library/Safari/History.db-wal",
    "AppDomain-com.apple.mobilesafari/Library/Safari/History.db-shm",
    "AppDomain-com.apple.mobilesafari/Library/Safari/History.dbold",
    "HomeDomain/Library/Calendar/Calendar.sqlitedb",
    "HomeDomain/Library/CalendarX/Calendar.sqlitedb",
    "HomeDomain/Library/Mail/Recents",
    "HomeDomain/Library/MailData/Envelope Index",
    "HomeDomain/Library/CallHistoryDB/CallHistory.storedata",
    "HomeDomain/Library/CallHistoryDB/CallHistory.storedata-wal",
    "WirelessDomain/Library/CallHistory/call_history.db",
    "WirelessDomain/Library/CallHistoryOld/call_history.db",
    "HomeDomain/Library/com.apple.itunesstored/itunesstored2.sqlitedb",
    "HomeDomain/Library/com.apple.itunesstored2/x",
    "HomeDomain/Library/Preferences/com.apple.springboard.plist",
};

// Builds an in-memory backup with one entry per key, in the order of Keys, which is also the order
// the expected lists follow. Without the store, Contains("itunesstored") drops both the
// com.apple.itunesstored entry and its com.apple.itunesstored2 lookalike.
std::unique_ptr<CBackupDeviceInfo> FakeBackup(bool withStore = true) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    // The loop variable is a wxString made from each literal, so the key can be searched and split
    // below.
    for (const wxString key : Keys) {
        if (!withStore && key.Contains("itunesstored")) continue;
        auto entry = std::make_unique<CBackupFileInfo>();
        // The first slash is the border between domain and path: "HomeDomain/Library/SMS/sms.db"
        // becomes "HomeDomain" and "Library/SMS/sms.db".
        entry->SetDomain(key.BeforeFirst('/'));
        entry->SetRelativePath(key.AfterFirst('/'));
        // The mode of a regular file with permissions 0644. Keys that stand for folders, such as
        // "HomeDomain/Library/SMS", get it too, so in these tests only the path tells the entries
        // apart.
        entry->SetMode(0x81A4);
        backup->m_files.push_back(std::move(entry));
    }
    return backup;
}

// Expected at the end of each list below, since its key comes after those of the views in Keys.
// The neighbour "com.apple.itunesstored2/x" is in no list and must stay off.
const wxString Store = "HomeDomain/Library/com.apple.itunesstored/itunesstored2.sqlitedb";

}  // namespace

// Runs each view at chosen iOS versions over the same backup and compares the selected keys as a
// whole vector, so a missing, extra or misplaced key fails the case.
TEST(ViewRestore, EachViewSelectsItsOwnFilesAndTheStoresWholeComponentsOnly) {
    struct Case {
        InfoView view;
        int major;
        std::vector<wxString> selected;  // exactly these, in list order; everything else stays off
    };
    // The folder's own entry is expected along with what lies below it. AddressBookBackup begins
    // with the same letters but is another path component, so its database stays off.
    const std::vector<wxString> addressBook = {
        "HomeDomain/Library/AddressBook", "HomeDomain/Library/AddressBook/AddressBook.sqlitedb",
        "HomeDomain/Library/AddressBook/AddressBook.sqlitedb-wal",
        "HomeDomain/Library/AddressBook/AddressBookImages.sqlitedb", Store};
    // Messages come from two domains. The Drafts folder and the draft below it are left out, while
    // DraftsOld.plist stays in because it only shares the first letters. SMSMigrator and SMSx are
    // no match for the component SMS.
    const std::vector<wxString> messages = {
        "HomeDomain/Library/SMS", "HomeDomain/Library/SMS/sms.db", "HomeDomain/Library/SMS/sms.db-wal",
        "HomeDomain/Library/SMS/DraftsOld.plist", "MediaDomain/Library/SMS/Attachments/ab/12/IMG_1.JPG", Store};
    const std::vector<wxString> notes = {"HomeDomain/Library/Notes/notes.sqlite", Store};
    // Here the path is a file, not a folder: the "-wal" companion comes along, but "Bookmarks.dbx"
    // does not.
    const std::vector<wxString> bookmarks = {"HomeDomain/Library/Safari/Bookmarks.db",
                                             "HomeDomain/Library/Safari/Bookmarks.db-wal", Store};
    // Both call stores are expected whatever the version: iOS 7 and iOS 8 share this list below.
    const std::vector<wxString> calls = {"HomeDomain/Library/CallHistoryDB/CallHistory.storedata",
                                         "HomeDomain/Library/CallHistoryDB/CallHistory.storedata-wal",
                                         "WirelessDomain/Library/CallHistory/call_history.db", Store};
    // Where the files depend on the version, the cases sit on both sides of the change: Safari
    // history moves at 7 and again at 8, and recent email takes the address book's files at 5 but
    // Mail/Recents at 6.
    const Case cases[] = {
        {InfoView::Contacts, 3, addressBook},
        {InfoView::Contacts, 12, addressBook},
        {InfoView::Messages, 5, messages},
        {InfoView::Messages, 12, messages},
        {InfoView::Notes, 3, notes},
        {InfoView::Notes, 9, notes},
        {InfoView::SafariHistory, 6, {"HomeDomain/Library/Safari/History.plist", Store}},
        {InfoView::SafariHistory, 7, {"AppDomain-com.apple.mobilesafari/Library/Safari/History.plist", Store}},
        {InfoView::SafariHistory, 8,
         {"AppDomain-com.apple.mobilesafari/Library/Safari/History.db",
          "AppDomain-com.apple.mobilesafari/Library/Safari/History.db-wal",
          "AppDomain-com.apple.mobilesafari/Library/Safari/History.db-shm", Store}},
        {InfoView::SafariBookmarks, 5, bookmarks},
        {InfoView::SafariBookmarks, 12, bookmarks},
        {InfoView::Calendar, 9, {"HomeDomain/Library/Calendar/Calendar.sqlitedb", Store}},
        {InfoView::RecentEmail, 5, addressBook},
        {InfoView::RecentEmail, 6, {"HomeDomain/Library/Mail/Recents", Store}},
        {InfoView::CallHistory, 7, calls},
        {InfoView::CallHistory, 8, calls},
    };
    // One backup serves all the cases, which works only because each round first selects every
    // entry and then expects the view to clear what isn't its own.
    auto backup = FakeBackup();
    for (const Case& c : cases) {
        // Whatever was selected before (another view's restore, the file browser's) goes.
        for (auto& entry : backup->m_files) entry->SetSelected(true);
        // The version is passed in by the case; FakeBackup sets none on the backup.
        views::SelectRestoreFiles(*backup, c.view, c.major);
        EXPECT_EQ(SelectedEntryKeys(*backup), c.selected) << int(c.view) << " iOS " << c.major;
    }

    // Without the store's folder a view restores its own files alone.
    auto bare = FakeBackup(false);
    // No entry was selected beforehand here, so the single expected key shows that the store's
    // absence neither adds anything nor stops the view's own files.
    views::SelectRestoreFiles(*bare, InfoView::Notes, 9);
    EXPECT_EQ(SelectedEntryKeys(*bare), (std::vector<wxString>{"HomeDomain/Library/Notes/notes.sqlite"}));
}

// Without a restore workflow installed, the call must return false and show exactly one message.
TEST(ViewRestore, WithoutAWorkflowTheProgramSaysThereIsNoDevice) {
    RecordingUi ui;
    wxString folder = "/backups/x";
    wxString udid;
    wxString version;
    // An assertion rather than an expectation: with a workflow installed the call below would take
    // another path, so the test stops here.
    ASSERT_FALSE(wxGetApp().m_restoreToDevice);
    EXPECT_FALSE(wxGetApp().RestoreToDevice(folder, nullptr, udid, version, 1));
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"No device connected."}));
}
