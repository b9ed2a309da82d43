// The restore workflow in the main window against the simulated device: the version check, a
// whole restore with the engine from the device side, a partial restore of entries a view marked
// through the helper, a device gone before the job, and the device tree's menu with Eject.
#include "BackupTree.h"
#include "controls/dialogs/DlgRestoreOption.h"
#include "platform/ProgramSettings.h"
#include "tests/app/JobFrameFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"
#include "views/ViewRestore.h"

#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/stattext.h>

#include <functional>
#include <map>

#include <set>

using frame_testing::JobFrame;
using frame_testing::JobFrameTest;
using testing_support::RecordingUi;

namespace {

// An iOS 12 backup in the backup root with messages, notes and the keychain.
testing_support::BackupFixtureSpec RestoreSpec(const std::string& version = "12.4") {
    // The content of a stored file is its own domain and path. The tests below count on this list:
    // messages with their attachment and the keychain make 3 files, everything but the notes makes
    // 4, so a file added here changes those numbers.
    testing_support::BackupFixtureSpec spec;
    spec.layout = testing_support::BackupLayout::ManifestDb;
    spec.productVersion = version;
    spec.displayName = "Restore Phone";
    for (const auto& [domain, path] : std::vector<std::pair<std::string, std::string>>{
             {"HomeDomain", "Library/SMS/sms.db"},
             {"MediaDomain", "Library/SMS/Attachments/ab/a.jpg"},
             {"HomeDomain", "Library/Notes/notes.sqlite"},
             {"HomeDomain", "Library/Preferences/com.apple.springboard.plist"},
             {"KeychainDomain", "keychain-backup.plist"}})
        testing_support::AddStoredFile(spec, domain, path, domain + "/" + path);
    return spec;
}

// OK in the restore options, as given.
int AcceptOptions(wxDialog& dialog) {
    // Two kinds of options dialog are accepted, and only the first has fields to fill in. A dialog
    // of another kind is cancelled, so an unexpected question ends the restore instead of being
    // agreed to.
    if (auto* options = dynamic_cast<CDlgRestoreOption*>(&dialog)) {
        options->m_reboot = true;
        options->m_dontCopy = true;
        return wxID_OK;
    }
    if (dynamic_cast<CDlgRestoreOption2*>(&dialog)) return wxID_OK;
    return wxID_CANCEL;
}

// The stored files the device got (their file IDs), each checked to have come whole; index is
// set when the device got its Manifest.db.
std::set<std::string> ReceivedFiles(const testing_support::SimulatorLog& log, bool* index = nullptr) {
    std::set<std::string> received;
    for (const auto& entry : log.entries) {
        // The log holds the requests to every service of the simulated device; only the reports of
        // files it received matter here.
        if (entry.service != "mobilebackup2" || entry.request != "DownloadedFile") continue;
        const std::string path = entry.Field("path");
        // Starts at 1, a failure, so that a report without a code isn't taken for success. Only a
        // 0 read from the report passes.
        uint64_t code = 1;
        plist_get_uint_val(plist_dict_get_item(entry.body, "code"), &code);
        EXPECT_EQ(code, 0u) << path;
        // The index is no stored file and has no file ID, so it is reported through the flag and
        // kept out of the set, which can then be compared with the IDs of the backup.
        if (path.find("Manifest.db") != std::string::npos) {
            if (index) *index = true;
            continue;
        }
        // The file ID is what follows the last slash. Without a slash, npos + 1 wraps to 0 and the
        // whole path is taken.
        received.insert(path.substr(path.rfind('/') + 1));
    }
    return received;
}

// The links of an HTML page as shown: each target with the text of its words.
std::map<wxString, wxString> PageLinks(wxHtmlWindow* page) {
    std::map<wxString, wxString> links;
    // A std::function because the lambda calls itself, which it could not do under a name declared
    // with auto.
    std::function<void(wxHtmlCell*)> walk = [&](wxHtmlCell* cell) {
        // The loop goes along the neighbours and the call at its end goes down into a cell's
        // children. A null first child ends the descent at once.
        for (; cell; cell = cell->GetNext()) {
            if (const wxHtmlLinkInfo* link = cell->GetLink()) {
                // A link's text is split into several cells, so the words are joined with a space:
                // "Restore" and "Phone" become "Restore Phone". Two links with the same target
                // share one entry.
                wxString& text = links[link->GetHref()];
                text += (text.empty() ? "" : " ") + cell->ConvertToText(nullptr);
            }
            walk(cell->GetFirstChild());
        }
    };
    walk(page->GetInternalRepresentation());
    return links;
}

// The target of the one link whose text begins with label ("" when none or several).
wxString LinkOf(const std::map<wxString, wxString>& links, const wxString& label) {
    wxString found;
    int count = 0;
    for (const auto& [target, text] : links)
        if (text.StartsWith(label)) {
            found = target;
            ++count;
        }
    // Two matches give nothing, the same as none. A test thus fails on an ambiguous label instead
    // of following whichever link came last.
    return count == 1 ? found : wxString();
}

// The handler runs before this returns, so dialogs and messages that it opens directly can be
// checked in the next line.
void Click(wxHtmlWindow* page, const wxString& target) {
    wxHtmlLinkEvent click(page->GetId(), wxHtmlLinkInfo(target));
    click.SetEventObject(page);
    page->GetEventHandler()->ProcessEvent(click);
}

// The text of the dialog's label that begins with start, "" when it has none.
wxString LabelBeginningWith(wxWindow* window, const wxString& start) {
    // The search goes depth first and returns the first match, looking at the window itself before
    // its children. Labels in nested panels are found as well.
    if (auto* text = dynamic_cast<wxStaticText*>(window))
        if (text->GetLabelText().StartsWith(start)) return text->GetLabelText();
    for (wxWindow* child : window->GetChildren()) {
        const wxString found = LabelBeginningWith(child, start);
        if (!found.empty()) return found;
    }
    return wxString();
}

}  // namespace

