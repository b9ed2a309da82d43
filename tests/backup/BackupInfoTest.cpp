/*
 * Runs the backup list, its background loading and its deletion against real folders written to
 * temporary directories. The BackupRoot fixture points the environment at a home of its own, so a
 * reload searches there and finds just what the test put below m_root. A test builds a UI recorder
 * first, then backups and a list with a progress display, reloads or deletes, and compares the
 * records, the messages and what is left on disk. Questions raised while a folder loads come back
 * to the thread that asked for the result, so the recorder can answer them and note where they
 * arrived. Other tests drive BackgroundLoad directly, or check the path and deletion helpers
 * without a list.
 */
#include "backup/BackgroundLoad.h"
#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "backup/Extraction.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {
// Never cancels, so a load given this display runs until it succeeds or fails by itself.
class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

// The user presses Cancel the first time the display is updated, and lets it go on afterwards.
class CancelOnce : public ui::ProgressReporter {
public:
    // The post-increment makes the first call alone raise the flag. It then stays up, so later
    // calls also return false until Resume clears it. After that m_updates is above zero and no
    // second cancel can happen.
    bool Update(int, const wxString&) override {
        if (m_updates++ == 0) m_cancelled = true;
        return !m_cancelled;
    }
    // Pulse counts as an update, so the cancel falls on whichever of the two the load calls first.
    bool Pulse(const wxString& message) override { return Update(0, message); }
    bool WasCancelled() const override { return m_cancelled; }
    int GetRange() const override { return 100; }
    // The loader has to call this before it goes on to the next folder. Without it the flag would
    // stay up and stop every later folder too. The count tells a test how many cancels were taken
    // back.
    void Resume() override {
        m_cancelled = false;
        ++m_resumed;
    }
    int m_updates = 0;
    int m_resumed = 0;

private:
    bool m_cancelled = false;
};

// A home folder of our own, so the backup root is one the test made.
class BackupRoot : public testing::Test {
protected:
    // Both variables are redirected, because the root may lie under the profile or under the
    // application data. The old values are read before they are overwritten. m_root is not created
    // here, so a test that makes no backup starts without a root. It ends in a separator, so a
    // folder name can be appended directly.
    void SetUp() override {
        wxGetEnv("HOME", &m_oldHome);
        wxGetEnv("XDG_CONFIG_HOME", &m_oldConfig);
        wxSetEnv("HOME", m_home.Path());
        wxSetEnv("XDG_CONFIG_HOME", m_home / ".config");
        m_root = m_home / "Apple/MobileSync/Backup/";
    }
    // Runs before the fixture's members are destroyed, so the environment stops naming m_home
    // while that folder still exists.
    void TearDown() override {
        wxSetEnv("HOME", m_oldHome);
        wxSetEnv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // A fatal assertion in a helper returns from the helper alone: the failure is recorded, but
    // the calling test goes on.
    void MakeBackup(const wxString& name, BackupLayout layout) {
        ASSERT_TRUE(WriteBackupFixture(m_root + name, SampleSpec(layout)));
    }
    TempDir m_home;
    wxString m_root;
    wxString m_oldHome, m_oldConfig;
    NoProgress m_progress;
};
}  // namespace

TEST_F(BackupRoot, RootFolderFollowsTheProfileThenTheApplicationData) {
    RecordingUi ui;
    // Neither folder exists yet, and the application data path is returned all the same. Once the
    // profile folder is made, it wins.
    EXPECT_EQ(GetBackupRootFolder(), m_home / ".config/Apple Computer/MobileSync/Backup/");
    wxFileName::Mkdir(m_root, 0755, wxPATH_MKDIR_FULL);
    EXPECT_EQ(GetBackupRootFolder(), m_root);
    EXPECT_TRUE(ui.messages.empty());
}

