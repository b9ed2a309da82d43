// A notebook page that opens behind a progress dialog, reached by clicking its tab with the real
// pointer: afterwards the window still answers the mouse (a click on the page's list selects).
// The clicks go through xdotool on the runner's own display, as a user's would.

#include "FrameFixture.h"
#include "media/MediaBrowser.h"
#include "media/PhotosView.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/WindowDriving.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

// Moves the pointer to pt (screen coordinates) and clicks the left button there.
bool PointerClick(const wxPoint& pt) {
    // Without wxEXEC_NODISABLE the windows are disabled while xdotool runs and the click is lost.
    const long code = wxExecute(wxString::Format("xdotool mousemove --sync %d %d click 1", pt.x, pt.y),
                                wxEXEC_SYNC | wxEXEC_NODISABLE);
    Settle(10);
    return code == 0;
}

wxPoint TabCentre(wxAuiNotebook* book, size_t page) {
    wxAuiTabCtrl* tabs = nullptr;
    int index = -1;
    if (!book->FindTab(book->GetPage(page), &tabs, &index) || !tabs) return wxDefaultPosition;
    const wxRect rect = tabs->GetPage(size_t(index)).rect;
    return tabs->ClientToScreen(rect.GetPosition() + rect.GetSize() / 2);
}

size_t PageByTitle(wxAuiNotebook* book, const wxString& title) {
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (book->GetPageText(i) == title) return i;
    return book->GetPageCount();
}

// sms.db grown past the size from which its copy shows a progress dialog, as real histories are.
void GrowMessagesDatabase(BackupFixtureSpec& spec) {
    for (FixtureStoredFile& file : spec.files)
        if (file.domain == "HomeDomain" && file.path == "Library/SMS/sms.db")
            file.content = SqliteDatabaseBytesWith(
                file.content, "CREATE TABLE padding(data BLOB); INSERT INTO padding VALUES (zeroblob(11 * 1048576));");
}

void AddCameraRoll(BackupFixtureSpec& spec) {
    const std::vector<PhotoAsset> assets = {{1, 0, "Beach", 0, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"},
                                            {2, 0, "Harbour", 1000, 480, 640, "DCIM/100APPLE", "IMG_0002.JPG"}};
    AddStoredFile(spec, "CameraRollDomain", "Media/PhotoData/Photos.sqlite",
                  SqliteDatabaseBytes(PhotosDatabaseSql(9, assets)));
    for (const PhotoAsset& asset : assets)
        AddStoredFile(spec, "CameraRollDomain", "Media/" + asset.directory + "/" + asset.fileName,
                      FixtureBytes(asset.fileName, 2000));
}

struct TabCase {
    const char* group;   // the backup's node that shows the notebook
    const char* before;  // the page shown first
    const char* tab;     // the tab the pointer clicks; its page opens behind a progress dialog
};

class TabClick : public FrameTest, public testing::WithParamInterface<TabCase> {};

TEST_P(TabClick, LeavesTheWindowAnsweringThePointer) {
    const TabCase& c = GetParam();
    BackupFixtureSpec spec = SampleViewsSpec(BackupLayout::Mbdb, "9.3.5");
    GrowMessagesDatabase(spec);
    AddCameraRoll(spec);
    WriteBackup(spec, "sample");
    Build();
    m_frame->SetSize(0, 0, 1200, 800);
    m_frame->Show();
    m_frame->InitAfterShow();
    Settle(10);
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    const bool media = wxString(c.group) == "Multimedia File Manager";
    wxAuiNotebook* book = media ? static_cast<wxAuiNotebook*>(m_frame->m_mediaBrowser)
                                : static_cast<wxAuiNotebook*>(m_frame->m_infoBrowser);
    const size_t before = PageByTitle(book, c.before), tab = PageByTitle(book, c.tab);
    ASSERT_LT(before, book->GetPageCount());
    ASSERT_LT(tab, book->GetPageCount());
    book->SetSelection(before);
    Tree()->SelectItem(Child(backupNode, c.group));
    Settle(10);
    ASSERT_TRUE(book->IsShownOnScreen());

    ASSERT_TRUE(PointerClick(TabCentre(book, tab)));
    // The page opened once the click was over, behind its progress dialog, which has closed.
    for (int i = 0; i < 100 && book->GetSelection() != int(tab); ++i) Settle(1);
    ASSERT_EQ(book->GetSelection(), int(tab));
    Settle(20);
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);

    wxListCtrl* list = media ? static_cast<wxListCtrl*>(dynamic_cast<CPhotosView*>(book->GetPage(tab))->List())
                             : static_cast<wxListCtrl*>(dynamic_cast<CMessageView*>(book->GetPage(tab))->ChatList());
    ASSERT_GE(list->GetItemCount(), 2);
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(1, row));
    ASSERT_TRUE(PointerClick(list->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2))));
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
}

INSTANTIATE_TEST_SUITE_P(ProgressPages, TabClick,
                         testing::Values(TabCase{"Multimedia File Manager", "Voice Mail", "Camera Roll"},
                                         TabCase{"User Information Manager", "Contacts", "Messages"}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                             return wxString(info.param.tab).Left(1) == "C" ? "CameraRoll" : "Messages";
                         });

}  // namespace
