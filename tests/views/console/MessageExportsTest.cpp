/*
 * Checks that exported conversations can be read back by readers independent of the writers:
 * Python's csv and html.parser modules, and xlrd. Messages come from handmade rows or from an
 * sms.db inside a backup built for the test. A renderer turns each message into an export row for
 * the CSV text and the workbook, or into an HTML fragment for a page. Fragments carry links to
 * attachments, and the resolver passed to the page writer turns those into files. The renderer and
 * the resolver must therefore share one set of copies, and that set must still hold a
 * conversation's links while its page is written.
 */
#include "views/MessageExports.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "views/ConversationList.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <set>

using namespace testing_support;

namespace {

// Python's csv module reads the file back; rows as "|"-joined fields.
std::vector<std::string> CsvRows(const wxString& path) {
    // The script prints a line break inside a field as a backslash and an n, so one printed line
    // is one CSV record even when a message spans several lines. A failing script only marks the
    // test as failed and the rows may then be short, which is why callers assert the row count
    // before they index.
    std::string out;
    EXPECT_EQ(RunPython("import csv,sys\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                        "    for row in csv.reader(f): print('|'.join(row).replace('\\n', '\\\\n'))",
                        {path.utf8_string()}, &out),
              0);
    std::vector<std::string> rows;
    size_t at = 0;
    // When the last line has no newline, end is npos: substr then takes the rest of the text and
    // at is set to the size, which ends the loop. A final newline gives no extra empty row.
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        rows.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return rows;
}

}  // namespace

TEST(MessageExports, CsvRowsQuoteTheirContentNotTheirDate) {
    // The writer appends to a text the caller owns, so the header has to be in it before the first
    // conversation.
    wxString text = MessagesCsvHeader();
    wxArrayString rows;
    // A row is type, date and content, split at its first two line breaks. The third break here
    // belongs to the content and must survive, together with the comma, inside one quoted field.
    rows.Add("Incoming\nMon, 12:30\nHello, there\nsecond line");
    // An empty date still keeps its place between two line breaks. The quotation marks in the
    // content must be doubled in the file to read back as single ones, which row 2 checks further
    // down.
    rows.Add("Outgoing\n\nGroup message to:+441; +442:\"Quoted\"");
    long count = AppendConversationCsv(text, "Message to Group", rows);
    // A conversation without messages still gets a line with its address and three empty fields,
    // and it counts as a record: two messages and this line make 3. The comma in the address
    // forces quotes around it.
    count += AppendConversationCsv(text, "Ben, Carter[+447700900456]", wxArrayString());
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(text.Contains(",Incoming,Mon, 12:30,\"Hello, there\nsecond line\"\n")) << text;
    EXPECT_TRUE(text.EndsWith("\"Ben, Carter[+447700900456]\",,,\n")) << text;
    TempDir dir;
    RecordingUi ui;
    ASSERT_TRUE(view_export::WriteTextFile(dir / "messages.csv", text, count));
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"3 records exported."});
    const std::vector<std::string> read = CsvRows(dir / "messages.csv");
    // The header, two messages and the empty conversation make four records, although the file has
    // five lines because one message holds a line break.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], "Address|Type|Date|Content");
    // The date is not quoted: its comma splits it, as the format says.
    EXPECT_EQ(read[1], "Message to Group|Incoming|Mon| 12:30|Hello, there\\nsecond line");
    EXPECT_EQ(read[2], "Message to Group|Outgoing||Group message to:+441; +442:\"Quoted\"");
    EXPECT_EQ(read[3], "Ben, Carter[+447700900456]|||");
}

