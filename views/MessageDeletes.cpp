// Deletes from sms.db by generation, each in one transaction.

#include "views/MessageDeletes.h"

#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "backup/TypedStream.h"

namespace {

// The format must hold exactly one %ld; the id is widened to long to match it.
void Run(wxSQLite3Database& db, const char* format, int32_t id) {
    db.ExecuteUpdate(wxString::Format(format, long(id)));
}

// The madrid_attachment rows an iOS 5 message's attachment info names: their files are marked,
// the rows deleted.
void DeleteMadridAttachments(wxSQLite3Database& db, const wxMemoryBuffer& info, DbDelAttachmentFunction& marks) {
    if (info.GetDataLen() == 0) return;
    wxArrayString guids;
    ParseTypedStreamStrings(static_cast<const unsigned char*>(info.GetData()), int32_t(info.GetDataLen()), guids);
    for (const wxString& guid : guids) {
        // The file name has to be read before the row that holds it is deleted. Only the first row
        // of a guid gives a name, while the delete below takes all rows with that guid.
        wxSQLite3Statement select = db.PrepareStatement("select filename from madrid_attachment where attachment_guid=?1");
        select.Bind(1, guid);
        wxSQLite3ResultSet rows = select.ExecuteQuery();
        if (rows.NextRow()) marks.CollectAttachment(CellText(rows, 0));
        rows.Finalize();
        wxSQLite3Statement remove = db.PrepareStatement("delete from madrid_attachment where attachment_guid=?1");
        remove.Bind(1, guid);
        remove.ExecuteUpdate();
    }
}

// The statements of one conversation.
void DeleteOne(wxSQLite3Database& db, SmsGeneration generation, const ConversationRef& conversation,
               DbDelAttachmentFunction& marks) {
    if (generation == SmsGeneration::C) {
        // The attachment joins first: they find the chat's messages through chat_message_join.
        Run(db, "delete from chat_handle_join where chat_id=%ld", conversation.id);
        Run(db, "delete from message_attachment_join where message_id in "
                "(select message_id from chat_message_join where chat_id=%ld)", conversation.id);
        Run(db, "delete from chat_message_join where chat_id=%ld", conversation.id);
        // The chat row goes last, after the join rows that refer to it by id.
        Run(db, "delete from chat where ROWID=%ld", conversation.id);
        return;
    }
    if (generation == SmsGeneration::B && conversation.iMessage) {
        // For a group with id 7, the messages are those whose madrid_roomname equals the
        // chat_identifier of madrid_chat row 7; for a single person madrid_handle is compared
        // instead.
        const char* column = conversation.group ? "madrid_roomname" : "madrid_handle";
        // The attachments go with the conversation, as with a single message.
        wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
            "select madrid_attachmentInfo from message where %s=(select chat_identifier from madrid_chat where ROWID=%ld)",
            column, long(conversation.id)));
        // The infos are gathered first so that the select is finished before
        // DeleteMadridAttachments starts to delete on the same connection.
        std::vector<wxMemoryBuffer> infos;
        while (rows.NextRow()) {
            wxMemoryBuffer info;
            if (!rows.IsNull(0)) rows.GetBlob(0, info);
            infos.push_back(info);
        }
        rows.Finalize();
        for (const wxMemoryBuffer& info : infos) DeleteMadridAttachments(db, info, marks);
        db.ExecuteUpdate(wxString::Format(
            "delete from message where %s=(select chat_identifier from madrid_chat where ROWID=%ld)", column,
            long(conversation.id)));
        // This row must outlast the statements above: their subqueries read chat_identifier from
        // it, and without it they would give null and match no message.
        Run(db, "delete from madrid_chat where ROWID=%ld", conversation.id);
        return;
    }
    // Reached by generation B conversations that are not iMessage and by the remaining generation;
    // both tie messages to a conversation through group_id.
    Run(db, "delete from message where group_id=%ld", conversation.id);
    Run(db, "delete from group_member where group_id=%ld", conversation.id);
    Run(db, "delete from msg_group where ROWID=%ld", conversation.id);
}