// 10.0 against 9.3 also shows that versions are compared as numbers: as text, "10.0" would sort
// before "9.3" and the restore would go ahead.
TEST_F(JobFrameTest, ABackupOfANewerIosIsRefusedWithBothVersions) {
    RecordingUi ui;
    WriteBackup(RestoreSpec("10.0"), "newer");
    JobFrame& frame = *Start();
    Plug("", "9.3");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    ASSERT_TRUE(FirstBackupNode().IsOk());
    Tree()->SelectItem(FirstBackupNode());
    ASSERT_NE(frame.m_currentBackup, nullptr);
    // The restore command works on the selected backup while the backup side is shown, and looks
    // for a backup that suits the device when the device side is.
    frame.m_panelBackupSide->Show();
    Command(GUIFrame::ID_RESTORE);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't restore the backup to this device:\nThe iOS version of the "
                                                "backup [10.0] is higher the iOS version of this device [9.3]."});
    EXPECT_TRUE(frame.dialogs.empty());
    // No options dialog and no progress window: the refusal came before anything was asked or
    // started.
    EXPECT_EQ(frame.m_progressDialog, nullptr);

    // A backup whose last run did not finish is refused the same way, before any option.
    ui.messages.clear();
    // 9.0 on a device with 9.3 passes the version check, which leaves the unfinished run as the
    // only reason to refuse.
    frame.m_currentBackup->m_productVersion = "9.0";
    frame.m_currentBackup->m_runState = CBackupDeviceInfo::RunState::Interrupted;
    Command(GUIFrame::ID_RESTORE);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(ui.Texts()[0], "Can't restore the backup to this device:\nIts last backup did not finish, so its files "
                             "and its index may not match:\n" + frame.m_currentBackup->m_folder +
                             "\nRestore a backup that finished, or make a new backup of the device first.");
    EXPECT_TRUE(frame.dialogs.empty());
    // Both fields belong to the loaded backup and are put back, because the next part needs a
    // finished backup that is refused for its version 10.0 alone.
    frame.m_currentBackup->m_runState = CBackupDeviceInfo::RunState::Finished;
    frame.m_currentBackup->m_productVersion = "10.0";

    // From the device side that backup isn't even offered.
    ui.messages.clear();
    frame.m_panelBackupSide->Hide();
    frame.m_panelDeviceSide->Show();
    Devices()->SelectItem(DeviceNode());
    Command(GUIFrame::ID_RESTORE);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"There is no backup that can be restore to this device."});
    // Nor is one whose last run did not finish.
    ui.messages.clear();
    // Now the version fits again and the unfinished run alone has to keep the backup out of the
    // choice.
    frame.m_currentBackup->m_productVersion = "9.0";
    frame.m_currentBackup->m_runState = CBackupDeviceInfo::RunState::Interrupted;
    Command(GUIFrame::ID_RESTORE);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"There is no backup that can be restore to this device."});
    EXPECT_TRUE(frame.dialogs.empty());
}

