// The messages view's import from another loaded backup: the choice of the source, the selection
// dialog, the merge written back into the backup at once with its attachment files, and the
// result the user is told; a second import of the same source adds nothing.

#include "views/MessageView.h"

#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "controls/QuitGate.h"
#include "platform/AppServices.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestFiles.h"
#include "tools/MessageImport.h"
#include "tools/MessageSelectDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/timer.h>

using namespace testing_support;

namespace {

const wxString kSmsKey = "HomeDomain/Library/SMS/sms.db";
const wxString kMerged =
    "8 message(s) and 1 attachments merged to this backup.\nNow you can do a full restore with 'Remove items from "
    "device that will not be restored.' option checked to restore it to your device.";

class MessageImport : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "messages");
        m_view = new CMessageView(m_frame);
        m_frame->Show();
        TestApp().m_backupList = &m_list;
        m_previousImporter = SetMessageImporter(ImportMessagesFromOtherBackup);
        // The dialog as a user who takes everything: OK.
        m_previousRunner = SetMessageSelectRunner([this](CMessageSelectDialog& dialog) {
            ++m_dialogsShown;
            if (!m_acceptDialog) return int(wxID_CANCEL);
            dialog.WriteBackChecks();
            return int(wxID_OK);
        });
    }
    void TearDown() override {
        SetMessageSelectRunner(m_previousRunner);
        SetMessageImporter(m_previousImporter);
        TestApp().m_backupList = nullptr;
        m_view->PanelBase::Close();
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    CBackupDeviceInfo* AddBackup(const wxString& name, int ios) {
        auto backup = WriteMessagesBackup(m_dir / name, ios);
        EXPECT_TRUE(backup);
        if (!backup) return nullptr;
        // Fixture files are "now": an hour back, so the store sees the merged copy as newer.
        const wxDateTime hourAgo = wxDateTime::Now() - wxTimeSpan::Hour();
        for (const auto& entry : backup->m_files)
            if (!entry->IsFolder()) wxFileName(entry->DataPath()).SetTimes(nullptr, &hourAgo, nullptr);
        backup->m_displayName = name;
        m_list.m_backups.push_back(std::move(backup));
        return m_list.m_backups.back().get();
    }
    void Open(CBackupDeviceInfo* backup) { ASSERT_TRUE(m_view->Open(backup, "", kSmsKey)); }
    // Runs sql on the backup's stored sms.db, which then looks an hour old again; its path.
    wxString AlterStored(CBackupDeviceInfo& backup, const std::string& sql) {
        const wxString stored = backup.m_files[size_t(backup.FindEntry(kSmsKey))]->DataPath();
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect(sys.argv[1])\n"
                            "c.executescript(sys.argv[2])\n"
                            "c.commit()",
                            {stored.utf8_string(), sql}),
                  0);
        const wxDateTime hourAgo = wxDateTime::Now() - wxTimeSpan::Hour();
        wxFileName(stored).SetTimes(nullptr, &hourAgo, nullptr);
        return stored;
    }
    std::string Stored(CBackupDeviceInfo& backup, const std::string& sql) {
        const int64_t sms = backup.FindEntry(kSmsKey);
        EXPECT_GE(sms, 0);
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "print(';'.join(str(r[0]) for r in c.execute(sys.argv[2])))",
                            {backup.m_files[size_t(sms)]->DataPath().utf8_string(), sql}, &out),
                  0);
        return out.substr(0, out.find_last_not_of('\n') + 1);
    }

    TempDir m_dir;
    CBackupInfo m_list;
    wxFrame* m_frame = nullptr;
    CMessageView* m_view = nullptr;
    MessageSelectRunner m_previousRunner;
    MessageImporter m_previousImporter;
    bool m_acceptDialog = true;
    int m_dialogsShown = 0;
};

}  // namespace

TEST_F(MessageImport, WithoutAnotherBackupThereIsNothingToImport) {
    RecordingUi ui;
    CBackupDeviceInfo* only = AddBackup("only", 12);
    Open(only);
    m_view->ImportFromOtherBackup();
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"No other backup found."});
    EXPECT_EQ(m_dialogsShown, 0);
}

