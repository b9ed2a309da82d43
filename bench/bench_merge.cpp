// Message merge of 100,000 source messages into a 100,000-message target (2,000 conversations
// each, half of the source's conversations known to the target), on an iOS 9 sms.db and on an
// iOS 13 one as a device writes it (its 67 message columns, its indexes, the sync columns and
// tables and its 14 triggers, every message's attributedBody filled and the iOS 11 sync columns
// filled as a device fills them): loading both models, thinning the source, the merge, the
// insert in one transaction and the re-sort of every ROWID. Beside it, in the same run, its
// floor: sqlite3 alone inserting the same rows with every column of the table and renumbering
// every ROWID by rebuilding the tables in date order; each with its peak memory, each started
// after the disk has taken everything written before it. x_floor and x_floor_peak of the
// repetitions' median row are the medians of the pairs.
// BENCH_MERGE_MESSAGES changes the 100,000.
//   build-release/bench_merge --benchmark_counters_tabular=true
#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "bench/BenchSupport.h"
#include "bench/BenchApp.h"
#include "platform/AppServices.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "tools/SmsDb.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kConversations = 2000;

int Messages() { return bench::CountFromEnvironment("BENCH_MERGE_MESSAGES", 100000); }

std::string Number(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "+4477009%05d", i);
    return text;
}

// What an iOS 13 device's sms.db has beyond the fixture's generation C schema: the sync columns
// of chats and attachments, the message dates of the chat joins, the tables of deleted and
// pending records and the triggers that fill them (14 triggers in all).
const char* const kDevice13 =
    "ALTER TABLE chat ADD COLUMN server_change_token TEXT DEFAULT NULL;"
    "ALTER TABLE chat ADD COLUMN ck_sync_state INTEGER DEFAULT 0;"
    "ALTER TABLE chat ADD COLUMN original_group_id TEXT DEFAULT NULL;"
    "ALTER TABLE chat ADD COLUMN last_read_message_timestamp INTEGER DEFAULT 0;"
    "ALTER TABLE chat ADD COLUMN cloudkit_record_id TEXT DEFAULT NULL;"
    "ALTER TABLE chat ADD COLUMN last_addressed_sim_id TEXT DEFAULT NULL;"
    "ALTER TABLE chat ADD COLUMN is_blackholed INTEGER DEFAULT 0;"
    "ALTER TABLE attachment ADD COLUMN ck_sync_state INTEGER DEFAULT 0;"
    "ALTER TABLE attachment ADD COLUMN ck_record_id TEXT DEFAULT NULL;"
    "ALTER TABLE attachment ADD COLUMN original_guid TEXT DEFAULT NULL;"
    "ALTER TABLE chat_message_join ADD COLUMN message_date INTEGER DEFAULT 0;"
    "CREATE TABLE deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL);"
    "CREATE TABLE sync_deleted_messages (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT );"
    "CREATE TABLE sync_deleted_chats (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT,timestamp INTEGER);"
    "CREATE TABLE sync_deleted_attachments (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, recordID TEXT );"
    "CREATE TABLE message_processing_task (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, guid TEXT NOT NULL, task_flags INTEGER NOT NULL );"
    "CREATE TABLE kvtable (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, key TEXT UNIQUE NOT NULL, value BLOB NOT NULL);"
    "CREATE INDEX chat_message_join_idx_message_date_id_chat_id ON chat_message_join(chat_id, message_date, message_id);"
    "CREATE TRIGGER add_to_deleted_messages AFTER DELETE ON message BEGIN     INSERT INTO deleted_messages (guid) VALUES (OLD.guid); END;"
    "CREATE TRIGGER add_to_sync_deleted_messages AFTER DELETE ON message BEGIN     INSERT INTO sync_deleted_messages (guid, recordID) VALUES (OLD.guid, OLD.ck_record_id); END;"
    "CREATE TRIGGER add_to_sync_deleted_chats AFTER DELETE ON chat BEGIN     INSERT INTO sync_deleted_chats (guid, recordID,timestamp) VALUES (OLD.guid, OLD.server_change_token, strftime('%s','now')); END;"
    "CREATE TRIGGER add_to_sync_deleted_attachments AFTER DELETE ON attachment BEGIN     INSERT INTO sync_deleted_attachments (guid, recordID) VALUES (OLD.guid, OLD.ck_record_id); END;"
    "CREATE TRIGGER update_message_date_after_update_on_message AFTER UPDATE OF date ON message BEGIN     UPDATE chat_message_join SET message_date = NEW.date WHERE message_id = NEW.ROWID AND message_date != NEW.date; END;"
    "CREATE TRIGGER delete_associated_messages_after_delete_on_message AFTER DELETE ON message BEGIN     DELETE FROM message WHERE (OLD.associated_message_guid IS NULL AND associated_message_guid IS NOT NULL AND guid = OLD.associated_message_guid); END;"
    "CREATE TRIGGER after_delete_on_message_processing_task AFTER DELETE ON message BEGIN     DELETE FROM message_processing_task WHERE guid = OLD.guid; END;";

