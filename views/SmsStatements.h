#pragma once
// The SQL of the messages view over an sms.db connection, by schema generation: the conversation
// list with its counts and newest dates, the messages of one conversation, their recipients and
// attachments. Plain functions over a database handle and rows, so they are tested without a
// window; every outside value reaches a statement as a bound parameter.

#include <wx/buffer.h>
#include <wx/string.h>
#include <wx/wxsqlite3.h>

#include <cstdint>
#include <vector>

// A: iOS 3 and 4 (msg_group); B: iOS 5 (A plus madrid_* for iMessage); C: every other version.
enum class SmsGeneration { A, B, C };
SmsGeneration SmsGenerationOf(int iosVersion);

// Seconds since 2001-01-01 and 1970-01-01 differ by this much.
constexpr int64_t kAppleEpochOffset = 978307200;

// The Unix time of a stored message date: seconds since 1970 in A and in the SMS rows of B,
// seconds since 2001 elsewhere. Values above 1e11 are nanoseconds (iOS 11 and later).
int64_t SmsDateToUnix(int64_t stored, bool appleEpoch);
// The Unix time of a read date (seconds or nanoseconds since 2001).
int64_t SmsReadDateToUnix(int64_t stored);
// A Unix time in local time with the program's date format; -1, or a time outside the years 1 to
// 9999, is no date and gives "".
wxString FormatSmsDate(int64_t unixTime);

// One row of the conversation list statement, with its count and newest date.
struct ConversationRow {
    int32_t id = 0;         // group_id, madrid_chat.ROWID or chat.ROWID
    int32_t kind = 0;       // msg_group.type or the chat's style
    wxString address;       // member address or chat_identifier
    wxString service;       // "SMS", "iMessage" or chat.service_name
    int32_t count = 0;
    bool hasLast = false;   // there is a newest message with a date
    int64_t lastUnix = -1;  // its Unix time
    bool textMatches = false;  // with a search text: a message of it matches

    bool IsIMessage() const { return service == wxS("iMessage"); }
};

// Whether a row is a group conversation: type 1 in A; style 43 or an identifier starting with
// "chat" from iOS 5 on; never below iOS 3.
bool IsGroupConversation(const ConversationRow& row, int iosVersion);

// The list statements of the generation, in order (B: A's rows, then the iMessage chats). With
// a search text each row says whether a message of it has a text LIKE "%search%". Throws
// wxSQLite3Exception on a database error.
std::vector<ConversationRow> ReadConversations(wxSQLite3Database& db, int iosVersion, const wxString& search);

// What a conversation load needs to know of its conversation.
struct ConversationRef {
    int32_t id = 0;
    bool iMessage = false;  // image 7 of the list
    bool group = false;     // its display text is the group label
};

// One message, in the ten columns every message statement returns.
struct MessageRow {
    wxString text;          // 0
    bool textNull = true;
    wxString party;         // 1: address, madrid_handle or handle.id
    int32_t direction = 0;  // 2: flags, or is_from_me
    int64_t date = 0;       // 3, stored value
    bool dateNull = true;
    int64_t readDate = 0;   // 4, stored value
    bool readDateNull = true;
    bool read = false;      // 5
    bool hasAttachments = false;  // 6
    int32_t rowId = 0;      // 7
    wxString subject;       // 8
    bool subjectNull = true;
    wxMemoryBuffer blob;    // 9: attachment GUIDs or attributedBody
};

// The messages of a conversation (C: newest first, with the outgoing ones whose handle is 0).
// With filter set only those whose text (in C also the text kept only in attributedBody) is
// LIKE "%search%". Throws wxSQLite3Exception.
std::vector<MessageRow> ReadMessages(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation,
                                     const wxString& search, bool filter);

// The text a message shows: column 0, or when that is empty the text of its attributedBody (C).
wxString MessageText(const MessageRow& row, SmsGeneration generation);

// The other members of a group conversation, in order: the handles of a chat (C) or the strings
// of a madrid_chat's participants list (B). Empty for anything else.
std::vector<wxString> ReadGroupRecipients(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation);

// An attachment as a message statement's side tables give it.
struct AttachmentRow {
    wxString filename;     // as the device stores it ("~/Library/SMS/Attachments/…")
    wxString mimeType;
    int32_t rowId = 0;
};

// An MMS part of A or of an SMS conversation of B.
struct MmsPart {
    int32_t partId = 0;
    wxString contentType;
    wxString contentLoc;
    wxString data;  // the text of a text/ part
};

std::vector<MmsPart> ReadMmsParts(wxSQLite3Database& db, int32_t messageId);
// The madrid_attachment row of a GUID (B); false when there is none.
bool ReadMadridAttachment(wxSQLite3Database& db, const wxString& guid, AttachmentRow* row);
// The attachments joined to a message (C), in the join's order.
std::vector<AttachmentRow> ReadMessageAttachments(wxSQLite3Database& db, int32_t messageId);
