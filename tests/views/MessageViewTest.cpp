// The messages page on a sample backup of each sms.db generation: the list, the timer's load of
// the selected conversation, the links of the rendered messages and the message viewer.

#include "views/MessageView.h"

#include "backup/BackupRecords.h"
#include "platform/ShellOpen.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MessagesBackup.h"
#include "tests/support/MessagesFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"
#include "tests/views/SmsTesting.h"
#include "tests/views/ViewTesting.h"
#include "views/ConversationList.h"
#include "views/MsgViewer.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>

using namespace testing_support;

namespace {

const wxString kSmsKey = "HomeDomain/Library/SMS/sms.db";

class MessageViewTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "messages");
        m_view = new CMessageView(m_frame);
        m_frame->Show();
    }
    void TearDown() override {
        m_view->PanelBase::Close();
        m_frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    void OpenSample(int version) {
        m_backup = WriteMessagesBackup(m_dir / "backup", version);
        ASSERT_TRUE(m_backup);
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", kSmsKey));
    }
    // Selects exactly these rows and lets the timer's work run.
    void Select(std::initializer_list<long> rows) {
        CCommonSortListCtrl* list = m_view->ChatList();
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        m_view->LoadSelectedConversation();
    }
    std::vector<wxString> Displays() const {
        std::vector<wxString> texts;
        for (long row = 0; row < m_view->ChatList()->GetItemCount(); ++row)
            texts.push_back(m_view->ChatList()->GetCellText(row, 0));
        return texts;
    }
    void ClickLink(const wxString& href) {
        wxHtmlLinkEvent event(m_view->MessageList()->GetId(), wxHtmlLinkInfo(href));
        event.SetEventObject(m_view->MessageList());
        m_view->MessageList()->GetEventHandler()->ProcessEvent(event);
    }

    TempDir m_dir;
    wxFrame* m_frame = nullptr;
    CMessageView* m_view = nullptr;
    std::unique_ptr<CBackupDeviceInfo> m_backup;
    RecordingOpener m_opener;
};

using sms_testing::Between;

}  // namespace

// Every generation lists its conversations, with a group and a picture, and renders them.
TEST_P(MessageViewTest, ListsAndRendersEveryGeneration) {
    RecordingUi ui;
    OpenSample(GetParam());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_TRUE(m_view->m_loaded);
    const std::vector<wxString> displays = Displays();
    ASSERT_GE(displays.size(), 3u);
    EXPECT_EQ(displays[0], "Ben Carter[+447700900456]");
    EXPECT_NE(std::find(displays.begin(), displays.end(), GroupConversationLabel()), displays.end());
    for (long row = 0; row < m_view->ChatList()->GetItemCount(); ++row) {
        const int image = m_view->ChatList()->GetItemImageIndex(row);
        EXPECT_TRUE(image == 6 || image == 7) << row;
        EXPECT_GT(wxAtoi(m_view->ChatList()->GetCellText(row, 1)), 0) << row;
    }

    wxSimpleHtmlListBox* messages = m_view->MessageList();
    bool picture = false;
    for (long row = 0; row < m_view->ChatList()->GetItemCount(); ++row) {
        Select({row});
        EXPECT_EQ(messages->GetCount(), unsigned(wxAtoi(m_view->ChatList()->GetCellText(row, 1)))) << row;
        EXPECT_EQ(m_view->MessageIds().size(), messages->GetCount());
        for (unsigned i = 0; i < messages->GetCount(); ++i) picture |= messages->GetString(i).Contains("<img ");
    }
    EXPECT_TRUE(picture);

    // Two conversations selected: nothing is shown.
    Select({0, 1});
    EXPECT_EQ(messages->GetCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, MessageViewTest, testing::Values(3, 5, 9, 12));

class MessageViewLinks : public MessageViewTest {
protected:
    // Opens a backup whose one conversation is one message: an attachment alone, the file the
    // backup keeps for it at "Library/SMS/Attachments/" + path.
    void OpenWithAttachment(const std::string& path, const std::string& type, const std::string& bytes) {
        testing_support::SmsDbBuilder sms(9);
        const int64_t handle = sms.AddHandle("+447700900456");
        const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
        sms.AddAttachment(sms.AddMessage({chat, handle, "\xef\xbf\xbc", 500000000}),
                          "~/Library/SMS/Attachments/" + path, type);
        BackupFixtureSpec spec = SampleSpec(BackupLayout::Mbdb);
        spec.files.push_back({"MediaDomain", "Library/SMS/Attachments/" + path, bytes});
        for (auto& file : spec.files)
            if (file.path == "Library/SMS/sms.db") file.content = sms.Bytes();
        ASSERT_TRUE(WriteBackupFixture(m_dir / "attachment", spec));
        m_backup = LoadBackupFolder(m_dir / "attachment");
        ASSERT_TRUE(m_backup);
        ASSERT_TRUE(m_view->Open(m_backup.get(), "", kSmsKey));
    }
};

TEST_F(MessageViewLinks, OnlyThisRendersCopiesAndTheFullPictureOpen) {
    OpenSample(12);
    Select({0});
    wxString imageLink;
    for (unsigned i = 0; i < m_view->MessageList()->GetCount(); ++i) {
        const wxString link = Between(m_view->MessageList()->GetString(i), "<a href=\"", "\"");
        if (link.StartsWith("image:")) imageLink = link;
    }
    ASSERT_FALSE(imageLink.empty());
    ClickLink(imageLink);
    ASSERT_EQ(m_opener.files.size(), 1u);
    EXPECT_EQ(ReadBytes(m_opener.files[0]),
              ReadBytes(m_backup->m_files[size_t(m_backup->FindEntry(kSamplePictureKey))]->DataPath()));

    // Links that name nothing this render copied open nothing.
    for (const char* link : {"file:///etc/passwd", "image:99999:1", "javascript:alert(1)", "/usr/bin/xterm"})
        ClickLink(link);
    EXPECT_EQ(m_opener.files.size(), 1u);
    EXPECT_TRUE(m_opener.urls.empty());
    ClickLink("https://example.com/");
    EXPECT_EQ(m_opener.urls, std::vector<wxString>{"https://example.com/"});

    // The picture without a preview links its own copy.
    Select({1});
    const wxString own = Between(m_view->MessageList()->GetString(0), "<a href=\"", "\"");
    ASSERT_TRUE(own.StartsWith("file://")) << own;
    ClickLink(own);
    ASSERT_EQ(m_opener.files.size(), 2u);
    EXPECT_EQ(FileUrl(m_opener.files[1]), own);
}

TEST_F(MessageViewLinks, SearchFiltersTheListAndTheConversation) {
    OpenSample(9);
    ASSERT_TRUE(m_view->Reload(m_backup.get(), "lunch"));
    EXPECT_EQ(m_view->SearchControl()->GetValue(), "lunch");
    EXPECT_EQ(Displays(), std::vector<wxString>{"Ben Carter[+447700900456]"});
    Select({0});
    EXPECT_EQ(m_view->MessageList()->GetCount(), 1u);  // only the message that matched
    ASSERT_TRUE(m_view->Reload(m_backup.get(), "Carter"));
    Select({0});
    EXPECT_EQ(m_view->MessageList()->GetCount(), 4u);  // the display text matched: all of them
    ASSERT_TRUE(m_view->Reload(m_backup.get(), "nothing like this"));
    EXPECT_TRUE(Displays().empty());
}

TEST_F(MessageViewLinks, TheViewerShowsTheSelectedMessage) {
    OpenSample(9);
    Select({2});  // the group
    ASSERT_GT(m_view->MessageList()->GetCount(), 0u);
    m_view->MessageList()->SetSelection(0);
    wxString shownPage;
    wxTheApp->CallAfter([&] {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* viewer = dynamic_cast<CMsgViewer*>(window)) {
                shownPage = viewer->m_htmlWindow->ToText();
                EXPECT_EQ(viewer->GetTitle(), "Message Viewer");
                viewer->EndModal(wxID_OK);
            }
        }
    });
    wxCommandEvent open(wxEVT_TOOL, wxID_OPEN);
    m_view->GetEventHandler()->ProcessEvent(open);
    EXPECT_TRUE(shownPage.Contains("Me too, 8pm?")) << shownPage;
}

