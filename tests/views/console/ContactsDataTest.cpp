// The address book as the contacts page reads it: the list with its search, the card, the
// export fields, the vCard text (read back by python3-vobject), the photos, the files of the
// one-file-per-contact export and the delete, on both schema generations.

#include "views/ContactsData.h"

#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "views/DeviceDate.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <wx/base64.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>

using namespace testing_support;

namespace {

// A database of the builder's bytes, opened as the views open device databases.
class OpenBook {
public:
    // The bytes go to a file in this object's own temporary directory and the database is opened
    // from there, so two books can be open at once without sharing a file. The name decides only
    // what the file is called.
    explicit OpenBook(const std::string& bytes, const std::string& name = "AddressBook.sqlitedb")
        : m_path(m_dir / wxString::FromUTF8(name.c_str())) {
        // A constructor cannot use gtest's ASSERT_ macros, because they return from the function.
        // A failed write is therefore recorded and the open is still attempted.
        EXPECT_TRUE(WriteBytes(m_path, bytes));
        OpenDeviceDatabase(m_db, m_path);
    }
    wxSQLite3Database& Db() { return m_db; }
    const wxString& Path() const { return m_path; }
    // The statement must give a single number, such as a count(*), because the result is read as
    // one scalar.
    int64_t Count(const char* sql) { return m_db.ExecuteScalar(sql); }

private:
    // The order of these members matters. The directory has to exist before the path is built from
    // it, and members are destroyed in reverse, so the database object goes before the directory
    // that holds its file.
    TempDir m_dir;
    wxString m_path;
    wxSQLite3Database m_db;
};

// Collects what the reader hands to its callback row by row, in the order it arrives, so that
// tests can index and count the rows. An empty filter lists the whole book.
std::vector<contacts::ContactRow> List(wxSQLite3Database& db, const wxString& filter = wxEmptyString) {
    std::vector<contacts::ContactRow> rows;
    contacts::ReadContactList(db, filter, [&rows](const contacts::ContactRow& row) { rows.push_back(row); });
    return rows;
}

// Keeps only the names of the rows a filter leaves, in list order, so that a search can be
// compared with a plain list of names.
std::vector<wxString> Names(wxSQLite3Database& db, const wxString& filter) {
    std::vector<wxString> names;
    for (const auto& row : List(db, filter)) names.push_back(row.name);
    return names;
}

// Splits on line feeds and drops them: "A\nB\n" gives "A" and "B", and an empty text gives no
// lines. A carriage return would stay in its line and make a comparison fail.
std::vector<std::string> Lines(const wxString& text) {
    std::vector<std::string> lines;
    std::string utf8(text.utf8_str());
    size_t at = 0;
    // The end is found in the condition, so the loop stops at the first stretch without a line
    // feed, and "at" is then left at the start of that stretch.
    for (size_t end; (end = utf8.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(utf8.substr(at, end - at));
    // Text after the last line feed is not among the returned lines, so without this check an
    // unfinished last line would go unnoticed.
    EXPECT_EQ(at, utf8.size()) << "every line ends in a line feed";
    return lines;
}

// The calendar day a birthday stands for, as the device stored it (UTC).
std::string StoredDay(int64_t secondsSince2001) {
    // The value is formatted in UTC and not in the zone of the machine, which could shift the day.
    // For example, 86400 is one day after the reference date and gives 20010102.
    return std::string(DeviceDateTime(secondsSince2001).Format("%Y%m%d", wxDateTime::UTC).utf8_str());
}

// Decodes the bytes as UTF-8 whatever the locale of the test run, which the implicit conversion
// from a narrow string to wxString does not promise.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

TEST(ContactsData, ListBuildsNamesAndPhonesInNameOrderOnBothSchemas) {
    // The same people and the same expectations run on both schemas, so a difference between the
    // generations shows as a failure of one pass. The flag is printed with the row count.
    for (bool oldest : {false, true}) {
        AddressBookBuilder book(oldest);
        AbPerson annie = PersonWithPhone("Ann", "Lee", "+1 555, ext 2");
        annie.nickname = "Annie";
        // A second phone, added after the first, shows that a contact's numbers are joined in one
        // field and in which order.
        annie.values.push_back({kAbPhone, kAbWork, "+1 556", {}});
        book.Add(annie);
        AbPerson lee;
        lee.last = "Lee";
        lee.creationDate = contacts::InvalidContactDate;
        book.Add(lee);
        AbPerson bo;
        bo.first = "Bo";
        bo.middle = "J";
        bo.organization = "Org";
        bo.department = "Dep";
        bo.jobTitle = "Job";
        book.Add(bo);
        OpenBook db(book.Bytes());
        // The NULL is written through SQL after the book is opened. This contact then differs from
        // the one with the invalid date: NULL counts as zero seconds, while the invalid value
        // gives an empty text.
        db.Db().ExecuteUpdate("update ABPerson set CreationDate=NULL where First='Bo'");

        // The people were added as Ann, Lee, Bo, and they are expected as Lee, Ann, Bo, so the
        // order checked here cannot come from the order of insertion.
        const auto rows = List(db.Db());
        ASSERT_EQ(rows.size(), 3u) << oldest;
        EXPECT_EQ(rows[0].name, " Lee");  // no first name: ordered first, the name starts with a blank
        EXPECT_EQ(rows[0].created, "");   // the address book's "no date"
        EXPECT_EQ(rows[0].phones, "");
        // The nickname follows in brackets with no blank before it. The script that checks the
        // vCards further down builds its expected names by the same rule.
        EXPECT_EQ(rows[1].name, "Ann Lee(Annie)");
        // The numbers are joined with a comma and a blank, and a comma inside a number is not
        // escaped. This text holds two numbers, not three, so it is for display and cannot be
        // split again reliably.
        EXPECT_EQ(rows[1].phones, "+1 555, ext 2, +1 556");
        EXPECT_EQ(rows[1].created, FormatDeviceDate(400000000));
        EXPECT_EQ(rows[2].name, "Bo J");
        EXPECT_EQ(rows[2].created, FormatDeviceDate(0));  // NULL reads as 2001-01-01
        EXPECT_EQ(rows[2].organization + rows[2].department + rows[2].jobTitle, "OrgDepJob");
        // Ann was added first but is listed second, so the row id has to come from the table and
        // not from the position in the list.
        EXPECT_EQ(rows[1].rowId, 1);
    }
}

// Each search is expected to find one person or nobody, so a filter that is ignored or matches too
// widely fails as clearly as one that misses. Both sample generations must give the same answers.
TEST(ContactsData, SearchMatchesNamesValuesAndPartsWithTheTextBound) {
    for (int version : {3, 9}) {
        OpenBook db(SampleContactsBook(version));
        struct Case {
            const char* text;
            std::vector<wxString> names;
        };
        // The hits come from different places: names, nicknames, multi-values, address parts and
        // notes. The last text holds a quote and SQL words. Because the filter is bound as a
        // value, it is searched for literally and nobody matches.
        const Case cases[] = {
            {"O'Brien", {U("Se\xC3\xA1n O'Brien")}},           // a quote is a character of the text
            {"example.ie", {U("Se\xC3\xA1n O'Brien")}},        // an e-mail address
            {"oslo", {U("Zo\xC3\xAB S\xC3\xB8rensen")}},       // a part of an address, any case
            {"Oxford", {"Ann Lee"}},                            // the note and the city
            {"Clo", {"Chloe Davies(Clo)"}},                     // the nickname
            {"\xC3\xB8", {U("Zo\xC3\xAB S\xC3\xB8rensen")}},   // non-ASCII text
            {"zz", {}},
            {"') or 1=1 --", {}},
        };
        for (const Case& c : cases) EXPECT_EQ(Names(db.Db(), U(c.text)), c.names) << c.text << " iOS " << version;
        // In LIKE, an underscore stands for any one character, so it finds everybody. If the
        // filter were escaped, it would find only texts that contain an underscore, and the two
        // sizes would differ.
        EXPECT_EQ(List(db.Db(), "_").size(), List(db.Db()).size());  // LIKE's wildcards keep their meaning
    }
}

// The values are added in a mixed order, with the URL before the address, while the expected card
// has a fixed order of sections: phone, email, address, date, URL. Sections therefore follow the
// kind of value and not the order of insertion.
TEST(ContactsData, CardLabelsGroupsAndHtml) {
    AddressBookBuilder book;
    AbPerson p = PersonWithPhone("Ann", "Lee", "+1 555");
    p.prefix = "Dr.";
    p.suffix = "Jr.";
    // The stored display name takes the place of the name that the caller passes: "Ann Lee" goes
    // in below, and "Dr. Annie Lee Jr." comes out, with the prefix and suffix put around it.
    p.displayName = "Annie Lee";
    p.birthday = "-489024000";
    p.note = "Line <one>";
    p.values.push_back({kAbPhone, "", "+1 556", {}});  // no label
    p.values.push_back({kAbEmail, kAbHome, "ann lee@example.com", {}});
    // Built-in labels are stored inside a wrapper, which the card strips: this one is shown as
    // HomePage. The quote and the blank in the address test two encodings at once, percent escapes
    // in the link and HTML entities in the visible text.
    p.values.push_back({kAbUrl, "_$!<HomePage>!$_", "http://example.com/a\"b c", {}});
    // An address has no value of its own, which is why the text is empty. Its content lies in
    // separate keyed parts, and the card prints one indented line for each of them.
    p.values.push_back({kAbAddress, kAbWork, "", {{"Street", "1 High St"}, {"City", "Leeds"}}});
    // A date value is stored as seconds since 2001 in a text. The card must show it as a formatted
    // date, as the expected HTML does for 86400, and not as the raw number.
    p.values.push_back({kAbDate, "_$!<Anniversary>!$_", "86400", {}});
    p.groups = {"Friends", "Work"};
    const int64_t ann = book.Add(p);
    const int64_t bo = book.Add(PersonWithPhone("Bo", "", "1"));
    OpenBook db(book.Bytes());

    // The labels are plain texts, so the note keeps its angle brackets here. Escaping belongs to
    // the code that builds HTML, and escaping in both places would show entities to the reader.
    const contacts::ContactLabels labels = contacts::ReadContactLabels(db.Db(), long(ann), "Ann Lee");
    ASSERT_TRUE(labels.found);
    EXPECT_EQ(labels.name, "Dr. Annie Lee Jr.");
    EXPECT_EQ(labels.birthday, contacts::ContactBirthdayCardText(-489024000));  // a birthday before 2001
    EXPECT_EQ(labels.modification, FormatDeviceDate(400000000));
    EXPECT_EQ(labels.note, "Line <one>");
    EXPECT_EQ(contacts::ReadContactGroups(db.Db(), long(ann)), "Friends, Work");
    EXPECT_EQ(contacts::ReadContactGroups(db.Db(), long(bo)), "");
    // A row id that does not exist is reported through the found flag, even though a name was
    // passed. Callers have to test the flag before they use the other fields.
    EXPECT_FALSE(contacts::ReadContactLabels(db.Db(), 99, "x").found);

    const wxString html = contacts::ContactCardHtml(db.Db(), long(ann));
    // A phone without a label still gets its line, with an empty strong element. Blanks in the
    // visible text become &nbsp; so that a value does not wrap, while in the link they become %20.
    const wxString expected =
        "<html>\n<body>\n"
        "<h5>Phone</h5>\n<strong>Mobile</strong>: +1&nbsp;555<br>\n<strong></strong>: +1&nbsp;556<br>\n"
        "<h5>Email</h5>\n<strong>Home</strong>: <a href=\"mailto:ann%20lee@example.com\">ann&nbsp;lee@example.com</a><br>\n"
        "<h5>Address</h5>\n<strong>Work</strong>:<br>&nbsp;&nbsp;&nbsp;&nbsp;Street: 1&nbsp;High&nbsp;St<br>\n"
        "&nbsp;&nbsp;&nbsp;&nbsp;City: Leeds<br>\n"
        "<h5>Date</h5>\n<strong>Anniversary</strong>: " + EscapeHtml(FormatDeviceDate(86400)) + "<br>\n"
        "<h5>URL</h5>\n<strong>HomePage</strong>: <a href=\"http://example.com/a%22b%20c\">"
        "http://example.com/a&quot;b&nbsp;c</a><br>\n"
        "</body>\n</html>";
    EXPECT_EQ(html, expected);
}

TEST(ContactsData, LinksKeepWhatAUriMayHoldAndEncodeTheRest) {
    // Characters with a meaning in a URI, such as the question mark, ampersand and hash, must stay
    // as they are. Encoding them would turn the query and the fragment into part of the path.
    EXPECT_EQ(contacts::CardLink("http://a.b/c?d=e&f=g#h"), "http://a.b/c?d=e&f=g#h");
    EXPECT_EQ(contacts::CardLink("http://a.b/x%20y z"), "http://a.b/x%20y%20z");  // escapes kept
    // A percent sign is kept only where it starts an escape. Here no two hex digits follow it, so
    // it is a character of the text and becomes %25.
    EXPECT_EQ(contacts::CardLink("50%"), "50%25");
    // Text outside ASCII is encoded byte by byte from its UTF-8 form, so the one letter here
    // becomes the two escapes %C3%B8.
    EXPECT_EQ(contacts::CardLink(U("http://\xC3\xB8.no/<\">")), "http://%C3%B8.no/%3C%22%3E");
}

// Each of the twelve columns has a fixed meaning, and a value lands in one by its kind and label,
// not by the order in which it was added. Columns with no matching value stay empty, like the ones
// at index 3, 5 and 10.
TEST(ContactsData, ExportFieldsFillTheColumnsByLabelAndKey) {
    AddressBookBuilder book;
    AbPerson ann = PersonWithPhone("Ann", "Lee", "+1 mobile");
    ann.birthday = "-489024000";
    ann.values.push_back({kAbPhone, kAbWork, "+1 work", {}});
    ann.values.push_back({kAbPhone, "_$!<Main>!$_", "+1 main", {}});  // fills no column
    ann.values.push_back({kAbPhone, "iPhone", "+1 iphone", {}});
    ann.values.push_back({kAbEmail, kAbWork, "ann@work", {}});
    ann.values.push_back({kAbUrl, "_$!<HomePage>!$_", "http://ann", {}});
    // The part keys are written in mixed case on purpose. "street" and "CITY" must still fill the
    // street and city columns, so keys are compared without regard to case.
    ann.values.push_back({kAbAddress, kAbHome, "", {{"street", "1 High St"}, {"CITY", "Leeds"}, {"Country", "UK"}}});
    const int64_t id = book.Add(ann);
    AbPerson bo = PersonWithPhone("Bo", "", "+2");
    bo.birthday = std::to_string(contacts::InvalidContactDate);
    const int64_t boId = book.Add(bo);
    OpenBook db(book.Bytes());

    std::array<wxString, 12> fields;
    ASSERT_TRUE(contacts::ReadContactExportFields(db.Db(), long(id), fields));
    // The birthday is -489024000 seconds from the start of 2001, which is 5660 whole days back
    // from it, so the column holds a plain day with no time beside it.
    const std::array<wxString, 12> expected = {"1985-07-04", "+1 work", "+1 mobile", "", "+1 iphone",
                                               "", "ann@work", "http://ann", "1 High St", "Leeds", "", "UK"};
    EXPECT_EQ(fields, expected);
    // The array still holds Ann's fields when it is passed again, so the empty birthday below also
    // proves that the call overwrites what an earlier contact left behind.
    ASSERT_TRUE(contacts::ReadContactExportFields(db.Db(), long(boId), fields));
    EXPECT_EQ(fields[0], "");
    EXPECT_FALSE(contacts::ReadContactExportFields(db.Db(), 99, fields));
}

TEST(ContactsData, ABirthdayIsTheDayTheDeviceStoredInEveryTimeZone) {
    // Devices store a birthday at midnight or at noon UTC; read as an instant it moved to the day
    // before west of UTC or the day after east of it, and the CSV showed a time of day.
    struct Case {
        const char* zone;
        const char* stored;
        const char* day;
    };
    // Read as local time, the first value would be 01:00 on 2 January in Auckland, and the second
    // 16:00 on 31 December in Los Angeles. The last value is written with a decimal point and must
    // be read just as a whole number is.
    const Case cases[] = {{"Pacific/Auckland", "536500800", "2018-01-01"},     // noon UTC
                          {"America/Los_Angeles", "536457600", "2018-01-01"},  // midnight UTC
                          {"America/Los_Angeles", "-490924800", "1985-06-12"},  // before 2001
                          {"Pacific/Kiritimati", "536457600.0", "2018-01-01"}};
    for (const Case& c : cases) {
        // The zone has to be in force before the fields and the card are read, and it stays so
        // until the end of this pass through the loop. The next pass sets its own.
        ScopedTimeZone zone(c.zone);
        AddressBookBuilder book;
        AbPerson ann = PersonWithPhone("Ann", "Lee", "+1");
        ann.birthday = c.stored;
        const int64_t id = book.Add(ann);
        OpenBook db(book.Bytes());
        std::array<wxString, 12> fields;
        ASSERT_TRUE(contacts::ReadContactExportFields(db.Db(), long(id), fields));
        EXPECT_EQ(fields[0], c.day) << c.zone;
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "ann.vcf", std::string(contacts::ContactVCard(db.Db(), nullptr, long(id), "Ann Lee").utf8_str())));
        std::string out;
        // The script accepts a birthday only as eight digits, and anything else is printed with
        // "bad:" in front. A card that carried a time of day therefore fails the comparison and
        // shows the value it held.
        ASSERT_EQ(RunPython("import sys, vobject\n"
                            "card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
                            "v = card.bday.value\n"
                            "print(v[0:4] + '-' + v[4:6] + '-' + v[6:8] if len(v) == 8 and v.isdigit() else 'bad: ' + v)",
                            {(dir / "ann.vcf").utf8_string()}, &out),
                  0)
            << out;
        EXPECT_EQ(out, std::string(c.day) + "\n") << c.zone;
    }
}

TEST(ContactsData, ACardWithoutANameIsNamedByItsOrganisationPhoneOrEmail) {
    // Importers show a card with an empty FN as a contact without a name.
    AddressBookBuilder book;
    AbPerson company;
    company.organization = "Acme, Inc.";
    company.values.push_back({kAbPhone, kAbWork, "+1 555 0100", {}});
    // The e-mail address is added before the phone on purpose. The phone must still win, because
    // the order of preference is organisation, phone, e-mail, and not the order in which the
    // values are stored.
    AbPerson number;
    number.values.push_back({kAbEmail, kAbHome, "x@example.com", {}});
    number.values.push_back({kAbPhone, kAbMobile, "+44 7700 900999", {}});
    AbPerson mail;
    mail.values.push_back({kAbEmail, kAbHome, "only@example.com", {}});
    AbPerson blank;  // an organisation of blanks names nobody either
    blank.organization = " \t ";
    blank.values.push_back({kAbPhone, kAbMobile, "+1 555 0199", {}});
    // Each contact is paired with the name its card should carry. Ann is the control: a contact
    // with a real name keeps it, although she has a phone too.
    std::vector<std::pair<int64_t, std::string>> people = {
        {book.Add(company), "Acme, Inc."}, {book.Add(number), "+44 7700 900999"}, {book.Add(mail), "only@example.com"},
        {book.Add(PersonWithPhone("Ann", "Lee", "+1")), "Ann Lee"}, {book.Add(blank), "+1 555 0199"}};
    OpenBook db(book.Bytes());
    std::string cards, expected;
    for (const auto& [id, fn] : people) {
        // The others get an empty name from the caller, so whatever their cards show as a name
        // must come from the fallback.
        const wxString listName = fn == "Ann Lee" ? wxString("Ann Lee") : wxString();
        // The cards are joined into one text and read back as a series. A card that was not closed
        // properly would therefore upset the ones after it as well.
        cards += contacts::ContactVCard(db.Db(), nullptr, long(id), listName).utf8_str().data();
        expected += fn + "\n";
    }
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "cards.vcf", cards));
    std::string out;
    ASSERT_EQ(RunPython("import sys, vobject\n"
                        "for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
                        "    print(card.fn.value)",
                        {(dir / "cards.vcf").utf8_string()}, &out),
              0)
        << out;
    EXPECT_EQ(out, expected);
}

