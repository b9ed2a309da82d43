// Backup jobs in the main window: the progress dialog and the end values of a job, and the
// Backup command against the simulated device, into a new folder and into an existing backup.
#include "BackupJobs.h"
#include "BackupTree.h"
#include "controls/dialogs/DlgBackupOption.h"
#include "device/BackupRestoreThread.h"
#include "device/engine/EngineState.h"
#include "platform/UserInterface.h"
#include "tests/app/JobFrameFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"

#include <wx/dir.h>
#include <wx/filepicker.h>
#include <wx/radiobox.h>

#include <glib-object.h>

#include <algorithm>
#include <deque>

using frame_testing::JobFrame;
using frame_testing::JobFrameTest;
using testing_support::RecordingUi;

namespace {

void Post(MorvathFrame& frame, int value, const wxString& text) {
    wxThreadEvent event(wxEVT_THREAD, BackupJobEventId);
    event.SetInt(value);
    event.SetString(text);
    frame.GetEventHandler()->ProcessEvent(event);
}

// The steps of a device that uploads a fixture backup (without the Info.plist the computer
// writes) and reports success.
std::string UploadScenario(const wxString& source) {
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.productVersion = "16.5";
    std::string reason;
    EXPECT_TRUE(testing_support::WriteBackupFixture(source, spec, &reason)) << reason;
    return R"("mobilebackup2": {"scenarios": {"Backup": [{"upload_tree": {"folder": )" +
           testing_support::JsonString(source.ToStdString()) +
           R"(, "prefix": "%UDID%", "skip": ["Info.plist"], "progress": 50.0}}, {"finish": {"ErrorCode": 0}}]}})";
}

}  // namespace

