// The calls of both schemas: type and duration texts, contact names, grouping by number and
// local day, search, deletes, and the CSV and Excel files read by outside readers.

#include "views/CallHistoryData.h"

#include "backup/DeviceDatabase.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/CallHistoryFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "views/DeviceDate.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The call database of a version and an address book with FormatNum, as the view opens them.
class CallsData : public testing::Test {
protected:
    // Writes a fixture call database for the given iOS version and opens it. A failed ASSERT here
    // leaves only this helper, and the calling test runs on.
    void Open(int iosVersion, const std::vector<FixtureCall>& calls) {
        // A test may call this several times, and each call rewrites the same calls.db, so the
        // connection to the previous content has to go first.
        if (m_calls.IsOpen()) m_calls.Close();
        ASSERT_TRUE(WriteBytes(m_dir / "calls.db", CallHistoryBytes(iosVersion, calls)));
        OpenDeviceDatabase(m_calls, m_dir / "calls.db");
    }
    // Builds the address book that CallerNames searches. Unlike Open it closes nothing beforehand,
    // so it is meant to run once per test.
    void OpenBook(const std::vector<AbPerson>& people) {
        AddressBookBuilder book;
        for (const AbPerson& person : people) book.Add(person);
        ASSERT_TRUE(WriteBytes(m_dir / "book.db", book.Bytes()));
        OpenDeviceDatabase(m_book, m_dir / "book.db");
        // SQLite keeps user functions per connection, so FormatNum has to be registered after the
        // book is open and on that very connection.
        RegisterSchemaFunctionOrThrow(m_book, "FormatNum", 1, m_formatNum);
    }
    // Keeps the records in the order ReadCalls hands them over, so the tests can check that order
    // by index. The flag picks the schema and has to fit the version given to Open.
    std::vector<CallRecord> Read(bool newSchema) {
        std::vector<CallRecord> calls;
        ReadCalls(m_calls, newSchema, [&](const CallRecord& call) { calls.push_back(call); });
        return calls;
    }
    // "name: id id | name: id" for the groups.
    static std::string Shape(const std::vector<CallGroup>& groups) {
        std::string out;
        for (const CallGroup& group : groups) {
            // The separator goes before every group but the first. A group "+441" with calls 8 and
            // 7 becomes "+441: 8 7".
            out += (out.empty() ? "" : " | ") + group.name.utf8_string() + ":";
            for (const CallLine& call : group.calls) out += " " + std::to_string(call.id);
        }
        return out;
    }

    // Declared first and therefore destroyed last, after the databases whose files lie in it.
    TempDir m_dir;
    wxSQLite3Database m_calls, m_book;
    DbFormatNumFunction m_formatNum;
};

AbPerson Person(const std::string& first, const std::string& last, const std::string& nickname,
                const std::string& number) {
    AbPerson person = PersonWithPhone(first, last, number);
    person.nickname = nickname;
    return person;
}

}  // namespace