TEST(ContactsData, VCardEscapesTextAndParameters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A comma, a semicolon and a backslash get a backslash in front, while a colon stays as it is.
    // The pair CR LF counts as one line break, so "one\r\ntwo" gives one escape and not two.
    const Case cases[] = {
        {"Call 10:30, room 2", "Call 10:30\\, room 2"},
        {"a;b", "a\\;b"},
        {"back\\slash", "back\\\\slash"},
        {"\\,", "\\\\\\,"},  // the backslash first, so an escape is never doubled
        {"one\r\ntwo\rthree\nfour", "one\\ntwo\\nthree\\nfour"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(contacts::EscapeVCardText(c.in), c.out) << c.in;
    // A plain value is written without quotes; they are added only when the value holds a
    // character that would end or split the parameter.
    EXPECT_EQ(contacts::VCardParamValue("Home"), "Home");
    // A quoted parameter value cannot contain a quote, and a backslash would not help there, so
    // the inner quotes are dropped. The comma and the semicolon are kept, because the outer quotes
    // protect them.
    EXPECT_EQ(contacts::VCardParamValue("Blog, \"old\"; x"), "\"Blog, old; x\"");
}

TEST(ContactsData, VCardLinesOfEachKindOfValue) {
    using Setup = std::function<void(AbPerson&)>;
    // Each case changes one contact called Ann, then names what her card must and must not hold.
    // "present" lists complete lines, compared exactly, and "absent" lists beginnings of lines, so
    // a property can be ruled out whatever its value.
    struct Case {
        const char* what;
        Setup setup;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"first name only", [](AbPerson&) {},
         {"FN;CHARSET=utf-8:Ann", "N;CHARSET=utf-8:;Ann;;;", "NICKNAME;CHARSET=utf-8:", "ORG;CHARSET=utf-8:",
          "ROLE;CHARSET=utf-8:", "TITLE;CHARSET=utf-8:", "NOTE;CHARSET=utf-8:"},
         {"BDAY:"}},
        {"e-mail without label", [](AbPerson& p) { p.values.push_back({kAbEmail, "", "ann@example.com", {}}); },
         {"EMAIL;TYPE=;TYPE=INTERNET:ann@example.com"}, {}},
        {"birthday", [](AbPerson& p) { p.birthday = "86400"; }, {"BDAY:" + StoredDay(86400)}, {}},
        {"birthday before 2001", [](AbPerson& p) { p.birthday = "-489024000"; }, {"BDAY:" + StoredDay(-489024000)}, {}},
        {"birthday at the reference date", [](AbPerson& p) { p.birthday = "0"; }, {"BDAY:" + StoredDay(0)}, {}},
        {"the invalid birthday", [](AbPerson& p) { p.birthday = "-978307201"; }, {}, {"BDAY:"}},
        {"address with a label",
         [](AbPerson& p) { p.values.push_back({kAbAddress, kAbHome, "", {{"City", "Oslo"}}}); },
         {"ADR;CHARSET=utf-8;TYPE=Home:;;;Oslo;;;"}, {}},
        {"address without label, escaped parts",
         [](AbPerson& p) {
             // The seven fields of an address are set apart by plain semicolons, so one inside a
             // street has to be escaped, or the fields after it would move along. Without a label
             // the TYPE parameter is left out altogether.
             p.values.push_back({kAbAddress, "", "", {{"Street", "1; 2"}, {"Country", "Bosnia, Herzegovina"}}});
         },
         {"ADR;CHARSET=utf-8:;;1\\; 2;;;;Bosnia\\, Herzegovina"}, {}},
        {"instant messaging",
         [](AbPerson& p) {
             // The service name is used twice, in capitals as the X-SERVICE-TYPE parameter and in
             // small letters as the scheme in front of the user name.
             p.values.push_back({kAbInstantMessage, kAbHome, "", {{"service", "aim"}, {"username", "jo"}}});
             p.values.push_back({kAbInstantMessage, kAbWork, "", {{"service", "icq"}}});  // no user: no line
         },
         {"IMPP;X-SERVICE-TYPE=AIM;TYPE=Home:aim:jo"}, {"IMPP;X-SERVICE-TYPE=ICQ"}},
        {"phones by label",
         [](AbPerson& p) {
             p.values.push_back({kAbPhone, kAbMobile, "1", {}});
             // The labels take different routes: mobile, iPhone and work become standard types
             // with VOICE, the pager and the work fax keep their own label as the type, and a
             // number without a label gets no TYPE at all.
             p.values.push_back({kAbPhone, "iPhone", "2", {}});
             p.values.push_back({kAbPhone, "_$!<Pager>!$_", "3", {}});
             p.values.push_back({kAbPhone, "", "4", {}});
             p.values.push_back({kAbPhone, kAbWork, "5,6", {}});
             p.values.push_back({kAbPhone, "_$!<WorkFAX>!$_", "7", {}});
         },
         {"TEL;TYPE=CELL;TYPE=VOICE:1", "TEL;TYPE=IPHONE;TYPE=CELL;TYPE=VOICE:2", "TEL;TYPE=Pager:3", "TEL:4",
          "TEL;TYPE=WORK;TYPE=VOICE:5\\,6", "TEL;TYPE=WorkFAX:7"},
         {}},
        {"escaped text",
         [](AbPerson& p) {
             // The CR LF in the note must come out as the two characters of an escaped line break.
             // A real one would end the NOTE line and leave the rest as a line that no reader can
             // place.
             p.note = "Call 10:30, room 2;\r\nback\\slash";
             p.organization = "A;B";
             p.values.push_back({kAbUrl, "Blog, old", "http://x/?a=1,2", {}});
         },
         {"NOTE;CHARSET=utf-8:Call 10:30\\, room 2\\;\\nback\\\\slash", "ORG;CHARSET=utf-8:A\\;B",
          "URL;TYPE=\"Blog, old\":http://x/?a=1\\,2"},
         {}},
    };
    // A fresh book for each case keeps the values of one out of the cards of the next, and the
    // name of the case is added to the messages because the loop shares its checks.
    for (const Case& c : cases) {
        AddressBookBuilder book;
        AbPerson person;
        person.first = "Ann";
        c.setup(person);
        const int64_t id = book.Add(person);
        OpenBook db(book.Bytes());
        const std::vector<std::string> lines = Lines(contacts::ContactVCard(db.Db(), nullptr, long(id), "Ann"));
        // The checks below use the first, second and last lines by position, so the test stops
        // here when the card is too short for that.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "BEGIN:VCARD") << c.what;
        EXPECT_EQ(lines[1], "VERSION:3.0") << c.what;
        EXPECT_EQ(lines.back(), "END:VCARD") << c.what;
        for (const std::string& line : c.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line;
        // A search backwards from position 0 can match only at the very start of a line, so the
        // text may still occur later in a line, for instance inside a note.
        for (const std::string& start : c.absent)
            for (const std::string& line : lines) EXPECT_NE(line.rfind(start, 0), 0u) << c.what << ": " << line;
    }
}

TEST(ContactsData, VCardOfAContactWithoutRowAndThePhotoFoldedAt75) {
    AddressBookBuilder book;
    const int64_t id = book.Add(PersonWithPhone("Ann", "Lee", "1"));
    OpenBook db(book.Bytes());
    // With no row for the id, only the name passed in is known. The result is still a complete
    // card with its beginning, version, name and end, but without the empty properties that an
    // existing contact gets.
    EXPECT_EQ(contacts::ContactVCard(db.Db(), nullptr, 42, "Gone"),
              "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=utf-8:Gone\nEND:VCARD\n");

    AddressBookImagesBuilder images;
    // Base64 turns each group of three bytes into four characters. 56 bytes make 19 groups, the
    // last one padded, and so 76 characters: one more than a line holds, which is the shortest
    // text that has to be folded.
    const std::string photo(56, '\xAB');  // 76 base64 characters
    images.Add(id, "thumb", photo);
    OpenBook imagesDb(images.Bytes(), "AddressBookImages.sqlitedb");
    const wxString card = contacts::ContactVCard(db.Db(), &imagesDb.Db(), long(id), "Ann Lee");
    const wxString encoded = wxBase64Encode(photo.data(), photo.size());
    ASSERT_EQ(encoded.length(), 76u);
    // The property line itself carries no data. The 76 characters follow as 75 and 1, each part
    // after a single blank, which is how a reader knows that a line continues the one before.
    EXPECT_TRUE(card.EndsWith("PHOTO;TYPE=JPEG;ENCODING=BASE64:\n " + encoded.Left(75) + "\n " + encoded.Mid(75) +
                              "\nEND:VCARD\n"))
        << card;
}

TEST(ContactsData, PhotosOfBothImageSchemas) {
    AddressBookImagesBuilder modern;
    modern.Add(1, "thumb", "full");
    OpenBook modernDb(modern.Bytes());
    AddressBookImagesBuilder oldest(true);
    // The oldest schema keeps one image for a contact, so both sizes must give the same bytes
    // there. The modern one holds two, and the texts differ to show which of them was read.
    oldest.Add(1, "old", "");
    OpenBook oldestDb(oldest.Bytes());
    struct Case {
        // The pointer only borrows the connection. The books are locals declared above and outlive
        // the table of cases.
        wxSQLite3Database* db;
        contacts::PhotoSize size;
        long id;
        const char* data;  // nullptr: none
    };
    const Case cases[] = {{&modernDb.Db(), contacts::PhotoSize::Thumbnail, 1, "thumb"},
                          {&modernDb.Db(), contacts::PhotoSize::FullSize, 1, "full"},
                          {&modernDb.Db(), contacts::PhotoSize::Thumbnail, 2, nullptr},
                          {&oldestDb.Db(), contacts::PhotoSize::Thumbnail, 1, "old"},
                          {&oldestDb.Db(), contacts::PhotoSize::FullSize, 1, "old"},
                          {&oldestDb.Db(), contacts::PhotoSize::FullSize, 2, nullptr}};
    for (const Case& c : cases) {
        wxMemoryBuffer data;
        // The return value alone says whether there is a photo, and a contact without one is a
        // normal result. The buffer is looked at only when bytes are expected.
        ASSERT_EQ(contacts::ReadContactPhoto(*c.db, c.id, c.size, data), c.data != nullptr) << c.id;
        if (c.data) {
            // The string is built with the length of the buffer, since image data is not text and
            // need not end in a zero byte.
            EXPECT_EQ(std::string(static_cast<const char*>(data.GetData()), data.GetDataLen()), c.data);
        }
    }
}

// Every card of the sample address books read by an outside reader, against the database read by
// Python's own sqlite3.
TEST(ContactsData, EveryVCardOfTheSamplesReadsBackWithVobject) {
    for (int version : {3, 9}) {
        AddressBookBuilder book(version <= 3);
        AbPerson odd;
        odd.first = "Odd";
        odd.last = "Text, \"quoted\"";
        odd.note = "Two\nlines; a comma, a \\ and a colon: here";
        odd.organization = "A;B";
        odd.values.push_back({kAbPhone, "_$!<Pager>!$_", "+1 (555) 0100;ext=2", {}});
        // This label has no built-in wrapper and contains a comma, so it has to be quoted as a
        // parameter, while the semicolon and the comma in the parts need backslashes.
        odd.values.push_back({kAbAddress, "My, place", "", {{"Street", "Flat 2; 3 Rd"}, {"Country", "Bosnia, Herz."}}});
        // The samples' people, then one with text that needs every escape.
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "book.db", SampleContactsBook(version)));
        ASSERT_TRUE(WriteBytes(dir / "images.db", SampleContactImages(version)));
        // The same bytes are opened here for the C++ side, apart from the files written above for
        // the script, so the two readers never share a database file.
        OpenBook db(SampleContactsBook(version));
        OpenBook images(SampleContactImages(version));
        AddressBookBuilder extra(version <= 3);
        extra.Add(odd);
        OpenBook oddDb(extra.Bytes());
        ASSERT_TRUE(WriteBytes(dir / "odd.db", extra.Bytes()));

        wxString cards;
        // The order matters, because the script pairs the cards with the rows by position. The
        // list order has to agree with its sort by first, middle and last name.
        for (const auto& row : List(db.Db())) cards += contacts::ContactVCard(db.Db(), &images.Db(), row.rowId, row.name);
        // These cards come after the samples, since the script also visits the second book last.
        // No image database is passed, so their cards must not hold a photo.
        for (const auto& row : List(oddDb.Db())) cards += contacts::ContactVCard(oddDb.Db(), nullptr, row.rowId, row.name);
        ASSERT_TRUE(WriteBytes(dir / "all.vcf", std::string(cards.utf8_str())));

        // The script takes its expectations straight from the tables, so a mistake in the reading
        // code cannot hide in both sides. It collects each mismatch instead of stopping at the
        // first, prints them, and exits with 1 if there are any. Values are sorted before they are
        // compared, while addresses are compared in the order of their identifiers.
        const char* script = R"py(
import sqlite3, sys, datetime, vobject
cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()))
people = []
for path, images in ((sys.argv[2], sys.argv[3]), (sys.argv[4], None)):
    db = sqlite3.connect(path)
    img = sqlite3.connect(images) if images else None
    cols = [r[1] for r in db.execute('pragma table_info(ABPerson)')]
    rows = db.execute('select ROWID,First,Middle,Last,Nickname,Organization,Department,JobTitle,Note,Birthday,Prefix,Suffix from ABPerson order by First,Middle,Last').fetchall()
    for r in rows:
        people.append((db, img, r))
