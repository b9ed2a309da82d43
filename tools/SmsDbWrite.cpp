// Writing the merged records into the target's sms.db (iOS 6 and later) in one transaction, and
// renumbering message, chat and handle ROWIDs in date order with the join tables following.

#include "tools/SmsDb.h"

#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <unordered_map>
#include <unordered_set>

namespace {

void ShowDatabaseError(const wxString& text) { ui::Ui().MessageBox(text, "Database Error", wxOK | wxCENTRE, nullptr); }

// Binds one row's values in order, from parameter 1; every parameter is bound, NULL included, so
// nothing of an earlier row stays.
class Row {
public:
    explicit Row(wxSQLite3Statement& statement) : m_statement(statement) {}
    Row& Int(int64_t value) {
        m_statement.Bind(++m_index, wxLongLong(value));
        return *this;
    }
    Row& Flag(bool value) { return Int(value ? 1 : 0); }
    // An empty text is the empty text, never NULL.
    Row& Text(const std::string& value) {
        m_statement.Bind(++m_index, value.c_str());
        return *this;
    }
    // An empty blob is NULL.
    Row& Blob(const std::string& value) {
        if (value.empty())
            m_statement.BindNull(++m_index);
        else
            m_statement.Bind(++m_index, reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
        return *this;
    }
    Row& Date(int64_t ms, bool nanoseconds) {
        int64_t stored = 0;
        if (SmsDateToStored(ms, nanoseconds, &stored))
            m_statement.Bind(++m_index, wxLongLong(stored));
        else
            m_statement.BindNull(++m_index);
        return *this;
    }
    void Run() { m_statement.ExecuteUpdate(); }

private:
    wxSQLite3Statement& m_statement;
    int m_index = 0;
};

std::string Placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// A list of the re-sort: the values of a query's first column, in the query's order.
std::vector<int64_t> ReadList(wxSQLite3Database& db, const char* sql) {
    std::vector<int64_t> values;
    for (wxSQLite3ResultSet rows = db.ExecuteQuery(sql); rows.NextRow();) values.push_back(int64_t(rows.GetInt64(0).GetValue()));
    return values;
}

bool OutOfOrder(const std::vector<int64_t>& values) {
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[i - 1]) return true;
    return false;
}

// The greater of a table's largest ROWID and the largest value of a list (at least 0).
int64_t Ceiling(wxSQLite3Database& db, const char* maxSql, const std::vector<int64_t>& values) {
    int64_t ceiling = 0;
    for (int64_t value : values) ceiling = std::max(ceiling, value);
    wxSQLite3ResultSet rows = db.ExecuteQuery(maxSql);
    if (rows.NextRow() && !rows.IsNull(0)) ceiling = std::max<int64_t>(ceiling, rows.GetInt64(0).GetValue());
    return ceiling;
}

// Runs (new, old) through each statement in order.
void Renumber(std::vector<wxSQLite3Statement>& updates, int64_t to, int64_t from) {
    for (wxSQLite3Statement& update : updates) {
        update.Bind(1, wxLongLong(to));
        update.Bind(2, wxLongLong(from));
        update.ExecuteUpdate();
    }
}

// Moves every message ROWID of the list to the number beside it, with the join rows following:
// one statement per table over a map of the moves (a statement per row costs as much again).
// The caller chooses numbers that meet no row not yet moved.
void MoveMessages(wxSQLite3Database& db, const std::vector<std::pair<int64_t, int64_t>>& moves) {
    db.ExecuteUpdate("delete from temp.resort_map");
    wxSQLite3Statement insert = db.PrepareStatement("insert into temp.resort_map (old,new) values(?,?)");
    for (const auto& [from, to] : moves) {
        insert.Bind(1, wxLongLong(from));
        insert.Bind(2, wxLongLong(to));
        insert.ExecuteUpdate();
        insert.Reset();
    }
    db.ExecuteUpdate("update message_attachment_join set message_id=(select new from temp.resort_map where "
                     "old=message_id) where message_id in (select old from temp.resort_map)");
    db.ExecuteUpdate("update chat_message_join set message_id=(select new from temp.resort_map where "
                     "old=message_id) where message_id in (select old from temp.resort_map)");
    db.ExecuteUpdate("update message set ROWID=(select new from temp.resort_map where old=message.ROWID) where "
                     "ROWID in (select old from temp.resort_map)");
}

std::vector<wxSQLite3Statement> PrepareAll(wxSQLite3Database& db, std::initializer_list<const char*> sqls) {
    std::vector<wxSQLite3Statement> statements;
    for (const char* sql : sqls) statements.push_back(db.PrepareStatement(sql));
    return statements;
}

}  // namespace

