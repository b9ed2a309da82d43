// The message model loaded from sms.db of iOS 6 and later: what each version's columns fill,
// the running maxima, attachments tied to their files (and the keys a target must never take),
// the dates, and the model's own copy or the borrowed database.

#include "tools/SmsDb.h"

#include "backup/DeviceDatabase.h"
#include "platform/AppServices.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/tools/SmsModelTesting.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <sqlite3.h>

using namespace testing_support;
using namespace sms_model_testing;

namespace {

constexpr int64_t kT = 1473670800;  // 2016-09-12 09:00 UTC

// Two handles (the second with ROWID 9), four chats (one without messages, the last with ROWID
// 11), three messages (the last with ROWID 25) and attachments of every kind on it: a plain one,
// one kept under Parts/, one whose path starts with /Library/, one whose key climbs out of the
// attachments folder, and one whose file the backup lacks (ROWID 30).
std::string ModernSms(int ios) {
    SmsDbBuilder sms(ios);
    const int64_t ben = sms.AddHandle("+447700900456", "SMS");
    // The gaps in the ROWIDs, here and at 11, 25 and 30 below, make the largest ROWID differ from
    // the number of rows, so a maximum taken from a count would fail.
    sms.Db().Insert("handle", {{"ROWID", 9}, {"id", "chloe@example.com"}, {"country", "gb"}, {"service", "iMessage"}});
    const int64_t benChat = sms.AddChat(45, "+447700900456", "SMS", {ben});
    const int64_t group = sms.AddChat(43, "chat1234", "iMessage", {ben, 9});
    sms.AddChat(45, "empty", "SMS", {ben});
    // A chat with no members and few columns filled still has to be loaded: it is one of the four
    // expected below.
    sms.Db().Insert("chat", {{"ROWID", 11}, {"guid", "SMS;-;12345"}, {"style", 45}, {"state", 3}});
    sms.AddMessage({benChat, ben, "Hi", sms.StoredDate(kT)});
    sms.AddMessage({benChat, ben, "Yes", sms.StoredDate(kT + 60), true});
    SmsDbBuilder::Message pictures(group, 9, "Pictures", sms.StoredDate(kT + 30));
    pictures.service = "iMessage";
    const int64_t id = sms.AddMessage(pictures);
    // A new database numbers these attachments 1 to 5 in this order, which is why the update below
    // can address the missing file as 5.
    for (const char* path : {"~/Library/SMS/Attachments/a/b.jpg", "/var/mobile/Library/SMS/Parts/c/d.jpg",
                             "/Library/SMS/Attachments/e.jpg", "~/Library/SMS/Attachments/../../Media/x.jpg",
                             "~/Library/SMS/Attachments/f/missing.jpg"})
        sms.AddAttachment(id, path, "image/jpeg");
    // The join tables refer to rows by number, so they have to change along with the rows;
    // otherwise the message would lose its chat and its attachments.
    sms.Db().Exec("UPDATE message SET ROWID=25 WHERE ROWID=" + std::to_string(id) +
                  "; UPDATE chat_message_join SET message_id=25 WHERE message_id=" + std::to_string(id) +
                  "; UPDATE message_attachment_join SET message_id=25 WHERE message_id=" + std::to_string(id) +
                  "; UPDATE attachment SET ROWID=30 WHERE ROWID=5; UPDATE message_attachment_join SET "
                  "attachment_id=30 WHERE attachment_id=5");
    // Each block sets columns the older schemas lack, where naming them would make the statement
    // fail. 12345 differs from the size of each stored file, to show which of the two the model
    // takes.
    if (ios >= 7) {
        sms.Db().Exec("UPDATE chat SET display_name='Friends' WHERE ROWID=" + std::to_string(group));
        sms.Db().Exec("UPDATE attachment SET total_bytes=12345, transfer_name='b.jpg'");
    }
    if (ios >= 8) {
        sms.Db().Exec("UPDATE chat SET group_id='G-1' WHERE ROWID=" + std::to_string(group));
        // Only "Hi" gets these values. is_expirable is stored as 5 and checked below as a plain
        // yes or no.
        sms.Db().Exec("UPDATE message SET is_audio_message=1, item_type=2, group_title='Trip', is_expirable=5 "
                      "WHERE text='Hi'");
    }
    return sms.Bytes();
}

std::vector<FixtureStoredFile> ModernFiles() {
    // Four files for five rows: f/missing.jpg is left out. The climbing one is stored under the
    // very key its row gives, so it is turned down for that key and not for lack of a file.
    return {MediaFile("Library/SMS/Attachments/a/b.jpg", "JPEGDATA1"),
            MediaFile("Library/SMS/Parts/c/d.jpg", "PARTSDATA22"), MediaFile("Library/SMS/Attachments/e.jpg", "e"),
            MediaFile("Library/SMS/Attachments/../../Media/x.jpg", "climbs out")};
}

const SmsChat* ChatOf(const CSMSDb& model, const std::string& guid) {
    for (size_t i = 0; i < model.m_chats.size(); ++i)
        if (model.m_chats[i].guid == guid) return &model.m_chats[i];
    return nullptr;
}

// The parameter is the iOS major version. The members are made anew for each one, so a message
// recorded in one run can't spoil the next run's check that there were none.
class SmsDbLoad : public testing::TestWithParam<int> {
protected:
    TempDir m_dir;
    RecordingUi m_ui;
};

}  // namespace