// In the rows of the old schema the flags carry everything: 1 makes the call outgoing, 4 adds
// "Regular Call" and 16 adds "FaceTime Call", so 20 gives both texts with no space between. In the
// new schema flags holds just the direction, callType 1 or 8 names the kind, and answered tells a
// blank length from "Cancelled" or "Missed".
TEST(CallTexts, TypeAndDurationFollowTheFlagsOfEachSchema) {
    const struct {
        bool newSchema;
        int flags, callType;
        bool answered;
        int64_t duration;
        const char* type;
        // The expected text; the underscore keeps it apart from the number of seconds above. For
        // example 90061 = 25 * 3600 + 61 gives "25:01:01".
        const char* duration_;
        bool red;
    } cases[] = {
        {false, 20, 0, false, 61, "Incoming Regular CallFaceTime Call", "00:01:01", false},
        {false, 1, 0, false, 0, "Outgoing ", "Cancelled", false},
        {false, 5, 0, false, 90061, "Outgoing Regular Call", "25:01:01", false},  // hours go past 24
        {false, 4, 0, false, 0, "Incoming Regular Call", "Missed", true},
        {false, 4, 0, false, -3, "Incoming Regular Call", "Missed", false},  // only a length of exactly 0 is red
        {true, 1, 1, true, 0, "Outgoing Regular Call", "", false},          // answered, no length
        {true, 1, 1, false, 0, "Outgoing Regular Call", "Cancelled", false},
        {true, 0, 8, false, 0, "Incoming FaceTime Call", "Missed", true},
        {true, 0, 1, true, 3725, "Incoming Regular Call", "01:02:05", false},
    };
    for (const auto& c : cases) {
        // The date is left unset, which the last check of the loop relies on.
        CallRecord call;
        call.flags = c.flags;
        call.callType = c.callType;
        call.answered = c.answered;
        call.duration = c.duration;
        const CallTexts texts = DescribeCall(call, c.newSchema);
        EXPECT_EQ(texts.type, c.type) << c.flags << " " << c.duration;
        EXPECT_EQ(texts.duration, c.duration_) << c.flags << " " << c.duration;
        EXPECT_EQ(texts.red, c.red) << c.flags << " " << c.duration;
        EXPECT_EQ(texts.date, "");  // no date, no text
    }
}

// The three characters come off the raw text before the punctuation does: "+1 (555) 123-4567"
// loses "+1 " and then shrinks to "5551234567". Stripping first would also cost the first 5 of the
// area code.
TEST(CallTexts, LookUpNumbers) {
    const struct {
        const char* address;
        const char* number;
    } cases[] = {
        {"+1 (555) 123-4567", "5551234567"},
        {"0044 7700 900456", "47700900456"},  // the first three characters go, whatever they are
        {"+44", "+44"},                       // three characters stay as they are
        {"07700 900456", "00900456"},
        {"ben@example.com", "ben@example.com"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CallLookupNumber(c.address), c.number) << c.address;
}

// The shortened number has to match the end of a number in the book, so "+447700900321" is looked
// up as "7700900321" and finds "+44 7700-900321". The nickname serves here because that person has
// no first or last name.
TEST_F(CallsData, NamesComeFromTheAddressBookByTheEndOfTheNumber) {
    AbPerson empty = PersonWithPhone("", "", "555-000-1111");
    OpenBook({Person("Ann", "Lee", "", "(555) 123-4567"), Person("", "", "Nicky", "+44 7700-900321"), empty,
              Person("Percent", "Sign", "", "100%")});
    CallerNames names(&m_book);
    const struct {
        const char* address;
        const char* name;  // nullptr: none
    } cases[] = {
        {"+1 (555) 123-4567", "Ann Lee"},
        {"+447700900321", "Nicky"},
        {"5550001111", ""},       // a person without any name
        {"+15559999999", nullptr},
        {"1%", nullptr},          // "%" in a number matches only itself
        {"100%", "Percent Sign"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<wxString> name = names.Find(c.address);
        // Finding a person with an empty name differs from finding nobody, so presence is checked
        // before the text. The ASSERT also ends the test before a mismatch can confuse the rows
        // after it.
        ASSERT_EQ(name.has_value(), c.name != nullptr) << c.address;
        if (name) {
            EXPECT_EQ(*name, c.name) << c.address;
        }
    }
    // A file that is no address book gives no names, and no error.
    wxSQLite3Database other;
    // Nothing has written other.db in this fresh directory, so it has none of the tables a lookup
    // needs.
    OpenDeviceDatabase(other, m_dir / "other.db");
    CallerNames none(&other);
    EXPECT_FALSE(none.Find("+15551234567"));
}

// The sample calls have ids 1 to 6 in order of time, so index i holds id 6 - i: calls[3] is call 3
// and calls[5] is call 1, which has no number.
TEST_F(CallsData, BothSchemasReadNewestFirstWithTheirDates) {
    Open(7, SampleCalls(7));
    std::vector<CallRecord> calls = Read(false);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].id, 6);
    // 14:00 UTC on 1 January 2010.
    EXPECT_EQ(calls[0].date, UnixDateTime(1262347200 + 7200));
    EXPECT_EQ(calls[3].address, "+44 (7700) 900-789");
    EXPECT_EQ(calls[5].address, "");

    // iOS 10 and later keep the number as a blob of its text and the time with a fraction.
    Open(12, SampleCalls(12));
    calls = Read(true);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].address, "+447700900456");
    EXPECT_EQ(calls[0].date, UnixDateTime(1473854400 + 7200));
    EXPECT_EQ(calls[3].duration, 3725);
    EXPECT_EQ(calls[3].callType, 8);
    EXPECT_TRUE(calls[3].answered);

    // No date: -1 in call_history.db, NULL in either.
    Open(7, {{1, "+441", -1, 5, 4}});
    EXPECT_FALSE(Read(false).at(0).date.IsValid());
    // NULL is a separate case from -1, so the same row is changed in place and read again.
    m_calls.ExecuteUpdate("update call set date=NULL");
    EXPECT_FALSE(Read(false).at(0).date.IsValid());
}

