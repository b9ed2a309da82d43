/*
 * Checks the SQL functions that the triggers of a message database call, and the removal marks
 * they lead to on the attachment files of a backup. The version of the database decides what gets
 * registered: read for the older ones, the attachment functions for the newer. A delete fires
 * triggers, the triggers call a function with the stored path, and the function collects marks.
 * These reach the backup's entries with CommitMarks, which has to come after the commit; after a
 * rollback DropPendingMarks must clear them.
 */
#include "backup/SmsDbFunctions.h"

#include "backup/BackupRecords.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <set>

using namespace testing_support;

namespace {

// A backup known only by its entries: enough for the look-ups by key.
std::unique_ptr<CBackupDeviceInfo> BackupWith(const std::vector<wxString>& keys) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    for (const wxString& key : keys) {
        auto entry = std::make_unique<CBackupFileInfo>();
        // The first slash parts the two: "HomeDomain/Library/SMS/sms.db" gives the domain
        // HomeDomain and the path Library/SMS/sms.db. A key therefore needs a slash.
        entry->SetDomain(key.BeforeFirst('/'));
        entry->SetRelativePath(key.AfterFirst('/'));
        entry->SetMode(0x81A4);
        backup->m_files.push_back(std::move(entry));
    }
    // The entries were pushed straight into the list, so the index behind the look-ups by key has
    // to be built before the backup is used.
    backup->RebuildFileIndex();
    return backup;
}

// A set, so that comparisons don't depend on the order of the entries.
std::set<wxString> Marked(const CBackupDeviceInfo& backup) {
    std::set<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->MarkedForRemoval()) keys.insert(entry->FileIndexKey());
    return keys;
}

// Gives the first value of the first row. A query without rows gives "<no row>", which can't be
// taken for an empty or NULL value. Errors in the SQL come out as exceptions, and several tests
// rely on that.
wxString Query(wxSQLite3Database& db, const wxString& sql) {
    wxSQLite3ResultSet rows = db.ExecuteQuery(sql);
    return rows.NextRow() ? rows.GetAsString(0) : wxString("<no row>");
}

class SqlFunctions : public testing::Test {
protected:
    void SetUp() override {
        // An in-memory database belongs to its connection, so every test starts with an empty one.
        m_db.Open(":memory:");
        m_db.ExecuteUpdate("PRAGMA trusted_schema=OFF");
    }
    wxSQLite3Database m_db;
    SMSDbReadFunction m_read;
    DbFormatNumFunction m_formatNum;
    DbDelAttachmentFunction m_delete;
};

// The key without its extension: the file and its previews share this part and differ in what
// follows it.
const wxString kAttachments = "MediaDomain/Library/SMS/Attachments/4f/15/IMG_0042";

}  // namespace

// The result is 1 if at least one of the bits 1, 2 and 1024, together 0x403, is set. 1027 has all
// three; 4 and 512 have none of them. NULL counts as 0.
TEST_F(SqlFunctions, ReadTellsTheBits0x403) {
    RegisterSmsDbFunctions(m_db, 4, nullptr, m_read, m_delete);
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1"}, {"2", "1"}, {"1024", "1"}, {"1027", "1"}, {"0", "0"}, {"4", "0"}, {"512", "0"}, {"NULL", "0"},
    };
    for (const auto& [argument, result] : cases)
        EXPECT_EQ(Query(m_db, wxString("select read(") + argument + ")"), result) << argument;
    // The text expected here is the function's own, so read must be registered for any number of
    // arguments. With a fixed number SQLite would refuse the call first, with other words.
    try {
        Query(m_db, "select read(1, 2)");
        ADD_FAILURE() << "read with two arguments ran";
    } catch (const wxSQLite3Exception& e) {
        EXPECT_TRUE(e.GetMessage().Contains("read function called with wrong number of arguments: 2 instead of 1."))
            << e.GetMessage();
    }
}

TEST_F(SqlFunctions, FormatNumLeavesOutBlanksBracketsAndHyphens) {
    // The -1 accepts any number of arguments, so the call without one gets as far as the function,
    // which has to refuse it.
    RegisterSchemaFunctionOrThrow(m_db, "FormatNum", -1, m_formatNum);
    // Blanks, brackets and hyphens go, but what the brackets hold stays: "+44 (0) 7700" begins
    // "+4407700". A tab isn't counted as a blank, and NULL gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"'+44 (0) 7700-900 456'", "+4407700900456"}, {"NULL", ""}, {"'1.800/FLOWERS'", "1.800/FLOWERS"},
        {"'a\tb'", "a\tb"}, {"''", ""},
    };
    for (const auto& [argument, result] : cases)
        EXPECT_EQ(Query(m_db, wxString("select FormatNum(") + argument + ")"), result) << argument;
    EXPECT_THROW(Query(m_db, "select FormatNum()"), wxSQLite3Exception);
}

