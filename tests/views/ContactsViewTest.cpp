// The contacts page on sample backups: the list and its search, the card with its photo and
// links, delete and its write-back, the encrypted refusal, and every export kind read back by
// outside readers (Python's csv and sqlite3, python3-xlrd, python3-vobject).

#include "views/ContactsView.h"

#include "backup/BackupRecords.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "views/ContactsData.h"
#include "views/DeviceDate.h"
#include "views/ViewExports.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/OutsideReaders.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"
#include "tests/views/InfoViewTesting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>

using namespace testing_support;

namespace {

const wxString kBookKey = "HomeDomain/Library/AddressBook/AddressBook.sqlitedb";

// A test opens a backup with OpenBackup, selects a contact by name, and then reads the list, the
// card or an exported file. Changes are checked in the stored database at Stored(), not only in
// the view. Tests that open several versions close the view between them, since Open gets a bare
// pointer to m_backup and the next OpenBackup replaces that object.
class ContactsViewTest : public info_view_testing::ViewTest<CContactsView> {
protected:
    ContactsViewTest() : ViewTest(wxSize(1000, 700)) {}
    // Closed while the recording opener is still installed.
    ~ContactsViewTest() override { m_view->Close(); }
    // A backup of that iOS version with the sample address book, or with files of the caller's.
    void OpenBackup(const std::string& version, const std::string& password = "",
                    const std::vector<FixtureStoredFile>& files = {}) {
        // The assertions here leave only this function, not the calling test, which goes on to its
        // own checks.
        BackupFixtureSpec spec;
        spec.productVersion = version;
        spec.password = password;
        // An empty list means the sample contacts, so a backup without any files can't be asked
        // for this way.
        if (files.empty())
            AddSampleContacts(spec);
        else
            spec.files = files;
        std::string reason;
        ASSERT_TRUE(WriteBackupFixture(m_dir / "backup", spec, &reason)) << reason;
        // Queued before the backup is loaded and opened, so that the password is at hand when it
        // is asked for.
        if (!password.empty()) m_ui.passwords = {wxString(password)};
        m_backup = store_edits::Load(m_dir / "backup");
        AgeStoredFiles(*m_backup);
        m_view->m_iosVersion = m_backup->m_iosMajor;
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", kBookKey));
        // Tests compare the messages as a whole, so whatever was shown while opening is dropped
        // first.
        m_ui.messages.clear();
    }
    // Looked up on each call, so after another OpenBackup the path belongs to the new backup.
    wxString Stored() { return store_edits::Get(*m_backup, kBookKey).DataPath(); }
    // Searches column 1, the name, and gives the first match or -1. Of two contacts with the same
    // name only the first can be reached.
    long Row(const wxString& name) {
        for (long r = 0; r < m_view->List()->GetItemCount(); ++r)
            if (m_view->List()->GetCellText(r, 1) == name) return r;
        return -1;
    }
    void Select(const wxString& name) {
        const long row = Row(name);
        ASSERT_GE(row, 0) << name;
        // Setting the state is enough to fill the card; the tests read the card right after this
        // call, with no click needed.
        m_view->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Sends the event that a click in the card would send, so any address can be tried, even one
    // that the card would not show as a link. It is handled before ProcessEvent returns, so the
    // result can be checked at once.
    void ClickLink(const wxString& href) {
        wxHtmlLinkInfo info(href);
        wxHtmlLinkEvent event(m_view->Card()->GetId(), info);
        event.SetEventObject(m_view->Card());
        m_view->Card()->GetEventHandler()->ProcessEvent(event);
    }
    // Runs a script and returns what it printed. A failing script is reported with its output, but
    // the test goes on with that text. Arguments go over as UTF-8, which names and paths with
    // accents need.
    std::string Python(const std::string& script, const std::vector<wxString>& args) {
        std::vector<std::string> utf8;
        for (const wxString& a : args) utf8.push_back(std::string(a.utf8_str()));
        std::string out;
        EXPECT_EQ(RunPython(script, utf8, &out), 0) << out;
        return out;
    }

    // Destroyed before the base class, which holds the view. That is why the destructor above
    // closes the view in its own body, while this member still exists.
    RecordingOpener m_opener;
};

}  // namespace

TEST_F(ContactsViewTest, ListsTheContactsAndShowsTheCardWithItsPhotoOnBothGenerations) {
    // The two versions have different address book schemas, and the same contacts must come out of
    // both.
    for (const char* version : {"3.1.3", "9.3.5"}) {
        OpenBackup(version);
        ASSERT_EQ(m_view->List()->GetItemCount(), 6) << version;
        EXPECT_EQ(view_export::GetListColumnTitle(m_view->List(), 0), "Creation Date");
        EXPECT_EQ(view_export::GetListColumnTitle(m_view->List(), 5), "Phones");
        const long ann = Row("Ann Lee");
        ASSERT_GE(ann, 0);
        EXPECT_EQ(m_view->List()->GetCellText(ann, 2), "Lee & Co");
        EXPECT_EQ(m_view->List()->GetCellText(ann, 5), "+44 7700-900123, +44 20 7946 0123");
        // Device dates count seconds from 2001-01-01 UTC; 420000000 falls on 2014-04-24. The
        // expected text goes through the same formatter, so the check doesn't depend on the time
        // zone of the machine.
        EXPECT_EQ(m_view->List()->GetCellText(ann, 0), FormatDeviceDate(420000000));

        Select("Ann Lee");
        EXPECT_EQ(m_view->CardLabel(0), "Ann Lee");
        EXPECT_EQ(m_view->CardLabel(1), "Group: Friends");
        // Dates before 2001 are negative: 490924800 seconds are exactly 5682 days, which leads
        // back from 2001-01-01 to 1985-06-12.
        EXPECT_EQ(m_view->CardLabel(3), "Birthday: " + contacts::ContactBirthdayCardText(-490924800));  // 1985-06-12
        EXPECT_EQ(m_view->CardLabel(4), "Notes: Met at the Oxford conference, 2014.");
        const wxString text = m_view->Card()->ToText();
        EXPECT_NE(text.Find("Mobile: +44 7700-900123"), wxNOT_FOUND) << text;
        EXPECT_NE(text.Find("City: Oxford"), wxNOT_FOUND) << text;
        // The photo: a private file the viewer shows, gone once the card is cleared.
        const wxString photo = m_view->m_photoFile;
        ASSERT_FALSE(photo.empty()) << version;
        EXPECT_TRUE(photo.StartsWith(wxGetApp().m_tempFolder)) << photo;
        struct stat info {};
        ASSERT_EQ(::stat(photo.fn_str(), &info), 0);
        // The mask drops the file type bits. 0600 lets only the owner read and write, as the photo
        // is personal data in a temporary folder.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        wxRect shown;
        ASSERT_TRUE(m_view->Photo()->GetImageRect(shown));
        EXPECT_GT(shown.width, 40);

        Select(wxString::FromUTF8("Se\xC3\xA1n O'Brien"));  // a contact without photo: the default one
        // Selecting another contact must remove the previous photo's file, not just forget its
        // name.
        EXPECT_FALSE(wxFileName::FileExists(photo));
        EXPECT_TRUE(m_view->m_photoFile.empty());
        EXPECT_TRUE(m_view->Photo()->GetImageRect(shown));
        // The card puts the title before the name; the list row, found above by the plain name,
        // doesn't.
        EXPECT_EQ(m_view->CardLabel(0), wxString::FromUTF8("Dr. Se\xC3\xA1n O'Brien"));
        EXPECT_EQ(m_view->CardLabel(1), "Group: Friends, Work");
        EXPECT_EQ(m_view->CardLabel(3), "Birthday: ");
        // Writes a photo file again, so that ClearCard is tested by itself, without another
        // selection doing the cleaning.
        Select("Ann Lee");
        const wxString second = m_view->m_photoFile;
        ASSERT_FALSE(second.empty());
        m_view->ClearCard();
        EXPECT_FALSE(wxFileName::FileExists(second));
        EXPECT_EQ(m_view->CardLabel(0), "");
        EXPECT_EQ(m_view->CardLabel(1), "Group: ");
        // The text after << is evaluated only when the check fails, so messages[0] is never read
        // from an empty list.
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
        // Must come before the next round, where OpenBackup replaces the backup that the view was
        // given. At the end of the test the destructor closes the view once more, so Close has to
        // accept being called twice.
        m_view->Close();
    }
}

TEST_F(ContactsViewTest, ALongNoteWrapsAtTheCardsWidthAndKeepsItsLineBreaks) {
    AddressBookBuilder book;
    AbPerson ann = PersonWithPhone("Ann", "Lee", "+1");
    wxString words;
    // 60 words make 410 characters (10 of 6 and 50 of 7, spaces included), far too long for one
    // line of the card.
    for (int i = 0; i < 60; ++i) words += wxString::Format("word%d ", i);
    ann.note = std::string(words.utf8_str()) + "\nsecond  line";
    book.Add(ann);
    OpenBackup("9.3.5", "", {{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes()}});
    Select("Ann Lee");
    // The wrapping depends on the card's width, so the layout is run and the idle work finished
    // before anything is measured.
    m_frame->SendSizeEvent();
    wxTheApp->ProcessIdle();
    // CardLabel gives the note without the breaks added for display, while the control's own
    // label, checked below, contains them.
    EXPECT_EQ(m_view->CardLabel(4), "Notes: " + words + "\nsecond  line");
    const wxStaticText* note = m_view->Note();
    const int width = note->GetParent()->GetClientSize().x;
    EXPECT_LE(note->GetSize().x, width);
    EXPECT_GT(note->GetSize().y, 3 * note->GetCharHeight());  // every line shown, not two
    // The note has one line break of its own, so more than two means that wrapping added at least
    // two.
    EXPECT_GT(note->GetLabel().Freq('\n'), 2);
    EXPECT_TRUE(note->GetLabel().EndsWith("\nsecond  line"));
}

TEST_F(ContactsViewTest, ThePhotoComesFromTheFullSizeImageWhenTheThumbnailIsNoImageFile) {
    AddressBookBuilder book;
    book.Add(PersonWithPhone("Ann", "Lee", "1"));
    book.Add(PersonWithPhone("Bo", "", "2"));
    AddressBookImagesBuilder images;
    const std::string full = SampleContactPhoto(100, 80);
    // 16384 bytes of one value, four for each pixel of a 64 by 64 picture, with no image header.
    // The view can't use them as a file and has to turn to the full picture, stored for the first
    // contact.
    images.Add(1, std::string(64 * 64 * 4, '\x7f'), full);  // newer devices: bare pixels
    OpenBackup("9.3.5", "", {{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes()},
                             {"HomeDomain", "Library/AddressBook/AddressBookImages.sqlitedb", images.Bytes()}});
    Select("Ann Lee");
    ASSERT_FALSE(m_view->m_photoFile.empty());
    // Equal byte for byte: the picture is written out as stored, not decoded and saved again.
    EXPECT_EQ(ReadBytes(m_view->m_photoFile), full);
    wxRect shown;
    EXPECT_TRUE(m_view->Photo()->GetImageRect(shown));
    Select("Bo");
    // Bo has no entry in the images database, so the photo of the contact before must not stay.
    EXPECT_TRUE(m_view->m_photoFile.empty());
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
}

TEST_F(ContactsViewTest, ABackupWithoutImagesShowsTheDefaultPhoto) {
    AddressBookBuilder book;
    book.Add(PersonWithPhone("Ann", "Lee", "1"));
    // Only the address book is stored. A missing images database is an ordinary case and must not
    // produce a message.
    OpenBackup("9.3.5", "", {{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes()}});
    Select("Ann Lee");
    EXPECT_TRUE(m_view->m_photoFile.empty());
    wxRect shown;
    EXPECT_TRUE(m_view->Photo()->GetImageRect(shown));  // the default photo
    EXPECT_EQ(m_view->CardLabel(0), "Ann Lee");
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
}

TEST_F(ContactsViewTest, SearchKeepsTheTextAndAQuoteIsOnlyACharacter) {
    OpenBackup("9.3.5");
    // A quote put into an SQL text unescaped would end the string there, and the query would fail
    // or find nothing.
    Search("O'Brien");
    ASSERT_EQ(m_view->List()->GetItemCount(), 1);
    EXPECT_EQ(m_view->List()->GetCellText(0, 1), wxString::FromUTF8("Se\xC3\xA1n O'Brien"));
    EXPECT_EQ(SearchField(m_view)->GetValue(), "O'Brien");
    // The search looks beyond the name: this word is found in the contact's address.
    Search("Leeds");  // a part of an address
    ASSERT_EQ(m_view->List()->GetItemCount(), 1);
    EXPECT_EQ(m_view->List()->GetCellText(0, 1), "Dan Evans");
    Search("");
    EXPECT_EQ(m_view->List()->GetItemCount(), 6);
    EXPECT_TRUE(m_view->m_loaded);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
}

TEST_F(ContactsViewTest, OnlyWebAndMailLinksOpen) {
    OpenBackup("9.3.5");
    Select(wxString::FromUTF8("Se\xC3\xA1n O'Brien"));
    ClickLink("https://example.ie/~sean");
    ClickLink("mailto:sean.obrien@example.ie");
    ClickLink("javascript:alert(1)");
    ClickLink("file:///etc/passwd");
    // The whole list is compared, so the script and file links must have left no entry at all.
    EXPECT_EQ(m_opener.urls, (std::vector<wxString>{"https://example.ie/~sean", "mailto:sean.obrien@example.ie"}));
    // The card writes its links quoted, so the toolkit hands over the whole address.
    EXPECT_NE(m_view->Card()->ToText().Find("https://example.ie/~sean"), wxNOT_FOUND);
}

TEST_F(ContactsViewTest, DeleteRemovesTheContactAndItsValuesFromTheBackup) {
    for (const char* version : {"3.1.3", "9.3.5"}) {  // the iOS 3 schema has no triggers to help
        OpenBackup(version);
        // Nothing is selected after opening, so there is nothing to delete.
        EXPECT_FALSE(Enabled(wxID_DELETE));
        Select("Ann Lee");
        EXPECT_TRUE(Enabled(wxID_DELETE));
        Command(wxID_DELETE);
        EXPECT_EQ(m_view->List()->GetItemCount(), 5);
        EXPECT_EQ(Row("Ann Lee"), -1);
        // Unlike the call history, a delete here marks the view as modified, and SaveChanges is
        // called before the stored file is read.
        EXPECT_TRUE(m_view->m_modified);
        EXPECT_TRUE(m_view->m_photoFile.empty());
        ASSERT_TRUE(m_view->SaveChanges());
        // Five counts in order: the deleted person, that person's values, value parts whose parent
        // is gone, people left, and value parts left. The third catches parts orphaned by a delete
        // that stops at the values; the last catches one that takes too much.
        const std::string counts = Python(
            "import sqlite3,sys\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "q = lambda s: db.execute(s).fetchone()[0]\n"
            "print(q('select count(*) from ABPerson where ROWID=1'), q('select count(*) from ABMultiValue where "
            "record_id=1'), q('select count(*) from ABMultiValueEntry where parent_id not in (select UID from "
            "ABMultiValue)'), q('select count(*) from ABPerson'), q('select count(*) from ABMultiValueEntry'))\n",
            {Stored()});
        EXPECT_EQ(counts, "0 0 0 5 8\n") << version;  // the parts of the others' values stay
        // No question is shown before the delete either, as it would be in this list.
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
        m_view->Close();
    }
}

TEST_F(ContactsViewTest, AnEncryptedBackupShowsItsContactsAndRefusesTheDelete) {
    OpenBackup("9.3.5", "secret");
    ASSERT_EQ(m_view->List()->GetItemCount(), 6);
    Select("Ann Lee");
    EXPECT_FALSE(m_view->m_photoFile.empty());  // the images database was decrypted too
    // The stored, encrypted bytes. They are compared again only after Close, so that a write made
    // while closing would be noticed too.
    const std::string before = ReadBytes(Stored());
    Command(wxID_DELETE);
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_view->List()->GetItemCount(), 6);
    EXPECT_FALSE(m_view->m_modified);
    m_view->Close();
    EXPECT_EQ(ReadBytes(Stored()), before);
}