TEST_F(CallsData, RunsOfOneNumberOnOneLocalDayAreOneGroup) {
    // Calls 5 to 8 lie within eleven minutes around noon UTC, so a time zone near UTC puts them
    // all on one local day.
    const double day = 86400, noon = 1470398400;  // 2016-08-05 12:00 UTC
    const double aMonthLater = 1473076800;        // 2016-09-05 12:00 UTC
    Open(7, {
                {9, "+441", aMonthLater, 5, 4},
                {8, "+441", noon + 600, 5, 4},  // the 5th of the month before: a group of its own
                {7, "+441", noon, 5, 4},
                {6, "+442", noon - 30, 5, 4},
                {5, "+441", noon - 60, 5, 4},  // another number came between
                {4, "", noon - 2 * day, 0, 4},
                {3, "", noon - 2 * day - 60, 0, 4},  // no number: always alone
            });
    const std::vector<CallRecord> calls = Read(false);
    // Calls 9 and 8 are neighbours with one number and the same day of the month, so comparing the
    // day without the month would join them. Call 6 parts 7 from 5, and calls 4 and 3 stay apart
    // although they share a day and an empty number.
    EXPECT_EQ(Shape(GroupCalls(calls, false, nullptr, "")),
              "+441: 9 | +441: 8 7 | +442: 6 | +441: 5 | N/A: 4 | N/A: 3");
    // A search keeps the calls whose shown text holds it; the others don't split a run.
    EXPECT_EQ(Shape(GroupCalls(calls, false, nullptr, "1")), "+441: 9 | +441: 8 7 5");
    // Every call here dates from 2016, yet only call 6 is found, so the 2 of the year is no hit.
    EXPECT_EQ(Shape(GroupCalls(calls, false, nullptr, "2")), "+442: 6");
    EXPECT_EQ(Shape(GroupCalls(calls, false, nullptr, "N/A")), "");  // "N/A" is no text of a call
}

TEST_F(CallsData, TheSampleGroupsWithNamesAndSearchesLookAtNamesToo) {
    // Ben's number starts with 0 in the book and with +44 in the calls; the two meet because only
    // "7700900456" is compared. Chloe has a full name and a nickname, and the nickname wins.
    OpenBook({PersonWithPhone("Ben", "Carter", "07700 900456"), Person("Chloe", "Davies", "Clo", "+44 (7700) 900-789")});
    CallerNames names(&m_book);
    Open(12, SampleCalls(12));
    const std::vector<CallRecord> calls = Read(true);
    const std::vector<CallGroup> groups = GroupCalls(calls, true, &names, "");
    // A known caller is shown as the name with the number in brackets, an unknown one as the bare
    // number, and a call without a number as "N/A".
    EXPECT_EQ(Shape(groups),
              "Ben Carter[+447700900456]: 6 5 | +447700900999: 4 | Clo[+44 (7700) 900-789]: 3 | "
              "Ben Carter[+447700900456]: 2 | N/A: 1");
    EXPECT_EQ(groups[0].calls[1].texts.duration, "Cancelled");
    EXPECT_TRUE(groups[1].calls[0].texts.red);
    // The search drops calls 4 and 3, and dropped calls don't split a run, so call 2 stays a group
    // of its own because of its day.
    EXPECT_EQ(Shape(GroupCalls(calls, true, &names, "Carter")),
              "Ben Carter[+447700900456]: 6 5 | Ben Carter[+447700900456]: 2");
    EXPECT_EQ(Shape(GroupCalls(calls, true, &names, "carter")), "");  // letter case counts
    EXPECT_EQ(Shape(GroupCalls(calls, true, &names, "900999")), "+447700900999: 4");
}