TEST_F(SqlFunctions, EachVersionGetsItsOwnFunctions) {
    struct Case {
        int version;
        bool read, attachments;
    } cases[] = {{2, false, false}, {3, true, false}, {5, true, false}, {6, false, true}, {17, false, true}};
    for (const Case& c : cases) {
        // A new database for each version, or functions registered for the one before would still
        // be there.
        wxSQLite3Database db;
        db.Open(":memory:");
        // There is no backup here, and the attachment functions must run without one.
        RegisterSmsDbFunctions(db, c.version, nullptr, m_read, m_delete);
        // SQLite reports an unknown function as an error, so an exception here means that the
        // version doesn't have it.
        const auto works = [&](const char* sql) {
            try {
                Query(db, sql);
                return true;
            } catch (const wxSQLite3Exception&) {
                return false;
            }
        };
        EXPECT_EQ(works("select read(1)"), c.read) << c.version;
        EXPECT_EQ(works("select delete_attachment_path('x')"), c.attachments) << c.version;
        EXPECT_EQ(works("select before_delete_attachment_path(1, 'g')"), c.attachments) << c.version;
    }
}

TEST(AttachmentKeys, TheFileAndItsPreviewsBelowTheSmsFolders) {
    const auto backup = BackupWith({kAttachments + ".JPG", kAttachments + "-preview-left.jpg",
                                    kAttachments + "-preview-right.jpg", kAttachments + "-preview",
                                    "MediaDomain/Library/SMS/Parts/0a/12/7-1.jpg", "MediaDomain/Library/SMS/Parts/0a/12/7-1-preview",
                                    "MediaDomain/Library/SMS/Attachments/../../Preferences/x.plist",
                                    "MediaDomain/Library/Preferences/x.plist", "HomeDomain/Library/SMS/sms.db"});
    struct Case {
        const char* what;
        wxString stored;
        std::vector<wxString> keys;
    } cases[] = {
        {"device path with ~", "~/Library/SMS/Attachments/4f/15/IMG_0042.JPG",
         {kAttachments + ".JPG", kAttachments + "-preview-left.jpg", kAttachments + "-preview-right.jpg"}},
        {"absolute device path", "/var/mobile/Library/SMS/Attachments/4f/15/IMG_0042.JPG",
         {kAttachments + ".JPG", kAttachments + "-preview-left.jpg", kAttachments + "-preview-right.jpg"}},
        {"-preview only when none of the three is there", "~/Library/SMS/Attachments/4f/15/IMG_0042.MOV",
         {kAttachments + "-preview-left.jpg", kAttachments + "-preview-right.jpg"}},
        {"MMS part with its preview", "/private/var/mobile/Library/SMS/Parts/0a/12/7-1.jpg",
         {"MediaDomain/Library/SMS/Parts/0a/12/7-1.jpg"}},
        {"no /Library/ after the first character", "/Library/SMS/Attachments/4f/15/IMG_0042.JPG", {}},
        {"no /Library/ at all", "IMG_0042.JPG", {}},
        {"climbing out of the SMS folder", "~/Library/SMS/Attachments/../../Preferences/x.plist", {}},
        {"outside the SMS folder", "~/Library/Preferences/x.plist", {}},
        {"backslash", "~/Library/SMS/Attachments/4f\\15/IMG_0042.JPG", {}},
        {"not in the backup", "~/Library/SMS/Attachments/00/00/other.jpg", {}},
    };
    // What stands before "/Library/" is replaced by the domain, so "~/..." and "/var/mobile/..."
    // lead to the same key. Keys come in a fixed order: the file, then the left and the right
    // preview. The .MOV isn't in the backup, but previews with the same stem are, and they are
    // found. The path that climbs out gives nothing although the backup holds an entry under just
    // that name, so it is the path that is refused, not the look-up that fails.
    for (const Case& c : cases) EXPECT_EQ(AttachmentFileKeys(*backup, c.stored), c.keys) << c.what;

    // Neither the file nor a left or right preview exists here, so the plain "-preview" is taken.
    // In the backup above it was left out because 7-1.jpg was there.
    const auto partOnlyPreview = BackupWith({"MediaDomain/Library/SMS/Parts/0a/12/8-2-preview"});
    EXPECT_EQ(AttachmentFileKeys(*partOnlyPreview, "~/Library/SMS/Parts/0a/12/8-2.png"),
              std::vector<wxString>{"MediaDomain/Library/SMS/Parts/0a/12/8-2-preview"});

    // The result tells whether anything was marked. The second path gives false although the
    // backup has that file, since it lies outside the SMS folder.
    EXPECT_TRUE(MarkAttachmentFilesForRemoval(backup.get(), "~/Library/SMS/Parts/0a/12/7-1.jpg"));
    EXPECT_FALSE(MarkAttachmentFilesForRemoval(backup.get(), "~/Library/Preferences/x.plist"));
    EXPECT_EQ(Marked(*backup), std::set<wxString>{"MediaDomain/Library/SMS/Parts/0a/12/7-1.jpg"});
}

