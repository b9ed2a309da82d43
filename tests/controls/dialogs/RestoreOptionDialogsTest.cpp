/*
 * Drives the restore and backup option dialogs through modal loops and checks three things: what
 * they show at the start, what they leave in their result members, and what reaches the settings
 * file. The fixture resets the settings before each test, because the dialogs take their starting
 * flags from them. Clicks and key presses run inside the function given to RunModal, and results
 * are read once it returns. RecordingUi stands in for message boxes: it plays back the scripted
 * answers in order and keeps each text, caption and style for comparison.
 */
#include "controls/dialogs/DlgBackupOption.h"
#include "controls/dialogs/DlgRestoreOption.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Both restore dialogs are held to this exact wording, one test for each.
const wxString kPasswordMessage = "This backup is encrypted by password, please enter the password.";
// The text asked on OK in a partial whole-backup restore. The single-view dialog asks in other
// words, as soon as its box is unchecked. The comparison is exact, so the space before the line
// break counts.
const wxString kCameraQuestion =
    "Camera Roll have not checked, For iOS 3/4/5 if you continue the camera roll photos on your device will be "
    "removed. \nDo you want to continue?";

class RestoreDialogsTest : public ::testing::Test {
protected:
    // Without the reset, a flag stored by an earlier test would change the starting check boxes
    // and break the checks that expect -1 for a key never written.
    void SetUp() override { TestApp().ResetConfig(); }

    // The keys as stored in the settings file, read back afresh.
    long Stored(const char* key) {
        // The second settings object reads the file, so values still held in memory have to be
        // written out first.
        wxGetApp().m_config->Flush();
        ProgramSettings reread(static_cast<ProgramSettings*>(wxGetApp().m_config)->GetFilePath());
        // The stored flags are 0 or 1, so -1 can only mean that the key is absent.
        return reread.ReadLong(key, -1);
    }
    // Call this before constructing the dialog under test: the check boxes are expected to show
    // the stored values right after construction.
    void Store(const char* key, long value) {
        wxGetApp().m_config->Write(key, value);
        wxGetApp().m_config->Flush();
    }
};

// Opens one dialog with no keys stored and a second after writing values opposite to the defaults,
// so a box that ignored its key would show. The remove box is the exception: it stays off even
// with 1 stored.
TEST_F(RestoreDialogsTest, SingleViewRestoreStartsFromStoredFlagsAndNeverFromTheRemoveKey) {
    {
        // Compared with the second dialog below, the first flag enables the password field and the
        // last one unchecks and disables the camera roll box.
        CDlgRestoreOption dlg(nullptr, false, true, false);
        EXPECT_EQ("Restore Options", dlg.GetTitle());
        EXPECT_EQ(wxSize(600, 293), dlg.GetSize());
        EXPECT_TRUE(dlg.m_checkReboot->GetValue());
        EXPECT_TRUE(dlg.m_checkDontCopy->GetValue());
        EXPECT_FALSE(dlg.m_checkRemove->GetValue());
        EXPECT_TRUE(dlg.m_checkCameraRoll->GetValue());
        EXPECT_TRUE(dlg.m_checkCameraRoll->IsEnabled());
        EXPECT_FALSE(dlg.m_textPassword->IsEnabled());
        EXPECT_FALSE(dlg.m_staticPassword->IsEnabled());
        // Neither wxID_OK nor wxID_CANCEL is 0, so 0 tells a dialog that has not been answered
        // yet.
        EXPECT_EQ(0, dlg.m_result);
    }
    Store("Options/Restore Reboot", 0);
    Store("Options/Restore Copy", 0);
    Store("Options/Restore Remove", 1);
    CDlgRestoreOption dlg(nullptr, true, true, true);  // iOS 6 or later
    EXPECT_FALSE(dlg.m_checkReboot->GetValue());
    EXPECT_FALSE(dlg.m_checkDontCopy->GetValue());
    EXPECT_FALSE(dlg.m_checkRemove->GetValue());
    EXPECT_FALSE(dlg.m_checkCameraRoll->GetValue());
    EXPECT_FALSE(dlg.m_checkCameraRoll->IsEnabled());
    EXPECT_TRUE(dlg.m_textPassword->IsEnabled());
}

