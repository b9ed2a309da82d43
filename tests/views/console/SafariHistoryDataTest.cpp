// Safari's history of both forms: History.plist (XML and binary) walked as a document,
// History.db with its visits, the deletes, and the HTML page read back by Python.

#include "views/SafariHistoryData.h"

#include "backup/DeviceDatabase.h"
#include "backup/PlistXml.h"
#include "backup/TextHelpers.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SafariFixture.h"
#include "tests/support/TestFiles.h"
#include "views/DeviceDate.h"

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

using namespace testing_support;

namespace {

// Holds one parsed History.plist and what was read from it. Each item's m_node and the array
// pointer lead into doc, so all of them must live together: keep the whole struct while using any
// item's node.
struct ReadPlist {
    wxXmlDocument doc;
    // The parent of every listed entry's node, and the argument RemoveHistoryPlistEntry needs to
    // find an entry. It belongs to doc, so nothing here deletes it.
    wxXmlNode* array = nullptr;
    SafariHistoryItems items;
    wxString version;
    // Starts as NotValid because a failed ASSERT inside Read leaves only Read, not the calling
    // test. The caller's own check for HistoryPlistStatus::Read then fails instead of passing on
    // an untouched result.
    HistoryPlistStatus status = HistoryPlistStatus::NotValid;
};

// Reads plist bytes as the view does: converted to XML text, parsed, walked.
void Read(const std::string& bytes, ReadPlist& out) {
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(bytes.data(), bytes.size());
    // gtest's ASSERT macros return from the function they stand in and need it to return void,
    // which is why Read fills a parameter rather than returning a ReadPlist.
    ASSERT_TRUE(xml);
    ASSERT_TRUE(LoadHistoryXml(out.doc, xml));
    out.status = ReadHistoryPlist(out.doc, &out.array, out.items, &out.version);
}

// Puts the body in as it is, without escaping, so a caller has to pass well-formed XML, with any
// special characters already written as entities.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

}  // namespace

TEST(SafariHistoryData, BothPlistFormsGiveTheEntriesWithTheirVisits) {
    // The same expectations run for both forms, so a difference between the XML and the binary
    // path shows up as a failure in one pass only; the streamed flag tells which.
    for (bool binary : {false, true}) {
        ReadPlist read;
        Read(SafariHistoryPlist(SampleHistoryEntries(), binary), read);
        ASSERT_EQ(read.status, HistoryPlistStatus::Read);
        ASSERT_TRUE(read.array);
        ASSERT_EQ(read.items.size(), 5u) << binary;
        const CSafariHistoryItem& bbc = *read.items[0];
        EXPECT_EQ(bbc.m_url, "https://www.bbc.co.uk/news");
        EXPECT_EQ(bbc.m_title, "BBC News - Home");
        EXPECT_EQ(bbc.m_visitCount, 12);
        // "400000000.5": the fraction is dropped before the 2001 offset is added.
        EXPECT_EQ(bbc.m_lastVisit, DeviceDateTime(400000000));
        EXPECT_EQ(read.items[2]->m_title, "Bread <basics> & more");
        EXPECT_TRUE(read.items[3]->m_title.empty());    // no title key
        EXPECT_FALSE(read.items[4]->m_lastVisit.IsValid());  // no lastVisitedDate
        for (size_t i = 0; i < read.items.size(); ++i) {
            // For a plist, m_index is the entry's position counted from 0, and its node is a
            // direct child of the array. Removal relies on that parent link.
            EXPECT_EQ(read.items[i]->m_index, int(i));
            EXPECT_EQ(read.items[i]->m_node->GetParent(), read.array);
        }
    }
}