TEST(MessageExports, ATextThatDoesNotConvertStopsTheExportAndLeavesNoFile) {
    // A code point past U+10FFFF, as the toolkit reads F4 90 80 80 from a database's text.
    wxString bad = "Incoming\ndate\nbroken ";
    bad += wxUniChar(0x110000);
    // Guards the premise of the test: the toolkit must turn the whole text into an empty UTF-8
    // string. If it converted this text, the checks below would say nothing about the failure
    // path.
    ASSERT_EQ(bad.utf8_str().length(), 0u);
    wxArrayString rows;
    // A good row comes before the bad one, so the failure is met after there is already something
    // to write. This is what shows that no partial export is left.
    rows.Add("Outgoing\ndate\nfine");
    rows.Add(bad);
    const std::vector<wxString> stopped = {"The export was stopped: a text in it could not be converted to UTF-8 (the "
                                           "database may be damaged). No file was written."};
    TempDir dir;
    {
        // Each export has its own recorder in its own block, so the comparison sees the message of
        // that export alone.
        RecordingUi ui;
        wxString text = MessagesCsvHeader();
        const long count = AppendConversationCsv(text, "Ben", rows);
        EXPECT_FALSE(view_export::WriteTextFile(dir / "messages.csv", text, count));
        EXPECT_EQ(ui.Texts(), stopped);
    }
    {
        RecordingUi ui;
        // The workbook must refuse the same text as the CSV writer, with the same message,
        // although rows are added first and the outcome is known only from Finish.
        MessagesWorkbook book;
        book.AddConversation("Ben", rows);
        EXPECT_FALSE(book.Finish(dir / "messages.xls"));
        EXPECT_EQ(ui.Texts(), stopped);
    }
    wxArrayString left;
    // Hidden files are listed too, so a temporary file left under a dotted name would also be
    // found.
    wxDir::GetAllFiles(dir.Path(), &left, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    // The streamed left[0] is evaluated only when the check fails, so an empty array is never
    // indexed.
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST(MessageExports, ExcelStopsAtTheWorksheetsLastRowAndCutsLongCells) {
    RecordingUi ui;
    MessagesWorkbook book;
    wxArrayString rows;
    rows.Add("Incoming\ndate\n" + wxString(40000, 'x'));
    // With the long message above and the empty conversation below, 70,002 rows are offered. The
    // sheet has 65,536, of which the header takes one, so 65,535 are written and 70,002 - 65,535 =
    // 4,467 are left out.
    for (int i = 0; i < 70000; ++i) rows.Add(wxString::Format("Outgoing\nd\nmessage %d", i));
    book.AddConversation("Ben", rows);
    // Added when the sheet is already full: its single row must be counted as left out rather than
    // written or forgotten.
    book.AddConversation("Empty", wxArrayString());
    EXPECT_TRUE(book.Full());
    TempDir dir;
    ASSERT_TRUE(book.Finish(dir / "messages.xls"));
    // 70,001 messages and one empty conversation: the rows past the worksheet are counted.
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"65535 records exported.\n4467 rows were left out: an Excel 97-2003 "
                                                 "worksheet holds at most 65,536 rows. Export to a CSV text file for "
                                                 "all of them.\n1 cells were cut to 32,767 characters, the most an "
                                                 "Excel 97-2003 cell holds."}));
    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(dir / "messages.xls", cells, nullptr, &error)) << error;
    ASSERT_GE(cells.size(), 8u);
    EXPECT_EQ(cells[0], (XlsCell{"Messages", 0, 0, "Address"}));
    EXPECT_EQ(cells[3], (XlsCell{"Messages", 0, 3, "Content"}));
    // Four header cells come first, then the four cells of the first message, so index 7 is its
    // content: 40,000 characters cut to 32,767.
    EXPECT_EQ(cells[7].text.size(), 32767u);
    // Rows count from 0, so 65535 is the last of the 65,536 rows.
    EXPECT_EQ(cells.back().row, 65535);
}