TEST_F(JobFrameTest, TheProgressDialogFollowsTheJobAndItsEndShowsTheResult) {
    RecordingUi ui;
    JobFrame& frame = *Start();
    frame.OpenJobProgress("Job", "Working...");
    ASSERT_NE(frame.m_progressDialog, nullptr);
    Post(frame, 30, "");
    EXPECT_EQ(frame.m_progressDialog->GetValue(), 30);
    EXPECT_EQ(frame.m_progressDialog->GetMessage(), "Working...");  // an empty text keeps the message
    Post(frame, 100, "Almost");
    EXPECT_FALSE(frame.m_progressDialog->IsShown());  // hidden at its maximum
    Post(frame, 60, "Again");
    EXPECT_TRUE(frame.m_progressDialog->IsShown());
    EXPECT_EQ(frame.m_progressDialog->GetMessage(), "Again");

    const wxString backupAdvice = "\nPlease try to backup again later, or backup with iTunes.";
    const wxString restoreAdvice =
        "\nPlease try to restore again later, or restore with the other restore engine (View->Options->Restore Engine).";
    const struct {
        int value;
        const char* text;
        wxString message;     // the plain box, empty: none
        wxString dialog;      // the HTML dialog's title, empty: none
    } cases[] = {
        {-1, "Failed.", wxString("Failed.") + backupAdvice, ""},
        {-1, "<html><body>Broken <b>link</b></body></html>", "", "Backup Error"},
        {-1, "<HTML>upper", wxString("<HTML>upper") + backupAdvice, ""},
        {-1, " <html>blank", wxString(" <html>blank") + backupAdvice, ""},
        {-2, "No way.", wxString("No way.") + restoreAdvice, ""},
        {-2, "<html><body>Broken</body></html>", "", "Restore Error"},
        {-4, "source", "Restore completed.", ""},
        {-5, "source", "", ""},
        {-6, "<html><body>Error Occurred</body></html>", "", "Restore Error"},
        {-7, "source", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.messages.clear();
        frame.dialogs.clear();
        frame.OpenJobProgress("Job", "Working...");
        Post(frame, c.value, c.text);
        EXPECT_EQ(frame.m_progressDialog, nullptr);
        EXPECT_FALSE(frame.m_jobRunning);
        EXPECT_EQ(ui.Texts(), c.message.empty() ? std::vector<wxString>{} : std::vector<wxString>{c.message});
        if (c.dialog.empty()) {
            EXPECT_TRUE(frame.dialogs.empty());
        } else {
            ASSERT_EQ(frame.dialogs.size(), 1u);
            EXPECT_EQ(frame.dialogs[0].title, c.dialog);
            EXPECT_EQ(frame.dialogs[0].size, wxSize(640, 320));
            EXPECT_NE(frame.dialogs[0].text.Find(c.value == -6 ? "Error Occurred" : "Broken"), wxNOT_FOUND);
        }
    }
    // Progress without a dialog shows nothing.
    ui.messages.clear();
    Post(frame, 40, "late");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(frame.m_progressDialog, nullptr);
}

TEST_F(JobFrameTest, AFinishedBackupReloadsItsNodeOrOffersToLoadIt) {
    RecordingUi ui;
    const wxString folder = WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb), "known");
    JobFrame& frame = *Start();
    ASSERT_EQ(ChildLabels(frame.m_backupsRoot).size(), 1u);
    const wxTreeItemId node = FirstBackupNode();
    Tree()->SetItemText(node, "stale label");
    Post(frame, -3, folder);
    ASSERT_EQ(ChildLabels(frame.m_backupsRoot).size(), 1u);
    ASSERT_NE(frame.m_currentBackup, nullptr);
    EXPECT_EQ(frame.m_currentBackup->m_folder, folder);
    EXPECT_EQ(Tree()->GetItemText(FirstBackupNode()), BackupNodeLabel(*frame.m_currentBackup));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Backup completed."});

    // A folder the tree doesn't hold: asked, and No leaves the tree as it is.
    const wxString other = WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::Mbdb),
                                       m_home / "elsewhere/UDID");
    ui.messages.clear();
    ui.answers = {wxNO};
    Post(frame, -3, other);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Backup completed, do you want load it into Tolvane?");
    EXPECT_EQ(ui.messages[0].caption, "Back Up");
    EXPECT_EQ(ChildLabels(frame.m_backupsRoot).size(), 1u);
    EXPECT_EQ(frame.m_backupInfo.m_backups.size(), 1u);  // nor is the record kept
    ui.answers = {wxYES};
    Post(frame, -3, other);
    EXPECT_EQ(ChildLabels(frame.m_backupsRoot).size(), 2u);
    EXPECT_TRUE(frame.FindBackupItem(other).IsOk());

    // An encrypted backup of iOS 10 or later is listed, marked, without a word of its refusal.
    auto encrypted = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    encrypted.password = "pw";
    const wxString locked = WriteBackup(encrypted, m_home / "encrypted/UDID");
    ui.messages.clear();
    ui.answers = {wxYES};
    Post(frame, -3, locked);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Backup completed, do you want load it into Tolvane?"});
    const wxTreeItemId lockedNode = frame.FindBackupItem(locked);
    ASSERT_TRUE(lockedNode.IsOk());
    EXPECT_TRUE(Tree()->GetItemText(lockedNode).EndsWith(" [encrypted, not viewable]")) << Tree()->GetItemText(lockedNode);

    // A new backup that can't be loaded: the result first, and why in the same box.
    ui.messages.clear();
    ASSERT_TRUE(wxRemoveFile(folder + "/Status.plist"));
    Post(frame, -3, folder);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Backup completed.\n\nCan't load backup in:\n" + folder +
                                                "\nStatus.plist not found."});

    // Nor one the tree doesn't hold: it is not offered, the one box says why, whatever the answer.
    const wxString broken = WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb),
                                        m_home / "broken/UDID");
    ASSERT_TRUE(wxRemoveFile(broken + "/Status.plist"));
    const size_t nodes = ChildLabels(frame.m_backupsRoot).size();
    ui.messages.clear();
    ui.answers = {wxYES, wxYES};
    Post(frame, -3, broken);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Backup completed.\n\nCan't load backup in:\n" + broken +
                                                "\nStatus.plist not found."});
    EXPECT_EQ(ChildLabels(frame.m_backupsRoot).size(), nodes);
}