TEST_F(MessageImport, ChosenMessagesReachTheBackupAndASecondImportAddsNothing) {
    RecordingUi ui;
    CBackupDeviceInfo* target = AddBackup("target", 12);
    AddBackup("another", 9);
    CBackupDeviceInfo* source = AddBackup("eve", 5);
    Open(target);
    m_view->SearchControl()->ChangeValue("Dinner");
    const std::string before = Stored(*target, "select count(*) from message");
    ui.oneChoiceAnswers.push_back(1);
    // The picture's file is in the target already: the conflict is answered No, which keeps it.
    ui.conflictAnswers.push_back({ui::ConflictNo, false});

    m_view->ImportFromOtherBackup();
    ASSERT_EQ(ui.oneChoicesShown.size(), 1u);
    EXPECT_EQ(ui.oneChoicesShown[0].size(), 2u);
    EXPECT_TRUE(ui.oneChoicesShown[0][1].StartsWith("eve ("));
    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{kMerged});
    EXPECT_EQ(ui.busyTexts, (std::vector<wxString>{"Loading messages from source backup, please wait...",
                                                   "Loading messages from target backup, please wait...",
                                                   "Merging messages from source backup to target backup, please wait...",
                                                   "Re-sort messages, please wait...",
                                                   "Importing attachments from source backup to target backup, please "
                                                   "wait..."}));
    // Written back at once: the stored file holds the merged messages in date order.
    EXPECT_EQ(Stored(*target, "select count(*) from message"), std::to_string(std::stoi(before) + 8));
    EXPECT_EQ(Stored(*target, "pragma integrity_check"), "ok");
    EXPECT_EQ(Stored(*target, "select count(*) from (select ROWID, date, lag(date) over (order by ROWID) as previous "
                              "from message) where date < previous"),
              "0");
    EXPECT_EQ(Stored(*target, "select count(*) from chat where chat_identifier='chat736251904'"), "1");
    EXPECT_EQ(Stored(*target, "select count(*) from message_attachment_join where message_id not in (select ROWID from "
                              "message) or attachment_id not in (select ROWID from attachment)"),
              "0");
    EXPECT_FALSE(m_view->m_modified);
    // The list came back with the search the control shows: both dinner conversations.
    EXPECT_EQ(m_view->SearchControl()->GetValue(), "Dinner");
    EXPECT_EQ(m_view->ChatList()->GetItemCount(), 2);
    EXPECT_EQ(source->FindEntry(kSmsKey) >= 0, true);

    // The same source again, now the only other backup: no choice, and every message is known.
    m_list.m_backups.erase(m_list.m_backups.begin() + 1);
    ui.messages.clear();
    ui.oneChoicesShown.clear();
    m_view->ImportFromOtherBackup();
    EXPECT_TRUE(ui.oneChoicesShown.empty());
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"No message merged."});
    EXPECT_EQ(Stored(*target, "select count(*) from message"), std::to_string(std::stoi(before) + 8));
}

TEST_F(MessageImport, ACancelledChoiceChangesNothing) {
    RecordingUi ui;
    CBackupDeviceInfo* target = AddBackup("target", 12);
    AddBackup("eve", 5);
    Open(target);
    const std::string before = ReadBytes(target->m_files[size_t(target->FindEntry(kSmsKey))]->DataPath());
    m_acceptDialog = false;
    m_view->ImportFromOtherBackup();
    EXPECT_EQ(m_dialogsShown, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ReadBytes(target->m_files[size_t(target->FindEntry(kSmsKey))]->DataPath()), before);
}

TEST_F(MessageImport, AnOldOrEncryptedTargetIsRefusedBeforeAnything) {
    RecordingUi ui;
    CBackupDeviceInfo* old = AddBackup("old", 5);
    AddBackup("new", 12);
    Open(old);
    m_view->ImportFromOtherBackup();
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Messages can be imported only into a backup of iOS 6 or later; this "
                                                "backup is of iOS 5."});
    ui.messages.clear();
    old->m_encrypted = true;
    m_view->ImportFromOtherBackup();
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't modify an encrypted backup."});
    old->m_encrypted = false;
    EXPECT_EQ(m_dialogsShown, 0);
}

TEST_F(MessageImport, TheFilesOwnTriggersMarkNoAttachmentOfTheTarget) {
    RecordingUi ui;
    CBackupDeviceInfo* target = AddBackup("target", 12);
    AddBackup("eve", 5);
    // A trigger of the file that names the target's attachments while the re-sort moves rows.
    AlterStored(*target, "CREATE TRIGGER moved AFTER UPDATE ON message_attachment_join BEGIN SELECT "
                         "delete_attachment_path((SELECT filename FROM attachment WHERE ROWID=new.attachment_id)); END");
    Open(target);
    ui.conflictAnswers.push_back({ui::ConflictNo, false});
    m_view->ImportFromOtherBackup();
    ASSERT_EQ(ui.Texts(), std::vector<wxString>{kMerged});
    for (const auto& entry : target->m_files) EXPECT_FALSE(entry->MarkedForRemoval()) << entry->FileIndexKey();

    // A delete after the import commits its own marks only.
    CCommonSortListCtrl* list = m_view->ChatList();
    long bank = -1;
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetCellText(row, 0) == "12345") bank = row;
    ASSERT_GE(bank, 0);
    list->SetItemState(bank, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxCommandEvent remove(wxEVT_TOOL, wxID_DELETE);
    m_view->GetEventHandler()->ProcessEvent(remove);
    ASSERT_TRUE(m_view->SaveChanges());
    EXPECT_GE(target->FindEntry(kSamplePictureKey), 0);
}

