// The main window's backup commands (open, duplicate, delete, clean, context menu) and the rules
// that enable its menu items and tools.
#include "backup/BackupInfo.h"
#include "backup/TextHelpers.h"
#include "platform/ShellOpen.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"

#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/menu.h>

#include <sys/stat.h>

using frame_testing::FrameTest;
using testing_support::BackupLayout;
using testing_support::RecordingOpener;
using testing_support::RecordingUi;

namespace {

// Every file below folder, as relative paths, sorted.
std::vector<wxString> FilesBelow(const wxString& folder) {
    wxArrayString files;
    // GetAllFiles goes down into subfolders only with wxDIR_DIRS, and it lists files, not the
    // folders themselves, so an empty folder does not show in the result.
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::vector<wxString> relative;
    // The + 1 drops the separator, so folder must come without a trailing slash: for "/tmp/a", the
    // file "/tmp/a/x/y" becomes "x/y".
    for (const wxString& file : files) relative.push_back(file.Mid(folder.length() + 1));
    // A directory is read in no fixed order; sorting lets the lists of two folders be compared
    // with ==.
    std::sort(relative.begin(), relative.end());
    return relative;
}

// A frame whose context menu records what it would pop up instead of showing it.
class MenuFrame : public MorvathFrame {
public:
    MenuFrame() : MorvathFrame(nullptr) {}
    // The (id, label) pairs of the latest menu; a separator appears as wxID_SEPARATOR with an
    // empty label.
    std::vector<std::pair<int, wxString>> items;
    // Counts the menus offered, so a test can tell that a click brought none while items still
    // holds the previous menu.
    int popups = 0;
    bool copyEnabled = false;

protected:
    // Does not call the base method, so no real menu waits for a user and the test goes on at
    // once.
    void PopupBackupTreeMenu(wxMenu* menu, const wxPoint&) override {
        ++popups;
        // The menu's items take the commands' states while it is up, wherever the focus is.
        wxUpdateUIEvent update(wxID_COPY);
        update.SetEventObject(this);
        GetEventHandler()->ProcessEvent(update);
        // Reads the state that the frame's update handlers left in the event; it is taken here,
        // while the menu would be up, because the focus may differ later.
        copyEnabled = update.GetEnabled();
        items.clear();
        for (const wxMenuItem* item : menu->GetMenuItems())
            items.emplace_back(item->GetId(), item->GetItemLabelText());
    }
};

}  // namespace

