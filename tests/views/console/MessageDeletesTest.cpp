#include "views/MessageDeletes.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/views/SmsTesting.h"
#include "views/ConversationList.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>

#include <set>

using namespace testing_support;

namespace {

// A sample backup's sms.db copy, open with the program's functions, and its conversations.
class Deletes : public testing::Test, protected sms_testing::SampleSms {
protected:
    void Open(int iosVersion) {
        SampleSms::Open(m_dir / "backup", iosVersion);
        for (size_t i = 0; i < conversations.size(); ++i) m_refs.push_back(Ref(i));
    }
    // The answer of a query on the copy, read by Python's sqlite3 beside the idle connection.
    std::string Sqlite(const std::string& sql) {
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect(sys.argv[1])\n"
                            "print(';'.join(str(r[0]) for r in c.execute(sys.argv[2])))",
                            {copy.utf8_string(), sql}, &out),
                  0);
        return out.substr(0, out.find_last_not_of('\n') + 1);
    }
    std::set<wxString> Marked() const {
        std::set<wxString> keys;
        for (const auto& entry : backup->m_files)
            if (entry->MarkedForRemoval()) keys.insert(entry->FileIndexKey());
        return keys;
    }
    std::vector<int32_t> MessageIds(size_t conversation) {
        std::vector<int32_t> ids;
        for (const MessageRow& row : ReadMessages(db, version, m_refs.at(conversation), "", false))
            ids.push_back(row.rowId);
        return ids;
    }

    TempDir m_dir;
    std::vector<ConversationRef> m_refs;
};

const wxString kPicture = kSamplePictureKey;
const wxString kPreview = wxString(kSamplePictureKey).BeforeLast('.') + "-preview-right.jpg";

}  // namespace

TEST_F(Deletes, ConversationsOfGenerationC) {
    Open(9);
    ASSERT_EQ(m_refs.size(), 4u);  // Ben (picture), Clo, group, bank
    DeleteConversations(db, version, {m_refs[0], m_refs[2]}, marks);
    EXPECT_TRUE(marks.m_deleted);
    EXPECT_EQ(Marked(), (std::set<wxString>{kPicture, kPreview}));
    EXPECT_EQ(Sqlite("select chat_identifier from chat order by ROWID"), "chloe@example.com;12345");
    EXPECT_EQ(Sqlite("select count(*) from message"), "4");
    EXPECT_EQ(Sqlite("select count(*) from chat_message_join"), "4");
    EXPECT_EQ(Sqlite("select count(*) from attachment"), "1");  // Clo's picture stays
    // The file's triggers took the handles nobody else uses.
    EXPECT_EQ(Sqlite("select id from handle order by ROWID"), "chloe@example.com;12345");
}

TEST_F(Deletes, MessagesOfGenerationC) {
    Open(12);
    const std::vector<int32_t> chloe = MessageIds(1);
    ASSERT_EQ(chloe.size(), 3u);
    EXPECT_FALSE(DeleteMessage(db, version, m_refs[1], chloe[0], marks));  // the picture without preview
    EXPECT_EQ(Marked(), std::set<wxString>{"MediaDomain/Library/SMS/Attachments/0c/12/5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580/IMG_0002.JPG"});
    const std::vector<int32_t> bank = MessageIds(3);
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_TRUE(DeleteMessage(db, version, m_refs[3], bank[0], marks));  // its chat goes with it
    EXPECT_EQ(Sqlite("select count(*) from chat where chat_identifier='12345'"), "0");
    EXPECT_EQ(Sqlite("select count(*) from message where text like '%482910%'"), "0");
    EXPECT_EQ(Sqlite("select count(*) from chat_message_join where chat_id=2"), "2");
    EXPECT_EQ(Sqlite("select count(*) from attachment"), "1");
}

TEST_F(Deletes, ConversationsAndMessagesOfGenerationA) {
    Open(4);
    ASSERT_EQ(m_refs.size(), 3u);  // Ben (MMS picture), group, bank
    DeleteConversations(db, version, {m_refs[0], m_refs[1]}, marks);
    EXPECT_EQ(Sqlite("select address from group_member"), "12345");
    EXPECT_EQ(Sqlite("select count(*) from message"), "1");
    EXPECT_EQ(Sqlite("select count(*) from msg_pieces"), "0");  // the file's trigger took the parts
    EXPECT_TRUE(Marked().empty());
}