TEST_F(MessageImport, AFilesTriggerCanWriteNoMoreThanTheMergeItself) {
    RecordingUi ui;
    CBackupDeviceInfo* target = AddBackup("target", 12);
    AddBackup("eve", 5);
    // Each new message makes the file write 1 MB blobs without end.
    const wxString stored = AlterStored(*target, "CREATE TABLE ballast (b BLOB);"
                                                 "CREATE TRIGGER fill AFTER INSERT ON message BEGIN INSERT INTO ballast "
                                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) "
                                                 "SELECT randomblob(1048576) FROM n; END");
    const std::string before = ReadBytes(stored);
    Open(target);
    const auto start = std::chrono::steady_clock::now();
    m_view->ImportFromOtherBackup();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Database Error");
    EXPECT_TRUE(ui.messages[0].text.Contains("full")) << ui.messages[0].text;
    EXPECT_EQ(ReadBytes(stored), before);
    // The view's working copy and its log stayed within the merge's bound.
    uint64_t written = 0;
    const wxString copy = m_view->m_tempPath;
    for (const wxString& path : {copy, copy + "-wal", copy + "-journal"})
        if (wxFileExists(path)) written += wxFileName::GetSize(path).GetValue();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, uint64_t(200) << 20);
}

// A quit asked while a step's busy indicator paints (the toolkit yields there, and the idle time
// of the yield used to close the window under the import) closes only once the import has
// returned: asked before the merge, the import stops with the backup unchanged; from the merge
// on it ends whole, attachment included.
TEST_F(MessageImport, AQuitInsideAnyBusyStepClosesOnlyOnceTheImportHasReturned) {
    const std::vector<wxString> steps = {"Loading messages from source backup, please wait...",
                                         "Loading messages from target backup, please wait...",
                                         "Merging messages from source backup to target backup, please wait...",
                                         "Re-sort messages, please wait...",
                                         "Importing attachments from source backup to target backup, please wait..."};
    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(steps[step]);
        RecordingUi ui;
        m_list.m_backups.clear();
        CBackupDeviceInfo* target = AddBackup(wxString::Format("target%zu", step), 12);
        AddBackup(wxString::Format("eve%zu", step), 5);
        Open(target);
        const std::string before = Stored(*target, "select count(*) from message");
        ui.conflictAnswers.push_back({ui::ConflictNo, false});
        const int dialogsBefore = m_dialogsShown;

        wxGUIEventLoop loop;
        bool importRunning = false;
        bool closedInside = false;
        int closes = 0;
        {
            QuitGate gate([&] {
                ++closes;
                closedInside = closedInside || importRunning;
                loop.Exit();
            });
            ui.onBusy = [&](const wxString& text) {
                if (text != steps[step]) return;
                gate.RequestQuit();
                wxTheApp->Yield(true);  // as the toolkit's busy indicator does
            };
            wxTimer guard;
            guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
            guard.StartOnce(20000);
            wxTheApp->CallAfter([&] {
                const QuitGate::HandlerScope handler;
                importRunning = true;
                m_view->ImportFromOtherBackup();
                importRunning = false;
            });
            loop.Run();
        }
        ui::SetQuitting(false);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(closedInside);
        const bool merged = step >= 2;
        EXPECT_EQ(ui.busyTexts.size(), merged ? steps.size() : step + 1);
        EXPECT_EQ(Stored(*target, "select count(*) from message"),
                  merged ? std::to_string(std::stoi(before) + 8) : before);
        EXPECT_EQ(Stored(*target, "select count(*) from message_attachment_join where message_id not in (select ROWID "
                                  "from message) or attachment_id not in (select ROWID from attachment)"),
                  "0");
        // Stopped at once after the source's load: not even the selection was shown.
        EXPECT_EQ(m_dialogsShown - dialogsBefore, step == 0 ? 0 : 1);
        EXPECT_EQ(ui.Texts(), merged ? std::vector<wxString>{kMerged} : std::vector<wxString>{});
    }
}