// A history of Messages() messages; first is the number of the first conversation, so the
// source (from 1000) and the target (from 0) share half of theirs.
std::string History(int version, int first, const std::string& tag, int64_t start) {
    testing_support::SmsDbBuilder sms(version);
    if (version >= 13) sms.Db().Exec(kDevice13);
    sms.Db().Exec("BEGIN");
    std::vector<int64_t> chats, handles;
    for (int c = 0; c < kConversations; ++c) {
        const int64_t handle = sms.AddHandle(Number(first + c), "SMS");
        handles.push_back(handle);
        chats.push_back(sms.AddChat(45, Number(first + c), "SMS", {handle}));
    }
    for (int m = 0; m < Messages(); ++m) {
        const int c = m % kConversations;
        testing_support::SmsDbBuilder::Message message(
            chats[size_t(c)], handles[size_t(c)],
            tag + " message " + std::to_string(m) + " about the plans for the weekend, with some words",
            sms.StoredDate(start + m * 37), m % 2 == 0);
        message.dateRead = sms.StoredDate(start + m * 37 + 60);
        if (version >= 13) message.attributedBody = testing_support::SqlValue::Blob(testing_support::AttributedBodyBlob(message.text.bytes));
        sms.AddMessage(message);
    }
    sms.Db().Exec("UPDATE message SET guid='" + tag + "-' || ROWID");
    // What an iOS 11 or later device keeps of every message: its iCloud record and the number it
    // was sent to; a summary of the edits on some.
    if (version >= 11)
        sms.Db().Exec("UPDATE message SET ck_sync_state=1, ck_record_id=lower(hex(randomblob(32))), "
                      "ck_record_change_tag=(ROWID%9)+1, destination_caller_id='+447700900000', "
                      "sr_ck_sync_state=1, sr_ck_record_id=lower(hex(randomblob(32))), sr_ck_record_change_tag='1', "
                      "message_summary_info=CASE WHEN ROWID%5=0 THEN randomblob(40) END");
    if (version >= 13) sms.Db().Exec("UPDATE chat_message_join SET message_date=(SELECT date FROM message WHERE ROWID=message_id)");
    sms.Db().Exec("COMMIT");
    return sms.Bytes();
}

struct Databases {
    std::string source, target;
};

const Databases& Generated(int version) {
    // Interleaved dates: every merged message lands between the target's, so the re-sort
    // renumbers all of them.
    static std::map<int, Databases> made;
    auto found = made.find(version);
    if (found == made.end())
        found = made.emplace(version, Databases{History(version, 1000, "source", 1500000011),
                                                History(version, 0, "target", 1500000000)}).first;
    return found->second;
}

// The floor's connection: plain sqlite3, no wrapper.
class Sql {
public:
    explicit Sql(const std::string& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error("can't open " + path);
    }
    ~Sql() { sqlite3_close(m_db); }
    sqlite3* Handle() { return m_db; }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql.substr(0, 120));
        }
    }
    // The first column of every row, as text.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* m_db = nullptr;
};

// The columns of a table with prefix before each, ROWID left out, each name replaced where
// replace names it ("column=expression").
std::string Columns(Sql& db, const std::string& table, const std::string& prefix,
                    const std::vector<std::pair<std::string, std::string>>& replace = {}) {
    std::string list;
    for (const std::string& name : db.Column("select name from pragma_table_info('" + table + "')")) {
        if (name == "ROWID") continue;
        std::string value = prefix + name;
        for (const auto& [column, expression] : replace)
            if (column == name) value = expression;
        list += (list.empty() ? "" : ",") + value;
    }
    return list;
}