int32_t CSMSDb::InsertNew() {
    if (!m_pDatabase || !m_pDatabase->IsOpen()) {
        ShowDatabaseError(_("The target's message database is not open."));
        return -1;
    }
    wxSQLite3Database& db = *m_pDatabase;
    const bool ios7 = m_iosMajor > 6;
    const bool ios8 = m_iosMajor > 7;
    std::string chatSql =
        "insert into chat ( ROWID,guid,style,state,account_id,properties,chat_identifier,service_name,room_name,"
        "account_login,is_archived,last_addressed_handle";
    if (ios7) chatSql += ",display_name";
    if (ios8) chatSql += ",group_id";
    chatSql += ") values (" + Placeholders(12 + ios7 + ios8) + ")";
    std::string messageSql =
        "insert into message ( ROWID,guid,text,replace,service_center,handle_id,subject,country,attributedBody,"
        "version,type,service,account,account_guid,error,date,date_read,date_delivered,is_delivered,is_finished,"
        "is_emote,is_from_me,is_empty,is_delayed,is_auto_reply,is_prepared,is_read,is_system_message,is_sent,"
        "has_dd_results,is_service_message,is_forward,was_downgraded,is_archive,cache_has_attachments,"
        "cache_roomnames,was_data_detected,was_deduplicated";
    if (ios8)
        messageSql += ",is_audio_message,is_played,date_played,item_type,other_handle,group_title,group_action_type,"
                      "share_status,share_direction,is_expirable,expire_state,message_action_type";
    messageSql += ") values (" + Placeholders(ios8 ? 50 : 38) + ")";
    std::string attachmentSql =
        "insert into attachment ( ROWID,guid,created_date,start_date,filename,uti,mime_type,transfer_state,is_outgoing";
    if (ios7) attachmentSql += ",user_info,transfer_name,total_bytes";
    attachmentSql += ") values (" + Placeholders(ios7 ? 12 : 9) + ")";

    // The handles a chat_handle_join row may name: a value that is no handle ("no handle", 0, or
    // one the source did not have) would be a participant nobody is.
    std::unordered_set<int64_t> handles;
    m_handles.ForEach([&](const SmsHandle& handle) { handles.insert(handle.ROWID); });

    int32_t inserted = 0;
    std::vector<SmsAttachment*> written;
    try {
        db.Begin();
        wxSQLite3Statement handleInsert =
            db.PrepareStatement("insert into handle (ROWID,id,country,service,uncanonicalized_id) values(?,?,?,?,?)");
        wxSQLite3Statement chatInsert = db.PrepareStatement(chatSql.c_str());
        wxSQLite3Statement messageInsert = db.PrepareStatement(messageSql.c_str());
        wxSQLite3Statement attachmentInsert = db.PrepareStatement(attachmentSql.c_str());
        wxSQLite3Statement chatHandleJoin = db.PrepareStatement("insert into chat_handle_join (chat_id,handle_id) values(?,?)");
        wxSQLite3Statement chatMessageJoin =
            db.PrepareStatement("insert into chat_message_join (chat_id,message_id) values(?,?)");
        wxSQLite3Statement messageAttachmentJoin =
            db.PrepareStatement("insert into message_attachment_join (message_id,attachment_id) values(?,?)");

        m_handles.ForEach([&](const SmsHandle& handle) {
            if (!handle.isNew) return;
            Row(handleInsert).Int(handle.ROWID).Text(handle.id).Text(handle.country).Text(handle.service)
                .Text(handle.uncanonicalized_id).Run();
        });
        const bool ns = m_nanosecondDates;
        const bool attachmentNs = m_nanosecondAttachmentDates;
        m_chats.ForEach([&](SmsChat& chat) {
            if (chat.isNew) {
                Row row(chatInsert);
                row.Int(chat.ROWID).Text(chat.guid).Int(chat.style).Int(chat.state).Text(chat.account_id)
                    .Blob(chat.properties).Text(chat.chat_identifier).Text(chat.service_name).Text(chat.room_name)
                    .Text(chat.account_login).Flag(chat.is_archived).Text(chat.last_addressed_handle);
                if (ios7) row.Text(chat.display_name);
                if (ios8) row.Text(chat.group_id);
                row.Run();
                for (int64_t handle : chat.handleIds)
                    if (handles.count(handle)) Row(chatHandleJoin).Int(chat.ROWID).Int(handle).Run();
            }
            chat.messages.ForEach([&](SmsMessage& m) {
                if (!m.isNew) return;
                Row row(messageInsert);
                row.Int(m.ROWID).Text(m.guid).Text(m.text).Int(m.replace).Text(m.service_center).Int(m.handle_id)
                    .Text(m.subject).Text(m.country).Blob(m.attributedBody).Int(m.version).Int(m.type).Text(m.service)
                    .Text(m.account).Text(m.account_guid).Int(m.error).Date(m.date, ns).Date(m.date_read, ns)
                    .Date(m.date_delivered, ns);
                for (bool flag : {m.is_delivered, m.is_finished, m.is_emote, m.is_from_me, m.is_empty, m.is_delayed,
                                  m.is_auto_reply, m.is_prepared, m.is_read, m.is_system_message, m.is_sent,
                                  m.has_dd_results, m.is_service_message, m.is_forward, m.was_downgraded,
                                  m.is_archive, m.cache_has_attachments})
                    row.Flag(flag);
                row.Text(m.cache_roomnames).Flag(m.was_data_detected).Flag(m.was_deduplicated);
                if (ios8)
                    row.Flag(m.is_audio_message).Flag(m.is_played).Date(m.date_played, ns).Int(m.item_type)
                        .Int(m.other_handle).Text(m.group_title).Int(m.group_action_type).Int(m.share_status)
                        .Int(m.share_direction).Flag(m.is_expirable).Int(m.expire_state).Int(m.message_action_type);
                row.Run();
                ++inserted;
                m.attachments.ForEach([&](SmsAttachment& a) {
                    if (!a.isNew) return;
                    Row file(attachmentInsert);
                    file.Int(a.ROWID).Text(a.guid).Date(a.created_date, attachmentNs).Date(a.start_date, attachmentNs)
                        .Text(a.filename).Text(a.uti).Text(a.mime_type).Int(a.transfer_state).Flag(a.is_outgoing);
                    if (ios7) file.Blob(a.user_info).Text(a.transfer_name).Int(a.total_bytes);
                    file.Run();
                    Row(messageAttachmentJoin).Int(m.ROWID).Int(a.ROWID).Run();
                    written.push_back(&a);
                });
                Row(chatMessageJoin).Int(chat.ROWID).Int(m.ROWID).Run();
            });
        });
        db.Commit();
    } catch (const wxSQLite3Exception& e) {
        // Nothing of the merge is written: a message left out would be lost without a word, its
        // attachments' files imported for rows that do not exist.
        try {
            if (db.GetAutoCommit() == false) db.Rollback();
        } catch (const wxSQLite3Exception&) {
        }
        ShowDatabaseError(e.GetMessage());
        return -1;
    }
    for (SmsAttachment* attachment : written) attachment->isWritten = true;
    return inserted;
}