TEST(SafariHistoryData, DocumentsThatAreNotHistoriesSayWhy) {
    // The kind of a value matters as well as its text: version 1 given as a string is still an
    // unknown version, though its text "1" is reported. A dict without dates and version counts as
    // read with no entries, while dates held in a dict instead of an array are not valid.
    const struct {
        std::string xml;
        HistoryPlistStatus status;
        const char* version;
    } cases[] = {
        {Plist("<array><dict/></array>"), HistoryPlistStatus::NotValid, ""},
        {Plist("<dict><key>WebHistoryDates</key><dict/></dict>"), HistoryPlistStatus::NotValid, ""},
        {Plist("<dict><key>WebHistoryFileVersion</key><integer>2</integer></dict>"), HistoryPlistStatus::UnknownVersion,
         "2"},
        {Plist("<dict><key>WebHistoryFileVersion</key><string>1</string></dict>"), HistoryPlistStatus::UnknownVersion,
         "1"},
        {Plist("<dict><key>Other</key><string>x</string></dict>"), HistoryPlistStatus::Read, ""},
    };
    for (const auto& c : cases) {
        ReadPlist read;
        Read(c.xml, read);
        EXPECT_EQ(read.status, c.status) << c.xml;
        EXPECT_EQ(read.version, c.version) << c.xml;
        EXPECT_TRUE(read.items.empty());
    }
    // Entries of other kinds are skipped, not counted; keys whose value is of another kind too.
    ReadPlist read;
    // The leading string is passed over without using up a number, so the dict after it gets index
    // 0. Its integer title gives an empty title and its string "7" gives a count of 0, while the
    // address under the empty key is still taken.
    Read(Plist("<dict><key>WebHistoryDates</key><array><string>x</string><dict><key>title</key><integer>5</integer>"
               "<key>visitCount</key><string>7</string><key></key><string>https://a.example/</string></dict></array>"
               "</dict>"),
         read);
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0]->m_index, 0);
    EXPECT_EQ(read.items[0]->m_url, "https://a.example/");
    EXPECT_TRUE(read.items[0]->m_title.empty());
    EXPECT_EQ(read.items[0]->m_visitCount, 0);
}