TEST_F(FrameTest, DuplicateCopiesEveryLayoutIntoANamedFolder) {
    // The last an encrypted iOS 10+ backup, whose index can't be read: its folders are copied.
    for (int kind = 0; kind < 4; ++kind) {
        // Kinds 0, 1 and 2 stand for the three layouts; kind 3 is ManifestDb again, made different
        // by the password set below.
        const BackupLayout layout = kind == 0 ? BackupLayout::PerFile : kind == 1 ? BackupLayout::Mbdb
                                                                                  : BackupLayout::ManifestDb;
        SCOPED_TRACE(kind);
        testing_support::TempDir target;
        auto spec = testing_support::SampleSpec(layout);
        if (kind == 3) spec.password = "pw";
        const wxString source = WriteBackup(spec, "src");
        RecordingUi ui;
        // One answer for each of the two copy commands of this round. Both name the same target,
        // so the second command meets the subfolder made by the first.
        ui.folders = {target.Path(), target.Path()};
        delete m_frame;
        Build();
        m_frame->InitAfterShow();
        ASSERT_NE(m_frame->m_currentBackup, nullptr);
        Command(wxID_COPY);

        const wxString label = BackupNodeLabel(*m_frame->m_currentBackup);
        // The label may hold characters that a file name can't, so the expected folder name goes
        // through the same helper before the path is built.
        const wxString copy = target.Path() + "/" + MakeValidFileName(label);
        ASSERT_TRUE(wxFileName::DirExists(copy)) << copy;
        EXPECT_FALSE(wxFileName(copy).GetFullName().Contains("/"));
        EXPECT_FALSE(wxFileName(copy).GetFullName().Contains(":"));
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back().text,
                  "Done!\nYou can load the copy of backup by select [Open] from [File] menu.");
        // The same files, in the same layout, as the source.
        EXPECT_EQ(FilesBelow(copy), FilesBelow(source));
        ASSERT_FALSE(ui.progress.empty());
        EXPECT_EQ(ui.progress.back().title, "Making a copy of backup...");
        EXPECT_EQ(ui.progress.back().values.back(), 100);

        // The copy loads as the backup it was made from.
        CBackupInfo list;
        // A negative position means that the folder did not load, so it must be checked before it
        // is used as an index.
        const int32_t position = list.LoadBackupFolder(copy);
        ASSERT_GE(position, 0);
        EXPECT_EQ(list.m_backups[size_t(position)]->m_files.size(), m_frame->m_currentBackup->m_files.size());

        // A second time the subfolder exists: nothing is copied.
        const size_t before = ui.progress.size();
        Command(wxID_COPY);
        EXPECT_EQ(ui.messages.back().text,
                  "Can't write to below folder, Please select another folder:" + target.Path());
        // No new progress entry: the refusal came before any copying was started.
        EXPECT_EQ(ui.progress.size(), before);
        delete m_frame;
        // The next round begins with a delete of m_frame; without the null it would free the same
        // frame twice.
        m_frame = nullptr;
        // The next round writes its sample under the same name "src"; files left from this layout
        // would mix with the new ones and spoil the comparison of the two folders.
        ASSERT_TRUE(RemoveFolderTree(source + "/"));
    }
}

TEST_F(FrameTest, CopyChecksTheTargetAsksBeforeOverwritingAndRefusesBadStoredNames) {
    const wxString source = WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "src");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    CBackupDeviceInfo* backup = m_frame->m_currentBackup;
    ASSERT_NE(backup, nullptr);

    // A null backup is refused with a plain false. The message checked below belongs to the
    // missing folder of the next call.
    EXPECT_FALSE(m_frame->CopyBackupFolder(nullptr, m_home.Path(), "t", "m"));
    EXPECT_FALSE(m_frame->CopyBackupFolder(backup, m_home / "missing", "t", "m"));
    EXPECT_EQ(ui.messages.back().text, "Path not exists, please select an exist path.");
    const wxString readOnly = m_home / "ro";
    // Mode 0500 lets the owner list and enter the folder but not write to it.
    wxFileName::Mkdir(readOnly, 0500);
    // Root may write whatever the mode says, so the refusal can't be provoked when the tests run
    // as root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(m_frame->CopyBackupFolder(backup, readOnly, "t", "m"));
        EXPECT_EQ(ui.messages.back().text,
                  "Have no write permission on this folder, please select another one.");
    }

    testing_support::TempDir target;
    // An Info.plist in the target is enough for it to count as a backup. Its content "old" shows
    // later whether the file was overwritten.
    ASSERT_TRUE(testing_support::WriteBytes(target / "Info.plist", "old"));
    ui.answers = {wxNO};
    EXPECT_FALSE(m_frame->CopyBackupFolder(backup, target.Path(), "t", "m"));
    EXPECT_EQ(ui.messages.back().text, "A backup already exist in this folder, do you want to overwrite it?");
    EXPECT_EQ(ui.messages.back().caption, "Overwrite Prompt");
    EXPECT_EQ(testing_support::ReadBytes(target / "Info.plist"), "old");
    ui.answers = {wxYES};
    EXPECT_TRUE(m_frame->CopyBackupFolder(backup, target.Path(), "t", "m"));
    EXPECT_NE(testing_support::ReadBytes(target / "Info.plist"), "old");
    // Steps: the entries plus five index files; the last one reaches 100.
    const std::vector<int>& values = ui.progress.back().values;
    ASSERT_GE(values.size(), 6u);
    EXPECT_EQ(values[0], 0);
    // The step count is the number of entries plus five, and the division is a whole-number one:
    // with 35 entries the first step shows 100 / 40 = 2.
    EXPECT_EQ(values[1], int(100 / (backup->m_files.size() + 5)));
    EXPECT_EQ(values.back(), 100);

    // A stored name that is no file ID would reach outside the backup: the copy stops there.
    for (auto& entry : backup->m_files) {
        // The mask keeps the file type bits of the mode: a regular file such as 0x81A4 gives
        // 0x8000, a folder such as 0x41ED gives 0x4000. One bad file is enough, so the loop stops
        // at the first.
        if ((entry->Mode() & 0xF000) == 0x8000) {
            entry->SetFileId("../../escape");
            break;
        }
    }
    testing_support::TempDir other;
    EXPECT_FALSE(m_frame->CopyBackupFolder(backup, other.Path(), "t", "m"));
    EXPECT_TRUE(ui.messages.back().text.StartsWith("The backup names a stored file that can't be copied")) << ui.messages.back().text;
    EXPECT_FALSE(wxFileName::FileExists(m_home / "escape"));
}