TEST_F(JobFrameTest, AnUnfinishedBackupThatNoLongerLoadsSaysSoInItsNotice) {
    RecordingUi ui;
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    const wxString folder = WriteBackup(spec, "cut");
    JobFrame& frame = *Start();
    ASSERT_TRUE(frame.FindBackupItem(folder).IsOk());
    // What a failed incremental run leaves: the mark, and an index it didn't finish.
    spec.complete = false;
    ASSERT_TRUE(testing_support::WriteBytes(folder + "/Status.plist", testing_support::StatusPlistXml(spec)));
    ASSERT_TRUE(testing_support::WriteBytes(folder + "/Manifest.db", "not a database"));
    frame.m_backupJobFolder = folder;
    frame.m_backupJobIsFirst = false;
    frame.ReportUnfinishedBackup();
    const std::vector<wxString> texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u) << (texts.size() > 1 ? texts[1] : wxString());
    EXPECT_TRUE(texts[0].StartsWith("The backup in:\n" + folder + "\nwas not finished.")) << texts[0];
    EXPECT_NE(texts[0].Find("succeeds.\n\nCan't load backup in:\n" + folder + "\n"), wxNOT_FOUND) << texts[0];
    EXPECT_FALSE(frame.FindBackupItem(folder).IsOk());
}

TEST_F(JobFrameTest, TheShownDeviceSummaryOffersABackupJustMade) {
    RecordingUi ui;
    JobFrame& frame = *Start();
    const std::string udid = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode());
    ASSERT_TRUE(frame.m_panelDeviceSummary->IsShown());
    const wxString offer = "Backup of this device (click to restore)";
    ASSERT_FALSE(frame.m_deviceSummaryHtml->ToText().Contains(offer));

    testing_support::BackupFixtureSpec spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.uniqueIdentifier = udid;
    const wxString folder = WriteBackup(spec, m_home / ("made/" + udid));
    ui.answers = {wxYES};
    Post(frame, -3, folder);
    EXPECT_TRUE(frame.m_deviceSummaryHtml->ToText().Contains(offer)) << frame.m_deviceSummaryHtml->ToText();
}

TEST_F(JobFrameTest, ABackupFinishedWhileTheBackupSideIsShownLeavesThatSideShown) {
    RecordingUi ui;
    JobFrame& frame = *Start();
    const std::string udid = Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode());
    ASSERT_TRUE(frame.m_panelDeviceSide->IsShown());
    // The user went over to the backups (as a click in their tree does).
    frame.m_panelDeviceSide->Hide();
    frame.m_panelBackupSide->Show();

    testing_support::BackupFixtureSpec spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.uniqueIdentifier = udid;
    const wxString folder = WriteBackup(spec, m_home / ("made/" + udid));
    ui.answers = {wxYES};
    Post(frame, -3, folder);
    EXPECT_TRUE(frame.m_panelBackupSide->IsShown());
    EXPECT_FALSE(frame.m_panelDeviceSide->IsShown());
    // The device's summary is current for when the user comes back to it.
    EXPECT_TRUE(frame.m_deviceSummaryHtml->ToText().Contains("Backup of this device (click to restore)"))
        << frame.m_deviceSummaryHtml->ToText();
}

