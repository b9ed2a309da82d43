// Writing merged records into a target sms.db of each generation, re-sorting ROWIDs in date order
// with the join tables following, and copying the new attachments' files into the target backup;
// every result read back by Python's sqlite3 or from a fresh load of the backup.

#include "tools/SmsDb.h"

#include "backup/DeviceDatabase.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/tools/SmsModelTesting.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace testing_support;
using namespace sms_model_testing;

namespace {

constexpr int64_t kEpochMs = 978307200000;
const char* const kSmsKey = "HomeDomain/Library/SMS/sms.db";

// A target as the import has it: the backup, the view's copy of its sms.db open with the
// program's functions, and the model loaded through that connection.
struct Target {
    void Open(const wxString& folder, int ios, const std::string& sms, const std::vector<FixtureStoredFile>& files = {}) {
        backup = SmsBackup(folder, ios, sms, files);
        ASSERT_TRUE(backup);
        const int64_t entry = backup->FindEntry(kSmsKey);
        ASSERT_GE(entry, 0);
        copy = ExtractBackupDatabase(backup->m_files[size_t(entry)]->DataPath(), kSmsKey, backup.get());
        ASSERT_FALSE(copy.empty());
        OpenDeviceDatabase(db, copy);
        RegisterSmsDbFunctions(db, ios, backup.get(), read, marks);
        ASSERT_EQ(model.Load(backup.get(), &db), 0);
    }
    std::string Query(const std::string& sql) { return sms_model_testing::Query(copy, sql); }