TEST_F(FrameTest, DeleteRemovesTheBackupFromDiskTreeAndOpenedFolders) {
    WriteBackup(testing_support::SampleSpec(BackupLayout::ManifestDb), "keep");
    testing_support::TempDir outside;
    // This backup lies outside the folder that the window loads at start, so it enters the tree
    // through the Open command.
    const wxString opened = WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), outside / "gone");
    RecordingUi ui;
    // The two answers differ only in the trailing slash and must still be recognised as the same
    // folder.
    ui.folders = {opened + "/", opened};
    Build();
    m_frame->InitAfterShow();
    Command(wxID_OPEN);
    // The same folder again: its node is selected instead of a second load.
    Command(wxID_OPEN);
    ASSERT_EQ(Tree()->GetChildrenCount(m_frame->m_backupsRoot, false), 2u);
    // The tree shows two backups, but only the one the user opened is remembered here.
    EXPECT_EQ(m_frame->m_openedFolders.size(), 1u);
    const wxTreeItemId node = Tree()->GetSelection();
    ASSERT_EQ(Data(node)->m_backup->m_folder, opened + "/");

    // Delete acts on backup nodes only.
    Tree()->SelectItem(Child(node, "System Files"));
    // Yes is ready on purpose: if Delete did act on a child node, the folder would be gone and the
    // next check would fail.
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    EXPECT_TRUE(wxFileName::DirExists(opened));

    Tree()->SelectItem(node);
    // Replaces the Yes that the step above left unused, so that the prompt for the backup node is
    // answered No.
    ui.answers = {wxNO};
    Command(wxID_DELETE);
    EXPECT_TRUE(wxFileName::DirExists(opened));
    EXPECT_EQ(ui.messages.back().caption, "Delete Backup");
    EXPECT_EQ(ui.messages.back().style, long(wxYES_NO | wxICON_INFORMATION));
    EXPECT_EQ(ui.messages.back().text,
              "Prepare to delete below backup, Do you really want to delete this backup?\n\n" +
                  Tree()->GetItemText(node));

    ui.answers = {wxYES};
    Command(wxID_DELETE);
    EXPECT_FALSE(wxFileName::DirExists(opened));
    // The deletion has to reach the disk, the tree, the loaded records and the remembered folders
    // alike; the checks around this line take them one by one.
    EXPECT_EQ(Tree()->GetChildrenCount(m_frame->m_backupsRoot, false), 1u);
    EXPECT_EQ(m_frame->m_backupInfo.m_backups.size(), 1u);
    EXPECT_TRUE(m_frame->m_openedFolders.empty());
    wxYield();  // the tree picks its new selection when idle
    // Either no backup is current or it is the one that remains. A pointer to the deleted record
    // would fail here.
    if (m_frame->m_currentBackup) {
        EXPECT_EQ(m_frame->m_currentBackup, m_frame->m_backupInfo.m_backups[0].get());
    }

    // Refresh does not look for the deleted folder again.
    const size_t messages = ui.messages.size();
    Command(GUIFrame::ID_REFRESH);
    EXPECT_EQ(ui.messages.size(), messages);
    EXPECT_EQ(Tree()->GetChildrenCount(m_frame->m_backupsRoot, false), 1u);
}

