// The statements of the messages view, by sms.db generation.

#include "views/SmsStatements.h"

#include "backup/DeviceDatabase.h"
#include "backup/PlistXml.h"
#include "backup/SmsDbFunctions.h"
#include "backup/TextHelpers.h"
#include "backup/TypedStream.h"
#include "platform/AppServices.h"
#include "views/DeviceDate.h"

#include <tinyxml2.h>
#include <wx/datetime.h>

#include <cstring>

namespace {

// body_text(attributedBody): the text newer devices keep only there, for the searches.
class BodyTextFunction : public wxSQLite3ScalarFunction {
public:
    // A wrong argument count or a value that is no blob gives null. "null like pattern" is null in
    // SQL, so such a message simply doesn't match.
    void Execute(wxSQLite3FunctionContext& ctx) override {
        if (ctx.GetArgCount() != 1 || ctx.GetArgType(0) != WXSQLITE_BLOB) {
            ctx.SetResultNull();
            return;
        }
        wxMemoryBuffer blob;
        ctx.GetBlob(0, blob);
        ctx.SetResult(DecodeAttributedBodyText(static_cast<const unsigned char*>(blob.GetData()),
                                               int32_t(blob.GetDataLen())));
    }
};

// Registered on the connection by the statements that search with it (it holds no state).
void RegisterBodyText(wxSQLite3Database& db) {
    // Static because the connection goes on using the object after this call returns, so it must
    // outlive the statements that call it.
    static BodyTextFunction bodyText;
    RegisterSchemaFunctionOrThrow(db, "body_text", 1, bodyText, true);
}

// "abc" becomes "%abc%", which finds the text anywhere in a message. The pattern is bound as a
// parameter, so a quote in the search needs no escaping. SQLite's like ignores case for ASCII
// letters.
wxString LikePattern(const wxString& search) { return wxS("%") + search + wxS("%"); }

// A string of a property list the device stored, decoded as its database texts are.
wxString PlistText(const char* text) { return text ? DeviceText(text, std::strlen(text)) : wxString(); }

bool IsText(wxSQLite3ResultSet& rows, int column) { return !rows.IsNull(column); }

// Counts and newest dates come with the rows: one statement for the whole list, however long.
const char* kGroupRows =
    "select msg_group.ROWID, msg_group.type, group_member.address, 'SMS', "
    "(select count(ROWID) from message where group_id=msg_group.ROWID), "
    "(select max(date) from message where group_id=msg_group.ROWID), %s "
    "from msg_group, group_member where group_member.group_id=msg_group.ROWID "
    "order by msg_group.ROWID, group_member.ROWID";
// Takes the place of %s in kGroupRows and becomes its seventh column. exists can stop at the first
// message that matches.
const char* kGroupMatch = "exists(select 1 from message where group_id=msg_group.ROWID and text like ?1)";

// Gives the same seven columns as kGroupRows, so ReadListRows can read both. A chat of style 43,
// or one whose identifier starts with "chat", is counted by room name, and any other by handle.
// IsGroupConversation makes the same distinction and must be kept in step with it.
const char* kMadridRows =
    "select ROWID, style, chat_identifier, 'iMessage', "
    "case when style=43 or substr(chat_identifier,1,4)='chat' "
    "then (select count(ROWID) from message where madrid_roomname=madrid_chat.chat_identifier) "
    "else (select count(ROWID) from message where madrid_handle=madrid_chat.chat_identifier) end, "
    "case when style=43 or substr(chat_identifier,1,4)='chat' "
    "then (select max(date) from message where madrid_roomname=madrid_chat.chat_identifier) "
    "else (select max(date) from message where madrid_handle=madrid_chat.chat_identifier) end, %s "
    "from madrid_chat order by ROWID";
// Tests both ways a message can belong to the chat: by handle for madrid_type 0 and by room name
// for madrid_type 1. The brackets keep the or together wherever the text is inserted.
const char* kMadridMatch =
    "(exists(select 1 from message where is_madrid=1 and madrid_type=0 and "
    "madrid_handle=madrid_chat.chat_identifier and text like ?1) or "
    "exists(select 1 from message where is_madrid=1 and madrid_type=1 and "
    "madrid_roomname=madrid_chat.chat_identifier and text like ?1))";

// Messages belong to a chat through chat_message_join. The count needs that table alone, while the
// newest date has to reach into message.
const char* kChatRows =
    "select ROWID, style, chat_identifier, service_name, "
    "(select count(message_id) from chat_message_join where chat_id=chat.ROWID), "
    "(select max(message.date) from chat_message_join, message "
    "where message.ROWID=chat_message_join.message_id and chat_message_join.chat_id=chat.ROWID), %s "
    "from chat order by ROWID";
// The blob is decoded for messages whose text is null or empty, and ifnull folds those two cases
// into one. ReadListRows looks for the name body_text in this string to know that the function
// must be registered.
const char* kChatMatch =
    "exists(select 1 from chat_message_join, message where message.ROWID=chat_message_join.message_id "
    "and chat_message_join.chat_id=chat.ROWID and "
    "(message.text like ?1 or (ifnull(message.text,'')='' and body_text(message.attributedBody) like ?1)))";

// Runs one of the list statements and appends to out, so two calls can build one list. The seven
// columns are read by number and have to keep their order in each statement. A search doesn't
// shorten the list: conversations without a match are returned too, with textMatches false.
void ReadListRows(wxSQLite3Database& db, const char* rows, const char* match, const wxString& search,
                  bool appleEpoch, std::vector<ConversationRow>& out) {
    const bool searching = !search.empty();
    // SQLite looks functions up when it prepares a statement, so the registration has to come
    // first.
    if (searching && std::strstr(match, "body_text")) RegisterBodyText(db);
    // Without a search the seventh column is the constant 0. The statement then has no ?1, which
    // is why the binding below is skipped as well.
    wxSQLite3Statement statement = db.PrepareStatement(wxString::Format(rows, searching ? match : "0"));
    if (searching) statement.Bind(1, LikePattern(search));
    wxSQLite3ResultSet result = statement.ExecuteQuery();
    while (result.NextRow()) {
        ConversationRow row;
        row.id = result.GetInt(0, 0);
        row.kind = result.GetInt(1, 0);
        row.address = CellText(result, 2);
        row.service = CellText(result, 3);
        row.count = result.GetInt(4, 0);
        // A conversation without messages has no newest date, so the column isn't read for it.
        const std::optional<int64_t> last = row.count > 0 ? CellWhole(result, 5) : std::nullopt;
        if (last) {
            row.lastUnix = SmsDateToUnix(*last, appleEpoch);
            // -1 stands for no date, as it does in FormatSmsDate.
            row.hasLast = row.lastUnix != -1;
        }
        row.textMatches = result.GetInt(6, 0) != 0;
        out.push_back(row);
    }
}

// Reads the ten columns that all three statements of ReadMessages select in the same order. A
// generation that lacks a column selects null in its place, and the null checks here turn that
// into a default.
MessageRow ReadMessageRow(wxSQLite3ResultSet& rows) {
    MessageRow row;
    // Kept apart from text because CellText alone may not tell a null from an empty text.
    row.textNull = !IsText(rows, 0);
    row.text = CellText(rows, 0);
    row.party = CellText(rows, 1);
    row.direction = rows.GetInt(2, 0);
    // A stored number no date can be (NaN, an infinity) counts as none.
    const std::optional<int64_t> date = CellWhole(rows, 3), readDate = CellWhole(rows, 4);
    row.dateNull = !date;
    row.date = date.value_or(0);
    row.readDateNull = !readDate;
    row.readDate = readDate.value_or(0);
    row.read = !rows.IsNull(5) && rows.GetInt(5, 0) != 0;
    row.hasAttachments = !rows.IsNull(6) && rows.GetInt(6, 0) != 0;
    row.rowId = rows.GetInt(7, 0);
    row.subjectNull = rows.IsNull(8);
    row.subject = CellText(rows, 8);
    // What the blob holds depends on the statement: attributedBody in generation C,
    // madrid_attachmentInfo for iMessage in B, and nothing for the msg_group conversations.
    if (!rows.IsNull(9)) rows.GetBlob(9, row.blob);
    return row;
}

// The chat_identifier of a madrid_chat row, empty when there is none.
wxString ChatIdentifier(wxSQLite3Database& db, int32_t id) {
    wxSQLite3ResultSet rows =
        db.ExecuteQuery(wxString::Format("select chat_identifier from madrid_chat where ROWID=%ld", long(id)));
    return rows.NextRow() ? CellText(rows, 0) : wxString();
}

}  // namespace