TEST_F(RestoreDialogsTest, EncryptedBackupNeedsAPasswordBeforeAnythingIsStored) {
    RecordingUi ui;
    CDlgRestoreOption dlg(nullptr, true, true, false);
    // The steps run while the dialog is modal, so IsModal() inside them tells whether a click
    // closed it or was refused.
    const int rc = RunModal(dlg, [&] {
        dlg.m_checkReboot->SetValue(false);
        dlg.m_checkRemove->SetValue(true);
        Click(dlg.m_sdbSizerOK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(-1, Stored("Options/Restore Reboot"));  // refused: nothing written
        dlg.m_textPassword->SetValue(" secret ");
        Click(dlg.m_sdbSizerOK);
    });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_EQ(wxID_OK, dlg.m_result);
    // Just one message for two OK clicks: the second click finds a password and passes without a
    // prompt.
    EXPECT_EQ((std::vector<wxString>{kPasswordMessage}), ui.Texts());
    EXPECT_EQ("Message", ui.messages[0].caption);
    EXPECT_EQ(" secret ", dlg.m_password);  // as typed
    EXPECT_FALSE(dlg.m_reboot);
    EXPECT_TRUE(dlg.m_remove);
    EXPECT_TRUE(dlg.m_dontCopy);
    EXPECT_TRUE(dlg.m_restoreCameraRoll);
    EXPECT_EQ(0, Stored("Options/Restore Reboot"));
    // This box was never touched, yet its key now exists: OK writes all three flags, not only the
    // changed ones.
    EXPECT_EQ(1, Stored("Options/Restore Copy"));
    // OK stores the remove flag although this dialog does not start from it. The whole-backup
    // dialog does, so the choice made here carries over to that one.
    EXPECT_EQ(1, Stored("Options/Restore Remove"));
}

TEST_F(RestoreDialogsTest, UncheckingCameraRollAsksAndNoKeepsItChecked) {
    RecordingUi ui;
    // One answer for each round of the loop, used in this order.
    ui.answers = {wxNO, wxYES};
    CDlgRestoreOption dlg(nullptr, false, true, false);
    RunModal(dlg, [&] {
        for (int round = 0; round < 2; ++round) {
            // SetValue changes the box without sending an event, so the test builds the event that
            // a real click would send. Without it the handler that asks the question would not
            // run.
            dlg.m_checkCameraRoll->SetValue(false);
            wxCommandEvent click(wxEVT_CHECKBOX, dlg.m_checkCameraRoll->GetId());
            click.SetEventObject(dlg.m_checkCameraRoll);
            click.SetInt(0);
            dlg.m_checkCameraRoll->GetEventHandler()->ProcessEvent(click);
            // Round 0 is answered No and the handler checks the box again; round 1 is answered Yes
            // and the box stays off.
            EXPECT_EQ(round == 1 ? false : true, dlg.m_checkCameraRoll->GetValue()) << round;
        }
        Click(dlg.m_sdbSizerOK);
    });
    // Stops the test here on a wrong count, since the lines below index into the messages. Two in
    // total also shows that OK does not ask again about a box already confirmed as off.
    ASSERT_EQ(2u, ui.messages.size());
    EXPECT_EQ("Notice", ui.messages[0].caption);
    EXPECT_TRUE(ui.messages[0].style & wxYES_NO);
    EXPECT_EQ("For iOS 3/4/5, uncheck this option will cause camera roll photos remove from your device.\n"
              "Do you really want to uncheck this option?",
              ui.messages[0].text);
    EXPECT_FALSE(dlg.m_restoreCameraRoll);
    EXPECT_TRUE(dlg.m_password.empty());
}

TEST_F(RestoreDialogsTest, CancelEscapeAndTheCloseBoxAllCancelWithoutStoring) {
    // A closed dialog keeps its result, so each way of leaving gets a fresh one.
    for (int way = 0; way < 3; ++way) {
        CDlgRestoreOption dlg(nullptr, false, true, false);
        const int rc = RunModal(dlg, [&] {
            dlg.m_checkReboot->SetValue(false);
            if (way == 0) Click(dlg.m_sdbSizerCancel);
            if (way == 1) PressEscape(dlg);
            if (way == 2) dlg.Close();
        });
        EXPECT_EQ(wxID_CANCEL, rc) << way;
        EXPECT_EQ(wxID_CANCEL, dlg.m_result) << way;
    }
    // Nothing resets the settings between the rounds, so this one check covers all three ways.
    EXPECT_EQ(-1, Stored("Options/Restore Reboot"));
}

// --- whole-backup restore -------------------------------------------------------------------------

std::vector<wxTreeItemId> Children(xxTreeListCtrl* tree, const wxTreeItemId& item) {
    std::vector<wxTreeItemId> out;
    // The cookie holds the position of the walk, so the same variable must go to both the first
    // and the next call.
    wxTreeItemIdValue cookie;
    // Only direct children are visited, in display order. An item without children gives an
    // invalid id at once and so an empty vector.
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie)) {
        out.push_back(c);
    }
    return out;
}