TEST_F(JobFrameTest, AWholeBackupIsRestoredWithTheEngineFromTheDeviceSide) {
    RecordingUi ui;
    const wxString folder = WriteBackup(RestoreSpec(), "whole");
    JobFrame& frame = *Start();
    // The simulated device plays its part from this script: it asks for Manifest.db, then ends the
    // restore with error code 0, which the window must report as completed.
    const std::string udid = Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download": {"files": ["%UDID%/Manifest.db"], "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    // From an app's node too, the device's own version is the one compared.
    const wxTreeItemId log = DeviceChild(DeviceNode(), "System Log");
    ASSERT_TRUE(log.IsOk());
    Devices()->SelectItem(log);
    frame.m_panelBackupSide->Hide();
    frame.m_panelDeviceSide->Show();
    // Set before the command, because the options dialog opens and is answered while the command
    // runs.
    frame.onDialog = AcceptOptions;
    Command(GUIFrame::ID_RESTORE);
    // One restorable backup: no choice asked.
    ASSERT_EQ(frame.dialogs.size(), 1u);
    // The command returns with the job still going, so the progress window must be there now;
    // WaitForJob then sees it to its end.
    ASSERT_NE(frame.m_progressDialog, nullptr);
    EXPECT_EQ(frame.m_progressDialog->GetTitle(), "Restore device from computer...");
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});
    // The log is kept in a variable because the entries found below are pointers into it and would
    // dangle if it were a temporary.
    const auto simulated = Simulator().Log();
    const auto* request = simulated.Find("mobilebackup2", "Restore");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->udid, udid);
    const auto* sent = simulated.Find("mobilebackup2", "DownloadedFile");
    ASSERT_NE(sent, nullptr);
    uint64_t size = 0;
    plist_get_uint_val(plist_dict_get_item(sent->body, "size"), &size);
    // The size the device reports must be that of the file in the backup's own folder. The
    // variable starts at 0, so a report without a size fails.
    EXPECT_EQ(size, testing_support::ReadBytes(folder + "/Manifest.db").size());
}

// An encrypted backup of iOS 10 or later can't be read, so it goes whole: the options offer
// nothing else, say what can't be checked, and ask its password.
TEST_F(JobFrameTest, AnEncryptedBackupWhoseContentsAreRefusedIsRestoredWhole) {
    RecordingUi ui;
    auto spec = RestoreSpec();
    spec.password = "pw";
    WriteBackup(spec, "encrypted");
    JobFrame& frame = *Start();
    Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download": {"files": ["%UDID%/Manifest.db"], "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode());
    frame.m_panelBackupSide->Hide();
    frame.m_panelDeviceSide->Show();
    bool wholeOnly = false, encrypted = false;
    wxString label;
    // The results are cast to int because the returns of a lambda without a stated type must
    // agree. The dialog's state is copied out here, since the dialog may be gone when the command
    // returns.
    frame.onDialog = [&](wxDialog& dialog) {
        auto* options = dynamic_cast<CDlgRestoreOption2*>(&dialog);
        if (!options) return int(wxID_CANCEL);
        // Choice 0 must be selected and choice 1 disabled, so the user can't switch to a restore
        // of parts whose files can't be read.
        wholeOnly = options->m_radioRestoreType->GetSelection() == 0 && !options->m_radioRestoreType->IsItemEnabled(1);
        encrypted = options->m_encrypted && options->m_textPassword->IsShown();
        label = options->m_staticBackup->GetLabelText();
        // The password is written into the dialog's field as if it had been typed. It must come
        // out again in the request to the device, which the end of the test checks.
        options->m_password = "pw";
        options->m_partial = false;
        return int(wxID_OK);
    };
    Command(GUIFrame::ID_RESTORE);
    ASSERT_EQ(frame.dialogs.size(), 1u);
    EXPECT_TRUE(wholeOnly);
    EXPECT_TRUE(encrypted);
    EXPECT_TRUE(label.StartsWith("Backup to restore: Restore Phone (")) << label;
    EXPECT_NE(label.Find("[encrypted, not viewable]"), wxNOT_FOUND) << label;
    EXPECT_NE(label.Find("so they can't be checked further"), wxNOT_FOUND) << label;
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});
    const auto simulated = Simulator().Log();
    const auto* request = simulated.Find("mobilebackup2", "Restore");
    ASSERT_NE(request, nullptr);
    plist_t options = plist_dict_get_item(request->body, "Options");
    // A request without options gives a null password and a failed check, not a lookup in a null
    // dictionary.
    plist_t password = options ? plist_dict_get_item(options, "Password") : nullptr;
    ASSERT_NE(password, nullptr);
    EXPECT_STREQ(plist_get_string_ptr(password, nullptr), "pw");
}

