// The message selection dialog on a real window: counts, check states kept in step across the
// three lists and the model, context menu commands, and the attachment preview.

#include "tools/MessageSelectDialog.h"

#include "tests/support/MessagesFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/WindowDriving.h"
#include "tests/tools/SmsModelTesting.h"
#include "tools/SmsDb.h"

#include <gtest/gtest.h>
#include <wx/app.h>

using namespace testing_support;

namespace {

// The two counts are optional, so a plain message has no attachments. Message("one", true, 2, 1)
// yields f0.jpg checked and f1.jpg unchecked. The message's own check is set apart from those of
// its attachments, so a checked message may start with unchecked ones.
SmsMessage Message(const std::string& text, bool checked, int attachments = 0, int checkedAttachments = 0) {
    SmsMessage message;
    message.text = text;
    message.isChecked = checked;
    // One date for all messages, so it can't tell rows apart; the tests rely on row n of the
    // message list being messages[n] of the chat.
    message.date = 1473670800000;
    for (int i = 0; i < attachments; ++i) {
        SmsAttachment attachment;
        attachment.filename = "/var/mobile/Library/SMS/Attachments/f" + std::to_string(i) + ".jpg";
        attachment.mime_type = "image/jpeg";
        // 1024 bytes read as "1.0 kB" in the status line, so the expected size there is simply the
        // number of attachments.
        attachment.total_bytes = 1024;
        attachment.isChecked = i < checkedAttachments;
        message.attachments.Add(attachment);
    }
    return message;
}

// Ten messages in two chats, three of them checked; four attachments of 1 kB, one checked.
void FillModel(CSMSDb& model) {
    // This chat is row 0: six messages, two checked, with three attachments. The second chat is
    // row 1: four messages, one checked, with one unchecked attachment. The expected counts in the
    // tests come from this split, so a message added here changes nearly all of them.
    SmsChat first;
    first.guid = "SMS;-;+1";
    first.chat_identifier = "+1";
    first.service_name = "SMS";
    first.messages.Add(Message("one", true, 2, 1));
    first.messages.Add(Message("two", true, 1));
    for (int i = 0; i < 4; ++i) first.messages.Add(Message("more", false));
    SmsChat second;
    second.guid = "iMessage;-;a@b";
    second.chat_identifier = "a@b";
    second.service_name = "iMessage";
    second.messages.Add(Message("three", true, 1));
    for (int i = 0; i < 3; ++i) second.messages.Add(Message("rest", false));
    model.AddChat(first, false);
    model.AddChat(second, false);
}

// The dialog works on m_model through a pointer. TearDown deletes it before the members are
// destroyed, so the model outlives the dialog.
class SelectDialog : public testing::Test {
protected:
    void SetUp() override {
        FillModel(m_model);
        m_dialog = new CMessageSelectDialog(nullptr, &m_model);
        m_dialog->Show();
        Settle();
    }
    void TearDown() override {
        // At once: a dialog left to the idle time would save its geometry after the test
        // folders are gone.
        delete m_dialog;
    }
    // Changing the state from code makes the list send its selection events, as a click would.
    // Settle() lets the dialog react, so the dependent lists are filled when this returns.
    void Select(CCommonCheckSortListCtrl* list, long row) {
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        Settle();
    }
    // A row's check changed as a press on its icon changes it: the list reports it.
    void Toggle(CCommonCheckSortListCtrl* list, long row) {
        list->ToggleItemCheck(row);
        // Delivers the events queued by the toggle. Without it the assertions that follow could
        // still see the other lists and the status as they were before.
        wxTheApp->ProcessPendingEvents();
    }

    RecordingUi m_ui;
    CSMSDb m_model;
    CMessageSelectDialog* m_dialog = nullptr;
};

}  // namespace

