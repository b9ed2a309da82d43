// Writing the merged records into the target's sms.db (iOS 6 and later) in one transaction, and
// renumbering message, chat and handle ROWIDs in date order with the join tables following.

#include "tools/SmsDb.h"

#include "backup/DeviceDatabase.h"
#include "backup/TextHelpers.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include <utility>
#include <map>
#include <functional>
#include <unordered_set>

namespace {

void ShowDatabaseError(const wxString& text) { ui::Ui().MessageBox(QuoteOutsideText(text), "Database Error", wxOK | wxCENTRE, nullptr); }

std::string Placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// Binds one row's values in order, from parameter 1; every parameter is bound, NULL included, so
// nothing of an earlier row stays. Texts and blobs are read where they are (a merge writes a
// few hundred thousand of them): they must outlive the statement's run, as the model's do.
class Row {
public:
    // first: the parameters before this row's (of the rows before it in one statement).
    explicit Row(DeviceStatement& statement, int first = 0) : m_statement(statement), m_index(first) {}
    Row& Int(int64_t value) {
        m_statement.BindInt(++m_index, value);
        return *this;
    }
    Row& Flag(bool value) { return Int(value ? 1 : 0); }
    // An empty text is the empty text, never NULL.
    Row& Text(const std::string& value) {
        m_statement.BindTextInPlace(++m_index, value);
        return *this;
    }
    // A temporary would be gone before the statement runs.
    Row& Text(std::string&&) = delete;
    Row& Blob(std::string&&) = delete;
    // An empty blob is NULL.
    Row& Blob(const std::string& value) {
        if (value.empty())
            m_statement.BindNull(++m_index);
        else
            m_statement.BindBlobInPlace(++m_index, value);
        return *this;
    }
    Row& Date(int64_t ms, bool nanoseconds) {
        int64_t stored = 0;
        if (SmsDateToStored(ms, nanoseconds, &stored))
            m_statement.BindInt(++m_index, stored);
        else
            m_statement.BindNull(++m_index);
        return *this;
    }
    void Run() { m_statement.Run(); }

private:
    DeviceStatement& m_statement;
    int m_index = 0;
};

// Rows of one table written several to a statement: each statement's own cost (its cursors on
// every index of the table) would be most of a row's. Rows wait until Flush (or a full batch)
// and are bound then, in order, by bind(Row, row).
template <typename T>
class BatchInsert {
public:
    using Bind = std::function<void(Row&, const T&)>;
    BatchInsert(sqlite3* db, std::string head, size_t columns, Bind bind)
        : m_db(db), m_head(std::move(head)), m_columns(columns), m_bind(std::move(bind)) {
        // Well within the parameters a statement may have (999 in older builds).
        m_rows = std::max<size_t>(1, 900 / columns);
    }
    void Add(const T& row) {
        m_pending.push_back(row);
        if (m_pending.size() == m_rows) Flush();
    }
    void Flush() {
        if (m_pending.empty()) return;
        DeviceStatement& statement = StatementFor(m_pending.size());
        for (size_t i = 0; i < m_pending.size(); ++i) {
            Row row(statement, int(i * m_columns));
            m_bind(row, m_pending[i]);
        }
        m_pending.clear();
        statement.Run();
    }

private:
    DeviceStatement& StatementFor(size_t rows) {
        std::unique_ptr<DeviceStatement>& made = m_statements[rows];
        if (!made) {
            const std::string one = "(" + Placeholders(m_columns) + ")";
            std::string sql = m_head + " values " + one;
            for (size_t i = 1; i < rows; ++i) sql += "," + one;
            made = std::make_unique<DeviceStatement>(m_db, sql);
        }
        return *made;
    }