TEST_F(JobFrameTest, ABackupIntoANewNestedFolderIsLoadedWhenTheUserSaysYes) {
    RecordingUi ui;
    testing_support::TempDir source, target;
    JobFrame& frame = *Start();
    const std::string udid = Plug(UploadScenario(source.Path()));
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    // From an app node, the walk up finds the device.
    const wxTreeItemId tools = DeviceChild(DeviceNode(), "System Log");
    ASSERT_TRUE(tools.IsOk());
    Devices()->SelectItem(tools);
    ASSERT_TRUE(frame.m_panelDeviceSide->IsShown());

    const wxString nested = target / "a/b/c/";
    frame.onDialog = [&](wxDialog& dialog) {
        auto& options = dynamic_cast<CDlgBackupOption&>(dialog);
        return testing_support::RunModal(options, [&] {
            options.m_radioWhere->SetSelection(1);
            wxCommandEvent choice(wxEVT_RADIOBOX, options.m_radioWhere->GetId());
            options.m_radioWhere->GetEventHandler()->ProcessEvent(choice);
            options.m_dirPicker->SetPath(nested);
            testing_support::Click(options.m_sdbSizerOK);
        });
    };
    ui.answers = {wxYES};
    Command(GUIFrame::ID_BACKUP);
    ASSERT_NE(frame.m_progressDialog, nullptr);
    EXPECT_EQ(frame.m_progressDialog->GetTitle(), "Backup device to computer...");
    ASSERT_TRUE(WaitForJob());

    const wxString folder = target / ("a/b/c/" + udid);
    EXPECT_TRUE(wxFileName::FileExists(folder + "/Info.plist"));
    EXPECT_TRUE(wxFileName::FileExists(folder + "/Manifest.db"));
    ASSERT_EQ(ui.messages.size(), 1u) << ui.Texts()[0];
    EXPECT_EQ(ui.messages[0].text, "Backup completed, do you want load it into Tolvane?");
    const wxTreeItemId node = frame.FindBackupItem(folder);
    ASSERT_TRUE(node.IsOk());
    EXPECT_TRUE(Tree()->GetItemText(node).StartsWith("Test Phone ("));
}

TEST_F(JobFrameTest, NoToTheIncrementalNoticeEndsTheBackupQuietly) {
    RecordingUi ui;
    testing_support::TempDir source, target;
    JobFrame& frame = *Start();
    const std::string udid = Plug(UploadScenario(source.Path()));
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    // A backup of this device is already there.
    WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb),
                target / wxString::FromUTF8(udid));
    const std::string infoBefore = testing_support::ReadBytes(target / (udid + "/Info.plist"));
    Devices()->SelectItem(DeviceNode());
    frame.onDialog = [&](wxDialog& dialog) {
        auto& options = dynamic_cast<CDlgBackupOption&>(dialog);
        options.m_folder = target.Path() + "/";
        return wxID_OK;
    };
    ui.answers = {wxNO};
    Command(GUIFrame::ID_BACKUP);
    ASSERT_TRUE(WaitForJob());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Notice");
    EXPECT_NE(ui.messages[0].text.Find("incremental backup mode"), wxNOT_FOUND);
    EXPECT_EQ(testing_support::ReadBytes(target / (udid + "/Info.plist")), infoBefore);
    // This device was asked things, but never for a backup.
    const auto log = Simulator().Log();
    size_t asked = 0, backups = 0;
    for (const auto& request : log.entries) {
        if (request.udid != udid) continue;
        ++asked;
        backups += request.service == "mobilebackup2" && request.request == "Backup";
    }
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(backups, 0u);
}

TEST_F(JobFrameTest, AFolderThatCantBeWrittenIsRefusedBeforeAnyJob) {
    RecordingUi ui;
    testing_support::TempDir target;
    JobFrame& frame = *Start();
    Plug("");
    ASSERT_TRUE(Pump([this] { return DeviceCount() == 1; }));
    Devices()->SelectItem(DeviceNode());
    // A folder nobody may write to, even the superuser, and one below a plain file.
    ASSERT_TRUE(testing_support::WriteBytes(target / "file", "x"));
    const struct {
        wxString folder;
        wxString message;
    } cases[] = {
        {"/proc/sys", "Have no write permission on this folder, please select another one."},
        {target / "file/below", "Folder does not exists and can't be create, please select an exist folder."},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        frame.onDialog = [&](wxDialog& dialog) {
            dynamic_cast<CDlgBackupOption&>(dialog).m_folder = c.folder;
            return wxID_OK;
        };
        Command(GUIFrame::ID_BACKUP);
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{c.message});
        EXPECT_EQ(frame.m_progressDialog, nullptr);
    }
    // The backup side shown: nothing happens.
    frame.dialogs.clear();
    frame.m_panelDeviceSide->Hide();
    Command(GUIFrame::ID_BACKUP);
    EXPECT_TRUE(frame.dialogs.empty());
}

