/*
 * Checks how messages of several iOS versions are turned into page fragments and export rows. A
 * fixture opens a sample backup of a given version, and its helper reads one conversation's
 * messages and renders them newest first. The schemas differ between versions, so the same kinds
 * of content (pictures, groups, read dates, subjects) are checked against more than one. Separate
 * tests cover the naming of attachment copies, links to pictures still in the backup, the fitting
 * of picture sizes and dates out of range.
 */
#include "views/MessageRendering.h"

#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "tests/support/MbdbFixture.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/views/SmsTesting.h"
#include "views/ConversationList.h"
#include "backup/SmsDbFunctions.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/image.h>

#include <algorithm>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// A sample backup of a version with its sms.db open, and one conversation rendered.
class Rendering : public testing::Test, protected sms_testing::SampleSms {
protected:
    // Has to run before Render, which uses the database, backup, version and conversation list
    // this leaves in the base class. The image handlers come first because rendering a picture
    // needs its size.
    void Open(int iosVersion) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
        SampleSms::Open(m_dir / "backup", iosVersion);
    }
    // Renders the conversation at a position of the sample's list, as page fragments or as export
    // rows. The search text narrows the result only when filter is true. The renderer lives for
    // this call alone.
    std::vector<wxString> Render(size_t index, bool html, const wxString& search = "", bool filter = false) {
        const ConversationRef ref = Ref(index);
        ConversationRenderer renderer(db, backup.get(), version, ref, m_copies);
        std::vector<wxString> out;
        for (const MessageRow& row : ReadMessages(db, version, ref, search, filter))
            out.push_back(html ? renderer.Fragment(row) : renderer.ExportRow(row));
        return out;
    }

    TempDir m_dir;
    // Kept in the fixture because links in the returned fragments are resolved after the renderer
    // is gone.
    AttachmentCopies m_copies;
};

using sms_testing::Between;

// Expected dates go through the formatter the code itself uses, so the tests hold in any time zone
// and locale.
wxString Date(int64_t unixTime) { return FormatSmsDate(unixTime); }

// Unix time from which the expected dates of the version 12 sample are counted, such as +3660 for
// Ben's newest message.
const int64_t kC12 = 1562490000;

}  // namespace