problems = []
def check(what, got, want):
    if got != want: problems.append('%s: %r != %r' % (what, got, want))
check('cards', len(cards), len(people))
for card, (db, img, r) in zip(cards, people):
    rowid, first, middle, last, nick, org, dep, job, note, bday, prefix, suffix = [x if x is not None else '' for x in r]
    name = first + (' ' + middle if middle else '') + (' ' + last if last else '') + ('(' + nick + ')' if nick else '')
    check('FN', card.fn.value, name)
    n = card.n.value
    check('N ' + name, [n.family, n.given, n.additional, n.prefix, n.suffix], [last, first, middle, prefix, suffix])
    check('NOTE ' + name, card.note.value, note)
    check('ORG ' + name, card.org.value, [org])
    check('ROLE ' + name, card.role.value, dep)
    check('TITLE ' + name, card.title.value, job)
    check('NICKNAME ' + name, card.nickname.value, nick)
    if r[9] is not None and int(float(r[9])) != -978307201:
        day = datetime.datetime.utcfromtimestamp(int(float(r[9])) + 978307200).strftime('%Y%m%d')
        check('BDAY ' + name, card.bday.value, day)
    else:
        check('no BDAY ' + name, 'bday' in card.contents, False)
    def values(prop):
        return sorted(v for (v,) in db.execute('select value from ABMultiValue where record_id=? and property=? and value is not null', (rowid, prop)))
    check('TEL ' + name, sorted(t.value for t in card.contents.get('tel', [])), values(3))
    check('EMAIL ' + name, sorted(t.value for t in card.contents.get('email', [])), values(4))
    check('URL ' + name, sorted(t.value for t in card.contents.get('url', [])), values(22))
    addresses = []
    for (uid,) in db.execute('select UID from ABMultiValue where record_id=? and property=5 order by identifier', (rowid,)):
        parts = dict(db.execute('select k.value, e.value from ABMultiValueEntry e join ABMultiValueEntryKey k on e.key=k.ROWID where e.parent_id=?', (uid,)).fetchall())
        addresses.append([parts.get(k, '') for k in ('Street', 'City', 'State', 'ZIP', 'Country')])
    check('ADR ' + name, [[a.value.street, a.value.city, a.value.region, a.value.code, a.value.country] for a in card.contents.get('adr', [])], addresses)
    photo = None
    if img:
        table = 'ABFullSizeImage' if img.execute("select 1 from sqlite_master where name='ABFullSizeImage'").fetchone() else 'ABImage'
        found = img.execute('select data from %s where record_id=?' % table, (rowid,)).fetchone()
        photo = bytes(found[0]) if found else None
    check('PHOTO ' + name, card.photo.value if 'photo' in card.contents else None, photo)
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)py";
        std::string output;
        // The order must match the script's arguments: the cards, the sample book, its images, and
        // the book with the odd contact.
        const std::vector<std::string> args = {std::string((dir / "all.vcf").utf8_str()),
                                               std::string((dir / "book.db").utf8_str()),
                                               std::string((dir / "images.db").utf8_str()),
                                               std::string((dir / "odd.db").utf8_str())};
        EXPECT_EQ(RunPython(script, args, &output), 0) << "iOS " << version << "\n" << output;
    }
}

