// The Files table of Manifest.db read into the manifest index.

#include "backup/Digest.h"
#include "backup/Domains.h"
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "backup/Sqlite.h"
#include "backup/StoredFiles.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/ConfinedFiles.h"
#include "platform/Processes.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <deque>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How many damaged rows a report names before it only counts them.
constexpr size_t kNamedBadRows = 10;

// An SQLite URI for path; '%', '?' and '#' and anything outside plain ASCII are escaped.
wxString FileUri(const wxString& path) {
    const wxScopedCharBuffer utf8 = path.utf8_str();
    wxString uri = wxS("file:");
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if (c > 0x20 && c < 0x7F && c != '%' && c != '?' && c != '#')
            uri += wxUniChar(c);
        else
            uri += wxString::Format(wxS("%%%02X"), unsigned(c));
    }
    return uri;
}

// A column of a row as ORDER BY sees it: NULL before numbers before text before blobs, and
// text and blobs by their bytes.
enum Order : uint8_t { kNull, kNumber, kText, kBlob };

struct Column {
    std::string_view bytes;
    uint8_t order = kNull;
    double number = 0;
    bool utf8 = true;  // the bytes are the UTF-8 of the text read from them
    // The text of the column; bytes that are no UTF-8 read as U+FFFD each (the toolkit's own
    // decoder gives an empty text, or one that fails to convert back).
    wxString Text() const {
        return utf8 ? wxString::FromUTF8(bytes.data(), bytes.size()) : Utf8WithReplacements(bytes.data(), bytes.size());
    }
};

// The column's bytes; whether they are UTF-8 only when checkUtf8 (the caller knows otherwise).
Column ColumnOf(sqlite3_stmt* statement, int index, bool checkUtf8 = true) {
    Column c;
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_NULL: return c;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            c.order = kNumber;
            c.number = sqlite3_column_double(statement, index);
            break;
        case SQLITE_BLOB: c.order = kBlob; break;
        default: c.order = kText; break;
    }
    const unsigned char* text = sqlite3_column_text(statement, index);
    c.bytes = std::string_view(reinterpret_cast<const char*>(text ? text : reinterpret_cast<const unsigned char*>("")),
                               size_t(sqlite3_column_bytes(statement, index)));
    if (checkUtf8) c.utf8 = compact::IsUtf8(c.bytes);
    return c;
}

// The sort keys of rows that aren't plain UTF-8 text in both columns, as the query returned them.
struct OddKey {
    std::string domain, path;
    double domainNumber, pathNumber;
};

struct Row {
    std::unique_ptr<CMbdbFileInfo> record;
    std::string_view domainKey, pathKey;  // the bytes the row sorts by (the record's, or odd's)
    uint32_t domainRank = 0;              // the domain's place among the distinct domains
    uint32_t odd = UINT32_MAX;
    uint32_t domainSeen = UINT32_MAX;  // which of the load's distinct domains, where known
    uint64_t prefix = 0;  // the first eight bytes of a text path (PathDigit)
    uint8_t domainClass = kNull;
    uint8_t pathClass = kNull;
    bool bad = false;
};

// ORDER BY of one column of two rows: negative, 0 or positive.
int Compare(const Row& a, const Row& b, const std::vector<OddKey>& odd, bool domain) {
    const uint8_t ca = domain ? a.domainClass : a.pathClass;
    const uint8_t cb = domain ? b.domainClass : b.pathClass;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == kNull) return 0;
    if (ca == kNumber) {
        const double na = domain ? odd[a.odd].domainNumber : odd[a.odd].pathNumber;
        const double nb = domain ? odd[b.odd].domainNumber : odd[b.odd].pathNumber;
        return na < nb ? -1 : na > nb ? 1 : 0;
    }
    const int c = domain ? a.domainKey.compare(b.domainKey) : a.pathKey.compare(b.pathKey);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Small keys are sorted, not the rows: the domain's rank, eight bytes of the path from some depth,
// and the row's place in the table.
struct SortKey {
    uint32_t rank;
    uint32_t row;
    uint64_t prefix;
};

