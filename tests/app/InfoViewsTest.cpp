// The road of an information view in the main window: a sample backup's notes page opens its
// file (with the rows of its write-ahead log), an edit goes back into the backup when the tree
// reloads, and the window shows the filled view (saved as a screenshot for a person to look at).

#include "FrameFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"
#include "views/InfoBrowser.h"
#include "views/NotesView.h"
#include "views/PanelBase.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>

#include <set>

using namespace frame_testing;

namespace {

// What the window shows, drawn from the screen into a bitmap.
wxImage Screenshot(wxWindow* window) {
    const wxSize size = window->GetSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxWindowDC screen(window);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

}  // namespace

TEST_F(FrameTest, TheNotesPageOfASampleBackupShowsItsNotesAndWritesAnEditBack) {
    testing_support::RecordingUi ui;
    const testing_support::SampleBackup sample = testing_support::SampleBackups()[1];  // iOS 9, Manifest.mbdb
    const wxString folder = WriteBackup(sample.spec, "sample");
    Build();
    m_frame->SetSize(1100, 700);
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));
    CInfoBrowser* book = m_frame->m_infoBrowser;
    ASSERT_TRUE(book->IsShown());
    size_t notesPage = 0;
    while (notesPage < book->GetPageCount() && book->GetPageText(notesPage) != "Notes") ++notesPage;
    ASSERT_LT(notesPage, book->GetPageCount());
    book->SetSelection(notesPage);
    auto* notes = dynamic_cast<CNotesView*>(book->GetPage(notesPage));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(notes->m_loaded);
    ASSERT_EQ(notes->List()->GetItemCount(), 6);
    // The newest note lived only in the log beside the database.
    EXPECT_EQ(notes->List()->GetCellText(0, 1), "Written just before the backup");

    testing_support::Settle(5);
    const wxImage shot = Screenshot(m_frame);
    wxFileName::Mkdir("screenshots", 0755, wxPATH_MKDIR_FULL);
    shot.SaveFile("screenshots/notes-view.png", wxBITMAP_TYPE_PNG);
    // Not a blank window: the list's rows of text draw many colours.
    std::set<uint32_t> colours;
    for (int y = 0; y < shot.GetHeight(); y += 2)
        for (int x = 0; x < shot.GetWidth(); x += 2)
            colours.insert(uint32_t(shot.GetRed(x, y)) << 16 | uint32_t(shot.GetGreen(x, y)) << 8 | shot.GetBlue(x, y));
    EXPECT_GT(colours.size(), 20u);

    using testing_support::BackupLayout;
    const wxString stored = testing_support::StoredFilePath(folder, BackupLayout::Mbdb, "HomeDomain",
                                                            "Library/Notes/notes.sqlite");
    const wxString storedLog = testing_support::StoredFilePath(folder, BackupLayout::Mbdb, "HomeDomain",
                                                               "Library/Notes/notes.sqlite-wal");
    EXPECT_EQ(notes->m_storedPath, stored);
    testing_support::AgeStoredFiles(*notes->m_backup);
    notes->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // "Packing list"
    wxCommandEvent del(wxEVT_MENU, wxID_DELETE);
    del.SetEventObject(notes);
    notes->GetEventHandler()->ProcessEvent(del);
    ASSERT_TRUE(notes->m_modified);
    const wxString copy = notes->m_tempPath;

    // Reloading frees every backup record: the views close (and save) first.
    Command(1000);  // View > Refresh
    EXPECT_FALSE(wxFileName::FileExists(copy));
    EXPECT_EQ(notes->m_backup, nullptr);
    EXPECT_EQ(book->m_backup, nullptr);
    // A tab click now reads nothing of the freed records.
    book->SetSelection(0);
    book->SetSelection(notesPage);
    EXPECT_FALSE(notes->m_loaded);

    // The backup holds the edit, with an empty log beside it, as read by Python's sqlite3.
    std::string out;
    ASSERT_EQ(testing_support::RunPython(R"(
import os, shutil, sqlite3, sys, tempfile
d = tempfile.mkdtemp()
shutil.copy(sys.argv[1], d + '/notes.sqlite')
print(os.path.getsize(sys.argv[2]))
shutil.copy(sys.argv[2], d + '/notes.sqlite-wal')
titles = [r[0] for r in sqlite3.connect(d + '/notes.sqlite').execute('select ztitle from znote order by z_pk')]
print(len(titles), 'Packing list' in titles, 'Written just before the backup' in titles)
shutil.rmtree(d)
)",
                                         {stored.utf8_string(), storedLog.utf8_string()},
                                         &out),
              0)
        << out;
    EXPECT_EQ(out, "0\n5 False True\n");
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

TEST_F(FrameTest, EveryPagesRestoreReachesTheWindowsRestoreWorkflow) {
    testing_support::RecordingUi ui;
    WriteBackup(testing_support::SampleViewsSpec(testing_support::BackupLayout::Mbdb, "9.3.5"), "sample");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));
    CInfoBrowser* book = m_frame->m_infoBrowser;
    ASSERT_EQ(book->GetPageCount(), 8u);
    const wxString noDevice =
        "No device connected.\nPlease click OK, connect device to computer and wait until it appears in the "
        "Devices window. Then try Restore again";
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        book->SetSelection(i);
        wxWindow* page = book->GetPage(i);
        ASSERT_TRUE(dynamic_cast<PanelBase*>(page)->m_loaded) << book->GetPageText(i);
        ui.messages.clear();
        wxCommandEvent restore(wxEVT_MENU, 1002);
        restore.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(restore);
        // The page's notice (answered OK) where it has one, then the window's own word.
        ASSERT_FALSE(ui.messages.empty()) << book->GetPageText(i);
        EXPECT_EQ(ui.messages.back().text, noDevice) << book->GetPageText(i);
        EXPECT_LE(ui.messages.size(), 2u) << book->GetPageText(i);
    }
}