TEST_F(JobFrameTest, AViewsSelectionReachesTheDeviceAndNothingElse) {
    RecordingUi ui;
    WriteBackup(RestoreSpec(), "partial");
    JobFrame& frame = *Start();
    Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download_index": {"prefix": "%UDID%", "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Tree()->SelectItem(FirstBackupNode());
    CBackupDeviceInfo* backup = frame.m_currentBackup;
    ASSERT_NE(backup, nullptr);
    // The messages view's Restore tool marks its entries so.
    views::SelectRestoreFiles(*backup, InfoView::Messages, backup->m_iosMajor);
    std::set<std::string> expected;
    for (const auto& entry : backup->m_files) {
        // Domain and path are joined to tell the keychain by its domain: it goes along although
        // the view did not select it.
        const wxString key = entry->Domain() + "/" + entry->RelativePath();
        // The top four bits of a Unix mode are the file type and 0x8000 is a regular file. A mode
        // of 0x81A4 (0644) gives 0x8000 and counts, a folder with 0x41ED gives 0x4000 and does
        // not.
        if ((entry->Mode() & 0xF000) == 0x8000 && (entry->Selected() || key.StartsWith("KeychainDomain")))
            expected.insert(entry->FileId().utf8_string());
    }
    // The messages database, its attachment and the keychain. The fixed number keeps two empty
    // sets from comparing equal further down.
    ASSERT_EQ(expected.size(), 3u);

    // The helper route whatever the engine option says.
    wxGetApp().m_config->Write("Options/Built-in Restore Engine", true);
    frame.onDialog = AcceptOptions;
    // Through the views' way to the workflow.
    wxString folder = backup->m_folder, udid, version;
    ASSERT_TRUE(wxGetApp().RestoreToDevice(folder, backup, udid, version, 1));
    ASSERT_EQ(frame.dialogs.size(), 1u);
    const wxString temp = BackupRoot() + "/Morvath_Temp";
    // Checked before the job is waited for, because the temporary backup is removed at its end.
    EXPECT_TRUE(wxFileName::DirExists(temp));
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});

    bool index = false;
    // Equality works both ways: a marked file that is missing fails the test, and so does a file
    // that nobody marked.
    EXPECT_EQ(ReceivedFiles(Simulator().Log(), &index), expected);
    EXPECT_TRUE(index);
    // The temporary backup went with the job.
    EXPECT_FALSE(wxFileName::DirExists(temp));
}

TEST_F(JobFrameTest, ADeviceGoneBeforeTheJobIsToldAndTheTemporaryBackupGoes) {
    RecordingUi ui;
    WriteBackup(RestoreSpec(), "gone");
    JobFrame& frame = *Start();
    const std::string udid = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Tree()->SelectItem(FirstBackupNode());
    CBackupDeviceInfo* backup = frame.m_currentBackup;
    ASSERT_NE(backup, nullptr);
    backup->SelectFiles("HomeDomain/Library/Notes");
    // The device goes while the options are open.
    frame.onDialog = [&](wxDialog& dialog) {
        // The options dialog is still open here. The loop runs inside it until the node is gone,
        // so the workflow finds its device missing when it goes on after OK.
        Unplug(udid);
        Pump([this] { return DeviceCount() == 0; });
        return AcceptOptions(dialog);
    };
    wxString folder = backup->m_folder, target, version;
    // False means that no job was started. The UDID is filled in all the same, since the device
    // was chosen before the options opened, and the message can name it.
    EXPECT_FALSE(frame.RestoreToDevice(folder, backup, target, version, 1));
    EXPECT_EQ(target, wxString::FromUTF8(udid));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{wxString::Format(
                              "Target device [%s] disconnected.\nPlease click OK button, connect device to computer "
                              "and wait it appeared in device window, then try restore again.",
                              wxString::FromUTF8(udid))});
    // The failed start has to clean up by itself, as there is no job whose end would remove the
    // folder.
    EXPECT_FALSE(wxFileName::DirExists(BackupRoot() + "/Morvath_Temp"));
    EXPECT_EQ(frame.m_progressDialog, nullptr);
}