// The counts must come from the model: they cover both chats although no chat is selected and the
// message list is still empty. The single checked attachment belongs to "one"; the checked
// messages "two" and "three" don't check theirs on opening.
TEST_F(SelectDialog, TheStatusCountsWhatIsChecked) {
    EXPECT_EQ(m_dialog->StatusText(), "3 of 10 messages, 1 (1.0 kB) of 4 (4.0 kB) attachment checked");
    EXPECT_EQ(m_dialog->ChatList()->GetItemCount(), 2);
    EXPECT_EQ(m_dialog->ChatList()->GetCellText(0, 0), "+1");
    EXPECT_EQ(m_dialog->ChatList()->GetCellText(0, 2), "6");
    EXPECT_EQ(m_dialog->ChatList()->GetCellText(1, 3), "iMessage");
    EXPECT_EQ(m_dialog->MessageList()->GetItemCount(), 0);  // until a chat is selected
    EXPECT_EQ(m_dialog->GetName(), "MessageSelect");
    EXPECT_EQ(m_dialog->GetTitle(), "Import Messages");
}

// Follows one check downwards to the attachments and upwards to the chat. A chat is on while at
// least one of its messages is.
TEST_F(SelectDialog, AMessagesCheckReachesItsChatItsAttachmentsAndTheCounts) {
    Select(m_dialog->ChatList(), 0);
    ASSERT_EQ(m_dialog->CurrentChat(), 0);
    ASSERT_EQ(m_dialog->MessageList()->GetItemCount(), 6);
    ASSERT_EQ(m_dialog->CurrentMessage(), 0);  // the first row is selected with its attachments
    ASSERT_EQ(m_dialog->AttachmentList()->GetItemCount(), 2);

    Toggle(m_dialog->MessageList(), 0);  // "one" off: its attachments follow
    // The model is read without a call of WriteBackChecks, so a message's toggle has to reach it
    // at once.
    EXPECT_FALSE(m_model.m_chats[0].messages[0].isChecked);
    EXPECT_TRUE(m_dialog->AttachmentList()->IsNoneChecked());
    EXPECT_FALSE(m_model.m_chats[0].messages[0].attachments[0].isChecked);
    EXPECT_TRUE(m_dialog->ChatList()->IsItemChecked(0));  // "two" is still checked
    EXPECT_EQ(m_dialog->StatusText(), "2 of 10 messages, 0 (0 bytes) of 4 (4.0 kB) attachment checked");

    Toggle(m_dialog->MessageList(), 1);  // the last checked message: the chat goes off
    EXPECT_FALSE(m_dialog->ChatList()->IsItemChecked(0));
    EXPECT_FALSE(m_model.m_chats[0].isChecked);
    // Row 3 is a "more" message without attachments, so only the message count rises: 3 - 1 - 1 +
    // 1 = 2, and the attachments stay at 0.
    Toggle(m_dialog->MessageList(), 3);  // any message on: the chat is on again
    EXPECT_TRUE(m_dialog->ChatList()->IsItemChecked(0));
    EXPECT_TRUE(m_model.m_chats[0].isChecked);
    EXPECT_EQ(m_dialog->StatusText(), "2 of 10 messages, 0 (0 bytes) of 4 (4.0 kB) attachment checked");
}