// The path's eight bytes from depth as one number, zeros past its end.
uint64_t PathDigit(std::string_view path, size_t depth) {
    if (depth + 8 <= path.size()) {
        // Eight whole bytes: one load, most significant first.
        uint64_t word;
        std::memcpy(&word, path.data() + depth, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        return word;
    }
    uint64_t digit = 0;
    for (size_t b = 0; b < 8; ++b)
        digit = (digit << 8) | (depth + b < path.size() ? static_cast<unsigned char>(path[depth + b]) : 0);
    return digit;
}

// Orders one domain's keys (table order coming in) by path bytes and row, for paths without a
// NUL byte (so that equal eight-byte digits mean equal bytes so far and, where a path ends, the
// same path). A sort by the first digit, then each run of equal digits by the next eight bytes,
// and so on: paths of a backup share long beginnings, which a comparison of whole paths would
// read again and again, each time from another row's memory.
void SortDomainByPaths(SortKey* begin, SortKey* end, const std::deque<Row>& rows) {
    const auto byDigit = [](const SortKey& a, const SortKey& b) { return a.prefix < b.prefix; };
    std::sort(begin, end, byDigit);
    struct Run {
        SortKey *begin, *end;
        size_t depth;
    };
    std::vector<Run> runs{{begin, end, 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        for (SortKey* i = run.begin; i < run.end;) {
            SortKey* j = i + 1;
            while (j < run.end && j->prefix == i->prefix) ++j;
            if (j - i > 1) {
                // Equal digits are one path only when none goes on past them: a path of exactly
                // these bytes begins the longer ones.
                const bool samePath = std::all_of(
                    i, j, [&](const SortKey& k) { return rows[k.row].pathKey.size() <= run.depth + 8; });
                if (samePath) {
                    // The same path: table order.
                    std::sort(i, j, [](const SortKey& a, const SortKey& b) { return a.row < b.row; });
                } else {
                    for (SortKey* k = i; k != j; ++k) k->prefix = PathDigit(rows[k->row].pathKey, run.depth + 8);
                    std::sort(i, j, byDigit);
                    runs.push_back({i, j, run.depth + 8});
                }
            }
            i = j;
        }
    }
}

// Orders keys by domain rank, path bytes and row (see SortDomainByPaths): the rows go to their
// domain's stretch in one pass, and the domains, each on its own, are sorted on a few threads.
void SortByPaths(std::vector<SortKey>& keys, const std::deque<Row>& rows, size_t domains) {
    std::vector<size_t> start(domains + 1, 0);
    for (const SortKey& key : keys) ++start[key.rank + 1];
    for (size_t d = 0; d < domains; ++d) start[d + 1] += start[d];
    std::vector<SortKey> byDomain(keys.size());
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (const SortKey& key : keys) byDomain[next[key.rank]++] = key;
    }
    keys.swap(byDomain);
    // The largest domains first, each to the thread with the least to do.
    std::vector<size_t> order(domains);
    for (size_t d = 0; d < domains; ++d) order[d] = d;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
    const size_t threads = keys.size() < 100000 ? 1 : std::clamp<size_t>(platform::UsableCores(), 1, 4);
    std::vector<std::vector<size_t>> shares(threads);
    std::vector<size_t> load(threads, 0);
    for (size_t d : order) {
        const size_t t = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        shares[t].push_back(d);
        load[t] += start[d + 1] - start[d];
    }
    const auto sortShare = [&](const std::vector<size_t>& share) {
        for (size_t d : share) SortDomainByPaths(keys.data() + start[d], keys.data() + start[d + 1], rows);
    };
    std::vector<std::future<void>> running;
    for (size_t t = 1; t < threads; ++t) running.push_back(std::async(std::launch::async, sortShare, std::cref(shares[t])));
    sortShare(shares[0]);
    for (auto& r : running) r.get();
}

ManifestDbLimits g_limits;

// Cuts a column to the limit of a row's texts; whether it was longer. What is kept of a longer
// one only names its row, which is left out.
bool CutLongText(Column& column) {
    if (column.bytes.size() <= g_limits.rowTextBytes) return false;
    column.bytes = column.bytes.substr(0, g_limits.rowTextBytes);
    column.utf8 = compact::IsUtf8(column.bytes);
    return true;
}

// What each row leaves to other threads: its record, with its stored name (a SHA-1), its link
// target and its archive read, made from a batch of rows while this thread steps on through the
// table. SQLite's column pointers last only until the next step, so a batch keeps its own copies
// of the bytes; a batch ends at kBatchRows rows or kBatchBytes bytes, whichever comes first. A
// reader per usable core (up to four), started once, reads the batches; at most one more than
// there are readers waits besides the one being filled, and read batches come back to be filled
// again (their memory sized once).
class RecordReaders {
public:
    RecordReaders() {
        const unsigned cores = platform::UsableCores();
        m_parallel = std::clamp<size_t>(cores, 1, 4);
    }
    RecordReaders(const RecordReaders&) = delete;
    RecordReaders& operator=(const RecordReaders&) = delete;
    ~RecordReaders() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    // One row: its domain, the relativePath and fileID columns, the archive; the row's record
    // and its bad flag are set by another thread, which row may not move until Finish. An
    // oversized row is only named: its archive is not read.
    void Add(Row* row, compact::Domain domain, std::string_view path, bool pathUtf8, std::string_view fileId,
             const void* archive, int length, bool oversized) {
        if (!m_batch) m_batch = TakeBatch();
        Batch& b = *m_batch;
        b.items.emplace_back();
        Item& item = b.items.back();
        item.row = row;
        item.domain = std::move(domain);
        item.pathUtf8 = pathUtf8;
        item.pathAt = Append(b, path);
        item.pathLength = path.size();
        item.fileIdAt = Append(b, fileId);
        item.fileIdLength = fileId.size();
        // An archive larger than any record is left out as unreadable, never copied.
        item.tooLarge = oversized || (length > 0 && size_t(length) > g_limits.fileRecordBytes);
        item.archiveLength = archive && length > 0 && !item.tooLarge ? size_t(length) : 0;
        item.archiveAt = Append(b, std::string_view(static_cast<const char*>(archive), item.archiveLength));
        item.hasArchive = archive != nullptr;
        if (b.items.size() == kBatchRows || b.bytes.size() >= kBatchBytes) Send();
    }

    // Waits until every row added has its record.
    void Finish() {
        Send();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return m_queue.empty() && m_busy == 0; });
        if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    static constexpr size_t kBatchRows = 1024;
    static constexpr size_t kBatchBytes = 512 * 1024;

    struct Item {
        Row* row = nullptr;
        compact::Domain domain;
        size_t pathAt = 0, pathLength = 0, fileIdAt = 0, fileIdLength = 0, archiveAt = 0, archiveLength = 0;
        bool pathUtf8 = true, hasArchive = false, tooLarge = false;
    };
    struct Batch {
        std::vector<Item> items;
        std::string bytes;
    };

    static size_t Append(Batch& b, std::string_view bytes) {
        const size_t at = b.bytes.size();
        b.bytes.append(bytes.data(), bytes.size());
        return at;
    }

    static void Read(Batch& b) {
        std::string named;
        for (size_t i = 0; i < b.items.size(); ++i) {
            Item& item = b.items[i];
            auto record = std::make_unique<CMbdbFileInfo>();
            record->m_protectionClass = 4;
            record->SetLink(0, {});
            record->SetDigest(0, {});
            record->SetKey(0, {});
            record->SetDomain(std::move(item.domain));
            const std::string_view path(b.bytes.data() + item.pathAt, item.pathLength);
            if (item.pathUtf8)
                record->SetRawPath(path);
            else
                record->SetRelativePath(Utf8WithReplacements(path.data(), path.size()));
            // The stored name: the digest of the texts' UTF-8, "domain-relativePath".
            named.assign(record->SharedDomain().Utf8());
            named += '-';
            named += record->RawPath();
            unsigned char id[20];
            Sha1Buffer(named.data(), named.size(), id);
            record->SetFileIdBytes(id, compact::IdForm::TwoDigitFolder);
            // Domains the program doesn't know stay in the index, hidden from the views.
            record->m_unknownDomain = !record->SharedDomain().Accepted();
            record->SetLinkTargetUtf8(std::string_view(b.bytes.data() + item.fileIdAt, item.fileIdLength));
            // A record the archive doesn't describe is left out and named, never guessed.
            const char* archive = item.hasArchive ? b.bytes.data() + item.archiveAt : nullptr;
            Row& row = *item.row;
            row.bad = item.tooLarge || !ParseFileRecordPlist(archive, int32_t(item.archiveLength), *record);
            // The sort's keys taken while the record is at hand (odd rows' wait for their copies).
            if (row.odd == UINT32_MAX) {
                row.domainKey = record->SharedDomain().Utf8();
                row.pathKey = record->RawPath();
                row.prefix = PathDigit(row.pathKey, 0);
            }
            row.record = std::move(record);
        }
    }

    std::unique_ptr<Batch> TakeBatch() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<Batch> batch = std::move(m_free.back());
                m_free.pop_back();
                return batch;
            }
        }
        auto batch = std::make_unique<Batch>();
        batch->items.reserve(kBatchRows);
        batch->bytes.reserve(kBatchBytes + 64 * 1024);
        return batch;
    }

    void Send() {
        if (!m_batch || m_batch->items.empty()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        // A bounded number waiting: the copied bytes stay a few megabytes. While the readers are
        // behind, this thread reads a waiting batch itself rather than wait.
        while (m_queue.size() + m_busy > m_parallel) {
            if (m_queue.empty()) {
                m_done.wait(lock);
                continue;
            }
            ReadOne(lock);
        }
        m_queue.push_back(std::move(m_batch));
        if (m_threads.size() < std::min(m_parallel, m_queue.size() + m_busy))
            m_threads.emplace_back([this] { Work(); });
        lock.unlock();
        m_work.notify_one();
    }

    // Reads the first waiting batch (lock held coming in and going out, not while reading).
    void ReadOne(std::unique_lock<std::mutex>& lock) {
        std::unique_ptr<Batch> batch = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        lock.unlock();
        try {
            Read(*batch);
        } catch (...) {
            lock.lock();
            if (!m_failure) m_failure = std::current_exception();
            lock.unlock();
        }
        batch->items.clear();
        batch->bytes.clear();
        lock.lock();
        --m_busy;
        m_free.push_back(std::move(batch));
        m_done.notify_all();
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;
            ReadOne(lock);
        }
    }

    size_t m_parallel = 1;
    std::unique_ptr<Batch> m_batch;  // being filled by the stepping thread
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::deque<std::unique_ptr<Batch>> m_queue;  // waiting for a reader
    std::vector<std::unique_ptr<Batch>> m_free;
    size_t m_busy = 0;  // being read
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

