/*
 * Builds the Messages database of an iOS backup inside SQLite, for tests that need a realistic
 * one. The constructor writes the empty schema of the chosen iOS version, in one of three layouts,
 * A, B or C, and the Add methods then fill it row by row. Each one that returns an id hands back
 * what a later call needs, so groups, handles and chats come before the messages that name them,
 * and messages before their pieces and attachments. In layouts A and B the triggers keep the group
 * counters up to date during the inserts. Dates go into the rows unchanged, so callers run them
 * through StoredDate first. A single counter supplies the numbers in the generated guids.
 */
#include "tests/support/SmsDbFixture.h"

#include "tests/support/BackupFixture.h"

#include <sqlite3.h>

namespace testing_support {

namespace {

// The triggers of iOS 3 to 5: read() decides which messages count as unread.
const char* kGroupTriggers = R"sql(
CREATE TRIGGER insert_unread_message AFTER INSERT ON message WHEN NOT read(new.flags) BEGIN UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) + 1 WHERE ROWID = new.group_id; END;
CREATE TRIGGER mark_message_unread AFTER UPDATE ON message WHEN read(old.flags) AND NOT read(new.flags) BEGIN UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) + 1 WHERE ROWID = new.group_id; END;
CREATE TRIGGER mark_message_read AFTER UPDATE ON message WHEN NOT read(old.flags) AND read(new.flags) BEGIN UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) - 1 WHERE ROWID = new.group_id; END;
CREATE TRIGGER delete_message AFTER DELETE ON message WHEN NOT read(old.flags) BEGIN UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = old.group_id) - 1 WHERE ROWID = old.group_id; END;
CREATE TRIGGER insert_newest_message AFTER INSERT ON message WHEN new.ROWID >= IFNULL((SELECT MAX(ROWID) FROM message WHERE message.group_id = new.group_id), 0) BEGIN UPDATE msg_group SET newest_message = new.ROWID WHERE ROWID = new.group_id; END;
CREATE TRIGGER delete_newest_message AFTER DELETE ON message WHEN old.ROWID = (SELECT newest_message FROM msg_group WHERE ROWID = old.group_id) BEGIN UPDATE msg_group SET newest_message = (SELECT ROWID FROM message WHERE group_id = old.group_id AND ROWID = (SELECT max(ROWID) FROM message WHERE group_id = old.group_id)) WHERE ROWID = old.group_id; END;
CREATE TRIGGER delete_pieces AFTER DELETE ON message BEGIN DELETE from msg_pieces where old.ROWID == msg_pieces.message_id; END;
)sql";

// Shared by layouts A and B. The triggers reach these tables by ROWID or message_id alone; no
// foreign key ties a member or a piece to its group or message, so a wrong id is stored without
// complaint.
const char* kGroupTables = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, newest_message INTEGER, unread_count INTEGER, hash INTEGER);
CREATE TABLE group_member (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER, address TEXT, country TEXT);
CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER, data BLOB, part_id INTEGER, preview_part INTEGER, content_type TEXT, height INTEGER, version INTEGER, flags INTEGER, content_id TEXT, content_loc TEXT, headers BLOB);
CREATE INDEX pieces_message_index ON msg_pieces(message_id);
CREATE INDEX group_member_address_index ON group_member(address);
)sql";

// Layout A has 17 message columns. Layout B starts with the same 17, which is why AddSms can fill
// both from one row.
const char* kMessageA =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, "
    "flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER, "
    "UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, read INTEGER);"
    "CREATE INDEX message_group_index ON message(group_id, ROWID);"
    "CREATE INDEX message_flags_index ON message(flags);";

