// A page shown again keeps its copy of the backup's database, and the list as the user left it,
// while the stored file is the one it was copied from: a large sms.db is not copied on every
// visit. A stored file replaced since, an edit written back and the backup's close each let the
// copy go.
#include "FrameFixture.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/RecordingUi.h"
#include "views/ContactsView.h"
#include "views/InfoBrowser.h"
#include "views/MessageView.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listctrl.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

size_t PageOf(wxAuiNotebook* book, const wxString& title) {
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (book->GetPageText(i) == title) return i;
    return book->GetPageCount();
}

TEST_F(FrameTest, AMessagesPageKeepsItsCopyWhileTheStoredFileIsTheSame) {
    RecordingUi ui;
    const wxString folder = WriteBackup(SampleViewsSpec(BackupLayout::Mbdb, "9.3.5"), "sample");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));
    ASSERT_TRUE(m_frame->m_currentBackup);
    AgeStoredFiles(*m_frame->m_currentBackup);  // so that an edit's write-back is seen
    CInfoBrowser* book = m_frame->m_infoBrowser;
    const size_t messagesPage = PageOf(book, "Messages"), contactsPage = PageOf(book, "Contacts");
    book->SetSelection(messagesPage);
    auto* messages = dynamic_cast<CMessageView*>(book->GetPage(messagesPage));
    auto* contacts = dynamic_cast<CContactsView*>(book->GetPage(contactsPage));
    ASSERT_TRUE(messages && contacts);
    ASSERT_TRUE(messages->m_loaded);
    const long rows = messages->ChatList()->GetItemCount();
    ASSERT_GE(rows, 2);
    // A copy made anew may take the old one's name: the copy is marked with a time of its own.
    const wxDateTime mark(1, wxDateTime::Jan, 2001);
    const auto markCopy = [&] { wxFileName(messages->m_tempPath).SetTimes(nullptr, &mark, nullptr); };
    const auto sameCopy = [&] {
        return wxFileExists(messages->m_tempPath) && wxFileName(messages->m_tempPath).GetModificationTime() == mark;
    };
    markCopy();
    messages->ChatList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    // Away and back: the same copy, the list as it was left.
    book->SetSelection(contactsPage);
    const wxString contactsCopy = contacts->m_tempPath;
    book->SetSelection(messagesPage);
    EXPECT_TRUE(sameCopy());
    EXPECT_EQ(messages->ChatList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    // Each page its own copy: the other page's is there and apart.
    EXPECT_NE(contactsCopy, messages->m_tempPath);
    EXPECT_TRUE(wxFileExists(contactsCopy));

    // The stored file replaced (as a write-back by anyone renames a new file in): copied anew.
    const wxString stored = StoredFilePath(folder, BackupLayout::Mbdb, "HomeDomain", "Library/SMS/sms.db");
    ASSERT_TRUE(wxCopyFile(stored, stored + ".new"));
    ASSERT_TRUE(wxRenameFile(stored + ".new", stored));
    book->SetSelection(contactsPage);
    book->SetSelection(messagesPage);
    EXPECT_FALSE(sameCopy());
    EXPECT_EQ(messages->ChatList()->GetItemCount(), rows);
    markCopy();

    // An edit: written back when the page is left and shown again, and read from a new copy.
    messages->ChatList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxCommandEvent del(wxEVT_MENU, wxID_DELETE);
    del.SetEventObject(messages);
    messages->GetEventHandler()->ProcessEvent(del);
    ASSERT_TRUE(messages->m_modified);
    ASSERT_EQ(messages->ChatList()->GetItemCount(), rows - 1);
    book->SetSelection(contactsPage);
    book->SetSelection(messagesPage);
    EXPECT_FALSE(messages->m_modified);
    EXPECT_FALSE(sameCopy());
    EXPECT_EQ(messages->ChatList()->GetItemCount(), rows - 1);

    // Closing the backup (Refresh frees every record) lets every copy go.
    const wxString third = messages->m_tempPath;
    Command(1000);
    EXPECT_FALSE(wxFileExists(third));
    EXPECT_FALSE(wxFileExists(contactsCopy));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

}  // namespace