    sqlite3* m_db;
    std::string m_head;
    size_t m_columns, m_rows = 1;
    Bind m_bind;
    std::vector<T> m_pending;
    std::map<size_t, std::unique_ptr<DeviceStatement>> m_statements;
};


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

void BindPair(Row& row, const std::pair<int64_t, int64_t>& pair) { row.Int(pair.first).Int(pair.second); }

// Raises the page cache of the file while it lives: writes that touch the pages of a table and
// its indexes in no order would otherwise spill (and write) them over and over within one
// transaction. The setting it found comes back after.
class LargeCache {
public:
    explicit LargeCache(wxSQLite3Database& db) : m_db(db) {}
    ~LargeCache() {
        if (!m_raised) return;
        try {
            m_db.ExecuteUpdate(wxString::Format("pragma main.cache_size=%d", m_before));
        } catch (const wxSQLite3Exception&) {
        }
    }
    // A setting SQLite refuses only costs speed: the work goes on with the cache as it is.
    // The file's cache only: the temporary tables (the copy of the moved rows, read once in
    // order) spill to a temporary file rather than stay in memory beside the file's pages.
    void Raise() {
        try {
            const int before = m_db.ExecuteScalar("pragma main.cache_size");
            // In KiB: up to 512 MiB while it is needed; pages are taken only as they are used.
            m_db.ExecuteUpdate("pragma main.cache_size=-524288");
            m_before = before;
            m_raised = true;
        } catch (const wxSQLite3Exception&) {
        }
    }
    LargeCache(const LargeCache&) = delete;
    LargeCache& operator=(const LargeCache&) = delete;

private:
    wxSQLite3Database& m_db;
    int m_before = 0;
    bool m_raised = false;
};

// The new number of each old one of a renumbered key, in a table of the connection's temporary
// schema (never in the file) that the statements of the move read. Keyed by the old number, or
// with byNew by the new one (read in that order, it gives the rows in their new order).
void FillMap(wxSQLite3Database& db, const char* name, const std::vector<std::pair<int64_t, int64_t>>& moves,
             bool byNew = false) {
    db.ExecuteUpdate(wxString::Format(byNew ? "create temp table %s (old integer, new integer primary key)"
                                            : "create temp table %s (old integer primary key, new integer)",
                                      name));
    BatchInsert<std::pair<int64_t, int64_t>> insert(DeviceDatabaseHandle(db), std::string("insert into temp.") + name + " (old,new)",
                                                    2, BindPair);
    for (const auto& move : moves) insert.Add(move);
    insert.Flush();
}

// Whether anything may fire when a row goes into table: a trigger of the file's, or of the
// connection's own, whose event (the text before its ON) names INSERT. A name that holds the word
// counts too, and so does a schema that can't be read: that only costs speed.
bool HasInsertTrigger(wxSQLite3Database& db, const char* table) {
    try {
        for (const char* schema : {"main.sqlite_master", "temp.sqlite_temp_master"}) {
            wxSQLite3Statement list = db.PrepareStatement(wxString::Format(
                "select sql from %s where type='trigger' and tbl_name=? collate nocase", schema));
            list.Bind(1, table);
            for (wxSQLite3ResultSet rows = list.ExecuteQuery(); rows.NextRow();) {
                const wxString sql = CellText(rows, 0).Upper();
                const int on = sql.Find(" ON ");
                if (on == wxNOT_FOUND || sql.Left(size_t(on)).Contains("INSERT")) return true;
            }
        }
    } catch (const wxSQLite3Exception&) {
        return true;
    }
    return false;
}

// The head of an insert of many rows at a time into table. A statement that may fail part-way
// keeps a journal of its own to undo only itself, and writes every page it changes there first;
// a failure here undoes the whole merge anyway, so the rows go in with OR ROLLBACK, which needs
// none: that journal was half the insert's time. Not into a table with insert triggers: the
// outer statement's conflict handling would override theirs.
std::string InsertHead(wxSQLite3Database& db, const char* table) {
    return std::string(HasInsertTrigger(db, table) ? "insert into " : "insert or rollback into ") + table;
}

// A column of a table that takes the new numbers of one map.
struct Key {
    const char* column;
    const char* map;
    bool used;  // false when that map moves nothing
};

bool SameName(const wxString& a, const char* b) { return a.CmpNoCase(b) == 0; }

// Whether a definition the file's schema holds makes an index and nothing else.
bool IsIndexDefinition(const wxString& sql) {
    const wxString text = sql.Strip(wxString::both).Upper();
    return (text.StartsWith("CREATE INDEX ") || text.StartsWith("CREATE UNIQUE INDEX ")) && !text.Contains(";");
}

// Writes table anew with every row in its new order, each row written once, the way SQLite
// itself rebuilds a table: the table is renamed, made again from its own definition, filled from
// the old one in order and that dropped; its indexes and triggers are made again from theirs, so
// the file's schema reads as it did. columns names the columns filled by select, which reads
// from(name of the old table). Only where nothing else hangs on the table's pages: no foreign
// key enforced, no trigger of the connection's own on it. Whether it did.
bool RebuildInOrder(wxSQLite3Database& db, const char* table, const wxString& columns, const wxString& select,
                    const std::function<wxString(const wxString&)>& from) {
    if (db.ExecuteScalar("pragma foreign_keys") != 0) return false;
    {
        // A statement left open would keep the table from being dropped.
        wxSQLite3Statement own =
            db.PrepareStatement("select count(*) from temp.sqlite_temp_master where tbl_name=? collate nocase");
        own.Bind(1, table);
        if (own.ExecuteScalar() != 0) return false;
    }
    wxString definition;
    std::vector<wxString> extras;  // indexes and triggers, in the file's order
    wxSQLite3Statement list = db.PrepareStatement(
        "select type,sql from main.sqlite_master where tbl_name=? collate nocase and sql is not null order by rowid");
    list.Bind(1, table);
    for (wxSQLite3ResultSet rows = list.ExecuteQuery(); rows.NextRow();) {
        const wxString type = CellText(rows, 0);
        if (type == "table") definition = CellText(rows, 1);
        else if (type == "index" || type == "trigger") extras.push_back(CellText(rows, 1));
        else return false;
    }
    if (!definition.Upper().StartsWith("CREATE TABLE ")) return false;
    const wxString quoted = QuoteSqlIdentifier(table);
    int64_t sequence = -1;  // AUTOINCREMENT's largest number so far
    if (db.ExecuteScalar("select count(*) from main.sqlite_master where name='sqlite_sequence'") > 0) {
        wxSQLite3Statement seq = db.PrepareStatement("select seq from main.sqlite_sequence where name=?");
        seq.Bind(1, table);
        wxSQLite3ResultSet rows = seq.ExecuteQuery();
        if (rows.NextRow() && !rows.IsNull(0)) sequence = rows.GetInt64(0).GetValue();
    }
    // The renaming touches the old table's own definitions only, not the texts of other tables'
    // triggers that name it.
    const int legacy = db.ExecuteScalar("pragma legacy_alter_table");
    db.ExecuteUpdate("pragma legacy_alter_table=on");
    // A schema the rename refuses leaves the table as it was, for the copy out and back.
    db.ExecuteUpdate("savepoint resort_rebuild");
    try {
        db.ExecuteUpdate("alter table main." + quoted + " rename to resort_old_rows");
        // The file's text: compiled as one statement, never run as a script.
        db.PrepareStatement(definition).ExecuteUpdate();
        db.ExecuteUpdate("insert into main." + quoted + " (" + columns + ") select " + select + " from " +
                         from("resort_old_rows"));
        db.ExecuteUpdate("drop table main.resort_old_rows");
        for (const wxString& sql : extras) db.PrepareStatement(sql).ExecuteUpdate();
        if (sequence >= 0) {
            wxSQLite3Statement seq = db.PrepareStatement("update main.sqlite_sequence set seq=max(seq,?) where name=?");
            seq.Bind(1, wxLongLong(sequence));
            seq.Bind(2, table);
            seq.ExecuteUpdate();
        }
        db.ExecuteUpdate("release resort_rebuild");
    } catch (const wxSQLite3Exception& e) {
        db.ExecuteUpdate("rollback to resort_rebuild");
        db.ExecuteUpdate("release resort_rebuild");
        db.ExecuteUpdate(wxString::Format("pragma legacy_alter_table=%d", legacy));
        if (IsStatementTimeout(e)) throw;
        return false;
    }
    db.ExecuteUpdate(wxString::Format("pragma legacy_alter_table=%d", legacy));
    return true;
}

// Gives every row of table whose key columns name a moved number the new number, the other
// columns as they were: the rows that change are taken out, deleted and put back in ROWID order.
// SQLite then appends rows and index entries once, where an update per row (or per table over a
// map) moves each row and each of its index entries through a number in between and back, which
// costs several times as much. The caller has the triggers off: taking a row out is no delete.
// every names a map (by new number) of every row of the table to its new ROWID: the rows are
// then taken out in their new order, so putting them back needs no sort of whole rows.
void MoveRows(wxSQLite3Database& db, const char* table, std::initializer_list<Key> keys, const char* every = nullptr) {
    struct Column {
        wxString name;
        const char* map = nullptr;
    };
    std::vector<Column> columns;
    bool rowidColumn = false;  // the table's INTEGER PRIMARY KEY, which sms.db names ROWID
    bool ownRowid = true;      // no column hides the copy's own row number ("oid")
    for (wxSQLite3ResultSet rows = db.ExecuteQuery(wxString::Format("pragma main.table_info(\"%s\")", table));
         rows.NextRow();) {
        Column column{CellText(rows, 1)};
        for (const Key& key : keys)
            if (key.used && SameName(column.name, key.column)) column.map = key.map;
        if (SameName(column.name, "ROWID")) rowidColumn = true;
        if (SameName(column.name, "oid") || SameName(column.name, "resort_rowid")) ownRowid = false;
        columns.push_back(column);
    }
    // In the new order only where the ROWID column takes the map's number; otherwise the rows are
    // sorted when put back.
    if (!rowidColumn || !ownRowid) every = nullptr;
    wxString select = "t.ROWID as resort_rowid", joins, where, names, values;
    int joined = 0;
    for (const Column& column : columns) {
        const wxString name = QuoteSqlIdentifier(column.name);
        if (every && SameName(column.name, "ROWID")) {
            select += ",o.new as " + name;
        } else if (column.map) {
            const wxString alias = wxString::Format("k%d", joined++);
            joins += wxString::Format(" left join temp.%s %s on %s.old=t.%s", column.map, alias, alias, name);
            select += wxString::Format(",coalesce(%s.new,t.%s) as %s", alias, name, name);
            where += (where.empty() ? "" : " or ") + alias + ".old is not null";
        } else {
            select += ",t." + name + " as " + name;
        }
        names += (names.empty() ? "" : ",") + name;
    }
    if (where.empty() && !every) return;  // no column of this table moves
    // CROSS JOIN keeps the map the outer loop: the rows come out in its order.
    const auto from = [&](const wxString& name) {
        return (every ? wxString::Format("temp.%s o cross join main.%s t on t.ROWID=o.old", every, QuoteSqlIdentifier(name))
                      : wxString::Format("main.%s t", QuoteSqlIdentifier(name))) +
               joins;
    };
    if (every) {
        // Every row moves: the table is written once, in its new order.
        const wxString columnsOnly = select.Mid(wxString("t.ROWID as resort_rowid,").length());
        if (RebuildInOrder(db, table, names, columnsOnly, [&](const wxString& name) { return from(name) + " order by o.new"; }))
            return;
        where = "1";
    }
    // A join table keeps the ROWIDs of its rows; a table whose ROWID is a column has it among them.
    // Taken out in the new order, the copy's own row numbers are that order.
    const wxString order = every ? "oid" : rowidColumn ? "\"ROWID\"" : "resort_rowid";
    if (!rowidColumn) names += ",ROWID";
    values = names;
    if (!rowidColumn) values.Replace(",ROWID", ",resort_rowid");
    // The map's key orders the rows as they are read: SQLite sorts nothing for it.
    db.ExecuteUpdate("create temp table resort_rows as select " + select + " from " + from(table) + " where " + where +
                     (every ? " order by o.new" : ""));
    const int64_t moved = db.ExecuteScalar("select count(*) from temp.resort_rows");
    if (moved > 0) {
        const int64_t all = db.ExecuteScalar(wxString::Format("select count(*) from main.\"%s\"", table));
        // When most rows move, the table's own indexes are made again from their definitions
        // after the rows are back, which sorts once instead of inserting entry by entry.
        std::vector<std::pair<wxString, wxString>> indexes;  // name, definition
        if (moved * 2 > all) {
            wxSQLite3Statement list = db.PrepareStatement(
                "select name,sql from main.sqlite_master where type='index' and tbl_name=? and sql is not null");
            list.Bind(1, table);
            for (wxSQLite3ResultSet rows = list.ExecuteQuery(); rows.NextRow();)
                if (IsIndexDefinition(CellText(rows, 1))) indexes.emplace_back(CellText(rows, 0), CellText(rows, 1));
            for (const auto& index : indexes) db.ExecuteUpdate("drop index main." + QuoteSqlIdentifier(index.first));
        }
        // With no triggers, deleting every row clears the table and its indexes at once.
        if (moved == all)
            db.ExecuteUpdate(wxString::Format("delete from main.\"%s\"", table));
        else
            db.ExecuteUpdate(wxString::Format(
                "delete from main.\"%s\" where ROWID in (select resort_rowid from temp.resort_rows)", table));
        db.ExecuteUpdate(wxString::Format("insert into main.\"%s\" (", table) + names + ") select " + values +
                         " from temp.resort_rows order by " + order);
        // The file's text: compiled as one statement, never run as a script.
        for (const auto& index : indexes) db.PrepareStatement(index.second).ExecuteUpdate();
    }
    db.ExecuteUpdate("drop table temp.resort_rows");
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
        InsertHead(db, "message") + " ( ROWID,guid,text,replace,service_center,handle_id,subject,country,attributedBody,"
        "version,type,service,account,account_guid,error,date,date_read,date_delivered,is_delivered,is_finished,"
        "is_emote,is_from_me,is_empty,is_delayed,is_auto_reply,is_prepared,is_read,is_system_message,is_sent,"
        "has_dd_results,is_service_message,is_forward,was_downgraded,is_archive,cache_has_attachments,"
        "cache_roomnames,was_data_detected,was_deduplicated";
    if (ios8)
        messageSql += ",is_audio_message,is_played,date_played,item_type,other_handle,group_title,group_action_type,"
                      "share_status,share_direction,is_expirable,expire_state,message_action_type";
    messageSql += ")";
    const size_t messageColumns = ios8 ? 50 : 38;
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
    LargeCache cache(db);
    try {
        cache.Raise();
        db.Begin();
        // The library's own statements: a merge writes hundreds of thousands of rows.
        sqlite3* const handle = DeviceDatabaseHandle(db);
        DeviceStatement handleInsert(handle, "insert into handle (ROWID,id,country,service,uncanonicalized_id) values(?,?,?,?,?)");
        DeviceStatement chatInsert(handle, chatSql);
        const bool ns = m_nanosecondDates;
        const bool attachmentNs = m_nanosecondAttachmentDates;
        BatchInsert<const SmsMessage*> messageInsert(handle, messageSql, messageColumns, [&](Row& row, const SmsMessage* message) {
            const SmsMessage& m = *message;
            row.Int(m.ROWID).Text(m.guid).Text(m.text).Int(m.replace).Text(m.service_center).Int(m.handle_id)
                .Text(m.subject).Text(m.country).Blob(m.attributedBody).Int(m.version).Int(m.type).Text(m.service)
                .Text(m.account).Text(m.account_guid).Int(m.error).Date(m.date, ns).Date(m.date_read, ns)
                .Date(m.date_delivered, ns);
            for (bool flag : {m.is_delivered, m.is_finished, m.is_emote, m.is_from_me, m.is_empty, m.is_delayed,
                              m.is_auto_reply, m.is_prepared, m.is_read, m.is_system_message, m.is_sent,
                              m.has_dd_results, m.is_service_message, m.is_forward, m.was_downgraded, m.is_archive,
                              m.cache_has_attachments})
                row.Flag(flag);
            row.Text(m.cache_roomnames).Flag(m.was_data_detected).Flag(m.was_deduplicated);
            if (ios8)
                row.Flag(m.is_audio_message).Flag(m.is_played).Date(m.date_played, ns).Int(m.item_type)
                    .Int(m.other_handle).Text(m.group_title).Int(m.group_action_type).Int(m.share_status)
                    .Int(m.share_direction).Flag(m.is_expirable).Int(m.expire_state).Int(m.message_action_type);
        });
        DeviceStatement attachmentInsert(handle, attachmentSql);
        DeviceStatement chatHandleJoin(handle, "insert into chat_handle_join (chat_id,handle_id) values(?,?)");
        BatchInsert<std::pair<int64_t, int64_t>> chatMessageJoin(handle, InsertHead(db, "chat_message_join") + " (chat_id,message_id)",
                                                                 2, BindPair);
        // The messages first, then the rows that name them.
        const auto flushMessages = [&] {
            messageInsert.Flush();
            chatMessageJoin.Flush();
        };
        DeviceStatement messageAttachmentJoin(handle, "insert into message_attachment_join (message_id,attachment_id) values(?,?)");

        m_handles.ForEach([&](const SmsHandle& handle) {
            if (!handle.isNew) return;
            Row(handleInsert).Int(handle.ROWID).Text(handle.id).Text(handle.country).Text(handle.service)
                .Text(handle.uncanonicalized_id).Run();
        });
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
                messageInsert.Add(&m);
                ++inserted;
                bool attached = false;
                m.attachments.ForEach([&](SmsAttachment& a) {
                    if (a.isNew && !attached) {
                        // Its row is in the file before the rows that name it.
                        flushMessages();
                        attached = true;
                    }
                    if (!a.isNew) return;
                    Row file(attachmentInsert);
                    file.Int(a.ROWID).Text(a.guid).Date(a.created_date, attachmentNs).Date(a.start_date, attachmentNs)
                        .Text(a.filename).Text(a.uti).Text(a.mime_type).Int(a.transfer_state).Flag(a.is_outgoing);
                    if (ios7) file.Blob(a.user_info).Text(a.transfer_name).Int(a.total_bytes);
                    file.Run();
                    Row(messageAttachmentJoin).Int(m.ROWID).Int(a.ROWID).Run();
                    written.push_back(&a);
                });
                chatMessageJoin.Add({chat.ROWID, m.ROWID});
            });
        });
        flushMessages();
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
    // The renumbering touches every page of the tables and their indexes in no order.
    LargeCache cache(db);
    try {
        cache.Raise();
        // Messages in date order; chats and handles in the order of their first message, read
        // off the same pass (a chat's messages of one date in the order of the chats' ROWIDs).
        // Only handle ids a handle row carries: 0 is "no handle" and stays 0.
        std::vector<int64_t> messages, chats, handles;
        std::vector<int64_t> handleOf;
        sqlite3* const handle = DeviceDatabaseHandle(db);
        for (DeviceStatement rows(handle, "select ROWID,handle_id from message order by date"); rows.Next();) {
            messages.push_back(rows.Int(0));
            handleOf.push_back(rows.Int(1));
        }
        std::unordered_set<int64_t> handleRows;
        for (wxSQLite3ResultSet rows = db.ExecuteQuery("select ROWID from handle"); rows.NextRow();)
            handleRows.insert(rows.GetInt64(0).GetValue());
        std::vector<std::pair<int64_t, int64_t>> joins;  // message ROWID, chat ROWID: in that order
        for (DeviceStatement rows(handle, "select message_id,chat_id from chat_message_join order by message_id,chat_id");
             rows.Next();)
            joins.emplace_back(rows.Int(0), rows.Int(1));
        std::unordered_set<int64_t> seenChats, seenHandles;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (handleRows.count(handleOf[i]) && seenHandles.insert(handleOf[i]).second) handles.push_back(handleOf[i]);
            for (auto join = std::lower_bound(joins.begin(), joins.end(), std::make_pair(messages[i], INT64_MIN));
                 join != joins.end() && join->first == messages[i]; ++join)
                if (seenChats.insert(join->second).second) chats.push_back(join->second);
        }
        const bool messagesOut = OutOfOrder(messages);
        const bool chatsOut = OutOfOrder(chats);
        const bool handlesOut = OutOfOrder(handles);
        if (!messagesOut && !chatsOut && !handlesOut) return false;

        // Messages take 1, 2, ... in date order; chats and handles numbers above every one in use,
        // in the order of their first message (the same numbers as a move through each old
        // number's temporary one would give).
        std::vector<std::pair<int64_t, int64_t>> messageMoves, chatMoves, handleMoves, messageOrder;
        if (messagesOut)
            for (size_t i = 0; i < messages.size(); ++i) {
                if (messages[i] != int64_t(i) + 1) messageMoves.emplace_back(messages[i], int64_t(i) + 1);
                messageOrder.emplace_back(messages[i], int64_t(i) + 1);
            }
        if (chatsOut) {
            const int64_t top = Ceiling(db, "select MAX(ROWID) from chat", chats);
            for (size_t i = 0; i < chats.size(); ++i) chatMoves.emplace_back(chats[i], top + 2 + int64_t(i));
        }
        if (handlesOut) {
            const int64_t top = Ceiling(db, "select MAX(ROWID) from handle", handles);
            for (size_t i = 0; i < handles.size(); ++i) handleMoves.emplace_back(handles[i], top + 2 + int64_t(i));
        }
        const bool m = !messageMoves.empty(), c = !chatMoves.empty(), h = !handleMoves.empty();
        {
            // One transaction: a failure leaves every number as it was.
            TriggersOff noTriggers(db);
            db.Begin();
            FillMap(db, "resort_message", messageMoves);
            FillMap(db, "resort_chat", chatMoves);
            FillMap(db, "resort_handle", handleMoves);
            if (m) FillMap(db, "resort_message_order", messageOrder, true);
            // From iOS 8 a message also names a second handle (who was added to or left a group).
            MoveRows(db, "message",
                     {{"ROWID", "resort_message", m}, {"handle_id", "resort_handle", h}, {"other_handle", "resort_handle", h}},
                     m ? "resort_message_order" : nullptr);
            MoveRows(db, "message_attachment_join", {{"message_id", "resort_message", m}});
            MoveRows(db, "chat_message_join", {{"chat_id", "resort_chat", c}, {"message_id", "resort_message", m}});
            MoveRows(db, "chat_handle_join", {{"chat_id", "resort_chat", c}, {"handle_id", "resort_handle", h}});
            MoveRows(db, "chat", {{"ROWID", "resort_chat", c}});
            MoveRows(db, "handle", {{"ROWID", "resort_handle", h}});
            for (const char* map : {"resort_message", "resort_chat", "resort_handle"})
                db.ExecuteUpdate(wxString::Format("drop table temp.%s", map));
            if (m) db.ExecuteUpdate("drop table temp.resort_message_order");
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