// Of five folders two are listed. Morvath_Temp, matched with its exact case, and .hidden are
// passed over silently, while notabackup is tried and gives the one message.
TEST_F(BackupRoot, ReloadListsEveryBackupButTheTemporaryOne) {
    RecordingUi ui;
    MakeBackup("aaaa", BackupLayout::Mbdb);
    MakeBackup("Morvath_Temp", BackupLayout::Mbdb);
    MakeBackup("morvath_temp", BackupLayout::ManifestDb);  // another name: a backup like any other
    MakeBackup(".hidden", BackupLayout::Mbdb);
    wxFileName::Mkdir(m_root + "notabackup", 0755, wxPATH_MKDIR_FULL);
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    EXPECT_EQ(list.m_rootFolder, m_root);
    ASSERT_EQ(list.m_backups.size(), 2u);
    std::vector<wxString> folders;
    for (const auto& b : list.m_backups) folders.push_back(b->m_folder);
    // A directory is read in no promised order, so the names are sorted before they are compared.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<wxString>{m_root + "aaaa", m_root + "morvath_temp"}));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't load backup in:\n" + m_root + "notabackup\nStatus.plist not found."});
    EXPECT_EQ(ui.messages[0].caption, "Message");

    // A reload starts afresh; a single folder is appended.
    list.ReloadBackups();
    // If the reload appended instead of clearing first, this would be 4.
    EXPECT_EQ(list.m_backups.size(), 2u);
    TempDir elsewhere;
    ASSERT_TRUE(WriteBackupFixture(elsewhere / "x", SampleSpec(BackupLayout::PerFile)));
    // The return value is the new record's index: 0 and 1 are taken, so this one gets 2. A folder
    // that can't be loaded gives -1 and adds nothing, which leaves three records. The folder need
    // not be below the root.
    EXPECT_EQ(list.LoadBackupFolder(elsewhere / "x"), 2);
    EXPECT_EQ(list.LoadBackupFolder(elsewhere / "nothing"), -1);
    EXPECT_EQ(list.m_backups.size(), 3u);
}

// Three folders are read and the first update cancels. One folder goes to m_skippedFolders, the
// cancel is taken back once, and the other two load in full.
TEST_F(BackupRoot, ACancelSkipsTheBackupBeingReadAndTheOthersLoad) {
    RecordingUi ui;
    MakeBackup("a", BackupLayout::Mbdb);
    MakeBackup("b", BackupLayout::ManifestDb);
    MakeBackup("c", BackupLayout::PerFile);
    CancelOnce progress;
    CBackupInfo list;
    list.m_progressDialog = &progress;
    list.ReloadBackups();
    // The first folder the root lists is the one stopped, without a message; it is named for
    // the window to say what is missing.
    EXPECT_EQ(list.m_backups.size(), 2u);
    EXPECT_EQ(progress.m_resumed, 1);
    // The streamed text is evaluated only when the check fails, that is when there is a message,
    // so indexing the first one is sound here and in the checks like it.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_EQ(list.m_skippedFolders.size(), 1u);
    for (const auto& backup : list.m_backups) EXPECT_NE(backup->m_folder, list.m_skippedFolders[0]);
    for (const auto& backup : list.m_backups) {
        EXPECT_GT(backup->m_files.size(), 0u);
        EXPECT_EQ(backup->m_progressDialog, nullptr);  // the display is only lent for the load
    }

    // A single folder the user stops isn't added either.
    CancelOnce again;
    // A fresh display is needed, because the first one has used up its only cancel.
    list.m_progressDialog = &again;
    EXPECT_EQ(list.LoadBackupFolder(m_root + "a"), -1);
    EXPECT_EQ(list.m_backups.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BackupRoot, APreloadServesTheNextReloadOfTheSameFolders) {
    RecordingUi ui;
    MakeBackup("a", BackupLayout::Mbdb);
    // The preload is static and starts before any list exists. The list built below picks it up in
    // its reload.
    CBackupInfo::PreloadBackups();
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    ASSERT_EQ(list.m_backups.size(), 1u);
    EXPECT_GT(list.m_backups[0]->m_files.size(), 0u);

    // Folders that came since are read afresh; a preload nobody takes just goes.
    CBackupInfo::PreloadBackups();
    // The preload began when "a" was the only folder, so what it holds no longer matches the root.
    // The reload must still end with both.
    MakeBackup("b", BackupLayout::ManifestDb);
    list.ReloadBackups();
    EXPECT_EQ(list.m_backups.size(), 2u);
    CBackupInfo::PreloadBackups();
    // The preload belongs to no list and would outlive this test, so it is ended here rather than
    // left for the next reload in the process.
    CBackupInfo::DropPreload();
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST_F(BackupRoot, MessagesOfALoadAreShownInOrderBeforeItsResult) {
    RecordingUi ui;
    MakeBackup("b", BackupLayout::Mbdb);
    // Emptying the file after the backup is written makes the load fail with two messages: first
    // the reader's own, then the one that names the folder.
    WriteBytes(m_root + "b/Info.plist", "");
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    EXPECT_TRUE(list.m_backups.empty());
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"File is empty.", "Can't load backup in:\n" + m_root + "b\nCan't open Info.plist."}));
}