TEST_F(FrameTest, CleanShowsTheDialogForWhatTheCleanerFindsAndReloadsAfterOk) {
    WriteBackup(testing_support::SampleSpec(BackupLayout::PerFile), "old");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    Command(GUIFrame::ID_CLEAN);
    // The oldest layout is turned down with a message, and no dialog comes up.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"This feature only works with backup from iOS 4 ~ iOS 9."}));
    Tree()->SelectItem(Child(FirstBackupNode(), "System Files"));
    Command(GUIFrame::ID_CLEAN);
    // Still the one message from before: on a child node the command does nothing, not even
    // explain itself.
    EXPECT_EQ(ui.messages.size(), 1u);

    // The iOS 9 sample keeps a picture that no Photos.sqlite names: the dialog offers it.
    WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "nine");
    Command(GUIFrame::ID_REFRESH);
    // A refresh replaces the tree items and the records, so the iOS 9 backup is searched for anew
    // each time. Selecting its node makes it the current backup, which is what the lambda returns.
    auto selectNine = [&] {
        for (wxTreeItemId item = FirstBackupNode(); item.IsOk(); item = Tree()->GetNextSibling(item))
            if (Data(item)->m_backup && Data(item)->m_backup->m_iosMajor == 9) Tree()->SelectItem(item);
        return m_frame->m_currentBackup;
    };
    CBackupDeviceInfo* nine = selectNine();
    ASSERT_NE(nine, nullptr);
    ui.messages.clear();
    // Plays the user in the dialog: the button with id, once the dialog is up.
    auto answerDialog = [&](int id) {
        // The dialog is modal, so the Clean command does not return until it is closed. The answer
        // is therefore queued before the command is sent and runs inside the dialog's own event
        // loop.
        wxTheApp->CallAfter([id] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->GetName() == "BackupCleaner") {
                    // Cancel ends the dialog directly, while any other id goes through a click on
                    // the real button and so through its handler.
                    if (id == wxID_CANCEL) dialog->EndModal(wxID_CANCEL);
                    else testing_support::Click(dialog->FindWindow(id));
                }
        });
    };
    answerDialog(wxID_CANCEL);
    Command(GUIFrame::ID_CLEAN);
    EXPECT_TRUE(ui.messages.empty());
    // The same pointer as before shows that the records were kept.
    EXPECT_EQ(m_frame->m_currentBackup, nine);  // not reloaded, its summary shown again

    answerDialog(wxID_OK);
    Command(GUIFrame::ID_CLEAN);
    // The picture was listed unchecked (there is no camera-roll database to tell it from junk).
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("0 file(s) (0 bytes) and 0 folder(s) removed from backup.\n"))
        << ui.messages[0].text;
    // OK reloads the backups even though nothing was removed, so the old pointer must not be used
    // any more and the record is looked up again.
    CBackupDeviceInfo* reloaded = selectNine();
    ASSERT_NE(reloaded, nullptr);
    // FindEntry gives an index, so zero or more means that the unchecked picture is still listed
    // in the backup.
    EXPECT_GE(reloaded->FindEntry("MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG"), 0);

    // Without it, there is nothing to clean.
    auto clean = testing_support::SampleSpec(BackupLayout::Mbdb);
    // A different identifier and name keep this backup apart from the first iOS 9 sample.
    // selectNine can't tell the two by version, hence the search by device name below.
    clean.uniqueIdentifier = "1111111111111111111111111111111111111111";
    clean.deviceName = clean.displayName = "Clean iPhone";
    // remove_if moves the files to keep to the front and returns the new end; erase then drops the
    // rest, which is every file with "DCIM" in its path.
    clean.files.erase(std::remove_if(clean.files.begin(), clean.files.end(),
                                     [](const auto& file) { return file.path.find("DCIM") != std::string::npos; }),
                      clean.files.end());
    WriteBackup(clean, "clean");
    Command(GUIFrame::ID_REFRESH);
    for (wxTreeItemId item = FirstBackupNode(); item.IsOk(); item = Tree()->GetNextSibling(item))
        if (Data(item)->m_backup && Data(item)->m_backup->m_deviceName == "Clean iPhone") Tree()->SelectItem(item);
    ASSERT_NE(m_frame->m_currentBackup, nullptr);
    ASSERT_EQ(m_frame->m_currentBackup->m_deviceName, "Clean iPhone");
    ui.messages.clear();
    Command(GUIFrame::ID_CLEAN);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"The backup is clean, no need clean again."}));
}