// The device's own triggers call delete_attachment_path when a delete reaches an attachment row;
// the marks it makes wait for the commit.
TEST(AttachmentMarks, TriggersCollectAndTheCommitMarks) {
    SmsDbBuilder sms(9);
    const int64_t handle = sms.AddHandle("+447700900456");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
    const int64_t withPicture = sms.AddMessage({chat, handle, "\xef\xbf\xbc", 500000000});
    const int64_t withFile = sms.AddMessage({chat, handle, "\xef\xbf\xbc", 500000060});
    sms.AddAttachment(withPicture, "~/Library/SMS/Attachments/4f/15/IMG_0042.JPG", "image/jpeg");
    // This attachment has a row in the database but no entry in the backup made below.
    sms.AddAttachment(withFile, "/var/mobile/Library/SMS/Attachments/00/00/missing.pdf", "application/pdf");
    TempDir dir;
    const wxString path = dir / "sms.db";
    ASSERT_TRUE(sms.Db().WriteTo(path.utf8_string()));

    // IMG_0043.JPG is a neighbour that must stay unmarked, and so must "-preview", as the file and
    // both other previews exist.
    const auto backup = BackupWith({kAttachments + ".JPG", kAttachments + "-preview-left.jpg",
                                    kAttachments + "-preview-right.jpg", kAttachments + "-preview",
                                    "MediaDomain/Library/SMS/Attachments/4f/15/IMG_0043.JPG"});
    SMSDbReadFunction read;
    DbDelAttachmentFunction del;
    wxSQLite3Database db;
    db.Open(path);
    // With the schema not trusted, SQLite refuses a trigger's call to a function unless it was
    // registered as fit for that. The deletes below would fail without such a registration.
    db.ExecuteUpdate("PRAGMA trusted_schema=OFF");
    RegisterSmsDbFunctions(db, 9, backup.get(), read, del);

    // Rolled back: nothing stays marked.
    db.Begin();
    // Deleting the link is enough: the triggers then delete the attachment row that no message
    // uses any more, and that delete hands over the path.
    db.ExecuteUpdate(wxString::Format("delete from message_attachment_join where message_id=%lld", (long long)withPicture));
    EXPECT_TRUE(del.HasPendingMarks());
    db.Rollback();
    // The rollback restores the rows but not what the function collected outside the database.
    // Without this call the next CommitMarks would mark the files of an attachment that still
    // exists.
    del.DropPendingMarks();
    del.CommitMarks();
    EXPECT_TRUE(Marked(*backup).empty());
    EXPECT_FALSE(del.m_deleted);

    // A path the backup doesn't hold marks nothing and leaves m_deleted clear.
    db.Begin();
    db.ExecuteUpdate(wxString::Format("delete from message_attachment_join where message_id=%lld", (long long)withFile));
    db.Commit();
    del.CommitMarks();
    EXPECT_FALSE(del.m_deleted);
    // The row went although no file matched its path. The one left is the picture's, which the
    // rollback brought back.
    EXPECT_EQ(Query(db, "select count(*) from attachment"), "1");

    db.Begin();
    db.ExecuteUpdate(wxString::Format("delete from message_attachment_join where message_id=%lld", (long long)withPicture));
    EXPECT_TRUE(Marked(*backup).empty());  // not before the commit
    db.Commit();
    del.CommitMarks();
    // The flag is set here for the first time, by a commit that did mark files.
    EXPECT_TRUE(del.m_deleted);
    EXPECT_EQ(Marked(*backup), (std::set<wxString>{kAttachments + ".JPG", kAttachments + "-preview-left.jpg",
                                                    kAttachments + "-preview-right.jpg"}));
    EXPECT_EQ(Query(db, "select count(*) from attachment"), "0");

    // A new opening forgets what no save removed.
    RegisterSmsDbFunctions(db, 9, backup.get(), read, del);
    // Registering resets the flag and also takes back the marks that CommitMarks had already put
    // on the entries.
    EXPECT_FALSE(del.m_deleted);
    EXPECT_TRUE(Marked(*backup).empty());
}

// iOS 3 to 5 files call read() from the triggers of every message delete.
TEST(AttachmentMarks, GroupTriggersRunWithRead) {
    SmsDbBuilder sms(4);
    const int64_t group = sms.AddGroup(0, {"+447700900456"});
    sms.AddSms({group, "+447700900456", 1300000000, "one", 2, 1});
    const int64_t last = sms.AddSms({group, "+447700900456", 1300000060, "two", 0, 0});
    TempDir dir;
    const wxString path = dir / "sms.db";
    ASSERT_TRUE(sms.Db().WriteTo(path.utf8_string()));

    SMSDbReadFunction read;
    DbDelAttachmentFunction del;
    wxSQLite3Database db;
    db.Open(path);
    db.ExecuteUpdate("PRAGMA trusted_schema=OFF");
    RegisterSmsDbFunctions(db, 4, nullptr, read, del);
    // The first message counts as read and the second as unread.
    EXPECT_EQ(Query(db, "select unread_count from msg_group"), "1");
    // The trigger calls read to learn whether the deleted message was unread, so without the
    // function this delete would fail.
    db.ExecuteUpdate(wxString::Format("delete from message where ROWID=%lld", (long long)last));
    // Deleting the unread message takes the count from 1 to 0, and newest_message goes back to the
    // remaining message, row 1.
    EXPECT_EQ(Query(db, "select unread_count || ',' || newest_message from msg_group"), "0,1");
}
