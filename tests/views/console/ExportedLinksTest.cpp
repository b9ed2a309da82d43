// Pages made from a device's addresses (the Safari history page, the bookmark file, the contact
// card, a conversation's page) link only web and mail addresses, read back by Python's
// html.parser: a javascript:, file: or data: address a backup holds is text, never a link.

#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/TestFiles.h"
#include "views/ContactsData.h"
#include "views/MessageExports.h"
#include "views/SafariBookmarksData.h"
#include "views/SafariHistoryData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Addresses as a backup may hold them; the last three are the ones a link may open.
const std::vector<std::string> kAddresses = {
    "javascript:alert(1)",         " javascript:alert(2)", "JaVaScRiPt:alert(3)",
    "java\tscript:alert(4)",       "file:///etc/passwd",   "data:text/html;base64,PHNjcmlwdD5hbGVydCg1KTwvc2NyaXB0Pg==",
    "vbscript:msgbox(6)",          "//elsewhere.example/", "http://a.example/",
    "HTTPS://b.example/p?q=1&r=2", "mailto:c@example.com"};
const std::vector<std::string> kLinked = {"http://a.example/", "HTTPS://b.example/p?q=1&r=2", "mailto:c@example.com"};

std::string Label(size_t i) { return "Label" + std::to_string(i); }

// The page's targets are exactly the web and mail addresses, and every label is still there.
void ExpectOnlyWebAndMailLinks(const wxString& page, const std::vector<std::string>& linked) {
    std::vector<std::string> targets;
    std::string text;
    ASSERT_TRUE(HtmlTargetsAndText(page, targets, text)) << page;
    EXPECT_EQ(targets, linked) << page;
    for (size_t i = 0; i < kAddresses.size(); ++i)
        EXPECT_NE(text.find(Label(i)), std::string::npos) << Label(i) << " in " << page;
}

bool WritePage(const wxString& path, const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return WriteBytes(path, std::string(utf8.data(), utf8.length()));
}

}  // namespace

TEST(ExportedLinks, HistoryBookmarksAndConversationPagesLinkOnlyWebAndMailAddresses) {
    TempDir dir;
    std::vector<HistoryRow> history;
    BookmarkNode root;
    root.id = 0;
    root.isFolder = true;
    wxArrayString fragments;
    for (size_t i = 0; i < kAddresses.size(); ++i) {
        const wxString address = wxString::FromUTF8(kAddresses[i]), label = Label(i);
        history.push_back({label, address, "1", "01/02/10 10:15:00"});
        BookmarkNode bookmark;
        bookmark.id = int(i) + 1;
        bookmark.title = label;
        bookmark.url = address;
        root.children.push_back(bookmark);
        fragments.Add("<br><a href=\"" + EscapeXml(address) + "\">" + label + "</a><br><img src=\"" +
                      EscapeXml(address) + "\">");
    }

    ASSERT_TRUE(WritePage(dir / "History.html", SafariHistoryHtml(history)));
    ExpectOnlyWebAndMailLinks(dir / "History.html", kLinked);
    ASSERT_TRUE(WritePage(dir / "Bookmarks.html", BookmarkFileText(root)));
    ExpectOnlyWebAndMailLinks(dir / "Bookmarks.html", kLinked);

    // A conversation page: links that name none of the render's copies (here, any of them).
    ASSERT_TRUE(WriteConversationHtml(dir / "chat.html", fragments, [](const wxString&) { return wxString(); }));
    ExpectOnlyWebAndMailLinks(dir / "chat.html", kLinked);
}

TEST(ExportedLinks, ACardLinksItsWebAndMailAddresses) {
    AddressBookBuilder book;
    AbPerson person = PersonWithPhone("Ann", "Lee", "+1 555");
    for (const std::string& address : kAddresses) person.values.push_back({kAbUrl, kAbHome, address, {}});
    person.values.push_back({kAbEmail, kAbHome, "ann@example.com", {}});
    const int64_t ann = book.Add(person);
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "AddressBook.sqlitedb", book.Bytes()));
    wxSQLite3Database db;
    OpenDeviceDatabase(db, dir / "AddressBook.sqlitedb");
    ASSERT_TRUE(WritePage(dir / "card.html", contacts::ContactCardHtml(db, long(ann))));
    std::vector<std::string> targets;
    std::string text;
    ASSERT_TRUE(HtmlTargetsAndText(dir / "card.html", targets, text));
    // E-mail comes before URLs in the card; the card's URIs keep what a URI may hold.
    EXPECT_EQ(targets, (std::vector<std::string>{"mailto:ann@example.com", "http://a.example/",
                                                 "HTTPS://b.example/p?q=1&r=2", "mailto:c@example.com"}));
    EXPECT_NE(text.find("javascript:alert(1)"), std::string::npos) << text;
}