TEST(SafariHistoryData, ABadTitleBecomesReplacementCharactersAndEveryEntryStays) {
    // The five sample entries come first, so the two added below are always items 5 and 6 and the
    // total is 7.
    std::vector<FixtureHistoryEntry> entries = SampleHistoryEntries();
    // MARKQ is plain ASCII, so the same five bytes can be found in the XML and in the binary form
    // and swapped for damaged ones.
    entries.push_back({"https://bad.example/", "MARKQ", 3, "400000100"});
    entries.push_back({"https://wide.example/", "UTF\xC3\xA9XY", 4, "400000200"});  // UTF-16 in a binary plist
    const std::string xml = SafariHistoryPlistXml(entries);
    const std::string binary = ToBinaryPlist(xml);
    // Takes the bytes by value, so each case damages a fresh copy, and replaces the first match
    // only. In the binary form the replacement must be as long as the original, because a binary
    // plist finds its objects by byte offsets; in the XML the length may change.
    const auto patched = [](std::string bytes, const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
        return bytes;
    };
    // What the databases' texts give for the same bytes.
    const auto device = [](const std::string& bytes) { return DeviceText(bytes.data(), bytes.size()); };
    const wxString wide = wxString::FromUTF8("UTF\xC3\xA9XY");
    // Each case damages one of the two added titles and expects the other one intact. The decimal
    // reference 55296 is 0xD800, a lone surrogate, and the &#1; after it gives a second
    // replacement character. The binary UTF-16 cases overwrite the bytes 00 E9 of the accented
    // letter; the explicit length 4 is needed because the strings contain NUL bytes.
    const struct {
        const char* what;
        std::string plist;
        wxString title, wideTitle;
    } cases[] = {
        {"invalid UTF-8", patched(xml, "MARKQ", "MA\xFFRK"), device("MA\xFFRK"), wide},
        {"CESU", patched(xml, "MARKQ", "M\xED\xA0\xBD\xED\xB8\x80K"), device("M\xED\xA0\xBD\xED\xB8\x80K"), wide},
        {"surrogate reference", patched(xml, "MARKQ", "MA&#xD800;RK"), wxString::FromUTF8("MA\xEF\xBF\xBDRK"), wide},
        {"decimal reference", patched(xml, "MARKQ", "MA&#55296;&#1;RK"),
         wxString::FromUTF8("MA\xEF\xBF\xBD\xEF\xBF\xBDRK"), wide},
        {"control character", patched(xml, "MARKQ", "MA\x01RK"), wxString::FromUTF8("MA\xEF\xBF\xBDRK"), wide},
        {"high byte in a binary ASCII text", patched(binary, "MARKQ", "MARK\xE9"),
         wxString::FromUTF8("MARK\xEF\xBF\xBD"), wide},
        {"lone surrogate in a binary UTF-16 text",
         patched(binary, std::string("\0\xE9\0X", 4), std::string("\xD8\0\0X", 4)), "MARKQ",
         wxString::FromUTF8("UTF\xEF\xBF\xBDXY")},
        {"lone low surrogate", patched(binary, std::string("\0\xE9\0X", 4), std::string("\xDC\0\0X", 4)), "MARKQ",
         wxString::FromUTF8("UTF\xEF\xBF\xBDXY")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadPlist read;
        Read(c.plist, read);
        ASSERT_EQ(read.status, HistoryPlistStatus::Read);
        ASSERT_EQ(read.items.size(), 7u);
        // The first entry is checked as well, since damage in one title must not disturb its
        // neighbours.
        EXPECT_EQ(read.items[0]->m_title, "BBC News - Home");
        EXPECT_EQ(read.items[5]->m_title, c.title);
        EXPECT_EQ(read.items[5]->m_url, "https://bad.example/");
        EXPECT_EQ(read.items[5]->m_visitCount, 3);
        EXPECT_EQ(read.items[6]->m_title, c.wideTitle);
    }
    // A surrogate pair is a character, not two bad halves.
    ReadPlist pair;
    // D83D DE00 overwrites both the accented letter and the X. The two halves combine to U+1F600,
    // so the title becomes UTF, that one character, and Y.
    Read(patched(binary, std::string("\0\xE9\0X", 4), std::string("\xD8\x3D\xDE\x00", 4)), pair);
    ASSERT_EQ(pair.items.size(), 7u);
    EXPECT_EQ(pair.items[6]->m_title, wxString::FromUTF8("UTF\xF0\x9F\x98\x80Y"));
    // Only a document that can't be parsed is refused.
    wxXmlDocument doc;
    CPlistXml plist;
    // Half of the XML leaves elements unclosed. LoadFromBuffer still returns text for it, so the
    // refusal has to come from LoadHistoryXml.
    const std::string cut = xml.substr(0, xml.size() / 2);
    const char* text = plist.LoadFromBuffer(cut.data(), cut.size());
    ASSERT_TRUE(text);
    EXPECT_FALSE(LoadHistoryXml(doc, text));
}

TEST(SafariHistoryData, TimesAndNumbersFromDamagedTextsStayInRange) {
    EXPECT_EQ(LeadingInteger("400000000.25"), 400000000);
    EXPECT_EQ(LeadingInteger("-12x"), -12);
    EXPECT_EQ(LeadingInteger("abc"), 0);
    // A number with too many digits for 64 bits must still end up as no date, not wrap round to a
    // plausible one.
    EXPECT_FALSE(HistoryVisitTime(LeadingInteger("99999999999999999999999")).IsValid());
    EXPECT_FALSE(HistoryVisitTime(-1 - AppleEpochOffset).IsValid());  // the sum -1 is "no date"
    // Zero is a real time, the start of 2001, and must not be taken for a missing one.
    EXPECT_TRUE(HistoryVisitTime(0).IsValid());
}

TEST(SafariHistoryData, RemovingAnEntryUnlinksOnlyItsDictAndTheRestSavesAsItWas) {
    ReadPlist read;
    Read(SafariHistoryPlist(SampleHistoryEntries(), true), read);
    ASSERT_EQ(read.items.size(), 5u);
    // Entries are removed by node, not by position, so the first removal doesn't shift the second.
    // The items list keeps its five members, and the nodes of items 1 and 2 must not be used after
    // this.
    ASSERT_TRUE(RemoveHistoryPlistEntry(read.array, read.items[1]->m_node));
    ASSERT_TRUE(RemoveHistoryPlistEntry(read.array, read.items[2]->m_node));
    // This node lives on the stack, so a function that deleted it before finding that it isn't in
    // the array would destroy it twice.
    wxXmlNode stray(wxXML_ELEMENT_NODE, "dict");
    EXPECT_FALSE(RemoveHistoryPlistEntry(read.array, &stray));  // not in the array: nothing freed
    TempDir dir;
    RecordingUi ui;
    const wxString path = dir / "History.plist";
    const std::string xml = HistoryPlistXml(read.doc);
    // The streamed message is evaluated only when the save fails, so Texts().at(0) isn't reached
    // on success, when there may be no message to fetch.
    ASSERT_TRUE(CPlistXml::SavePlistFile(path, xml.data(), int32_t(xml.size()), PlistFormatBinary))
        << ui.Texts().at(0) << "\n" << xml;
    ASSERT_EQ(ReadBytes(path).substr(0, 8), "bplist00");
    std::string out;
    // plistlib reads the file independently of the code under test. Sorting each entry's items
    // keeps the order of keys out of the comparison.
    ASSERT_EQ(RunPython("import plistlib,sys\n"
                        "p=plistlib.load(open(sys.argv[1],'rb'))\n"
                        "print(p['WebHistoryFileVersion'])\n"
                        "for e in p['WebHistoryDates']: print(repr(sorted(e.items())))",
                        {path.utf8_string()}, &out),
              0);
    // Entries 0, 3 and 4 are left. Their D arrays and the fraction in "400000000.5" must survive,
    // although the item's time drops that fraction: saving works from the document, not from the
    // items.
    EXPECT_EQ(out,
              "1\n"
              "[('', 'https://www.bbc.co.uk/news'), ('D', [12]), ('lastVisitedDate', '400000000.5'), "
              "('title', 'BBC News - Home'), ('visitCount', 12)]\n"
              "[('', 'https://www.apple.com/'), ('D', [9]), ('lastVisitedDate', '399000000.75'), ('visitCount', 9)]\n"
              "[('', 'https://maps.example/'), ('D', [10]), ('title', 'Maps'), ('visitCount', 10)]\n");
}

TEST(SafariHistoryData, TheDatabaseGivesTitleAndTimeOfTheNewestVisitAndFiltersWithoutCase) {
    TempDir dir;
    const wxString path = dir / "History.db";
    ASSERT_TRUE(WriteBytes(path, SqliteDatabaseBytes(SafariHistoryDbSql(SampleHistoryItems()))));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, path);
    SafariHistoryItems items;
    ReadHistoryDatabase(db, "", items);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->m_title, "BBC News - Home");
    EXPECT_EQ(items[0]->m_lastVisit, DeviceDateTime(495600000));
    // The first database item has index 1, whereas plist entries count from 0.
    EXPECT_EQ(items[0]->m_index, 1);
    EXPECT_EQ(items[0]->m_visitCount, 12);
    EXPECT_TRUE(items[4]->m_title.empty());  // no visit: address and count only
    EXPECT_FALSE(items[4]->m_lastVisit.IsValid());
    EXPECT_EQ(items[4]->m_url, "https://maps.example/");

    // The database matches address and title without regard to case; the plist only with it.
    const struct {
        const char* filter;
        size_t count;
    } cases[] = {{"bbc news", 1}, {"EDINBURGH", 1}, {"news:bbc", 1}, {"example", 2}, {"zzz", 0}};
    for (const auto& c : cases) {
        // Cleared so that the count is this filter's alone.
        items.clear();
        ReadHistoryDatabase(db, c.filter, items);
        EXPECT_EQ(items.size(), c.count) << c.filter;
    }
    // "News" occurs only in the title and "bbc.ex" only in the address, so each field is shown to
    // be searched. "news" differs from the title just in case and isn't in the address either.
    CSafariHistoryItem entry;
    entry.m_title = "BBC News";
    entry.m_url = "https://bbc.example/";
    EXPECT_TRUE(HistoryPlistItemShown(entry, "News"));
    EXPECT_FALSE(HistoryPlistItemShown(entry, "news"));
    EXPECT_TRUE(HistoryPlistItemShown(entry, "bbc.ex"));
}

