/*
 * Lets the user tick which chats, messages and attachments of a loaded CSMSDb to take, and keeps
 * the answer in the isChecked flags of its records. The selected chat fills the message list, and
 * the selected message fills the attachment list and the preview. A row's item data is its
 * record's index, so sorting a list doesn't break the link. Ticks of shown rows are copied to the
 * records before a list is refilled and again on OK. Changes made by code run with the lists'
 * notifications off, so they don't come back as the user's own.
 */
#include "tools/MessageSelectDialog.h"

#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "backup/TypedStream.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"
#include "media/imageinfo/bounds.h"
#include "tools/SmsDb.h"

#include <wx/accel.h>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/persist/toplevel.h>

namespace {

// The order counts: ShowMenu accepts the range ChatSelectAll to AttachmentUncheckAll, and the
// accelerator handler is bound to the range FocusedSelectAll to FocusedUncheck. A new id must go
// inside the range that handles it.
enum MenuId {
    ChatSelectAll = 2030,
    ChatCheck = 2031,
    ChatUncheck = 2032,
    MessageSelectAll = 2033,
    MessageCheck = 2034,
    MessageUncheck = 2035,
    AttachmentSelectAll = 2036,
    AttachmentCheck = 2037,
    AttachmentUncheck = 2038,
    AttachmentCheckAll = 2039,
    AttachmentUncheckAll = 2040,
    FocusedSelectAll = 2041,
    FocusedCheck = 2042,
    FocusedUncheck = 2043,
};

const char* const kHelpUrl = "https://www.ostrelsoft.com/tolvane/merge-messages.html";
const char* const kPlayerUrl = "https://support.apple.com/downloads/quicktime";

wxString Text(const std::string& utf8) { return DeviceText(utf8.data(), utf8.size()); }

// Takes milliseconds since 1970; the invalid date gives an empty cell instead of a made-up time.
wxString DateText(int64_t ms) {
    if (ms == kInvalidSmsDate) return wxString();
    return wxDateTime(wxLongLong(ms)).Format(DateTimeFormat);
}

int DefaultChooser(wxWindow* list, wxMenu& menu, const wxPoint& at) {
    return list->GetPopupMenuSelectionFromUser(menu, at);
}

// One chooser for the whole program, held in a function static so that it exists at first use.
// SetMenuChooser replaces it through the returned reference.
CMessageSelectDialog::MenuChooser& Chooser() {
    static CMessageSelectDialog::MenuChooser chooser = &DefaultChooser;
    return chooser;
}

// The same pattern for showing the dialog: normally ShowModal, but replaceable, so that
// RunMessageSelectDialog can return an answer without a modal loop.
MessageSelectRunner& Runner() {
    static MessageSelectRunner runner = [](CMessageSelectDialog& dialog) { return dialog.ShowModal(); };
    return runner;
}

// Gathers the selected rows from top to bottom before the caller acts on them. The search starts
// at -1, ahead of the first row, and ends when GetNextItem returns -1.
std::vector<long> SelectedRows(const wxListCtrl& list) {
    std::vector<long> rows;
    for (long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list.GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    return rows;
}

// Changes the records only; rows on show must be brought in line by the caller, or a later
// synchronisation would write their old state back.
void CheckMessage(SmsMessage& message, bool state) {
    message.isChecked = state;
    message.attachments.ForEach([state](SmsAttachment& attachment) { attachment.isChecked = state; });
}

// Carries the state down through CheckMessage, so one call reaches the chat, its messages and
// their attachments, whether they are listed or not.
void CheckChat(SmsChat& chat, bool state) {
    chat.isChecked = state;
    chat.messages.ForEach([state](SmsMessage& message) { CheckMessage(message, state); });
}

// A row's record index, when it is one of the n records.
bool IndexOf(const wxListCtrl& list, long row, size_t n, size_t* index) {
    const wxUIntPtr data = list.GetItemData(row);
    // On false, *index is left as it was, so callers must test the result before using it.
    if (data >= n) return false;
    *index = size_t(data);
    return true;
}

}  // namespace

// Fits a picture into 180 by 135 when it is wider than high, else into 135 by 180, keeping its
// proportions. The larger of the two ratios decides: 1800 by 900 gives max(10, 6.67) = 10 and so
// 180 by 90; a square of 270 gives max(2, 1.5) = 2 and so 135 by 135. A picture that fits already
// keeps factor 1 and is not enlarged.
wxSize PreviewDisplaySize(int32_t width, int32_t height) {
    const float w = float(width);
    const float h = float(height);
    float factor = 1;
    if (width > height) {
        if (width > 180 || height > 135) factor = std::max(w / 180.0f, h / 135.0f);
    } else if (width > 135 || height > 180) {
        factor = std::max(w / 135.0f, h / 180.0f);
    }
    return wxSize(int(w / factor), int(h / factor));
}

// Returns the former chooser so that the caller can put it back; an empty one brings the normal
// popup menu back instead of leaving nothing to call.
CMessageSelectDialog::MenuChooser CMessageSelectDialog::SetMenuChooser(MenuChooser chooser) {
    MenuChooser previous = Chooser();
    Chooser() = chooser ? std::move(chooser) : MenuChooser(&DefaultChooser);
    return previous;
}

// Works like SetMenuChooser: the former runner is returned, and an empty one restores ShowModal.
MessageSelectRunner SetMessageSelectRunner(MessageSelectRunner runner) {
    MessageSelectRunner previous = Runner();
    Runner() = runner ? std::move(runner) : [](CMessageSelectDialog& dialog) { return dialog.ShowModal(); };
    return previous;
}

int RunMessageSelectDialog(CMessageSelectDialog& dialog) { return Runner()(dialog); }

CMessageSelectDialog::CMessageSelectDialog(wxWindow* parent, CSMSDb* source)
    : DialogSMS(parent, wxID_ANY, "Import Messages", wxDefaultPosition, wxSize(900, 560),
                wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxRESIZE_BORDER),
      m_pSourceDb(source) {
    SetName("MessageSelect");
    UseWindowGeometryStore();
    wxPersistentRegisterAndRestore(this, "MessageSelect");
    // Ctrl+A, Ctrl+C and Ctrl+U act on whichever list has the focus. Their ids differ from the
    // menu ids because the list isn't known until OnFocusedListCommand looks for it.
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'A', FocusedSelectAll},
                                 {wxACCEL_CTRL, 'C', FocusedCheck},
                                 {wxACCEL_CTRL, 'U', FocusedUncheck}};
    SetAcceleratorTable(wxAcceleratorTable(3, keys));

    // The lists send their check events to this dialog, and the bindings below tell them apart by
    // the list's id. The destructor undoes both.
    for (CCommonCheckSortListCtrl* list : {m_chatList, m_messageList, m_attachmentList}) list->m_notifyTarget = this;
    Bind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnChatCheckChanged, this, m_chatList->GetId());
    Bind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnMessageCheckChanged, this, m_messageList->GetId());
    Bind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnAttachmentCheckChanged, this, m_attachmentList->GetId());
    Bind(wxEVT_MENU, &CMessageSelectDialog::OnFocusedListCommand, this, FocusedSelectAll, FocusedUncheck);

    m_chatList->InsertColumn(0, "Identifier", wxLIST_FORMAT_LEFT, 150);
    m_chatList->InsertColumn(1, "Last", wxLIST_FORMAT_LEFT, 120);
    m_chatList->InsertColumn(2, "Count", wxLIST_FORMAT_RIGHT, 50);
    m_chatList->InsertColumn(3, "Type", wxLIST_FORMAT_LEFT, 50);
    m_chatList->AddDateColumn(1);
    m_chatList->AddNumericColumn(2);
    m_messageList->InsertColumn(0, "Time", wxLIST_FORMAT_LEFT, 132);
    m_messageList->InsertColumn(1, "Text", wxLIST_FORMAT_LEFT, 200);
    m_messageList->InsertColumn(2, "Attachment", wxLIST_FORMAT_RIGHT, 75);
    m_messageList->InsertColumn(3, _("Size"), wxLIST_FORMAT_RIGHT, 60);
    m_messageList->AddDateColumn(0);
    m_messageList->AddNumericColumn(2);
    m_messageList->AddSizeColumn(3);
    m_attachmentList->InsertColumn(0, _("Filename"), wxLIST_FORMAT_LEFT, 320);
    m_attachmentList->InsertColumn(1, _("Type"), wxLIST_FORMAT_LEFT, 120);
    m_attachmentList->InsertColumn(2, _("Size"), wxLIST_FORMAT_RIGHT, 60);
    m_attachmentList->AddSizeColumn(2);

    // Without a source the list stays empty. The index i is stored as the row's data, the link
    // back to m_chats that IndexOf reads once sorting has moved the rows.
    for (size_t i = 0; m_pSourceDb && i < m_pSourceDb->m_chats.size(); ++i) {
        const SmsChat& chat = m_pSourceDb->m_chats[i];
        const long row = m_chatList->InsertCheckItem(long(i), uint32_t(i), chat.isChecked, Text(chat.chat_identifier));
        m_chatList->SetItem(row, 1, DateText(chat.lastDate));
        m_chatList->SetItem(row, 2, wxString::Format("%ld", long(chat.messages.size())));
        m_chatList->SetItem(row, 3, Text(chat.service_name));
    }
    // -1 means that nothing is current. No chat is selected here, so the two lower lists stay
    // empty until the user picks one.
    m_currentChat = m_currentMessage = m_currentAttachment = -1;
    UpdateCheckCounts();
}