TEST(ContactsData, OneExporterGivesEachCardItsOwnValuesWhateverTheTableOrder) {
    // Values and address parts added later, out of person order, as a device's edits leave them;
    // one exporter for all cards, in the list's order, as the page exports them. The cards come
    // out the same whether the ROWIDs lie close (looked up by index) or far apart (by hash), and
    // whether the exporter was told the cards' order, a wrong one, or none.
    struct Case {
        // This is added to Ben's row id. Zero leaves the two ids close together, and two to the
        // power of 40 puts a wide gap between them, upwards or, with the minus sign, down to a
        // negative id.
        int64_t benMovedBy;
        int told;  // 0 none, 1 the order asked, 2 another order
    };
    const Case cases[] = {{0, 0}, {0, 1}, {0, 2}, {int64_t(1) << 40, 0}, {int64_t(1) << 40, 1}, {-(int64_t(1) << 40), 2}};
    for (const Case& c : cases) {
        AddressBookBuilder book;
        AbPerson ann, ben;
        ann.first = "Ann";
        ann.values.push_back({kAbPhone, kAbMobile, "111", {}});
        ben.first = "Ben";
        ben.values.push_back({kAbPhone, kAbHome, "222", {}});
        const int64_t annId = book.Add(ann);
        int64_t benId = book.Add(ben);
        if (c.benMovedBy) {
            const std::string from = std::to_string(benId), to = std::to_string(benId + c.benMovedBy);
            // The person and the owner of its values have to move together, or Ben would lose his
            // phone. The local id follows below, because the inserts and the requests for the
            // cards use it.
            book.Db().Exec("UPDATE ABPerson SET ROWID=" + to + " WHERE ROWID=" + from +
                           "; UPDATE ABMultiValue SET record_id=" + to + " WHERE record_id=" + from);
            benId += c.benMovedBy;
        }
        // The keys are looked up by name, because the parts refer to them by number. The number 99
        // in the inserts has no key row, so its text must not show up in any card.
        const int64_t city = book.EntryKey("City"), street = book.EntryKey("Street");
        const std::string a = std::to_string(annId), b = std::to_string(benId);
        // The row ids run from 900 on, but the cards follow the identifiers: '000' with identifier
        // -1 comes before Ann's '111', though it was inserted later. The owner written as the text
        // of her id still counts as hers, and the one with .5 added belongs to neither contact.
        book.Db().Exec("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
                       "(900, " + b + ", 4, 0, NULL, 'ben@example.com'), (901, " + a + ", 3, -1, 999, '000'), "
                       "(902, " + a + ", 5, 0, NULL, NULL), (903, '" + a + "', 3, 5, NULL, 'text owner'), "
                       "(904, " + a + ".5, 3, 6, NULL, 'real owner');"
                       "INSERT INTO ABMultiValueEntry VALUES (902, " + std::to_string(street) + ", '1 Long Rd'), "
                       "(902, " + std::to_string(city) + ", 'Leeds'), (902, 99, 'no key');");
        OpenBook db(book.Bytes());
        contacts::ContactExporter exporter(db.Db(), nullptr);
        // The order has to be announced before the first card is asked for. It is a hint and must
        // not change the output. The other variant turns the two around and adds an id that does
        // not exist.
        if (c.told == 1) exporter.ExpectCards({benId, annId});
        if (c.told == 2) exporter.ExpectCards({annId, 12345, benId});
        std::string cards;
        // Cards are added to the end of the string, so the second call must leave Ben's card
        // intact. Ben is asked for first although Ann's row is older.
        exporter.AppendVCard(cards, long(benId), "Ben");
        exporter.AppendVCard(cards, long(annId), "Ann");
        const std::string expected =
            "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=utf-8:Ben\nN;CHARSET=utf-8:;Ben;;;\nNICKNAME;CHARSET=utf-8:\n"
            "ORG;CHARSET=utf-8:\nROLE;CHARSET=utf-8:\nTITLE;CHARSET=utf-8:\nNOTE;CHARSET=utf-8:\n"
            "TEL;TYPE=HOME;TYPE=VOICE:222\nEMAIL;TYPE=;TYPE=INTERNET:ben@example.com\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=utf-8:Ann\nN;CHARSET=utf-8:;Ann;;;\nNICKNAME;CHARSET=utf-8:\n"
            "ORG;CHARSET=utf-8:\nROLE;CHARSET=utf-8:\nTITLE;CHARSET=utf-8:\nNOTE;CHARSET=utf-8:\n"
            // A label without its row is empty; a number of the text owner's is the owner's (the
            // column stores it as a number), the half-owner's nobody's.
            "TEL:000\nTEL;TYPE=CELL;TYPE=VOICE:111\nTEL:text owner\nADR;CHARSET=utf-8:;;1 Long Rd;Leeds;;;\nEND:VCARD\n";
        EXPECT_EQ(cards, expected) << "moved by " << c.benMovedBy << ", told " << c.told;
    }
}