TEST_F(CallsData, DeletesOfBothSchemas) {
    for (int version : {7, 12}) {
        const bool newSchema = version >= 8;
        Open(version, SampleCalls(version));
        // The ids are those the records carry, in either schema. What is left still comes back
        // newest first.
        DeleteCalls(m_calls, newSchema, {6, 5, 2});
        std::vector<long> left;
        for (const CallRecord& call : Read(newSchema)) left.push_back(call.id);
        EXPECT_EQ(left, (std::vector<long>{4, 3, 1})) << version;
        DeleteAllCalls(m_calls, newSchema);
        EXPECT_TRUE(Read(newSchema).empty()) << version;
    }
    Open(7, SampleCalls(7));
    // Makes the delete of call 2 fail while call 6, named before it, could go. SQLite's ABORT
    // takes back only the statement it stops, so separate deletes need a transaction around them
    // to restore call 6.
    m_calls.ExecuteUpdate("CREATE TRIGGER locked BEFORE DELETE ON call WHEN OLD.ROWID=2 BEGIN "
                          "SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_THROW(DeleteCalls(m_calls, false, {6, 2}), wxSQLite3Exception);
    // All six are still there: a failing delete removes none of the calls asked for.
    EXPECT_EQ(Read(false).size(), 6u);
}

TEST_F(CallsData, CsvAndExcelFilesHoldOneRowPerCallUnderItsGroupsName) {
    // Has to exist before the export runs, as it records the message that is checked further down.
    RecordingUi ui;
    const wxString titles[4] = {"Address", "Date", "Type", "Duration"};
    std::vector<CallGroup> groups(2);
    // The comma and the quotes force the CSV writer to quote the field and double the inner
    // quotes; otherwise the reader would split the name or lose characters.
    groups[0].name = "Smith, \"Jo\"[+441]";
    // Each line is an id and then the date, type, duration and red flag. The id and the flag
    // appear in neither file.
    groups[0].calls = {{1, {"d1", "Incoming Regular Call", "00:00:05", false}},
                       {2, {"d2", "Outgoing Regular Call", "Cancelled", false}},
                       {3, {"d3", "Incoming Regular Call", "Missed", true}}};
    groups[1].name = "+442";
    // An empty date has to keep its column, and the space at the end of "Incoming " has to survive
    // both formats.
    groups[1].calls = {{4, {"", "Incoming ", "Missed", true}}};
    long records = 0;
    const wxString csv = CallHistoryCsv(titles, groups, &records);
    EXPECT_EQ(records, 4);
    const wxString csvPath = m_dir / "calls.csv", xlsPath = m_dir / "calls.xls";
    // The buffer needs a name of its own, since data() points into it while the bytes are written.
    const wxScopedCharBuffer utf8 = csv.utf8_str();
    ASSERT_TRUE(WriteBytes(csvPath, std::string(utf8.data(), utf8.length())));
    std::string out;
    // Python's csv module undoes the quoting, so the check is on what a reader gets and not on the
    // raw text. With newline='' the module sees the line ends as they are in the file.
    ASSERT_EQ(RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')): "
                        "print('|'.join(r))",
                        {csvPath.utf8_string()}, &out),
              0);
    EXPECT_EQ(out,
              "Address|Date|Type|Duration\n"
              "Smith, \"Jo\"[+441]|d1|Incoming Regular Call|00:00:05\n"
              "Smith, \"Jo\"[+441]|d2|Outgoing Regular Call|Cancelled\n"
              "Smith, \"Jo\"[+441]|d3|Incoming Regular Call|Missed\n"
              "+442||Incoming |Missed\n");
    // Without groups the heading row remains, and the count is set anew: it goes from 4 to 0 and
    // isn't added to.
    EXPECT_EQ(CallHistoryCsv(titles, {}, &records), "Address,Date,Type,Duration\n");
    EXPECT_EQ(records, 0);

    ASSERT_TRUE(WriteCallHistoryXls(xlsPath, titles, groups));
    // Exactly one message, from the Excel export; making the CSV text showed none. The heading
    // isn't counted as a record.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"4 records exported."}));
    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xlsPath, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Call History"}));
    // Sheet, row, column and text. Row 0 holds the titles, the group's name is repeated on each
    // row of its calls, and the empty date is still a cell.
    const std::vector<XlsCell> expected{
        {"Call History", 0, 0, "Address"}, {"Call History", 0, 1, "Date"}, {"Call History", 0, 2, "Type"},
        {"Call History", 0, 3, "Duration"}, {"Call History", 1, 0, "Smith, \"Jo\"[+441]"},
        {"Call History", 1, 1, "d1"}, {"Call History", 1, 2, "Incoming Regular Call"},
        {"Call History", 1, 3, "00:00:05"}, {"Call History", 2, 0, "Smith, \"Jo\"[+441]"},
        {"Call History", 2, 1, "d2"}, {"Call History", 2, 2, "Outgoing Regular Call"},
        {"Call History", 2, 3, "Cancelled"}, {"Call History", 3, 0, "Smith, \"Jo\"[+441]"},
        {"Call History", 3, 1, "d3"}, {"Call History", 3, 2, "Incoming Regular Call"},
        {"Call History", 3, 3, "Missed"}, {"Call History", 4, 0, "+442"}, {"Call History", 4, 1, ""},
        {"Call History", 4, 2, "Incoming "}, {"Call History", 4, 3, "Missed"}};
    EXPECT_EQ(cells, expected);
}