// A single delete that leaves groups without a newest message removes the members of all of them.
TEST_F(Deletes, SingleDeleteOfGenerationARemovesEveryEmptiedGroup) {
    SmsDbBuilder sms(4);
    sms.AddGroup(0, {"+447700900111"});  // a group the device left without messages
    const int64_t one = sms.AddGroup(0, {"+447700900222"});
    const int64_t kept = sms.AddGroup(0, {"+447700900333"});
    const int64_t only = sms.AddSms({one, "+447700900222", 1261299600, "bye", 2, 1});
    sms.AddSms({kept, "+447700900333", 1261299700, "stay", 2, 1});
    copy = m_dir / "sms.db";
    ASSERT_TRUE(WriteBytes(copy, sms.Bytes()));
    OpenDeviceDatabase(db, copy);
    RegisterSmsDbFunctions(db, 4, nullptr, read, marks);
    EXPECT_FALSE(DeleteMessage(db, 4, {int32_t(one), false, false}, int32_t(only), marks));
    EXPECT_EQ(Sqlite("select address from group_member"), "+447700900333");
    EXPECT_EQ(Sqlite("select ROWID from msg_group"), std::to_string(kept));
}

TEST_F(Deletes, IMessagesOfGenerationB) {
    Open(5);
    ASSERT_EQ(m_refs.size(), 4u);  // Ben, bank (SMS), Clo, group (iMessage)
    const std::vector<int32_t> clo = MessageIds(2);
    ASSERT_EQ(clo.size(), 3u);
    // The picture message: its attachment row goes, its file and preview are marked.
    EXPECT_FALSE(DeleteMessage(db, version, m_refs[2], clo[1], marks));
    EXPECT_EQ(Marked(), (std::set<wxString>{kPicture, kPreview}));
    EXPECT_EQ(Sqlite("select count(*) from madrid_attachment"), "0");
    // The group: its messages by room name, then its chat; the one-person chat stays.
    DeleteConversations(db, version, {m_refs[3]}, marks);
    EXPECT_EQ(Sqlite("select chat_identifier from madrid_chat"), "chloe@example.com");
    EXPECT_EQ(Sqlite("select count(*) from message where madrid_roomname is not null"), "0");
    // The last messages of the one-person chat take its madrid_chat row with them.
    for (int32_t id : MessageIds(2)) DeleteMessage(db, version, m_refs[2], id, marks);
    EXPECT_EQ(Sqlite("select count(*) from madrid_chat"), "0");
    EXPECT_EQ(Sqlite("select count(*) from message where is_madrid=0"), "3");  // the SMS stay
}

// An SMS and an iMessage conversation in one delete; the iMessage one takes its attachment along.
TEST_F(Deletes, ConversationsOfGenerationB) {
    Open(5);
    DeleteConversations(db, version, {m_refs[0], m_refs[2]}, marks);
    EXPECT_EQ(Marked(), (std::set<wxString>{kPicture, kPreview}));
    EXPECT_EQ(Sqlite("select address from group_member"), "12345");
    EXPECT_EQ(Sqlite("select chat_identifier from madrid_chat"), "chat736251904");
    EXPECT_EQ(Sqlite("select count(*) from madrid_attachment"), "0");
    EXPECT_EQ(Sqlite("select count(*) from message"), "3");  // the bank's SMS and the group's two
}

TEST_F(Deletes, AFailingStatementRollsBackAndMarksNothing) {
    Open(9);
    db.ExecuteUpdate("CREATE TRIGGER refuse BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(DeleteConversations(db, version, {m_refs[0]}, marks), wxSQLite3Exception);
    EXPECT_FALSE(marks.m_deleted);
    EXPECT_FALSE(marks.HasPendingMarks());
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(db.GetAutoCommit());  // no transaction left open
    EXPECT_EQ(Sqlite("select count(*) from attachment"), "2");
    EXPECT_EQ(Sqlite("select count(*) from message_attachment_join"), "2");
    EXPECT_EQ(Sqlite("select count(*) from chat"), "4");
}