TEST_F(Rendering, GenerationCNewestFirstWithPictureTextOnlyInTheBodyAndEscaping) {
    Open(12);
    const std::vector<wxString> ben = Render(0, true);
    ASSERT_EQ(ben.size(), 4u);
    // Newest first; the text only attributedBody holds is shown.
    EXPECT_TRUE(ben[0].Contains("Wow, where is that?")) << ben[0];
    EXPECT_TRUE(ben[0].Contains("align=\"right\"")) << ben[0];
    // The start and end of an outgoing message are compared in full: the nested tables, the
    // colour, then date and recipient in one heading.
    EXPECT_TRUE(ben[0].StartsWith("<table width=\"100%\" border=\"0\"><tr><td align=\"right\"><table width=\"80%\" "
                                  "border=\"1\" bgcolor=\"#ADD367\"><tbody><tr><td><font size=\"2\">" +
                                  Date(kC12 + 3660) + "     <strong>To:</strong> +447700900456</font><br>"))
        << ben[0];
    EXPECT_TRUE(ben[0].EndsWith("</td></tr></tbody></table></td></tr></table>"));
    // The picture has a smaller preview: the preview is shown, the full file waits behind its link.
    const wxString link = Between(ben[1], "<a href=\"", "\">");
    ASSERT_TRUE(link.StartsWith("image:")) << ben[1];
    const wxString preview = Between(ben[1], "<img src=\"", "\">");
    // The preview already has a copy, made while rendering, so its link resolves through the
    // copies. The full picture's "image:" link is not among them and goes through ExtractImageLink
    // below.
    const wxString previewPath = m_copies.PathOfLink(preview);
    ASSERT_FALSE(previewPath.empty()) << preview;
    // The preview's entry has the picture's path with its extension replaced by
    // "-preview-right.jpg". Comparing sizes shows that the preview was copied and not the full
    // file.
    EXPECT_EQ(ReadBytes(previewPath).size(),
              backup->m_files[size_t(backup->FindEntry(wxString(kSamplePictureKey).BeforeLast('.') +
                                                            "-preview-right.jpg"))]->Size());
    EXPECT_TRUE(ben[1].Contains("Look at this view! <br><a href=\"image:")) << ben[1];
    const wxString full = ExtractImageLink(backup.get(), link);
    ASSERT_FALSE(full.empty());
    // The extracted picture must equal the backup's entry byte for byte, so nothing was scaled or
    // encoded again on the way.
    EXPECT_EQ(ReadBytes(full), ReadBytes(backup->m_files[size_t(backup->FindEntry(kSamplePictureKey))]->DataPath()));
    struct stat st{};
    ASSERT_EQ(::stat(full.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // private and never executable

    // A picture without preview is shown at most 240 by 180, its copy the link and the source.
    const std::vector<wxString> chloe = Render(1, true);
    ASSERT_EQ(chloe.size(), 3u);
    EXPECT_TRUE(chloe[0].Contains("<img width=\"240\" height=\"120\" src=\"file://")) << chloe[0];
    EXPECT_EQ(Between(chloe[0], "<a href=\"", "\">"), Between(chloe[0], "src=\"", "\">"));
    EXPECT_TRUE(chloe[1].Contains("<strong>Subject:Photos</strong><br>")) << chloe[1];
    EXPECT_TRUE(chloe[2].Contains("<strong>Read at:</strong> " + Date(kC12 + 5100))) << chloe[2];

    // The group's own message (handle 0) is there, addressed to every member; texts are escaped.
    const std::vector<wxString> group = Render(2, true);
    ASSERT_EQ(group.size(), 3u);
    // The page names each member of the group as a recipient, since a message the owner sent to a
    // group has no single handle to name.
    EXPECT_TRUE(group[1].Contains("<strong>To:</strong> chloe@example.com; +447700900456; +447700900321</font>"))
        << group[1];
    EXPECT_TRUE(group[2].Contains("Dinner on Friday? &lt;Pizza &amp; pasta&gt;")) << group[2];
    EXPECT_TRUE(Render(3, true)[0].Contains("<font color=red>Not Read</font>"));
}

TEST_F(Rendering, ExportRowsKeepTheTextAsItIs) {
    Open(9);
    // Unix time from which the expected dates of the version 9 sample are counted.
    const int64_t t = 1473670800;
    const std::vector<wxString> group = Render(2, false);
    ASSERT_EQ(group.size(), 3u);
    // Type, date and content on lines of their own, the form the CSV and workbook writers split
    // again. The angle brackets and the ampersand stay as they are, because escaping belongs to
    // the page alone.
    EXPECT_EQ(group[2], "Incoming\n" + Date(t + 7200) + "\nDinner on Friday? <Pizza & pasta>");
    // An export row has no field for recipients, so a message sent to a group carries them at the
    // start of its content, before the text.
    EXPECT_EQ(group[1], "Outgoing\n" + Date(t + 7260) +
                            "\nGroup message to:chloe@example.com; +447700900456; +447700900321:Count me in!");
    const std::vector<wxString> chloe = Render(1, false);
    // The subject has no field of its own either and stands in brackets before the text.
    EXPECT_EQ(chloe[1], "Outgoing\n" + Date(t + 5200) + "\nSubject:[Photos] Not yet - could you send them again?");
    EXPECT_TRUE(m_copies.Links().empty());  // export rows copy no attachment
}

TEST_F(Rendering, GenerationAAppendsMmsParts) {
    Open(4);
    const std::vector<wxString> ben = Render(0, true);
    ASSERT_EQ(ben.size(), 3u);
    // The picture follows the text directly here, while in version 12 the same message shows a
    // space before the break: in this version the picture is a part added after the text.
    EXPECT_TRUE(ben[2].Contains("Look at this view!<br><a href=\"image:")) << ben[2];
    EXPECT_TRUE(ben[0].Contains("<strong>From:</strong> +447700900456")) << ben[0];  // flags 2: incoming
    EXPECT_TRUE(ben[1].Contains("align=\"right\"")) << ben[1];                      // flags 3: outgoing
}

TEST_F(Rendering, GenerationBIMessagesWithAttachmentAndAppleDates) {
    Open(5);
    // Makes sure the positions 2 and 3 used below exist in the list.
    ASSERT_EQ(conversations.size(), 4u);
    const std::vector<wxString> chloe = Render(2, true);
    ASSERT_EQ(chloe.size(), 3u);
    // The expectation is in Unix time. A date counted from 2001 and shown without conversion would
    // come out 31 years too early.
    EXPECT_TRUE(chloe[0].Contains(Date(1331110800 + 600))) << chloe[0];
    EXPECT_TRUE(chloe[1].Contains("Here is one <br><a href=\"image:")) << chloe[1];
    EXPECT_FALSE(chloe[1].Contains(wxUniChar(0xFFFC)));
    // Participants of the group's madrid_chat address its messages.
    const std::vector<wxString> group = Render(3, true);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_TRUE(group[1].Contains("<strong>To:</strong> +447700900456; chloe@example.com; +447700900321</font>")) << group[1];
}

TEST_F(Rendering, TheFilterKeepsMatchingMessages) {
    Open(12);
    // The message has the word in another case, so the search must ignore case.
    EXPECT_EQ(Render(0, false, "LUNCH", true).size(), 1u);
    EXPECT_EQ(Render(0, false, "where is", true).size(), 1u);  // the attributedBody text
    // An underscore matches any one character, so the pattern asks only for a space between two
    // characters, which all four messages have. Taken literally it would match none.
    EXPECT_EQ(Render(0, false, "_ _", true).size(), 4u);        // LIKE wildcards
    EXPECT_TRUE(Render(0, false, "nothing like it", true).empty());
}

TEST(AttachmentCopyNumbers, UniqueWithinARenderAndLinksAreEscapedUrls) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxInitAllImageHandlers();
    TempDir dir;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    SmsDbBuilder sms(9);
    const int64_t handle = sms.AddHandle("+447700900456");
    const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
    // Two messages whose attachments have the same name, and a file with a dangerous type.
    for (const char* folder : {"aa/01/G1", "bb/02/G2"}) {
        // Both messages have the same time and the same attachment name, and only the folder
        // differs, so nothing but the copy's number can keep their files apart.
        const int64_t message = sms.AddMessage({chat, handle, "\xef\xbf\xbc", 500000000});
        sms.AddAttachment(message, std::string("~/Library/SMS/Attachments/") + folder + "/it's & <x>.pdf", "application/pdf");
        spec.files.push_back({"MediaDomain", std::string("Library/SMS/Attachments/") + folder + "/it's & <x>.pdf", "%PDF"});
    }
    // Two placeholders for two attachments: one that is in the backup, and one whose path can't be
    // mapped to an entry.
    const int64_t script = sms.AddMessage({chat, handle, "\xef\xbf\xbc \xef\xbf\xbc", 500000100});
    sms.AddAttachment(script, "~/Library/SMS/Attachments/cc/03/G3/run.desktop", "application/x-desktop");
    sms.AddAttachment(script, "/Library/SMS/Attachments/cc/03/G3/no-library-prefix.jpg", "image/jpeg");
    spec.files.push_back({"MediaDomain", "Library/SMS/Attachments/cc/03/G3/run.desktop", "[Desktop Entry]\n"});
    spec.files.push_back({"HomeDomain", "Library/SMS/sms.db", sms.Bytes()});
    ASSERT_TRUE(WriteBackupFixture(dir / "b", spec));
    const auto backup = LoadBackupFolder(dir / "b");
    ASSERT_TRUE(backup);
    wxSQLite3Database db;
    OpenDeviceDatabase(db, dir / ("b/" + wxString(HexFileId("HomeDomain", "Library/SMS/sms.db"))), WXSQLITE_OPEN_READONLY);
    AttachmentCopies copies;
    ConversationRenderer renderer(db, backup.get(), 9, {int32_t(chat), false, false}, copies);
    std::vector<wxString> names;
    wxString scriptFragment;
    for (const MessageRow& row : ReadMessages(db, 9, {int32_t(chat), false, false}, "", false)) {
        const wxString html = renderer.Fragment(row);
        EXPECT_FALSE(html.Contains("it's")) << html;  // file names reach the page only as escaped URLs
        if (row.rowId == script) scriptFragment = html;
        // The links are checked after each message, so those of earlier messages are looked at
        // again while the set grows.
        for (const auto& [link, path] : copies.Links()) {
            EXPECT_TRUE(link.StartsWith("file:///")) << link;
            // Any of these characters could end the attribute the link stands in or break the
            // markup, so they must be percent-encoded.
            EXPECT_EQ(link.find_first_of(" '<>&\""), wxString::npos) << link;
        }
    }
    for (const auto& [link, path] : copies.Links()) names.push_back(wxFileName(path).GetFullName());
    // Three copies for four attachments: the one that can't be found in the backup gets none.
    ASSERT_EQ(names.size(), 3u);
    // Sorting puts equal names side by side, which adjacent_find needs to notice a duplicate.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const wxString& name : names) {
        if (name.StartsWith("run")) {
            // This message is the newest, so it is rendered first and its copy gets number 1. The
            // extension is dropped, not just changed.
            EXPECT_EQ(name, "runattachment_1") << "no extension the desktop would run";
        }
    }
    // The attachment without "/Library/" after its first character is named as not in the backup.
    EXPECT_FALSE(scriptFragment.Contains(wxUniChar(0xFFFC))) << scriptFragment;
    EXPECT_TRUE(scriptFragment.Contains("<em>Attachment no-library-prefix.jpg is not in the backup.</em>")) << scriptFragment;
    EXPECT_TRUE(scriptFragment.Contains("Attachment:(application/x-desktop)")) << scriptFragment;
}