TEST_F(CallsData, NumbersNoCallHasAreNoDateAndNoLength) {
    // As SQL literals in the date and duration columns of both schemas; NaN is stored as NULL.
    const char* const values[] = {"1e300", "9e999", "-9e999", "1e18", "9223372036854775807", "-9223372036854775808",
                                  "'nan'", "1e15"};
    for (int ios : {7, 12}) {
        SCOPED_TRACE(ios);
        const bool newSchema = ios >= 8;
        for (const char* value : values) {
            SCOPED_TRACE(value);
            Open(ios, {{1, "+441", 500000000, 65, 1}});
            // The value is pasted in as SQL text, so SQLite itself parses it: 9e999 overflows to
            // infinity, and 'nan' is a string. Both columns get it at once.
            m_calls.ExecuteUpdate(wxString(newSchema ? "update ZCALLRECORD set ZDATE=" : "update call set date=") + value +
                                  (newSchema ? ", ZDURATION=" : ", duration=") + value);
            const std::vector<CallRecord> calls = Read(newSchema);
            // A bad number costs the call its date and length, but the call itself must still be
            // listed.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_FALSE(calls[0].date.IsValid());
            const CallTexts texts = DescribeCall(calls[0], newSchema);
            EXPECT_EQ(texts.date, "");
            EXPECT_EQ(texts.duration, "");  // no made-up length, and no "Cancelled" either
        }
        // The longest length a call may have is still shown.
        Open(ios, {{1, "+441", 500000000, double(LongestStoredDuration), 1}});
        // 878400 hours are 3162240000 seconds, more than a signed 32-bit integer holds, so this
        // also fails if the length is narrowed on the way.
        EXPECT_EQ(DescribeCall(Read(newSchema).at(0), newSchema).duration, "878400:00:00");
    }
}
