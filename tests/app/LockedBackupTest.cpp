// An encrypted backup whose password the user did not give: a Cancel at the prompt is no damage.
// Every information page says the backup is locked, keeps its column headers and asks no more,
// until the user clicks the page's "Enter password..." link.
#include "FrameFixture.h"
#include "controls/EmptyNote.h"
#include "controls/TreeListCtrl.h"
#include "editors/SysBrowser.h"
#include "media/MediaBrowser.h"
#include "media/OthersView.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/WindowDriving.h"
#include "views/InfoBrowser.h"
#include "views/NotesView.h"
#include "views/PanelBase.h"

#include <gtest/gtest.h>
#include <wx/html/htmlwin.h>

using namespace frame_testing;
using namespace testing_support;

namespace {

// The list of a page that carries a note (the first found), or null.
wxWindow* NotedList(wxWindow* window) {
    if (!EmptyNoteOf(window).empty()) return window;
    for (wxWindow* child : window->GetChildren())
        if (wxWindow* found = NotedList(child)) return found;
    return nullptr;
}

xxTreeListCtrl* TreeList(wxWindow* window) {
    if (auto* tree = dynamic_cast<xxTreeListCtrl*>(window)) return tree;
    for (wxWindow* child : window->GetChildren())
        if (xxTreeListCtrl* tree = TreeList(child)) return tree;
    return nullptr;
}

template <class T>
T* FindChildOf(wxWindow* window) {
    if (auto* found = dynamic_cast<T*>(window)) return found;
    for (wxWindow* child : window->GetChildren())
        if (T* found = FindChildOf<T>(child)) return found;
    return nullptr;
}

size_t PageOf(wxAuiNotebook* book, const wxString& title) {
    for (size_t i = 0; i < book->GetPageCount(); ++i)
        if (book->GetPageText(i) == title) return i;
    return book->GetPageCount();
}

// Clicks the link of the list's note as the pointer would, and lets the action that follows run.
bool ClickNoteLink(wxWindow* list) {
    const wxRect link = EmptyNoteLinkRect(list);
    if (link.IsEmpty()) return false;
    wxWindow* area = ListRowArea(list);
    const wxPoint at = link.GetPosition() + link.GetSize() / 2;
    SendMouse(area, wxEVT_LEFT_DOWN, at);
    SendMouse(area, wxEVT_LEFT_UP, at);
    Settle(5);
    return true;
}

TEST_F(FrameTest, APasswordNotGivenLocksThePagesUntilTheUserEntersIt) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleViewsSpec(BackupLayout::Mbdb, "9.3.5");
    spec.password = "secret";
    WriteBackup(spec, "locked");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));  // Contacts asks: Cancel
    ASSERT_EQ(ui.passwordPrompts.size(), 1u);

    CInfoBrowser* book = m_frame->m_infoBrowser;
    ASSERT_EQ(book->GetPageCount(), 8u);
    for (size_t i = 0; i < book->GetPageCount(); ++i) {
        book->SetSelection(i);
        const wxString title = book->GetPageText(i);
        wxWindow* list = NotedList(book->GetPage(i));
        ASSERT_TRUE(list) << title;
        EXPECT_TRUE(EmptyNoteOf(list).StartsWith("This backup is encrypted. Enter the backup password to show its "))
            << title << ": " << EmptyNoteOf(list);
        EXPECT_FALSE(EmptyNoteLinkRect(list).IsEmpty()) << title;
        EXPECT_FALSE(dynamic_cast<PanelBase*>(book->GetPage(i))->m_loaded) << title;
    }
    // Asked once for the backup, and no page called it damaged.
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    // The pages drawn as trees keep their headers over the note.
    const xxTreeListCtrl* calls = TreeList(book->GetPage(PageOf(book, "Call History")));
    const xxTreeListCtrl* bookmarks = TreeList(book->GetPage(PageOf(book, "Safari Bookmarks")));
    ASSERT_TRUE(calls && bookmarks);
    EXPECT_EQ(calls->GetColumnCount(), 4);
    EXPECT_EQ(calls->GetColumnText(0), "Address");
    EXPECT_EQ(bookmarks->GetColumnCount(), 3);
    EXPECT_EQ(bookmarks->GetColumnText(1), "Title");

    // The user asks: cancelled again, the page stays locked; with the password it opens.
    const size_t notesPage = PageOf(book, "Notes");
    book->SetSelection(notesPage);
    auto* notes = dynamic_cast<CNotesView*>(book->GetPage(notesPage));
    ASSERT_TRUE(notes);
    ASSERT_TRUE(ClickNoteLink(notes->List()));
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    EXPECT_FALSE(notes->m_loaded);
    EXPECT_FALSE(EmptyNoteLinkRect(notes->List()).IsEmpty());
    ui.passwords = {wxString("secret")};
    ASSERT_TRUE(ClickNoteLink(notes->List()));
    EXPECT_EQ(ui.passwordPrompts.size(), 3u);
    ASSERT_TRUE(notes->m_loaded);
    EXPECT_GT(notes->List()->GetItemCount(), 0);
    EXPECT_TRUE(EmptyNoteLinkRect(notes->List()).IsEmpty());

    // Unlocked for the backup: the other pages open without asking.
    const size_t messagesPage = PageOf(book, "Messages");
    book->SetSelection(messagesPage);
    EXPECT_TRUE(dynamic_cast<PanelBase*>(book->GetPage(messagesPage))->m_loaded);
    EXPECT_EQ(ui.passwordPrompts.size(), 3u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

// An iOS 3 backup whose password was not given at load lists no files: its pages say it is
// locked (not that it lacks their databases), and the link loads it again with the password.
TEST_F(FrameTest, AnIos3BackupLockedAtLoadIsLoadedAgainFromItsPages) {
    RecordingUi ui;  // no password: the load's prompt is cancelled
    WriteBackup(EncryptedOldSample().spec, "old");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    ASSERT_EQ(ui.passwordPrompts.size(), 1u);
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    ASSERT_TRUE(Data(backupNode) && Data(backupNode)->m_backup);
    ASSERT_TRUE(Data(backupNode)->m_backup->IsLocked());
    Tree()->SelectItem(Child(backupNode, "User Information Manager"));

    CInfoBrowser* book = m_frame->m_infoBrowser;
    const size_t contactsPage = PageOf(book, "Contacts");
    ASSERT_LT(contactsPage, book->GetPageCount());
    book->SetSelection(contactsPage);
    wxWindow* list = NotedList(book->GetPage(contactsPage));
    ASSERT_TRUE(list);
    EXPECT_TRUE(EmptyNoteOf(list).StartsWith("This backup is encrypted. Enter the backup password to show its "))
        << EmptyNoteOf(list);
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);

    ui.passwords = {wxString("morvath")};
    ASSERT_TRUE(ClickNoteLink(list));
    Settle(10);
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    const wxTreeItemId reloaded = FirstBackupNode();
    ASSERT_TRUE(reloaded.IsOk() && Data(reloaded) && Data(reloaded)->m_backup);
    EXPECT_FALSE(Data(reloaded)->m_backup->IsLocked());
    EXPECT_FALSE(Data(reloaded)->m_backup->m_files.empty());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

// The media pages, the file browser and the summary of a locked iOS 3 backup say it is locked
// (never that it is empty), each with the same link that loads it again with the password.
TEST_F(FrameTest, EveryPageOfALockedIos3BackupSaysItIsLocked) {
    RecordingUi ui;
    WriteBackup(EncryptedOldSample().spec, "old");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    ASSERT_EQ(ui.passwordPrompts.size(), 1u);
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk() && Data(backupNode) && Data(backupNode)->m_backup);

    Tree()->SelectItem(backupNode);
    const wxString summary = m_frame->m_backupSummaryHtml->ToText();
    EXPECT_NE(summary.Find("password protected"), wxNOT_FOUND) << summary;
    EXPECT_NE(summary.Find("Enter password..."), wxNOT_FOUND) << summary;
    EXPECT_EQ(summary.Find("0 Files"), wxNOT_FOUND) << summary;

    Tree()->SelectItem(Child(backupNode, "Multimedia File Manager"));
    CMediaBrowser* media = m_frame->m_mediaBrowser;
    for (const wxString title : {"Camera Roll", "Other Multimedia files"}) {
        media->SetSelection(PageOf(media, title));
        Settle(5);
        wxWindow* list = NotedList(media->GetPage(PageOf(media, title)));
        ASSERT_TRUE(list) << title;
        EXPECT_TRUE(EmptyNoteOf(list).StartsWith("This backup is encrypted. Enter the backup password to show its "))
            << title << ": " << EmptyNoteOf(list);
        EXPECT_FALSE(EmptyNoteLinkRect(list).IsEmpty()) << title;
    }
    for (const wxString group : {"System Files", "User App Files"}) {
        Tree()->SelectItem(Child(backupNode, group));
        Settle(5);
        wxWindow* list = m_frame->m_sysBrowser->FindWindow(1037);
        ASSERT_TRUE(list);
        EXPECT_TRUE(EmptyNoteOf(list).StartsWith("This backup is encrypted. Enter the backup password to show its "))
            << group << ": " << EmptyNoteOf(list);
        EXPECT_FALSE(EmptyNoteLinkRect(list).IsEmpty()) << group;
    }
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    // The summary's link loads it again with the password.
    ui.passwords = {wxString("morvath")};
    Tree()->SelectItem(FirstBackupNode());
    wxHtmlLinkEvent click(m_frame->m_backupSummaryHtml->GetId(), wxHtmlLinkInfo("password"));
    click.SetEventObject(m_frame->m_backupSummaryHtml);
    m_frame->m_backupSummaryHtml->GetEventHandler()->ProcessEvent(click);
    Settle(10);
    EXPECT_EQ(ui.passwordPrompts.size(), 2u);
    const wxTreeItemId reloaded = FirstBackupNode();
    ASSERT_TRUE(reloaded.IsOk() && Data(reloaded) && Data(reloaded)->m_backup);
    EXPECT_FALSE(Data(reloaded)->m_backup->IsLocked());
}