TEST_P(SmsDbLoad, EachVersionFillsItsColumnsAndTheMaximaAreTheLargestRowids) {
    const int ios = GetParam();
    auto backup = SmsBackup(m_dir / "backup", ios, ModernSms(ios), ModernFiles());
    ASSERT_TRUE(backup);
    CSMSDb model;
    ASSERT_EQ(model.Load(backup.get(), nullptr), 0) << (m_ui.messages.empty() ? "" : m_ui.messages[0].text);
    EXPECT_TRUE(m_ui.messages.empty());

    EXPECT_EQ(model.m_handles.size(), 2u);
    EXPECT_EQ(model.m_chats.size(), 4u);
    EXPECT_EQ(model.m_maxHandleId, 9);
    EXPECT_EQ(model.m_maxChatId, 11);
    EXPECT_EQ(model.m_maxMessageId, 25);
    EXPECT_EQ(model.m_maxAttachmentId, 30);  // the dropped attachment was read too

    const SmsChat* ben = ChatOf(model, "SMS;-;+447700900456");
    const SmsChat* group = ChatOf(model, "iMessage;+;chat1234");
    const SmsChat* empty = ChatOf(model, "SMS;-;empty");
    ASSERT_TRUE(ben && group && empty);
    ASSERT_EQ(ben->messages.size(), 2u);
    EXPECT_EQ(ben->lastDate, (kT + 60) * 1000);
    EXPECT_EQ(ben->messages[0].date, kT * 1000);
    EXPECT_TRUE(ben->messages[1].is_from_me);
    // With no message to take a date from, lastDate holds the marker for no date.
    EXPECT_EQ(empty->lastDate, kInvalidSmsDate);
    EXPECT_EQ(empty->handleIds, std::vector<int64_t>{1});
    EXPECT_EQ(group->handleIds, (std::vector<int64_t>{1, 9}));
    // A column the version lacks leaves its field empty, 0 or false and does not fail the load.
    EXPECT_EQ(group->display_name, ios >= 7 ? "Friends" : "");
    EXPECT_EQ(group->group_id, ios >= 8 ? "G-1" : "");
    EXPECT_EQ(ben->messages[0].is_audio_message, ios >= 8);
    EXPECT_EQ(ben->messages[0].item_type, ios >= 8 ? 2 : 0);
    EXPECT_EQ(ben->messages[0].group_title, ios >= 8 ? "Trip" : "");
    EXPECT_EQ(ben->messages[0].is_expirable, ios >= 8);

    ASSERT_EQ(group->messages.size(), 1u);
    const SmsMessage& pictures = group->messages[0];
    EXPECT_EQ(pictures.ROWID, 25);
    EXPECT_EQ(pictures.handle_id, 9);
    // The plain key, the one kept under Parts/; the others are left out, the climbing one counted.
    ASSERT_EQ(pictures.attachments.size(), 2u);
    const SmsAttachment& plain = pictures.attachments[0];
    const SmsAttachment& parts = pictures.attachments[1];
    EXPECT_EQ(plain.filename, "/var/mobile/Library/SMS/Attachments/a/b.jpg");
    EXPECT_EQ(plain.backupKey, "MediaDomain/Library/SMS/Attachments/a/b.jpg");
    EXPECT_EQ(plain.sourceKey, "MediaDomain/Library/SMS/Attachments/a/b.jpg");
    // This file is stored under Parts but named as belonging under Attachments: filename and
    // backupKey give the new place, sourceKey the one its bytes are read from.
    EXPECT_EQ(parts.filename, "/var/mobile/Library/SMS/Attachments/c/d.jpg");
    EXPECT_EQ(parts.backupKey, "MediaDomain/Library/SMS/Attachments/c/d.jpg");
    EXPECT_EQ(parts.sourceKey, "MediaDomain/Library/SMS/Parts/c/d.jpg");
    EXPECT_EQ(plain.total_bytes, 9);   // the file's size, not the column's 12345
    EXPECT_EQ(parts.total_bytes, 11);
    // 9 + 11, the sizes of the two files kept, "JPEGDATA1" and "PARTSDATA22".
    EXPECT_EQ(pictures.attachmentsSize, 20);
    // Only the key with ".." counts as refused; the path starting with /Library/ and the missing
    // file are dropped without being counted.
    EXPECT_EQ(model.m_refusedAttachments, 1);
    ASSERT_GE(plain.fileIndex, 0);
    // fileIndex is signed, and a negative one would turn into a huge size_t here, hence the
    // assertion before it.
    EXPECT_EQ(plain.sourceFilePath, backup->m_files[size_t(plain.fileIndex)]->DataPath());
    EXPECT_TRUE(plain.isImage);
    EXPECT_EQ(plain.transfer_name, ios >= 7 ? "b.jpg" : "");
}