TEST_F(JobFrameTest, TheDeviceMenuActsOnTheClickedNodeAndEjectPutsItsDeviceToSleep) {
    JobFrame& frame = *Start();
    const std::string udid = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    frame.m_panelBackupSide->Hide();
    frame.m_panelDeviceSide->Show();

    // Beside the nodes: no menu.
    wxTreeEvent beside(wxEVT_TREE_ITEM_MENU, Devices(), wxTreeItemId());
    Devices()->GetEventHandler()->ProcessEvent(beside);
    EXPECT_EQ(frame.menus, 0);

    const wxTreeItemId log = DeviceChild(DeviceNode(), "System Log");
    ASSERT_TRUE(log.IsOk());
    Devices()->SelectItem(DeviceNode());
    // The log is emptied so that the requests from the attach don't mix with those of the eject.
    Simulator().ClearLog();
    frame.menuChoice = GUIFrame::ID_EJECT;
    wxTreeEvent click(wxEVT_TREE_ITEM_MENU, Devices(), log);
    Devices()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(frame.menus, 1);
    // The device was selected before and the click was on its System Log node, so the menu's
    // handler has to move the selection first; the commands then act on the clicked node's device.
    EXPECT_EQ(Devices()->GetSelection(), log);
    const std::vector<std::pair<int, wxString>> items = {{GUIFrame::ID_EJECT, "Eject"},
                                                         {wxID_SEPARATOR, "-"},
                                                         {GUIFrame::ID_BACKUP, "Backup now"},
                                                         {GUIFrame::ID_RESTORE, "Restore from backup"}};
    EXPECT_EQ(frame.menuItems, items);
    const auto simulated = Simulator().Log();
    size_t sleeps = 0;
    // Sleep must reach this very device, and once only: two requests would mean that the choice
    // was handled twice.
    for (const auto& entry : simulated.entries)
        if (entry.service == "diagnostics_relay" && entry.request == "Sleep" && entry.udid == udid) ++sleeps;
    EXPECT_EQ(sleeps, 1u);

    // The devices root selected: nothing happens.
    Simulator().ClearLog();
    Devices()->SelectItem(frame.m_devicesRoot);
    // If the root had not really been selected, the device node could still be, and the check
    // below would test another case.
    ASSERT_EQ(Devices()->GetSelection(), frame.m_devicesRoot);
    Command(GUIFrame::ID_EJECT);
    EXPECT_EQ(Simulator().Log().Count("diagnostics_relay", "Sleep"), 0u);
}

