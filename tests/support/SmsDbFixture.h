#pragma once
// sms.db as devices write it, in the three schema generations the program tells apart:
//   A  iOS 3 and 4: message, msg_group, group_member, msg_pieces, with the triggers that call
//      read() and keep msg_group.newest_message;
//   B  iOS 5: A's tables (message with the madrid_* columns) plus madrid_chat and
//      madrid_attachment for iMessage;
//   C  iOS 6 and later: handle, chat, message, attachment and the join tables, with the
//      triggers that cascade deletes and call delete_attachment_path (and, from iOS 8,
//      before_delete_attachment_path). Each version has the columns it added: chat.display_name
//      and attachment.user_info/transfer_name/total_bytes from iOS 7, chat.group_id and the twelve
//      message columns is_audio_message … message_action_type (other_handle among them) from
//      iOS 8, message_source from 9, the nine of reactions and app messages
//      (associated_message_guid … message_summary_info) from 10 and the seven of iCloud sync
//      (ck_sync_state … sr_ck_record_change_tag) from 11, with the message indexes they came
//      with. From iOS 11 dates are nanoseconds since 2001.
// The CREATE statements are the devices' own, cut to the columns a reader may touch. Rows are
// added through the builder (it registers a read() of its own for A and B's insert triggers);
// any other row goes through Db().Insert.

#include "tests/support/SqliteFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// 978307200: seconds from 1970-01-01 to 2001-01-01 (UTC).
constexpr int64_t kAppleEpoch = 978307200;

class SmsDbBuilder {
public:
    explicit SmsDbBuilder(int iosMajor);

    int IosMajor() const { return m_iosMajor; }
    char Generation() const { return m_iosMajor <= 4 ? 'A' : m_iosMajor == 5 ? 'B' : 'C'; }
    SqliteFixture& Db() { return m_db; }

    // The stored value of message.date for a Unix time: seconds since 1970 for SMS rows of A
    // and B, seconds since 2001 for iMessage rows of B and for C (nanoseconds from iOS 11).
    int64_t StoredDate(int64_t unixSeconds, bool iMessage = false) const;

    // --- A and B: SMS and MMS ---
    // A msg_group (type 0 one person, 1 a group) with one group_member per address.
    int64_t AddGroup(int type, const std::vector<std::string>& members);
    struct Sms {
        Sms() = default;
        Sms(int64_t group_, std::string address_, int64_t date_, SqlValue text_, int flags_ = 2, int read_ = 1)
            : group(group_), address(std::move(address_)), date(date_), text(std::move(text_)), flags(flags_),
              read(read_) {}
        int64_t group = 0;
        std::string address;
        int64_t date = 0;       // stored value (see StoredDate)
        SqlValue text;
        int flags = 2;          // 2 received, 3 sent, 33 failed, 129 deleted
        int read = 1;
        SqlValue subject;
    };
    int64_t AddSms(const Sms& message);
    // An MMS part; a file part's content_loc names its file "Library/SMS/Parts/.../<msg>-<part>.<ext>".
    void AddPiece(int64_t messageId, int partId, const std::string& contentType, const std::string& contentLoc,
                  const SqlValue& data, int previewPart = -1);

    // --- B: iMessage ---
    // A madrid_chat (style 45 one person, 43 a group) with its participants as a binary plist.
    int64_t AddMadridChat(int style, const std::string& identifier, const std::vector<std::string>& participants);
    struct IMessage {
        std::string handle;     // madrid_handle: the other party (empty: NULL)
        std::string roomname;   // madrid_roomname of a group chat (empty: NULL)
        int64_t date = 0;       // stored value, seconds since 2001
        SqlValue dateRead;      // madrid_date_read
        SqlValue text;
        int flags = 0;
        int madridFlags = 12289;  // 12289 received, 36869 sent
        std::vector<std::string> attachmentGuids;  // written into madrid_attachmentInfo
        SqlValue subject;
    };
    int64_t AddIMessage(const IMessage& message);
    int64_t AddMadridAttachment(const std::string& guid, const std::string& filename, const std::string& mimeType,
                                int64_t messageId);

    // --- C ---
    int64_t AddHandle(const std::string& id, const std::string& service = "SMS");
    // A chat (style 45 one person, 43 a group) joined to its handles.
    int64_t AddChat(int style, const std::string& identifier, const std::string& service,
                    const std::vector<int64_t>& handles);
    struct Message {
        Message() = default;
        Message(int64_t chat_, int64_t handle_, SqlValue text_, int64_t date_, bool fromMe_ = false)
            : chat(chat_), handle(handle_), text(std::move(text_)), date(date_), fromMe(fromMe_) {}
        int64_t chat = 0;
        int64_t handle = 0;     // 0: none (a group's outgoing messages)
        SqlValue text;
        int64_t date = 0;       // stored value (see StoredDate)
        SqlValue dateRead;
        bool fromMe = false;
        bool read = true;
        SqlValue subject;
        SqlValue attributedBody;
        std::string service = "SMS";
    };
    int64_t AddMessage(const Message& message);
    // An attachment of a message (filename as the device stores it, "~/Library/SMS/Attachments/…");
    // sets the message's cache_has_attachments.
    int64_t AddAttachment(int64_t messageId, const std::string& filename, const std::string& mimeType);

    std::string Bytes() { return m_db.Bytes(); }

private:
    int m_iosMajor;
    SqliteFixture m_db;
    int m_guids = 0;
};

// The attributedBody blob of a message's text: an NSAttributedString archive (marker 94) or an
// NSMutableAttributedString one (marker 95), as Messages writes them.
std::string AttributedBodyBlob(const std::string& text, bool mutableString = false);
// madrid_attachmentInfo of an iOS 5 iMessage: the attachment GUIDs as string records.
std::string AttachmentInfoBlob(const std::vector<std::string>& guids);
// The length field of a string record: one byte up to 0x80, else 0x81 and two bytes low first.
std::string TypedStreamLength(size_t length);

}  // namespace testing_support