// 7 and 8 each add columns to those of 6, and 12 stores its message dates in nanoseconds.
INSTANTIATE_TEST_SUITE_P(Versions, SmsDbLoad, testing::Values(6, 7, 8, 12));

TEST(SmsDates, SecondsAndNanosecondsSince2001) {
    // The function is given no unit and has to tell it from the size of the number: 3,000,000,000
    // is read as seconds, 600,000,000,500,000,000 as nanoseconds, whose half second gives the
    // extra 500 ms.
    const struct {
        int64_t stored;
        int64_t ms;
    } cases[] = {
        {-978307201, kInvalidSmsDate},                          // how devices write "no date"
        {0, 978307200000},                                      // 2001-01-01
        {1, 978307201000},
        {3000000000LL, (978307200LL + 3000000000LL) * 1000},    // past 2038: no 32-bit cut
        {600000000LL * 1000000000LL + 500000000, (978307200LL + 600000000LL) * 1000 + 500},  // nanoseconds
    };
    for (const auto& c : cases) EXPECT_EQ(SmsStoredDateToMs(c.stored), c.ms) << c.stored;

    // Written back: NULL up to 2001-01-01 00:00:00, the scale kept.
    int64_t stored = 0;
    // The flag asks for nanoseconds, and a false result stands for NULL. 978307200999 is refused
    // too, though it is 999 ms past the limit: the first date written is a full second after it
    // and is stored as 1.
    EXPECT_FALSE(SmsDateToStored(kInvalidSmsDate, false, &stored));
    EXPECT_FALSE(SmsDateToStored(978307200000, false, &stored));
    EXPECT_FALSE(SmsDateToStored(978307200999, true, &stored));
    ASSERT_TRUE(SmsDateToStored(978307201000, false, &stored));
    EXPECT_EQ(stored, 1);
    ASSERT_TRUE(SmsDateToStored((978307200LL + 600000000LL) * 1000 + 500, true, &stored));
    EXPECT_EQ(stored, 600000000LL * 1000000000LL + 500000000);
}