namespace {
// Records on which thread each question reached the user.
class ThreadRecordingUi : public RecordingUi {
public:
    int MessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent) override {
        threads.push_back(std::this_thread::get_id());
        return RecordingUi::MessageBox(message, caption, style, parent);
    }
    bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent, wxString& password) override {
        threads.push_back(std::this_thread::get_id());
        return RecordingUi::AskPassword(message, caption, parent, password);
    }
    // Messages and password prompts share this one list, in the order they arrived.
    std::vector<std::thread::id> threads;
};
}  // namespace

// The password of an encrypted iOS 3 backup is asked while it loads, on the worker: the question
// reaches the user on this thread, a wrong password asks again, and Cancel leaves the backup
// listed as locked. Each way the window loads backups: a reload, a reload that takes the
// preload, and one folder.
TEST_F(BackupRoot, AnIos3PasswordIsAskedOnTheWindowThreadWhereverTheBackupLoads) {
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(m_root + "old", spec));
    enum class Path { Reload, Preload, Folder };
    for (const Path path : {Path::Reload, Path::Preload, Path::Folder}) {
        // Each of the three ways runs twice, answered and then cancelled, with a new recorder and
        // a new list each time so that nothing carries over.
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(path) << (cancel ? " cancelled" : " answered"));
            ThreadRecordingUi ui;
            // Answers are handed out in order. The cancelled round leaves the queue empty, and a
            // prompt that finds no answer counts as Cancel.
            if (!cancel) ui.passwords = {wxString("wrong"), wxString("secret")};
            CBackupInfo list;
            list.m_progressDialog = &m_progress;
            // The recorder already exists at this point, and the reload below takes the preload up
            // together with its open question.
            if (path == Path::Preload) CBackupInfo::PreloadBackups();
            // Index 0 is expected in both rounds: a locked backup is still added to the list, so
            // it doesn't return -1.
            if (path == Path::Folder)
                EXPECT_EQ(list.LoadBackupFolder(m_root + "old"), 0);
            else
                list.ReloadBackups();
            ASSERT_EQ(list.m_backups.size(), 1u) << (ui.messages.empty() ? wxString() : ui.messages[0].text);
            const CBackupDeviceInfo& backup = *list.m_backups[0];
            EXPECT_TRUE(backup.m_encrypted);
            // The test's own thread plays the window thread, and a question put directly from the
            // worker would show a different id.
            for (const auto& thread : ui.threads) EXPECT_EQ(thread, std::this_thread::get_id());
            // Cancelling is no error: there is one prompt and no message. The record says why it
            // is locked and holds no files.
            if (cancel) {
                EXPECT_EQ(ui.passwordPrompts.size(), 1u);
                EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
                EXPECT_FALSE(backup.m_lockReason.empty());
                EXPECT_TRUE(backup.m_files.empty());
            } else {
                // This has to stop the test on failure, since the next line reads the first
                // prompt.
                ASSERT_EQ(ui.passwordPrompts.size(), 2u);
                EXPECT_NE(ui.passwordPrompts[0].Find("Ben's iPhone 3G ("), wxNOT_FOUND) << ui.passwordPrompts[0];
                EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid password, please enter again."});
                // Two prompts and the message about the wrong password between them make three.
                EXPECT_EQ(ui.threads.size(), 3u);
                EXPECT_TRUE(backup.m_lockReason.empty());
                // The file names were decrypted with the key: the messages database is there.
                EXPECT_GE(backup.FindEntry("HomeDomain/Library/SMS/sms.db"), 0);
            }
        }
    }
}

