// The clean dialog on a backup with junk of every kind: what the pages offer, Cancel and OK, the
// report, the backup as the store loads it afterwards, checks kept through searches, the preview
// with the status bar, the links and opening, and the export.

#include "tools/BackupClean.h"
#include "tools/PanelClean.h"
#include "tools/PanelCleanCache.h"

#include "backup/TextHelpers.h"
#include "editors/EditorBase.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "tests/support/CleaningSamples.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestApp.h"
#include "tests/support/WindowDriving.h"
#include "tests/tools/CleanTesting.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/html/htmlwin.h>
#include <wx/wxsqlite3.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace clean_testing;
using namespace testing_support;

namespace {

// The attachment path as sms.db stores it, with the home folder as a tilde. Write() stores the
// file itself under the key MediaDomain/Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG, so the
// cleaner has to match the two forms or it would list this file as junk.
const std::string kKeptAttachment = "~/Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG";
// The fixed tail of the removal report. It starts with a line break because it is compared as one
// text with the sentence that gives the counts and sizes.
const wxString kReport2 =
    "\nNow you can select File->Restore from main menu, check 'Remove items from device that will not be restored.' "
    "option and click Ok button to restore the backup to your device";

// Stands in for the desktop: it notes each URL and path and reports success, so no browser or
// program starts during a test and a test can also show that nothing was opened.
class RecordingOpener : public platform::ShellOpener {
public:
    std::vector<wxString> urls, files;
    bool OpenUrl(const wxString& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenFile(const wxString& path) override {
        files.push_back(path);
        return true;
    }
};

class CleanDialogTest : public testing::Test {
protected:
    // The pages write their totals to the second field of the main frame's status bar, so the
    // frame needs two fields and must be known to the application object before a dialog is made.
    CleanDialogTest() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "main");
        m_frame->CreateStatusBar(2);
        m_frame->Show();
        TestApp().m_frame = m_frame;
        m_previousOpener = platform::SetShellOpener(&m_opener);
    }
    // The previous opener goes back first, since the application would otherwise keep a pointer to
    // m_opener, which dies with the fixture. Destroy() only queues a top-level window for
    // deletion; the idle pass afterwards deletes it before the next test starts.
    ~CleanDialogTest() override {
        platform::SetShellOpener(m_previousOpener);
        TestApp().m_frame = nullptr;
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    // An iOS 9 backup whose sms.db names one attachment and whose Photos.sqlite names one
    // picture, with the sample junk beside them.
    CBackupDeviceInfo& Write(bool smsDb = true, const std::string& smsBytes = "") {
        // The message database is of generation 9, in step with the 9.3.5 that CleanBackup takes
        // by default. Its single message carries the single attachment, so every other attachment
        // file in the backup is unreferenced.
        SmsDbBuilder sms(9);
        const int64_t handle = sms.AddHandle("+447700900456");
        const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
        sms.AddAttachment(sms.AddMessage({chat, handle, "x", 1}), kKeptAttachment, "image/jpeg");
        // Without smsDb the backup has no sms.db at all. Otherwise non-empty smsBytes replace the
        // built database, which is how a test stores an unreadable one.
        if (smsDb) m_backup.SmsDb(smsBytes.empty() ? sms.Bytes() : smsBytes);
        m_backup.Photos({{1, 0, "", 5e8, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"}})
            .File("MediaDomain", "Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG", JpegBytes(64, 48, 1, 2, 3))
            .File("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", JpegBytes(64, 48, 1, 2, 3));
        // The samples go into the same spec that File() fills, and Load() writes that spec to
        // disk. A file a test wants in the backup must therefore be added before Write() is
        // called.
        AddCleaningSamples(m_backup.Spec());
        return m_backup.Load();
    }
    CBackupDeviceInfo& Backup() { return m_backup.Backup(); }

    // Reads the keys from column 1 in the order the list shows them, so comparing the result with
    // a vector checks the order of the rows as well as their content.
    static std::vector<wxString> Names(CPanelClean* page) {
        std::vector<wxString> names;
        for (long row = 0; row < page->List()->GetItemCount(); ++row) names.push_back(page->List()->GetCellText(row, 1));
        return names;
    }
    // Row numbers hold only until the list is filled anew, as a search does, so tests look a row
    // up by its key each time. A key that isn't listed fails the test without stopping it and
    // gives -1.
    static long RowOf(CPanelClean* page, const wxString& name) {
        for (long row = 0; row < page->List()->GetItemCount(); ++row)
            if (page->List()->GetCellText(row, 1) == name) return row;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    // Replaces the whole selection: each row is deselected first, then the given ones are
    // selected, so an empty list selects nothing. The page refreshes its preview and status text
    // from a timer; setting the flag and calling the handler here does that at once, with no
    // waiting.
    static void Select(CPanelClean* page, std::initializer_list<long> rows) {
        for (long row = 0; row < page->List()->GetItemCount(); ++row) page->List()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) page->List()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        page->m_selectionChanged = true;
        wxTimerEvent tick(page->m_timer);
        page->OnTimer(tick);
    }
    // ChangeValue() sets the text without sending an event, so exactly one search event reaches
    // the page, the one sent here. Empty text is sent as the cancel event, which brings the full
    // list back.
    static void Search(CPanelClean* page, const wxString& text) {
        page->SearchField()->ChangeValue(text);
        wxCommandEvent event(text.empty() ? wxEVT_SEARCH_CANCEL : wxEVT_SEARCH, page->SearchField()->GetId());
        event.SetEventObject(page->SearchField());
        page->SearchField()->GetEventHandler()->ProcessEvent(event);
    }
    static void Command(wxWindow* page, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(event);
    }
    // Asks the page as the toolkit does before it draws a menu item or tool: the handler for the
    // update event sets the state, which is then read back from the event.
    static bool Enabled(wxWindow* page, int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(event);
        return event.GetEnabled();
    }
    static void ClickButton(wxDialog& dialog, int id) { Click(dialog.FindWindow(id)); }

    // Owned by the toolkit once created, so the destructor calls Destroy() on it and never deletes
    // it directly.
    wxFrame* m_frame = nullptr;
    RecordingOpener m_opener;
    platform::ShellOpener* m_previousOpener = nullptr;
    CleanBackup m_backup;
};

const wxString kJunkPicture = kJunkPictureKey;
const wxString kJunkVoice = kJunkVoiceKey;
const wxString kJunkPhoto = wxString("CameraRollDomain/") + kJunkPhotoPath;
// Photos.sqlite names IMG_0001.JPG alone, so a thumbnail in the folder of IMG_0004.JPG belongs to
// no known picture. The one below IMG_0001.JPG must survive a clean.
const wxString kJunkThumb = "CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0004.JPG/5005.JPG";
const wxString kJunkPreview =
    "MediaDomain/Library/SMS/Attachments/7a/03/0D3B9E64-51A7-4C2B-8F0E-6A1D2C3B4E5F/IMG_0042-preview-right.jpg";

}  // namespace

TEST_F(CleanDialogTest, FindsTheJunkCheckedAndCancelLeavesTheBackupAsItWas) {
    Write();
    RecordingUi ui;
    // Taken after the backup is written and before the dialog exists, so a file that the search or
    // Cancel adds or removes shows up as a difference.
    const std::set<wxString> filesBefore = store_edits::FilesIn(m_backup.Path());
    CBackupClean dialog(m_frame);
    // The result counts files over all three pages: 3 attachments, 2 camera roll files and 8 in
    // the cache groups make 13.
    const int found = dialog.FindJunkFiles(&Backup());
    EXPECT_EQ(Names(dialog.SmsPage()), (std::vector<wxString>{kJunkPicture, kJunkPreview, kJunkVoice}));
    EXPECT_EQ(Names(dialog.CameraPage()), (std::vector<wxString>{kJunkPhoto, kJunkThumb}));
    // The groups hold eight files: the thumbnails count the three below Thumbnails/.
    EXPECT_EQ(found, 3 + 2 + 8);
    for (CPanelClean* page : {static_cast<CPanelClean*>(dialog.SmsPage()), static_cast<CPanelClean*>(dialog.CameraPage())})
        for (long row = 0; row < page->List()->GetItemCount(); ++row) EXPECT_TRUE(page->List()->IsItemChecked(row));
    EXPECT_EQ(dialog.CachePage()->Boxes()[3]->GetLabel(), "Cookies (900 bytes)");
    EXPECT_EQ(dialog.CachePage()->Boxes()[5]->GetLabel(), "Location Cache (4.9 kB)");
    // Whatever flags the search uses on the entries, no removal mark may be left once it returns;
    // a leftover would be acted on by a later save of the same loaded backup.
    EXPECT_TRUE(MarkedKeys(Backup()).empty());
    EXPECT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Analyzing message files...");

    EXPECT_EQ(RunModal(dialog, [&] { ClickButton(dialog, wxID_CANCEL); }), wxID_CANCEL);
    EXPECT_TRUE(MarkedKeys(Backup()).empty());
    EXPECT_EQ(store_edits::FilesIn(m_backup.Path()), filesBefore);
    EXPECT_TRUE(ui.messages.empty());
}

// What the toolkit writes to the standard error while the dialog is laid out and shown: it
// complains there of a size below what a control needs. The toolkit logs through its own writer,
// so the stream itself is read.
class StandardErrorCapture {
public:
    // Text still buffered belongs to the old stream, so it is flushed before descriptor 2 is
    // pointed at the file. The redirection happens only if the old descriptor could be saved, as
    // it could not be undone otherwise. The file's own descriptor can be closed at once, because
    // descriptor 2 keeps the file open.
    StandardErrorCapture() : m_path(m_dir / "stderr.txt") {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file = ::open(m_path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (m_saved >= 0 && file >= 0) ::dup2(file, 2);
        if (file >= 0) ::close(file);
    }
    ~StandardErrorCapture() { Restore(); }
    // Restores first, which flushes the last buffered text into the file, and only then reads it.
    // Nothing is captured after this call.
    std::string Text() {
        Restore();
        return ReadBytes(m_path);
    }

private:
    // Runs from Text() and again from the destructor; m_saved at -1 makes the second call do
    // nothing. The flush has to come before the descriptor is switched back, or buffered text
    // would land in the real stream and be missing from the file.
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    // Declared before m_path, which is built from it: members are initialized in the order of
    // their declaration.
    TempDir m_dir;
    wxString m_path;
    int m_saved = -1;
};

TEST_F(CleanDialogTest, OpensWithoutComplaintsFromTheToolkit) {
    Write();
    RecordingUi ui;
    // Starts after the backup is written, and the text is read only after the inner block has
    // ended, so complaints made while the dialog is built, shown and destroyed are all covered.
    StandardErrorCapture errors;
    {
        CBackupClean dialog(m_frame);
        ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
        EXPECT_EQ(RunModal(dialog, [&] {
                      auto* book = dynamic_cast<wxNotebook*>(dialog.FindWindow("notebook"));
                      ASSERT_TRUE(book);
                      // A page that was never selected may not have been laid out at its real
                      // size, so each one is brought to the front and given a few rounds of events
                      // before the dialog closes.
                      for (size_t page = 0; page < book->GetPageCount(); ++page) {
                          book->SetSelection(page);
                          Settle(3);
                      }
                      ClickButton(dialog, wxID_CANCEL);
                  }),
                  wxID_CANCEL);
    }
    const std::string text = errors.Text();
    EXPECT_EQ(text.find("Gtk-CRITICAL"), std::string::npos) << text;
    EXPECT_EQ(text.find("Gtk-WARNING"), std::string::npos) << text;
}

TEST_F(CleanDialogTest, OkWithNothingCheckedRemovesOnlyTheEmptiedFolders) {
    Write();
    const std::set<wxString> before = store_edits::KeySet(Backup());
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    // All three pages are cleared: the two lists and the check boxes of the cache groups. What OK
    // still removes is then its own doing.
    dialog.SmsPage()->List()->CheckAll(false);
    dialog.CameraPage()->List()->CheckAll(false);
    for (wxCheckBox* box : dialog.CachePage()->Boxes()) box->SetValue(false);
    EXPECT_EQ(RunModal(dialog, [&] { ClickButton(dialog, wxID_OK); }), wxID_OK);
    EXPECT_EQ(ui.Texts(), (std::vector<wxString>{"0 file(s) (0 bytes) and 2 folder(s) removed from backup." + kReport2}));

    auto reloaded = store_edits::Load(m_backup.Path());
    // The two folders in the report are 3f/03 and the one inside it, which hold no file. Every
    // other key must still be in the index after a reload.
    std::set<wxString> expected = before;
    expected.erase("MediaDomain/Library/SMS/Attachments/3f/03");
    expected.erase("MediaDomain/Library/SMS/Attachments/3f/03/9C2E4A1B-7D3F-4E5A-B6C7-D8E9F0A1B2C3");
    EXPECT_EQ(store_edits::KeySet(*reloaded), expected);
}

TEST_F(CleanDialogTest, OkRemovesWhatIsCheckedAndTheStoreReloadsTheBackupWhole) {
    // An entry whose data the device left out goes too, as a file.
    m_backup.File("HomeDomain", "Library/Preferences/com.apple.gone.plist", "12345", true);
    Write();
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    // The voice memo stays: unchecked on its page.
    dialog.SmsPage()->List()->SetItemChecked(RowOf(dialog.SmsPage(), kJunkVoice), false);
    // A mark another operation left is not the user's choice here: sms.db stays.
    Backup().MarkFilesForRemoval("HomeDomain/Library/SMS/sms.db");
    // Taken after the lost entry was added and sms.db was marked, so it is the full index that OK
    // starts from.
    const std::set<wxString> before = store_edits::KeySet(Backup());
    EXPECT_EQ(RunModal(dialog, [&] { ClickButton(dialog, wxID_OK); }), wxID_OK);
    ASSERT_EQ(ui.messages.size(), 1u);
    // Picture, its preview, photo, thumbnail, Passes and Drafts (checked by default), the lost entry.
    EXPECT_TRUE(ui.messages[0].text.StartsWith("7 file(s) (")) << ui.messages[0].text;
    // 3f/03 and its folder, the Passes .cache and the draft's folders; 7a/03 still holds the voice memo.
    EXPECT_TRUE(ui.messages[0].text.Contains(") and 4 folder(s) removed from backup.")) << ui.messages[0].text;

    auto reloaded = store_edits::Load(m_backup.Path());
    const std::set<wxString> after = store_edits::KeySet(*reloaded);
    for (const wxString& gone : {kJunkPicture, kJunkPreview, kJunkPhoto, kJunkThumb,
                                wxString("HomeDomain/Library/Preferences/com.apple.gone.plist"),
                                wxString("HomeDomain/Library/Passes/Cards/pass.9f2c.pkpass/.cache/logo.png"),
                                wxString("HomeDomain/Library/SMS/Drafts/+447700900456/composition.plist")})
        EXPECT_EQ(after.count(gone), 0u) << gone;
    for (const wxString& kept : {kJunkVoice, wxString("MediaDomain/Library/SMS/Attachments/4f/15/G1/IMG_0001.JPG"),
                                wxString("CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"),
                                wxString("CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG"),
                                wxString("HomeDomain/Library/Cookies/Cookies.binarycookies"),
                                wxString("HomeDomain/Library/SMS/sms.db")})
        EXPECT_EQ(after.count(kept), 1u) << kept;
    // The 7 files and 4 folders of the report make 11 entries, so the index lost exactly what the
    // user was told and nothing unreported.
    EXPECT_EQ(after.size(), before.size() - 11);
    // Whole: every file the index names has its data, and sms.db still reads.
    reloaded->MarkMissingFiles();
    EXPECT_TRUE(MarkedKeys(*reloaded).empty());
    wxSQLite3Database db;
    db.Open(store_edits::Get(*reloaded, "HomeDomain/Library/SMS/sms.db").DataPath(), wxEmptyString,
            WXSQLITE_OPEN_READONLY);
    // The clean removes files, not rows: the one attachment that sms.db names is still recorded
    // there.
    EXPECT_EQ(db.ExecuteScalar("select count(*) from attachment"), 1);
    db.Close();

    // A second clean finds the voice memo alone on its page.
    CBackupClean again(m_frame);
    ASSERT_GT(again.FindJunkFiles(reloaded.get()), 0);
    EXPECT_EQ(Names(again.SmsPage()), std::vector<wxString>{kJunkVoice});
    EXPECT_TRUE(Names(again.CameraPage()).empty());
}

TEST_F(CleanDialogTest, AManifestThatCantBeWrittenRemovesNothingAndLeavesNoMark) {
    Write();
    // The manifest's copy can't be made: a folder stands in the way, as a full disk would.
    ASSERT_TRUE(wxFileName::Mkdir(m_backup.Path() + "/Manifest.mbdb.bak", 0755));
    // Both snapshots are taken with the obstacle already in place, so the folder made by the test
    // can't count as a change.
    const std::set<wxString> files = store_edits::FilesIn(m_backup.Path());
    const std::set<wxString> keys = store_edits::KeySet(Backup());
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    // OK was clicked, yet the dialog ends with the cancel code, which tells the caller that the
    // backup didn't change.
    EXPECT_EQ(RunModal(dialog, [&] { ClickButton(dialog, wxID_OK); }), wxID_CANCEL);
    // The store said why; nothing claims a removal.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.messages[0].text.Contains("removed from backup")) << ui.messages[0].text;
    EXPECT_TRUE(MarkedKeys(Backup()).empty());
    EXPECT_EQ(store_edits::KeySet(Backup()), keys);
    EXPECT_EQ(store_edits::FilesIn(m_backup.Path()), files);
}

TEST_F(CleanDialogTest, ChecksStayThroughSearchesAndHiddenCheckedRowsGoOnOk) {
    Write();
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    CPanelClean* page = dialog.SmsPage();
    // The picture is the control: unchecked before the searches, it has to come back unchecked and
    // outlive the OK below, while the other two rows stay checked.
    page->List()->SetItemChecked(RowOf(page, kJunkPicture), false);
    Search(page, "VOICE");
    EXPECT_EQ(Names(page), std::vector<wxString>{kJunkVoice});
    Search(page, "");
    ASSERT_EQ(Names(page).size(), 3u);
    EXPECT_FALSE(page->List()->IsItemChecked(RowOf(page, kJunkPicture)));
    EXPECT_TRUE(page->List()->IsItemChecked(RowOf(page, kJunkVoice)));
    // The searches marked nothing in the backup.
    EXPECT_TRUE(MarkedKeys(Backup()).empty());

    // Unchecked and checked again through the menu, then hidden by a search: it still goes.
    Select(page, {RowOf(page, kJunkVoice)});
    // Command 2002 unchecks the selected rows and 2001 checks them again.
    Command(page, 2002);
    EXPECT_FALSE(page->List()->IsItemChecked(RowOf(page, kJunkVoice)));
    Command(page, 2001);
    Search(page, "preview");
    EXPECT_EQ(Names(page), std::vector<wxString>{kJunkPreview});
    EXPECT_EQ(RunModal(dialog, [&] { ClickButton(dialog, wxID_OK); }), wxID_OK);
    // At OK the list showed the preview alone. The voice memo was hidden but checked and is gone;
    // the picture was hidden and unchecked and is still there. The stored check decides, not
    // whether the row is visible.
    auto reloaded = store_edits::Load(m_backup.Path());
    EXPECT_EQ(store_edits::Find(*reloaded, kJunkVoice), nullptr);
    EXPECT_EQ(store_edits::Find(*reloaded, kJunkPreview), nullptr);
    EXPECT_NE(store_edits::Find(*reloaded, kJunkPicture), nullptr);
}

TEST_F(CleanDialogTest, AnUnreadableMessageDatabaseOffersNothing) {
    // 4096 bytes of the letter x have no SQLite header, so the file exists in the backup but can't
    // be read as a database.
    Write(true, std::string(4096, 'x'));
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    // The value -1 means the search failed and differs from 0, which would mean there is no junk.
    // The camera page stays empty as well, although its own database is readable.
    EXPECT_EQ(dialog.FindJunkFiles(&Backup()), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].caption, "Database Error");
    EXPECT_EQ(dialog.SmsPage()->List()->GetItemCount(), 0);
    EXPECT_EQ(dialog.CameraPage()->List()->GetItemCount(), 0);
    EXPECT_TRUE(MarkedKeys(Backup()).empty());
}

TEST_F(CleanDialogTest, WithoutAMessageDatabaseItsFilesAreListedUnchecked) {
    Write(false);
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    // Every attachment is unreferenced then, the one sms.db would have named too.
    ASSERT_EQ(dialog.SmsPage()->List()->GetItemCount(), 4);
    // With no database to say which attachments are in use, all four may be wanted, so the user
    // has to choose them. The camera roll is judged by Photos.sqlite, which is present, so its
    // rows are still checked at the start.
    for (long row = 0; row < 4; ++row) EXPECT_FALSE(dialog.SmsPage()->List()->IsItemChecked(row));
    EXPECT_TRUE(dialog.CameraPage()->List()->IsItemChecked(0));
    EXPECT_TRUE(dialog.StatusText().Contains("no message database")) << dialog.StatusText();
}

TEST_F(CleanDialogTest, ThePreviewShowsOneFileOrSumsSeveral) {
    Write();
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    CPanelClean* page = dialog.SmsPage();
    const long picture = RowOf(page, kJunkPicture);
    Select(page, {picture});
    wxString text = page->Preview()->ToText();
    EXPECT_TRUE(text.Contains("Width: 1280")) << text;
    EXPECT_TRUE(text.Contains("Height: 960")) << text;
    ASSERT_FALSE(page->m_previewFile.empty());
    // The preview works on a copy outside the backup's own storage name, and the copy must match
    // the stored data byte for byte.
    EXPECT_EQ(ReadBytes(page->m_previewFile), ReadBytes(store_edits::Get(Backup(), kJunkPicture).DataPath()));
    const wxString pictureSize = page->List()->GetCellText(picture, 3);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(1), "Total: 3 Selected: 1 Selected Size: " + pictureSize);

    const long voice = RowOf(page, kJunkVoice);
    Select(page, {picture, voice});
    text = page->Preview()->ToText();
    EXPECT_TRUE(text.Contains("2 files selected.")) << text;
    // The expected total is summed from the entries' sizes in bytes and formatted once. Adding up
    // the rounded texts of column 3 could give another figure.
    const uint64_t sum = store_edits::Get(Backup(), kJunkPicture).Size() + store_edits::Get(Backup(), kJunkVoice).Size();
    EXPECT_TRUE(text.Contains(FormatSize(sum))) << text;
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(1), "Total: 3 Selected: 2 Selected Size: " + FormatSize(sum));
    // With nothing selected the status field is emptied, so no stale total stays in the main
    // window.
    Select(page, {});
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(1), "");

