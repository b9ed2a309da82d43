// Deletes and exports through the messages page: the change reaches the backup at the save, the
// attachment files that went with it leave the backup, an encrypted backup is never changed, and
// the exported files read back with readers nobody here wrote.

#include "views/MessageView.h"

#include "backup/BackupRecords.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>

using namespace testing_support;

namespace {

// Drives a CMessageView on sample backups: selects conversations or messages, sends the delete and
// export commands, then checks the lists, the view's flags and the resulting files. Deletes go to
// the view's own database first, while Stored() reads the sms.db inside the backup, so comparing
// the two shows what SaveChanges() has carried over. RecordingUi has to exist before a command
// runs, since it collects the message texts and supplies the passwords and file names.
const wxString kSmsKey = "HomeDomain/Library/SMS/sms.db";

class MessageEdits : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "messages");
        m_view = new CMessageView(m_frame);
        m_frame->Show();
    }
    void TearDown() override {
        // The qualified name runs PanelBase's own Close, not an override. It comes first, while
        // m_backup, which the view was opened on, still exists; the frame then takes the view, its
        // child, down with it.
        m_view->PanelBase::Close();
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    void OpenBackup(std::unique_ptr<CBackupDeviceInfo> backup) {
        m_backup = std::move(backup);
        ASSERT_TRUE(m_backup);
        // Fixture files are "now": an hour back, so the store sees the edited copy as newer.
        const wxDateTime hourAgo = wxDateTime::Now() - wxTimeSpan::Hour();
        for (const auto& entry : m_backup->m_files)
            if (!entry->IsFolder()) wxFileName(entry->DataPath()).SetTimes(nullptr, &hourAgo, nullptr);
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", kSmsKey));
    }
    // ProcessEvent handles the command before it returns, so a test can check the outcome on its
    // next line.
    void Command(int id) {
        wxCommandEvent event(wxEVT_TOOL, id);
        m_view->GetEventHandler()->ProcessEvent(event);
    }
    void SelectRows(std::initializer_list<long> rows) {
        CCommonSortListCtrl* list = m_view->ChatList();
        // Each row is cleared first, so exactly the given rows end up selected. The messages are
        // not loaded here: a test that needs them calls LoadSelectedConversation() itself.
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // A query on the sms.db the backup now stores, by Python's sqlite3.
    std::string Stored(const std::string& sql) {
        // Looked up at each call, because a save can drop entries from the backup. The query sees
        // the file read-only and returns the first column of each row, joined by semicolons.
        const int64_t sms = m_backup->FindEntry(kSmsKey);
        EXPECT_GE(sms, 0);
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "print(';'.join(str(r[0]) for r in c.execute(sys.argv[2])))",
                            {m_backup->m_files[size_t(sms)]->DataPath().utf8_string(), sql}, &out),
                  0);
        // Cuts the line break print adds: "4\n" becomes "4". If there is nothing but line breaks,
        // find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty.
        return out.substr(0, out.find_last_not_of('\n') + 1);
    }

    TempDir m_dir;
    wxFrame* m_frame = nullptr;
    CMessageView* m_view = nullptr;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
};

// The preview lies beside the picture: a key ending in "X.JPG" gives one ending in
// "X-preview-right.jpg".
const wxString kPreview = wxString(kSamplePictureKey).BeforeLast('.') + "-preview-right.jpg";

}  // namespace

TEST_F(MessageEdits, DeletedConversationsAndTheirAttachmentsLeaveTheBackupAtTheSave) {
    RecordingUi ui;
    OpenBackup(WriteMessagesBackup(m_dir / "backup", 9));
    // The path has to be taken now: after the save the key is no longer found, yet the file itself
    // must be checked too.
    const wxString pictureData = m_backup->m_files[size_t(m_backup->FindEntry(kSamplePictureKey))]->DataPath();
    SelectRows({0, 2});  // Ben, with the picture, and the group
    Command(wxID_DELETE);
    // The text after << is evaluated only when the check fails, so messages[0] is not read from an
    // empty list.
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(m_view->ChatList()->GetItemCount(), 2);
    EXPECT_TRUE(m_view->m_modified);
    // Until the save the backup is untouched.
    EXPECT_EQ(Stored("select count(*) from chat"), "4");
    EXPECT_GE(m_backup->FindEntry(kSamplePictureKey), 0);

    ASSERT_TRUE(m_view->SaveChanges());
    EXPECT_EQ(Stored("select chat_identifier from chat order by ROWID"), "chloe@example.com;12345");
    // The same sample exports 11 messages in ExportsReadBack, so seven went with the two
    // conversations.
    EXPECT_EQ(Stored("select count(*) from message"), "4");
    EXPECT_EQ(m_backup->FindEntry(kSamplePictureKey), -1);
    EXPECT_EQ(m_backup->FindEntry(kPreview), -1);
    EXPECT_FALSE(wxFileName::FileExists(pictureData));
    // This attachment belongs to none of the deleted conversations, so it has to survive the
    // clean-up.
    EXPECT_GE(m_backup->FindEntry("MediaDomain/Library/SMS/Attachments/0c/12/5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580/IMG_0002.JPG"), 0);
}