// Layout B keeps SMS and iMessage in one table: the 17 columns of A, then 16 more for iMessage,
// with is_madrid telling the two kinds apart. No table joins madrid_chat to message; only texts
// such as the handle or the room name connect them.
const char* kMessageB =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text TEXT, "
    "flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height INTEGER, "
    "UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients BLOB, read INTEGER, "
    "madrid_attributedBody BLOB, madrid_handle TEXT, madrid_version INTEGER, madrid_guid TEXT, madrid_type INTEGER, "
    "madrid_roomname TEXT, madrid_service TEXT, madrid_account TEXT, madrid_account_guid TEXT, madrid_flags INTEGER, "
    "madrid_attachmentInfo BLOB, madrid_url TEXT, madrid_error INTEGER, is_madrid INTEGER, "
    "madrid_date_read INTEGER, madrid_date_delivered INTEGER);"
    "CREATE INDEX message_group_index ON message(group_id, ROWID);"
    "CREATE INDEX message_flags_index ON message(flags);"
    "CREATE INDEX madrid_handle_index ON message(madrid_handle);"
    "CREATE INDEX madrid_roomname_index ON message(madrid_roomname);"
    "CREATE INDEX madrid_guid_index ON message(madrid_guid);"
    "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, attachment_guid TEXT, "
    "created_date INTEGER, start_date INTEGER, filename TEXT, uti_type TEXT, mime_type TEXT, transfer_state INTEGER, "
    "is_incoming INTEGER, message_id INTEGER);"
    "CREATE INDEX madrid_attachment_message_index ON madrid_attachment(message_id);"
    "CREATE INDEX madrid_attachment_guid_index ON madrid_attachment(attachment_guid);"
    "CREATE TABLE madrid_chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, style INTEGER, state INTEGER, "
    "account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, guid TEXT, room_name TEXT, "
    "account_login TEXT, participants BLOB);"
    "CREATE INDEX madrid_chat_style_index ON madrid_chat(style);"
    "CREATE INDEX madrid_chat_state_index ON madrid_chat(state);"
    "CREATE INDEX madrid_chat_account_id_index ON madrid_chat(account_id);"
    "CREATE INDEX madrid_chat_chat_identifier_index ON madrid_chat(chat_identifier);"
    "CREATE INDEX madrid_chat_service_name_index ON madrid_chat(service_name);"
    "CREATE INDEX madrid_chat_guid_index ON madrid_chat(guid);";

