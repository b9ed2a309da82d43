/*
 * Builds synthetic phone backups of any record count for the benchmarks, and measures rows read
 * and peak memory. ForEachRecord shares the count out over a fixed list of domains and passes each
 * folder and file to a visitor; MakeRecord turns such an item into a full index record. The two
 * index writers run that pair, one into an mbdb/mbdx pair and one into an SQLite database, and
 * WriteBackupPlists adds the property lists. The writers create the target folder and
 * WriteBackupPlists does not, so it needs a folder that exists. Names, sizes and times come from
 * mixed counters, not from a random source, so runs can be compared.
 */
#include "bench/BenchSupport.h"

#include "backup/Domains.h"
#include "backup/MBFileArchive.h"

#include <wx/filename.h>
#include <wx/wxsqlite3.h>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace bench {
namespace {

// Finds the line that starts with name and turns its kB figure into bytes: "VmRSS:   1234 kB"
// gives 1234 * 1024 = 1263616. The name must include the colon, because stol reads from right
// behind it. 0 when no line matches.
long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name))) * 1024;
    return 0;
}

}  // namespace

// The fallback also stands in for text that is no number, for zero and for negative values. atoi
// stops at the first non-digit, so "12abc" counts as 12.
int CountFromEnvironment(const char* name, int fallback) {
    const char* count = std::getenv(name);
    return count && std::atoi(count) > 0 ? std::atoi(count) : fallback;
}

// Aborts on the first failed statement, so that no benchmark runs on a half-built database.
void ExecOrAbort(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "generator: %s\n", error ? error : "?");
        std::abort();
    }
}

// Asks for the size of every column of every row, so SQLite has to produce each value; the sum
// gives the caller a result that depends on all of them. NULL adds 0, and a number counts as the
// length of its text form. SQL that does not prepare leaves the statement null and gives 0.
size_t ScanRows(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    size_t bytes = 0;
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(statement); ++c) bytes += size_t(sqlite3_column_bytes(statement, c));
    sqlite3_finalize(statement);
    return bytes;
}