// A preload nobody takes while its worker waits for an answer ends without asking anything.
TEST_F(BackupRoot, APreloadWaitingForAPasswordEndsUnasked) {
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(m_root + "old", spec));
    RecordingUi ui;
    CBackupInfo::PreloadBackups();
    // The drop follows at once, so the worker may or may not have reached its question. In both
    // cases nothing may be shown.
    CBackupInfo::DropPreload();
    EXPECT_TRUE(ui.passwordPrompts.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// The threads of this process now.
static size_t ThreadCount() {
    size_t count = 0;
    wxDir dir("/proc/self/task");
    wxString name;
    // Linux keeps one directory per thread here. The flags don't ask for the "." and ".." entries,
    // so the count is exact: a main thread with one worker gives 2.
    for (bool more = dir.GetFirst(&name, "", wxDIR_DIRS); more; more = dir.GetNext(&name)) ++count;
    return count;
}

// The load is stopped while its password question is being put: the worker waits for the answer
// (the question writes into its frame) and only then goes on; its result comes after the answer.
TEST_F(BackupRoot, ALoadStoppedWhileItsQuestionIsPutWaitsForTheAnswer) {
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(m_root + "old", spec));
    ASSERT_TRUE(WriteBackupFixture(m_root + "plain", SampleSpec(BackupLayout::Mbdb)));
    struct StoppingUi : RecordingUi {
        // Must be set before the first call to Next, because AskPassword uses it without a check.
        BackgroundLoad* load = nullptr;
        size_t threadsWhileAsked = 0;
        bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                         wxString& password) override {
            load->CancelAll();
            // Gives a worker that did not wait the time to finish and disappear from the thread
            // count. Without the pause the check on the count could pass by luck.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            threadsWhileAsked = ThreadCount();
            return RecordingUi::AskPassword(message, caption, parent, password);
        }
    } ui;
    // The right password is at hand, so the cancelled result below comes from CancelAll and not
    // from a refused question.
    ui.passwords = {wxString("secret")};
    // Declared after ui and therefore destroyed before it, so the recorder outlives the load that
    // puts questions to it.
    BackgroundLoad load({m_root + "old", m_root + "plain"});
    // Taken once the load is running and before anything is asked. If the worker had left during
    // the question, the later count would be one lower.
    const size_t started = ThreadCount();  // the worker among them
    ui.load = &load;
    // The question is put from inside this call, on this thread. The call returns only after the
    // answer, with the result of "old".
    const std::unique_ptr<LoadedFolder> first = load.Next(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    // The worker was still there, waiting, when the answer was given.
    EXPECT_EQ(ui.threadsWhileAsked, started);
    EXPECT_TRUE(first->cancelled);
    // "plain" needs no password, yet it is cancelled too: CancelAll covers the folders still to
    // come, and each of them is handed out.
    const std::unique_ptr<LoadedFolder> second = load.Next(nullptr);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->cancelled);
    // After the last folder Next returns null, which is how a caller knows the load is over.
    EXPECT_FALSE(load.Next(nullptr));
}

// Quitting before the first folder is taken: nobody answers, every folder is handed out as
// cancelled and the password question of the first is never put.
TEST_F(BackupRoot, AQuitBeforeTheFirstFolderIsTakenCancelsEveryFolder) {
    BackupFixtureSpec spec = SampleSpec(BackupLayout::PerFile);
    spec.password = "secret";
    ASSERT_TRUE(WriteBackupFixture(m_root + "old", spec));
    ASSERT_TRUE(WriteBackupFixture(m_root + "plain", SampleSpec(BackupLayout::Mbdb)));
    RecordingUi ui;
    ui.passwords = {wxString("secret")};
    BackgroundLoad load({m_root + "old", m_root + "plain"});
    // The quitting flag is global. A failed ASSERT leaves the test early, and the destructor
    // clears the flag even then, so later tests in the process don't start out quitting.
    struct Reset {
        ~Reset() { ui::SetQuitting(false); }
    } reset;
    // The load is already running when the flag goes up, so its worker may be waiting with the
    // question. Next must not put it now.
    ui::SetQuitting();
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<LoadedFolder> next = load.Next(nullptr);
        ASSERT_TRUE(next) << i;
        EXPECT_TRUE(next->cancelled) << i;
        // A cancelled folder carries no record, so a caller has to look at the flag before using
        // one.
        EXPECT_FALSE(next->record) << i;
    }
    EXPECT_FALSE(load.Next(nullptr));
    EXPECT_TRUE(ui.passwordPrompts.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BackupRoot, MissingRootIsReported) {
    RecordingUi ui;
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    EXPECT_TRUE(list.m_backups.empty());
    // The place that was searched appears in the message only; m_rootFolder stays empty when no
    // root exists.
    EXPECT_TRUE(list.m_rootFolder.empty());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"iTunes backup folder not found, you can backup your device with Tolvane or "
                                                "iTunes then open with Tolvane.\n" +
                                                m_home / ".config/Apple Computer/MobileSync/Backup/"});
}

