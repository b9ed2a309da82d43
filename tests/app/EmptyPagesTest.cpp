// Every page of the two notebooks, on a backup that holds none of their files: each says so in
// its list, and no page shows a message box for it.
#include "FrameFixture.h"
#include "controls/EmptyNote.h"
#include "media/MediaBrowser.h"
#include "tests/support/RecordingUi.h"
#include "views/InfoBrowser.h"
#include "views/PanelBase.h"

#include <gtest/gtest.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

// The note of the page's list (the first list found in the page).
wxString PageNote(wxWindow* page) {
    const wxString note = EmptyNoteOf(page);
    if (!note.empty()) return note;
    for (wxWindow* child : page->GetChildren()) {
        const wxString inner = PageNote(child);
        if (!inner.empty()) return inner;
    }
    return wxString();
}

TEST_F(FrameTest, EveryPageOfABackupWithoutItsFileSaysSo) {
    RecordingUi ui;
    BackupFixtureSpec spec;
    spec.productVersion = "12.4.1";
    spec.layout = BackupLayout::ManifestDb;
    AddStoredFile(spec, "HomeDomain", "Library/Preferences/com.apple.springboard.plist", "<plist/>");
    WriteBackup(spec, "bare");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());

    const struct {
        const char* group;
        wxAuiNotebook* book;
    } books[] = {{"User Information Manager", m_frame->m_infoBrowser},
                 {"Multimedia File Manager", m_frame->m_mediaBrowser}};
    for (const auto& b : books) {
        Tree()->SelectItem(Child(backupNode, b.group));
        for (size_t page = 0; page < b.book->GetPageCount(); ++page) {
            b.book->SetSelection(page);
            const wxString title = b.book->GetPageText(page);
            const wxString note = PageNote(b.book->GetPage(page));
            if (title == "Other Multimedia files")
                EXPECT_EQ(note, "No other multimedia files.");
            else
                EXPECT_TRUE(note.StartsWith("This backup has no ")) << title << ": " << note;
        }
    }
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

}  // namespace