TEST(ImageLinks, OnlyWellFormedLinksToEntriesResolve) {
    // No files were loaded into this backup, so even an index of 0 points at no entry. The list
    // mixes links that can't be parsed, numbers out of range and other schemes, and each must give
    // an empty path.
    CBackupDeviceInfo backup;
    for (const char* link : {"image:", "image:x:1", "image:-1:1", "image:5:1", "image:0:-2", "file:///etc/passwd",
                             "http://example.com/"})
        EXPECT_TRUE(ExtractImageLink(&backup, link).empty()) << link;
    // The box is 240 by 180 and the smaller scale wins: 240 by 360 is halved by its height to 120
    // by 180, and 1000 by 180 is scaled by 0.24 to 240 by 43.2, so 43. A smaller picture is not
    // enlarged, and 0 by 0 stays 0 by 0 without a division by zero.
    struct Case {
        int w, h, fitW, fitH;
    } cases[] = {{480, 240, 240, 120}, {200, 100, 200, 100}, {240, 360, 120, 180}, {0, 0, 0, 0}, {1000, 180, 240, 43}};
    for (const Case& c : cases) {
        // FitImageSize changes its arguments in place, so it works on copies and the case keeps
        // its original size for the message.
        int w = c.w, h = c.h;
        FitImageSize(&w, &h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.fitW, c.fitH)) << c.w << "x" << c.h;
    }
}