TEST_F(SelectDialog, AChatsCheckChangesTheRowsOfThatChatOnly) {
    Select(m_dialog->ChatList(), 0);
    // Only "three" was checked in this chat, so 3 messages become 2. Its attachment was already
    // off, which leaves the attachment count at 1.
    Toggle(m_dialog->ChatList(), 1);  // the other chat, whose messages are not shown
    EXPECT_FALSE(m_model.m_chats[1].isChecked);
    EXPECT_FALSE(m_model.m_chats[1].messages[0].isChecked);
    EXPECT_TRUE(m_dialog->MessageList()->IsItemChecked(0));
    EXPECT_TRUE(m_model.m_chats[0].messages[0].isChecked);
    EXPECT_EQ(m_dialog->StatusText(), "2 of 10 messages, 1 (1.0 kB) of 4 (4.0 kB) attachment checked");

    Toggle(m_dialog->ChatList(), 0);  // the shown chat: its rows follow
    EXPECT_TRUE(m_dialog->MessageList()->IsNoneChecked());
    EXPECT_TRUE(m_dialog->AttachmentList()->IsNoneChecked());
    EXPECT_EQ(m_dialog->StatusText(), "0 of 10 messages, 0 (0 bytes) of 4 (4.0 kB) attachment checked");
    // The rows' checks are written back before the model is read. The test therefore doesn't
    // promise that toggling the shown chat updates its messages in the model without this call.
    m_dialog->WriteBackChecks();
    EXPECT_FALSE(m_model.m_chats[0].messages[1].isChecked);
}

TEST_F(SelectDialog, MenuCommandsCheckRowsAndEveryAttachment) {
    // Nothing selected in the empty attachment list: checking the selection changes nothing.
    m_dialog->OnListMenu(2037);
    EXPECT_EQ(m_dialog->StatusText(), "3 of 10 messages, 1 (1.0 kB) of 4 (4.0 kB) attachment checked");

    Select(m_dialog->ChatList(), 0);
    m_dialog->OnListMenu(2039);  // every attachment of the backup
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(m_dialog->AttachmentList()->IsNoneChecked());
    // This chat isn't the one shown, so the command has to work on the whole model and not just on
    // the visible rows.
    EXPECT_TRUE(m_model.m_chats[1].messages[0].attachments[0].isChecked);
    // Attachments go from 1 to 4 while messages stay at 3: checking an attachment doesn't check
    // its message.
    EXPECT_EQ(m_dialog->StatusText(), "3 of 10 messages, 4 (4.0 kB) of 4 (4.0 kB) attachment checked");
    Select(m_dialog->ChatList(), 1);
    EXPECT_TRUE(m_dialog->AttachmentList()->IsItemChecked(0));

    // The order matters, as the second command acts on the selected rows only. Of this chat just
    // "three" was checked, so 3 messages become 2, and its attachment goes with it, 4 to 3.
    m_dialog->OnListMenu(2033);  // select every message, then uncheck them
    m_dialog->OnListMenu(2035);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(m_dialog->MessageList()->IsNoneChecked());
    EXPECT_FALSE(m_model.m_chats[1].isChecked);
    EXPECT_EQ(m_dialog->StatusText(), "2 of 10 messages, 3 (3.0 kB) of 4 (4.0 kB) attachment checked");

    // A menu shown and dismissed only counts again.
    const auto previous = CMessageSelectDialog::SetMenuChooser([](wxWindow*, wxMenu& menu, const wxPoint&) {
        EXPECT_EQ(menu.GetMenuItemCount(), 4u);
        // Stands for a menu closed without a choice. The chooser replaces the real popup, which
        // would wait for a user.
        return int(wxID_NONE);
    });
    SendMouse(m_dialog->ChatList(), wxEVT_RIGHT_DOWN, wxPoint(5, 5));
    // The chooser is shared by the whole class, so it is put back or later tests would get this
    // one.
    CMessageSelectDialog::SetMenuChooser(previous);
}

TEST(PreviewSize, TheBoxKeepsTheShape) {
    // The box is 180 by 180. 360x135 is halved to 180x67.5 and the fraction dropped. 100x400 gives
    // 44x179, one below the exact 45x180, and the preview test below expects the same figures, so
    // other rounding breaks both. 100x80 and 135x180 fit already and are not enlarged.
    const struct {
        int w, h, shownW, shownH;
    } cases[] = {{360, 135, 180, 67}, {1000, 500, 180, 90}, {100, 400, 44, 179}, {100, 80, 100, 80}, {135, 180, 135, 180}};
    for (const auto& c : cases) {
        const wxSize shown = PreviewDisplaySize(c.w, c.h);
        EXPECT_EQ(shown, wxSize(c.shownW, c.shownH)) << c.w << "x" << c.h;
    }
}

