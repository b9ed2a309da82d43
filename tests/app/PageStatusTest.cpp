// The status bar's page field on the backup side: each page shows its own text, or the version as
// at start, and
// never keeps the one of the page shown before.
#include "FrameFixture.h"
#include "MorvathApp.h"
#include "media/MediaBrowser.h"
#include "media/PhotosView.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

TEST_F(FrameTest, EachBackupPageShowsItsOwnStatusText) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleViewsSpec(BackupLayout::Mbdb, "9.3.5");
    const std::vector<PhotoAsset> assets = {{1, 0, "Beach", 0, 640, 480, "DCIM/100APPLE", "IMG_0001.JPG"},
                                            {2, 0, "Harbour", 1000, 480, 640, "DCIM/100APPLE", "IMG_0002.JPG"}};
    AddStoredFile(spec, "CameraRollDomain", "Media/PhotoData/Photos.sqlite",
                  SqliteDatabaseBytes(PhotosDatabaseSql(9, assets)));
    for (const PhotoAsset& asset : assets)
        AddStoredFile(spec, "CameraRollDomain", "Media/" + asset.directory + "/" + asset.fileName,
                      FixtureBytes(asset.fileName, 2048));
    WriteBackup(spec, "sample");  // no voicemail.db
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    auto status = [this] { return m_frame->m_statusBar->GetStatusText(1); };

    CMediaBrowser* media = m_frame->m_mediaBrowser;
    Tree()->SelectItem(Child(backupNode, "Multimedia File Manager"));
    auto* photos = dynamic_cast<CPhotosView*>(media->GetPage(0));
    ASSERT_TRUE(photos && photos->m_loaded);
    EXPECT_EQ(status(), "Total: 2 Selected: 0 Selected Size: 0 bytes");
    photos->List()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    for (int i = 0; i < 50 && !status().Contains("Selected: 1"); ++i) Settle(1);
    EXPECT_EQ(status(), "Total: 2 Selected: 1 Selected Size: 2.0 kB");

    media->SetSelection(1);  // Voice Mail: this backup has none
    EXPECT_EQ(status(), ProgramVersion);
    media->SetSelection(0);  // kept as it was shown, with its selection
    EXPECT_EQ(status(), "Total: 2 Selected: 1 Selected Size: 2.0 kB");
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));
    EXPECT_EQ(status(), ProgramVersion);
    Tree()->SelectItem(Child(backupNode, "Multimedia File Manager"));
    Tree()->SelectItem(backupNode);
    EXPECT_EQ(status(), ProgramVersion);
}

}  // namespace
