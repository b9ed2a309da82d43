// Rebuilding the backups tree from the program's own refresh event.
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

// A reload may come while a node below the backup is selected (a backup job ending): the views
// that node showed must not keep the dropped record, whether the folder loads again or not.
TEST_F(FrameTest, ReloadWithANodeBelowTheBackupSelectedLeavesNoViewOnTheOldRecord) {
    auto spec = testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb);
    const wxString folder = WriteBackup(spec, "one");
    RecordingUi ui;
    Build();
    m_frame->InitAfterShow();
    const wxTreeItemId node = FirstBackupNode();
    Tree()->SelectItem(Child(node, "User Information Manager"));
    ASSERT_EQ(m_frame->m_currentBackup, Data(node)->m_backup);

    ASSERT_TRUE(m_frame->ReloadBackupNode(node));
    ASSERT_EQ(m_frame->m_backupInfo.m_backups.size(), 1u);
    const CBackupDeviceInfo* reloaded = m_frame->m_backupInfo.m_backups[0].get();
    EXPECT_EQ(Data(node)->m_backup, reloaded);
    EXPECT_TRUE(m_frame->m_currentBackup == nullptr || m_frame->m_currentBackup == reloaded);

    Tree()->SelectItem(Child(node, "System Files"));
    ASSERT_EQ(testing_support::RunPython("import shutil,sys; shutil.rmtree(sys.argv[1])",
                                        {std::string(folder.utf8_str())}),
              0);
    EXPECT_TRUE(m_frame->ReloadBackupNode(node));
    EXPECT_TRUE(m_frame->m_backupInfo.m_backups.empty());
    EXPECT_EQ(m_frame->m_currentBackup, nullptr);
}

// An opened folder lies outside the backup root, so only what the backup itself holds is removed:
// in the Manifest.db layout that includes the index and the two-character folders.
TEST_F(FrameTest, DeletingAManifestDbBackupOutsideTheRootLeavesNothingBehind) {
    testing_support::TempDir outside;
    const wxString opened =
        WriteBackup(testing_support::SampleSpec(testing_support::BackupLayout::ManifestDb), outside / "gone");
    RecordingUi ui;
    ui.folders = {opened};
    Build();
    m_frame->InitAfterShow();
    Command(wxID_OPEN);
    ASSERT_EQ(m_frame->m_openedFolders.size(), 1u);
    Tree()->SelectItem(FirstBackupNode());
    ASSERT_EQ(Data(FirstBackupNode())->m_backup->m_folder, opened);

    ui.messages.clear();
    ui.answers = {wxYES};
    Command(wxID_DELETE);
    EXPECT_FALSE(wxFileName::DirExists(opened));
    for (const auto& message : ui.messages) EXPECT_FALSE(message.text.Contains("other files")) << message.text;
}