CMessageSelectDialog::~CMessageSelectDialog() {
    // The lists are child windows and outlive this destructor's body, as the base class destroys
    // them. Handlers and notify targets are therefore taken away first, so that no check event
    // reaches a dialog whose own part is already gone.
    Unbind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnChatCheckChanged, this, m_chatList->GetId());
    Unbind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnMessageCheckChanged, this, m_messageList->GetId());
    Unbind(EVT_CHECKLIST_CHANGED, &CMessageSelectDialog::OnAttachmentCheckChanged, this, m_attachmentList->GetId());
    Unbind(wxEVT_MENU, &CMessageSelectDialog::OnFocusedListCommand, this, FocusedSelectAll, FocusedUncheck);
    for (CCommonCheckSortListCtrl* list : {m_chatList, m_messageList, m_attachmentList}) list->m_notifyTarget = nullptr;
    m_previewFile.clear();
    // The geometry is saved on the destroy event, sent while the dialog is still whole.
    SendDestroyEvent();
    // Must follow the destroy event, which is what saves the geometry; flushed earlier, the store
    // would miss the last size and position.
    FlushWindowGeometryStore();
}

// A plain switch without a count. The SetSelected...Checked methods turn it on as they end, even
// when their caller had turned it off, so code that changes rows after them has to turn it off
// again, as ShowModelChecks does.
void CMessageSelectDialog::SetNotifications(bool on) {
    for (CCommonCheckSortListCtrl* list : {m_chatList, m_messageList, m_attachmentList}) list->m_notifyEnabled = on;
}