// Checks the tree as built without a preselection: everything is checked, and each item carries
// the index that the results will later report.
TEST_F(RestoreDialogsTest, ContentTreeListsTheGroupsAndTheAppsSorted) {
    Store("Options/Restore Remove", 1);
    // The names come in unsorted, so the order shown can be told apart from the caller's order.
    const wxArrayString apps = [] {
        wxArrayString a;
        for (const char* n : {"Pages", "Keynote", "Maps"}) a.push_back(n);
        return a;
    }();
    CDlgRestoreOption2 dlg(nullptr, false, false, true, apps, {}, {});
    EXPECT_EQ(wxSize(600, 569), dlg.GetSize());
    EXPECT_TRUE(dlg.m_checkReboot->GetValue());
    EXPECT_TRUE(dlg.m_checkDontCopy->GetValue());
    // Unlike the single-view dialog, this one does start from the stored remove flag.
    EXPECT_TRUE(dlg.m_checkRemove->GetValue());
    EXPECT_EQ(0, dlg.m_radioRestoreType->GetSelection());
    // Selection 0 is the full restore, which leaves nothing to pick, so the tree is disabled.
    EXPECT_FALSE(dlg.m_contentTree->IsEnabled());

    CStatTreeCtrl* tree = dlg.m_contentTree;
    EXPECT_EQ(2, tree->GetColumnCount());
    EXPECT_EQ(300, tree->GetColumnWidth(0));
    EXPECT_EQ(16, tree->GetColumnWidth(1));
    EXPECT_EQ("Contents", tree->GetItemText(tree->GetRootItem()));
    EXPECT_EQ("System Files", tree->GetItemText(dlg.m_systemFilesItem));
    EXPECT_EQ("User App Files", tree->GetItemText(dlg.m_appFilesItem));
    const auto groups = Children(tree, dlg.m_systemFilesItem);
    ASSERT_EQ(11u, groups.size());
    // The position in this list is the number used for the group elsewhere: 7 is the camera roll,
    // both in the preselection flags and in the selected contents.
    const char* names[] = {"Contacts", "Messages",    "Call History", "Calendar",   "Notes",             "Recent Email",
                           "Safari Data Files", "Camera Roll", "Voice Mail", "Voice Memo", "Other System Files"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(names[i], tree->GetItemText(groups[i]));
        EXPECT_EQ(i, static_cast<myROpItemData*>(tree->GetItemData(groups[i]))->m_index);
        // The image of column 1 is the check mark: 2 is checked, 1 is unchecked, and 0 marks a
        // parent whose children differ.
        EXPECT_EQ(2, tree->GetItemImage(groups[i], 1));
    }
    EXPECT_EQ(2, tree->GetItemImage(dlg.m_systemFilesItem, 1));
    std::vector<wxString> shown;
    std::vector<int> indexes;
    for (const auto& app : Children(tree, dlg.m_appFilesItem)) {
        shown.push_back(tree->GetItemText(app));
        indexes.push_back(static_cast<myROpItemData*>(tree->GetItemData(app))->m_index);
    }
    EXPECT_EQ((std::vector<wxString>{"Keynote", "Maps", "Pages"}), shown);
    // The indexes point into the caller's array, not the sorted view: "Keynote" is shown first but
    // was passed at position 1, and "Pages" is shown last but was passed at 0.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), indexes);
}

TEST_F(RestoreDialogsTest, PreselectChecksTheGivenContentsAndShowsPartialRestore) {
    wxArrayString apps;
    apps.push_back("B app");
    apps.push_back("A app");
    // The preselection goes in as one flag per group, while the result comes back as a list of
    // positions: flags set at 1 and 7 return as {1, 7}.
    std::vector<int> contents(11, 0);
    contents[1] = 1;
    contents[7] = 1;
    // The app flags follow the caller's order, so {1, 0} checks "B app" and leaves "A app" off,
    // although "A app" is shown first.
    CDlgRestoreOption2 dlg(nullptr, false, true, false, apps, contents, {1, 0});
    EXPECT_EQ(1, dlg.m_radioRestoreType->GetSelection());
    EXPECT_TRUE(dlg.m_contentTree->IsEnabled());
    CStatTreeCtrl* tree = dlg.m_contentTree;
    EXPECT_EQ(0, tree->GetItemImage(dlg.m_systemFilesItem, 1));
    const auto groups = Children(tree, dlg.m_systemFilesItem);
    EXPECT_EQ(1, tree->GetItemImage(groups[0], 1));
    EXPECT_EQ(2, tree->GetItemImage(groups[1], 1));
    EXPECT_EQ(2, tree->GetItemImage(groups[7], 1));
    const auto appItems = Children(tree, dlg.m_appFilesItem);
    EXPECT_EQ("A app", tree->GetItemText(appItems[0]));
    EXPECT_EQ(1, tree->GetItemImage(appItems[0], 1));
    EXPECT_EQ(2, tree->GetItemImage(appItems[1], 1));

    RunModal(dlg, [&] { Click(dlg.m_sdbSizerOK); });
    EXPECT_TRUE(dlg.m_partial);
    EXPECT_EQ((std::vector<int>{1, 7}), dlg.m_selectedContents);
    EXPECT_EQ((std::vector<int>{0}), dlg.m_selectedApps);  // "B app", the caller's first
}