// C takes every version except 3, 4 and 5, so those below 3 land there too. A caller for which
// that matters has to test for them first, as IsGroupConversation does.
SmsGeneration SmsGenerationOf(int iosVersion) {
    if (iosVersion == 3 || iosVersion == 4) return SmsGeneration::A;
    if (iosVersion == 5) return SmsGeneration::B;
    return SmsGeneration::C;
}

// Without appleEpoch the stored number already counts from 1970 and is returned unchanged.
int64_t SmsDateToUnix(int64_t stored, bool appleEpoch) {
    if (!appleEpoch) return stored;
    // Values this large can't be seconds, as 100000000000 seconds are more than 3000 years, so
    // they are taken as nanoseconds. 600000000000000000 becomes 600000000 and, with the 978307200
    // seconds between 1970 and 2001, 1578307200. A value of 600000000 skips the division and gives
    // the same result.
    if (stored > 100000000000LL || stored < -100000000000LL) stored /= 1000000000;
    return stored + kAppleEpochOffset;
}

// Read dates count from 2001 whatever epoch the message's own date uses, so there is no flag to
// pass.
int64_t SmsReadDateToUnix(int64_t stored) { return SmsDateToUnix(stored, true); }

wxString FormatSmsDate(int64_t unixTime) {
    if (unixTime == -1) return wxString();
    return FormatDateTime(UnixDateTime(unixTime));
}