TEST(MessageExports, AConversationPageLinksItsOwnCopies) {
    // The handlers are registered once for the whole process, so they are added only when no
    // earlier test has done it. Reading a JPEG depends on them.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    TempDir dir;
    const auto backup = WriteMessagesBackup(dir / "backup", 9);
    ASSERT_TRUE(backup);
    const int64_t sms = backup->FindEntry("HomeDomain/Library/SMS/sms.db");
    ASSERT_GE(sms, 0);
    const wxString copy = ExtractBackupDatabase(backup->m_files[size_t(sms)]->DataPath(),
                                                "HomeDomain/Library/SMS/sms.db", backup.get());
    wxSQLite3Database db;
    OpenDeviceDatabase(db, copy);
    const auto listed = ListConversations(ReadConversations(db, 9, ""), 9, nullptr, "");
    ASSERT_GE(listed.size(), 2u);
    AttachmentCopies copies;
    // Links come in two forms. One beginning with "image:" names an entry still in the backup,
    // which is extracted only now, when the page needs it; the others name copies the renderer has
    // already made.
    const auto resolve = [&](const wxString& link) {
        return link.StartsWith("image:") ? ExtractImageLink(backup.get(), link) : copies.PathOfLink(link);
    };
    // Renders one listed conversation into page fragments. The shared copies are reset on each
    // call, so a page has to be written before the fragments of the next conversation are made, or
    // its links could no longer be resolved.
    const auto fragments = [&](size_t index) {
        const ConversationRef ref{listed[index].row.id, listed[index].row.IsIMessage(), listed[index].group};
        // Starting afresh makes the numbering begin at 1 again for each conversation. Without it
        // the two pictures would get different numbers and the clash of names tested below would
        // not arise.
        copies.Reset();
        ConversationRenderer renderer(db, backup.get(), 9, ref, copies);
        wxArrayString out;
        for (const MessageRow& row : ReadMessages(db, 9, ref, "", false)) out.Add(renderer.Fragment(row));
        return out;
    };
    const wxString out = dir / "out";
    ASSERT_TRUE(wxFileName::Mkdir(out));
    // Two conversations exported into one folder: both pictures are named IMG_000…attachment_1.JPG.
    ASSERT_TRUE(WriteConversationHtml(out + "/ben.html", fragments(0), resolve));
    ASSERT_TRUE(WriteConversationHtml(out + "/clo.html", fragments(1), resolve));
    wxArrayString files;
    wxDir::GetAllFiles(out + "/attachments", &files);
    EXPECT_EQ(files.size(), 3u);  // Ben's preview and full picture, Clo's picture: nothing overwritten

    // An HTML parser finds every link and source in the attachments folder.
    for (const char* page : {"ben.html", "clo.html"}) {
        std::string report;
        // The script also fails when it finds no link at all, so a page that lost its attachments
        // cannot pass. Links are unquoted before the file is looked up, since names are written as
        // URLs. The mode is compared because pictures extracted from a backup are private files,
        // while an exported copy should be as readable as the page beside it.
        EXPECT_EQ(RunPython("import html.parser,os,sys,urllib.parse\n"
                            "base=os.path.dirname(sys.argv[1]); found=[]\n"
                            "class P(html.parser.HTMLParser):\n"
                            "    def handle_starttag(self, tag, attrs):\n"
                            "        for k,v in attrs:\n"
                            "            if k in ('href','src'): found.append(v)\n"
                            "P().feed(open(sys.argv[1], encoding='utf-8').read())\n"
                            "bad=[v for v in found if not v.startswith('attachments/') or not "
                            "os.path.isfile(os.path.join(base, urllib.parse.unquote(v)))]\n"
                            "mode=lambda p: oct(os.stat(p).st_mode & 0o777)\n"
                            "# Every copy with the page's own mode, the umask's.\n"
                            "bad+=[(v, mode(os.path.join(base, urllib.parse.unquote(v)))) for v in found if v not in "
                            "bad and mode(os.path.join(base, urllib.parse.unquote(v))) != mode(sys.argv[1])]\n"
                            "print(len(found), bad)\n"
                            "sys.exit(1 if bad or not found else 0)",
                            {(out + "/" + page).utf8_string()}, &report),
                  0)
            << page << ": " << report;
    }
    // Ben's page links the full picture and shows its preview.
    const std::string ben = ReadBytes(out + "/ben.html");
    // Neither the internal "image:" scheme nor a path to a temporary copy may stay in the page:
    // both must have become relative links, or the page would break once moved.
    EXPECT_EQ(ben.find("image:"), std::string::npos);
    EXPECT_EQ(ben.find("file:"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_TRUE(ben.rfind("<!DOCTYPE HTML PUBLIC", 0) == 0);

    // A page without attachments makes no folder.
    const wxString plain = dir / "plain";
    ASSERT_TRUE(wxFileName::Mkdir(plain));
    ASSERT_TRUE(WriteConversationHtml(plain + "/group.html", fragments(2), resolve));
    EXPECT_FALSE(wxDirExists(plain + "/attachments"));
}

TEST(MessageExports, EveryKindOfMessageGivesAWellFormedPageAndNamedAttachments) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    TempDir dir;
    ASSERT_TRUE(MakeHeic(600, 400, dir / "IMG_0001.HEIC"));
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    SmsDbBuilder sms(9);
    const int64_t handle = sms.AddHandle("+447700900456");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
    // U+FFFC in UTF-8, the character that marks in a message's text where an attachment belongs. A
    // message with two attachments therefore holds two of them.
    const std::string placeholder = "\xef\xbf\xbc";
    // Two pictures alone (a HEIC, which the toolkit can't read, and a JPEG), one the backup
    // lacks, a text with Windows and old Mac line ends and a run of spaces, a message without a
    // date.
    const int64_t photo = sms.AddMessage({chat, handle, placeholder + placeholder, 500000000});
    // The database names the file from "~/Library/", while the backup lists it in MediaDomain from
    // "Library/". The renderer has to map one to the other to find the entry.
    sms.AddAttachment(photo, "~/Library/SMS/Attachments/ab/01/G1/IMG_0001.HEIC", "image/heic");
    sms.AddAttachment(photo, "~/Library/SMS/Attachments/ab/03/G3/IMG_0003.jpg", "image/jpeg");
    spec.files.push_back({"MediaDomain", "Library/SMS/Attachments/ab/01/G1/IMG_0001.HEIC",
                          ReadBytes(dir / "IMG_0001.HEIC")});
    spec.files.push_back(
        {"MediaDomain", "Library/SMS/Attachments/ab/03/G3/IMG_0003.jpg", EncodeJpeg(RgbPixels(600, 400))});
    const int64_t lost = sms.AddMessage({chat, handle, "Here " + placeholder, 500000100, true});
    // No entry is added to the backup for this attachment, so the page has to name it as missing.
    sms.AddAttachment(lost, "~/Library/SMS/Attachments/cd/02/G2/IMG_0002.JPG", "image/jpeg");
    sms.AddMessage({chat, handle, "one\r\ntwo\rthree    four", 500000200});
    sms.AddMessage({chat, handle, "no date", 0, true});
    // The bytes are taken once all messages and attachments are in the builder, since this entry
    // is what the backup will hold.
    spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", sms.Bytes()});
    ASSERT_TRUE(WriteBackupFixture(dir / "b", spec));
    const auto backup = LoadBackupFolder(dir / "b");
    ASSERT_TRUE(backup);
    wxSQLite3Database db;
    // The backup keeps a file under a name derived from its domain and path, so the database is
    // opened in place under that name, read-only to leave the backup as it was written.
    OpenDeviceDatabase(db, dir / ("b/" + wxString(HexFileId("HomeDomain", "Library/SMS/sms.db"))), WXSQLITE_OPEN_READONLY);
    AttachmentCopies copies;
    const ConversationRef ref{int32_t(chat), false, false};
    ConversationRenderer renderer(db, backup.get(), 9, ref, copies);
    wxArrayString fragments, rows;
    // Page fragments and export rows are made from the same messages in one pass, so the HTML, CSV
    // and workbook checks below all speak of the same four messages in the same order.
    for (const MessageRow& row : ReadMessages(db, 9, ref, "", false)) {
        fragments.Add(renderer.Fragment(row));
        rows.Add(renderer.ExportRow(row));
    }
    ASSERT_EQ(fragments.size(), 4u);
    const wxString page = dir / "chat.html";
    ASSERT_TRUE(WriteConversationHtml(page, fragments, [&](const wxString& link) { return copies.PathOfLink(link); }));

    EXPECT_EQ(StrictHtmlProblems(page), std::vector<std::string>{});
    const std::string html = ReadBytes(page);
    // Both the Windows and the old Mac line end must have become a break tag, with no carriage
    // return left over.
    EXPECT_EQ(html.find('\r'), std::string::npos);
    // The picture's size comes from its header: 600 by 400 shown at 240 by 160, never 0 by 0.
    EXPECT_NE(html.find("<img width=\"240\" height=\"160\" src=\"attachments/IMG_0003"), std::string::npos) << html;
    EXPECT_EQ(html.find("width=\"0\""), std::string::npos);
    // The HEIC is no picture a page shows: its name links its copy instead.
    EXPECT_NE(html.find("<br><a href=\"attachments/IMG_0001"), std::string::npos) << html;
    EXPECT_EQ(html.find("src=\"attachments/IMG_0001"), std::string::npos) << html;
    EXPECT_NE(html.find("Here <br><em>Attachment IMG_0002.JPG is not in the backup.</em><br>"), std::string::npos);
    std::string text;
    // Reduces the page to its text, with "|" for each line break tag and "~" for each no-break
    // space, so that layout can be checked with a plain search.
    ASSERT_EQ(RunPython("import sys, html.parser\n"
                        "class T(html.parser.HTMLParser):\n"
                        "    out = ''\n"
                        "    def handle_starttag(self, tag, attrs):\n"
                        "        if tag == 'br': self.out += '|'\n"
                        "    def handle_data(self, data): self.out += data\n"
                        "t = T(); t.feed(open(sys.argv[1], encoding='utf-8', newline='').read())\n"
                        "print(t.out.replace('\\xa0', '~'))",
                        {page.utf8_string()}, &text),
              0);
    // Of the four spaces one stays ordinary and three become no-break spaces: a browser then shows
    // the full run and can still wrap the line there.
    EXPECT_NE(text.find("|one|two|three ~~~four"), std::string::npos) << text;
    // Each attachment on a line of its own.
    EXPECT_NE(text.find("|IMG_0001.HEIC||"), std::string::npos) << text;

    // The export rows name the picture where the text had only its placeholder.
    wxString csv = MessagesCsvHeader();
    AppendConversationCsv(csv, "Ben", rows);
    ASSERT_TRUE(WriteBytes(dir / "messages.csv", std::string(csv.utf8_str())));
    const std::vector<std::string> read = CsvRows(dir / "messages.csv");
    // The header and four messages. By date they run: the text with line ends (+200), the missing
    // picture (+100), the two pictures, then the message without a date, so the pictures are in
    // row 3.
    ASSERT_EQ(read.size(), 5u);
    // Newest first; two names side by side are kept apart.
    EXPECT_NE(read[3].find("|IMG_0001.HEIC, IMG_0003.jpg"), std::string::npos) << read[3];
    EXPECT_NE(read[2].find("|Here IMG_0002.JPG"), std::string::npos) << read[2];
    MessagesWorkbook book;
    book.AddConversation("Ben", rows);
    ASSERT_TRUE(book.Finish(dir / "messages.xls"));
    std::vector<XlsCell> cells;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(dir / "messages.xls", cells, nullptr, &error)) << error;
    // Sheet, row, column, text: row 0 is the header, so row 3 is the same message as read[3] of
    // the CSV, and column 3 is the content.
    EXPECT_NE(std::find(cells.begin(), cells.end(), XlsCell{"Messages", 3, 3, "IMG_0001.HEIC, IMG_0003.jpg"}),
              cells.end());
}