TEST_F(ContactsViewTest, EveryExportKindWritesWhatOutsideReadersRead) {
    OpenBackup("9.3.5");
    const wxString db = m_dir / "out.db", csv = m_dir / "out.csv", xls = m_dir / "out.xls", vcf = m_dir / "all.vcf";
    wxFileName::Mkdir(m_dir / "cards");
    const wxString cards = m_dir / "cards/AddressBook.vcf";
    // One name for each dialog, in the order of the commands below; another order would write a
    // format under the wrong name.
    m_ui.saveFiles = {db, csv, xls, vcf, cards};
    for (int id : {int(ViewExport), int(ViewExportCsv), int(ViewExportExcel), int(ViewExportVCard),
                   int(ViewExportVCards)})
        Command(id);
    ASSERT_EQ(m_ui.saveDialogs.size(), 5u);
    const char* titles[] = {"Export to database file", "Export to CSV text file", "Export to Excel file",
                            "Export to vCard file", "Export to multiple vCard files"};
    const char* names[] = {"AddressBook.db", "AddressBook.csv", "AddressBook.xls", "AddressBook.vcf",
                           "AddressBook.vcf"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_ui.saveDialogs[i].title, titles[i]);
        EXPECT_EQ(m_ui.saveDialogs[i].defaultName, names[i]);
    }
    // Four messages for five exports: the database export reports no count.
    EXPECT_EQ(m_ui.Texts(), std::vector<wxString>(4, "6 records exported."));

    EXPECT_EQ(Python("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from ABPerson')"
                     ".fetchone()[0])",
                     {db}),
              "6\n");

    const std::string header =
        "Name,Organization,Department,Job Title,Birthday,Phone(Work),Phone(Mobile),Phone(Home),iPhone,EMail(Home),"
        "EMail(Work),Homepage,Address,City,State,Country\n";
    // The raw bytes are compared, so a byte order mark before the header or a carriage return at
    // its end would fail here, where a CSV reader might hide it.
    EXPECT_EQ(ReadBytes(csv).substr(0, header.size()), header);
    const std::string csvRows = Python(
        "import csv,sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
        "for r in rows[1:]: print('|'.join(r))\n",
        {csv});
    // The columns go by kind, not by the order in the contact: the work number comes before the
    // mobile one, though the list shows the mobile first. Kinds without a value stay as empty
    // fields, so the later columns don't shift.
    const std::string ann = "Ann Lee|Lee & Co||Architect|1985-06-12|+44 20 7946 0123|+44 7700-900123|||ann.lee@example.com|||12 Rose Lane|Oxford|"
                            "Oxfordshire|United Kingdom\n";
    EXPECT_NE(csvRows.find(ann), std::string::npos) << csvRows;
    // Starts at the organization. The five empty fields after "Physics" are job title, birthday
    // and the work, mobile and home numbers, which puts this number in the iPhone column.
    EXPECT_NE(csvRows.find("Trinity College|Physics||||||+353 87 123 4567||sean.obrien@example.ie|"
                           "https://example.ie/~sean||||\n"),
              std::string::npos)
        << csvRows;

    std::vector<XlsCell> cells;
    std::vector<std::string> sheets;
    std::string error;
    ASSERT_TRUE(ReadXlsWithXlrd(xls, cells, &sheets, &error)) << error;
    EXPECT_EQ(sheets, (std::vector<std::string>{"Contacts"}));
    // A cell is given as sheet, row, column and text, counted from 0. Row 0 is the header and row
    // 1 the first contact, so column 15 is the last of the 16.
    EXPECT_NE(std::find(cells.begin(), cells.end(), XlsCell{"Contacts", 0, 8, "iPhone"}), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), XlsCell{"Contacts", 1, 6, "+44 7700-900123"}), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), XlsCell{"Contacts", 1, 15, "United Kingdom"}), cells.end());

    // Takes any number of files and any number of cards in each, so the same script reads the
    // single file and the separate ones, and their results can be compared directly.
    const char* names_py =
        "import sys, vobject\n"
        "for path in sys.argv[1:]:\n"
        "    for card in vobject.readComponents(open(path, encoding='utf-8').read()):\n"
        "        print(card.fn.value, 'photo' in card.contents)\n";
    const std::string all = Python(names_py, {vcf});
    EXPECT_EQ(all, wxString::FromUTF8("Ann Lee True\nBen Carter False\nChloe Davies(Clo) False\nDan Evans False\n"
                                      "Se\xC3\xA1n O'Brien False\nZo\xC3\xAB S\xC3\xB8rensen False\n")
                       .utf8_str()
                       .data());
    wxArrayString files;
    wxDir::GetAllFiles(m_dir / "cards", &files);
    // The folder is read in no certain order. Sorted by name, the files follow the order of the
    // list, which the comparison with the single file relies on.
    files.Sort();
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0], m_dir / "cards/AddressBook-Ann Lee.vcf");
    std::vector<wxString> paths(files.begin(), files.end());
    EXPECT_EQ(Python(names_py, paths), all);
}