namespace {

// The files below folder that a run leaves only while it writes (parts, waiting statuses).
std::vector<wxString> LeftOverParts(const wxString& folder) {
    std::vector<wxString> found;
    wxArrayString files;
    if (wxDir::Exists(folder)) wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    for (const wxString& file : files)
        if (file.Contains(".morvath-")) found.push_back(file);
    return found;
}

// The device's new backup in source, uploaded as a device sends it, until the device dies
// halfway through the second stored file; the index and Manifest.plist came before it.
std::string DyingUploadScenario(const wxString& source) {
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    spec.productVersion = "16.5";
    std::string reason;
    EXPECT_TRUE(testing_support::WriteBackupFixture(source, spec, &reason)) << reason;
    std::vector<wxString> stored;
    wxArrayString files;
    wxDir::GetAllFiles(source, &files);
    for (const wxString& file : files) {
        const wxString relative = file.Mid(source.length() + 1);
        if (relative.length() == 43 && relative[2] == '/') stored.push_back(relative);
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_GE(stored.size(), 2u);
    auto entry = [&](const wxString& relative, const std::string& more = "") {
        return R"({"name": "%UDID%/)" + relative.ToStdString() + R"(", "path": )" +
               testing_support::JsonString((source + "/" + relative).ToStdString()) + more + "}";
    };
    std::string steps = "[";
    for (const wxString& file : stored)
        steps += R"({"message": ["DLMessageCreateDirectory", "%UDID%/)" + file.Left(2).ToStdString() + R"("]}, )";
    steps += R"({"upload": {"files": [)" + entry("Manifest.db") + ", " + entry("Manifest.plist") + ", " +
             entry(stored[0]) + "]}}, ";
    steps += R"({"upload": {"files": [)" + entry(stored[1], R"(, "kill_at": 3)") + "]}}]";
    return R"("mobilebackup2": {"scenarios": {"Backup": )" + steps + "}}";
}

}  // namespace

TEST_F(JobFrameTest, ABackupCutShortByADyingDeviceIsNeverShownAsComplete) {
    const wxString lost = "The connection to the device was lost.";
    const struct {
        const char* name;
        bool earlier;     // a finished backup of the device is there already (incremental)
        bool remove;      // the answer to the offer to remove a failed first backup
    } cases[] = {{"full, kept", false, false}, {"full, removed", false, true}, {"incremental", true, false}};
    // UDIDs of the form newer devices report: only such names may become folders.
    auto udidOf = [](const auto& c) {
        return std::string("00008101-00000000DEAD00") + (c.earlier ? "1C" : c.remove ? "F2" : "F1");
    };
    for (const auto& c : cases)
        if (c.earlier) WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb), udidOf(c));
    JobFrame& frame = *Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        testing_support::TempDir source, parent;
        const std::string udid = udidOf(c);
        const wxString folder = (c.earlier ? BackupRoot() : parent.Path()) + "/" + udid;
        // A simulator of its own: it dies with the device.
        testing_support::DeviceSimulator dying;
        ASSERT_TRUE(dying.Ok()) << dying.Error();
        std::string extra = DyingUploadScenario(source.Path());
        for (size_t at; (at = extra.find("%UDID%")) != std::string::npos;) extra.replace(at, 6, udid);
        ASSERT_TRUE(dying.Plug(testing_support::MakeDeviceScript(udid, extra, "16.5"))) << dying.Error();

        ui.answers = c.earlier ? std::deque<int>{wxYES, wxOK, wxOK} : std::deque<int>{wxOK, c.remove ? wxYES : wxNO};
        ASSERT_TRUE(frame.DoBackup(wxString::FromUTF8(udid), c.earlier ? BackupRoot() : parent.Path()));
        ASSERT_TRUE(WaitForJob());
        const std::vector<wxString> texts = ui.Texts();
        size_t at = c.earlier ? 1 : 0;  // after the incremental notice
        ASSERT_GT(texts.size(), at + 1) << (texts.empty() ? wxString() : texts[0]);
        EXPECT_TRUE(texts[at].StartsWith(lost + "\n\nDetails: ERROR: ")) << texts[at];
        // No file of the device's is left cut, under its name or beside it.
        EXPECT_EQ(LeftOverParts(folder), std::vector<wxString>{});

        if (!c.earlier) {
            EXPECT_TRUE(texts[at + 1].StartsWith("The backup was not finished. What it stored so far, ")) << texts[at + 1];
            EXPECT_NE(texts[at + 1].Find("in 5 files, is still in:\n" + folder + "\n"), wxNOT_FOUND) << texts[at + 1];
            EXPECT_EQ(ui.messages[at + 1].caption, "Back Up");
            if (c.remove) {
                EXPECT_FALSE(wxFileName::Exists(folder, wxFILE_EXISTS_NO_FOLLOW | wxFILE_EXISTS_ANY));
                continue;
            }
            // Loaded later by the user, the loader says the backup is incomplete.
            ui.messages.clear();
            ASSERT_TRUE(frame.LoadBackupIntoTree(folder, wxTreeItemId()));
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_TRUE(ui.messages[0].text.StartsWith("Found a backup in:\n" + folder +
                                                       "\nBut the backup is incomplete, you might be not able to "
                                                       "restore it to your device."))
                << ui.messages[0].text;
            // The message only: none of the Status.plist it read.
            EXPECT_EQ(ui.messages[0].text.Find("<"), wxNOT_FOUND) << ui.messages[0].text;
        } else {
            // That message only: the reload doesn't add the loader's notice with the raw Status.plist.
            EXPECT_EQ(texts, (std::vector<wxString>{texts[0], texts[1],
                                                    "The backup in:\n" + folder +
                                                        "\nwas not finished. Part of it is new and part of it is "
                                                        "from the backup before, so it is marked as incomplete until "
                                                        "a backup of this device into it succeeds."}));
        }
        // Its summary page says so.
        const wxTreeItemId node = frame.FindBackupItem(folder);
        ASSERT_TRUE(node.IsOk());
        Tree()->SelectItem(node);
        ASSERT_NE(frame.m_currentBackup, nullptr);
        EXPECT_EQ(frame.m_currentBackup->m_runState, CBackupDeviceInfo::RunState::Unfinished);
        wxString summary = frame.m_backupSummaryHtml->ToText();
        EXPECT_TRUE(summary.Trim(false).StartsWith("This backup is incomplete: its last backup did not finish.\n"))
            << summary;
    }
}