TEST_F(FrameTest, ContextMenuActsOnTheClickedNode) {
    WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "a");
    auto spec = testing_support::SampleSpec(BackupLayout::ManifestDb);
    WriteBackup(spec, "b");
    RecordingUi ui;
    // The fixture's pointer knows just the base class; this second one gives access to what
    // MenuFrame records.
    auto* frame = new MenuFrame;
    m_frame = frame;
    m_frame->m_closeDelayMs = 0;
    m_frame->InitAfterShow();
    const wxTreeItemId first = FirstBackupNode();
    const wxTreeItemId second = Tree()->GetNextSibling(first);
    // The first backup is selected at the start, so a selection on the second one later can only
    // come from the right click.
    ASSERT_EQ(Tree()->GetSelection(), first);

    auto rightClick = [&](wxTreeItemId item) {
        // The tree's menu event is sent by hand with the clicked item in it; the handler must go
        // by this item and not by the selection.
        wxTreeEvent event(wxEVT_TREE_ITEM_MENU, Tree(), item);
        event.SetPoint(wxPoint(5, 5));
        Tree()->GetEventHandler()->ProcessEvent(event);
    };
    // With the focus on the device tree, Duplicate would normally be off. The menu must enable it
    // all the same, which copyEnabled checks below.
    m_frame->m_deviceTree->SetFocus();
    rightClick(second);
    EXPECT_TRUE(frame->copyEnabled);
    EXPECT_EQ(Tree()->GetSelection(), second);
    EXPECT_EQ(m_frame->m_currentBackup, Data(second)->m_backup);
    using Items = std::vector<std::pair<int, wxString>>;
    EXPECT_EQ(frame->items, (Items{{wxID_COPY, "Duplicate"}, {wxID_SEPARATOR, ""}, {wxID_DELETE, "Delete"},
                                   {wxID_SEPARATOR, ""}, {GUIFrame::ID_CLEAN, "Clean"},
                                   {wxID_SEPARATOR, ""}, {GUIFrame::ID_RESTORE, "Restore to device"}}));
    // On this child node, of the backup that is not selected, the menu shrinks to Restore.
    rightClick(Child(first, "App Plugin Files"));
    EXPECT_EQ(frame->items, (Items{{GUIFrame::ID_RESTORE, "Restore to device"}}));
    EXPECT_EQ(frame->popups, 2);
    rightClick(Child(first, "Multimedia File Manager"));
    rightClick(m_frame->m_backupsRoot);
    // Still two: neither the multimedia node nor the root of the backups offers a menu.
    EXPECT_EQ(frame->popups, 2);
}