TEST(SafariHistoryData, DeletingItemsTakesTheirVisitsInOneTransaction) {
    TempDir dir;
    const wxString path = dir / "History.db";
    // The trigger makes SQLite abort any delete of item 3, which gives the second delete below a
    // failure partway through.
    ASSERT_TRUE(WriteBytes(path, SqliteDatabaseBytes(SafariHistoryDbSql(SampleHistoryItems()) +
                                                     "CREATE TRIGGER locked BEFORE DELETE ON history_items WHEN "
                                                     "OLD.id=3 BEGIN SELECT RAISE(ABORT, 'locked'); END;")));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, path);
    // Two of the five items go, leaving three, and the remaining visits belong to none of the
    // deleted ones.
    DeleteHistoryDatabaseItems(db, {1, 2});
    EXPECT_EQ(db.ExecuteScalar("select count(*) from history_items"), 3);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from history_visits where history_item in (1,2)"), 0);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from history_visits"), 2);
    // A failure on the second item leaves the first one's rows too.
    EXPECT_THROW(DeleteHistoryDatabaseItems(db, {4, 3}), wxSQLite3Exception);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from history_items"), 3);
    EXPECT_EQ(db.ExecuteScalar("select count(*) from history_visits"), 2);
}

TEST(SafariHistoryData, TheHtmlPageLinksEveryRowWithItsTextsEscaped) {
    // The first row carries each character that would break the markup: angle brackets in the
    // title, an ampersand and quotes in the address. The second has no title, so its address must
    // serve as the link's text.
    const std::vector<HistoryRow> rows{
        {"Bread <basics> & more", "http://bread.example/?a=1&b=\"2\"", "100", "01/02/10 10:15:00"},
        {"", "https://www.apple.com/", "9", "1 Jan, 2010"},
    };
    const wxString html = SafariHistoryHtml(rows);
    EXPECT_TRUE(html.StartsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"));
    EXPECT_TRUE(html.EndsWith("</body>\n</html>"));
    EXPECT_NE(html.Find("<a href=\"https://www.apple.com/\">https://www.apple.com/</a>&nbsp;(9) visits, last visit "
                        "at:\"1 Jan, 2010\"<br>\n"),
              wxNOT_FOUND);
    EXPECT_EQ(SafariHistoryHtml({}).Find("<a "), wxNOT_FOUND);

    TempDir dir;
    const wxString path = dir / "History.html";
    const wxScopedCharBuffer utf8 = html.utf8_str();
    ASSERT_TRUE(WriteBytes(path, std::string(utf8.data(), utf8.length())));
    std::string out;
    // Prints a line of address, text and a closing bar for each link. With convert_charrefs the
    // parser decodes entities and hands over the text in one piece, and clearing href after the
    // first piece keeps text outside links out. An unescaped quote or bracket would therefore
    // change the output.
    ASSERT_EQ(RunPython(R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.href = None
    def handle_starttag(self, tag, attrs):
        if tag == 'a': self.href = dict(attrs)['href']
    def handle_endtag(self, tag):
        if tag == 'a': print('|')
    def handle_data(self, data):
        if self.href: print(self.href + '|' + data, end=''); self.href = None
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
)",
                        {path.utf8_string()}, &out),
              0);
    EXPECT_EQ(out, "http://bread.example/?a=1&b=\"2\"|Bread <basics> & more|\n"
                   "https://www.apple.com/|https://www.apple.com/|\n");
}