    Select(dialog.CameraPage(), {RowOf(dialog.CameraPage(), kJunkPhoto)});
    text = dialog.CameraPage()->Preview()->ToText();
    EXPECT_TRUE(text.Contains("Width: 700")) << text;
}

TEST_F(CleanDialogTest, NamesAreShownAsTextAndLinksOpenOnlyTheCopy) {
    // The preview is an HTML page, so a file name with tags in it must be escaped. If it were not,
    // the tags would be taken as markup and be absent from the plain text read back below.
    m_backup.File("MediaDomain", "Library/SMS/Attachments/7a/04/G9/<b>bold</b>.m4a", "sound");
    m_backup.File("MediaDomain", "Library/SMS/Attachments/7a/04/G9/run.sh", "#!/bin/sh\necho hi\n");
    Write();
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    CPanelClean* page = dialog.SmsPage();
    Select(page, {RowOf(page, "MediaDomain/Library/SMS/Attachments/7a/04/G9/<b>bold</b>.m4a")});
    EXPECT_TRUE(page->Preview()->ToText().Contains("<b>bold</b>.m4a")) << page->Preview()->ToText();

    // Hands the page a link event directly, so links that the preview itself never contains can be
    // tried too.
    auto click = [&](const wxString& href) {
        wxHtmlLinkEvent event(page->Preview()->GetId(), wxHtmlLinkInfo(href));
        event.SetEventObject(page->Preview());
        page->OnHtmlLinkClicked(event);
    };
    click("https://example.com/");
    click("file:///etc/passwd");
    EXPECT_TRUE(m_opener.files.empty());
    EXPECT_TRUE(m_opener.urls.empty());
    // The one link that may open is the URL of the current preview copy; the opener receives it as
    // a plain path.
    click(wxFileName::FileNameToURL(wxFileName(page->m_previewFile)));
    EXPECT_EQ(m_opener.files, std::vector<wxString>{page->m_previewFile});

    // A type the desktop might run is handed over only when the user says so.
    Select(page, {RowOf(page, "MediaDomain/Library/SMS/Attachments/7a/04/G9/run.sh")});
    ui.answers = {wxNO};
    click(wxFileName::FileNameToURL(wxFileName(page->m_previewFile)));
    // The count is still 1 from the sound file, so answering No kept the script from the opener.
    EXPECT_EQ(m_opener.files.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.Contains("run.sh")) << ui.messages[0].text;
}