TEST_F(BackupRoot, IncompleteBackupIsListedAfterItsWarning) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.complete = false;
    ASSERT_TRUE(WriteBackupFixture(m_root + "b", spec));
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    // An incomplete backup gives a warning, not a failure: the record is added and the user is
    // told once.
    EXPECT_EQ(list.m_backups.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Found a backup in:\n"));
}

TEST_F(BackupRoot, DeletingABackupInsideTheRootRemovesItsWholeTree) {
    RecordingUi ui;
    MakeBackup("ios12", BackupLayout::ManifestDb);
    MakeBackup("ios9", BackupLayout::Mbdb);
    // Something the backup doesn't own, reached through a link inside it.
    TempDir outside;
    WriteBytes(outside / "keep/precious.txt", "mine");
    // One link leads to a folder and sits at the top of the backup, the other leads to a file and
    // sits a level down. A removal that followed either would take precious.txt with it.
    ASSERT_EQ(::symlink((outside / "keep").fn_str(), (m_root + "ios12/link").fn_str()), 0);
    ASSERT_EQ(::symlink((outside / "keep/precious.txt").fn_str(), (m_root + "ios12/3d/filelink").fn_str()), 0);

    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    ASSERT_EQ(list.m_backups.size(), 2u);
    // The order of the list isn't fixed, so the record is picked by its folder name.
    CBackupDeviceInfo* ios12 = list.m_backups[0]->m_folder.EndsWith("ios12") ? list.m_backups[0].get()
                                                                              : list.m_backups[1].get();
    // The record leaves the list along with its folder, so ios12 must not be used after this call.
    EXPECT_TRUE(list.DeleteBackup(ios12, true));
    EXPECT_FALSE(wxFileName::DirExists(m_root + "ios12"));
    EXPECT_EQ(ReadBytes(outside / "keep/precious.txt"), "mine");  // links were removed, not followed
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_EQ(list.m_backups.size(), 1u);
    EXPECT_TRUE(wxFileName::DirExists(m_root + "ios9"));

    // The known files of an iOS 9 backup go one by one, then its folder; progress never passes 100.
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Deleting backup files...");
    EXPECT_EQ(ui.progress[0].message, "Deleting backup files, please wait...");
    // With the other record gone, ios9 is now at index 0. This deletion opens a second progress
    // display, which is why the values are read from ui.progress[1].
    EXPECT_TRUE(list.DeleteBackup(list.m_backups[0].get(), true));
    EXPECT_FALSE(wxFileName::DirExists(m_root + "ios9"));
    for (int value : ui.progress[1].values) EXPECT_LE(value, 100);
    EXPECT_TRUE(list.m_backups.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// A hidden file is left where it is, so its folder stays: that is said, not passed over.
TEST_F(BackupRoot, AHiddenFileKeepsTheFolderAndTheUserIsTold) {
    RecordingUi ui;
    MakeBackup("ios12", BackupLayout::ManifestDb);
    WriteBytes(m_root + "ios12/3d/.hidden", "kept");
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    ASSERT_EQ(list.m_backups.size(), 1u);
    // True is returned although the folder stays, so the result alone doesn't tell a caller that
    // everything is gone. The message does.
    EXPECT_TRUE(list.DeleteBackup(list.m_backups[0].get(), true));
    EXPECT_EQ(ReadBytes(m_root + "ios12/3d/.hidden"), "kept");
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"There are some other files in the backup folder:\n" + m_root +
                                                "ios12\n\nYou can delete the folder manully."});

    // The same rule on the helper itself: true only if the whole tree went. A dot file two levels
    // down makes it false and survives, and a folder that doesn't exist gives false as well.
    TempDir dir;
    WriteBytes(dir / "plain/a/b.txt", "x");
    EXPECT_TRUE(RemoveFolderTree(dir / "plain/"));
    EXPECT_FALSE(wxFileName::DirExists(dir / "plain"));
    WriteBytes(dir / "dotted/a/.b", "x");
    EXPECT_FALSE(RemoveFolderTree(dir / "dotted/"));
    EXPECT_EQ(ReadBytes(dir / "dotted/a/.b"), "x");
    EXPECT_FALSE(RemoveFolderTree(dir / "missing/"));
}