namespace {

// A device that uploads one small stored file after another, pausing between them, for as long
// as the test needs a backup under way.
std::string SlowUploadScenario(int files) {
    std::string steps;
    for (int i = 0; i < files; ++i) {
        const std::string id = testing_support::HexFileId("HomeDomain", "Library/part" + std::to_string(i));
        const std::string name = "%UDID%/" + id.substr(0, 2) + "/" + id;
        if (!steps.empty()) steps += ", ";
        steps += R"({"message": ["DLMessageCreateDirectory", "%UDID%/)" + id.substr(0, 2) + R"("]}, )";
        steps += R"({"upload": {"files": [{"name": ")" + name + R"(", "data": "part )" + std::to_string(i) +
                 R"("}], "progress": 5.0}}, {"sleep": 0.3})";
    }
    return R"("mobilebackup2": {"scenarios": {"Backup": [)" + steps + "]}}";
}

size_t StoredFilesIn(const wxString& folder) {
    wxArrayString files;
    if (wxDir::Exists(folder)) wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    return size_t(std::count_if(files.begin(), files.end(), [&folder](const wxString& file) {
        const wxString relative = file.Mid(folder.length() + 1);
        return relative.length() == 43 && relative[2] == '/';
    }));
}

}  // namespace

// The program told to end (a termination signal, a logout) while a device is backed up: the
// window stays until the job has stopped, so the folder is never left with only Info.plist and
// Status.plist. A first backup's leftovers go; an existing backup stays marked unfinished and
// loads later with that notice.
TEST_F(JobFrameTest, QuittingDuringABackupStopsTheJobBeforeTheWindowGoes) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "incremental" : "first");
        JobFrame& frame = *Start();
        RecordingUi ui;
        ui.answers = {wxYES};  // the incremental notice
        testing_support::TempDir parent;
        const std::string udid = Plug(SlowUploadScenario(60));
        if (earlier) WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb), udid);
        const wxString base = earlier ? BackupRoot() : parent.Path();
        const wxString folder = base + "/" + udid;
        ASSERT_TRUE(frame.DoBackup(wxString::FromUTF8(udid), base));
        const size_t before = StoredFilesIn(folder);
        ASSERT_TRUE(Pump([&] { return StoredFilesIn(folder) > before; }, 30000));

        // What the application does on the signal.
        ui::SetQuitting();
        frame.Close(true);
        EXPECT_FALSE(frame.destroyRequested);  // not while the job still writes
        // Far sooner than the device would finish on its own.
        EXPECT_TRUE(Pump([&] { return frame.destroyRequested; }, 8000));
        EXPECT_FALSE(frame.m_jobRunning);
        ui::SetQuitting(false);
        EngineRequestStop(false);

        if (!earlier) {
            EXPECT_FALSE(wxFileName::Exists(folder, wxFILE_EXISTS_NO_FOLLOW | wxFILE_EXISTS_ANY));
        } else {
            ui.messages.clear();
            CBackupInfo list;
            list.m_progressDialog = nullptr;
            ASSERT_EQ(list.LoadBackupFolder(folder), 0);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_TRUE(
                ui.messages[0].text.StartsWith("Found a backup in:\n" + folder + "\nBut the backup is incomplete"))
                << ui.messages[0].text;
            EXPECT_EQ(list.m_backups[0]->m_runState, CBackupDeviceInfo::RunState::Unfinished);
        }
        for (auto& plugged : m_plugged) Simulator().Unplug(plugged);
        m_plugged.clear();
        delete m_frame;
        m_frame = nullptr;
        wxGetApp().m_frame = nullptr;
    }
}

