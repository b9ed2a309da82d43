// The recent addresses of the three schemas (ABRecent, Recents of iOS 6, Recents of iOS 7 on):
// the rows, their texts and dates, the searches and the deletes.

#include "views/RecentEmailData.h"

#include "backup/DeviceDatabase.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/RecentsFixture.h"
#include "tests/support/TestFiles.h"
#include "views/DeviceDate.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class RecentsData : public testing::Test {
protected:
    void Open(int iosVersion, const std::vector<FixtureRecent>& recents = SampleRecents()) {
        if (m_db.IsOpen()) m_db.Close();
        m_version = iosVersion;
        AddressBookBuilder book;
        ASSERT_TRUE(WriteBytes(m_path, iosVersion <= 5 ? WithAbRecents(book.Bytes(), recents)
                                                        : RecentsBytes(iosVersion, recents)));
        OpenDeviceDatabase(m_db, m_path);
    }
    std::vector<RecentEmailRow> Read(const wxString& filter = "") {
        std::vector<RecentEmailRow> rows;
        ReadRecentEmails(m_db, m_version, filter, [&](const RecentEmailRow& row) { rows.push_back(row); });
        return rows;
    }
    std::string Lines(const wxString& filter = "") {
        std::string out;
        for (const RecentEmailRow& r : Read(filter))
            out += (r.name + "|" + r.property + "|" + r.address + "|" + std::to_string(r.rowId) + "\n").utf8_string();
        return out;
    }

    TempDir m_dir;
    wxString m_path = m_dir / "Recents";
    wxSQLite3Database m_db;
    int m_version = 0;
};

}  // namespace

TEST_F(RecentsData, EachSchemaListsItsRowsInTheDevicesOrderWithTheirTexts) {
    const struct {
        int version;
        const char* lines;
    } cases[] = {
        // By property (4 "Email" before 3 "Message"), then address.
        {5, "Ben Carter|Email|ben@example.com|1\nChloe Davies|Email|chloe@example.com|2\n"
            "Shop, \"Weekly\"|Email|newsletter@shop.example|4\nDan Evans|Message|+447700900321|3\n"},
        {6, "Ben Carter|Email|ben@example.com|1\nChloe Davies|Email|chloe@example.com|2\n"
            "Shop, \"Weekly\"|Email|newsletter@shop.example|4\nDan Evans|Message|+447700900321|3\n"},
        // By kind as stored, then address; Chloe's address is listed once per name.
        {7, "Ben Carter|email|ben@example.com|1\nChloe Davies|email|chloe@example.com|2\nClo|email|chloe@example.com|2\n"
            "Shop, \"Weekly\"|email|newsletter@shop.example|4\nDan Evans|phone|+447700900321|3\n"},
    };
    for (const auto& c : cases) {
        Open(c.version);
        EXPECT_EQ(Lines(), c.lines) << c.version;
        // 2010-01-01 13:00 UTC: whole seconds since 2001 in ABRecent, milliseconds since 1970 after.
        EXPECT_EQ(Read().front().date, FormatDeviceDate(1262350800 - AppleEpochOffset)) << c.version;
    }
}

TEST_F(RecentsData, PropertiesAndDatesOfOddRows) {
    // Another property shows its number; milliseconds are cut to the second below.
    Open(6, {{"a@example.com", {"A"}, 7, "", 1234}});
    ASSERT_EQ(Read().size(), 1u);
    EXPECT_EQ(Read()[0].property, "7");
    EXPECT_EQ(Read()[0].date, FormatDateTime(UnixDateTime(1)));
    // A date no calendar holds shows no date.
    Open(7, {{"b@example.com", {"B"}, 4, "email", 9000000000000000000LL}});
    EXPECT_EQ(Read()[0].date, "");
}

TEST_F(RecentsData, SearchesLookAtTheAddressAndFromIos6TheNameToo) {
    const struct {
        int version;
        const char* filter;
        size_t rows;
    } cases[] = {
        {5, "Carter", 0}, {5, "ben@", 1}, {6, "Carter", 1}, {6, "example", 3},
        {7, "Clo", 1},     // one of Chloe's two names
        {7, "chloe", 2},   // her address, under both names
        {7, "'", 0},       // a quote is a character of the pattern
        {7, "_", 5},       // LIKE's wildcard
    };
    for (const auto& c : cases) {
        Open(c.version);
        EXPECT_EQ(Read(c.filter).size(), c.rows) << c.version << " " << c.filter;
    }
}

TEST_F(RecentsData, DeletesTakeTheRowsWithTheirContactsAndMetadata) {
    for (int version : {5, 6, 7}) {
        Open(version);
        DeleteRecentEmails(m_db, version, {2, 4});
        EXPECT_EQ(Lines(), version == 7 ? "Ben Carter|email|ben@example.com|1\nDan Evans|phone|+447700900321|3\n"
                                        : "Ben Carter|Email|ben@example.com|1\nDan Evans|Message|+447700900321|3\n")
            << version;
        if (version == 7) {
            EXPECT_EQ(m_db.ExecuteScalar("select count(*) from contacts where recent_id in (2,4)"), 0);
            EXPECT_EQ(m_db.ExecuteScalar("select count(*) from metadata where recent_id in (2,4)"), 0);
            EXPECT_EQ(m_db.ExecuteScalar("select count(*) from metadata"), 2);
        }
    }
    // A failure part way leaves every row.
    Open(7);
    m_db.ExecuteUpdate("CREATE TRIGGER locked BEFORE DELETE ON metadata WHEN OLD.recent_id=4 BEGIN "
                       "SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_THROW(DeleteRecentEmails(m_db, 7, {2, 4}), wxSQLite3Exception);
    EXPECT_EQ(Read().size(), 5u);
}

TEST_F(RecentsData, DatesNoDeviceWritesAreEmpty) {
    const char* const values[] = {"9e999", "-9e999", "1e300", "9223372036854775807", "'nan'", "1e18"};
    for (int ios : {5, 6, 9}) {
        for (const char* value : values) {
            SCOPED_TRACE(std::to_string(ios) + " " + value);
            Open(ios);
            m_db.ExecuteUpdate(wxString(ios <= 5 ? "update ABRecent set date=" : "update recents set last_date=") + value);
            const std::vector<RecentEmailRow> rows = Read();
            ASSERT_FALSE(rows.empty());
            for (const RecentEmailRow& row : rows) EXPECT_EQ(row.date, "") << row.address;
        }
    }
}