TEST(PreviewSize, ThePreviewShowsTheAttachmentFromItsBackup) {
    // A message of a real backup with three pictures, a sound and a file that claims to be one.
    SmsDbBuilder sms(9);
    const int64_t ben = sms.AddHandle("+447700900456");
    const int64_t picture =
        sms.AddMessage({sms.AddChat(45, "+447700900456", "SMS", {ben}), ben, "pictures", sms.StoredDate(1473670800)});
    // The order is the row order in the attachment list: pictures in rows 0 to 2, the sound in 3,
    // the broken file in 4.
    const char* const names[] = {"wide.png", "tall.png", "small.png", "voice.caf", "broken.jpg"};
    // Only voice.caf gets an audio type. broken.jpg is declared an image like the others, so
    // nothing but its content gives it away.
    for (const char* name : names)
        sms.AddAttachment(picture, std::string("~/Library/SMS/Attachments/p/") + name,
                          std::string(name) == "voice.caf" ? "audio/x-caf" : "image/png");
    // Declared before the backup and deleted after it, so the folder exists as long as the preview
    // may read from it.
    TempDir dir;
    RecordingUi ui;
    // The database names the files with a leading "~/", the backup stores them in MediaDomain
    // without it; the preview works only if the two are matched.
    auto backup = sms_model_testing::SmsBackup(
        dir / "backup", 9, sms.Bytes(),
        {sms_model_testing::MediaFile("Library/SMS/Attachments/p/wide.png", PngBytes(1000, 500, 200, 40, 40)),
         sms_model_testing::MediaFile("Library/SMS/Attachments/p/tall.png", PngBytes(100, 400, 40, 200, 40)),
         sms_model_testing::MediaFile("Library/SMS/Attachments/p/small.png", PngBytes(100, 80, 40, 40, 200)),
         sms_model_testing::MediaFile("Library/SMS/Attachments/p/voice.caf", "caff"),
         sms_model_testing::MediaFile("Library/SMS/Attachments/p/broken.jpg", "not a picture")});
    ASSERT_TRUE(backup);
    CSMSDb model;
    ASSERT_EQ(model.Load(backup.get(), nullptr), 0);
    CMessageSelectDialog* dialog = new CMessageSelectDialog(nullptr, &model);
    dialog->Show();
    // Selecting the chat also selects its first message, which fills the attachment list.
    dialog->ChatList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    CCommonCheckSortListCtrl* files = dialog->AttachmentList();
    ASSERT_EQ(files->GetItemCount(), 5);
    const struct {
        long row;
        const char* width;
        const char* height;
    } shown[] = {{0, "180", "90"}, {1, "44", "179"}, {2, "100", "80"}};
    for (const auto& c : shown) {
        files->SetItemState(c.row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        Settle();
        const wxString page = dialog->PreviewPage();
        // The text compared ends at the opening quote of src, so the picture's path isn't fixed by
        // the test.
        EXPECT_TRUE(page.Contains(wxString("<img width=\"") + c.width + "\" height=\"" + c.height + "\" src=\""))
            << c.row << ": " << page;
    }
    files->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    EXPECT_TRUE(dialog->PreviewPage().Contains("This is an audio/video file")) << dialog->PreviewPage();
    EXPECT_TRUE(dialog->PreviewPage().Contains("MediaFile.png"));
    // Has to come before the broken file is selected: it shows that the pictures and the sound
    // raised no message.
    EXPECT_TRUE(ui.messages.empty());
    files->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Settle();
    // Exactly one message is expected, and the page of the sound shown before must give way to an
    // empty one.
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Invalid image file."});
    EXPECT_EQ(dialog->PreviewPage(), "<html><body></body></html>");
    delete dialog;
}
