// Rebuilding the backups tree from the program's own refresh event.
#include "MorvathStandIns.h"
#include "tests/app/FrameFixture.h"
#include "tests/support/RecordingUi.h"

using frame_testing::FrameTest;
using testing_support::RecordingUi;

// The event frees every record, so nothing on the backup side may go on showing or holding one.
TEST_F(FrameTest, RefreshEventReleasesTheBackupSideBeforeTheRecordsGo) {
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::Mbdb);
    spec.displayName = "Gone Tomorrow";
    const wxString folder = WriteBackup(spec, "gone");

    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    ASSERT_TRUE(m_frame->m_backupSummaryHtml->ToText().Contains("Gone"));
    ASSERT_NE(m_frame->m_currentBackup, nullptr);

    ASSERT_TRUE(wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE));
    wxCommandEvent event(RefreshBackupsEvent);
    m_frame->GetEventHandler()->ProcessEvent(event);

    EXPECT_FALSE(FirstBackupNode().IsOk());
    EXPECT_EQ(m_frame->m_currentBackup, nullptr);
    EXPECT_FALSE(m_frame->m_backupSummaryHtml->ToText().Contains("Gone"));
}