TEST(MessageExports, AttachmentsOfLongNamesAreCopiedAndLinkedInThePageAndItsFile) {
    TempDir dir;
    std::string cyrillic;
    // Each letter takes two bytes, so this name has 124 characters but 244 bytes. A copy's name
    // gains "attachment_1", 12 bytes, which makes 256, one over the limit of 255. A cut that
    // counted characters would miss this, and one at an odd byte would split a letter.
    for (int i = 0; i < 120; ++i) cyrillic += "\xD0\x96";
    // Each name fits alone; the copy's name, with its number, would not without the cut.
    const std::vector<std::pair<std::string, std::string>> attachments = {
        {std::string(245, 'a') + ".pdf", "application/pdf"},
        {cyrillic + ".pdf", "application/pdf"},
        {std::string(251, 'b') + ".png", "image/png"},  // no picture: its whole name links its copy
    };
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    SmsDbBuilder sms(9);
    const int64_t handle = sms.AddHandle("+447700900456");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
    for (size_t i = 0; i < attachments.size(); ++i) {
        const int64_t message = sms.AddMessage({chat, handle, "\xef\xbf\xbc", 500000000 + int64_t(i)});
        const std::string path = "Library/SMS/Attachments/ab/0" + std::to_string(i) + "/G/" + attachments[i].first;
        sms.AddAttachment(message, "~/" + path, attachments[i].second);
        // Each attachment has its own content, so the bytes of a copy tell which attachment it
        // came from, whatever its name was cut to.
        spec.files.push_back({"MediaDomain", path, "content " + std::to_string(i)});
    }
    spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", sms.Bytes()});
    ASSERT_TRUE(WriteBackupFixture(dir / "b", spec));
    const auto backup = LoadBackupFolder(dir / "b");
    ASSERT_TRUE(backup);
    wxSQLite3Database db;
    OpenDeviceDatabase(db, dir / ("b/" + wxString(HexFileId("HomeDomain", "Library/SMS/sms.db"))),
                       WXSQLITE_OPEN_READONLY);
    RecordingUi ui;
    AttachmentCopies copies;
    const ConversationRef ref{int32_t(chat), false, false};
    ConversationRenderer renderer(db, backup.get(), 9, ref, copies);
    wxArrayString fragments;
    for (const MessageRow& row : ReadMessages(db, 9, ref, "", false)) fragments.Add(renderer.Fragment(row));
    ASSERT_EQ(fragments.size(), attachments.size());
    for (const wxString& fragment : fragments) EXPECT_FALSE(fragment.Contains("is not in the backup")) << fragment;
    // A copy that could not be made must not have been reported to the user either: the recorder
    // has to be empty after rendering.
    EXPECT_TRUE(ui.messages.empty());
    const wxString page = dir / "chat.html";
    ASSERT_TRUE(WriteConversationHtml(page, fragments, [&](const wxString& link) { return copies.PathOfLink(link); }));

    // Each link names a copy beside the page, of the attachment's bytes, under a name a file may have.
    std::string out;
    ASSERT_EQ(RunPython("import sys, html.parser, urllib.parse\n"
                        "class T(html.parser.HTMLParser):\n"
                        "    text = ''\n"
                        "    def handle_starttag(self, tag, attrs):\n"
                        "        for k, v in attrs:\n"
                        "            if k == 'href': print('link', urllib.parse.unquote(v))\n"
                        "    def handle_data(self, data): self.text += data\n"
                        "t = T(); t.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                        "print('text', t.text)",
                        {page.utf8_string()}, &out),
              0);
    std::vector<std::string> links;
    size_t at = 0;
    // Steps over the five characters of "link " and takes the rest of the line. Continuing from
    // the line's end moves the search forward each time, so it ends when no link is left.
    while ((at = out.find("link ", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        links.push_back(out.substr(at + 5, end - at - 5));
        at = end;
    }
    ASSERT_EQ(links.size(), attachments.size()) << out;
    // A set, because the page lists the newest message first and so gives the links in the reverse
    // of the order they were added.
    std::set<std::string> contents;
    for (const std::string& link : links) {
        const wxString copy = dir / wxString::FromUTF8(link);
        // The limit is checked in UTF-8 bytes, not characters, since that is how the file system
        // counts a name.
        EXPECT_LE(wxFileName(copy).GetFullName().utf8_string().size(), 255u) << link;
        // The cut must shorten the name before its extension, or the desktop would no longer know
        // the type of the copy.
        EXPECT_EQ(wxFileName(copy).GetExt(), link.find("bbb") != std::string::npos ? "png" : "pdf") << link;
        contents.insert(ReadBytes(copy));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"content 0", "content 1", "content 2"}));
    // Only the copy's name is shortened: the page still shows the full 255 bytes of the
    // attachment's own name.
    EXPECT_NE(out.find(attachments[2].first), std::string::npos) << out;
}
