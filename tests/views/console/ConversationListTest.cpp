/*
 * Checks the conversation list from stored bytes to displayed rows, and the contact lookup that
 * names those rows. The fixture's List writes an sms.db and an address book to a temporary folder,
 * loads the names, registers the SQL functions, then runs ReadConversations and ListConversations
 * and reduces the result to Listed rows. Tests compare these for several iOS versions, whose
 * tables and date units differ. The ContactLookup tests need no conversations and call the name
 * lookup directly, once with the address book of a whole backup.
 */
#include "views/ConversationList.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

using namespace testing_support;

namespace {

// The compared part of a listed conversation; last is empty when the conversation has no last
// date.
struct Listed {
    wxString display;
    int32_t count;
    wxString last;
    bool iMessage;
    bool operator==(const Listed& other) const {
        return display == other.display && count == other.count && last == other.last && iMessage == other.iMessage;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Listed's namespace;
// without it a failed comparison prints raw bytes.
void PrintTo(const Listed& row, std::ostream* os) {
    *os << "{" << row.display.utf8_string() << ", " << row.count << ", " << row.last.utf8_string() << ", "
        << row.iMessage << "}";
}

// Expected dates pass through the same formatter as the listed ones, so a comparison tests which
// instant was read, whatever the date format or time zone.
wxString Date(int64_t unixTime) { return FormatSmsDate(unixTime); }

class Conversations : public testing::Test {
protected:
    // The sample sms.db of a version, opened as the view opens it, with the sample address book.
    std::vector<Listed> List(int iosVersion, const wxString& search = wxString(), const std::string& sms = "") {
        const wxString path = m_dir / wxString::Format("sms-%d.db", iosVersion);
        // An empty sms selects the sample, so a test of an empty database must pass a builder's
        // bytes. ASSERT_TRUE cannot be used here: it returns no value, and this function returns a
        // vector.
        EXPECT_TRUE(WriteBytes(path, sms.empty() ? SampleSmsDatabase(iosVersion) : sms));
        const wxString book = m_dir / "AddressBook.sqlitedb";
        EXPECT_TRUE(WriteBytes(book, SampleAddressBook()));
        ContactNames names;
        wxSQLite3Database addressBook;
        addressBook.Open(book);
        names.Load(addressBook, m_formatNum);

        wxSQLite3Database db;
        db.Open(path);
        // SQLite then refuses to run functions registered by the program from the file's own views
        // and triggers, unless they are marked innocuous.
        db.ExecuteUpdate("PRAGMA trusted_schema=OFF");
        // SQL functions belong to one connection, so this comes after Open and before the first
        // query. The function objects are fixture members and outlive the local db.
        RegisterSmsDbFunctions(db, iosVersion, nullptr, m_read, m_delete);
        std::vector<Listed> rows;
        // Both steps get the search. The contact names reach only ListConversations, so a match on
        // a name such as "Carter" has to be made there.
        for (const ListedConversation& item :
             ListConversations(ReadConversations(db, iosVersion, search), iosVersion, &names, search))
            rows.push_back({item.display, item.row.count, item.row.hasLast ? Date(item.row.lastUnix) : wxString(),
                            item.row.IsIMessage()});
        return rows;
    }

    TempDir m_dir;
    SMSDbReadFunction m_read;
    DbDelAttachmentFunction m_delete;
    DbFormatNumFunction m_formatNum;
};

// Base times in Unix seconds; expected last dates are offsets from them, so kA + 3600 is one hour
// after kA.
const int64_t kA = 1261299600, kB = 1331110800, kC9 = 1473670800, kC12 = 1562490000;

}  // namespace

TEST_F(Conversations, EveryGenerationListsItsConversations) {
    const wxString group = GroupConversationLabel();
    EXPECT_EQ(List(4), (std::vector<Listed>{{"Ben Carter[+447700900456]", 3, Date(kA + 3600), false},
                                            {group, 2, Date(kA + 7260), false},
                                            {"12345", 1, Date(kA + 9000), false}}));
    // iMessage dates of iOS 5 count from 2001, its SMS dates from 1970.
    EXPECT_EQ(List(5), (std::vector<Listed>{{"Ben Carter[+447700900456]", 2, Date(kB + 60), false},
                                            {"12345", 1, Date(kB + 9000), false},
                                            {"Clo[chloe@example.com]", 3, Date(kB + 800), true},
                                            {group, 2, Date(kB + 7260), true}}));
    for (const auto& [version, t] : {std::pair<int, int64_t>{9, kC9}, {12, kC12}}) {
        // iOS 12 dates are nanoseconds.
        EXPECT_EQ(List(version), (std::vector<Listed>{{"Ben Carter[+447700900456]", 4, Date(t + 3660), false},
                                                      {"Clo[chloe@example.com]", 3, Date(t + 5300), true},
                                                      {group, 3, Date(t + 7320), true},
                                                      {"12345", 1, Date(t + 9000), false}}))
            << version;
    }
}

TEST_F(Conversations, SearchMatchesTheDisplayTextOrAMessage) {
    const wxString group = GroupConversationLabel();
    for (int version : {4, 5, 12}) {
        const auto displays = [&](const wxString& search) {
            std::vector<wxString> texts;
            for (const Listed& row : List(version, search)) texts.push_back(row.display);
            return texts;
        };
        EXPECT_EQ(displays("Carter"), std::vector<wxString>{"Ben Carter[+447700900456]"}) << version;
        EXPECT_EQ(displays("PASTA"), std::vector<wxString>{group}) << version;  // LIKE: letter case aside
        EXPECT_TRUE(displays("nowhere at all").empty()) << version;
        EXPECT_EQ(displays("48_910").size(), 1u) << version;  // "_" is LIKE's one-character wildcard
    }
    // The text only attributedBody holds is searched too.
    EXPECT_EQ(List(12, "where is that").size(), 1u);
}

TEST_F(Conversations, ConversationWithoutMessagesAndAnEmptyFile) {
    SmsDbBuilder empty(9);
    EXPECT_TRUE(List(9, "", empty.Bytes()).empty());
    SmsDbBuilder one(9);
    // This number has no contact in the sample address book, so its display is the bare address
    // without brackets.
    one.AddChat(45, "+447700900999", "SMS", {one.AddHandle("+447700900999")});
    EXPECT_EQ(List(9, "", one.Bytes()), (std::vector<Listed>{{"+447700900999", 0, "", false}}));
    SmsDbBuilder four(4);
    four.AddGroup(0, {"+447700900999"});
    EXPECT_EQ(List(4, "", four.Bytes()), (std::vector<Listed>{{"+447700900999", 0, "", false}}));
}

TEST_F(Conversations, GroupRowsOfGenerationA) {
    // Two groups with different members share one label; they must stay two rows and not be merged
    // by display text.
    SmsDbBuilder sms(3);
    const int64_t first = sms.AddGroup(1, {"+441", "+442", "+443"});
    const int64_t second = sms.AddGroup(1, {"+444", "+445"});
    sms.AddSms({first, "+441", 1261299600, "hi", 2, 1});
    sms.AddSms({second, "+444", 1261299700, "yo", 2, 1});
    const auto rows = List(3, "", sms.Bytes());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].display, GroupConversationLabel());
    EXPECT_EQ(rows[1].display, GroupConversationLabel());
}