TEST_F(JobFrameTest, AWholeRestoreByTheHelperOfABackupElsewhereGoesThroughACopyInTheRoot) {
    RecordingUi ui;
    JobFrame& frame = *Start();
    // Made after Start and outside the backup root, so the window doesn't know this backup until
    // it is loaded by hand in the next line.
    const wxString folder = WriteBackup(RestoreSpec(), m_home / "elsewhere/backup");
    frame.LoadBackupIntoTree(folder, wxTreeItemId());
    const wxTreeItemId node = frame.FindBackupItem(folder);
    ASSERT_TRUE(node.IsOk());
    Tree()->SelectItem(node);
    CBackupDeviceInfo* backup = frame.m_currentBackup;
    ASSERT_NE(backup, nullptr);
    // Makes sure that the restore below works on the backup elsewhere and not on another one that
    // became current.
    ASSERT_EQ(backup->m_folder, folder);
    Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download": {"files": ["%UDID%/Manifest.db"], "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));

    // With the built-in engine turned off, the helper restores the whole backup, and this is what
    // calls for a copy in the root.
    wxGetApp().m_config->Write("Options/Built-in Restore Engine", false);
    frame.onDialog = AcceptOptions;
    wxString udid, version, chosen = folder;
    ASSERT_TRUE(frame.RestoreToDevice(chosen, backup, udid, version, 0));
    // The copy the helper restores from lies in the root under the temporary name.
    const wxString temp = BackupRoot() + "/Morvath_Temp";
    // The copy has to be complete before the job runs, hence the comparison ahead of WaitForJob.
    // The folder is gone once the job has ended.
    EXPECT_EQ(testing_support::ReadBytes(temp + "/Manifest.db"), testing_support::ReadBytes(folder + "/Manifest.db"));
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});
    const auto simulated = Simulator().Log();
    const auto* sent = simulated.Find("mobilebackup2", "DownloadedFile");
    ASSERT_NE(sent, nullptr);
    uint64_t size = 0;
    plist_get_uint_val(plist_dict_get_item(sent->body, "size"), &size);
    EXPECT_EQ(size, testing_support::ReadBytes(folder + "/Manifest.db").size());
    EXPECT_FALSE(wxFileName::DirExists(temp));
    // The original is untouched.
    EXPECT_TRUE(wxFileName::FileExists(folder + "/Manifest.db"));
}

TEST_F(JobFrameTest, APartialRestoreWithTheOtherSystemFilesSendsTheMarkedFilesFromTheBackupItself) {
    RecordingUi ui;
    WriteBackup(RestoreSpec(), "partial-engine");
    JobFrame& frame = *Start();
    Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download_index": {"prefix": "%UDID%", "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Tree()->SelectItem(FirstBackupNode());
    CBackupDeviceInfo* backup = frame.m_currentBackup;
    ASSERT_NE(backup, nullptr);
    // Messages and the other system files: everything but the notes.
    frame.onDialog = [](wxDialog& dialog) {
        auto* options = dynamic_cast<CDlgRestoreOption2*>(&dialog);
        if (!options) return int(wxID_CANCEL);
        options->m_partial = true;
        // The two kinds chosen cover the messages with their attachment, the preferences and the
        // keychain. Notes are a kind of their own and are left out.
        options->m_selectedContents = {RestoreMessages, RestoreOtherSystemFiles};
        return int(wxID_OK);
    };
    wxString folder = backup->m_folder, udid, version;
    ASSERT_TRUE(frame.RestoreToDevice(folder, backup, udid, version, 0));
    // Here the temporary folder lies in the program's own one, not in the backup root as with the
    // helper. It holds the index made for the selection, while the marked files are read from the
    // backup.
    const wxString temp = wxGetApp().m_tempFolder + "/Morvath_Temp";
    EXPECT_TRUE(wxFileName::FileExists(temp + "/Manifest.db"));
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});

    std::set<std::string> expected;
    for (const auto& entry : backup->m_files)
        if ((entry->Mode() & 0xF000) == 0x8000 && !entry->RelativePath().StartsWith("Library/Notes"))
            expected.insert(entry->FileId().utf8_string());
    // Five stored files less the notes database make 4.
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(ReceivedFiles(Simulator().Log()), expected);
    EXPECT_FALSE(wxFileName::DirExists(temp));
}