TEST_F(FrameTest, EnablingFollowsSelectionFocusAndPanes) {
    WriteBackup(testing_support::SampleSpec(BackupLayout::Mbdb), "a");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    const wxTreeItemId node = FirstBackupNode();
    // The rules below depend on which window has the focus, so they can't be tested where the
    // display grants none.
    if (!FocusBackupTree()) GTEST_SKIP() << "the display gives no keyboard focus";

    // One row for each node to select and the states expected there. An empty name stands for the
    // backup node itself; the restore column serves for the Backup command too.
    struct Row {
        const char* node;
        bool duplicate, clean, del, restore;
    } rows[] = {
        {"", true, true, true, true},
        {"System Files", true, false, false, true},
        {"User Information Manager", true, false, false, true},
        {"Multimedia File Manager", true, false, false, true},
    };
    for (const Row& row : rows) {
        // The first character of an empty name is the terminating zero, which is false, so the
        // backup node is taken.
        const wxTreeItemId item = *row.node ? Child(node, row.node) : node;
        Tree()->SelectItem(item);
        EXPECT_EQ(Enabled(wxID_COPY), row.duplicate) << row.node;
        EXPECT_EQ(Enabled(GUIFrame::ID_CLEAN), row.clean) << row.node;
        EXPECT_EQ(Enabled(wxID_DELETE), row.del) << row.node;
        EXPECT_EQ(Enabled(GUIFrame::ID_RESTORE), row.restore) << row.node;
        EXPECT_EQ(Enabled(GUIFrame::ID_BACKUP), row.restore) << row.node;
    }
    // A domain folder below "System Files": still no Delete.
    Tree()->SelectItem(Child(Child(node, "System Files"), "HomeDomain"));
    EXPECT_FALSE(Enabled(wxID_DELETE));

    // The focus elsewhere: the backup commands are off.
    Tree()->SelectItem(node);
    m_frame->m_deviceTree->SetFocus();
    // A focus change may arrive only with later events, so they are handled until the focus has
    // left the backup tree, for at most 50 turns.
    for (int i = 0; i < 50 && wxWindow::FindFocus() == Tree(); ++i) wxYield();
    for (int id : {int(wxID_COPY), int(GUIFrame::ID_CLEAN), int(wxID_DELETE), int(GUIFrame::ID_RESTORE)})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(wxID_OPEN));
    EXPECT_TRUE(Enabled(GUIFrame::ID_REFRESH));

    // A device node on the shown device side enables Restore and Backup while the backups pane
    // is shown, never while it is hidden.
    const wxTreeItemId device = m_frame->m_deviceTree->AppendItem(m_frame->m_devicesRoot, "Phone");
    const wxTreeItemId below = m_frame->m_deviceTree->AppendItem(device, "Tools");
    m_frame->m_deviceTree->SelectItem(device);
    m_frame->m_panelBackupSide->Hide();
    m_frame->m_panelDeviceSide->Show();
    EXPECT_TRUE(Enabled(GUIFrame::ID_RESTORE));
    m_frame->m_deviceTree->SelectItem(below);
    // Only the device node itself counts; a node below it turns Restore off again.
    EXPECT_FALSE(Enabled(GUIFrame::ID_RESTORE));
    EXPECT_FALSE(Enabled(GUIFrame::ID_EJECT));  // no device record below it yet
    m_frame->m_deviceTree->SelectItem(device);
    // Hide marks the pane as hidden in the manager, and no Update follows to lay the window out
    // again, so the mark alone has to turn the commands off.
    m_frame->m_mgr.GetPane("m_panelBackups").Hide();
    for (int id : {int(GUIFrame::ID_RESTORE), int(GUIFrame::ID_BACKUP), int(wxID_OPEN), int(GUIFrame::ID_REFRESH)})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(FrameTest, OnlineHelpOpensTheHelpPageThroughTheShell) {
    RecordingUi ui;
    RecordingOpener opener;
    Build();
    wxCommandEvent event(wxEVT_MENU, wxID_HELP);
    event.SetEventObject(m_frame);
    m_frame->GetEventHandler()->ProcessEvent(event);
    ASSERT_EQ(opener.urls.size(), 1u);
    // Only the scheme is checked, so the help page may move without breaking this test.
    EXPECT_TRUE(opener.urls[0].StartsWith("https://"));
}