// The tree starts fully checked, yet a full restore reports no selection. Callers have to look at
// m_partial to tell "everything" from "nothing chosen".
TEST_F(RestoreDialogsTest, FullRestoreLeavesTheListsEmptyAndAsksNothing) {
    RecordingUi ui;
    wxArrayString apps;
    apps.push_back("Maps");
    CDlgRestoreOption2 dlg(nullptr, false, false, false, apps, {}, {});
    const int rc = RunModal(dlg, [&] { Click(dlg.m_sdbSizerOK); });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_FALSE(dlg.m_partial);
    EXPECT_TRUE(dlg.m_selectedContents.empty());
    EXPECT_TRUE(dlg.m_selectedApps.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(1, Stored("Options/Restore Reboot"));
    EXPECT_EQ(0, Stored("Options/Restore Remove"));
}

TEST_F(RestoreDialogsTest, PartialRestoreWithoutCameraRollAsksAndNoKeepsTheDialogOpenUnstored) {
    RecordingUi ui;
    ui.answers = {wxNO, wxYES};
    wxArrayString apps;
    apps.push_back("Zed");
    apps.push_back("Alpha");
    CDlgRestoreOption2 dlg(nullptr, false, false, false, apps, {}, {});
    CStatTreeCtrl* tree = dlg.m_contentTree;
    const auto groups = Children(tree, dlg.m_systemFilesItem);
    const int rc = RunModal(dlg, [&] {
        // Setting the selection sends no event either; the event sent by hand below is what lets
        // the handler enable the tree.
        dlg.m_radioRestoreType->SetSelection(1);
        wxCommandEvent change(wxEVT_RADIOBOX, dlg.m_radioRestoreType->GetId());
        change.SetEventObject(dlg.m_radioRestoreType);
        change.SetInt(1);
        dlg.m_radioRestoreType->GetEventHandler()->ProcessEvent(change);
        EXPECT_TRUE(tree->IsEnabled());
        // The parent starts checked, so toggling it clears all eleven groups, the camera roll
        // among them, and that is what triggers the question on OK.
        tree->ToggleCheck(dlg.m_systemFilesItem);  // everything off
        tree->ToggleCheck(groups[2]);              // call history on
        // The children are sorted, so position 1 is "Zed" although the caller passed it first.
        tree->ToggleCheck(Children(tree, dlg.m_appFilesItem)[1]);  // "Zed" off
        dlg.m_checkRemove->SetValue(true);
        Click(dlg.m_sdbSizerOK);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_TRUE(dlg.m_selectedContents.empty());
        EXPECT_EQ(-1, Stored("Options/Restore Remove"));  // not stored while the choice goes on
        Click(dlg.m_sdbSizerOK);  // asked again; Yes
    });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_EQ((std::vector<wxString>{kCameraQuestion, kCameraQuestion}), ui.Texts());
    EXPECT_EQ("Notice", ui.messages[0].caption);
    EXPECT_EQ((std::vector<int>{2}), dlg.m_selectedContents);  // rebuilt, not accumulated
    EXPECT_EQ((std::vector<int>{1}), dlg.m_selectedApps);      // "Alpha"
    EXPECT_EQ(1, Stored("Options/Restore Remove"));
}

// A question closed with Escape or its close box answers wxCANCEL: only an explicit Yes goes on
// without the camera roll.
TEST_F(RestoreDialogsTest, ACameraRollQuestionClosedWithoutAnAnswerCountsAsNo) {
    RecordingUi ui;
    ui.answers = {wxCANCEL};
    CDlgRestoreOption single(nullptr, false, true, false);
    RunModal(single, [&] {
        single.m_checkCameraRoll->SetValue(false);
        wxCommandEvent click(wxEVT_CHECKBOX, single.m_checkCameraRoll->GetId());
        click.SetEventObject(single.m_checkCameraRoll);
        click.SetInt(0);
        single.m_checkCameraRoll->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(single.m_checkCameraRoll->GetValue());
        Click(single.m_sdbSizerCancel);
    });

    // Scripts the answer for the second dialog. The recorded messages are kept, so the count at
    // the end spans both dialogs.
    ui.answers = {wxCANCEL};
    CDlgRestoreOption2 whole(nullptr, false, false, false, wxArrayString(), {}, {});
    CStatTreeCtrl* tree = whole.m_contentTree;
    const auto groups = Children(tree, whole.m_systemFilesItem);
    const int rc = RunModal(whole, [&] {
        // No radio event is sent here, yet the question still has to come: OK goes by the current
        // selection.
        whole.m_radioRestoreType->SetSelection(1);
        tree->ToggleCheck(groups[RestoreCameraRoll]);  // camera roll off
        Click(whole.m_sdbSizerOK);
        EXPECT_TRUE(whole.IsModal());
        EXPECT_TRUE(whole.m_selectedContents.empty());
        EXPECT_EQ(-1, Stored("Options/Restore Reboot"));
        // If the checks above failed because the dialog had already closed, there would be no
        // modal loop left for Cancel to end.
        if (whole.IsModal()) Click(whole.m_sdbSizerCancel);
    });
    EXPECT_EQ(wxID_CANCEL, rc);
    EXPECT_EQ(2u, ui.messages.size());
}

// The password check is the same as in the single-view dialog, but here the refused dialog is then
// left with Escape, so nothing may be stored.
TEST_F(RestoreDialogsTest, WholeBackupRestoreChecksThePasswordAndCancels) {
    RecordingUi ui;
    CDlgRestoreOption2 dlg(nullptr, true, false, true, {}, {}, {});
    EXPECT_TRUE(dlg.m_textPassword->IsEnabled());
    const int rc = RunModal(dlg, [&] {
        Click(dlg.m_sdbSizerOK);
        EXPECT_TRUE(dlg.IsModal());
        PressEscape(dlg);
    });
    EXPECT_EQ(wxID_CANCEL, rc);
    EXPECT_EQ(wxID_CANCEL, dlg.m_result);
    EXPECT_EQ((std::vector<wxString>{kPasswordMessage}), ui.Texts());
    EXPECT_EQ(-1, Stored("Options/Restore Reboot"));
}

// --- backup target ------------------------------------------------------------------------------

TEST_F(RestoreDialogsTest, BackupOptionsNeedAFolderOnlyForAnotherFolder) {
    RecordingUi ui;
    TempDir target;
    {
        CDlgBackupOption dlg(nullptr);
        EXPECT_EQ("Backup Options", dlg.GetTitle());
        EXPECT_EQ(wxSize(600, 201), dlg.GetSize());
        EXPECT_EQ(0, dlg.m_radioWhere->GetSelection());
        EXPECT_FALSE(dlg.m_dirPicker->IsShown());
        const int rc = RunModal(dlg, [&] { Click(dlg.m_sdbSizerOK); });
        EXPECT_EQ(wxID_OK, rc);
        EXPECT_EQ(wxID_OK, dlg.m_result);
        EXPECT_EQ(platform::BackupRootFolder(), dlg.m_folder);
    }
    CDlgBackupOption dlg(nullptr);
    const int rc = RunModal(dlg, [&] {
        dlg.m_radioWhere->SetSelection(1);
        wxCommandEvent change(wxEVT_RADIOBOX, dlg.m_radioWhere->GetId());
        change.SetEventObject(dlg.m_radioWhere);
        change.SetInt(1);
        dlg.m_radioWhere->GetEventHandler()->ProcessEvent(change);
        EXPECT_TRUE(dlg.m_dirPicker->IsShown());
        EXPECT_TRUE(dlg.m_dirPicker->IsEnabled());
        Click(dlg.m_sdbSizerOK);
        // The picker is still empty, so the first OK shows the message and keeps the dialog open.
        EXPECT_TRUE(dlg.IsModal());
        dlg.m_dirPicker->SetPath(target.Path());
        Click(dlg.m_sdbSizerOK);
    });
    EXPECT_EQ(wxID_OK, rc);
    EXPECT_EQ((std::vector<wxString>{"Please select a folder."}), ui.Texts());
    EXPECT_EQ(target.Path(), dlg.m_folder);

    CDlgBackupOption closed(nullptr);
    // Closing the window must count as Cancel, both in the modal return code and in m_result.
    EXPECT_EQ(wxID_CANCEL, RunModal(closed, [&] { closed.Close(); }));
    EXPECT_EQ(wxID_CANCEL, closed.m_result);
}

}  // namespace