// What kind means depends on the generation: msg_group.type in A, where 1 is a group, and the
// chat's style in C, where 43 is one. An identifier that starts with "chat" also counts as a group
// outside A.
bool IsGroupConversation(const ConversationRow& row, int iosVersion) {
    if (iosVersion <= 2) return false;
    if (SmsGenerationOf(iosVersion) == SmsGeneration::A) return row.kind == 1;
    return row.kind == 43 || row.address.Left(4) == wxS("chat");
}

// Generation B keeps its conversations in two tables, so its list is the msg_group rows followed
// by the madrid_chat rows. The ids are row ids of different tables and can repeat between the two
// parts. The first part's dates count from 1970 and the second's from 2001.
std::vector<ConversationRow> ReadConversations(wxSQLite3Database& db, int iosVersion, const wxString& search) {
    std::vector<ConversationRow> rows;
    switch (SmsGenerationOf(iosVersion)) {
        // The join with group_member gives one row for each member: a group of three addresses
        // comes back as three rows with the same id, count and date.
        case SmsGeneration::A: ReadListRows(db, kGroupRows, kGroupMatch, search, false, rows); break;
        case SmsGeneration::B:
            ReadListRows(db, kGroupRows, kGroupMatch, search, false, rows);
            ReadListRows(db, kMadridRows, kMadridMatch, search, true, rows);
            break;
        case SmsGeneration::C: ReadListRows(db, kChatRows, kChatMatch, search, true, rows); break;
    }
    return rows;
}

// Picks the statement by generation and, in B, by whether the conversation is an iMessage one. ?1
// is reserved for the search pattern and ?2 for the chat identifier. search is ignored unless
// filter is set.
std::vector<MessageRow> ReadMessages(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation,
                                     const wxString& search, bool filter) {
    const SmsGeneration generation = SmsGenerationOf(iosVersion);
    wxString sql;
    wxString identifier;
    bool bindIdentifier = false;
    if (generation == SmsGeneration::C) {
        // Outgoing messages of a group often have handle 0: the left join keeps them.
        sql = wxString::Format(
            "select text,id,is_from_me,date,date_read,is_read,cache_has_attachments,message.ROWID,subject,"
            "attributedBody from message left join handle on handle.ROWID=message.handle_id "
            "where message.ROWID in (select message_id from chat_message_join where chat_id=%ld)",
            long(conversation.id));
        // The function must be known before the statement that names it is prepared further down.
        if (filter) {
            RegisterBodyText(db);
            // The outer brackets matter: and binds tighter than or, so without them the second
            // test would find messages of other chats.
            sql += wxS(" and (text like ?1 or (ifnull(text,'')='' and body_text(attributedBody) like ?1))");
        }
        // Newest first. The other two statements name no order and leave it to SQLite.
        sql += wxS(" order by date desc");
    } else if (generation == SmsGeneration::B && conversation.iMessage) {
        // These messages carry no chat id, just the handle or room name, so the identifier is
        // looked up first and matched as text. When the chat row is missing it stays empty.
        identifier = ChatIdentifier(db, conversation.id);
        bindIdentifier = true;
        // The column name can't be a bound parameter, so it is chosen from two fixed names. The
        // identifier comes from the database and is bound.
        sql = wxString::Format(
            "select text,madrid_handle,flags,date,madrid_date_read,read,null,ROWID,subject,madrid_attachmentInfo "
            "from message where %s=?2",
            conversation.group ? "madrid_roomname" : "madrid_handle");
        if (filter) sql += wxS(" and text like ?1");
    } else {
        // Serves all of generation A and the SMS conversations of B. The nulls fill the places of
        // the read date, the attachment flag and the blob.
        sql = wxString::Format(
            "select text,address,flags,date,null,read,null,ROWID,subject,null from message where group_id=%ld",
            long(conversation.id));
        if (filter) sql += wxS(" and text like ?1");
    }
    wxSQLite3Statement statement = db.PrepareStatement(sql);
    if (filter) statement.Bind(1, LikePattern(search));
    // The explicit number keeps this at 2 even when no filter put a ?1 into the statement.
    if (bindIdentifier) statement.Bind(2, identifier);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    std::vector<MessageRow> messages;
    while (rows.NextRow()) messages.push_back(ReadMessageRow(rows));
    return messages;
}