    std::unique_ptr<CBackupDeviceInfo> backup;
    wxString copy;
    wxSQLite3Database db;
    SMSDbReadFunction read;
    DbDelAttachmentFunction marks;
    CSMSDb model;
};

// One conversation with Ben (handle 1), one message.
std::string SmallTarget(int ios, const std::string& extraSql = "") {
    SmsDbBuilder sms(ios);
    const int64_t ben = sms.AddHandle("+447700900456", "SMS");
    sms.AddMessage({sms.AddChat(45, "+447700900456", "SMS", {ben}), ben, "Are we still on?", sms.StoredDate(1473670800)});
    if (!extraSql.empty()) sms.Db().Exec(extraSql);
    return sms.Bytes();
}

SmsMessage Message(const std::string& guid, const std::string& text, int64_t date) {
    SmsMessage message;
    message.guid = guid;
    message.text = text;
    message.date = date;
    message.service = "SMS";
    return message;
}

// A source model in memory: Ben again (known to the target) and Chloe (new); his conversation
// gets one message, a new group conversation two, the second with a picture.
void FillSource(CSMSDb& source) {
    SmsHandle ben;
    ben.ROWID = 5;
    ben.id = "+447700900456";
    ben.service = "SMS";
    source.m_handles.Add(ben);
    SmsHandle chloe = ben;
    chloe.ROWID = 6;
    chloe.id = "chloe@example.com";
    chloe.service = "iMessage";
    source.m_handles.Add(chloe);

    SmsChat known;
    known.guid = "SMS;-;+447700900456";
    SmsMessage second = Message("SRC-1", "One second past 2001", kEpochMs + 1000);
    second.handle_id = 5;
    second.date_read = kEpochMs;  // a stored 0
    known.messages.Add(second);
    source.AddChat(known, false);

    SmsChat group;
    group.guid = "iMessage;+;chat9";
    group.style = 43;
    group.chat_identifier = group.room_name = "chat9";
    group.service_name = "iMessage";
    group.display_name = "Trip";
    group.group_id = "G-9";
    group.properties = std::string("\x01\x02", 2);
    group.handleIds = {5, 6, 0};
    SmsMessage first = Message("SRC-2", "Hello \xe2\x98\x83", kEpochMs + 2000000);
    first.handle_id = 6;
    first.date_read = kEpochMs + 2001000;
    first.subject = "Trip";
    first.attributedBody = "body";
    first.group_title = "Trip";
    first.item_type = 2;
    group.messages.Add(first);
    SmsMessage picture = Message("SRC-3", "\xef\xbf\xbc", kEpochMs);  // 2001-01-01 00:00:00: NULL
    picture.handle_id = 0;
    picture.is_from_me = true;
    picture.date_read = kEpochMs;  // not the row before's
    SmsAttachment image;
    image.guid = "AT-1";
    image.filename = "/var/mobile/Library/SMS/Attachments/a/b.jpg";
    image.mime_type = "image/jpeg";
    image.uti = "public.jpeg";
    image.transfer_name = "b.jpg";
    image.total_bytes = 9;
    image.user_info = "info";
    image.created_date = kEpochMs + 5000;
    image.backupKey = "MediaDomain/Library/SMS/Attachments/a/b.jpg";
    picture.attachments.Add(image);
    group.messages.Add(picture);
    source.AddChat(group, false);
}

// An sms.db of iOS 9 written to path, open as the import holds it, with a target model on it.
struct ResortTarget {
    ResortTarget(const wxString& path, const std::string& bytes, int ios = 9) {
        if (!WriteBytes(path, bytes)) return;
        OpenDeviceDatabase(connection, path);
        model.m_iosMajor = ios;
        model.m_pDatabase = &connection;
    }
    wxSQLite3Database connection;
    CSMSDb model;
};

class InsertNewInto : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(InsertNewInto, ExactlyTheNewRowsAndJoinsInTheVersionsColumns) {
    const int ios = GetParam();
    TempDir dir;
    RecordingUi ui;
    Target target;
    target.Open(dir / "target", ios, SmallTarget(ios));
    CSMSDb source;
    FillSource(source);
    ASSERT_EQ(target.model.Merge(source), 3);
    ASSERT_EQ(target.model.InsertNew(), 3);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    const bool ns = ios >= 11;
    const std::string one = ns ? "1000000000" : "1";
    // Message ROWIDs 2 to 4; the 2001 date and the stored 0 are NULL, the empty subject is "".
    EXPECT_EQ(target.Query("select ROWID,guid,handle_id,date,date_read,subject,attributedBody is null,text from "
                           "message where ROWID>1 order by ROWID"),
              "2|SRC-1|1|" + one + "|None||1|One second past 2001\n"
              "3|SRC-2|2|" + (ns ? "2000000000000" : "2000") + "|" + (ns ? "2001000000000" : "2001") +
                  "|Trip|0|Hello \xe2\x98\x83\n"
              "4|SRC-3|0|None|None||1|\xef\xbf\xbc");
    EXPECT_EQ(target.Query("select ROWID,id,service from handle order by ROWID"),
              "1|+447700900456|SMS\n2|chloe@example.com|iMessage");
    EXPECT_EQ(target.Query("select ROWID,guid,style,hex(properties) from chat order by ROWID"),
              "1|SMS;-;+447700900456|45|\n2|iMessage;+;chat9|43|0102");
    // Only the new chat's join rows, and only to handles that exist.
    EXPECT_EQ(target.Query("select chat_id,handle_id from chat_handle_join order by chat_id,handle_id"), "1|1\n2|1\n2|2");
    EXPECT_EQ(target.Query("select chat_id,message_id from chat_message_join order by message_id"),
              "1|1\n1|2\n2|3\n2|4");
    EXPECT_EQ(target.Query("select message_id,attachment_id from message_attachment_join"), "4|1");
    EXPECT_EQ(target.Query("select ROWID,guid,created_date,filename from attachment"),
              "1|AT-1|5|/var/mobile/Library/SMS/Attachments/a/b.jpg");
    if (ios >= 7) {
        EXPECT_EQ(target.Query("select display_name from chat where ROWID=2"), "Trip");
        EXPECT_EQ(target.Query("select transfer_name,total_bytes,user_info from attachment"), "b.jpg|9|b'info'");
    }
    if (ios >= 8) {
        EXPECT_EQ(target.Query("select group_id from chat where ROWID=2"), "G-9");
        EXPECT_EQ(target.Query("select group_title,item_type from message where ROWID=3"), "Trip|2");
    }
    EXPECT_EQ(target.Query("pragma integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Versions, InsertNewInto, testing::Values(6, 7, 8, 12));

// Rows are written several to a statement: each keeps its own values and joins, also where a
// picture splits a batch.
TEST(InsertNew, ManyMessagesKeepTheirOwnValuesAndJoins) {
    TempDir dir;
    RecordingUi ui;
    Target target;
    target.Open(dir / "target", 9, SmallTarget(9));
    CSMSDb source;
    SmsChat chat;
    chat.guid = "SMS;-;+447700900999";
    chat.style = 45;
    constexpr int kMessages = 47;
    for (int i = 0; i < kMessages; ++i) {
        SmsMessage message = Message("M-" + std::to_string(i), "text " + std::to_string(i), kEpochMs + (i + 1) * 1000);
        if (i % 10 == 3) {
            SmsAttachment picture;
            picture.guid = "A-" + std::to_string(i);
            picture.filename = "/var/mobile/Library/SMS/Attachments/p/" + std::to_string(i) + ".jpg";
            message.attachments.Add(picture);
        }
        chat.messages.Add(message);
    }
    source.AddChat(chat, false);
    ASSERT_EQ(target.model.Merge(source), kMessages);
    ASSERT_EQ(target.model.InsertNew(), kMessages);
    EXPECT_TRUE(ui.messages.empty());
    const std::string all = std::to_string(kMessages);
    EXPECT_EQ(target.Query("select count(*) from message where text = 'text ' || substr(guid, 3) and "
                           "date = cast(substr(guid, 3) as integer) + 1"),
              all);
    EXPECT_EQ(target.Query("select count(*) from message m join chat_message_join j on j.message_id = m.ROWID "
                           "join chat c on c.ROWID = j.chat_id where c.guid = 'SMS;-;+447700900999'"),
              all);
    EXPECT_EQ(target.Query("select group_concat(m.guid || '=' || a.guid, ' ') from message_attachment_join j join message m "
                           "on m.ROWID = j.message_id join attachment a on a.ROWID = j.attachment_id"),
              "M-3=A-3 M-13=A-13 M-23=A-23 M-33=A-33 M-43=A-43");
    EXPECT_EQ(target.Query("pragma integrity_check"), "ok");
}

TEST(InsertNew, AFailedInsertRollsTheWholeMergeBackAndCopiesNoFile) {
    // Refused by an insert trigger of the file's, or by a constraint on a table without any (the
    // rows then go in with OR ROLLBACK): either way nothing of the merge stays.
    struct Case {
        int ios;
        const char* extraSql;
        bool sameTexts;  // two of the new messages made to say the same
        const char* error;
    };
    const Case cases[] = {{9,
                           "CREATE TRIGGER refuse BEFORE INSERT ON message WHEN new.guid='SRC-3' BEGIN "
                           "SELECT RAISE(ABORT, 'refused by the file'); END",
                           false, "refused by the file"},
                          {13, "CREATE UNIQUE INDEX one_text ON message(text)", true, "UNIQUE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        RecordingUi ui;
        Target target;
        target.Open(dir / "target", c.ios, SmallTarget(c.ios, c.extraSql));
        const size_t entries = target.backup->m_files.size();
        CSMSDb source;
        FillSource(source);
        ASSERT_EQ(target.model.Merge(source), 3);
        int newOnes = 0;
        target.model.m_chats.ForEach([&](SmsChat& chat) {
            chat.messages.ForEach([&](SmsMessage& m) {
                if (c.sameTexts && m.isNew && newOnes++ < 2) m.text = "the same words";
            });
        });
        EXPECT_EQ(target.model.InsertNew(), -1);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Database Error");
        EXPECT_TRUE(ui.messages[0].text.Contains(c.error)) << ui.messages[0].text;
        for (const char* table : {"message", "chat", "chat_message_join", "handle"})
            EXPECT_EQ(target.Query(std::string("select count(*) from ") + table), "1") << table;
        EXPECT_EQ(target.model.CopyAttachments(), 0);
        EXPECT_EQ(target.backup->m_files.size(), entries);
    }
}

TEST(InsertNew, TheFilesInsertTriggersKeepTheirOwnConflictHandling) {
    // A trigger that leaves out what it finds there already: the merge goes in whole.
    TempDir dir;
    RecordingUi ui;
    Target target;
    target.Open(dir / "target", 13,
                SmallTarget(13, "CREATE TABLE seen (chat integer primary key);"
                                "INSERT INTO seen VALUES (1);"
                                "CREATE TRIGGER note_chat AFTER INSERT ON chat_message_join BEGIN "
                                "INSERT OR IGNORE INTO seen VALUES (new.chat_id); END"));
    CSMSDb source;
    FillSource(source);
    ASSERT_EQ(target.model.Merge(source), 3);
    EXPECT_EQ(target.model.InsertNew(), 3);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_EQ(target.Query("select count(*) from message"), "4");
    EXPECT_EQ(target.Query("select count(*) from seen"), target.Query("select count(distinct chat_id) from chat_message_join"));
}

TEST(ResortMessages, RowidsFollowTheDatesAndNoJoinRowIsLeftBehind) {
    // iOS 8 is the first whose messages name a second handle.
    for (int ios : {8, 9}) {
        SCOPED_TRACE(ios);
        SmsDbBuilder sms(ios);
        auto& db = sms.Db();
        db.Insert("handle", {{"ROWID", 2}, {"id", "+2"}, {"service", "SMS"}});
        db.Insert("handle", {{"ROWID", 4}, {"id", "+4"}, {"service", "SMS"}});
        for (int chat : {7, 2, 8})
            db.Insert("chat", {{"ROWID", chat}, {"guid", "SMS;-;+" + std::to_string(chat)}, {"style", 45}});
        // In date order the messages are 5, 3, 9 and the chats 7, 2 (8 has none).
        const struct {
            int rowid, date, chat, handle;
        } rows[] = {{9, 300, 7, 2}, {5, 100, 7, 4}, {3, 200, 2, 0}};
        for (const auto& row : rows) {
            db.Insert("message", {{"ROWID", row.rowid}, {"guid", "m" + std::to_string(row.rowid)}, {"date", row.date},
                                  {"handle_id", row.handle}, {"other_handle", row.handle == 2 ? 4 : 0}});
            db.Insert("chat_message_join", {{"chat_id", row.chat}, {"message_id", row.rowid}});
        }
        db.Insert("chat_handle_join", {{"chat_id", 7}, {"handle_id", 4}});
        db.Insert("chat_handle_join", {{"chat_id", 2}, {"handle_id", 2}});
        db.Insert("attachment", {{"ROWID", 1}, {"guid", "a1"}, {"filename", "~/Library/SMS/Attachments/x.jpg"}});
        db.Insert("message_attachment_join", {{"message_id", 3}, {"attachment_id", 1}});
        TempDir dir;
        const wxString path = dir / "sms.db";
        RecordingUi ui;
        ResortTarget target(path, sms.Bytes(), ios);
        ASSERT_TRUE(target.connection.IsOpen());
        CSMSDb& model = target.model;
        wxSQLite3Database& connection = target.connection;
        const std::string schema = Query(path, "select type,name,sql from sqlite_master order by name");
        // The view's own cache settings, which the re-sort raises only while it runs.
        connection.ExecuteUpdate("pragma main.cache_size=-3000");
        connection.ExecuteUpdate("pragma temp.cache_size=-1500");

        EXPECT_TRUE(model.ResortMessages());
        EXPECT_EQ(ui.busyTexts, std::vector<wxString>{"Re-sort messages, please wait..."});
        EXPECT_EQ(connection.ExecuteScalar("pragma main.cache_size"), -3000);
        EXPECT_EQ(connection.ExecuteScalar("pragma temp.cache_size"), -1500);
        EXPECT_TRUE(ui.messages.empty()) << (ui.messages.empty() ? wxString() : ui.messages[0].text);
        // Moving rows is no delete: the file's triggers took no attachment and no handle away, and
        // its tables, indexes and triggers are the ones it had.
        EXPECT_EQ(Query(path, "select count(*) from attachment"), "1");
        EXPECT_EQ(Query(path, "select type,name,sql from sqlite_master order by name"), schema);
        // The connection's triggers work again: a message whose last chat join goes goes with it.
        connection.ExecuteUpdate("delete from chat_message_join where message_id=2 and chat_id=11");
        EXPECT_EQ(Query(path, "select count(*) from message where ROWID=2"), "0");
        connection.ExecuteUpdate("insert into message (ROWID,guid,date) values (2,'m3',200)");
        connection.ExecuteUpdate("insert into chat_message_join (chat_id,message_id) values (11,2)");
        connection.Close();
        EXPECT_EQ(Query(path, "select ROWID,date,handle_id,other_handle from message order by ROWID"),
                  "1|100|6|0\n2|200|0|0\n3|300|7|6");
        // Chat 7 becomes 10 and chat 2 becomes 11 (the chat table's largest is 8); 8 keeps its number.
        EXPECT_EQ(Query(path, "select chat_id,message_id from chat_message_join order by message_id"), "10|1\n11|2\n10|3");
        EXPECT_EQ(Query(path, "select ROWID from chat order by ROWID"), "8\n10\n11");
        EXPECT_EQ(Query(path, "select chat_id,handle_id from chat_handle_join order by chat_id"), "10|6\n11|7");
        EXPECT_EQ(Query(path, "select ROWID from handle order by ROWID"), "6\n7");
        EXPECT_EQ(Query(path, "select message_id,attachment_id from message_attachment_join"), "2|1");
        EXPECT_EQ(Query(path, "select count(*) from chat_message_join where message_id not in (select ROWID from message) "
                              "or chat_id not in (select ROWID from chat)"),
                  "0");
        EXPECT_EQ(Query(path, "pragma integrity_check"), "ok");

        // In order now: nothing more to do; and nothing in an empty database.
        OpenDeviceDatabase(connection, path);
        EXPECT_FALSE(model.ResortMessages());
        SmsDbBuilder empty(ios);
        const wxString emptyPath = dir / "empty.db";
        ASSERT_TRUE(WriteBytes(emptyPath, empty.Bytes()));
        wxSQLite3Database emptyConnection;
        OpenDeviceDatabase(emptyConnection, emptyPath);
        model.m_pDatabase = &emptyConnection;
        EXPECT_FALSE(model.ResortMessages());
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(ResortMessages, ARowAtItsNumberStaysAndTheOthersMoveAroundIt) {
    // A column named like the row number SQLite keeps beside ROWID takes the other way of moving.
    for (const char* extra : {"", "alter table message add column oid integer"}) {
        SCOPED_TRACE(extra);
        // In date order 1, 7, 4, 2: message 1 is where it belongs, 7 takes 2 from message 2.
        SmsDbBuilder sms(9);
        auto& db = sms.Db();
        if (*extra) db.Exec(extra);
        db.Insert("chat", {{"ROWID", 1}, {"guid", "SMS;-;+1"}, {"style", 45}});
        for (const auto& [rowid, date] : std::vector<std::pair<int, int>>{{1, 10}, {2, 40}, {4, 30}, {7, 20}}) {
            db.Insert("message", {{"ROWID", rowid}, {"guid", "m" + std::to_string(rowid)}, {"date", date}});
            db.Insert("chat_message_join", {{"chat_id", 1}, {"message_id", rowid}});
            db.Insert("attachment", {{"ROWID", rowid}, {"guid", "a" + std::to_string(rowid)}});
            db.Insert("message_attachment_join", {{"message_id", rowid}, {"attachment_id", rowid}});
        }
        TempDir dir;
        const wxString path = dir / "sms.db";
        RecordingUi ui;
        ResortTarget target(path, sms.Bytes());
        ASSERT_TRUE(target.connection.IsOpen());
        CSMSDb& model = target.model;
        wxSQLite3Database& connection = target.connection;
        EXPECT_TRUE(model.ResortMessages());
        EXPECT_TRUE(ui.messages.empty());
        connection.Close();
        EXPECT_EQ(Query(path, "select ROWID,guid,date from message order by ROWID"), "1|m1|10\n2|m7|20\n3|m4|30\n4|m2|40");
        // Each message keeps its own attachment and its chat.
        EXPECT_EQ(Query(path, "select message_id,attachment_id from message_attachment_join order by message_id"),
                  "1|1\n2|7\n3|4\n4|2");
        EXPECT_EQ(Query(path, "select message_id from chat_message_join order by message_id"), "1\n2\n3\n4");
        // Nothing of the move is left in the file.
        EXPECT_EQ(Query(path, "select count(*) from sqlite_master where name like '%resort%'"), "0");
    }
}

TEST(ResortMessages, AJoinRowFollowsItsMovedKeyWhenItsOtherKeyStays) {
    // In date order the messages are 1, 3, 2: message 1 keeps its number, the other two swap.
    // The chats in the order of their first message are 5, 2 and the handles 3, 1: they move to
    // 7, 8 and 6, 7 (above the largest of each), and so does every row naming one of them, whatever else it names: message 1
    // stays with a moved handle and no second one, chat 5's join row with it, chat 2's with
    // handle 4, which no message names.
    SmsDbBuilder sms(13);
    auto& db = sms.Db();
    for (int handle : {1, 3, 4})
        db.Insert("handle", {{"ROWID", handle}, {"id", "+" + std::to_string(handle)}, {"service", "SMS"}});
    for (int chat : {2, 5}) db.Insert("chat", {{"ROWID", chat}, {"guid", "SMS;-;+" + std::to_string(chat)}, {"style", 45}});
    for (const auto& [rowid, date, chat, handle] :
         std::vector<std::tuple<int, int, int, int>>{{1, 10, 5, 3}, {2, 30, 2, 1}, {3, 20, 2, 1}}) {
        db.Insert("message", {{"ROWID", rowid}, {"guid", "m" + std::to_string(rowid)}, {"date", date}, {"handle_id", handle}});
        db.Insert("chat_message_join", {{"chat_id", chat}, {"message_id", rowid}});
        db.Insert("attachment", {{"ROWID", rowid}, {"guid", "a" + std::to_string(rowid)}});
        db.Insert("message_attachment_join", {{"message_id", rowid}, {"attachment_id", rowid}});
    }
    db.Insert("chat_handle_join", {{"chat_id", 5}, {"handle_id", 3}});
    db.Insert("chat_handle_join", {{"chat_id", 2}, {"handle_id", 4}});
    TempDir dir;
    const wxString path = dir / "sms.db";
    RecordingUi ui;
    ResortTarget target(path, sms.Bytes(), 13);
    ASSERT_TRUE(target.connection.IsOpen());
    EXPECT_TRUE(target.model.ResortMessages());
    EXPECT_TRUE(ui.messages.empty());
    target.connection.Close();
    EXPECT_EQ(Query(path, "select ROWID,guid,handle_id,other_handle from message order by ROWID"),
              "1|m1|6|0\n2|m3|7|0\n3|m2|7|0");
    EXPECT_EQ(Query(path, "select ROWID from chat order by ROWID"), "7\n8");
    EXPECT_EQ(Query(path, "select ROWID from handle order by ROWID"), "4\n6\n7");
    EXPECT_EQ(Query(path, "select chat_id,message_id from chat_message_join order by message_id"), "7|1\n8|2\n8|3");
    EXPECT_EQ(Query(path, "select chat_id,handle_id from chat_handle_join order by chat_id"), "7|6\n8|4");
    EXPECT_EQ(Query(path, "select message_id,attachment_id from message_attachment_join order by message_id"),
              "1|1\n2|3\n3|2");
    EXPECT_EQ(Query(path, "pragma integrity_check"), "ok");
}

TEST(CopyAttachments, PlainBytesOfAnEncryptedSourceGoIntoAManifestDbBackup) {
    TempDir dir;
    RecordingUi ui;
    ui.passwords.push_back(wxString("morvath"));
    SmsDbBuilder sms(9);
    const int64_t ben = sms.AddHandle("+447700900456", "SMS");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {ben});
    const int64_t picture = sms.AddMessage({chat, ben, "\xef\xbf\xbc", sms.StoredDate(1473670900)});
    sms.AddAttachment(picture, "~/Library/SMS/Attachments/a/b.jpg", "image/jpeg");
    sms.AddAttachment(picture, "~/Library/SMS/Attachments/c/d.jpg", "image/jpeg");
    sms.Db().Exec("UPDATE message SET guid='SRC-PICTURE'");  // the target's message has the builder's first guid
    auto source = SmsBackup(dir / "source", 9, sms.Bytes(),
                            {MediaFile("Library/SMS/Attachments/a/b.jpg", "JPEGDATA1"),
                             MediaFile("Library/SMS/Attachments/c/d.jpg", "JPEGDATA2")},
                            "morvath");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->m_encrypted);
    CSMSDb sourceModel;
    ASSERT_EQ(sourceModel.Load(source.get(), nullptr), 0) << (ui.messages.empty() ? "" : ui.messages[0].text);
    sourceModel.ReleaseDatabase();
    sourceModel.RemoveUnchecked();

    // The target already holds one of the files: the conflict is answered No, which keeps it.
    Target target;
    target.Open(dir / "target", 12, SmallTarget(12), {MediaFile("Library/SMS/Attachments/c/d.jpg", "ALREADY")});
    ui.conflictAnswers.push_back({ui::ConflictNo, false});
    ASSERT_GE(target.model.Merge(sourceModel), 1);
    ASSERT_EQ(target.model.InsertNew(), 1);
    EXPECT_EQ(target.model.CopyAttachments(), 2);
    EXPECT_EQ(ui.conflicts.size(), 1u);

    auto reloaded = LoadBackupFolder(dir / "target");
    ASSERT_TRUE(reloaded);
    const int64_t copied = reloaded->FindEntry("MediaDomain/Library/SMS/Attachments/a/b.jpg");
    ASSERT_GE(copied, 0);
    EXPECT_EQ(ReadBytes(reloaded->m_files[size_t(copied)]->DataPath()), "JPEGDATA1");
    const int64_t kept = reloaded->FindEntry("MediaDomain/Library/SMS/Attachments/c/d.jpg");
    ASSERT_GE(kept, 0);
    EXPECT_EQ(ReadBytes(reloaded->m_files[size_t(kept)]->DataPath()), "ALREADY");
    EXPECT_EQ(Query(dir / "target/Manifest.db",
                    "select count(*) from Files where domain='MediaDomain' and relativePath='Library/SMS/Attachments/a/b.jpg'"),
              "1");
}

TEST(CopyAttachments, AManifestThatCannotBeWrittenTakesTheImportBack) {
    TempDir dir;
    RecordingUi ui;
    SmsDbBuilder sms(9);
    const int64_t ben = sms.AddHandle("+447700900456", "SMS");
    const int64_t picture =
        sms.AddMessage({sms.AddChat(45, "+447700900456", "SMS", {ben}), ben, "pictures", sms.StoredDate(1473670900)});
    sms.AddAttachment(picture, "~/Library/SMS/Attachments/a/b.jpg", "image/jpeg");
    sms.AddAttachment(picture, "~/Library/SMS/Attachments/c/d.jpg", "image/jpeg");
    sms.Db().Exec("UPDATE message SET guid='SRC-PICTURES'");
    auto source = SmsBackup(dir / "source", 9, sms.Bytes(),
                            {MediaFile("Library/SMS/Attachments/a/b.jpg", "NEW1"),
                             MediaFile("Library/SMS/Attachments/c/d.jpg", "NEW2")});
    ASSERT_TRUE(source);
    CSMSDb sourceModel;
    ASSERT_EQ(sourceModel.Load(source.get(), nullptr), 0);

    Target target;
    target.Open(dir / "target", 12, SmallTarget(12), {MediaFile("Library/SMS/Attachments/c/d.jpg", "FORMER")});
    const auto keysBefore = store_edits::KeySet(*target.backup);
    const std::string manifestBefore = ReadBytes(dir / "target/Manifest.db");
    ui.conflictAnswers.push_back({ui::ConflictYes, false});  // replace the former file
    ASSERT_GE(target.model.Merge(sourceModel), 1);
    ASSERT_EQ(target.model.InsertNew(), 1);
    int32_t copied = -1;
    {
        store_edits::FileSizeCap full(1024);  // the manifest's journal can't be written
        copied = target.model.CopyAttachments();
    }
    EXPECT_EQ(copied, 0);
    EXPECT_FALSE(ui.messages.empty());
    EXPECT_EQ(store_edits::KeySet(*target.backup), keysBefore);
    auto reloaded = LoadBackupFolder(dir / "target");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(store_edits::KeySet(*reloaded), keysBefore);
    const int64_t former = reloaded->FindEntry("MediaDomain/Library/SMS/Attachments/c/d.jpg");
    ASSERT_GE(former, 0);
    EXPECT_EQ(ReadBytes(reloaded->m_files[size_t(former)]->DataPath()), "FORMER");
    EXPECT_EQ(ReadBytes(dir / "target/Manifest.db"), manifestBefore);
}

// A source's texts with bad bytes, a NUL and an encoded surrogate come into the model decoded
// (U+FFFD in their places, nothing cut off) and go into the target as valid UTF-8, which
// Python's sqlite3 reads strictly; an iOS 5 conversation whose identifier holds such bytes keeps
// its messages.
TEST(InsertNew, HostileTextsOfTheSourceArriveDecodedAndWhole) {
    const char bytes[] = "bad \xFF\xFE byte \xC3 end\0after\xED\xA0\x80tail";
    const std::string hostile(bytes, sizeof bytes - 1);
    const std::string shown =
        "bad \xEF\xBF\xBD\xEF\xBF\xBD byte \xEF\xBF\xBD end\xEF\xBF\xBD"
        "after\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDtail";
    for (int ios : {5, 9}) {
        SCOPED_TRACE(ios);
        TempDir dir;
        RecordingUi ui;
        SmsDbBuilder sms(ios);
        if (ios == 5) {
            const std::string identifier = std::string("+44\xFF") + "7700";
            sms.AddMadridChat(45, identifier, {});
            SmsDbBuilder::IMessage message;
            message.handle = identifier;
            message.date = 500000000;
            message.text = SqlValue(hostile);
            message.subject = SqlValue(hostile);
            sms.AddIMessage(message);
        } else {
            const int64_t handle = sms.AddHandle("chloe@example.com", "iMessage");
            const int64_t chat = sms.AddChat(45, "chloe@example.com", "iMessage", {handle});
            // The fixtures number their guids alike: the target holds the first one already.
            sms.AddMessage({chat, handle, "Hi", sms.StoredDate(1473670800)});
            SmsDbBuilder::Message message(chat, handle, SqlValue(hostile), sms.StoredDate(1473670900));
            message.subject = SqlValue(hostile);
            sms.AddMessage(message);
        }
        const auto backup = SmsBackup(dir / "source", ios, sms.Bytes());
        ASSERT_TRUE(backup);
        CSMSDb source;
        ASSERT_EQ(source.Load(backup.get(), nullptr), 0);
        source.ReleaseDatabase();
        std::vector<std::string> texts;
        for (size_t c = 0; c < source.m_chats.size(); ++c)
            for (size_t m = 0; m < source.m_chats[c].messages.size(); ++m)
                texts.push_back(source.m_chats[c].messages[m].text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), shown);

        Target target;
        target.Open(dir / "target", 9, SmallTarget(9));
        ASSERT_GT(target.model.Merge(source), 0);
        ASSERT_GT(target.model.InsertNew(), 0);
        EXPECT_EQ(target.Query("select text,subject from message where ROWID>1"), shown + "|" + shown);
        EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    }
}
