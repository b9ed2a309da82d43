#pragma once
// The message import's choice: the chats of another backup, the messages of the selected chat and
// the attachments of the selected message in three check lists, kept in step with the isChecked
// flags of the source model, with counts and a preview of the selected attachment. OK writes the
// last states into the model; nothing else of the model changes.

#include "forms/DialogSMS.h"

#include <wx/gdicmn.h>
#include <wx/menu.h>

#include <functional>

class CSMSDb;

// The size an image of width × height is shown at: within 180 × 135 (landscape) or 135 × 180.
wxSize PreviewDisplaySize(int32_t width, int32_t height);

class CMessageSelectDialog : public DialogSMS {
public:
    CMessageSelectDialog(wxWindow* parent, CSMSDb* source);
    ~CMessageSelectDialog() override;

    // The model takes the states the lists show (OK's work, without closing).
    void WriteBackChecks();

    void SyncChatChecks();
    void SyncMessageChecks(int32_t chat);
    void SyncAttachmentChecks(int32_t chat, int32_t message);
    void SetSelectedChatsChecked(bool state);
    void SetSelectedMessagesChecked(bool state);
    void SetSelectedAttachmentsChecked(bool state);
    void ClearPreview();
    void UpdateCheckCounts();
    // A context menu's command (2030 to 2040).
    void OnListMenu(int id);

    // For tests and their look at the window.
    CCommonCheckSortListCtrl* ChatList() const { return m_chatList; }
    CCommonCheckSortListCtrl* MessageList() const { return m_messageList; }
    CCommonCheckSortListCtrl* AttachmentList() const { return m_attachmentList; }
    wxString StatusText() const { return m_staticStatus->GetLabel(); }
    const wxString& PreviewPage() const { return m_previewPage; }
    int32_t CurrentChat() const { return m_currentChat; }
    int32_t CurrentMessage() const { return m_currentMessage; }

    // How a context menu is shown: the chosen command's id, or wxID_NONE when it was dismissed.
    // Tests install their own and get the previous one back.
    using MenuChooser = std::function<int(wxWindow* list, wxMenu& menu, const wxPoint& at)>;
    static MenuChooser SetMenuChooser(MenuChooser chooser);

protected:
    void OnChatSelected(wxListEvent& event) override;
    void OnChatListRightDown(wxMouseEvent& event) override;
    void OnMessageSelected(wxListEvent& event) override;
    void OnMessageListRightDown(wxMouseEvent& event) override;
    void OnAttachmentSelected(wxListEvent& event) override;
    void OnAttachmentListRightDown(wxMouseEvent& event) override;
    void OnPreviewLinkClicked(wxHtmlLinkEvent& event) override;
    void OnHelp(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

    void OnChatCheckChanged(wxCommandEvent& event);
    void OnMessageCheckChanged(wxCommandEvent& event);
    void OnAttachmentCheckChanged(wxCommandEvent& event);
    void OnFocusedListCommand(wxCommandEvent& event);

private:
    void ListMessages(long row);
    void ListAttachments(long row);
    void ShowMenu(CCommonCheckSortListCtrl* list, const wxMouseEvent& event,
                  std::initializer_list<std::pair<int, const char*>> items);
    void SetNotifications(bool on);
    // The message and attachment rows shown take their records' states.
    void ShowModelChecks();

    CSMSDb* m_pSourceDb;  // borrowed
    int32_t m_currentChat = -1;
    int32_t m_currentMessage = -1;
    int32_t m_currentAttachment = -1;
    wxString m_previewFile;  // the copy of the attachment last previewed
    wxString m_previewPage;  // the page the preview shows
};

// Shows the dialog modally; tests replace how (a script playing the user) and get the previous
// way back.
using MessageSelectRunner = std::function<int(CMessageSelectDialog& dialog)>;
MessageSelectRunner SetMessageSelectRunner(MessageSelectRunner runner);
int RunMessageSelectDialog(CMessageSelectDialog& dialog);