TEST(SmsDates, ANanosecondDatabaseIsWrittenInNanoseconds) {
    TempDir dir;
    RecordingUi ui;
    auto backup = SmsBackup(dir / "backup", 12, ModernSms(12), ModernFiles());
    ASSERT_TRUE(backup);
    CSMSDb model;
    ASSERT_EQ(model.Load(backup.get(), nullptr), 0);
    // Message and attachment dates each have a scale of their own. Here the first are in
    // nanoseconds and the second are not, so one flag for both would put one of them on the wrong
    // scale.
    EXPECT_TRUE(model.m_nanosecondDates);
    EXPECT_FALSE(model.m_nanosecondAttachmentDates);
}

TEST(SmsAttachmentKeys, OnlyKeysBelowTheAttachmentsFolder) {
    // The accepted folder's prefix is 36 characters long, so 988 more make 1024, which passes, and
    // 989 make 1025, which fails.
    const struct {
        // A std::string and not a char pointer, because one case has a NUL inside, where a C
        // string would end.
        std::string key;
        bool accepted;
    } cases[] = {
        {"MediaDomain/Library/SMS/Attachments/a/b.jpg", true},
        {"MediaDomain/Library/SMS/Parts/a/b.jpg", false},
        {"MediaDomain/Library/SMS/Attachments/../b.jpg", false},
        {"MediaDomain/Library/SMS/Attachments/a/./b.jpg", false},
        {"MediaDomain/Library/SMS/Attachments/a//b.jpg", false},
        {"MediaDomain/Library/SMS/Attachments/a/", false},
        {"MediaDomain/Library/SMS/Attachments/a\\..\\b.jpg", false},
        {std::string("MediaDomain/Library/SMS/Attachments/a") + '\0' + "b.jpg", false},
        {"HomeDomain/Library/SMS/Attachments/a/b.jpg", false},
        {"MediaDomain/Library/SMS/Attachments/" + std::string(988, 'x'), true},
        {"MediaDomain/Library/SMS/Attachments/" + std::string(989, 'x'), false},  // longer than 1024
    };
    for (const auto& c : cases) EXPECT_EQ(IsAcceptableAttachmentKey(c.key), c.accepted) << c.key;
}