// Files as the program reads and writes it: one plain table (not a view, not a virtual table)
// whose five columns are stored ones, with no generated column and no index on an expression or
// on part of the rows (the index's expressions run on every write). A schema that can't be read,
// or one without Files, is left to the query to report.
enum class FilesTable { Plain, NotPlain, Unknown };

FilesTable CheckFilesTable(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, sql FROM sqlite_master WHERE name = 'Files' COLLATE NOCASE;", -1, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return FilesTable::Unknown;
    }
    int found = 0;
    bool plain = true;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        ++found;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
        if (!type || std::string(type) != "table" || !sql || sqlite3_strnicmp(sql, "CREATE VIRTUAL", 14) == 0)
            plain = false;
    }
    sqlite3_finalize(raw);
    if (found == 0) return FilesTable::Unknown;
    if (found != 1 || !plain) return FilesTable::NotPlain;
    if (sqlite3_prepare_v2(db, "SELECT name, hidden FROM pragma_table_xinfo('Files');", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return FilesTable::NotPlain;
    }
    static const char* const kColumns[] = {"fileID", "domain", "relativePath", "flags", "file"};
    int present = 0;
    bool generated = false;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const int hidden = sqlite3_column_int(raw, 1);
        if (hidden == 2 || hidden == 3) generated = true;
        for (const char* column : kColumns)
            if (name && sqlite3_stricmp(name, column) == 0 && hidden == 0) ++present;
    }
    sqlite3_finalize(raw);
    if (present != 5 || generated) return FilesTable::NotPlain;
    // An index column of cid -2 is an expression.
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM pragma_index_list('Files') AS l WHERE l.partial OR EXISTS "
                           "(SELECT 1 FROM pragma_index_xinfo(l.name) AS x WHERE x.cid = -2);",
                           -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return FilesTable::NotPlain;
    }
    const bool plainIndexes = sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == 0;
    sqlite3_finalize(raw);
    return plainIndexes ? FilesTable::Plain : FilesTable::NotPlain;
}

