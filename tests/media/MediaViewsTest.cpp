// The media pages in their notebook, on backups written as devices write them: the file each page
// opens for each iOS version, deletes checked in the stored databases (by Python's sqlite3) and on
// disk, exports into a folder that already holds a file of the same name, the preview page and the
// tool rules.

#include "media/MediaBrowser.h"
#include "media/OthersView.h"
#include "media/PhotosView.h"
#include "media/RecordingViews.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/RecordingRestore.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/html/htmlwin.h>
#include <wx/srchctrl.h>

#include <algorithm>

using namespace testing_support;

namespace {

// Keys are the domain, a slash and the path within the domain, the form in which the pages and
// store_edits::Find name a file.
const wxString kVoicemailKey = "HomeDomain/Library/Voicemail/voicemail.db";
const wxString kRecordingsKey = "MediaDomain/Media/Recordings/Recordings.db";

// The domain of the camera roll's files and database: MediaDomain up to iOS 4.
std::string CameraDomain(int major) { return major <= 4 ? "MediaDomain" : "CameraRollDomain"; }

// For major 9 this gives CameraRollDomain/Media/PhotoData/Photos.sqlite. The iOS 3 fixture has no
// such file.
wxString PhotosKey(int major) { return wxString(CameraDomain(major)) + "/Media/PhotoData/Photos.sqlite"; }

// The camera roll: two photos of one name in two folders and a video; file k holds 1000 × k bytes.
const std::vector<PhotoAsset>& Assets() {
    // The first two share a file name, so code that tells files apart by name alone fails. The
    // markup in the second title is for the preview test, and the keys 1 to 3 are what the SQL
    // checks read back.
    static const std::vector<PhotoAsset> assets = {
        {1, 0, "Beach", 0, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG", 5},
        {2, 0, "<b>bold</b>", 1000, 480, 640, "DCIM/101APPLE", "IMG_0001.JPG", 0},
        {3, 1, "Clip", 2000, 640, 360, "DCIM/100APPLE", "IMG_0002.MOV", 0},
    };
    return assets;
}

// For the first asset and major 4 this is MediaDomain/Media/DCIM/100APPLE/IMG_0001.JPG; from major
// 5 on only the domain differs.
wxString AssetKey(int major, const PhotoAsset& asset) {
    return wxString(CameraDomain(major)) + "/Media/" + asset.directory + "/" + asset.fileName;
}

// The key goes into both the seed and the length, so a mixed-up file shows in its content, and the
// sizes add up to 6000 for all three.
std::string AssetBytes(const PhotoAsset& asset) {
    return FixtureBytes("asset " + std::to_string(asset.key), size_t(1000 * asset.key));
}

// A backup of that iOS major version in its devices' layout, with a camera roll (Photos.sqlite
// from iOS 4 on), voicemail and voice memos.
BackupFixtureSpec MediaSpec(int major) {
    BackupFixtureSpec spec;
    // 3 takes one layout, 4 to 9 the next and 10 upwards the last, so a test picks the storage
    // format by its version number.
    spec.layout = major == 3 ? BackupLayout::PerFile : major < 10 ? BackupLayout::Mbdb : BackupLayout::ManifestDb;
    spec.productVersion = std::to_string(major) + ".1";
    const std::string domain = CameraDomain(major);
    // Without the database the iOS 3 photo page has to find its pictures in the DCIM folders.
    if (major > 3)
        AddStoredFile(spec, domain, "Media/PhotoData/Photos.sqlite",
                           SqliteDatabaseBytes(PhotosDatabaseSql(major, Assets(), {{5, "Edinburgh"}})));
    for (const PhotoAsset& asset : Assets())
        AddStoredFile(spec, domain, "Media/" + asset.directory + "/" + asset.fileName, AssetBytes(asset));
    // The times rise with the ids 12, 13, 14 and the page lists the newest first, so row 0 is
    // voicemail 14 and row 2 is voicemail 12.
    AddStoredFile(spec, "HomeDomain", "Library/Voicemail/voicemail.db",
                       SqliteDatabaseBytes(VoicemailDatabaseSql({{12, 1473841800, "+447700900123", "", 21, 0, 3},
                                                                 {13, 1473841900, "+15550100", "", 8, 0, 2},
                                                                 {14, 1473842000, "+15550111", "", 5, 0, 2}})));
    // Each recording is named after its row's id, and its content ends in its own name so that an
    // exported copy can be recognised.
    for (const char* name : {"12.amr", "13.amr", "14.amr"})
        AddStoredFile(spec, "HomeDomain", std::string("Library/Voicemail/") + name, "#!AMR\n" + std::string(name));
    // The first path is a full device path and the others are bare names; both forms must lead to
    // a file in Media/Recordings. Rows 1 and 3 have no title text, and the export test expects
    // them as Idea and Meeting.
    AddStoredFile(spec, "MediaDomain", "Media/Recordings/Recordings.db",
                       SqliteDatabaseBytes(RecordingsDatabaseSql({{1, 4, "", 100, 3, "/var/mobile/Media/Recordings/B.m4a"},
                                                                  {2, 7, "Choir", 200, 4, "C.m4a"},
                                                                  {3, 5, "", 300, 5, "D.m4a"}})));
    for (const char* name : {"B.m4a", "C.m4a", "D.m4a"})
        AddStoredFile(spec, "MediaDomain", std::string("Media/Recordings/") + name, std::string("m4a ") + name);
    return spec;
}

// Searches depth first, w itself included, and returns the first match or null. The callers use
// the result directly, so they rely on the page having a search field.
wxSearchCtrl* SearchField(wxWindow* w) {
    if (auto* s = dynamic_cast<wxSearchCtrl*>(w)) return s;
    for (wxWindow* c : w->GetChildren())
        if (wxSearchCtrl* s = SearchField(c)) return s;
    return nullptr;
}

// The same walk for the preview pane.
wxHtmlWindow* HtmlPane(wxWindow* w) {
    if (auto* h = dynamic_cast<wxHtmlWindow*>(w)) return h;
    for (wxWindow* c : w->GetChildren())
        if (wxHtmlWindow* h = HtmlPane(c)) return h;
    return nullptr;
}

// The toolkit's log messages, kept instead of shown.
class KeptLog : public wxLog {
public:
    std::vector<wxString> texts;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        // In wxLog a lower level is more severe, so this keeps errors, warnings and plain messages
        // and drops status, info and debug output.
        if (level <= wxLOG_Message) texts.push_back(text);
    }
};

// Builds the four pages in a notebook inside a real frame, as the main window holds them. A test
// writes a backup with Write(), loads it with Show(), picks rows with Select() and acts with
// Command(). Dialogs are answered and recorded by m_ui, and toolkit messages end up in m_log.
class MediaViews : public testing::Test {
protected:
    MediaViews() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "media", wxDefaultPosition, wxSize(1000, 700));
        // Two fields, because StatusText() reads the second one, where the selection summary goes.
        m_frame->CreateStatusBar(2);
        // Installed before the pages exist, so that messages from building them are kept too. The
        // former target is saved for the destructor to put back.
        m_previousLog = wxLog::SetActiveTarget(&m_log);
        // The application object must point at this frame while the pages run; the destructor
        // clears it before the frame goes.
        wxGetApp().m_frame = m_frame;
        m_book = new CMediaBrowser(m_frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
        m_photos = new CPhotosView(m_book);
        m_voicemail = new CVoicemailView(m_book);
        m_memos = new CVoiceMemoView(m_book);
        m_others = new COthersView(m_book);
        // The order of adding fixes the positions used throughout: 0 photos, 1 voicemail, 2 voice
        // memos, 3 other files. The photo page starts selected.
        m_book->AddPage(m_photos, _("Camera Roll"), true);
        m_book->AddPage(m_voicemail, _("Voice Mail"));
        m_book->AddPage(m_memos, _("Voice Memo"));
        m_book->AddPage(m_others, _("Other Multimedia files"));
        // As the main window's form forwards the notebook's event.
        m_book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMediaBrowser::OnPageChanged, m_book);
        m_frame->Show();
    }
    ~MediaViews() override {
        // The pages must let go of their backups first, because m_backups is destroyed right after
        // this body. Closing also comes before the log check, so messages from closing count.
        m_book->CloseAll();
        // No toolkit error or warning box was left for the user (a test would hang in it).
        wxLog::SetActiveTarget(m_previousLog);
        // The streamed front() is evaluated only when the expectation fails, and then the list is
        // not empty. The other checks of this shape rely on the same thing.
        EXPECT_TRUE(m_log.texts.empty()) << m_log.texts.front();
        wxGetApp().m_frame = nullptr;
        m_frame->Destroy();
        // Deletes the frame and its pages now, while the fixture's members still exist.
        wxTheApp->ProcessIdle();
    }

    // Writes the backup into its own folder below m_dir and loads it. A test that writes several
    // must give each its own name. The reference stays valid when more are added, since the vector
    // holds pointers.
    CBackupDeviceInfo& Write(const BackupFixtureSpec& spec, const wxString& name = "backup") {
        std::string reason;
        EXPECT_TRUE(WriteBackupFixture(m_dir / name, spec, &reason)) << reason;
        m_backups.push_back(store_edits::Load(m_dir / name));
        AgeStoredFiles(*m_backups.back());
        return *m_backups.back();
    }
    // Shows the page (by position) for backup, as the main window does.
    void Show(CBackupDeviceInfo& backup, size_t page) {
        // The page is chosen before the backup is set, because SetBackup loads the selected page
        // only. Moving to another page while an earlier backup is still set goes through the
        // notebook's page change first.
        if (m_book->GetSelection() != int(page)) m_book->SetSelection(page);
        m_book->SetBackup(&backup);
    }
    // Clears every row before selecting, so the result is exactly the given rows; an empty list
    // leaves nothing selected. Rows are positions in the list, not database keys.
    static void Select(CCommonSortListCtrl* list, const std::vector<long>& rows) {
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Tools and menu entries share one event type in wxWidgets, so this stands for either. The
    // event is handled before the call returns, and its effects can be checked at once.
    static void Command(wxWindow* view, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    // What the update-UI pass says of id, as the toolkit asks for a tool or a menu entry.
    static bool Enabled(wxWindow* view, int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
        // If no handler set a state, the toolkit leaves the control as it is, so that counts as
        // enabled.
        return !event.GetSetEnabled() || event.GetEnabled();
    }
    // Sent to the field itself, as the toolkit does; from there the event can travel up to the
    // page that decides.
    static bool SearchEnabled(wxWindow* view) {
        wxSearchCtrl* field = SearchField(view);
        wxUpdateUIEvent event(field->GetId());
        event.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(event);
        return !event.GetSetEnabled() || event.GetEnabled();
    }
    // A query on the database the backup now stores under key, by Python's sqlite3: the values of
    // the first column joined with ",".
    static std::string Stored(CBackupDeviceInfo& backup, const wxString& key, const std::string& sql) {
        // Looked up afresh on each call, so that the query runs on the file the backup names now.
        // A missing entry gives a text that no expected key list equals.
        const CBackupFileInfo* entry = store_edits::Find(backup, key);
        if (!entry) return "(not in the backup)";
        std::string out;
        EXPECT_EQ(RunPython("import sqlite3,sys\n"
                            "c=sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                            "print(','.join(str(r[0]) for r in c.execute(sys.argv[2])))",
                            {entry->DataPath().utf8_string(), sql}, &out),
                  0)
            << out;
        // Drops the newline that print adds. If there is nothing else, find_last_not_of gives
        // npos, npos + 1 wraps to 0 and the result is empty.
        return out.substr(0, out.find_last_not_of('\n') + 1);
    }
    // The keys stored with the rows, in the order the list shows them.
    static std::vector<long> ItemData(CCommonSortListCtrl* list) {
        std::vector<long> keys;
        for (long row = 0; row < list->GetItemCount(); ++row) keys.push_back(long(list->GetItemData(row)));
        return keys;
    }
    wxString StatusText() { return m_frame->GetStatusBar()->GetStatusText(1); }
    // Runs the preview's timer handler directly, so the tests don't wait for the timer.
    static void Tick(CPhotosView* view) {
        wxTimerEvent tick(view->m_previewTimer);
        view->ShowPreview(tick);
    }

    KeptLog m_log;
    wxLog* m_previousLog = nullptr;
    RecordingUi m_ui;
    TempDir m_dir;
    // The frame and the pages below belong to the toolkit: they go with the frame's Destroy() and
    // must not be deleted here.
    wxFrame* m_frame;
    CMediaBrowser* m_book;
    CPhotosView* m_photos;
    CVoicemailView* m_voicemail;
    CVoiceMemoView* m_memos;
    COthersView* m_others;
    // Owns every backup a test writes. Declared last, so the backups are destroyed before m_dir.
    std::vector<std::unique_ptr<CBackupDeviceInfo>> m_backups;
};

}  // namespace