// An attachment whose type could run as a program opens only when the user says so.
TEST_F(MessageViewLinks, AProgramLikeAttachmentOpensOnlyWhenTheUserSaysSo) {
    OpenWithAttachment("cc/03/G3/run.desktop", "application/x-desktop", "[Desktop Entry]\n");
    Select({0});
    ASSERT_EQ(m_view->MessageList()->GetCount(), 1u);
    const wxString link = Between(m_view->MessageList()->GetString(0), "<a href=\"", "\"");
    ASSERT_TRUE(link.StartsWith("file://")) << link;
    RecordingUi ui;
    ui.answers = {wxNO, wxYES};
    ClickLink(link);
    EXPECT_TRUE(m_opener.files.empty());
    ClickLink(link);
    ASSERT_EQ(m_opener.files.size(), 1u);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ReadBytes(m_opener.files[0]), "[Desktop Entry]\n");
}

namespace {

// Everything the toolkit logs while it lives, where the program's log would show it in a box.
class LogRecorder : public wxLog {
public:
    LogRecorder() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> texts;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { texts.push_back(text); }

private:
    wxLog* m_previous;
};

}  // namespace

// A HEIC picture, which the toolkit's image handlers can't read, shows as its name: the list
// logs nothing, which the program would show in a box at every drawing of the message.
TEST_F(MessageViewLinks, APictureThePageCantShowIsItsNameAndNothingIsLogged) {
    ASSERT_TRUE(MakeHeic(64, 48, m_dir / "IMG_0066.HEIC"));
    OpenWithAttachment("dd/04/G4/IMG_0066.HEIC", "image/heic", ReadBytes(m_dir / "IMG_0066.HEIC"));
    LogRecorder log;
    Select({0});
    ASSERT_EQ(m_view->MessageList()->GetCount(), 1u);
    m_view->MessageList()->SetSelection(0);  // laid out and drawn as the user sees it
    m_view->MessageList()->Refresh();
    m_view->MessageList()->Update();
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(log.texts.empty()) << log.texts[0];
    const wxString item = m_view->MessageList()->GetString(0);
    EXPECT_TRUE(item.Contains("\">IMG_0066.HEIC</a>")) << item;
    EXPECT_FALSE(item.Contains("<img")) << item;
}

TEST(MessageViewTools, WithoutABackupTheToolsSharedWithTheMainWindowAreOffAndStayInThePage) {
    testing_support::ExpectSharedToolsStayInPanel([](wxWindow* frame) { return new CMessageView(frame); });
}