// A file of an encrypted iOS 9 backup selected before its password was asked: Cancel at the
// prompt leaves the preview saying the backup is locked, and the next selection asks no more.
TEST_F(FrameTest, APreviewOfALockedBackupSaysItIsLocked) {
    RecordingUi ui;
    BackupFixtureSpec spec = SampleViewsSpec(BackupLayout::Mbdb, "9.3.5");
    spec.password = "secret";
    WriteBackup(spec, "locked");
    Build();
    m_frame->Show();
    m_frame->InitAfterShow();
    const wxTreeItemId backupNode = FirstBackupNode();
    ASSERT_TRUE(backupNode.IsOk());
    Tree()->SelectItem(Child(backupNode, "Multimedia File Manager"));
    CMediaBrowser* media = m_frame->m_mediaBrowser;
    const size_t page = PageOf(media, "Other Multimedia files");
    media->SetSelection(page);
    Settle(5);
    auto* others = dynamic_cast<COthersView*>(media->GetPage(page));
    ASSERT_TRUE(others);
    ASSERT_GE(others->List()->GetItemCount(), 2);
    auto* html = FindChildOf<wxHtmlWindow>(others);
    ASSERT_TRUE(html);
    for (long row : {0L, 1L}) {
        for (long i = 0; i < others->List()->GetItemCount(); ++i)
            others->List()->SetItemState(i, i == row ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        others->m_previewDirty = true;
        wxTimerEvent tick(others->m_previewTimer);
        others->ShowPreview(tick);
        EXPECT_NE(html->ToText().Find("This backup is encrypted. Enter the backup password to show this file."),
                  wxNOT_FOUND)
            << row << ": " << html->ToText();
        EXPECT_NE(html->ToText().Find("Enter password..."), wxNOT_FOUND) << html->ToText();
    }
    EXPECT_EQ(ui.passwordPrompts.size(), 1u);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
}

}  // namespace