// Not valid SQL until SchemaC has filled every {...} mark. Deletions run through the triggers:
// removing a chat removes its join rows, a message that is left in no chat goes too, and then its
// handle if nothing else uses it. delete_attachment_path is not registered here, so a connection
// has to supply that function before it deletes attachments.
const char* kSchemaCTemplate = R"sql(
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE (key));
CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service) );
CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, text TEXT, replace INTEGER DEFAULT 0, service_center TEXT, handle_id INTEGER DEFAULT 0, subject TEXT, country TEXT, attributedBody BLOB, version INTEGER DEFAULT 0, type INTEGER DEFAULT 0, service TEXT, account TEXT, account_guid TEXT, error INTEGER DEFAULT 0, date INTEGER, date_read INTEGER, date_delivered INTEGER, is_delivered INTEGER DEFAULT 0, is_finished INTEGER DEFAULT 0, is_emote INTEGER DEFAULT 0, is_from_me INTEGER DEFAULT 0, is_empty INTEGER DEFAULT 0, is_delayed INTEGER DEFAULT 0, is_auto_reply INTEGER DEFAULT 0, is_prepared INTEGER DEFAULT 0, is_read INTEGER DEFAULT 0, is_system_message INTEGER DEFAULT 0, is_sent INTEGER DEFAULT 0, has_dd_results INTEGER DEFAULT 0, is_service_message INTEGER DEFAULT 0, is_forward INTEGER DEFAULT 0, was_downgraded INTEGER DEFAULT 0, is_archive INTEGER DEFAULT 0, cache_has_attachments INTEGER DEFAULT 0, cache_roomnames TEXT, was_data_detected INTEGER DEFAULT 0, was_deduplicated INTEGER DEFAULT 0{message8}{message9}{message10}{message11});
CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT{chat7}{chat8}{chat10});
CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0{attachment7});
CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, handle_id INTEGER REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id));
CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, PRIMARY KEY (chat_id, message_id));
CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, UNIQUE(message_id, attachment_id));
CREATE INDEX message_attachment_join_idx_message_id ON message_attachment_join(message_id);
CREATE INDEX message_attachment_join_idx_attachment_id ON message_attachment_join(attachment_id);
CREATE INDEX chat_message_join_idx_message_id_only ON chat_message_join(message_id);
CREATE INDEX chat_handle_join_idx_handle_id ON chat_handle_join(handle_id);
CREATE INDEX message_idx_handle ON message(handle_id, date);
CREATE INDEX message_idx_is_read ON message(is_read, is_from_me, is_finished);
CREATE INDEX message_idx_failed ON message(is_finished, is_from_me, error);
CREATE INDEX chat_idx_chat_identifier ON chat(chat_identifier);
CREATE INDEX chat_idx_chat_identifier_service_name ON chat(chat_identifier, service_name);
CREATE TRIGGER after_delete_on_attachment AFTER DELETE ON attachment BEGIN   SELECT delete_attachment_path(OLD.filename); END;
CREATE TRIGGER after_delete_on_chat_message_join AFTER DELETE ON chat_message_join BEGIN     UPDATE message       SET cache_roomnames = (         SELECT group_concat(c.room_name)         FROM chat c         INNER JOIN chat_message_join j ON c.ROWID = j.chat_id         WHERE           j.message_id = OLD.message_id       )       WHERE         message.ROWID = OLD.message_id;  DELETE FROM message     WHERE         message.ROWID = OLD.message_id     AND         OLD.message_id NOT IN (SELECT chat_message_join.message_id from chat_message_join WHERE chat_message_join.message_id = OLD.message_id LIMIT 1); END;
CREATE TRIGGER after_delete_on_message_attachment_join AFTER DELETE ON message_attachment_join BEGIN     DELETE FROM attachment         WHERE attachment.ROWID = OLD.attachment_id     AND         (SELECT 1 from message_attachment_join WHERE attachment_id = OLD.attachment_id LIMIT 1) IS NULL; END;
CREATE TRIGGER after_delete_on_chat_handle_join AFTER DELETE ON chat_handle_join BEGIN     DELETE FROM handle         WHERE handle.ROWID = OLD.handle_id     AND         (SELECT 1 from chat_handle_join WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL     AND         (SELECT 1 from message WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL{otherHandle}; END;
CREATE TRIGGER after_delete_on_message AFTER DELETE ON message BEGIN     DELETE FROM handle         WHERE handle.ROWID = OLD.handle_id     AND         (SELECT 1 from chat_handle_join WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL     AND         (SELECT 1 from message WHERE handle_id = OLD.handle_id LIMIT 1) IS NULL{otherHandle}; END;
CREATE TRIGGER after_delete_on_chat AFTER DELETE ON chat BEGIN DELETE FROM chat_message_join WHERE chat_id = OLD.ROWID; END;
)sql";

// The columns and trigger clauses each iOS version added to generation C.
const char* const kMessage8 =
    ", is_audio_message INTEGER DEFAULT 0, is_played INTEGER DEFAULT 0, date_played INTEGER, item_type INTEGER "
    "DEFAULT 0, other_handle INTEGER DEFAULT 0, group_title TEXT, group_action_type INTEGER DEFAULT 0, share_status "
    "INTEGER DEFAULT 0, share_direction INTEGER DEFAULT 0, is_expirable INTEGER DEFAULT 0, expire_state INTEGER "
    "DEFAULT 0, message_action_type INTEGER DEFAULT 0";
// Starts with a comma because its mark stands directly behind the previous column definition; the
// other column fragments do the same. An empty replacement then leaves the list well formed.
const char* const kMessage9 = ", message_source INTEGER DEFAULT 0";
// iOS 10's reactions, app messages and effects, iOS 11's iCloud sync state: 67 columns in all.
const char* const kMessage10 =
    ", associated_message_guid TEXT DEFAULT NULL, associated_message_type INTEGER DEFAULT 0, balloon_bundle_id TEXT "
    "DEFAULT NULL, payload_data BLOB, expressive_send_style_id TEXT DEFAULT NULL, associated_message_range_location "
    "INTEGER DEFAULT 0, associated_message_range_length INTEGER DEFAULT 0, time_expressive_send_played INTEGER "
    "DEFAULT 0, message_summary_info BLOB DEFAULT NULL";
// The last seven message columns. They bring the sum to the 67 named above: 38 in the template, 12
// from iOS 8, 1 from iOS 9, 9 from iOS 10 and these 7.
const char* const kMessage11 =
    ", ck_sync_state INTEGER DEFAULT 0, ck_record_id TEXT DEFAULT NULL, ck_record_change_tag TEXT DEFAULT NULL, "
    "destination_caller_id TEXT DEFAULT NULL, sr_ck_sync_state INTEGER DEFAULT 0, sr_ck_record_id TEXT DEFAULT "
    "NULL, sr_ck_record_change_tag TEXT DEFAULT NULL";
// The message indexes those versions added.
const char* const kMessageIndexes10 = "CREATE INDEX message_idx_associated_message ON message(associated_message_guid);";
// Some of the indexed columns are older than iOS 11: other_handle and expire_state come with
// kMessage8, the remaining three stand in the template. An index can only be made on a column that
// exists, so this text must not be used below version 8.
const char* const kMessageIndexes11 =
    "CREATE INDEX message_idx_date ON message(date);"
    "CREATE INDEX message_idx_other_handle ON message(other_handle);"
    "CREATE INDEX message_idx_expire_state ON message(expire_state);"
    "CREATE INDEX message_idx_cache_has_attachments ON message(cache_has_attachments);"
    "CREATE INDEX message_idx_was_downgraded ON message(was_downgraded);";
// The chat fragments follow each other in version order, so a device of iOS 10 has display_name,
// group_id, is_filtered and successful_query at the end of the table, in that order.
const char* const kChat7 = ", display_name TEXT";
const char* const kChat8 = ", group_id TEXT";
const char* const kChat10 = ", is_filtered INTEGER DEFAULT 0, successful_query INTEGER DEFAULT 1";
// AddAttachment fills two of these columns and checks for the same version 7; the two conditions
// have to stay equal.
const char* const kAttachment7 = ", user_info BLOB, transfer_name TEXT, total_bytes INTEGER DEFAULT 0";
// Extra condition for the two triggers that clean up handles: a handle survives while some message
// still names it in other_handle. It belongs to iOS 8 and later because that column arrives with
// kMessage8; with an older table the triggers could not run.
const char* const kOtherHandle =
    "     AND         (SELECT 1 from message WHERE other_handle = OLD.handle_id LIMIT 1) IS NULL";

// Replaces every occurrence of from. The search goes on behind the inserted text, so a replacement
// that itself contains from is not expanded again. from must not be empty, since an empty string
// is found at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The generation C schema as a device of iosMajor writes it.
std::string SchemaC(int iosMajor) {
    // Works on a copy, so the template with its marks stays usable for the next builder.
    std::string schema = kSchemaCTemplate;
    // The version tests add up: iOS 9 gets the message columns of 8 and 9 but not those of 10 and
    // 11, which makes 38 + 12 + 1 = 51 columns. A mark for a newer version becomes empty text; one
    // left in place would be a syntax error.
    schema = ReplaceAll(schema, "{message8}", iosMajor >= 8 ? kMessage8 : "");
    schema = ReplaceAll(schema, "{message9}", iosMajor >= 9 ? kMessage9 : "");
    schema = ReplaceAll(schema, "{message10}", iosMajor >= 10 ? kMessage10 : "");
    schema = ReplaceAll(schema, "{message11}", iosMajor >= 11 ? kMessage11 : "");
    // Appended at the end of the script, where the message table and its added columns are already
    // defined.
    if (iosMajor >= 10) schema += kMessageIndexes10;
    if (iosMajor >= 11) schema += kMessageIndexes11;
    schema = ReplaceAll(schema, "{chat7}", iosMajor >= 7 ? kChat7 : "");
    schema = ReplaceAll(schema, "{chat8}", iosMajor >= 8 ? kChat8 : "");
    schema = ReplaceAll(schema, "{chat10}", iosMajor >= 10 ? kChat10 : "");
    schema = ReplaceAll(schema, "{attachment7}", iosMajor >= 7 ? kAttachment7 : "");
    // The mark occurs twice, in the triggers on chat_handle_join and on message, and both get the
    // same clause.
    return ReplaceAll(schema, "{otherHandle}", iosMajor >= 8 ? kOtherHandle : "");
}

// Created separately for iOS 8 and later. SQLite looks up before_delete_attachment_path only when
// a delete on attachment is prepared, so the schema and the inserts work without that function.
const char* kBeforeDeleteTrigger =
    "CREATE TRIGGER before_delete_on_attachment BEFORE DELETE ON attachment BEGIN   "
    "SELECT before_delete_attachment_path(OLD.ROWID, OLD.guid); END;";

// The device's read() for its own insert triggers; the program registers its own when it reads.
void ReadFlags(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A message counts as read as soon as one of the bits 0x1, 0x2 or 0x400 is set: flags 2 gives
    // 1, flags 0 gives 0. NULL flags are converted to 0 and so count as unread.
    sqlite3_result_int(ctx, (sqlite3_value_int(argv[0]) & 0x403) != 0);
}

// Lets callers pass "" for an optional text that the row should not carry, so that absent text
// differs from text that is present but empty.
SqlValue NullIfEmpty(const std::string& text) { return text.empty() ? SqlValue() : SqlValue(text); }

}  // namespace

// Encodes a length for the typed stream blobs below. A short one is a single byte; a longer one is
// the byte 0x81 and then two bytes, low byte first. So 5 becomes 05, and 300, which is 0x012C,
// becomes 81 2C 01. Two bytes hold at most 65535; the higher bits of a larger length are dropped.
std::string TypedStreamLength(size_t length) {
    if (length <= 0x80) return std::string(1, char(length));
    return std::string{char(0x81), char(length & 0xFF), char((length >> 8) & 0xFF)};
}

// Puts together the archived attributed string of a message: a fixed head with the class names,
// the text with its length in front, and a tail that attaches one attribute to the text. The
// result is binary with zero bytes inside, so it has to be stored as a blob and not as a C string.
std::string AttributedBodyBlob(const std::string& text, bool mutableString) {
    using namespace std::string_literals;
    // The s suffix matters on these literals: without it the text would end at the first \x00 and
    // the rest of the stream would be lost. The byte in front of a class name is the length of
    // that name, such as \x12 for the 18 letters of NSAttributedString, so the two change
    // together.
    std::string blob = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84"s;
    // The mutable form names additional classes, and the tail depends on the same choice: it uses
    // \x95 here and \x94 for the plain form. A change to one branch has to be carried into the
    // tail.
    if (mutableString) {
        blob += "\x19NSMutableAttributedString\x00\x84\x84\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85\x92"
                "\x84\x84\x84\x0fNSMutableString\x01\x84\x84\x08NSString\x01\x95\x84\x01+"s;
    } else {
        blob += "\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08NSString\x01\x94\x84\x01+"s;
    }
    // The length counts the bytes of the UTF-8 text, not its characters: "é" takes two bytes and
    // gets length 2.
    blob += TypedStreamLength(text.size()) + text;
    blob += "\x86\x84\x02iI\x01"s + TypedStreamLength(text.size()).substr(0, 1) +
            "\x92\x84\x84\x84\x0cNSDictionary\x00"s + (mutableString ? "\x95"s : "\x94"s) +
            "\x84\x01i\x01\x92\x84\x96\x96\x1d__kIMMessagePartAttributeName\x86\x92\x84\x84\x84\x08NSNumber\x00"
            "\x84\x84\x07NSValue\x00\x94\x84\x01*\x84\x99\x99\x00\x86\x86\x86"s;
    return blob;
}

// Archives the attachment guids of one iMessage as an array of strings, in list order. The number
// of entries is written as one plain byte, without the longer form that TypedStreamLength has, so
// the list must stay short.
std::string AttachmentInfoBlob(const std::vector<std::string>& guids) {
    using namespace std::string_literals;
    std::string blob = "\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x0eNSMutableArray\x00\x84\x84\x07NSArray"
                       "\x00\x84\x84\x08NSObject\x00\x85\x84\x01i"s + char(guids.size());
    for (size_t i = 0; i < guids.size(); ++i) {
        // Only the first entry spells out its string classes. Each later one begins by closing the
        // entry before it and then refers back to those classes with a few bytes. These references
        // fit only the exact head and first entry above, so none of the three can be altered
        // alone.
        if (i == 0) {
            blob += "\x92\x84\x84\x84\x0fNSMutableString\x01\x84\x84\x08NSString\x01\x95\x84\x01+"s;
        } else {
            blob += "\x86\x92\x84\x97\x99"s;
        }
        blob += TypedStreamLength(guids[i].size()) + guids[i];
    }
    // One byte closes the last entry, the other the array.
    return blob + "\x86\x86"s;
}

// Leaves a complete but empty database, so the Add methods can be called straight away. Which of
// them fit depends on the layout: AddGroup, AddSms and AddPiece write tables of A and B, the
// methods with Madrid in their name and AddIMessage those of B, and the others those of C.
SmsDbBuilder::SmsDbBuilder(int iosMajor) : m_iosMajor(iosMajor) {
    if (Generation() != 'C') {
        // The insert triggers call read(), so it has to be known before the first message goes in;
        // without it those inserts fail. SQLite keeps such functions per connection and not in the
        // file, so whoever opens the finished database does not get this one.
        sqlite3_create_function_v2(m_db.Handle(), "read", 1, SQLITE_UTF8, nullptr, ReadFlags, nullptr, nullptr,
                                   nullptr);
        // Tables first, then message, then the triggers: SQLite refuses a trigger on a table that
        // does not exist yet.
        m_db.Exec(kGroupTables);
        m_db.Exec(Generation() == 'A' ? kMessageA : kMessageB);
        m_db.Exec(kGroupTriggers);
        m_db.Exec(std::string("INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '") +
                  (Generation() == 'A' ? "7" : "9") + "');");
    } else {
        m_db.Exec(SchemaC(m_iosMajor));
        if (m_iosMajor >= 8) m_db.Exec(kBeforeDeleteTrigger);
        // One client version serves every layout C database below iOS 11 and another those from
        // iOS 11 on, the same boundary at which StoredDate changes its unit.
        m_db.Exec("INSERT INTO _SqliteDatabaseProperties VALUES ('_ClientVersion', '" +
                  std::to_string(m_iosMajor >= 11 ? 14006 : 10013) + "');");
    }
}

// Converts Unix seconds to the number that this version keeps in its date columns. Layout A and
// the SMS of layout B keep Unix seconds; everything else counts from kAppleEpoch. One layout B
// table therefore mixes two time scales, told apart by is_madrid. A 0 that means "no date" must
// not pass through here, as it would come out negative.
int64_t SmsDbBuilder::StoredDate(int64_t unixSeconds, bool iMessage) const {
    if (Generation() == 'A' || (Generation() == 'B' && !iMessage)) return unixSeconds;
    const int64_t apple = unixSeconds - kAppleEpoch;
    // From iOS 11 on the unit is nanoseconds. A moment 400000000 seconds after the epoch is stored
    // as 400000000 on iOS 10 and as 400000000000000000 on iOS 11, which still fits well into 64
    // bits.
    return m_iosMajor >= 11 ? apple * 1000000000 : apple;
}

// unread_count has to start at 0: the triggers add 1 to the stored value, and NULL + 1 stays NULL.
// newest_message is left out and remains NULL until the first message of the group arrives.
int64_t SmsDbBuilder::AddGroup(int type, const std::vector<std::string>& members) {
    const int64_t group = m_db.Insert("msg_group", {{"type", type}, {"unread_count", 0}, {"hash", 0}});
    for (const std::string& address : members)
        m_db.Insert("group_member", {{"group_id", group}, {"address", address}, {"country", "gb"}});
    return group;
}

// The group must exist beforehand, because the triggers update its row and silently change nothing
// if it is not there. With flags 2 and then flags 0 in a new group, unread_count ends at 1 and
// newest_message at the second row. The read column is stored as given and does not influence the
// counter; only flags do.
int64_t SmsDbBuilder::AddSms(const Sms& message) {
    SqlRow row = {{"address", message.address}, {"date", message.date},      {"text", message.text},
                  {"flags", message.flags},     {"replace", 0},              {"group_id", message.group},
                  {"association_id", 0},        {"height", 0},               {"UIFlags", 0},
                  {"version", 0},               {"subject", message.subject}, {"country", "gb"},
                  {"read", message.read}};
    // Layout A has no such column, and naming it there would make the insert fail. The 0 marks the
    // row as SMS, so its date has to be in Unix seconds.
    if (Generation() == 'B') row.push_back({"is_madrid", 0});
    return m_db.Insert("message", row);
}

// Adds one part of a multi-part message. contentLoc fills both content_id and content_loc, and an
// empty one leaves both without a value. The delete_pieces trigger removes the parts together with
// their message.
void SmsDbBuilder::AddPiece(int64_t messageId, int partId, const std::string& contentType,
                            const std::string& contentLoc, const SqlValue& data, int previewPart) {
    m_db.Insert("msg_pieces", {{"message_id", messageId},
                               {"data", data},
                               {"part_id", partId},
                               {"preview_part", previewPart},
                               {"content_type", contentType},
                               {"height", 0},
                               {"version", 0},
                               {"flags", 0},
                               {"content_id", NullIfEmpty(contentLoc)},
                               {"content_loc", NullIfEmpty(contentLoc)}});
}

// The participants are stored as a binary property list, made by writing XML first and converting
// it. Each handle is escaped, since a bare "&" or "<" would break that XML. The guid is derived
// from style and identifier: "chat42" gives "iMessage;+;chat42" with style 43 and
// "iMessage;-;chat42" with any other.
int64_t SmsDbBuilder::AddMadridChat(int style, const std::string& identifier,
                                    const std::vector<std::string>& participants) {
    std::string array = "<array>\n";
    for (const std::string& handle : participants) array += "\t<string>" + PlistEscape(handle) + "</string>\n";
    array += "</array>\n";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" + array + "</plist>\n";
    return m_db.Insert("madrid_chat", {{"style", style},
                                       {"state", 3},
                                       {"account_id", "A1B2C3D4-0000-0000-0000-000000000001"},
                                       {"chat_identifier", identifier},
                                       {"service_name", "iMessage"},
                                       {"guid", std::string(style == 43 ? "iMessage;+;" : "iMessage;-;") + identifier},
                                       {"account_login", "E:anna@example.com"},
                                       {"participants", SqlValue::Blob(ToBinaryPlist(xml))}});
}

// The counter is raised before use and shared with AddMessage and AddAttachment, so a number is
// never given out twice by one builder.
int64_t SmsDbBuilder::AddIMessage(const IMessage& message) {
    const std::string guid = "M5-" + std::to_string(++m_guids);
    // group_id 0 keeps iMessages away from the SMS counters: the triggers still fire, but
    // AUTOINCREMENT ids begin at 1, so no group matches. A room name switches madrid_type from 0
    // to 1. Without attachments no blob is written at all, and the delivery date repeats the
    // message date.
    return m_db.Insert("message", {{"address", nullptr},
                                   {"date", message.date},
                                   {"text", message.text},
                                   {"flags", message.flags},
                                   {"group_id", 0},
                                   {"read", 1},
                                   {"subject", message.subject},
                                   {"madrid_handle", NullIfEmpty(message.handle)},
                                   {"madrid_version", 1},
                                   {"madrid_guid", guid},
                                   {"madrid_type", message.roomname.empty() ? 0 : 1},
                                   {"madrid_roomname", NullIfEmpty(message.roomname)},
                                   {"madrid_service", "iMessage"},
                                   {"madrid_account", "E:anna@example.com"},
                                   {"madrid_flags", message.madridFlags},
                                   {"madrid_attachmentInfo", message.attachmentGuids.empty()
                                                                 ? SqlValue()
                                                                 : SqlValue::Blob(AttachmentInfoBlob(message.attachmentGuids))},
                                   {"madrid_error", 0},
                                   {"is_madrid", 1},
                                   {"madrid_date_read", message.dateRead},
                                   {"madrid_date_delivered", message.date}});
}

// The message refers to an attachment by guid and the attachment refers back by message_id. Only
// the second link is made here, so the same guid must already have been in attachmentGuids when
// AddIMessage created the message.
int64_t SmsDbBuilder::AddMadridAttachment(const std::string& guid, const std::string& filename,
                                          const std::string& mimeType, int64_t messageId) {
    return m_db.Insert("madrid_attachment", {{"attachment_guid", guid},
                                             {"created_date", 0},
                                             {"start_date", 0},
                                             {"filename", filename},
                                             {"uti_type", mimeType == "image/jpeg" ? "public.jpeg" : "public.data"},
                                             {"mime_type", mimeType},
                                             {"transfer_state", 5},
                                             {"is_incoming", 1},
                                             {"message_id", messageId}});
}

// The pair of id and service is unique in the table. The same number used for both SMS and
// iMessage therefore needs two handles, and adding one pair twice violates the constraint.
int64_t SmsDbBuilder::AddHandle(const std::string& id, const std::string& service) {
    return m_db.Insert("handle", {{"id", id}, {"country", "gb"}, {"service", service}, {"uncanonicalized_id", nullptr}});
}

// The guid combines service, style and identifier and is unique, so the same three values cannot
// be added twice; nor may handles list one handle twice. room_name is set for style 43 only. The
// delete trigger on chat_message_join rebuilds cache_roomnames from it.
int64_t SmsDbBuilder::AddChat(int style, const std::string& identifier, const std::string& service,
                              const std::vector<int64_t>& handles) {
    const std::string guid = service + (style == 43 ? ";+;" : ";-;") + identifier;
    const int64_t chat = m_db.Insert("chat", {{"guid", guid},
                                              {"style", style},
                                              {"state", 3},
                                              {"account_id", "p:0"},
                                              {"chat_identifier", identifier},
                                              {"service_name", service},
                                              {"room_name", style == 43 ? SqlValue(identifier) : SqlValue()},
                                              {"account_login", "P:+447700900123"}});
    for (int64_t handle : handles) m_db.Insert("chat_handle_join", {{"chat_id", chat}, {"handle_id", handle}});
    return chat;
}

int64_t SmsDbBuilder::AddMessage(const Message& message) {
    // The large base keeps the last part of the guid at 12 digits, as the usual form requires:
    // counter 1 gives 100000000001.
    const std::string guid = "8D7C6B5A-0000-4000-8000-" + std::to_string(100000000000 + ++m_guids);
    // Several columns follow from fromMe: a sent message has is_sent 1 and its own date as
    // delivery date, a received one has 0 in both.
    const int64_t id = m_db.Insert("message", {{"guid", guid},
                                               {"text", message.text},
                                               {"handle_id", message.handle},
                                               {"subject", message.subject},
                                               {"attributedBody", message.attributedBody},
                                               {"service", message.service},
                                               {"account", "p:0"},
                                               {"date", message.date},
                                               {"date_read", message.dateRead},
                                               {"date_delivered", message.fromMe ? message.date : 0},
                                               {"is_delivered", 1},
                                               {"is_finished", 1},
                                               {"is_from_me", message.fromMe ? 1 : 0},
                                               {"is_read", message.read ? 1 : 0},
                                               {"is_sent", message.fromMe ? 1 : 0}});
    // In layout C a message belongs to a chat only through this join row, which needs the new
    // message id and so comes second. chat 0 leaves the message outside all chats.
    if (message.chat) m_db.Insert("chat_message_join", {{"chat_id", message.chat}, {"message_id", id}});
    return id;
}

// Call this after AddMessage, with the id it returned: both the join row and the flag set at the
// end refer to that message.
int64_t SmsDbBuilder::AddAttachment(int64_t messageId, const std::string& filename, const std::string& mimeType) {
    const std::string guid = "at_0_" + std::to_string(++m_guids);
    // Keeps what follows the last slash, so "Attachments/ab/photo.jpg" gives "photo.jpg". Without
    // a slash rfind returns npos, and npos + 1 wraps around to 0, which takes the whole name.
    const std::string name = filename.substr(filename.rfind('/') + 1);
    SqlRow row = {{"guid", guid},
                  {"created_date", 0},
                  {"start_date", 0},
                  {"filename", filename},
                  {"uti", mimeType == "image/jpeg" ? "public.jpeg" : "public.data"},
                  {"mime_type", mimeType},
                  {"transfer_state", 5},
                  {"is_outgoing", 0}};
    // These columns exist only where SchemaC has put in kAttachment7; on iOS 6 the insert would
    // fail if it named them.
    if (m_iosMajor >= 7) {
        row.push_back({"transfer_name", name});
        row.push_back({"total_bytes", 0});
    }
    const int64_t id = m_db.Insert("attachment", row);
    m_db.Insert("message_attachment_join", {{"message_id", messageId}, {"attachment_id", id}});
    // The message row repeats the fact that it has attachments, and nothing in the schema sets
    // this on insert, so it is done by hand. If no message has this id, the update changes
    // nothing.
    m_db.Exec("UPDATE message SET cache_has_attachments = 1 WHERE ROWID = " + std::to_string(messageId));
    return id;
}

}  // namespace testing_support