TEST_F(ContactsViewTest, ContactsOfLongNamesEachGetAFileOfAtMostTheLongestName) {
    const auto cyrillic = [](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += "\xD0\x96";  // a 2-byte letter
        return text;
    };
    // A file name here also needs "AddressBook-" and ".vcf", 16 bytes, which leaves 239 of 255 for
    // the contact's name. The first two names differ only after that, so once cut they are the
    // same and still need two files. The last one shows that the export goes on after the long
    // names.
    struct Case {
        std::string first, last;
    } cases[] = {
        {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", cyrillic(125)},        // "Борис" + 125 letters: 261 bytes
        {"\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", cyrillic(125) + "2"},  // the same once cut
        {std::string(300, 'a'), ""},
        {"Zed", "Young"},  // after them in the list
    };
    AddressBookBuilder book;
    std::vector<std::string> fullNames;
    for (const Case& c : cases) {
        book.Add(PersonWithPhone(c.first, c.last, "1"));
        // Without a last name there is no space at the end, as the card's name has none either.
        fullNames.push_back(c.last.empty() ? c.first : c.first + " " + c.last);
    }
    OpenBackup("9.3.5", "", {{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes()}});
    wxFileName::Mkdir(m_dir / "cards");
    m_ui.saveFiles = {m_dir / "cards/AddressBook.vcf"};
    Command(ViewExportVCards);
    EXPECT_EQ(m_ui.Texts(), std::vector<wxString>{"4 records exported."});
    wxArrayString files;
    wxDir::GetAllFiles(m_dir / "cards", &files);
    ASSERT_EQ(files.size(), 4u);
    for (const wxString& file : files) {
        // The limit counts bytes, not letters: 125 of these letters already take 250.
        EXPECT_LE(wxFileName(file).GetFullName().utf8_string().size(), 255u) << file;
        EXPECT_TRUE(file.EndsWith(".vcf")) << file;
        EXPECT_TRUE(wxFileName(file).GetFullName().StartsWith("AddressBook-")) << file;
    }
    // Each card keeps its whole name.
    const std::string names = Python(
        "import sys, vobject\n"
        "names = []\n"
        "for path in sys.argv[1:]:\n"
        "    for card in vobject.readComponents(open(path, encoding='utf-8').read()):\n"
        "        names.append(card.fn.value)\n"
        "print('\\n'.join(sorted(names)))\n",
        std::vector<wxString>(files.begin(), files.end()));
    // Sorting UTF-8 by bytes gives the same order as sorting by code points, which is how Python
    // sorts, so both lists line up.
    std::sort(fullNames.begin(), fullNames.end());
    std::string expected;
    for (const std::string& name : fullNames) expected += name + "\n";
    EXPECT_EQ(names, expected);
}

TEST_F(ContactsViewTest, TwoContactsOfOneNameWriteTwoFilesAndAnEmptyListWritesNone) {
    AddressBookBuilder book;
    book.Add(PersonWithPhone("Ann", "Lee", "1"));
    book.Add(PersonWithPhone("Ann", "Lee", "2"));
    // A slash would be taken for a folder in the path, so the file name gets "_" instead.
    book.Add(PersonWithPhone("A/B", "", "3"));
    OpenBackup("9.3.5", "", {{"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes()}});
    wxFileName::Mkdir(m_dir / "my.cards");
    // The folder's name has a dot and the chosen file has no extension. Looking for the extension
    // in the whole path would cut it at "my" and write to the wrong place.
    m_ui.saveFiles = {m_dir / "my.cards/export"};
    Command(ViewExportVCards);
    wxArrayString files;
    wxDir::GetAllFiles(m_dir / "my.cards", &files);
    files.Sort();
    // The sorted order puts "(2)" first, because a space sorts before a dot.
    EXPECT_EQ(std::vector<wxString>(files.begin(), files.end()),
              (std::vector<wxString>{m_dir / "my.cards/export-A_B.vcf", m_dir / "my.cards/export-Ann Lee (2).vcf",
                                     m_dir / "my.cards/export-Ann Lee.vcf"}));
    // The number goes to the second contact written, the one with phone "2"; the first keeps the
    // plain name.
    EXPECT_NE(ReadBytes(m_dir / "my.cards/export-Ann Lee (2).vcf").find("TEL;TYPE=CELL;TYPE=VOICE:2"), std::string::npos);

    Search("nobody");
    ASSERT_EQ(m_view->List()->GetItemCount(), 0);
    wxFileName::Mkdir(m_dir / "empty");
    // With no contacts the kinds differ: separate cards leave no file, CSV still gets its header,
    // and the single vCard file is created empty. Each still reports 0 records.
    m_ui.saveFiles = {m_dir / "empty/AddressBook.vcf", m_dir / "empty/AddressBook.csv", m_dir / "empty/one.vcf"};
    Command(ViewExportVCards);
    Command(ViewExportCsv);
    Command(ViewExportVCard);
    EXPECT_FALSE(wxFileName::FileExists(m_dir / "empty/AddressBook.vcf"));
    EXPECT_EQ(ReadBytes(m_dir / "empty/AddressBook.csv"),
              "Name,Organization,Department,Job Title,Birthday,Phone(Work),Phone(Mobile),Phone(Home),iPhone,"
              "EMail(Home),EMail(Work),Homepage,Address,City,State,Country\n");
    EXPECT_TRUE(wxFileName::FileExists(m_dir / "empty/one.vcf"));
    EXPECT_EQ(ReadBytes(m_dir / "empty/one.vcf"), "");
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"3 records exported.", "0 records exported.", "0 records exported.",
                                                   "0 records exported."}));
    // A cancelled dialog writes nothing and says nothing.
    m_ui.messages.clear();
    // The queued names are used up by now, so this dialog returns without a file.
    Command(ViewExportCsv);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST(ContactsViewTools, WithoutABackupTheToolsSharedWithTheMainWindowAreOffAndStayInThePage) {
    // The panel is made through a function because the shared check supplies the parent window,
    // which then owns the panel and deletes it. No backup is opened, so the fixture above isn't
    // needed.
    testing_support::ExpectSharedToolsStayInPanel([](wxWindow* frame) { return new CContactsView(frame); });
}