// --- synchronisation ---

void CMessageSelectDialog::SyncChatChecks() {
    for (long row = 0; row < m_chatList->GetItemCount(); ++row) {
        size_t chat = 0;
        if (IndexOf(*m_chatList, row, m_pSourceDb->m_chats.size(), &chat))
            m_pSourceDb->m_chats[chat].isChecked = m_chatList->IsItemChecked(row);
    }
}

// chat must be the one the message list was filled from, because the rows hold indexes into that
// chat's messages. With -1, when no chat is current, nothing is copied.
void CMessageSelectDialog::SyncMessageChecks(int32_t chat) {
    if (chat < 0 || size_t(chat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& record = m_pSourceDb->m_chats[size_t(chat)];
    for (long row = 0; row < m_messageList->GetItemCount(); ++row) {
        size_t message = 0;
        // An index beyond the chat's messages means that list and chat don't belong together. The
        // copying stops there instead of ticking the wrong messages; rows already copied keep
        // their new state.
        if (!IndexOf(*m_messageList, row, record.messages.size(), &message)) {
            ui::ShowMessage("ASSERT:" + Text(record.chat_identifier) + "\n" +
                            wxString::Format("%ld", long(m_messageList->GetItemData(row))));
            return;
        }
        record.messages[message].isChecked = m_messageList->IsItemChecked(row);
    }
}

// The attachment list belongs to one message of one chat, so both indexes must still be those it
// was filled for. ListMessages and ListAttachments therefore call this before they move to another
// record.
void CMessageSelectDialog::SyncAttachmentChecks(int32_t chat, int32_t message) {
    if (chat < 0 || message < 0 || size_t(chat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& chatRecord = m_pSourceDb->m_chats[size_t(chat)];
    if (size_t(message) >= chatRecord.messages.size()) return;
    SmsMessage& record = chatRecord.messages[size_t(message)];
    for (long row = 0; row < m_attachmentList->GetItemCount(); ++row) {
        size_t attachment = 0;
        if (IndexOf(*m_attachmentList, row, record.attachments.size(), &attachment))
            record.attachments[attachment].isChecked = m_attachmentList->IsItemChecked(row);
    }
}

// Copies just what is on show. Messages and attachments listed earlier were copied when their list
// was refilled, and bulk changes go to the records directly.
void CMessageSelectDialog::WriteBackChecks() {
    if (m_currentChat >= 0 && m_currentMessage >= 0) SyncAttachmentChecks(m_currentChat, m_currentMessage);
    SyncMessageChecks(m_currentChat);
    SyncChatChecks();
}

// The opposite direction of the Sync methods: the records win and the rows follow. It covers the
// message and attachment lists; the chat list is left alone.
void CMessageSelectDialog::ShowModelChecks() {
    if (m_currentChat < 0 || size_t(m_currentChat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& chat = m_pSourceDb->m_chats[size_t(m_currentChat)];
    // The message list's switch stands for the three, which SetNotifications sets together.
    // Restoring it, rather than turning it on, leaves a caller's choice in place.
    const bool notify = m_messageList->m_notifyEnabled;
    SetNotifications(false);
    for (long row = 0; row < m_messageList->GetItemCount(); ++row) {
        size_t message = 0;
        if (IndexOf(*m_messageList, row, chat.messages.size(), &message))
            m_messageList->SetItemChecked(row, chat.messages[message].isChecked);
    }
    if (m_currentMessage >= 0 && size_t(m_currentMessage) < chat.messages.size()) {
        const SmsMessage& message = chat.messages[size_t(m_currentMessage)];
        for (long row = 0; row < m_attachmentList->GetItemCount(); ++row) {
            size_t attachment = 0;
            if (IndexOf(*m_attachmentList, row, message.attachments.size(), &attachment))
                m_attachmentList->SetItemChecked(row, message.attachments[attachment].isChecked);
        }
    }
    SetNotifications(notify);
}

// Writes to the records of the selected rows and, through CheckChat, to what lies below them. The
// ticks of the chat rows are the caller's task.
void CMessageSelectDialog::SetSelectedChatsChecked(bool state) {
    SetNotifications(false);
    for (long row : SelectedRows(*m_chatList)) {
        size_t chat = 0;
        if (IndexOf(*m_chatList, row, m_pSourceDb->m_chats.size(), &chat)) CheckChat(m_pSourceDb->m_chats[chat], state);
    }
    SetNotifications(true);
}

// The selected rows are messages of the current chat, so without a valid one there is nothing to
// change. Each message takes its attachments along.
void CMessageSelectDialog::SetSelectedMessagesChecked(bool state) {
    if (m_currentChat < 0 || size_t(m_currentChat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& chat = m_pSourceDb->m_chats[size_t(m_currentChat)];
    SetNotifications(false);
    for (long row : SelectedRows(*m_messageList)) {
        size_t message = 0;
        if (IndexOf(*m_messageList, row, chat.messages.size(), &message)) CheckMessage(chat.messages[message], state);
    }
    SetNotifications(true);
}

// The lowest level, with nothing below to carry the state to; the flags of the message and the
// chat stay as they are.
void CMessageSelectDialog::SetSelectedAttachmentsChecked(bool state) {
    if (m_currentChat < 0 || m_currentMessage < 0 || size_t(m_currentChat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& chat = m_pSourceDb->m_chats[size_t(m_currentChat)];
    if (size_t(m_currentMessage) >= chat.messages.size()) return;
    SmsMessage& message = chat.messages[size_t(m_currentMessage)];
    SetNotifications(false);
    for (long row : SelectedRows(*m_attachmentList)) {
        size_t attachment = 0;
        if (IndexOf(*m_attachmentList, row, message.attachments.size(), &attachment))
            message.attachments[attachment].isChecked = state;
    }
    SetNotifications(true);
}

// Counts the records, not the rows, so ticks must be copied to the records before the call. An
// attachment counts as checked by its own flag, even when its message is unchecked.
void CMessageSelectDialog::UpdateCheckCounts() {
    long messages = 0, checkedMessages = 0, attachments = 0, checkedAttachments = 0;
    uint64_t bytes = 0, checkedBytes = 0;
    if (m_pSourceDb) {
        m_pSourceDb->m_chats.ForEach([&](const SmsChat& chat) {
            chat.messages.ForEach([&](const SmsMessage& message) {
                ++messages;
                if (message.isChecked) ++checkedMessages;
                message.attachments.ForEach([&](const SmsAttachment& attachment) {
                    // Read as an unsigned 32-bit number, so no stored value can lower the sums;
                    // these are 64 bits wide and can go past 4 GB.
                    const uint64_t size = uint32_t(attachment.total_bytes);
                    ++attachments;
                    bytes += size;
                    if (attachment.isChecked) {
                        ++checkedAttachments;
                        checkedBytes += size;
                    }
                });
            });
        });
    }
    m_staticStatus->SetLabel(wxString::Format("%ld of %ld messages, %ld (%s) of %ld (%s) attachment checked",
                                              checkedMessages, messages, checkedAttachments, FormatSize(checkedBytes),
                                              attachments, FormatSize(bytes)));
}

void CMessageSelectDialog::ClearPreview() {
    m_previewPage = "<html><body></body></html>";
    m_previewHtml->SetPage(m_previewPage);
}

// --- selection ---

void CMessageSelectDialog::OnChatSelected(wxListEvent& event) { ListMessages(event.GetIndex()); }

void CMessageSelectDialog::ListMessages(long row) {
    // The old ticks must be saved first: the rows are about to be deleted, and m_currentChat and
    // m_currentMessage still name the records they belong to.
    if (m_currentChat >= 0 && m_currentMessage >= 0) SyncAttachmentChecks(m_currentChat, m_currentMessage);
    SyncMessageChecks(m_currentChat);
    m_messageList->DeleteAllCheckItems();
    m_attachmentList->DeleteAllCheckItems();
    ClearPreview();
    // Reset before the new rows come, so that ListAttachments doesn't write attachment ticks to a
    // message of the same number in the new chat. The test after the selection below relies on it
    // too.
    m_currentMessage = m_currentAttachment = -1;
    size_t chat = 0;
    if (row < 0 || row >= m_chatList->GetItemCount() || !IndexOf(*m_chatList, row, m_pSourceDb->m_chats.size(), &chat)) {
        m_currentChat = -1;
        return;
    }
    m_currentChat = int32_t(chat);
    const SmsChat& record = m_pSourceDb->m_chats[chat];
    m_messageList->Freeze();
    for (size_t i = 0; i < record.messages.size(); ++i) {
        const SmsMessage& message = record.messages[i];
        wxString text = Text(message.text);
        // Some messages have no plain text but do have an attributed body; their text is decoded
        // from that for display and isn't stored in the record.
        if (text.empty() && !message.attributedBody.empty())
            text = DecodeAttributedBodyText(reinterpret_cast<const unsigned char*>(message.attributedBody.data()),
                                            int32_t(message.attributedBody.size()));
        const long item = m_messageList->InsertCheckItem(long(i), uint32_t(i), message.isChecked, DateText(message.date));
        m_messageList->SetItem(item, 1, text);
        m_messageList->SetItem(item, 2, wxString::Format("%ld", long(message.attachments.size())));
        // A negative total is shown as 0; cast straight to unsigned it would become an enormous
        // size.
        m_messageList->SetItem(item, 3, FormatSize(uint64_t(std::max<int64_t>(message.attachmentsSize, 0))));
    }
    m_messageList->Thaw();
    // After sorting, row 0 need not be message 0. The selection below therefore goes by row, and
    // ListAttachments finds the message through the item data.
    m_messageList->Resort();
    if (m_messageList->GetItemCount() > 0) {
        m_messageList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // The toolkit's list tells no handler of a selection made here.
        if (m_currentMessage < 0) ListAttachments(0);
    }
}

void CMessageSelectDialog::OnMessageSelected(wxListEvent& event) { ListAttachments(event.GetIndex()); }

void CMessageSelectDialog::ListAttachments(long row) {
    // m_currentMessage still names the message whose attachments are listed, so their ticks are
    // saved before the rows go and before it changes.
    if (m_currentChat >= 0 && m_currentMessage >= 0) SyncAttachmentChecks(m_currentChat, m_currentMessage);
    m_attachmentList->DeleteAllCheckItems();
    ClearPreview();
    m_currentAttachment = -1;
    if (m_currentChat < 0 || size_t(m_currentChat) >= m_pSourceDb->m_chats.size()) return;
    const SmsChat& chat = m_pSourceDb->m_chats[size_t(m_currentChat)];
    size_t message = 0;
    if (row < 0 || row >= m_messageList->GetItemCount() || !IndexOf(*m_messageList, row, chat.messages.size(), &message)) {
        m_currentMessage = -1;
        return;
    }
    m_currentMessage = int32_t(message);
    const SmsMessage& record = chat.messages[message];
    for (size_t i = 0; i < record.attachments.size(); ++i) {
        const SmsAttachment& attachment = record.attachments[i];
        const long item =
            m_attachmentList->InsertCheckItem(long(i), uint32_t(i), attachment.isChecked, Text(attachment.filename));
        m_attachmentList->SetItem(item, 1, Text(attachment.mime_type));
        m_attachmentList->SetItem(item, 2, FormatSize(uint32_t(attachment.total_bytes)));
    }
    m_attachmentList->Resort();
    if (m_attachmentList->GetItemCount() > 0) {
        m_attachmentList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // If the toolkit has already reported the selection, the handler ran and set
        // m_currentAttachment. Otherwise an event for row 0 is made by hand, since the handler
        // takes its row from an event.
        if (m_currentAttachment < 0) {
            wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, m_attachmentList->GetId());
            selected.m_itemIndex = 0;
            OnAttachmentSelected(selected);
        }
    }
}

void CMessageSelectDialog::OnAttachmentSelected(wxListEvent& event) {
    ClearPreview();
    const long row = event.GetIndex();
    if (m_currentChat < 0 || m_currentMessage < 0 || row < 0 || row >= m_attachmentList->GetItemCount()) return;
    // Indexed without a check because ListMessages and ListAttachments set both values only after
    // IndexOf has tested them, and a change of chat resets the message. This holds while the
    // source's chats and messages stay in place during the dialog.
    SmsMessage& message = m_pSourceDb->m_chats[size_t(m_currentChat)].messages[size_t(m_currentMessage)];
    const wxUIntPtr data = m_attachmentList->GetItemData(row);
    m_currentAttachment = int32_t(data);
    if (data >= message.attachments.size()) {
        ui::ShowMessage(_("Attachment ID out of range."));
        return;
    }
    SmsAttachment& attachment = message.attachments[size_t(data)];
    // Keeps the toolkit's own log messages away while files are removed and pictures loaded; a
    // picture that fails is reported below in one message.
    wxLogNull noLog;
    // The preview copy before this one is removed, so going through many attachments doesn't pile
    // up files. An attachment with no backup of its own is then read from the one the source was
    // loaded from.
    if (!m_previewFile.empty()) wxRemoveFile(m_previewFile);
    // The plain bytes, by the key the file has in its own backup.
    m_previewFile = ExtractBackupFile(attachment.sourceFilePath, Text(attachment.sourceKey),
                                      attachment.sourceBackup ? attachment.sourceBackup : m_pSourceDb->m_pBackupInfo);
    // The path goes into href and src attributes, where a character such as & or a quote would
    // otherwise break the page.
    const wxString link = EscapeXml(m_previewFile);
    wxString page = "<html><body>";
    if (attachment.isImage) {
        // The picture is decoded once to learn its size, which is then kept in the record;
        // selecting it again goes straight to the page.
        if (!attachment.previewSizeKnown) {
            wxImage image;
            // The order matters: the bounds are tested on the file before LoadFile decodes it, so
            // a picture beyond them is turned away without being unpacked. On failure the size
            // stays unknown and the preview blank, and the next selection tries again.
            if (m_previewFile.empty() ||
                !imageinfo::FileWithinBounds(std::string(m_previewFile.fn_str()), imageinfo::kPictureBounds) ||
                !image.LoadFile(m_previewFile, wxBITMAP_TYPE_ANY) || !image.IsOk()) {
                ui::ShowMessage(_("Invalid image file."));
                return;
            }
            attachment.previewWidth = image.GetWidth();
            attachment.previewHeight = image.GetHeight();
            attachment.previewSizeKnown = true;
        }
        const wxSize shown = PreviewDisplaySize(attachment.previewWidth, attachment.previewHeight);
        page += "<span align=center><a href=\"" + link + "\"><img width=\"" + wxString::Format("%d", shown.x) +
                "\" height=\"" + wxString::Format("%d", shown.y) + "\" src=\"" + link + "\"></span>";
    } else {
        page += "<br><br>" +
                wxString(_("This is an audio/video file, you can click the icon below to play it with system "
                           "default player:")) +
                "<br><span align=center><a href=\"" + link + "\"><img src=\"" +
                EscapeXml(platform::ImagePath("MediaFile.png")) + "\" /></a></span><br>";
    }
    m_previewPage = page + "</body></html>";
    m_previewHtml->SetPage(m_previewPage);
}

void CMessageSelectDialog::OnPreviewLinkClicked(wxHtmlLinkEvent& event) {
    const wxString href = event.GetLinkInfo().GetHref();
    // Serves only the message shown when nothing can open the file; what is opened is
    // m_previewFile, whatever the link says.
    const wxString extension = href.AfterLast('.').Lower();
    // Only the copy this dialog made opens, and one that could run as a program only when asked.
    if (m_previewFile.empty()) return;
    if (!IsSafeAttachmentExtension(wxFileName(m_previewFile).GetExt()) &&
        ui::Ui().MessageBox(_("This attachment is of a type that could run as a program on this computer.\n"
                              "Do you want to open it anyway?"),
                            "Message", wxYES_NO | wxCENTRE, nullptr) != wxYES)
        return;
    if (!platform::OpenFile(m_previewFile))
        ui::ShowMessage("File type [" + extension +
                        "] haven't associated with any program.\nPlease install QuickTime from:\n" + kPlayerUrl +
                        "\n to play this kind of file.");
}

void CMessageSelectDialog::OnHelp(wxCommandEvent& /*event*/) { platform::OpenUrl(kHelpUrl); }

// The caller reads the choice from the source's records, not from the lists, so the ticks still on
// show are copied before the dialog ends.
void CMessageSelectDialog::OnOK(wxCommandEvent& /*event*/) {
    WriteBackChecks();
    EndModal(wxID_OK);
}

// --- check propagation ---

void CMessageSelectDialog::OnChatCheckChanged(wxCommandEvent& event) {
    // The event carries the record's index as its number and "N" as its text for an unchecked row;
    // any other text counts as checked.
    const bool state = event.GetString() != "N";
    const int chat = event.GetInt();
    if (chat < 0 || size_t(chat) >= m_pSourceDb->m_chats.size()) return;
    // The rows below show the current chat's messages: only that chat's check changes them.
    if (chat == m_currentChat) {
        // The rows have to follow as well as the records: left with their old ticks, they would be
        // written over the new flags by the next synchronisation. Notifications are off so that
        // these changes don't come back as events.
        SetNotifications(false);
        m_messageList->CheckAll(state);
        m_attachmentList->CheckAll(state);
        SetNotifications(true);
    }
    // Needed for the current chat too, since the lists show the attachments of one message at
    // most.
    CheckChat(m_pSourceDb->m_chats[size_t(chat)], state);
    UpdateCheckCounts();
}

void CMessageSelectDialog::OnMessageCheckChanged(wxCommandEvent& event) {
    const bool state = event.GetString() != "N";
    const int message = event.GetInt();
    if (m_currentChat < 0 || size_t(m_currentChat) >= m_pSourceDb->m_chats.size()) return;
    SmsChat& chat = m_pSourceDb->m_chats[size_t(m_currentChat)];
    if (message < 0 || size_t(message) >= chat.messages.size()) return;
    // The attachment list shows the current message only, so a tick on another message must leave
    // its rows alone.
    if (message == m_currentMessage) {
        SetNotifications(false);
        m_attachmentList->CheckAll(state);
        SetNotifications(true);
    }
    // The chat's row is searched by its item data, because sorting may have put it anywhere in the
    // list.
    long chatRow = -1;
    for (long row = 0; row < m_chatList->GetItemCount() && chatRow < 0; ++row)
        if (m_chatList->GetItemData(row) == wxUIntPtr(m_currentChat)) chatRow = row;
    if (chatRow < 0) return;
    // A chat counts as checked while at least one of its messages is. If one message of three is
    // ticked, unticking it unchecks the chat; ticking one in an unchecked chat checks it.
    const bool anyChecked = !m_messageList->IsNoneChecked();
    // Only the chat list is silenced, as only its row changes here. Its event would run
    // OnChatCheckChanged, which gives all messages of the chat one state and so would undo the
    // choice of single messages.
    m_chatList->m_notifyEnabled = false;
    m_chatList->SetItemChecked(chatRow, anyChecked);
    m_chatList->m_notifyEnabled = true;
    chat.isChecked = anyChecked;
    CheckMessage(chat.messages[size_t(message)], state);
    UpdateCheckCounts();
}

void CMessageSelectDialog::OnAttachmentCheckChanged(wxCommandEvent& /*event*/) {
    // Copies the whole list, so the event's own row isn't needed. Nothing goes upwards: a ticked
    // attachment doesn't check its message.
    if (m_currentChat >= 0 && m_currentMessage >= 0) SyncAttachmentChecks(m_currentChat, m_currentMessage);
    UpdateCheckCounts();
}

// --- menus and keys ---

void CMessageSelectDialog::ShowMenu(CCommonCheckSortListCtrl* list, const wxMouseEvent& event,
                                    std::initializer_list<std::pair<int, const char*>> items) {
    // An id of 0 in items stands for a separator and needs no text. The other texts are translated
    // here, at the time the menu is shown.
    wxMenu menu;
    for (const auto& item : items) {
        if (item.first == 0)
            menu.AppendSeparator();
        else
            menu.Append(item.first, wxGetTranslation(item.second));
    }
    const int chosen = Chooser()(list, menu, event.GetPosition());
    // A menu closed without a choice gives wxID_NONE. Like an id outside the menu range, it
    // changes no tick and just refreshes the counts.
    if (chosen == wxID_NONE || chosen < ChatSelectAll || chosen > AttachmentUncheckAll)
        UpdateCheckCounts();
    else
        OnListMenu(chosen);
}

void CMessageSelectDialog::OnChatListRightDown(wxMouseEvent& event) {
    ShowMenu(m_chatList, event,
             {{ChatSelectAll, "Select all"}, {0, nullptr}, {ChatCheck, "Check selected chat(s)"},
              {ChatUncheck, "Uncheck selected chat(s)"}});
}

void CMessageSelectDialog::OnMessageListRightDown(wxMouseEvent& event) {
    ShowMenu(m_messageList, event,
             {{MessageSelectAll, "Select all"}, {0, nullptr}, {MessageCheck, "Check selected message(s)"},
              {MessageUncheck, "Uncheck selected message(s)"}});
}

void CMessageSelectDialog::OnAttachmentListRightDown(wxMouseEvent& event) {
    ShowMenu(m_attachmentList, event,
             {{AttachmentSelectAll, "Select all"}, {0, nullptr}, {AttachmentCheck, "Check selected attachment(s)"},
              {AttachmentUncheck, "Uncheck selected attachment(s)"}, {0, nullptr},
              {AttachmentCheckAll, "Check all attachments in this backup"},
              {AttachmentUncheckAll, "Uncheck all attachments in this backup"}});
}

void CMessageSelectDialog::OnListMenu(int id) {
    switch (id) {
        case ChatSelectAll: m_chatList->SelectAll(); break;
        case MessageSelectAll: m_messageList->SelectAll(); break;
        case AttachmentSelectAll: m_attachmentList->SelectAll(); break;
        case ChatCheck:
        case ChatUncheck:
            // The check and uncheck commands take two steps: the list changes its own selected
            // rows, then the SetSelected...Checked method changes the records behind them and what
            // lies below. The chat and message commands further down and up follow the same pair.
            if (id == ChatCheck) m_chatList->CheckSelected(); else m_chatList->UncheckSelected();
            SetSelectedChatsChecked(id == ChatCheck);
            break;
        case MessageCheck:
        case MessageUncheck:
            if (id == MessageCheck) m_messageList->CheckSelected(); else m_messageList->UncheckSelected();
            SetSelectedMessagesChecked(id == MessageCheck);
            break;
        case AttachmentCheck:
        case AttachmentUncheck:
            if (id == AttachmentCheck) m_attachmentList->CheckSelected(); else m_attachmentList->UncheckSelected();
            SetSelectedAttachmentsChecked(id == AttachmentCheck);
            break;
        case AttachmentCheckAll:
        case AttachmentUncheckAll: {
            const bool state = id == AttachmentCheckAll;
            // The rows on show are set along with the records; otherwise the next synchronisation
            // would write their old ticks back. The loop below reaches the attachments of the
            // whole source and leaves the flags of chats and messages alone.
            m_attachmentList->CheckAll(state);
            m_pSourceDb->m_chats.ForEach([state](SmsChat& chat) {
                chat.messages.ForEach([state](SmsMessage& message) {
                    message.attachments.ForEach([state](SmsAttachment& attachment) { attachment.isChecked = state; });
                });
            });
            break;
        }
        default: break;
    }
    UpdateCheckCounts();
}

void CMessageSelectDialog::OnFocusedListCommand(wxCommandEvent& event) {
    // The shortcuts work on the list that has the keyboard focus. With the focus elsewhere, in the
    // preview for example, no row or record changes.
    wxWindow* focused = wxWindow::FindFocus();
    CCommonCheckSortListCtrl* list = nullptr;
    for (CCommonCheckSortListCtrl* candidate : {m_chatList, m_messageList, m_attachmentList})
        if (focused == candidate) list = candidate;
    if (!list) {
        UpdateCheckCounts();
        return;
    }
    // Keeps SetSelectedChecked from raising events for its rows; the records are changed directly
    // below instead.
    SetNotifications(false);
    if (event.GetId() == FocusedSelectAll) {
        list->SelectAll();
    } else {
        const bool state = event.GetId() == FocusedCheck;
        list->SetSelectedChecked(state);
        // list is one of the three, so exactly one of these calls runs. Each ends by turning the
        // notifications on again, which is why ShowModelChecks switches them off for itself.
        if (list == m_chatList) SetSelectedChatsChecked(state);
        if (list == m_messageList) SetSelectedMessagesChecked(state);
        if (list == m_attachmentList) SetSelectedAttachmentsChecked(state);
        // The rows below show what the model now holds, so no later synchronisation writes the
        // former states back.
        ShowModelChecks();
    }
    UpdateCheckCounts();
    SetNotifications(true);
}
