// The Backups pane as wide as its labels where the window has room, and no wider than a quarter
// of the window where it has not.
#include "FrameFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

TEST_F(FrameTest, TheBackupsPaneShowsWholeLabelsWhereTheWindowHasRoom) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
    spec.deviceName = spec.displayName = "Dev's iPhone 6s Plus (encrypted)";
    WriteBackup(spec, "long");
    for (const int width : {1600, 800}) {
        delete m_frame;
        Build();
        m_frame->SetSize(0, 0, width, width * 5 / 8);
        m_frame->Show();
        m_frame->InitAfterShow();
        Settle(20);
        const wxTreeItemId node = FirstBackupNode();
        ASSERT_TRUE(node.IsOk());
        wxRect label;
        ASSERT_TRUE(Tree()->GetBoundingRect(node, label, true));
        const int pane = m_frame->m_panelBackups->GetSize().GetWidth();
        if (width == 1600) {
            EXPECT_LE(label.GetRight(), Tree()->GetClientSize().GetWidth()) << Tree()->GetItemText(node);
        } else {
            // A narrow window keeps most of its width for the page.
            EXPECT_GT(label.GetRight(), Tree()->GetClientSize().GetWidth());
            EXPECT_GE(pane, 200);
        }
        EXPECT_LE(pane, width / 4 + 1) << width;
    }
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