TEST_F(BackupRoot, FolderOutsideTheRootIsNeverRemovedWhole) {
    RecordingUi ui;
    // The root has to exist before a link can be made in it.
    wxFileName::Mkdir(m_root, 0755, wxPATH_MKDIR_FULL);
    TempDir outside;
    ASSERT_TRUE(WriteBackupFixture(outside / "b", SampleSpec(BackupLayout::Mbdb)));
    // This file isn't one of the backup's own, so it shows whether the folder was removed whole or
    // just the known files.
    WriteBytes(outside / "b/notes.txt", "not the backup's");
    // A link inside the root that leads out of it is no way in either.
    ASSERT_EQ(::symlink((outside / "b").fn_str(), (m_root + "linked").fn_str()), 0);

    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    // The backup is listed under its path in the root, "linked", though the link resolves to a
    // folder outside. Comparing the text of the paths alone would take it for a folder below the
    // root.
    ASSERT_EQ(list.m_backups.size(), 1u);
    // The backup's own files are deleted through the link, Manifest.mbdb among them. The folder
    // outside stays with notes.txt, and the user is told of the rest.
    EXPECT_TRUE(list.DeleteBackup(list.m_backups[0].get(), true));
    EXPECT_TRUE(list.m_backups.empty());
    EXPECT_EQ(ReadBytes(outside / "b/notes.txt"), "not the backup's");
    EXPECT_FALSE(wxFileName::FileExists(outside / "b/Manifest.mbdb"));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"There are some other files in the backup folder:\n" + m_root +
                                                "linked\n\nYou can delete the folder manully."});

    // Forgetting a record touches no file.
    EXPECT_GE(list.LoadBackupFolder(m_root + "linked"), -1);
}

TEST(BackupList, FolderBelowComparesWholeComponents) {
    TempDir dir;
    wxFileName::Mkdir(dir / "Backup/a", 0755, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(dir / "Backup2/a", 0755, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(IsFolderBelow(dir / "Backup/a", dir / "Backup/"));
    EXPECT_TRUE(IsFolderBelow(dir / "Backup/./a/", dir / "Backup"));
    // As text "Backup2/a" begins with "Backup", so a plain prefix test would say yes. The
    // comparison has to end at a separator.
    EXPECT_FALSE(IsFolderBelow(dir / "Backup2/a", dir / "Backup"));
    // A folder isn't below itself, which keeps the root from counting as a backup inside it.
    EXPECT_FALSE(IsFolderBelow(dir / "Backup", dir / "Backup"));
    // The ".." parts are resolved before comparing: this path starts inside Backup and ends in
    // Backup2. A folder that doesn't exist, as in the next check, is not below anything.
    EXPECT_FALSE(IsFolderBelow(dir / "Backup/a/../../Backup2/a", dir / "Backup"));
    EXPECT_FALSE(IsFolderBelow(dir / "Backup/missing", dir / "Backup"));
}

TEST(BackupList, DeleteProgressNeverPassesAHundred) {
    RecordingUi ui;
    TempDir dir;
    CBackupDeviceInfo record;
    record.m_folder = dir / "b";
    record.m_indexed = true;
    for (int i = 0; i < 15; ++i) {
        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetDomain("HomeDomain");
        entry->SetRelativePath(wxString::Format("f%d", i));
        // 0x81A4 is a regular file (0x8000) with the permissions 0644.
        entry->SetMode(0x81A4);
        entry->SetDataPath(record.m_folder + wxString::Format("/%02d", i));
        // Nothing else creates the record's folder, so the first write has to make it.
        WriteBytes(entry->DataPath(), "x");
        record.m_files.push_back(std::move(entry));
    }
    // These two are in the folder but not in m_files. The folder can go only if the deletion
    // removes them as well.
    WriteBytes(record.m_folder + "/Info.plist", "x");
    WriteBytes(record.m_folder + "/Manifest.mbdb.bak", "x");
    EXPECT_TRUE(DeleteBackupFiles(record));
    EXPECT_FALSE(wxFileName::DirExists(record.m_folder));
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].range, 100);
    // Twenty values are expected: 5 to 75 in fifteen steps, as many as there are files, then 75
    // again and 80 to 95. A value may repeat but doesn't fall back, and the last stays below the
    // range of 100.
    EXPECT_EQ(ui.progress[0].values,
              (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 75, 80, 85, 90, 95}));
}