TEST_F(CleanDialogTest, OpeningGoesThroughTheDispatcher) {
    m_backup.File("MediaDomain", "Library/SMS/Attachments/7a/04/G9/run.sh", "#!/bin/sh\necho hi\n");
    Write();
    std::vector<wxString> calls;
    // The editor services are global and the replacements below hold references to the local calls
    // vector, so the saved set has to be put back before the test ends.
    const EditorServices saved = CurrentEditorServices();
    EditorServices services = saved;
    services.imageViewer = [&](wxWindow*, const wxString&, const wxString& name) {
        calls.push_back("image:" + name);
        return true;
    };
    services.textEditor = [&](wxWindow*, const wxString&, const wxString& name) { calls.push_back("text:" + name); };
    services.hexEditor = [&](wxWindow*, const wxString&, const wxString& name) { calls.push_back("hex:" + name); };
    services.associatedProgram = [&](const wxString&) {
        calls.push_back("program");
        return true;
    };
    SetEditorServices(services);
    RecordingUi ui;
    {
        CBackupClean dialog(m_frame);
        ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
        CPanelClean* page = dialog.SmsPage();
        Select(page, {RowOf(page, kJunkPicture)});
        EXPECT_TRUE(Enabled(page, wxID_OPEN));
        EXPECT_TRUE(Enabled(page, 2000));
        // Open goes by the type of the file to a built-in viewer, here the one for images, while
        // 2000 hands the file to its associated program.
        Command(page, wxID_OPEN);
        Command(page, 2000);
        // A shell script opens in the built-in editors; to its program only after a yes.
        Select(page, {RowOf(page, "MediaDomain/Library/SMS/Attachments/7a/04/G9/run.sh")});
        Command(page, wxID_OPEN);
        ui.answers = {wxNO};
        Command(page, 2000);
        // Opening works on one file, so two selected rows disable both open commands, while 1025
        // and 2001 accept several. With no row selected, 1025 and 2002 are disabled too.
        Select(page, {RowOf(page, kJunkPicture), RowOf(page, kJunkVoice)});
        EXPECT_FALSE(Enabled(page, wxID_OPEN));
        EXPECT_FALSE(Enabled(page, 2000));
        EXPECT_TRUE(Enabled(page, 1025));
        EXPECT_TRUE(Enabled(page, 2001));
        Select(page, {});
        EXPECT_FALSE(Enabled(page, 1025));
        EXPECT_FALSE(Enabled(page, 2002));
    }
    SetEditorServices(saved);
    // Four commands give three calls: the refused 2000 on the script leaves no entry, and the hex
    // editor is never used.
    EXPECT_EQ(calls, (std::vector<wxString>{"image:" + kJunkPicture, "program",
                                            "text:MediaDomain/Library/SMS/Attachments/7a/04/G9/run.sh"}));
}

TEST_F(CleanDialogTest, ExportWritesTheSelectedFilesUnderTheirNames) {
    Write();
    RecordingUi ui;
    CBackupClean dialog(m_frame);
    ASSERT_GT(dialog.FindJunkFiles(&Backup()), 0);
    CPanelClean* page = dialog.SmsPage();
    // The page holds three rows, so this selects all of them; the export goes by the selection,
    // not by the check marks.
    Select(page, {0, 1, 2});
    TempDir out;
    ui.folders = {out.Path()};  // without the trailing separator
    page->ExportToFolder();
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"3 files exported."});
    for (const wxString& key : {kJunkPicture, kJunkPreview, kJunkVoice}) {
        // The target name is made from the whole key, domain and folders included, so the three
        // files land side by side in the chosen folder.
        const wxString target = out / MakeValidFileName(key);
        EXPECT_EQ(ReadBytes(target), ReadBytes(store_edits::Get(Backup(), key).DataPath())) << target;
    }
    EXPECT_TRUE(MarkedKeys(Backup()).empty());
}