TEST_F(Conversations, DatesAtTheEdges) {
    // stored is the raw database value, last the expected text. The "no date" test applies after
    // conversion: for version 9, -978307201 + 978307200 = -1, which gives an empty text, while a
    // stored 0 is a real date.
    struct Case {
        int version;
        int64_t stored;
        wxString last;
    } cases[] = {
        {9, 0, Date(978307200)},               // 2001-01-01
        {4, 0, Date(0)},                       // 1970-01-01
        {4, -1, ""},                           // -1 is no date
        {9, -978307201, ""},
        {12, 600000000LL * 1000000000LL, Date(978307200 + 600000000LL)},  // nanoseconds
        {9, 3000000000LL, Date(978307200 + 3000000000LL)},                // past 2038: no 32-bit wrap
    };
    for (const Case& c : cases) {
        SmsDbBuilder sms(c.version);
        // From version 6 on the builder needs a handle and a chat; older versions hang the message
        // on a group. Its single message makes c.stored the conversation's last date.
        if (c.version >= 6) {
            const int64_t handle = sms.AddHandle("+447700900999");
            sms.AddMessage({sms.AddChat(45, "+447700900999", "SMS", {handle}), handle, "x", c.stored});
        } else {
            sms.AddSms({sms.AddGroup(0, {"+447700900999"}), "+447700900999", c.stored, "x", 2, 1});
        }
        const auto rows = List(c.version, "", sms.Bytes());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].last, c.last) << c.version << " " << c.stored;
    }
}