TEST_F(Rendering, NumbersNoMessageDateCanBeShowNoDate) {
    // A message's date and read date, as SQL literals no device writes (NaN is stored as NULL):
    // each shows as the NULL it stands for, in the page and the list, never as a made-up date.
    const char* const values[] = {"9e999", "-9e999", "1e300", "9223372036854775807", "-9223372036854775808", "'nan'"};
    for (int ios : {4, 5, 12}) {
        SCOPED_TRACE(ios);
        // The read date has a different column in each schema: date_read from version 6,
        // madrid_date_read in 5. For version 4 the name is empty and only the date is changed.
        const std::string readColumn = ios >= 6 ? ", date_read=" : ios == 5 ? ", madrid_date_read=" : "";
        // Sets the date, and the read date where there is one, in every row. As all rows get the
        // same value, the date alone can't put the messages in a different order from one value to
        // the next.
        const auto damage = [&](const std::string& value) {
            db.ExecuteUpdate(wxString::FromUTF8("update message set date=" + value +
                                                (readColumn.empty() ? "" : readColumn + value)));
        };
        // The database of the previous round is still open and the list still holds its
        // conversations. Both are cleared so that the check after Open speaks of the new sample.
        if (db.IsOpen()) db.Close();
        conversations.clear();
        SampleSms::Open(m_dir / ("backup" + std::to_string(ios)), ios);
        ASSERT_FALSE(conversations.empty());
        // The heading of each message of a conversation as the page shows it: date, party,
        // status and read date.
        const auto render = [&](size_t index) {
            // Only the heading is compared. The rest of a fragment can hold links to copies, whose
            // numbered names may differ between two renders of the same message.
            std::vector<wxString> out;
            for (const wxString& fragment : Render(index, true)) out.push_back(Between(fragment, "<font size=\"2\">", "</font><br>"));
            return out;
        };
        // The headings with NULL dates are the baseline for each value that follows.
        damage("NULL");
        std::vector<std::vector<wxString>> none;
        for (size_t c = 0; c < conversations.size(); ++c) none.push_back(render(c));
        // The values reach past what a date can hold in different ways: 9e999 is read as infinity,
        // 1e300 is finite but beyond 64-bit integers, the two long integers are the ends of that
        // range, where scaling or shifting would overflow, and the last is text instead of a
        // number.
        for (const char* value : values) {
            SCOPED_TRACE(value);
            damage(value);
            // The list was read before the dates were changed and is not read again, so position c
            // is the same conversation in the baseline and here.
            for (size_t c = 0; c < conversations.size(); ++c) EXPECT_EQ(render(c), none[c]) << c;
            // The list is read anew from the changed database: with no usable date in any message,
            // a conversation must have no last date.
            for (const ConversationRow& row : ReadConversations(db, version, "")) EXPECT_FALSE(row.hasLast) << row.id;
        }
    }
}