// Room a copy of an index leaves on the volume, for SQLite's own files beside it.
constexpr uint64_t kCopyRoom = uint64_t(16) << 20;

wxString DatabaseLogTooLargeText(const wxString& path) {
    return wxString::Format(_("Manifest.db's write-ahead log is larger than any a device leaves (more than %s); the "
                              "backup was not loaded.\n"),
                            FormatSize(MaxDatabaseLogBytes)) +
           path;
}

wxString NoRoomForCopiesText(const wxString& folder) {
    return _("There is not enough free space in the temporary folder to read Manifest.db with its write-ahead log:\n") +
           folder;
}

wxString DamagedManifestText(const wxString& path) {
    return _("Manifest.db is damaged: its Files table is not a plain table with the expected columns.\n") + path;
}

// Bounds one load: the time limit, and the loading dialog's Cancel (pulsed now and then, so that
// it paints and hears the click while SQLite works).
struct LoadBounds {
    Clock::time_point start = Clock::now();
    Clock::time_point lastPulse = start;
    ui::ProgressReporter* progress = nullptr;
    bool timedOut = false;
    bool cancelled = false;
};

int OnLoadProgress(void* context) {
    auto& bounds = *static_cast<LoadBounds*>(context);
    const Clock::time_point now = Clock::now();
    if (now - bounds.start > g_limits.timeLimit) {
        bounds.timedOut = true;
        return 1;
    }
    if (bounds.progress && now - bounds.lastPulse >= g_limits.pulseInterval) {
        bounds.lastPulse = now;
        if (!bounds.progress->Pulse() || bounds.progress->WasCancelled()) {
            bounds.cancelled = true;
            return 1;
        }
    }
    return 0;
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

ManifestDbLimits SetManifestDbLimits(const ManifestDbLimits& limits) {
    const ManifestDbLimits previous = g_limits;
    g_limits = limits;
    return previous;
}

bool OpenManifestDatabase(sqlite::Connection& db, const wxString& path, int flags) {
    db.OpenIndex(path, flags);
    if (CheckFilesTable(db.Handle()) != FilesTable::NotPlain) return true;
    db.Close();
    return false;
}

bool CMbdb::LoadManifestDb(const wxString& folder, wxString& errorText, ui::ProgressReporter* progress) {
    m_folder = WithTrailingSeparator(folder);
    struct stat status;
    const wxString lower = m_folder + wxS("manifest.db");
    const bool lowerFound = platform::StatBelow(m_folder, lower, status);
    const wxString path = lowerFound ? lower : m_folder + wxS("Manifest.db");

    // Loading must not create or touch anything in the backup: no database where there is none,
    // no journal files beside it. A database with a write-ahead log is read from a private copy
    // of both files, so that the log's rows are seen and the backup stays as it is. Neither is
    // ever read through a link.
    if (!lowerFound && !platform::StatBelow(m_folder, path, status)) {
        errorText = _("Cannot open manifest database file.");
        return false;
    }
    const wxString wal = path + wxS("-wal");
    struct stat walStatus;
    const bool withWal = platform::StatBelow(m_folder, wal, walStatus);
    if (!S_ISREG(status.st_mode) || (withWal && !S_ISREG(walStatus.st_mode))) {
        errorText = DamagedBackupFileText(S_ISREG(status.st_mode) ? wal : path);
        return false;
    }
    // The time limit and the Cancel hold from here on, for the copy of a log too.
    LoadBounds bounds;
    bounds.progress = progress;
    const auto stopped = [&]() {
        if (bounds.cancelled) errorText = _("Loading the backup was cancelled.");
        else if (bounds.timedOut)
            errorText = wxString::Format(_("Reading Manifest.db took longer than %lld seconds; the backup was "
                                           "not loaded.\n"),
                                         static_cast<long long>(g_limits.timeLimit.count() / 1000)) +
                        path;
        return bounds.cancelled || bounds.timedOut;
    };
    platform::PrivateTempFolder copyFolder;
    const wxString resolved = platform::ResolvedPathBelow(m_folder, path);
    if (resolved.empty()) {
        errorText = _("Cannot open manifest database file.");
        return false;
    }
    wxString openUri = FileUri(resolved) + wxS("?mode=ro&immutable=1");
    if (withWal && walStatus.st_size != 0) {
        const uint64_t walSize = uint64_t(walStatus.st_size);
        if (walSize > MaxDatabaseLogBytes) {
            errorText = DatabaseLogTooLargeText(wal);
            return false;
        }
        // Into the program's own temporary folder, with room to spare for both files.
        const wxString base = copyFolder.Create(wxGetApp().m_tempFolder);
        const wxString copy = base + wxS("/Manifest.db");
        platform::CopyBounds copyBounds;
        copyBounds.goOn = [&bounds] { return OnLoadProgress(&bounds) == 0; };
        copyBounds.keepFree = SaturatingAdd(walSize, kCopyRoom);
        int copied = base.empty() ? ENOENT : platform::CopyFileBelow(m_folder, path, base, copy, copyBounds);
        copyBounds.maxBytes = MaxDatabaseLogBytes;
        copyBounds.keepFree = kCopyRoom;
        if (copied == 0) copied = platform::CopyFileBelow(m_folder, wal, base, copy + wxS("-wal"), copyBounds);
        if (copied != 0) {
            if (!stopped())
                errorText = copied == ENOSPC ? NoRoomForCopiesText(wxGetApp().m_tempFolder)
                            : copied == EFBIG ? DatabaseLogTooLargeText(wal)
                                              : _("Cannot open manifest database file.");
            return false;
        }
        openUri = FileUri(copy) + wxS("?mode=ro");
    }

    bool anyRow = false;
    bool plainPaths = true;  // every path text without a NUL: their bytes alone order them
    std::deque<Row> rows;  // grows without moving its rows, which other threads fill in
    std::vector<OddKey> oddKeys;
    RecordReaders readers;  // after rows: its threads are waited for before the rows go
    {
        // Read through SQLite itself: the rows in the table's own order, sorted here as "order by
        // domain,relativePath" would (SQLite would walk its domain index and look every row up).
        sqlite3* handle = nullptr;
        const wxScopedCharBuffer uri = openUri.utf8_str();
        const int opened =
            // One thread uses the connection: no mutex taken by every call of every column.
            sqlite3_open_v2(uri.data(), &handle,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
        std::unique_ptr<sqlite3, DatabaseCloser> database(handle);
        if (opened != SQLITE_OK || MakeIndexConnectionSafe(handle) != SQLITE_OK) {
            errorText = _("Cannot open manifest database file.");
            return false;
        }
        sqlite3_progress_handler(handle, 1000, &OnLoadProgress, &bounds);
        if (CheckFilesTable(handle) == FilesTable::NotPlain) {
            if (!stopped()) errorText = DamagedManifestText(path);
            return false;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "select fileID,domain,relativePath,flags,file from Files;", -1, &statement,
                               nullptr) != SQLITE_OK) {
            if (!stopped())
                errorText = _("Cannot open manifest database file.") + wxS("\n") + QuoteOutsideText(wxString::FromUTF8(sqlite3_errmsg(handle)));
            sqlite3_finalize(statement);
            return false;
        }
        std::unique_ptr<sqlite3_stmt, StatementFinalizer> finalizer(statement);
        // This load's domains by their bytes, found again without the program's domain pool (and
        // its lock); the keys are the values' own bytes.
        struct SeenDomain {
            compact::Domain domain;
            uint32_t seen;  // its place among them
        };
        std::unordered_map<std::string_view, SeenDomain> seenDomains;
        compact::Domain oddDomain;  // the last one whose bytes aren't UTF-8
        const compact::Domain* lastDomain = &oddDomain;
        uint32_t lastSeen = UINT32_MAX;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            anyRow = true;
            Row row;
            Column domain = ColumnOf(statement, 1, false);
            // The bytes of the last row's domain, which came from UTF-8, need no second look.
            domain.utf8 = (lastSeen != UINT32_MAX && lastDomain->Utf8() == domain.bytes) || compact::IsUtf8(domain.bytes);
            Column path = ColumnOf(statement, 2);
            // Its bytes are kept as they are, UTF-8 or not.
            Column fileId = ColumnOf(statement, 0, false);
            const bool cutDomain = CutLongText(domain), cutPath = CutLongText(path), cutFileId = CutLongText(fileId);
            const bool oversized = cutDomain || cutPath || cutFileId;
            if (!(domain.utf8 && lastDomain->Utf8() == domain.bytes)) {
                if (domain.utf8) {
                    auto found = seenDomains.find(domain.bytes);
                    if (found == seenDomains.end()) {
                        SeenDomain made{compact::Domain::FromUtf8(domain.bytes), uint32_t(seenDomains.size())};
                        const std::string_view key = made.domain.Utf8();
                        found = seenDomains.emplace(key, std::move(made)).first;
                    }
                    lastDomain = &found->second.domain;
                    lastSeen = found->second.seen;
                } else {
                    oddDomain = compact::Domain(domain.Text());
                    lastDomain = &oddDomain;
                    lastSeen = UINT32_MAX;
                }
            }
            row.domainSeen = lastSeen;
            row.domainClass = domain.order;
            row.pathClass = path.order;
            if (path.order != kText || std::memchr(path.bytes.data(), 0, path.bytes.size())) plainPaths = false;
            if (!domain.utf8 || !path.utf8 || domain.order != kText || path.order != kText) {
                row.odd = uint32_t(oddKeys.size());
                oddKeys.push_back({std::string(domain.bytes), std::string(path.bytes), domain.number, path.number});
            }
            rows.push_back(std::move(row));
            readers.Add(&rows.back(), *lastDomain, path.bytes, path.utf8, fileId.bytes, sqlite3_column_blob(statement, 4),
                        sqlite3_column_bytes(statement, 4), oversized);
        }
        if (step != SQLITE_DONE) {
            if (stopped()) return false;
            if (sqlite3_errcode(handle) == SQLITE_TOOBIG)
                errorText = _("Manifest.db is damaged: it holds a value larger than any device writes.\n") + path;
            else
                errorText = _("Cannot open manifest database file.") + wxS("\n") +
                            QuoteOutsideText(wxString::FromUTF8(sqlite3_errmsg(handle)));
            return false;
        }
        readers.Finish();
    }

    // The keys point into the records (set by the readers), or into oddKeys once it has stopped
    // growing.
    if (!oddKeys.empty()) {
        for (Row& row : rows) {
            if (row.odd == UINT32_MAX) continue;
            row.domainKey = oddKeys[row.odd].domain;
            row.pathKey = oddKeys[row.odd].path;
            if (row.pathClass == kText) row.prefix = PathDigit(row.pathKey, 0);
        }
    }
    size_t domainCount = 0;  // ranks run below it
    // The few hundred distinct domains are put in order once; the rows then go by that rank and
    // their paths.
    {
        std::vector<const Row*> firsts;
        std::unordered_map<const void*, uint32_t> byDomain;  // interned text rows
        std::unordered_map<std::string, uint32_t> byOddKey;  // the others, by class and bytes
        std::vector<uint32_t> groupOfSeen;  // by the load's distinct domains, as the rows found them
        std::vector<uint32_t> group(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const uint32_t next = uint32_t(firsts.size());
            uint32_t found;
            bool added;
            if (row.odd == UINT32_MAX && row.domainSeen != UINT32_MAX) {
                // Known from the reading: no look-up, nor the record's memory. A domain also
                // found below by identity makes a second group of the same rank.
                if (row.domainSeen >= groupOfSeen.size()) groupOfSeen.resize(size_t(row.domainSeen) + 1, UINT32_MAX);
                uint32_t& known = groupOfSeen[row.domainSeen];
                added = known == UINT32_MAX;
                if (added) known = next;
                found = known;
            } else if (row.odd == UINT32_MAX) {
                // Looked up before any node is made: almost every row's domain is there already.
                const void* identity = row.record->SharedDomain().Identity();
                const auto there = byDomain.find(identity);
                added = there == byDomain.end();
                found = added ? byDomain.emplace(identity, next).first->second : there->second;
            } else {
                const std::string key = std::string(1, char(row.domainClass)) +
                                        (row.domainClass == kNumber ? std::to_string(oddKeys[row.odd].domainNumber)
                                                                    : std::string(row.domainKey));
                const auto at = byOddKey.emplace(key, next);
                found = at.first->second;
                added = at.second;
            }
            if (added) firsts.push_back(&row);
            group[i] = found;
        }
        std::vector<uint32_t> order(firsts.size());
        for (uint32_t g = 0; g < order.size(); ++g) order[g] = g;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return Compare(*firsts[a], *firsts[b], oddKeys, true) < 0;
        });
        std::vector<uint32_t> rank(firsts.size());
        for (uint32_t place = 0; place < order.size(); ++place) {
            // Groups whose domains compare equal (a number written two ways) share a rank.
            const bool same = place > 0 && Compare(*firsts[order[place - 1]], *firsts[order[place]], oddKeys, true) == 0;
            rank[order[place]] = same ? rank[order[place - 1]] : place;
        }
        for (size_t i = 0; i < rows.size(); ++i) rows[i].domainRank = rank[group[i]];
        domainCount = firsts.size();
    }
    // Small keys are sorted, not the rows: the domain's rank, eight bytes of the path, and the
    // row's place in the table, which keeps rows of one key in table order.
    std::vector<SortKey> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Classes other than text (null paths first) sort apart from the bytes.
        keys[i] = {rows[i].domainRank, uint32_t(i), rows[i].prefix};
    }
    if (plainPaths) {
        SortByPaths(keys, rows, domainCount);
    } else {
        std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
            if (a.rank != b.rank) return a.rank < b.rank;
            const Row& ra = rows[a.row];
            const Row& rb = rows[b.row];
            if (ra.pathClass == kText && rb.pathClass == kText && a.prefix != b.prefix) return a.prefix < b.prefix;
            const int c = Compare(ra, rb, oddKeys, false);
            return c != 0 ? c < 0 : a.row < b.row;
        });
    }
    size_t badRows = 0;
    wxString badNames;
    m_records.reserve(m_records.size() + rows.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        // The rows come in sorted order, from all over the table: asked for a few ahead.
        if (k + 8 < keys.size()) __builtin_prefetch(&rows[keys[k + 8].row]);
        Row& row = rows[keys[k].row];
        if (row.bad) {
            if (badRows++ < kNamedBadRows)
                badNames += wxS("\n") + QuoteOutsideText(row.record->Domain() + wxS("/") + row.record->RelativePath());
            continue;
        }
        if (row.record->m_unknownDomain) ++m_unknownDomainCount;
        m_records.push_back(std::move(row.record));
    }

    m_mbdbPath = path;
    if (!anyRow) {
        errorText = _("The manifest database lists no files.");
        return false;
    }
    m_fromManifestDb = true;
    if (badRows > 0) {
        errorText = wxString::Format(_("%llu file records of the manifest database can't be read and were left "
                                       "out:"),
                                     static_cast<unsigned long long>(badRows)) +
                    badNames;
        if (badRows > kNamedBadRows) errorText += wxS("\n...");
    }
    return true;
}

bool CMbdb::OpenManifestDbForEdit(sqlite::Connection& db) const {
    // The very file the loader read, whatever the case of its name; an edit never makes a new one,
    // and never reaches a database (or a journal beside one) through a link.
    if (!m_fromManifestDb || m_mbdbPath.empty()) return false;
    const wxString resolved = platform::ResolvedPathBelow(m_folder, m_mbdbPath);
    if (resolved.empty() || !platform::RegularFileBelow(m_folder, m_mbdbPath)) return false;
    try {
        if (!OpenManifestDatabase(db, resolved, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)) return false;
    } catch (const sqlite::Error&) {
        return false;
    }
    return db.IsOpen();
}