TEST(SmsDbModel, ABorrowedDatabaseStaysOpenAndTheOwnCopyGoes) {
    TempDir dir;
    RecordingUi ui;
    auto backup = SmsBackup(dir / "backup", 9, ModernSms(9), ModernFiles());
    ASSERT_TRUE(backup);
    const wxString temp = wxGetApp().m_tempFolder;
    // The model's own copy goes into this folder. Comparing the number of files before and after
    // the block shows that the copy is gone once the model is, without knowing its name.
    const size_t before = FileCount(temp);
    {
        CSMSDb own;
        ASSERT_EQ(own.Load(backup.get(), nullptr), 0);
        EXPECT_TRUE(own.m_ownDatabase);
        ASSERT_FALSE(own.m_tempPath.empty());
        EXPECT_TRUE(wxFileExists(own.m_tempPath));
        // The records outlive the database.
        own.ReleaseDatabase();
        EXPECT_FALSE(own.m_pDatabase);
        EXPECT_EQ(own.m_chats.size(), 4u);
    }
    EXPECT_EQ(FileCount(temp), before);

    const wxString copy = dir / "sms.db";
    ASSERT_TRUE(WriteBytes(copy, ModernSms(9)));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, copy);
    {
        // The block ends the model before the checks that follow, so they show that its destructor
        // left the caller's database open and fit for a query.
        CSMSDb borrowing;
        ASSERT_EQ(borrowing.Load(backup.get(), &db), 0);
        EXPECT_FALSE(borrowing.m_ownDatabase);
        EXPECT_TRUE(borrowing.m_tempPath.empty());
        EXPECT_EQ(borrowing.m_maxMessageId, 25);
    }
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(db.ExecuteScalar("select count(*) from message"), 3);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(SmsDbModel, FailedLoadsSayWhyAndLeaveNoCopy) {
    TempDir dir;
    const wxString temp = wxGetApp().m_tempFolder;
    const size_t before = FileCount(temp);
    {
        RecordingUi ui;
        auto old = SmsBackup(dir / "two", 9, ModernSms(9));
        ASSERT_TRUE(old);
        old->m_iosMajor = 2;  // the store itself refuses such a backup
        CSMSDb model;
        EXPECT_EQ(model.Load(old.get(), nullptr), -1);
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can't load SMS from backup of iOS 2, only iOS 3~9 is supported."});
        EXPECT_TRUE(model.m_tempPath.empty());
        EXPECT_EQ(FileCount(temp), before);
    }
    {
        RecordingUi ui;
        // Bytes enough for a page but without SQLite's header, so there is a file to open and no
        // database in it.
        auto damaged = SmsBackup(dir / "damaged", 9, std::string(4096, 'x'));
        ASSERT_TRUE(damaged);
        CSMSDb model;
        EXPECT_EQ(model.Load(damaged.get(), nullptr), -1);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Database Error");
        EXPECT_EQ(FileCount(temp), before);
    }
    {
        // A schema whose broken definition holds 3,000 lines: SQLite's error quotes the token.
        const wxString made = dir / "long.db";
        ASSERT_TRUE(WriteBytes(made, ModernSms(9)));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(made.utf8_str(), &raw), SQLITE_OK);
        std::string lines;
        for (int i = 0; i < 3000; ++i) lines += "line\n";
        // writable_schema lets sqlite_master be changed by hand. In the SQL text a doubled quote
        // stands for one, so the stored definition becomes CREATE TABLE handle(x) followed by a
        // single quoted text of 3,000 lines, which fails once the schema is parsed again.
        const std::string sql = "pragma writable_schema=on; update sqlite_master set sql='CREATE TABLE handle(x) ''" +
                                lines + "''' where name='handle'";
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        // Closed before the file is read into the backup, so the bytes are complete and no
        // connection is left on it.
        sqlite3_close(raw);
        RecordingUi ui;
        auto hostile = SmsBackup(dir / "hostile", 9, ReadBytes(made));
        ASSERT_TRUE(hostile);
        CSMSDb model;
        EXPECT_EQ(model.Load(hostile.get(), nullptr), -1);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].caption, "Database Error");
        // A few lines of it: the box would measure every one.
        EXPECT_LE(ui.messages[0].text.Freq('\n'), 13u) << ui.messages[0].text.Left(200);
        // The text is shortened, not dropped: with at most 13 line breaks left, some of the quoted
        // lines must still be there.
        EXPECT_TRUE(ui.messages[0].text.Contains("line")) << ui.messages[0].text.Left(200);
    }
    {
        RecordingUi ui;
        BackupFixtureSpec spec;
        // One unrelated file makes a backup that loads, so the model gets as far as looking for
        // sms.db.
        spec.files.push_back({"HomeDomain", "Library/Notes/notes.sqlite", "x"});
        ASSERT_TRUE(WriteBackupFixture(dir / "none", spec));
        auto none = LoadBackupFolder(dir / "none");
        ASSERT_TRUE(none);
        CSMSDb model;
        EXPECT_EQ(model.Load(none.get(), nullptr), -1);
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"No found SMS database file in this backup."});
    }
}