// Walks one set of pages through backups of six versions and checks which file each page opened,
// then closes them and checks what is loaded afterwards.
TEST_F(MediaViews, EachPageOpensItsFileForTheBackupsVersion) {
    struct Case {
        int major;
        const char* photos;  // empty: the DCIM folders are scanned
    };
    const Case cases[] = {{3, ""},
                          {4, "MediaDomain/Media/PhotoData/Photos.sqlite"},
                          {5, "CameraRollDomain/Media/PhotoData/Photos.sqlite"},
                          {9, "CameraRollDomain/Media/PhotoData/Photos.sqlite"},
                          {12, "CameraRollDomain/Media/PhotoData/Photos.sqlite"},
                          {14, "CameraRollDomain/Media/PhotoData/Photos.sqlite"}};
    // One after the other on the same pages: iOS 3's folder mode is left again for iOS 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        // A folder for each version, since the earlier backups stay loaded until the test ends.
        CBackupDeviceInfo& backup = Write(MediaSpec(c.major), wxString::Format("ios%d", c.major));
        Show(backup, 0);
        // Only iOS 3 is read from folders, and then the key is empty. Both must change back in the
        // next pass, or iOS 4 would be scanned as well.
        EXPECT_EQ(m_photos->m_folderMode, c.major == 3);
        EXPECT_EQ(m_photos->m_fileKey, c.photos);
        EXPECT_TRUE(m_photos->m_loaded);
        EXPECT_EQ(m_photos->List()->GetItemCount(), 3);
        EXPECT_EQ(m_photos->m_iosVersion, c.major);
        EXPECT_EQ(m_photos->m_backup, &backup);

        // From here on the backup is not set again: choosing a page has to load it through the
        // notebook's page change event.
        m_book->SetSelection(1);
        EXPECT_EQ(m_voicemail->m_fileKey, kVoicemailKey);
        EXPECT_EQ(m_voicemail->List()->GetItemCount(), 3);
        // A search text left in the field is dropped: a page opened by the notebook shows everything.
        SearchField(m_memos)->ChangeValue("Choir");
        m_book->SetSelection(2);
        EXPECT_EQ(m_memos->m_fileKey, kRecordingsKey);
        // Had "Choir" stayed in the field, only one of the three memos would be listed.
        EXPECT_EQ(SearchField(m_memos)->GetValue(), "");
        EXPECT_EQ(m_memos->List()->GetItemCount(), 3);
        m_book->SetSelection(3);
        EXPECT_TRUE(m_others->m_loaded);
        EXPECT_EQ(m_others->m_backup, &backup);
        // This page has no database of its own, so m_loaded and m_backup are what show that it was
        // opened.
        EXPECT_EQ(m_others->m_fileKey, "");
        m_book->SetSelection(0);
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts().front();

    // Closed: every page lets go, and switching pages loads nothing until a backup is shown again,
    // which loads the selected page only.
    m_book->CloseAll();
    for (PanelBase* view : std::initializer_list<PanelBase*>{m_photos, m_voicemail, m_memos, m_others}) {
        EXPECT_FALSE(view->m_loaded);
        EXPECT_EQ(view->m_backup, nullptr);
    }
    // A page change with no backup set, which must load nothing.
    m_book->SetSelection(2);
    EXPECT_FALSE(m_memos->m_loaded);
    // The voice memo page is the selected one, so it alone loads; the other pages wait until they
    // are chosen.
    m_book->SetBackup(m_backups.front().get());
    EXPECT_TRUE(m_memos->m_loaded);
    EXPECT_FALSE(m_photos->m_loaded);
    EXPECT_FALSE(m_voicemail->m_loaded);
}