TEST(ContactsData, PhotosReadAheadEachLandOnTheirOwnCard) {
    // More photos than are read ahead at once, of sizes that differ; one row with an empty photo,
    // one with none, and contacts without any. Told the order, the cards come out as they do one
    // by one; so they do when the cards then leave that order, or it names unknown contacts.
    AddressBookBuilder book;
    AddressBookImagesBuilder images;
    std::vector<int64_t> ids;
    // Every third contact gets no image row, which leaves 60 rows among 90 people. Lengths grow by
    // 37 bytes from 100 on, and the letter changes from one contact to the next, so a photo on the
    // wrong card cannot go unnoticed.
    for (int i = 0; i < 90; ++i) {
        AbPerson person;
        person.first = "P" + std::to_string(i);
        person.values.push_back({kAbPhone, kAbMobile, std::to_string(1000 + i), {}});
        ids.push_back(book.Add(person));
        if (i % 3 == 2) continue;
        images.Add(ids.back(), "thumb", i == 4 ? std::string() : std::string(size_t(100 + 37 * i), char('A' + i % 26)));
    }
    // The row stays while its data becomes NULL. That differs from the empty photo of contact 4
    // and from the contacts with no row at all.
    images.Db().Exec("UPDATE ABFullSizeImage SET data=NULL WHERE record_id=" + std::to_string(ids[7]));
    OpenBook db(book.Bytes());
    OpenBook imagesDb(images.Bytes(), "AddressBookImages.sqlitedb");
    std::vector<int64_t> order(ids.rbegin(), ids.rend());  // the list's order is not the file's

    // These cards are made one at a time by separate calls that are told no order, and serve as
    // the standard for the shared exporter below.
    std::vector<std::string> alone;
    for (int64_t id : order)
        alone.push_back(std::string(contacts::ContactVCard(db.Db(), &imagesDb.Db(), long(id), "").utf8_str()));
    // The order is reversed, so the first card is contact 89, which has no image, and the second
    // is contact 88, which has one. This shows that the standard itself contains both kinds before
    // anything is compared with it.
    ASSERT_EQ(alone[0].find("PHOTO;"), std::string::npos);
    ASSERT_NE(alone[1].find("PHOTO;"), std::string::npos);

    struct Case {
        const char* what;
        size_t leaveAt;  // the card asked out of turn there; past the end when none is
        bool unknownsTold;
    };
    const Case cases[] = {{"in order", 1000, false}, {"leaving it early", 5, false},
                          {"leaving it late", 70, false}, {"unknowns told", 1000, true}};
    for (const Case& c : cases) {
        contacts::ContactExporter exporter(db.Db(), &imagesDb.Db());
        std::vector<int64_t> told = order;
        // Two ids that no contact has are put in after the first ten, so the announced order is
        // out of step with the cards from there on.
        if (c.unknownsTold) told.insert(told.begin() + 10, {999999, -5});
        exporter.ExpectCards(told);
        std::vector<size_t> asked;
        for (size_t i = 0; i < order.size(); ++i) asked.push_back(i);
        // Two neighbours change places: with 5, card 6 is asked for before card 5, and then the
        // order goes on as announced. With 1000 the condition is false and nothing is swapped.
        if (c.leaveAt + 1 < asked.size()) std::swap(asked[c.leaveAt], asked[c.leaveAt + 1]);
        for (size_t i : asked) {
            std::string card;
            exporter.AppendVCard(card, long(order[i]), "");
            // The index is that of the contact and not of the turn, so a swapped card is still
            // compared with its own standard.
            EXPECT_EQ(card, alone[i]) << c.what << ", card " << i;
        }
    }
}