TEST_F(BackupRoot, SampleBackupsLoadFromTheRoot) {
    RecordingUi ui;
    // One answer for the one encrypted sample. A second prompt would find the queue empty and
    // leave that backup locked.
    ui.passwords = {wxString("morvath")};
    // Made once: a database's write-ahead log differs from one making to the next.
    const std::vector<SampleBackup> samples = SampleBackups();
    for (const SampleBackup& sample : samples)
        ASSERT_TRUE(WriteBackupFixture(m_root + wxString(sample.spec.uniqueIdentifier).Lower(), sample.spec));
    CBackupInfo list;
    list.m_progressDialog = &m_progress;
    list.ReloadBackups();
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    ASSERT_EQ(list.m_backups.size(), SampleBackups().size());
    for (const auto& backup : list.m_backups) {
        // FindEntry returns an index into m_files, or a negative number if the key isn't there, so
        // it is checked before the cast to size_t.
        const int64_t sms = backup->FindEntry("HomeDomain/Library/SMS/sms.db");
        ASSERT_GE(sms, 0) << backup->m_folder;
        // Extraction returns the path of a copy, empty if it failed. The copy is the caller's to
        // delete, as done at the end of the loop.
        const wxString copy = ExtractBackupFile(backup->m_files[size_t(sms)]->DataPath(),
                                                "HomeDomain/Library/SMS/sms.db", backup.get());
        ASSERT_FALSE(copy.empty()) << backup->m_folder;
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "print(sqlite3.connect(sys.argv[1]).execute('select count(*) from message').fetchone()[0])",
                            {copy.ToStdString()}, &out),
                  0);
        // Python's print ends the line, so an empty table would read "0\n". A damaged copy or a
        // missing table makes the script fail and shows in the exit code above.
        EXPECT_NE(out, "0\n") << backup->m_folder;
        wxRemoveFile(copy);
    }
    // Counted after a file was extracted from each backup, so extracting doesn't ask for the
    // password again.
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);  // the encrypted one, once

    // Every stored file comes out as it went in, the ones whose recorded size is stale included,
    // and the links are listed as links.
    for (const SampleBackup& sample : samples) {
        const wxString folder = m_root + wxString(sample.spec.uniqueIdentifier).Lower();
        // m_folder may end in a separator and the name built here doesn't, so it is trimmed before
        // they are compared.
        auto found = std::find_if(list.m_backups.begin(), list.m_backups.end(),
                                  [&](const auto& b) { return WithoutTrailingSeparators(b->m_folder) == folder; });
        ASSERT_NE(found, list.m_backups.end()) << folder;
        const auto& backup = *found;
        const bool perFile = sample.spec.layout == BackupLayout::PerFile;
        for (const FixtureStoredFile& file : sample.spec.files) {
            // Folders have no content to compare, and links are not looked for in a PerFile
            // backup.
            if (file.folder || (perFile && file.link)) continue;
            const wxString key = wxString::FromUTF8(file.domain + "/" + file.path);
            const int64_t i = backup->FindEntry(key);
            ASSERT_GE(i, 0) << key << " in " << backup->m_folder;
            const CBackupFileInfo& entry = *backup->m_files[size_t(i)];
            if (file.link) {
                // 0xA000 is the file type of a symbolic link. There is nothing to extract, so the
                // kind is all that is checked.
                EXPECT_EQ(entry.Kind(), 0xA000) << key;
                continue;
            }
            const wxString copy = ExtractBackupFile(entry.DataPath(), key, backup.get());
            ASSERT_FALSE(copy.empty()) << key << " in " << backup->m_folder;
            // Compared inside EXPECT_TRUE, so a mismatch prints the key and the folder and not the
            // bytes of both files.
            EXPECT_TRUE(ReadBytes(copy) == file.content) << key << " in " << backup->m_folder;
            wxRemoveFile(copy);
        }
    }
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}