// Deletes the first and third asset in each storage layout, then looks at the list, the index in
// memory, the files on disk, the database and the backup as read again.
TEST_F(MediaViews, DeletingTwoPhotosRemovesTheirRowsAndFilesAndWritesTheDatabaseBack) {
    struct Case {
        int major;
        const char* assets;  // the table the rows leave, with its key column
        const char* extras;  // and the table of their extra attributes
    };
    // The table names change with the version, so each case brings its own queries. They are
    // skipped for iOS 3.
    const Case cases[] = {
        {3, "", ""},  // no database: the DCIM folders
        {4, "select primaryKey from Photo", "select foreignKey from PhotoExtras"},
        {10, "select Z_PK from ZGENERICASSET", "select Z_PK from ZADDITIONALASSETATTRIBUTES"},
        {15, "select Z_PK from ZASSET", "select Z_PK from ZADDITIONALASSETATTRIBUTES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        const wxString folder = wxString::Format("ios%d", c.major);
        CBackupDeviceInfo& backup = Write(MediaSpec(c.major), folder);
        Show(backup, 0);
        ASSERT_EQ(m_photos->List()->GetItemCount(), 3);
        std::vector<wxString> data;
        for (const PhotoAsset& asset : Assets()) {
            const CBackupFileInfo* entry = store_edits::Find(backup, AssetKey(c.major, asset));
            ASSERT_TRUE(entry);
            // The paths are noted before the delete, because afterwards the removed files have no
            // entry to ask.
            data.push_back(entry->DataPath());
        }
        // Rows 0 and 2 are assets 1 and 3. What stays is asset 2, which shares its file name with
        // the deleted first one.
        Select(m_photos->List(), {0, 2});
        // Drops whatever loading left behind, so the check below sees the delete's text alone.
        m_ui.busyTexts.clear();
        Command(m_photos, wxID_DELETE);

        ASSERT_EQ(m_photos->List()->GetItemCount(), 1);
        // The item data is the row's key in m_rows; positions shift once rows are gone.
        const MediaRowData* left = media::FindRow(m_photos->m_rows, long(m_photos->List()->GetItemData(0)));
        ASSERT_TRUE(left);
        EXPECT_EQ(left->key, AssetKey(c.major, Assets()[1]));
        EXPECT_FALSE(m_photos->m_modified);  // written back already
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts().front();
        EXPECT_EQ(m_ui.busyTexts, (std::vector<wxString>{"Deleting file(s), please wait..."}));
        // The two files left the backup and the disk; the other stays.
        EXPECT_FALSE(store_edits::Find(backup, AssetKey(c.major, Assets()[0])));
        EXPECT_FALSE(store_edits::Find(backup, AssetKey(c.major, Assets()[2])));
        EXPECT_TRUE(store_edits::Find(backup, AssetKey(c.major, Assets()[1])));
        EXPECT_FALSE(wxFileName::Exists(data[0]));
        EXPECT_FALSE(wxFileName::Exists(data[2]));
        // The survivor's content is compared as well, since deleting by file name could have hit
        // the wrong IMG_0001.JPG.
        EXPECT_EQ(ReadBytes(data[1]), AssetBytes(Assets()[1]));
        if (c.major > 3) {
            // "2" is the key of the asset that was not selected; its row of extra attributes must
            // be the only one left too.
            EXPECT_EQ(Stored(backup, PhotosKey(c.major), c.assets), "2");
            EXPECT_EQ(Stored(backup, PhotosKey(c.major), c.extras), "2");
        }
        // The backup as the next start reads it.
        auto reread = store_edits::Load(m_dir / folder);
        // The reloaded backup is built from what was written to disk, so this fails if the index
        // was changed in memory only.
        EXPECT_FALSE(store_edits::Find(*reread, AssetKey(c.major, Assets()[0])));
        EXPECT_TRUE(store_edits::Find(*reread, AssetKey(c.major, Assets()[1])));
        // Lets go of this backup before the next version's is written and shown.
        m_book->CloseAll();
    }
}

// Pins the order of a delete: the files may go only after the changed database has been stored.
// Otherwise a failed write would leave rows whose pictures are gone.
TEST_F(MediaViews, AFailedWriteBackKeepsThePhotosFiles) {
    CBackupDeviceInfo& backup = Write(MediaSpec(10));
    Show(backup, 0);
    Select(m_photos->List(), {0, 2});
    struct FailingSync {
        // Takes the place of the file sync and reports failure, so the database's write-back can't
        // complete.
        static int Fail(int) { return -1; }
    };
    const platform::FileSyncFunction previous = platform::SetFileSyncFunction(&FailingSync::Fail);
    Command(m_photos, wxID_DELETE);
    // Put back before any check, so the failure covers the delete command alone.
    platform::SetFileSyncFunction(previous);
    // The stored database still names all three, so all three files stay.
    EXPECT_EQ(Stored(backup, PhotosKey(10), "select Z_PK from ZGENERICASSET"), "1,2,3");
    for (const PhotoAsset& asset : Assets()) {
        const CBackupFileInfo* entry = store_edits::Find(backup, AssetKey(10, asset));
        ASSERT_TRUE(entry) << asset.key;
        EXPECT_TRUE(wxFileName::FileExists(entry->DataPath()));
    }
    // The list shows all three again, in line with the stored database.
    EXPECT_EQ(m_photos->List()->GetItemCount(), 3);
    EXPECT_FALSE(m_ui.messages.empty());  // the failed write was reported
}

// Exports three rows, two with the same file name and one without data, into a folder where that
// name is already taken.
TEST_F(MediaViews, ExportNeverOverwritesAndCountsOnlyCopiedFiles) {
    BackupFixtureSpec spec = MediaSpec(9);
    for (FixtureStoredFile& file : spec.files)
        if (file.path == "Media/DCIM/100APPLE/IMG_0002.MOV") file.missing = true;  // the index names it, no data
    CBackupDeviceInfo& backup = Write(spec);
    Show(backup, 0);
    TempDir target;
    // The taken name pushes the two photos to the suffixes (2) and (3), in the order of their
    // rows.
    ASSERT_TRUE(WriteBytes(target / "IMG_0001.JPG", "there before"));
    Select(m_photos->List(), {0, 1, 2});
    m_ui.folders.push_back(target.Path());
    m_ui.answers = {wxOK, wxNO};  // the missing file: its report, then its retry question (skip it)
    Command(m_photos, 1025);

    EXPECT_EQ(store_edits::FilesIn(target.Path()),
              (std::set<wxString>{"IMG_0001.JPG", "IMG_0001 (2).JPG", "IMG_0001 (3).JPG"}));
    EXPECT_EQ(ReadBytes(target / "IMG_0001.JPG"), "there before");
    EXPECT_EQ(ReadBytes(target / "IMG_0001 (2).JPG"), AssetBytes(Assets()[0]));
    EXPECT_EQ(ReadBytes(target / "IMG_0001 (3).JPG"), AssetBytes(Assets()[1]));
    ASSERT_FALSE(m_ui.messages.empty());
    // The skipped video is not counted: three were selected and two were copied.
    EXPECT_EQ(m_ui.messages.back().text, "2 files exported.");
    // The page's load showed its own progress first.
    ASSERT_EQ(m_ui.progress.size(), 2u);
    EXPECT_EQ(m_ui.progress[1].title, "Exporting files...");
    EXPECT_EQ(m_ui.progress[1].message, "Exporting CameraRoll files, please wait...");
    // Whole percentages of three files: 1/3 gives 33 and 2/3 gives 66.
    EXPECT_EQ(m_ui.progress[1].values, (std::vector<int>{33, 66}));

    // A cancel at the first update: the first file is out, and no summary.
    TempDir second;
    // The three rows are still selected, so the second export starts from the same selection.
    m_ui.messages.clear();
    m_ui.cancelAfterUpdates = 0;
    // Here the folder ends in a slash, the first time it did not; both must work.
    m_ui.folders.push_back(second.Path() + "/");
    Command(m_photos, 1025);
    // The new folder is empty, so the first photo keeps its plain name. The cancel comes before
    // the file without data, so no answers are needed.
    EXPECT_EQ(store_edits::FilesIn(second.Path()), (std::set<wxString>{"IMG_0001.JPG"}));
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts().front();

    // Kinds other than the files themselves write nothing and ask nothing.
    m_ui.cancelAfterUpdates = -1;
    m_photos->Export(ExportCsv);
    // One progress from the load, one from each of the two exports; the CSV call must not add a
    // fourth.
    EXPECT_EQ(m_ui.progress.size(), 3u);
}

// The photo page's delete test for the two recording pages, both run on one backup.
TEST_F(MediaViews, DeletingTwoRecordingsRemovesTheirRowsAndFiles) {
    CBackupDeviceInfo& backup = Write(MediaSpec(12));
    struct Case {
        size_t page;
        CCommonSortListCtrl* list;
        // view and panel are the same page, once as the window that takes commands and once as the
        // base class with m_modified.
        wxWindow* view;
        PanelBase* panel;
        wxString database;
        const char* keys;
        std::vector<wxString> gone, kept;
    };
    const Case cases[] = {
        {1, m_voicemail->List(), m_voicemail, m_voicemail, kVoicemailKey, "select ROWID from voicemail",
         {"HomeDomain/Library/Voicemail/14.amr", "HomeDomain/Library/Voicemail/12.amr"},
         {"HomeDomain/Library/Voicemail/13.amr"}},
        {2, m_memos->List(), m_memos, m_memos, kRecordingsKey, "select Z_PK from ZRECORDING",
         {"MediaDomain/Media/Recordings/D.m4a", "MediaDomain/Media/Recordings/B.m4a"},
         {"MediaDomain/Media/Recordings/C.m4a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        Show(backup, c.page);
        ASSERT_EQ(c.list->GetItemCount(), 3);
        std::vector<wxString> data;
        // Read before the delete, while the entries still exist.
        for (const wxString& key : c.gone) data.push_back(store_edits::Find(backup, key)->DataPath());
        Select(c.list, {0, 2});  // newest first: the third and the first row of the database
        Command(c.view, wxID_DELETE);
        EXPECT_EQ(c.list->GetItemCount(), 1);
        EXPECT_FALSE(c.panel->m_modified);
        // The middle row of each database is the one left: voicemail 13 or memo 2.
        EXPECT_EQ(Stored(backup, c.database, c.keys), c.page == 1 ? "13" : "2");
        for (size_t i = 0; i < c.gone.size(); ++i) {
            EXPECT_FALSE(store_edits::Find(backup, c.gone[i])) << c.gone[i];
            EXPECT_FALSE(wxFileName::Exists(data[i])) << c.gone[i];
        }
        for (const wxString& key : c.kept) EXPECT_TRUE(store_edits::Find(backup, key)) << key;
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts().front();
    // Read once after both pages have deleted, so the second write must also have kept the first
    // one's removals.
    auto reread = store_edits::Load(m_dir / "backup");
    EXPECT_FALSE(store_edits::Find(*reread, "HomeDomain/Library/Voicemail/12.amr"));
    EXPECT_FALSE(store_edits::Find(*reread, "MediaDomain/Media/Recordings/B.m4a"));
    EXPECT_TRUE(store_edits::Find(*reread, "MediaDomain/Media/Recordings/C.m4a"));
}

TEST_F(MediaViews, AnEncryptedBackupRefusesDeletes) {
    BackupFixtureSpec spec = MediaSpec(9);
    spec.password = "secret";
    CBackupDeviceInfo& backup = Write(spec);
    // Queued before the page opens, which is when the password is asked for.
    m_ui.passwords.push_back(wxString("secret"));
    Show(backup, 1);
    // Reading works on an encrypted backup; it is the change that is refused.
    ASSERT_EQ(m_voicemail->List()->GetItemCount(), 3);
    Select(m_voicemail->List(), {0});
    Command(m_voicemail, wxID_DELETE);
    // Exactly one message, and the checks after it show that neither the row nor the file was
    // touched.
    EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Can't modify an encrypted backup."}));
    EXPECT_EQ(m_voicemail->List()->GetItemCount(), 3);
    EXPECT_TRUE(store_edits::Find(backup, "HomeDomain/Library/Voicemail/14.amr"));
}

TEST_F(MediaViews, RecordingExportsAreNamedAfterTheirRows) {
    BackupFixtureSpec spec = MediaSpec(9);
    AbPerson ann;  // the caller of voicemail 12
    ann.first = "Ann";
    ann.last = "Lee";
    // Written with a space and a hyphen, while the voicemail has +447700900123: the name is found
    // only if punctuation is ignored.
    ann.values.push_back({kAbPhone, kAbMobile, "+44 7700-900123", {}});
    AddressBookBuilder book;
    book.Add(ann);
    AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", book.Bytes());
    CBackupDeviceInfo& backup = Write(spec);
    Show(backup, 1);
    ASSERT_EQ(m_voicemail->List()->GetItemCount(), 3);
    // Row 2 is the oldest voicemail, number 12. The cell shows the name from the address book with
    // the number in brackets.
    EXPECT_EQ(m_voicemail->List()->GetCellText(2, 1), "Ann Lee[+447700900123]");
    TempDir target;
    Select(m_voicemail->List(), {2});
    m_ui.folders.push_back(target.Path());
    Command(m_voicemail, 1025);
    // Taken from the list, so the expected name does not depend on how the date is formatted.
    const wxString date = m_voicemail->List()->GetCellText(2, 0);
    // Caller, date and the id of the row, passed through the function that replaces what a file
    // name can't hold.
    const wxString name = MakeValidFileName("Ann Lee[+447700900123] [" + date + "] (12).amr");
    EXPECT_EQ(store_edits::FilesIn(target.Path()), (std::set<wxString>{name}));
    EXPECT_EQ(ReadBytes(target / name), "#!AMR\n12.amr");

    Show(backup, 2);
    Select(m_memos->List(), {0, 2});  // Meeting (D.m4a) and Idea (B.m4a)
    TempDir memos;
    m_ui.folders.push_back(memos.Path());
    Command(m_memos, 1025);
    // A memo is named by its title, with the stem of the stored file in brackets to keep equal
    // titles apart.
    EXPECT_EQ(store_edits::FilesIn(memos.Path()), (std::set<wxString>{"Meeting (D).m4a", "Idea (B).m4a"}));
    EXPECT_EQ(m_ui.messages.back().text, "2 records exported.");
}

// Both backups hold the same files, so a removal applied to the wrong one would show. Unlike the
// pages with a database, this one keeps deletes pending until it saves.
TEST_F(MediaViews, OtherMediaRemovesMarkedFilesFromTheirOwnBackup) {
    BackupFixtureSpec spec = MediaSpec(9);
    AddStoredFile(spec, "AppDomain-com.example.notebook", "Documents/song.mp3", "mp3 bytes");
    AddStoredFile(spec, "AppDomain-com.example.notebook", "Documents/clip.3gp", "3gp bytes");
    CBackupDeviceInfo& first = Write(spec, "first");
    CBackupDeviceInfo& second = Write(spec, "second");
    Show(first, 3);
    // The camera roll, voicemail and voice memo folders are other pages' files.
    ASSERT_EQ(m_others->List()->GetItemCount(), 2);
    ASSERT_EQ(m_others->List()->GetCellText(0, 0), "AppDomain-com.example.notebook/Documents/song.mp3");
    // Noted now because the entry disappears with the save.
    const wxString data = store_edits::Find(first, "AppDomain-com.example.notebook/Documents/song.mp3")->DataPath();
    Select(m_others->List(), {0});
    Command(m_others, wxID_DELETE);
    EXPECT_TRUE(m_others->m_modified);
    EXPECT_TRUE(wxFileName::FileExists(data));  // marked only, until the next save

    Show(second, 3);  // the page for another backup saves the first one's removals
    EXPECT_FALSE(store_edits::Find(first, "AppDomain-com.example.notebook/Documents/song.mp3"));
    EXPECT_FALSE(wxFileName::FileExists(data));
    // The second backup has a file under the same key and must still have it, and its page lists
    // both files.
    EXPECT_TRUE(store_edits::Find(second, "AppDomain-com.example.notebook/Documents/song.mp3"));
    EXPECT_EQ(m_others->List()->GetItemCount(), 2);
}

TEST_F(MediaViews, ThePreviewShowsTheSelectionAndRemovesItsCopies) {
    CBackupDeviceInfo& backup = Write(MediaSpec(6));
    Show(backup, 0);
    wxHtmlWindow* html = HtmlPane(m_photos);
    ASSERT_TRUE(html);
    // One picture: its title (from the device) shown as text, never as markup.
    Select(m_photos->List(), {1});
    // Selecting only marks the preview as out of date; the timer's handler does the work.
    ASSERT_TRUE(m_photos->m_previewDirty);
    Tick(m_photos);
    // ToText() gives the text as displayed, so the tags appear in it only if they were escaped.
    EXPECT_NE(html->ToText().Find("<b>bold</b>"), wxNOT_FOUND) << html->ToText();
    const wxString firstCopy = m_photos->m_previewFile;
    ASSERT_TRUE(wxFileName::FileExists(firstCopy));
    // Asset 2 holds 2000 bytes.
    EXPECT_EQ(StatusText(), "Total: 3 Selected: 1 Selected Size: " + FormatSize(2000));

    // Another row of the same file name: the first copy goes (its name may be taken again).
    Select(m_photos->List(), {0});
    Tick(m_photos);
    // The new copy has the same base name as the old one, so its content shows whether it really
    // belongs to the first photo.
    EXPECT_EQ(ReadBytes(m_photos->m_previewFile), AssetBytes(Assets()[0]));
    std::vector<wxString> copies;
    // Looks in the folder the copies are made in and expects a single IMG_0001.JPG, the current
    // one.
    for (const wxString& name : store_edits::FilesIn(wxFileName(firstCopy).GetPath()))
        if (name.EndsWith("IMG_0001.JPG")) copies.push_back(name);
    EXPECT_EQ(copies, (std::vector<wxString>{wxFileName(m_photos->m_previewFile).GetFullName()}));

    Select(m_photos->List(), {0, 1, 2});
    Tick(m_photos);
    EXPECT_NE(html->ToText().Find("3 files selected."), wxNOT_FOUND);
    // 1000 + 2000 + 3000 bytes for the three files.
    EXPECT_NE(html->ToText().Find(FormatSize(6000)), wxNOT_FOUND);
    EXPECT_EQ(StatusText(), "Total: 3 Selected: 3 Selected Size: " + FormatSize(6000));
    Select(m_photos->List(), {});
    Tick(m_photos);
    EXPECT_EQ(html->ToText(), "");
    EXPECT_EQ(StatusText(), "Tolvane");

    m_book->CloseAll();
    EXPECT_FALSE(wxFileName::Exists(m_photos->m_previewFile));

    // A row whose file the backup lacks: a selection is no command, so the pane says it, no box.
    BackupFixtureSpec lacking = MediaSpec(6);
    // The video's path within its domain, used to take it out of one backup and to leave it
    // without data in the next.
    const std::string lost = "Media/" + Assets()[2].directory + "/" + Assets()[2].fileName;
    // Removes the file from the index, while the row in Photos.sqlite remains and is still listed.
    lacking.files.erase(std::remove_if(lacking.files.begin(), lacking.files.end(),
                                       [&](const FixtureStoredFile& file) { return file.path == lost; }),
                        lacking.files.end());
    Show(Write(lacking, "lacking"), 0);
    Select(m_photos->List(), {2});
    // Ticks twice, because a repeated timer event must neither open a box nor change what the pane
    // says.
    Tick(m_photos);
    Tick(m_photos);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
    EXPECT_NE(html->ToText().Find("This file is not in the backup."), wxNOT_FOUND) << html->ToText();
    EXPECT_NE(html->ToText().Find(AssetKey(6, Assets()[2])), wxNOT_FOUND) << html->ToText();

    // Listed, but the device left its data out: the pane names the file as the user knows it in
    // place of the preview of the row before; Open, a command, reports it in a box.
    m_ui.messages.clear();
    BackupFixtureSpec leftOut = MediaSpec(6);
    for (FixtureStoredFile& file : leftOut.files)
        if (file.path == lost) file.missing = true;
    Show(Write(leftOut, "left-out"), 0);
    // Shows a good preview first, so there is a copy and a text that the next selection has to
    // replace.
    Select(m_photos->List(), {0});
    Tick(m_photos);
    ASSERT_FALSE(m_photos->m_previewFile.empty());
    Select(m_photos->List(), {2});
    Tick(m_photos);
    Tick(m_photos);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.messages[0].text;
    // Empty again, so the earlier photo's copy can't be taken for this row's.
    EXPECT_TRUE(m_photos->m_previewFile.empty());
    EXPECT_NE(html->ToText().Find("This file is not in the backup."), wxNOT_FOUND) << html->ToText();
    EXPECT_NE(html->ToText().Find(AssetKey(6, Assets()[2])), wxNOT_FOUND) << html->ToText();
    EXPECT_NE(html->ToText().Find(Assets()[2].title), wxNOT_FOUND) << html->ToText();
    {
        // Stands in for starting a program. It must exist before the command, and its list of
        // files shows whether anything was opened.
        RecordingOpener opener;
        Command(m_photos, wxID_OPEN);
        EXPECT_EQ(m_ui.Texts(), (std::vector<wxString>{"Could not open file for reading.\n" +
                                                       AssetKey(6, Assets()[2]) + " is not in the backup."}));
        EXPECT_TRUE(opener.files.empty());
    }
}

TEST_F(MediaViews, OpeningAFileTheDeviceLeftOutSaysSoOnce) {
    // In the index, but the device left the data out: the store's report is all the user hears,
    // never a second box blaming a missing program.
    BackupFixtureSpec spec = MediaSpec(9);
    const std::string photo = "Media/" + Assets()[0].directory + "/" + Assets()[0].fileName;
    // One file for each page: the first photo, and the recording of voicemail 12.
    for (FixtureStoredFile& file : spec.files)
        if (file.path == photo || file.path == "Library/Voicemail/12.amr") file.missing = true;
    CBackupDeviceInfo& backup = Write(spec);
    RecordingOpener opener;
    const struct {
        size_t page;
        CCommonSortListCtrl* list;
        long itemData;  // of the row opened
        wxString key;
    } cases[] = {{0, m_photos->List(), 1, AssetKey(9, Assets()[0])},
                 {1, m_voicemail->List(), 12, "HomeDomain/Library/Voicemail/12.amr"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        m_ui.messages.clear();
        Show(backup, c.page);
        // Finds the row by its key, as the pages sort differently: voicemail 12 is last in its
        // list. FindItem gives -1 if there is none.
        const long row = c.list->FindItem(-1, wxUIntPtr(c.itemData));
        ASSERT_GE(row, 0);
        Select(c.list, {row});
        Command(m_book->GetPage(c.page), wxID_OPEN);
        // Comparing the whole list of messages also rules out a second one.
        EXPECT_EQ(m_ui.Texts(),
                  (std::vector<wxString>{"Could not open file for reading.\n" + c.key + " is not in the backup."}));
    }
    EXPECT_TRUE(opener.files.empty());
}

TEST_F(MediaViews, ToolsFollowTheSelectionAndTheLoad) {
    // Before any backup is shown, both the search field and the restore tool must be off.
    EXPECT_FALSE(SearchEnabled(m_photos));
    EXPECT_FALSE(Enabled(m_photos, 1002));
    CBackupDeviceInfo& backup = Write(MediaSpec(9));
    Show(backup, 0);
    EXPECT_TRUE(SearchEnabled(m_photos));
    EXPECT_TRUE(Enabled(m_photos, 1002));
    struct Case {
        std::vector<long> rows;
        bool open, others;
    };
    // Nothing, one row and two rows: opening needs exactly one, deleting and exporting need at
    // least one.
    for (const Case& c : {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, false, true}}) {
        Select(m_photos->List(), c.rows);
        EXPECT_EQ(Enabled(m_photos, wxID_OPEN), c.open);
        EXPECT_EQ(Enabled(m_photos, wxID_DELETE), c.others);
        EXPECT_EQ(Enabled(m_photos, 1025), c.others);
    }
    // Search runs on the title and the folder, case-sensitively, and keeps the text as typed.
    wxSearchCtrl* field = SearchField(m_photos);
    // ChangeValue sends no event, so the list is filtered only by the search event below. The text
    // occurs in the folder of asset 2 and in no title.
    field->ChangeValue("101APPLE");
    wxCommandEvent search(wxEVT_SEARCH, field->GetId());
    search.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(search);
    EXPECT_EQ(ItemData(m_photos->List()), (std::vector<long>{2}));
    EXPECT_EQ(field->GetValue(), "101APPLE");
}

TEST_F(MediaViews, RestoreSelectsThePagesFoldersAndHandsThemToTheWorkflow) {
    CBackupDeviceInfo& backup = Write(MediaSpec(12));
    struct Case {
        size_t page;
        wxWindow* view;
        std::vector<wxString> files;  // the regular files selected
    };
    const Case cases[] = {
        {0, m_photos,
         {PhotosKey(12), AssetKey(12, Assets()[0]), AssetKey(12, Assets()[1]), AssetKey(12, Assets()[2])}},
        {1, m_voicemail,
         {kVoicemailKey, "HomeDomain/Library/Voicemail/12.amr", "HomeDomain/Library/Voicemail/13.amr",
          "HomeDomain/Library/Voicemail/14.amr"}},
        {2, m_memos,
         {kRecordingsKey, "MediaDomain/Media/Recordings/B.m4a", "MediaDomain/Media/Recordings/C.m4a",
          "MediaDomain/Media/Recordings/D.m4a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Show(backup, c.page);
        // Created anew for each page, so the count of one call below covers this page's command
        // alone.
        RecordingRestore restore;
        Command(c.view, 1002);
        ASSERT_EQ(restore.calls.size(), 1u);
        const RecordingRestore::Call& call = restore.calls[0];
        EXPECT_EQ(call.backup, &backup);
        EXPECT_EQ(call.backupFolder, backup.m_folder);
        EXPECT_EQ(call.deviceUdid, "");
        EXPECT_EQ(call.mode, 1);  // the selected entries only
        std::vector<wxString> files;
        for (const wxString& key : call.selected) {
            // Each selected key must exist in the backup. Folders are selected along with the
            // files and are left out of the comparison.
            const CBackupFileInfo* entry = store_edits::Find(backup, key);
            ASSERT_TRUE(entry) << key;
            if (!entry->IsFolder()) files.push_back(key);
        }
        std::vector<wxString> expected = c.files;
        // Both lists are sorted, so the order in which the page selects entries does not matter.
        std::sort(expected.begin(), expected.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected);
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Texts().front();
}

TEST(PhotosViewTools, WithoutABackupTheToolsSharedWithTheMainWindowAreOffAndStayInThePage) {
    // Runs without the fixture: the helper supplies the parent window and the lambda builds the
    // page in it, with no backup set.
    testing_support::ExpectSharedToolsStayInPanel([](wxWindow* frame) { return new CPhotosView(frame); });
}