// The window's close box clicked while a load waits for a password (the prompt over a frame it
// disables, as the toolkit's dialogs do): the load stops and leaves that backup out, and the
// window closes once the load has returned, instead of the click being dropped.
TEST_F(JobFrameTest, ClosingTheWindowDuringALoadStopsTheLoadAndCloses) {
    testing_support::BackupFixtureSpec old = testing_support::SampleSpec(testing_support::BackupLayout::PerFile);
    old.password = "secret";
    const wxString folder = WriteBackup(old, "old");
    class ClosingUi : public RecordingUi {
    public:
        bool AskPassword(const wxString& message, const wxString& caption, wxWindow* parent,
                         wxString& password) override {
            wxWindow* frame = wxGetApp().m_frame;
            frame->Disable();
            gboolean handled = FALSE;
            g_signal_emit_by_name(frame->GetHandle(), "delete-event", nullptr, &handled);
            frame->Enable();
            return RecordingUi::AskPassword(message, caption, parent, password);
        }
    } ui;
    ui.passwords = {wxString("secret")};
    JobFrame& frame = *Start();
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    for (const auto& backup : frame.m_backupInfo.m_backups) EXPECT_NE(backup->m_folder, folder);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_TRUE(Pump([&] { return frame.destroyRequested; }, 5000));
}