TEST(ContactsData, ACardShowsWhatItsConnectionChangedButHasNotCommitted) {
    AddressBookBuilder book;
    AbPerson ann;
    ann.first = "Ann";
    ann.last = "Lee";
    const int64_t id = book.Add(ann);
    OpenBook db(book.Bytes());
    // Until the commit, a change can be seen only through the connection that made it. The card
    // must therefore be read through the connection it was given, and not through a second one
    // opened on the same file.
    db.Db().Begin();
    db.Db().ExecuteUpdate("update ABPerson set First='Anna'");
    const std::string card(contacts::ContactVCard(db.Db(), nullptr, long(id), "").utf8_str());
    // The card is already complete in a string, so the change can be undone before the check.
    db.Db().Rollback();
    // The leading line feed ties the match to the start of a line. The new first name stands
    // beside the unchanged last name, so the row was read as it is inside the transaction.
    EXPECT_NE(card.find("\nN;CHARSET=utf-8:Lee;Anna;;;\n"), std::string::npos) << card;
}

TEST(ContactsData, ABirthdayOfAnyYearIsTheDayTheToolkitGives) {
    // Days either side of the edges that matter (the epochs, leap days and centuries, the first
    // Gregorian year, the last year a card holds) and a stride through every year between.
    std::vector<int64_t> seconds;
    for (const char* day : {"1582-12-31", "1583-01-01", "1600-02-29", "1700-03-01", "1899-12-31", "1900-02-28",
                            "1900-03-01", "1969-12-31", "1970-01-01", "2000-02-29", "2001-01-01", "2100-02-28",
                            "2100-03-01", "9999-12-31", "0999-06-15", "0001-01-01"}) {
        wxDateTime at;
        ASSERT_TRUE(at.ParseFormat(day, "%Y-%m-%d")) << day;
        // The parsed day was taken as local midnight. This call reads the same clock time as UTC,
        // which makes the start of the day independent of the machine's zone.
        at.MakeFromTimezone(wxDateTime::UTC);
        // The toolkit counts milliseconds from 1970, while the stored birthdays count seconds from
        // 2001, hence the division and the shift.
        const int64_t start = at.GetValue().GetValue() / 1000 - AppleEpochOffset;
        // The four values are the first two seconds and the last second of the day, and the last
        // second of the day before. Division that rounds towards zero would give a wrong day for
        // some of these before an epoch. For 1970-01-01 the last one is -978307201, exactly the
        // device's "no date".
        for (const int64_t offset : {int64_t(0), int64_t(1), int64_t(86399), int64_t(-1)}) seconds.push_back(start + offset);
    }
    // Each step is about 39 years and not a whole number of days, so the time of day changes along
    // with the year.
    for (int64_t t = -50000000000; t < 250000000000; t += 1234567891) seconds.push_back(t);
    AddressBookBuilder book;
    std::vector<int64_t> ids;
    for (const int64_t t : seconds) {
        AbPerson person;
        person.first = "B";
        person.birthday = std::to_string(t);
        ids.push_back(book.Add(person));
    }
    OpenBook db(book.Bytes());
    // One exporter makes all these cards, so a birthday kept from one contact would show up on a
    // later one that should have none.
    contacts::ContactExporter exporter(db.Db(), nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::string card;
        exporter.AppendVCard(card, long(ids[i]), "B");
        // The device's "no date" and seconds outside the years 1 to 9999 give no birthday.
        const bool none = seconds[i] == contacts::InvalidContactDate || !DeviceDateTime(seconds[i]).IsValid();
        // The day is worked out only for a valid date, because an invalid one cannot be formatted.
        const std::string expected = none ? std::string() : StoredDay(seconds[i]);
        if (none) {
            EXPECT_EQ(card.find("BDAY:"), std::string::npos) << seconds[i];
        } else {
            // The line feeds on both sides make this a comparison of the whole line, so a time of
            // day after the eight digits would fail.
            EXPECT_NE(card.find("\nBDAY:" + expected + "\n"), std::string::npos) << seconds[i] << "\n" << card;
        }
    }
}