bool CSMSDb::ResortMessages() {
    const std::unique_ptr<ui::BusyIndicator> busy = ui::Ui().ShowBusy(_("Re-sort messages, please wait..."));
    if (!m_pDatabase || !m_pDatabase->IsOpen()) return false;
    wxSQLite3Database& db = *m_pDatabase;
    // The renumbering touches every page of the tables and their indexes in no order; with the
    // default cache each pass would spill (and sync) its changes over and over.
    struct CacheSize {
        wxSQLite3Database& db;
        int before = 0;
        bool changed = false;
        ~CacheSize() {
            if (!changed) return;
            try {
                db.ExecuteUpdate(wxString::Format("pragma cache_size=%d", before));
            } catch (const wxSQLite3Exception&) {
            }
        }
    } cache{db};
    try {
        cache.before = db.ExecuteScalar("pragma cache_size");
        db.ExecuteUpdate("pragma cache_size=-524288");  // in KiB: up to 512 MiB while it is needed
        cache.changed = true;
        const std::vector<int64_t> messages = ReadList(db, "select ROWID from message order by date");
        // Chats and handles in the order of their first message; only handle ids a handle row
        // carries (0 is "no handle" and stays 0).
        const std::vector<int64_t> chats =
            ReadList(db, "select chat_id from chat_message_join,message where message.ROWID=chat_message_join.message_id "
                         "group by chat_id order by min(date)");
        const std::vector<int64_t> handles =
            ReadList(db, "select handle_id from message where handle_id in (select ROWID from handle) group by "
                         "handle_id order by min(date)");
        const bool messagesOut = OutOfOrder(messages);
        const bool chatsOut = OutOfOrder(chats);
        const bool handlesOut = OutOfOrder(handles);
        if (!messagesOut && !chatsOut && !handlesOut) return false;

        if (messagesOut) {
            db.Begin();
            // The map lives in the connection's temporary schema, never in the file.
            db.ExecuteUpdate("create temp table if not exists resort_map (old integer primary key, new integer)");
            int64_t top = 0;
            for (int64_t id : messages) top = std::max(top, id);
            // Through numbers above every ROWID in use, so no move meets a row not yet moved; a
            // row already at its number stays (no other row's number is its own).
            std::vector<std::pair<int64_t, int64_t>> up, down;
            up.reserve(messages.size());
            down.reserve(messages.size());
            for (size_t i = 0; i < messages.size(); ++i) {
                if (messages[i] == int64_t(i) + 1) continue;
                up.emplace_back(messages[i], top + 2 + int64_t(i));
                down.emplace_back(top + 2 + int64_t(i), int64_t(i) + 1);
            }
            MoveMessages(db, up);
            MoveMessages(db, down);
            db.ExecuteUpdate("drop table temp.resort_map");
            db.Commit();
        }
        if (chatsOut) {
            db.Begin();
            std::vector<wxSQLite3Statement> updates =
                PrepareAll(db, {"update chat_handle_join set chat_id=? where chat_id=?",
                                "update chat_message_join set chat_id=? where chat_id=?",
                                "update chat set ROWID=? where ROWID=?"});
            const int64_t top = Ceiling(db, "select MAX(ROWID) from chat", chats);
            for (size_t i = 0; i < chats.size(); ++i) Renumber(updates, top + 2 + int64_t(i), chats[i]);
            db.Commit();
        }
        if (handlesOut) {
            db.Begin();
            std::vector<wxSQLite3Statement> updates =
                PrepareAll(db, {"update chat_handle_join set handle_id=? where handle_id=?",
                                "update message set handle_id=? where handle_id=?",
                                "update handle set ROWID=? where ROWID=?"});
            const int64_t top = Ceiling(db, "select MAX(ROWID) from handle", handles);
            std::unordered_map<int64_t, int64_t> moved;
            for (size_t i = 0; i < handles.size(); ++i) {
                Renumber(updates, top + 2 + int64_t(i), handles[i]);
                moved.emplace(handles[i], top + 2 + int64_t(i));
            }
            // From iOS 8 a message also names a second handle (who was added to or left a group).
            // Few messages do, and the column has no index: those rows are read once and each
            // follows its handle.
            if (m_iosMajor >= 8) {
                std::vector<std::pair<int64_t, int64_t>> others;  // message ROWID, its new other_handle
                for (wxSQLite3ResultSet rows = db.ExecuteQuery("select ROWID,other_handle from message where other_handle<>0");
                     rows.NextRow();) {
                    const auto found = moved.find(rows.GetInt64(1).GetValue());
                    if (found != moved.end()) others.emplace_back(rows.GetInt64(0).GetValue(), found->second);
                }
                wxSQLite3Statement other = db.PrepareStatement("update message set other_handle=? where ROWID=?");
                for (const auto& [message, handle] : others) {
                    other.Bind(1, wxLongLong(handle));
                    other.Bind(2, wxLongLong(message));
                    other.ExecuteUpdate();
                }
            }
            db.Commit();
        }
    } catch (const wxSQLite3Exception& e) {
        try {
            if (!db.GetAutoCommit()) db.Rollback();
        } catch (const wxSQLite3Exception&) {
        }
        ShowDatabaseError(e.GetMessage());
        return false;
    }
    return true;
}