// SQLite's own way to rewrite a table: a new one filled in order by select, the old one dropped,
// the new one renamed and the old one's indexes and triggers made again.
void Rebuild(Sql& db, const std::string& table, const std::string& columns, const std::string& select) {
    std::string ddl = db.Column("select sql from sqlite_master where type='table' and name='" + table + "'").at(0);
    ddl.insert(ddl.find(table) + table.size(), "_rebuilt");
    const std::vector<std::string> extras = db.Column(
        "select sql from sqlite_master where tbl_name='" + table + "' and type in ('index','trigger') and sql is not null");
    db.Exec(ddl);
    db.Exec("insert into main." + table + "_rebuilt (" + columns + ") " + select);
    db.Exec("drop table main." + table);
    db.Exec("alter table main." + table + "_rebuilt rename to " + table);
    for (const std::string& sql : extras) db.Exec(sql);
}

// sqlite3 alone doing what the import writes: the source's new handles, chats, messages and join
// rows in one transaction, then every message, chat and handle ROWID renumbered in date order
// (chats and handles above the numbers in use) by rebuilding the tables in that order.
struct FloorTimes {
    double insert = 0, resort = 0;
};

FloorTimes Floor(const wxString& targetPath, const wxString& sourcePath) {
    Sql db(std::string(targetPath.utf8_str()));
    const auto start = std::chrono::steady_clock::now();
    db.Exec("pragma cache_size=-524288");
    db.Exec("attach '" + std::string(sourcePath.utf8_str()) + "' as s");
    db.Exec("begin");
    db.Exec("insert into main.handle (id,country,service,uncanonicalized_id) select id,country,service,"
            "uncanonicalized_id from s.handle sh where not exists (select 1 from main.handle h where h.id=sh.id and "
            "h.service=sh.service)");
    db.Exec("create temp table hmap (old integer primary key, new integer)");
    db.Exec("insert into hmap select sh.ROWID,h.ROWID from s.handle sh join main.handle h on h.id=sh.id and "
            "h.service=sh.service");
    const std::string chat = Columns(db, "chat", "");
    db.Exec("insert into main.chat (" + chat + ") select " + chat +
            " from s.chat where guid not in (select guid from main.chat)");
    db.Exec("create temp table cmap (old integer primary key, new integer)");
    db.Exec("insert into cmap select sc.ROWID,c.ROWID from s.chat sc join main.chat c on c.guid=sc.guid");
    db.Exec("insert or ignore into main.chat_handle_join (chat_id,handle_id) select cmap.new,hmap.new from "
            "s.chat_handle_join j join cmap on cmap.old=j.chat_id join hmap on hmap.old=j.handle_id");
    db.Exec("insert into main.message (" + Columns(db, "message", "") + ") select " +
            Columns(db, "message", "m.", {{"handle_id", "coalesce(hmap.new,m.handle_id)"}}) +
            " from s.message m left join hmap on hmap.old=m.handle_id where m.guid not in (select guid from "
            "main.message) order by m.ROWID");
    db.Exec("create temp table mmap (old integer primary key, new integer)");
    db.Exec("insert into mmap select sm.ROWID,m.ROWID from s.message sm join main.message m on m.guid=sm.guid");
    db.Exec("insert into main.chat_message_join (chat_id,message_id) select cmap.new,mmap.new from "
            "s.chat_message_join j join cmap on cmap.old=j.chat_id join mmap on mmap.old=j.message_id");
    db.Exec("commit");
    FloorTimes times;
    times.insert = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    sqlite3_db_config(db.Handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    db.Exec("pragma legacy_alter_table=on");
    db.Exec("begin");
    db.Exec("create temp table rm (old integer primary key, new integer)");
    db.Exec("insert into rm select ROWID,row_number() over (order by date) from main.message");
    db.Exec("create temp table rc (old integer primary key, new integer)");
    db.Exec("insert into rc select chat_id,(select max(ROWID) from main.chat)+1+row_number() over (order by "
            "min(date)) from main.chat_message_join j join main.message m on m.ROWID=j.message_id group by chat_id");
    db.Exec("create temp table rh (old integer primary key, new integer)");
    db.Exec("insert into rh select handle_id,(select max(ROWID) from main.handle)+1+row_number() over (order by "
            "min(date)) from main.message where handle_id in (select ROWID from main.handle) group by handle_id");
    Rebuild(db, "message", "ROWID," + Columns(db, "message", ""),
            "select rm.new," +
                Columns(db, "message", "t.",
                        {{"handle_id", "coalesce(rh.new,t.handle_id)"}, {"other_handle", "coalesce(ro.new,t.other_handle)"}}) +
                " from main.message t join rm on rm.old=t.ROWID left join rh on rh.old=t.handle_id left join rh ro on "
                "ro.old=t.other_handle order by rm.new");
    Rebuild(db, "chat_message_join", "chat_id,message_id",
            "select coalesce(rc.new,t.chat_id),rm.new from main.chat_message_join t join rm on rm.old=t.message_id "
            "left join rc on rc.old=t.chat_id order by t.ROWID");
    Rebuild(db, "message_attachment_join", "message_id,attachment_id",
            "select rm.new,t.attachment_id from main.message_attachment_join t join rm on rm.old=t.message_id "
            "order by t.ROWID");
    Rebuild(db, "chat_handle_join", "chat_id,handle_id",
            "select coalesce(rc.new,t.chat_id),coalesce(rh.new,t.handle_id) from main.chat_handle_join t left join rc "
            "on rc.old=t.chat_id left join rh on rh.old=t.handle_id order by t.ROWID");
    db.Exec("update main.chat set ROWID=(select new from rc where old=chat.ROWID) where ROWID in (select old from rc)");
    db.Exec("update main.handle set ROWID=(select new from rh where old=handle.ROWID) where ROWID in (select old "
            "from rh)");
    db.Exec("commit");
    times.resort = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - times.insert;
    return times;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Merge(benchmark::State& state) {
    const int version = int(state.range(0));
    const Databases& files = Generated(version);
    testing_support::TempDir dir;
    const wxString sourcePath = dir / "source.db";
    testing_support::WriteBytes(sourcePath, files.source);
    CBackupDeviceInfo backup;  // no attachment files: the merge of rows alone
    backup.m_iosMajor = version;
    double load = 0, merge = 0, insert = 0, resort = 0, program = 0;
    FloorTimes floor;
    int32_t inserted = 0;
    long peak = 0, floorPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const wxString targetPath = dir / "target.db";
        testing_support::WriteBytes(targetPath, files.target);
        wxSQLite3Database sourceDb, targetDb;
        OpenDeviceDatabase(sourceDb, sourcePath);
        OpenDeviceDatabase(targetDb, targetPath);
        SMSDbReadFunction read;
        DbDelAttachmentFunction marks;
        RegisterSmsDbFunctions(targetDb, version, &backup, read, marks);
        // Each side starts with nothing of the other's still being written out to the disk.
        ::sync();
        state.ResumeTiming();

        bench::PeakMemory memory;
        auto t = std::chrono::steady_clock::now();
        CSMSDb source, target;
        source.Load(&backup, &sourceDb);
        source.RemoveUnchecked();
        target.Load(&backup, &targetDb);
        load = Seconds(t);
        t = std::chrono::steady_clock::now();
        const int32_t handedOut = target.Merge(source);
        merge = Seconds(t);
        t = std::chrono::steady_clock::now();
        inserted = handedOut > 0 ? target.InsertNew() : 0;
        insert = Seconds(t);
        t = std::chrono::steady_clock::now();
        target.ResortMessages();
        resort = Seconds(t);
        peak = memory.Bytes();
        program = load + merge + insert + resort;

        state.PauseTiming();
        targetDb.Close();
        sourceDb.Close();
        const wxString floorPath = dir / "floor.db";
        testing_support::WriteBytes(floorPath, files.target);
        ::sync();
        {
            bench::PeakMemory floorMemory;
            floor = Floor(floorPath, sourcePath);
            floorPeak = floorMemory.Bytes();
        }
        state.ResumeTiming();
    }
    state.counters["inserted"] = double(inserted);
    state.counters["load_s"] = load;
    state.counters["merge_s"] = merge;
    state.counters["insert_s"] = insert;
    state.counters["resort_s"] = resort;
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["program_s"] = program;
    // The floor's two steps, beside the program's writing and re-sort.
    state.counters["floor_insert_s"] = floor.insert;
    state.counters["floor_resort_s"] = floor.resort;
    const double floorTotal = floor.insert + floor.resort;
    state.counters["floor_s"] = floorTotal;
    state.counters["x_floor"] = floorTotal > 0 ? program / floorTotal : 0;
    state.counters["floor_peak_MB"] = double(floorPeak) / (1024.0 * 1024.0);
    state.counters["x_floor_peak"] = floorPeak > 0 ? double(peak) / double(floorPeak) : 0;
}

BENCHMARK(BM_Merge)->ArgName("ios")->Arg(9)->Arg(13)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxAppConsole>(argc, argv); }