TEST(ContactsData, OneFilePerContactStaysInTheChosenFolderAndNumbersRepeats) {
    // The set carries the paths already given out from one call to the next. The cases depend on
    // it and on their order: the second "Ann Lee" is numbered only because the first one came
    // before.
    std::set<wxString> used;
    struct Case {
        const char* chosen;
        const char* name;
        long id;
        const char* file;
    };
    // A name that looks numbered is treated like any other: "Ann Lee (2)" is taken by then, so it
    // gets a number of its own. A slash becomes an underscore, which keeps the file in the chosen
    // folder, and an empty name gives way to the id. Only the ending of the file name is cut off,
    // so the dots in "my.files" and "Dr. Who" stay.
    const Case cases[] = {
        {"/x/AddressBook.vcf", "Ann Lee", 1, "/x/AddressBook-Ann Lee.vcf"},
        {"/x/AddressBook.vcf", "Ann Lee", 2, "/x/AddressBook-Ann Lee (2).vcf"},
        {"/x/AddressBook.vcf", "Ann Lee (2)", 3, "/x/AddressBook-Ann Lee (2) (2).vcf"},
        {"/x/AddressBook.vcf", "A/B", 4, "/x/AddressBook-A_B.vcf"},
        {"/x/AddressBook.vcf", "", 5, "/x/AddressBook-5.vcf"},
        {"/x/AddressBook.vcf", "..", 6, "/x/AddressBook-_.vcf"},
        {"/x/my.files/cards", "Ann Lee", 7, "/x/my.files/cards-Ann Lee.vcf"},
        {"/x/my.files/Dr. Who.vcf", "Ann Lee", 8, "/x/my.files/Dr. Who-Ann Lee.vcf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contacts::ContactVCardPath(c.chosen, c.name, c.id, used), c.file) << c.chosen << " " << c.name;
}

TEST(ContactsData, DeleteRemovesThePersonItsValuesAndTheirParts) {
    for (bool oldest : {false, true}) {  // the oldest schema has no triggers to help
        AddressBookBuilder book(oldest);
        AbPerson ann = PersonWithPhone("Ann", "Lee", "1");
        // Two parts under one value make a check of the third table possible: they are tied to the
        // address value and not to the person, so removing rows by person alone would leave them
        // behind.
        ann.values.push_back({kAbAddress, kAbHome, "", {{"City", "Oslo"}, {"Street", "A"}}});
        const int64_t id = book.Add(ann);
        AbPerson bo = PersonWithPhone("Bo", "", "2");
        // Bo has the same kinds of values, so a delete that reaches too far shows in the counts
        // just as one that stops too early does.
        bo.values.push_back({kAbAddress, kAbHome, "", {{"City", "Bergen"}}});
        book.Add(bo);
        OpenBook db(book.Bytes());
        contacts::DeleteContact(db.Db(), long(id));
        EXPECT_EQ(db.Count("select count(*) from ABPerson"), 1) << oldest;
        // Four values were stored, two for each person, and Bo's phone and address remain. Of the
        // three address parts, only his city is left.
        EXPECT_EQ(db.Count("select count(*) from ABMultiValue"), 2) << oldest;
        EXPECT_EQ(db.Count("select count(*) from ABMultiValueEntry"), 1) << oldest;
        // Ann was added first and has row id 1, so this shows that the two values left are not
        // hers.
        EXPECT_EQ(db.Count("select count(*) from ABMultiValue where record_id=1"), 0) << oldest;
    }
}

TEST(ContactsData, ABirthdayOrDateNoDeviceWritesIsNoDate) {
    // Birthdays are texts of seconds since 2001; other dates numbers. A value no date can be is
    // shown and exported as none, never as 2001-01-01 or another made-up day.
    const char* const values[] = {"nan", "inf", "-inf", "1e300", "-1e18", "9223372036854775807", "abc", "12x"};
    // The values fail in different ways: some are not finite, 1e300 fits no 64-bit integer, -1e18
    // fits one but lies far outside the calendar, and adding an epoch offset to the largest
    // integer would overflow. "12x" starts like a number, so a reader that stops at the first bad
    // character would take it for twelve seconds.
    for (const char* value : values) {
        SCOPED_TRACE(value);
        AddressBookBuilder book;
        AbPerson ann = PersonWithPhone("Ann", "Lee", "+1");
        ann.birthday = value;
        const int64_t id = book.Add(ann);
        OpenBook db(book.Bytes());
        // SQLite reads 9e999 as infinity because it is too large for a double. In this way the two
        // numeric columns get values that no date can have, next to the birthday, which is text.
        db.Db().ExecuteUpdate(wxString::Format("update ABPerson set CreationDate=9e999, ModificationDate=-9e999 "
                                               "where ROWID=%lld", static_cast<long long>(id)));
        const std::vector<contacts::ContactRow> rows = List(db.Db());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].created, "");
        const contacts::ContactLabels labels = contacts::ReadContactLabels(db.Db(), long(id), "Ann Lee");
        // The contact itself must still be found. Only its dates are empty, so a bad value does
        // not hide the rest of the card.
        EXPECT_TRUE(labels.found);
        EXPECT_EQ(labels.birthday, "");
        EXPECT_EQ(labels.modification, "");
        std::array<wxString, 12> fields;
        ASSERT_TRUE(contacts::ReadContactExportFields(db.Db(), long(id), fields));
        EXPECT_EQ(fields[0], "");
        TempDir dir;
        ASSERT_TRUE(WriteBytes(dir / "ann.vcf",
                               std::string(contacts::ContactVCard(db.Db(), nullptr, long(id), "Ann Lee").utf8_str())));
        std::string out;
        ASSERT_EQ(RunPython("import sys, vobject\n"
                            "card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
                            "print(card.fn.value, 'bday' in card.contents)",
                            {(dir / "ann.vcf").utf8_string()}, &out),
                  0)
            << out;
        // The name is printed along with the answer, which shows that the card could still be read
        // and that only the birthday was left out.
        EXPECT_EQ(out, "Ann Lee False\n");
    }
}