TEST_F(MessageEdits, OneMessageAndTheLastOfAChat) {
    RecordingUi ui;
    OpenBackup(WriteMessagesBackup(m_dir / "backup", 12));
    SelectRows({0});
    m_view->LoadSelectedConversation();
    ASSERT_EQ(m_view->MessageList()->GetCount(), 4u);
    // The ids run parallel to the message list, so index 0 is the row selected next. They are
    // ROWIDs of the message table, which the last query of this test relies on.
    const int32_t newest = m_view->MessageIds()[0];
    m_view->MessageList()->SetSelection(0);
    Command(1027);
    EXPECT_EQ(m_view->MessageList()->GetCount(), 3u);
    EXPECT_EQ(m_view->MessageIds().size(), 3u);
    EXPECT_NE(m_view->MessageIds()[0], newest);
    // Column 1 of the conversation list holds the message count and follows the delete, from 4 to
    // 3.
    EXPECT_EQ(m_view->ChatList()->GetCellText(0, 1), "3");

    SelectRows({3});  // the bank: one message
    m_view->LoadSelectedConversation();
    m_view->MessageList()->SetSelection(0);
    Command(1027);
    EXPECT_EQ(m_view->ChatList()->GetItemCount(), 3);  // its chat went with it
    ASSERT_TRUE(m_view->SaveChanges());
    EXPECT_EQ(Stored("select count(*) from message where ROWID=" + std::to_string(newest)), "0");
    EXPECT_EQ(Stored("select count(*) from chat where chat_identifier='12345'"), "0");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MessageEdits, AFailedDeleteChangesNothing) {
    RecordingUi ui;
    OpenBackup(WriteMessagesBackup(m_dir / "backup", 9));
    // The trigger goes into the view's own database and makes SQLite abort once a chat row is
    // about to be deleted. Running it directly on m_db leaves m_modified false, so the flag
    // checked below reflects the command alone.
    m_view->m_db.ExecuteUpdate("CREATE TRIGGER refuse BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'refused'); END");
    SelectRows({0});
    Command(wxID_DELETE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.StartsWith("Database error:\n")) << ui.messages[0].text;
    EXPECT_EQ(m_view->ChatList()->GetItemCount(), 4);
    EXPECT_FALSE(m_view->m_modified);
    // A mark left behind by the failed delete would let a later save remove attachments of a
    // conversation that is still there.
    for (const auto& entry : m_backup->m_files) EXPECT_FALSE(entry->MarkedForRemoval()) << entry->FileIndexKey();
}

TEST_F(MessageEdits, AnEncryptedBackupIsNeverChanged) {
    RecordingUi ui;
    ui.passwords = {wxString("morvath")};
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.password = "morvath";
    AddSampleMessages(spec, 9);
    ASSERT_TRUE(WriteBackupFixture(m_dir / "encrypted", spec));
    OpenBackup(LoadBackupFolder(m_dir / "encrypted"));
    // Drops whatever opening the backup reported, so that the list compared below holds the two
    // refusals alone.
    ui.messages.clear();
    SelectRows({0});
    Command(wxID_DELETE);
    m_view->LoadSelectedConversation();
    m_view->MessageList()->SetSelection(0);
    Command(1027);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup.", "Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->ChatList()->GetItemCount(), 4);
    EXPECT_EQ(m_view->MessageList()->GetCount(), 4u);
    EXPECT_FALSE(m_view->m_modified);
}

TEST_F(MessageEdits, ExportsReadBack) {
    RecordingUi ui;
    OpenBackup(WriteMessagesBackup(m_dir / "backup", 9));
    const wxString csv = m_dir / "messages.csv", xls = m_dir / "messages.xls";
    // The names are handed out in order, one to each save dialog, so they must stand in the order
    // of the exports.
    ui.saveFiles = {csv, xls};
    m_view->Export(ExportCsv);
    m_view->Export(ExportXls);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"11 records exported.", "11 records exported."}));
    ASSERT_EQ(ui.saveDialogs.size(), 2u);
    EXPECT_EQ(ui.saveDialogs[0].defaultName, "messages.csv");
    EXPECT_EQ(ui.saveDialogs[1].defaultName, "messages.xls");

    std::string rows;
    EXPECT_EQ(RunPython("import csv,sys\n"
                        "r=list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                        "print(len(r), r[0], r[1][0], r[1][1])",
                        {csv.utf8_string()}, &rows),
              0);
    // Twelve rows are the header and the 11 records. In the Excel sheet rows count from 0, so the
    // last one there is 11.
    EXPECT_EQ(rows, "12 ['Address', 'Type', 'Date', 'Content'] Ben Carter[+447700900456] Outgoing\n");
    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, nullptr, &error)) << error;
    EXPECT_EQ(cells.back().row, 11);
    EXPECT_EQ(cells.front(), (XlsCell{"Messages", 0, 0, "Address"}));

    // One conversation as a page with its attachments beside it.
    SelectRows({0});
    m_view->LoadSelectedConversation();
    const wxString page = m_dir / "html/ben.html";
    // The page gets a folder of its own, made beforehand, so the attachments folder found beside
    // it can come only from this export.
    ASSERT_TRUE(wxFileName::Mkdir(m_dir / "html"));
    ui.saveFiles = {page};
    Command(1028);
    EXPECT_EQ(ui.saveDialogs.back().defaultName, "chat_with_Ben Carter[+447700900456].html");
    EXPECT_TRUE(wxFileName::FileExists(page));
    EXPECT_TRUE(wxFileName::DirExists(m_dir / "html/attachments"));
    EXPECT_EQ(ui.Texts().size(), 2u);  // a page export reports nothing
}