TEST(ContactLookup, NumbersMatchOnLongSuffixesAndMailExactly) {
    AddressBookBuilder book;
    // Stored in national form: "+447700900456" is looked up as 7700900456, which is the end of
    // 07700900456.
    book.Add(PersonWithPhone("Ben", "Carter", "07700 900456"));
    AbPerson nick = PersonWithPhone("Chloe", "Davies", "+44 (7700) 900-789");
    nick.nickname = "Clo";
    nick.values.push_back({kAbEmail, kAbHome, "chloe@example.com", {}});
    book.Add(nick);
    AbPerson middle = PersonWithPhone("Dan", "", "+1 555 123 4567");
    middle.middle = "J";
    middle.last = "Evans";
    book.Add(middle);
    book.Add(PersonWithPhone("Bank", "", "12345"));
    // Ends in 12345, so a suffix match on the short code would wrongly find this person beside
    // Bank.
    book.Add(PersonWithPhone("Stranger", "", "+44 7700 912345"));
    AbPerson url;
    url.first = "Web";
    // Holds the digits of +447700900111 in a URL value, which the lookup must ignore.
    url.values.push_back({kAbUrl, kAbHome, "http://example.com/7700900111", {}});
    book.Add(url);
    // A match without a name shows as "[+447700900222]", which differs from the bare address of no
    // match.
    AbPerson nameless = PersonWithPhone("", "", "07700 900222");
    book.Add(nameless);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "ab.db", book.Bytes()));
    wxSQLite3Database db;
    db.Open(dir / "ab.db");
    DbFormatNumFunction formatNum;
    ContactNames names;
    names.Load(db, formatNum);

    const std::pair<const char*, const char*> cases[] = {
        {"+447700900456", "Ben Carter[+447700900456]"},   // "+" and the country code go
        {"07700 900456", "Ben Carter[07700 900456]"},
        {"+447700900789", "Clo[+447700900789]"},            // the nickname wins
        {"Chloe@Example.com", "Clo[Chloe@Example.com]"},
        {"oe@example.com", "oe@example.com"},               // e-mail addresses match whole
        {"+15551234567", "Dan J Evans[+15551234567]"},
        {"12345", "Bank[12345]"},                           // short codes match whole only
        {"2345", "2345"},
        {"+44", "+44"},
        {"+447700900111", "+447700900111"},                 // only phone and e-mail values count
        {"+447700900222", "[+447700900222]"},
        {"", ""},
    };
    for (const auto& [address, display] : cases)
        EXPECT_EQ(ConversationDisplayText(address, &names), display) << address;
}

TEST(ContactLookup, TheLookupNumber) {
    // Separators are removed first, then the leading three characters go if more than three are
    // left, "+" included: "07700-900 456" becomes 07700900456, then 00900456, while "(0) 12"
    // becomes 012 and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"+447700900456", "7700900456"}, {"07700-900 456", "00900456"}, {"+44", "+44"},
        {"012", "012"}, {"0123", "3"}, {"(0) 12", "012"}, {"+44 0770", "0770"},
    };
    for (const auto& [address, number] : cases) EXPECT_EQ(ContactLookupNumber(address), number) << address;
}

// The backup's own address book names the conversations; the copy read for it is removed again.
TEST(ContactLookup, FromTheBackupsAddressBook) {
    TempDir dir;
    const auto backup = WriteMessagesBackup(dir / "backup", 9);
    ASSERT_TRUE(backup);
    DbFormatNumFunction formatNum;
    ContactNames names;
    // File counts before and after are compared, so files already in the shared temporary folder
    // do not matter.
    const wxString temp = wxGetApp().m_tempFolder;
    wxArrayString before;
    wxDir::GetAllFiles(temp, &before);
    ASSERT_TRUE(LoadBackupContactNames(backup.get(), formatNum, &names));
    EXPECT_EQ(ConversationDisplayText("+447700900321", &names), "Dan Evans[+447700900321]");
    wxArrayString after;
    wxDir::GetAllFiles(temp, &after);
    EXPECT_EQ(after.size(), before.size());

    // names still holds the contacts loaded above; a failed load must clear them, or one backup's
    // names would label another's conversations.
    CBackupDeviceInfo none;
    EXPECT_FALSE(LoadBackupContactNames(&none, formatNum, &names));
    EXPECT_TRUE(names.Empty());
}