// The generation is tested because in B the same blob holds attachment data, which must not be
// decoded as a message body. In C a text that isn't empty wins over the blob.
wxString MessageText(const MessageRow& row, SmsGeneration generation) {
    if (generation == SmsGeneration::C && row.text.empty() && row.blob.GetDataLen() > 0)
        return DecodeAttributedBodyText(static_cast<const unsigned char*>(row.blob.GetData()),
                                        int32_t(row.blob.GetDataLen()));
    return row.text;
}

// Gives an empty list for a conversation that isn't a group. Groups from msg_group also get none
// here, since their addresses come with the rows of ReadConversations.
std::vector<wxString> ReadGroupRecipients(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation) {
    std::vector<wxString> recipients;
    if (!conversation.group) return recipients;
    const SmsGeneration generation = SmsGenerationOf(iosVersion);
    if (generation == SmsGeneration::C) {
        wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
            "select handle.id from handle,chat_handle_join where chat_handle_join.handle_id=handle.ROWID "
            "and chat_handle_join.chat_id=%ld",
            long(conversation.id)));
        while (rows.NextRow()) recipients.push_back(CellText(rows, 0));
    } else if (generation == SmsGeneration::B && conversation.iMessage) {
        // Here the members are not in a table of their own: participants holds a property list
        // with an array of strings. A missing row, a null, an empty blob or a list that can't be
        // parsed gives no recipients instead of an error.
        wxSQLite3ResultSet rows = db.ExecuteQuery(
            wxString::Format("select participants from madrid_chat where ROWID=%ld", long(conversation.id)));
        wxMemoryBuffer blob;
        if (!rows.NextRow() || rows.IsNull(0)) return recipients;
        rows.GetBlob(0, blob);
        if (blob.GetDataLen() == 0) return recipients;
        CPlistXml plist;
        const char* xml = plist.LoadFromBuffer(blob.GetData(), blob.GetDataLen());
        tinyxml2::XMLDocument doc;
        if (!xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS) return recipients;
        const tinyxml2::XMLElement* array = FindXmlElement(doc, "array", "", 8);
        // GetText gives null for an element without text. PlistText turns that into an empty
        // string, so the entry is still added and the positions stay those of the array.
        for (const tinyxml2::XMLElement* child = array ? array->FirstChildElement("string") : nullptr; child;
             child = child->NextSiblingElement("string"))
            recipients.push_back(PlistText(child->GetText()));
    }
    return recipients;
}

// The parts come in part_id order, and a message without matching parts gives an empty list.
std::vector<MmsPart> ReadMmsParts(wxSQLite3Database& db, int32_t messageId) {
    wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
        "select part_id,content_type,content_loc,data from msg_pieces where message_id=%ld and preview_part=-1 "
        "order by part_id",
        long(messageId)));
    std::vector<MmsPart> parts;
    while (rows.NextRow()) {
        MmsPart part;
        part.partId = rows.GetInt(0, 0);
        part.contentType = CellText(rows, 1);
        part.contentLoc = CellText(rows, 2);
        part.data = CellText(rows, 3);
        parts.push_back(part);
    }
    return parts;
}

// Looks the attachment up by its guid, bound as a parameter because it is text. *row is written
// only when a row was found, so on false the caller's values are untouched. Further rows with the
// same guid are not read.
bool ReadMadridAttachment(wxSQLite3Database& db, const wxString& guid, AttachmentRow* row) {
    wxSQLite3Statement statement =
        db.PrepareStatement("select filename,mime_type,ROWID from madrid_attachment where attachment_guid=?1");
    statement.Bind(1, guid);
    wxSQLite3ResultSet rows = statement.ExecuteQuery();
    if (!rows.NextRow()) return false;
    row->filename = CellText(rows, 0);
    row->mimeType = CellText(rows, 1);
    row->rowId = rows.GetInt(2, 0);
    return true;
}

// The link from message to attachment is a join table here, so one message can have several. ROWID
// is qualified because both tables have one, and the bare name would be ambiguous.
std::vector<AttachmentRow> ReadMessageAttachments(wxSQLite3Database& db, int32_t messageId) {
    wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
        "select filename,mime_type,attachment.ROWID from attachment,message_attachment_join "
        "where attachment.ROWID=message_attachment_join.attachment_id and message_attachment_join.message_id=%ld",
        long(messageId)));
    std::vector<AttachmentRow> attachments;
    while (rows.NextRow()) {
        AttachmentRow row;
        row.filename = CellText(rows, 0);
        row.mimeType = CellText(rows, 1);
        row.rowId = rows.GetInt(2, 0);
        attachments.push_back(row);
    }
    return attachments;
}