// The order matters: free heap pages go back to the system first, so that they don't count in the
// baseline; then the baseline is read; then writing 5 to clear_refs sets the kernel's high-water
// mark back to the present resident size. The write reaches the kernel when the stream closes at
// the end of the constructor.
PeakMemory::PeakMemory() {
    malloc_trim(0);
    m_before = StatusField("VmRSS:");
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The highest resident size since construction, less the baseline. Both figures are for the whole
// process, so a second PeakMemory made in the meantime resets the mark this one reads.
long PeakMemory::Bytes() const { return StatusField("VmHWM:") - m_before; }

namespace {

// A small deterministic mix of x's bits.
uint32_t Mix(uint64_t x) {
    // Unsigned multiplication wraps and carries only upwards, so each shift brings the high bits
    // back down to the low ones, which callers use with %. 0 stays 0.
    x *= 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return uint32_t(x);
}

// Selects the folder forms in LeafFolder. App and Plugin share one set there; System,
// SysContainer, SharedGroup and AppGroup fall to its default.
enum class Family { Home, Media, CameraRoll, System, SysContainer, SharedGroup, App, AppGroup, Plugin };

struct DomainSpec {
    std::string name;
    Family family;
    double weight;   // share of the records
    std::string id;  // the bundle or group identifier the domain is named by, when any
};

const char* const kSystemDomains[] = {"RootDomain",          "KeychainDomain",      "WirelessDomain",
                                      "SystemPreferencesDomain", "MobileDeviceDomain", "DatabaseDomain",
                                      "ManagedPreferencesDomain", "HealthDomain",   "KeyboardDomain",
                                      "InstallDomain",       "TonesDomain",         "BooksDomain",
                                      "ProtectedDomain",     "NetworkDomain"};

const char* const kWords[] = {"mobileslideshow", "configurationprofiles", "gestaltcache", "sharedpclogging",
                              "iconservices", "storagemounter", "osanalytics", "activationd", "findmydevice",
                              "sharedbooks", "telephonyutilities", "nsurlsessiond", "installcoordination",
                              "mobilemail", "wifivelocity", "bluetoothd", "locationd", "healthd",
                              "assistant", "keyboardservices", "photolibraryd", "mediaremoted", "coreduet",
                              "cloudphotod", "suggestions", "spotlightknowledge", "tipsd", "weatherkit",
                              "passbook", "remindd", "calaccessd", "contactsd", "homed", "newsd",
                              "podcasts", "facetime", "mobilenotes", "voicememos", "shortcuts", "screentime"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string Word(uint32_t r) { return kWords[r % kWordCount]; }

// Declared apart from its definition because GCC takes the format attribute on a declaration only;
// with it the compiler checks the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf cuts a longer result at 511 characters and still ends it with a NUL.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Draws on seed to seed + 3, so callers that count upwards multiply by 4 to keep neighbouring ids
// from sharing parts.
std::string Uuid(uint64_t seed) {
    const uint32_t a = Mix(seed), b = Mix(seed + 1), c = Mix(seed + 2), d = Mix(seed + 3);
    return Format("%08X-%04X-%04X-%04X-%04X%08X", a, b >> 16, b & 0xFFFF, c >> 16, c & 0xFFFF, d);
}

// The 562 domains of a phone with BenchAppCount apps, in the order their records come.
const std::vector<DomainSpec>& Domains() {
    // Built once, on the first call; every later call returns the same list in the same order.
    static const std::vector<DomainSpec> domains = [] {
        std::vector<DomainSpec> list;
        // Must stay the first entry: the sort below leaves it out, and ForEachRecord gives the
        // rounding remainder to index 0.
        list.push_back({"HomeDomain", Family::Home, 28.0, ""});
        list.push_back({"MediaDomain", Family::Media, 17.0, ""});
        list.push_back({"CameraRollDomain", Family::CameraRoll, 8.0, ""});
        // The divisor is the number of names in kSystemDomains, so the group weighs 4 in all; a
        // name added there needs a new divisor to keep that share.
        for (const char* name : kSystemDomains) list.push_back({name, Family::System, 4.0 / 14, ""});
        for (int i = 0; i < 60; ++i) {
            // There are 40 words for 60 names: 0 to 39 use each word once, and 40 to 59 repeat
            // words 0 to 19 with a suffix that keeps the names distinct.
            const std::string id = "com.apple." + Word(uint32_t(i)) + (i < int(kWordCount) ? "" : ".extension");
            list.push_back({"SysContainerDomain-" + id, Family::SysContainer, 3.0 / 60, id});
        }
        for (int i = 0; i < 40; ++i) {
            // Starts at word 7, so i = 0 to 32 take words 7 to 39, and 33 to 39 wrap round to
            // words 0 to 6.
            const std::string id = "systemgroup.com.apple." + Word(uint32_t(i + 7)) + (i < 33 ? "" : ".shared");
            list.push_back({"SysSharedContainerDomain-" + id, Family::SharedGroup, 3.0 / 40, id});
        }
        // Apps differ in size as a phone's do: a few large, many small.
        double sum = 0;
        // Dividing by this sum makes the app weights total 30 for any BenchAppCount. The second
        // app weighs 1 / 2^0.8, about 57 % of the first.
        for (int i = 0; i < BenchAppCount; ++i) sum += 1.0 / std::pow(i + 1, 0.8);
        for (int i = 0; i < BenchAppCount; ++i) {
            const std::string id = "com.example.app" + std::to_string(i);
            list.push_back({"AppDomain-" + id, Family::App, 30.0 / std::pow(i + 1, 0.8) / sum, id});
        }
        for (int i = 0; i < 120; ++i) {
            const std::string id = "group.com.example.app" + std::to_string(i);
            list.push_back({"AppDomainGroup-" + id, Family::AppGroup, 5.0 / 120, id});
        }
        for (int i = 0; i < 75; ++i) {
            const std::string id = "com.example.app" + std::to_string(i) + (i % 3 ? ".widget" : ".share-extension");
            list.push_back({"AppDomainPlugin-" + id, Family::Plugin, 2.0 / 75, id});
        }
        // Records come domain after domain, in no particular order of names.
        std::stable_sort(list.begin() + 1, list.end(), [](const DomainSpec& a, const DomainSpec& b) {
            // Orders by a mixed hash of the name. std::hash differs between standard libraries, so
            // the order is fixed for one library only.
            return Mix(std::hash<std::string>()(a.name) & 0xFFFFFFFF) < Mix(std::hash<std::string>()(b.name) & 0xFFFFFFFF);
        });
        return list;
    }();
    return domains;
}

// Leaf folder g of a domain, and how many files it holds.
struct Leaf {
    // Relative to the domain and without a slash at the end: ForEachRecord splits it at its
    // slashes and puts "/" before the file name.
    std::string path;
    int files = 0;
    int kind = 0;  // the form of its file names
};

// The result depends on the arguments alone. r picks the form of the path and s, mixed from r,
// fills in its numbers. rows is the domain's whole budget, not what is left of it. Different g can
// give the same path, which the caller has to skip.
Leaf LeafFolder(const DomainSpec& domain, int64_t g, int64_t rows, uint64_t seed) {
    const uint32_t r = Mix(seed * 7919 + uint64_t(g));
    const uint32_t s = Mix(r);
    const int few = 1 + int(s % 24);
    switch (domain.family) {
        case Family::Home:
            // The one very large folder, named by LargeFolder. Capping it at half the domain's
            // records leaves room for other folders when the count is small: 1000 rows allow it
            // 500 files at most.
            if (g == 0) return {"Library/Caches/com.apple.mobilesafari/fsCachedData", int(std::min<int64_t>(LargeFolderFiles, rows / 2)), 0};
            switch (r % 6) {
                case 0: return {"Library/Caches/com.apple." + Word(s) + "/fsCachedData/" + Format("%02X", s >> 24), few, 0};
                case 1: return {Format("Library/SMS/Attachments/%02x/%02u/", s & 0xFF, (s >> 8) % 100) + Uuid(r), 1 + int(s % 3), 1};
                case 2: return {"Library/Application Support/com.apple." + Word(s) + Format("/Store %u/Data", (s >> 8) % 400), few, 2};
                case 3: return {Format("Library/Mail/%s/INBOX.mbox/%s/Data/%u/%u/Messages", Uuid(s).c_str(), Uuid(r).c_str(), s % 10, (s >> 4) % 10), few, 3};
                case 4: return {"Library/Caches/Snapshots/com.apple." + Word(s) + "/" + Uuid(r) + "/downscaled", 1 + int(s % 4), 4};
                default: return {Format("Library/WebKit/WebsiteData/LocalStorage/https_www.example%u.com_0", s % 100000), 1 + int(s % 3), 5};
            }
        case Family::Media:
            switch (r % 3) {
                case 0: return {Format("Library/SMS/Attachments/%02x/%02u/", s & 0xFF, (s >> 8) % 100) + Uuid(r), 1 + int(s % 3), 1};
                case 1: return {Format("Media/Recordings/%u", s % 100000), 1 + int(s % 4), 6};
                default: return {Format("Media/PhotoStreamsData/%u/100APPLE/%s", s % 1000000, Uuid(r).c_str()), 1 + int(s % 6), 1};
            }
        case Family::CameraRoll:
            // The first folders are siblings under one parent, the one WideFolder names. Together
            // they take about half the domain's records, at most 1000 files each: with 6000 rows
            // and 10 folders, 6000 / 2 / 10 = 300. The minimum of 1 covers a division that gives
            // 0.
            if (g < WideFolderFolders)
                return {Format("Media/DCIM/%03dAPPLE", 100 + int(g)),
                        int(std::max<int64_t>(1, std::min<int64_t>(1000, rows / 2 / WideFolderFolders))), 7};
            return {Format("Media/PhotoData/Thumbnails/V2/DCIM/%03uAPPLE/IMG_%04u.HEIC", 100 + s % WideFolderFolders,
                           (s >> 8) % 10000),
                    2, 8};
        case Family::App:
        case Family::Plugin:
            switch (r % 5) {
                // This path is the same for every g, so a domain gets the folder once and later
                // picks of it are skipped.
                case 0: return {"Library/Caches/" + domain.id + "/fsCachedData", 5 + int(s % 60), 0};
                case 1: return {Format("Documents/Projects/Folder %04u/Drafts", s % 5000), few, 3};
                case 2: return {Format("Library/Application Support/Store/%u/Objects", s % 9000), few, 2};
                case 3: return {Format("Library/WebKit/WebsiteData/IndexedDB/v1/https_www.example%u.com_0", s % 100000), 1 + int(s % 3), 5};
                default: return {"Library/Caches/Snapshots/" + domain.id + "/" + Uuid(r), 1 + int(s % 4), 4};
            }
        default:
            switch (r % 3) {
                case 0: return {Format("Library/Caches/com.apple.%s/%u", Word(s).c_str(), s % 1000), few, 2};
                case 1: return {Format("Library/Preferences/%u", s % 1000), few, 9};
                default: return {Format("Documents/%s/%u", Uuid(r).c_str(), s % 10), few, 6};
            }
    }
}

// File f of a leaf folder whose files start at number first (numbers are unique in a domain).
std::string FileName(int kind, int64_t first, int f) {
    const uint64_t n = uint64_t(first + f);
    // One base for the whole folder, since first is the same for all its files; adding f then
    // gives consecutive numbers.
    const uint32_t base = Mix(uint64_t(first)) % 90000000;
    switch (kind) {
        case 0: return Uuid(n * 4);
        // Wraps at four digits: a base ending in 9998 gives IMG_9998, IMG_9999, IMG_0000. Names
        // stay distinct in a folder of up to 10000 files.
        case 1: return Format("IMG_%04u.jpeg", (base + uint32_t(f)) % 10000);
        case 2: return Format("%08x-%d.sqlite", Mix(n), f);
        case 3: return Format("%u.emlx", base + uint32_t(f));
        case 4: return Format("%s@2x.ktx", Uuid(n * 4).c_str());
        case 5: return Format("%u.localstorage", base + uint32_t(f));
        case 6: return Format("%u.m4a", base + uint32_t(f));
        case 7: return Format("IMG_%04d.HEIC", f);
        case 8: return f == 0 ? "5005.JPG" : f == 1 ? "5003.JPG" : Format("%d.JPG", 5000 + f);
        default: return Format("com.apple.%s.%d.plist", Word(Mix(n)).c_str(), f);
    }
}

}  // namespace

// Repeats the path LeafFolder returns for g = 0 of the Home family; the two must change together.
const char* const LargeFolder = "HomeDomain/Library/Caches/com.apple.mobilesafari/fsCachedData";
const char* const WideFolder = "CameraRollDomain/Media/DCIM";

// The budgets add up to count, and folders use them up as files do. Each domain starts with its
// root (an empty path), and a folder comes before anything inside it. One record object is reused
// for all calls, so a visitor must copy what it wants to keep.
void ForEachRecord(int64_t count, const std::function<void(const GeneratedRecord&)>& visit) {
    const std::vector<DomainSpec>& domains = Domains();
    double weights = 0;
    for (const DomainSpec& d : domains) weights += d.weight;
    // Every domain's share, at least its root; what rounding leaves goes to HomeDomain (the first).
    std::vector<int64_t> budget(domains.size(), 0);
    int64_t given = 0;
    for (size_t d = 1; d < domains.size() && given < count - 1; ++d) {
        // A domain whose share rounds to 0 still gets 1: weight 4/14 of 100 at a count of 100 is
        // 0.29. The cap of count - 1 - given holds one record back for HomeDomain, so at small
        // counts the domains late in the list get none.
        budget[d] = std::min(count - 1 - given, std::max<int64_t>(1, int64_t(double(count) * domains[d].weight / weights)));
        given += budget[d];
    }
    budget[0] = count - given;

    GeneratedRecord record;
    for (size_t d = 0; d < domains.size(); ++d) {
        const DomainSpec& spec = domains[d];
        record.domain = spec.name;
        int64_t left = budget[d];
        // Each call uses up one record of the domain's budget, so callers check left first. The
        // index runs on across domains.
        auto emit = [&](const std::string& path, bool folder) {
            record.path = path;
            record.folder = folder;
            visit(record);
            ++record.index;
            --left;
        };
        if (left <= 0) continue;
        emit(std::string(), true);
        std::unordered_set<std::string> folders;
        int64_t fileNumber = 0;
        for (int64_t g = 0; left > 0; ++g) {
            const Leaf leaf = LeafFolder(spec, g, budget[d], d);
            // A path given twice would give the same file id twice, and fileID is the primary key
            // of the database layout. The set holds parent folders too, so a leaf that is already
            // there as a parent is skipped as well.
            if (folders.count(leaf.path)) continue;
            // The folders above it that aren't there yet, then the folder itself.
            for (size_t slash = leaf.path.find('/'); left > 0; slash = leaf.path.find('/', slash + 1)) {
                // "Media/DCIM/100APPLE" gives "Media", "Media/DCIM" and, when no slash is left and
                // the position is npos, the whole path.
                const std::string folder = leaf.path.substr(0, slash);
                if (folders.insert(folder).second) emit(folder, true);
                // Has to leave before the loop's step: npos + 1 is 0, and the search would start
                // again at the front.
                if (slash == std::string::npos) break;
            }
            // The domain's index fills the upper 32 bits, so file numbers of different domains
            // don't meet: domain 2, file 5 is 8589934597.
            const int64_t first = int64_t(d) << 32 | fileNumber;
            fileNumber += leaf.files;
            for (int f = 0; f < leaf.files && left > 0; ++f) emit(leaf.path + "/" + FileName(leaf.kind, first, f), false);
        }
    }
}

// Everything but the names comes from the index, so both layouts get the same sizes and times.
// Domain and path are set first because the file id is computed from them.
CMbdbFileInfo MakeRecord(const GeneratedRecord& generated, bool database) {
    CMbdbFileInfo record;
    const int64_t i = generated.index;
    record.SetDomain(wxString::FromUTF8(generated.domain));
    record.SetRelativePath(wxString::FromUTF8(generated.path));
    record.SetFileId(BackupFileId(record.Domain(), record.RelativePath()));
    // Puts the id in a folder named by its first two digits: "ab12…" becomes "ab/ab12…".
    // WriteManifestDb takes that part off again for its fileID column.
    if (database) record.SetFileId(record.FileId().Left(2) + "/" + record.FileId());
    const bool folder = generated.folder;
    // Devices of the database layout keep no digests.
    if (!folder && !database) record.SetDigest(20, std::string(20, char(i)));
    // Unix modes: a directory with 0755 and a regular file with 0644.
    record.m_mode = folder ? 0x41ED : 0x81A4;
    record.m_inode = uint64_t(i + 1000);
    record.m_userId = record.m_groupId = 501;
    record.m_modifiedTime = record.m_statusChangeTime = record.m_birthTime = 1600000000u + uint32_t(i);
    const uint32_t r = Mix(uint64_t(i));
    // The shift is (r >> 28) % 9, so 0 to 8: 1000 shifted by 3 is 8000 bytes. Most files come out
    // small, and the largest possible is 4095 << 8 = 1048320 bytes.
    record.m_size = folder ? 0 : uint64_t(r % 4096) << (r >> 28) % 9;
    record.m_protectionClass = 3;
    return record;
}

// Collects all records in memory and writes both files at the end, so memory use grows with count.
void WriteMbdbIndex(const wxString& folder, int64_t count) {
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    CMbdb index;
    // Five bytes: the four letters and the literal's closing NUL.
    memcpy(index.m_magic, "mbdb", 5);
    index.m_version = 0x0500;
    memcpy(index.m_mbdx.m_magic, "mbdx", 5);
    index.m_mbdx.m_version = 0x0200;
    ForEachRecord(count, [&](const GeneratedRecord& generated) {
        index.m_records.push_back(std::make_unique<CMbdbFileInfo>(MakeRecord(generated, false)));
        if (generated.folder) return;  // devices index the stored files only
        auto entry = std::make_unique<CMbdxFileInfo>();
        const wxString fileId = index.m_records.back()->FileId();
        unsigned long byte = 0;
        for (int b = 0; b < 20; ++b) {
            // Two hex digits make one byte, "ab" being 171. This relies on the plain id of 40
            // digits that MakeRecord gives when database is false; a folder prefix would shift the
            // pairs.
            fileId.Mid(size_t(b) * 2, 2).ToULong(&byte, 16);
            entry->m_rawId[b] = uint8_t(byte);
        }
        entry->m_mode = 0x81A4;
        index.m_mbdx.m_entries.push_back(std::move(entry));
    });
    index.WriteIndexFiles(folder + "/Manifest.mbdb", folder + "/Manifest.mbdx",
                          [](const CMbdbFileInfo&) { return true; }, false);
}

void WriteManifestDb(const wxString& folder, int64_t count) {
    wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
    wxSQLite3Database db;
    db.Open(folder + "/Manifest.db");
    db.ExecuteUpdate("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
                     "file BLOB)");
    db.ExecuteUpdate("CREATE INDEX FilesDomainIdx ON Files(domain)");
    db.ExecuteUpdate("CREATE INDEX FilesRelativePathIdx ON Files(relativePath)");
    db.ExecuteUpdate("CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB)");
    // One transaction for all rows; otherwise SQLite would commit, and sync to disk, after each
    // insert.
    db.Begin();
    wxSQLite3Statement insert = db.PrepareStatement("INSERT INTO Files VALUES (?, ?, ?, ?, ?)");
    std::vector<char> buffer(4096);
    ForEachRecord(count, [&](const GeneratedRecord& generated) {
        const CMbdbFileInfo record = MakeRecord(generated, true);
        int32_t length = int32_t(buffer.size());
        BuildFileRecordPlist(record, buffer.data(), length);
        // SQLite takes new bindings only on a statement that has been reset since its last step.
        insert.Reset();
        insert.Bind(1, record.FileId().AfterFirst('/'));
        insert.Bind(2, record.Domain());
        insert.Bind(3, record.RelativePath());
        insert.Bind(4, generated.folder ? 2 : 1);
        insert.Bind(5, reinterpret_cast<const unsigned char*>(buffer.data()), length);
        insert.ExecuteUpdate();
    });
    // SQLite keeps a connection open while it has unfinalized statements, so this comes before
    // Close.
    insert.Finalize();
    db.Commit();
    db.Close();
}

namespace {

// body goes in unescaped, so it must be XML already, each key followed by its value.
std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

void WriteText(const wxString& path, const std::string& text) {
    std::ofstream(path.ToStdString(), std::ios::binary) << text;
}

}  // namespace

// manifestDb must match the index in the folder: true beside WriteManifestDb, false beside
// WriteMbdbIndex. It selects the system and backup versions that go with that layout.
void WriteBackupPlists(const wxString& folder, bool manifestDb) {
    WriteText(folder + "/Status.plist", Plist("<key>SnapshotState</key><string>finished</string>\n"));
    WriteText(folder + "/Info.plist",
              Plist(std::string("<key>Device Name</key><string>Bench</string>\n<key>Display Name</key>"
                                "<string>Bench</string>\n<key>Product Type</key><string>iPhone8,1</string>\n"
                                "<key>Product Version</key><string>") +
                    (manifestDb ? "14.4" : "9.3.5") +
                    "</string>\n<key>Last Backup Date</key><date>2019-09-14T08:30:00Z</date>\n"));
    // The identifiers are those of the AppDomain- entries in Domains, so each app domain in the
    // index has its entry here.
    std::string apps = "<key>Applications</key>\n<dict>\n";
    for (int i = 0; i < BenchAppCount; ++i)
        apps += "<key>com.example.app" + std::to_string(i) + "</key>\n<dict>\n<key>CFBundleIdentifier</key><string>"
                "com.example.app" + std::to_string(i) + "</string>\n<key>CFBundleVersion</key><string>1.0</string>\n"
                "</dict>\n";
    apps += "</dict>\n";
    WriteText(folder + "/Manifest.plist",
              Plist(apps + "<key>IsEncrypted</key><false/>\n<key>Version</key><string>" +
                    (manifestDb ? "10.0" : "9.1") + "</string>\n"));
}

}  // namespace bench