// Deletes the message and then whatever its conversation leaves empty. Only the generation C
// branch can return true; the others return false even when the conversation's row went too.
bool DeleteOneMessage(wxSQLite3Database& db, SmsGeneration generation, const ConversationRef& conversation,
                      int32_t message, DbDelAttachmentFunction& marks) {
    if (generation == SmsGeneration::C) {
        Run(db, "delete from message_attachment_join where message_id=%ld", message);
        Run(db, "delete from chat_message_join where message_id=%ld", message);
        // Counted after the message's own join row is gone, so 0 means that it was the chat's last
        // one. The fallback of -1 keeps a count that can't be read from passing as empty.
        wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
            "select count(message_id) from chat_message_join where chat_id=%ld", long(conversation.id)));
        const bool empty = rows.NextRow() && rows.GetInt(0, -1) == 0;
        rows.Finalize();
        if (!empty) return false;
        Run(db, "delete from chat_handle_join where chat_id=%ld", conversation.id);
        Run(db, "delete from chat where ROWID=%ld", conversation.id);
        return true;
    }
    if (generation == SmsGeneration::B && conversation.iMessage) {
        wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format(
            "select madrid_handle,madrid_roomname,madrid_attachmentInfo from message where ROWID=%ld", long(message)));
        // With no such message nothing is deleted, and the transaction commits without a change.
        if (!rows.NextRow()) return false;
        // Null is noted apart from the text, so that an empty but present handle or room still
        // counts as a key.
        const bool hasHandle = !rows.IsNull(0), hasRoom = !rows.IsNull(1);
        const wxString handle = CellText(rows, 0), room = CellText(rows, 1);
        wxMemoryBuffer info;
        if (!rows.IsNull(2)) rows.GetBlob(2, info);
        rows.Finalize();
        DeleteMadridAttachments(db, info, marks);
        // A group's messages are found by its room name; its members' handles name other chats.
        const bool byRoom = hasRoom && (conversation.group || !hasHandle);
        // With both values present, a group takes the room and a single conversation the handle.
        // With one present, that one is used whatever the kind. With neither, the message goes but
        // no chat is looked for.
        const bool keyed = byRoom || hasHandle;
        const wxString key = byRoom ? room : handle;
        // Deleted before the count below, which must see only the messages that remain.
        Run(db, "delete from message where ROWID=%ld", message);
        if (keyed) {
            wxSQLite3Statement count = db.PrepareStatement(byRoom ? "select count(ROWID) from message where madrid_roomname=?1"
                                                                  : "select count(ROWID) from message where madrid_handle=?1");
            count.Bind(1, key);
            wxSQLite3ResultSet counted = count.ExecuteQuery();
            const bool empty = counted.NextRow() && counted.GetInt(0, -1) == 0;
            counted.Finalize();
            if (empty) {
                // The chat is found by the message's own key, not by conversation.id;
                // chat_identifier holds the same value that DeleteOne compares with these columns.
                wxSQLite3Statement chat = db.PrepareStatement("delete from madrid_chat where chat_identifier=?1");
                chat.Bind(1, key);
                chat.ExecuteUpdate();
            }
        }
        return false;
    }
    Run(db, "delete from message where ROWID=%ld", message);
    // The file keeps newest_message: a group whose last message went has none, and goes too.
    db.ExecuteUpdate("delete from group_member where group_id in (select ROWID from msg_group where newest_message is null)");
    // The groups go after their members, because the statement above finds the members through
    // these rows. Both statements cover every group without a newest_message, not just this
    // conversation's.
    db.ExecuteUpdate("delete from msg_group where newest_message is null");
    return false;
}

// Runs work in a transaction; marks are made only once it committed.
template <class Work>
auto InTransaction(wxSQLite3Database& db, DbDelAttachmentFunction& marks, Work work) {
    // Marks left pending from earlier work on this object would otherwise be committed together
    // with this transaction's.
    marks.DropPendingMarks();
    db.Begin();
    try {
        // The result is kept in a variable so that it is returned only after the commit; work
        // therefore has to return a value.
        auto result = work();
        db.Commit();
        marks.CommitMarks();
        return result;
    } catch (...) {
        marks.DropPendingMarks();
        try {
            // SQLite ends the transaction by itself on some errors, such as a full disk.
            // Autocommit is then on again, and a rollback would itself fail.
            if (db.GetAutoCommit() == false) db.Rollback();
        } catch (const wxSQLite3Exception&) {
        }
        // Rethrows the error that stopped the work; one from the rollback is swallowed above so
        // that it can't take its place.
        throw;
    }
}

}  // namespace

void DeleteConversations(wxSQLite3Database& db, int iosVersion, const std::vector<ConversationRef>& conversations,
                         DbDelAttachmentFunction& marks) {
    const SmsGeneration generation = SmsGenerationOf(iosVersion);
    // One transaction spans the whole list: if the third conversation fails, the first two are
    // restored as well. The true serves only to give InTransaction a value to hold.
    InTransaction(db, marks, [&] {
        for (const ConversationRef& conversation : conversations) DeleteOne(db, generation, conversation, marks);
        return true;
    });
}

bool DeleteMessage(wxSQLite3Database& db, int iosVersion, const ConversationRef& conversation, int32_t messageId,
                   DbDelAttachmentFunction& marks) {
    const SmsGeneration generation = SmsGenerationOf(iosVersion);
    // The flag reaches the caller only if the commit succeeded; otherwise the exception does.
    return InTransaction(db, marks, [&] { return DeleteOneMessage(db, generation, conversation, messageId, marks); });
}