TEST(SafariHistoryData, VisitTimesNoDeviceWritesAreNoTime) {
    // History.db's visit_time as SQL literals (a column that can't be NULL), and History.plist's
    // lastVisitedDate texts.
    const std::pair<const char*, const char*> values[] = {
        {"9e999", "inf"}, {"-9e999", "-inf"}, {"1e300", "1e300"}, {"9223372036854775807", "nan"},
        {"1e18", "1e18"}, {"'nan'", "abc"}, {"-1e300", ""}};
    // Each pair holds two separate inputs, one for each form of the history; they need not mean
    // the same value.
    for (const auto& [sql, text] : values) {
        SCOPED_TRACE(sql);
        TempDir dir;
        const wxString path = dir / "History.db";
        ASSERT_TRUE(WriteBytes(path, SqliteDatabaseBytes(SafariHistoryDbSql(SampleHistoryItems()))));
        wxSQLite3Database db;
        OpenDeviceDatabase(db, path);
        // Without a where clause this changes every visit. The value is joined in as SQL source so
        // that SQLite parses it: 9e999 becomes infinity, and 'nan' is a text. 9223372036854775807
        // is the largest 64-bit integer, to which no offset can be added without overflow.
        db.ExecuteUpdate(wxString("update history_visits set visit_time=") + sql);
        SafariHistoryItems items;
        ReadHistoryDatabase(db, "", items);
        ASSERT_EQ(items.size(), 5u);
        for (const auto& item : items) EXPECT_FALSE(item->m_lastVisit.IsValid()) << item->m_url;

        ReadPlist read;
        Read(Plist("<dict><key>WebHistoryDates</key><array><dict><key></key><string>https://a.example/</string>"
                   "<key>lastVisitedDate</key><string>" + std::string(text) + "</string></dict></array>"
                   "<key>WebHistoryFileVersion</key><integer>1</integer></dict>"),
             read);
        ASSERT_EQ(read.status, HistoryPlistStatus::Read);
        ASSERT_EQ(read.items.size(), 1u);
        const auto& listed = read.items;
        EXPECT_EQ(listed[0]->m_url, "https://a.example/");
        // This covers "abc" and the empty text too. LeadingInteger gives 0 for "abc" and 0 is a
        // valid time, so the reader has to tell a text without a number from a real zero.
        EXPECT_FALSE(listed[0]->m_lastVisit.IsValid()) << text;
    }
}