// The device page's restore links name their backups: after a backup is deleted the page lists
// those there are and each link restores its own, named in the options; a link of the page
// before that names the deleted one says so and restores nothing.
TEST_F(JobFrameTest, ARestoreLinkRestoresTheBackupItNamesAfterTheListChanged) {
    RecordingUi ui;
    // The three backups share their five basic files, so each gets one note of its own. Its path
    // gives another file ID, and only by this can the received files tell which backup was
    // restored.
    const auto spec = [](const char* name, const char* note) {
        auto made = RestoreSpec();
        made.displayName = name;
        testing_support::AddStoredFile(made, "HomeDomain", std::string("Library/Notes/") + note, note);
        return made;
    };
    WriteBackup(spec("Alpha", "a.txt"), "alpha");
    WriteBackup(spec("Beta", "b.txt"), "beta");
    WriteBackup(spec("Gamma", "c.txt"), "gamma");
    wxGetApp().m_config->Write("Options/Built-in Restore Engine", true);
    JobFrame& frame = *Start();
    Plug(R"("mobilebackup2": {"scenarios": {"Restore": [
        {"download_index": {"prefix": "%UDID%", "progress": 10.0}}, {"finish": {"ErrorCode": 0}}]}})");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode());
    // The first of the list goes, the second is restored: a link by position would name the third.
    ASSERT_EQ(frame.m_backupInfo.m_backups.size(), 3u);
    // Names are taken from the list as loaded, not from the order of writing. They are copies,
    // because deleting the backup also ends its entry in the list.
    const wxString gone = frame.m_backupInfo.m_backups[0]->m_displayName;
    const wxString kept = frame.m_backupInfo.m_backups[1]->m_displayName;
    const wxString goneFolder = frame.m_backupInfo.m_backups[0]->m_folder;
    wxHtmlWindow* page = frame.m_deviceSummaryHtml;
    const auto before = PageLinks(page);
    const wxString goneLink = LinkOf(before, gone);
    ASSERT_FALSE(goneLink.empty());
    ASSERT_FALSE(LinkOf(before, kept).empty());

    // It is deleted on the backup side; back on the device side the device is still selected.
    wxTreeItemId node = frame.FindBackupItem(goneFolder);
    ASSERT_TRUE(node.IsOk());
    frame.m_panelDeviceSide->Hide();
    frame.m_panelBackupSide->Show();
    Tree()->SelectItem(node);
    // Answers the question that the delete command asks; the list must be one shorter right after
    // it.
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    ASSERT_EQ(frame.m_backupInfo.m_backups.size(), 2u);
    frame.m_panelBackupSide->Hide();
    frame.m_panelDeviceSide->Show();
    // The page was built with three backups. Selecting the device again is what brings it up to
    // date, so the links are read after this.
    Devices()->SelectItem(DeviceNode());

    const auto after = PageLinks(page);
    EXPECT_TRUE(LinkOf(after, gone).empty());
    const wxString keptLink = LinkOf(after, kept);
    ASSERT_FALSE(keptLink.empty());
    // What was second has moved to the front. The name is checked next, so that the expected files
    // are surely those of the backup that was kept.
    const CBackupDeviceInfo* restored = frame.m_backupInfo.m_backups[0].get();
    ASSERT_EQ(restored->m_displayName, kept);
    std::set<std::string> expected;
    for (const auto& entry : restored->m_files)
        if ((entry->Mode() & 0xF000) == 0x8000) expected.insert(entry->FileId().utf8_string());

    wxString named;
    frame.onDialog = [&named](wxDialog& dialog) {
        named = LabelBeginningWith(&dialog, "Backup to restore");
        return AcceptOptions(dialog);
    };
    ui.messages.clear();
    // The expected set must come from this click alone, so earlier requests are cleared first.
    ASSERT_TRUE(Simulator().ClearLog());
    Click(page, keptLink);
    ASSERT_EQ(frame.dialogs.size(), 1u);
    EXPECT_TRUE(named.StartsWith("Backup to restore: " + kept + " (")) << named;
    // The label must give the folder as well as the name, since names alone need not tell two
    // backups apart.
    EXPECT_NE(named.Find(restored->m_folder), wxNOT_FOUND) << named;
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Restore completed."});
    EXPECT_EQ(ReceivedFiles(Simulator().Log()), expected);

    // The link the deleted one had: no restore of anything.
    ui.messages.clear();
    // The list of dialogs grows through the whole test. Without this the one from the first click
    // would still be in it.
    frame.dialogs.clear();
    ASSERT_TRUE(Simulator().ClearLog());
    // This link was read before the deletion and still names the old folder. It must not fall back
    // on whatever backup now stands in that place.
    Click(page, goneLink);
    EXPECT_TRUE(frame.dialogs.empty());
    EXPECT_EQ(frame.m_progressDialog, nullptr);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_TRUE(ui.Texts()[0].StartsWith("The backup of this link is no longer loaded:\n" + goneFolder + "\n"))
        << ui.Texts()[0];
    // The device itself must have seen no restore request; a missing message or dialog alone would
    // not prove that.
    EXPECT_EQ(Simulator().Log().Find("mobilebackup2", "Restore"), nullptr);
}
