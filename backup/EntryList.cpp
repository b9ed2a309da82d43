// The entry list of a loaded backup and the file index from key to entry.

#include "backup/BackupRecords.h"
#include "backup/Domains.h"
#include "platform/Processes.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/time.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace {

// Seconds since 1970. A clock set before 1970 gives 0xFFFFFFFF, the same value UpdateFileRecord
// stores for a time it can't read.
uint32_t Now() {
    const wxLongLong ms = wxGetUTCTimeMillis();
    const long long seconds = (ms / 1000).GetValue();
    return seconds < 0 ? uint32_t(-1) : uint32_t(seconds);
}

// The key a folder entry answers to: "domain/" for a root, "domain/a/b/" below it.
wxString FolderKey(const CBackupFileInfo& entry) {
    wxString key = entry.Domain() + wxS("/");
    if (!entry.RelativePath().empty()) key += entry.RelativePath();
    // Keeps exactly one form for comparing: "D/a" becomes "D/a/", while a root "D/" or a path
    // stored with its slash gains no second one.
    if (!key.EndsWith(wxS("/"))) key += wxS("/");
    return key;
}

}  // namespace

// Appends to m_mbdb.m_records and returns the new record's index. The caller must store that index
// in the entry, because UpdateFileRecord later finds the record by it; records therefore have to
// keep their places.
size_t CBackupDeviceInfo::AddNewRecord(const wxString& key, const wxString& domain, const wxString& relativePath,
                                       const wxString& fileId, uint16_t mode, uint64_t size, uint32_t now) {
    auto record = std::make_unique<CMbdbFileInfo>();
    record->SetDomain(domain);
    record->SetRelativePath(relativePath);
    record->SetFileId(fileId);
    record->m_mode = mode;
    // Fills the group and user ID in place, looked up by the key of the new item.
    m_mbdb.FindOwnerIds(key, record->m_groupId, record->m_userId);
    record->m_modifiedTime = record->m_statusChangeTime = record->m_birthTime = now;
    record->m_size = size;
    record->m_protectionClass = 4;
    record->m_new = true;
    m_mbdb.m_records.push_back(std::move(record));
    return m_mbdb.m_records.size() - 1;
}

// Loads the records, turns the visible ones into entries and moves those to the end of m_files in
// record order, then hands the apps the positions of their files. False means a failed load or a
// cancel; after a cancel m_files may be partly filled. The key index isn't touched here, so
// FindEntry depends on RebuildFileIndex or IndexEntry.
bool CBackupDeviceInfo::BuildEntriesFromIndex() {
    if (!m_mbdb.Load(m_folder, m_errorText, m_progressDialog)) return false;

    // The app links, by domain; only app domains are needed.
    std::unordered_map<const void*, std::vector<uint64_t>> appDomainEntries;
    // Every entry's data path begins with the folder: made on demand from one shared copy.
    const compact::SharedText folder(compact::Utf8Of(m_folder));
    const auto& records = m_mbdb.m_records;
    // Each record's entry (none for a hidden one) made on a few threads, then taken in order.
    const auto makeEntry = [&](size_t i) -> std::unique_ptr<CBackupFileInfo> {
        const CMbdbFileInfo& record = *records[i];
        // Kept for the rewrites, but not a file the user should see or change.
        if (record.m_unknownDomain) return nullptr;
        // The mask leaves out bit 0x2000, so regular files (0x8000) and symbolic links (0xA000)
        // both pass: 0xA1ED & 0xD000 is 0x8000. A folder such as 0x41ED gives 0x4000 and is caught
        // by the next test; other kinds get no entry.
        const bool fileOrLink = (record.m_mode & 0xD000) == 0x8000;
        const bool isFolder = (record.m_mode & 0xF000) == 0x4000;
        if (!fileOrLink && !isFolder) return nullptr;

        auto entry = std::make_unique<CBackupFileInfo>();
        entry->SetDomain(record.SharedDomain());
        entry->SetRelativePath(record);
        const compact::IdForm form = record.FileIdForm();
        // For these two forms the entry keeps the ID as bytes and derives its data path from the
        // shared folder text; the flag says whether the two-digit folder belongs in that path.
        if (form == compact::IdForm::Hex || form == compact::IdForm::TwoDigitFolder) {
            entry->SetFileIdBytes(record.FileIdBytes());
            entry->SetIndexedDataPath(folder, form == compact::IdForm::TwoDigitFolder);
        } else {
            const wxString id = record.FileId();
            const int slash = id.Find('/', true);
            // An ID kept as text may carry a folder: "ab/abcd" gives the file ID "abcd", while the
            // data path below keeps the whole "ab/abcd".
            entry->SetFileId(slash == wxNOT_FOUND ? id : id.Mid(size_t(slash) + 1));
            entry->SetDataPath(m_folder + wxS("/") + id);
        }
        entry->SetSize(record.m_size);
        entry->SetMode(record.m_mode);
        entry->SetModifiedTime(record.m_modifiedTime);
        entry->SetStatusChangeTime(record.m_statusChangeTime);
        entry->SetBirthTime(record.m_birthTime);
        // The place among the records, not in m_files: skipped records make the two numbers drift
        // apart.
        entry->SetRecordIndex(i);
        entry->SetHasMdinfo(true);
        entry->SetMetadataLoaded(true);
        return entry;
    };
    // Sized before the threads start, so that each writes to its own slots and no lock is needed.
    // A slot left null marks a skipped record.
    std::vector<std::unique_ptr<CBackupFileInfo>> made(records.size());
    // Below 50000 records the work stays on this thread; above that it uses one to four, by the
    // usable cores.
    const size_t threads = records.size() < 50000 ? 1 : std::clamp<size_t>(platform::UsableCores(), 1, 4);
    const auto makeShare = [&](size_t t) {
        // Neighbouring shares meet without gap or overlap: 100000 records on 3 threads give 0 to
        // 33333, 33333 to 66666 and 66666 to 100000, the end being exclusive.
        const size_t first = records.size() * t / threads, last = records.size() * (t + 1) / threads;
        for (size_t i = first; i < last; ++i) {
            // The records lie where the readers made them, in no order: asked for a few ahead.
            if (i + 8 < last) {
                const char* ahead = reinterpret_cast<const char*>(records[i + 8].get());
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
            }
            made[i] = makeEntry(i);
        }
    };
    {
        // Futures carry a worker's exception to get(). Should makeShare(0) throw, their
        // destructors still wait for the workers, which use made and records by reference.
        std::vector<std::future<void>> running;
        for (size_t t = 1; t < threads; ++t) running.push_back(std::async(std::launch::async, makeShare, t));
        makeShare(0);
        for (auto& r : running) r.get();
    }
    m_files.reserve(m_files.size() + records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (i % kStopCheckInterval == 0 && m_progressDialog && m_progressDialog->WasCancelled()) {
            m_errorText = _("Loading the backup was cancelled.");
            return false;
        }
        if (!made[i]) continue;
        // m_files.size() is the position the entry takes two lines below, so this has to come
        // before the push_back.
        if (made[i]->SharedDomain().IsAppDomain())
            appDomainEntries[made[i]->SharedDomain().Identity()].push_back(m_files.size());
        m_files.push_back(std::move(made[i]));
    }

    // The map holds plain pointers to apps that m_apps owns, so it is refilled whenever the
    // entries are built.
    m_appsByBundleId.clear();
    for (auto& app : m_apps) {
        const compact::Domain domain(wxS("AppDomain-") + app->m_appKey);
        // Found by identity, not by text: this relies on equal domain names sharing one
        // Identity().
        auto found = appDomainEntries.find(domain.Identity());
        if (found != appDomainEntries.end()) {
            for (uint64_t position : found->second) {
                const CBackupFileInfo& entry = *m_files[position];
                if (entry.HasFileIdBytes())
                    app->m_files.push_back(std::make_unique<CBackupFileIndex>(entry.FileIdBytes(), position));
                else
                    app->m_files.push_back(std::make_unique<CBackupFileIndex>(entry.FileId(), position));
            }
        }
        // Done for apps without files as well, so a lookup by bundle ID finds them too.
        m_appsByBundleId[app->m_appKey] = app.get();
    }

    if (m_progressDialog) m_progressDialog->Update(70, wxEmptyString);
    return true;
}

// Makes sure the folder with this key has an entry, and returns true whether it was there or was
// added. The key must end in "/", as FolderKey writes it. Only this one folder is made, not its
// parents.
bool CBackupDeviceInfo::AddFolderEntry(const wxString& key) {
    // The folder keys seen so far, extended by the entries appended since the last call: a
    // per-file backup calls this for every folder of every entry, so no walk over the list.
    if (m_folderKeysUpTo > m_files.size()) {
        // The list has shrunk since the last call, so the collected keys may belong to entries
        // that are gone: start again from the first entry.
        m_folderKeys.clear();
        m_folderKeysUpTo = 0;
    }
    for (; m_folderKeysUpTo < m_files.size(); ++m_folderKeysUpTo) {
        const CBackupFileInfo& entry = *m_files[m_folderKeysUpTo];
        if (entry.IsFolder()) m_folderKeys.insert(FolderKey(entry));
    }
    if (m_folderKeys.count(key)) return true;

    const wxString domain = key.BeforeFirst('/');
    wxString relativePath = key.AfterFirst('/');
    // Cuts the closing slash: "D/a/b/" has the rest "a/b/" and gives "a/b"; the root "D/" has an
    // empty rest and stays empty. Without the closing slash the last name would be lost.
    relativePath = relativePath.Find('/', true) == wxNOT_FOUND ? wxString() : relativePath.BeforeLast('/');
    const wxString fileId = BackupFileId(domain, relativePath);
    const uint32_t now = Now();

    auto entry = std::make_unique<CBackupFileInfo>();
    // An indexed backup needs a record behind the entry, and the entry must know its index;
    // otherwise the entry stands alone.
    if (m_indexed) {
        entry->SetRecordIndex(AddNewRecord(key, domain, relativePath, fileId, FolderMode, 0, now));
    }
    entry->SetRelativePath(relativePath);
    entry->SetFileId(fileId);
    entry->SetVersion(m_indexed ? wxS("4.0") : wxS("3.0"));
    entry->SetGreylist(wxS("false"));
    entry->SetHasMdinfo(true);
    entry->SetMetadataLoaded(true);
    entry->SetDomain(domain);
    entry->SetMode(FolderMode);
    entry->SetModifiedTime(now);
    entry->SetStatusChangeTime(now);
    entry->SetBirthTime(now);
    entry->SetImported(true);
    // Has to read the entry before the move on the next line empties the pointer.
    m_folderKeys.insert(FolderKey(*entry));
    m_files.push_back(std::move(entry));
    // Enters the key for FindEntry and drops the sorted order, which lacks the new entry.
    IndexEntry(m_files.size() - 1);
    // The new key is already in the set, so the next call can start behind this entry.
    m_folderKeysUpTo = m_files.size();
    return true;
}

// Needed after entries are removed or change places, because the table stores positions in
// m_files. When stopped it returns false with the index partly filled; keys not yet entered are
// then not found.
bool CBackupDeviceInfo::RebuildFileIndex(const std::function<bool()>& stopped) {
    m_order.Clear();
    m_folderKeys.clear();
    m_folderKeysUpTo = 0;
    m_fileIndex.Clear();
    m_fileIndex.Reserve(m_files.size());
    // The keys' hashes (a byte at a time over every path) on a few threads; the table then takes
    // them in order, so that the later entry of a key wins.
    std::vector<uint32_t> hashes(m_files.size());
    const size_t threads = m_files.size() < 50000 ? 1 : std::clamp<size_t>(platform::UsableCores(), 1, 4);
    const auto hashShare = [&](size_t t) {
        const size_t first = hashes.size() * t / threads, last = hashes.size() * (t + 1) / threads;
        for (size_t i = first; i < last; ++i) hashes[i] = FileIndexTable::KeyHashOf(*m_files[i]);
    };
    std::vector<std::thread> running;
    for (size_t t = 1; t < threads; ++t) running.emplace_back(hashShare, t);
    hashShare(0);
    for (std::thread& thread : running) thread.join();
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (stopped && i % kStopCheckInterval == 0 && stopped()) return false;
        // The slot needed 16 entries later is requested now, since hashes scatter the accesses
        // over the whole table.
        if (i + 16 < hashes.size()) m_fileIndex.Prefetch(hashes[i + 16]);
        m_fileIndex.Enter(m_files, i, hashes[i]);
    }
    return true;
}

// Called once the entry is in m_files. The sorted order is dropped even when the position is out
// of range.
void CBackupDeviceInfo::IndexEntry(uint64_t position) {
    m_order.Clear();
    if (position < m_files.size()) m_fileIndex.Enter(m_files, position);
}

int64_t CBackupDeviceInfo::FindEntry(const wxString& key) const {
    // The buffer must outlive the call, as the view passed to Find points into it. Find gives -1
    // for an unknown key.
    const wxScopedCharBuffer utf8 = key.utf8_str();
    return m_fileIndex.Find(m_files, std::string_view(utf8.data(), utf8.length()));
}

// ---- the file index

namespace {

// The table keeps 32 bits of the key's FNV-1a hash.
uint32_t Fold(uint64_t state) { return uint32_t(state ^ (state >> 32)); }

// Continues the hash state the domain already holds with the path. The result must equal what Find
// computes over the whole "domain/path" text, or lookups would miss.
uint32_t KeyHash(const CBackupFileInfo& entry) {
    return Fold(compact::KeyHash(entry.SharedDomain().KeyHashState(), entry.RelativePathUtf8()));
}

bool HasKey(const CBackupFileInfo& entry, std::string_view key) {
    const std::string_view domain = entry.SharedDomain().Utf8();
    // Compares the parts without joining them. The length test comes first and keeps
    // key[domain.size()] in range: "D/a/b" must have 1 + 1 + 3 bytes.
    return key.size() == domain.size() + 1 + entry.RelativePathUtf8().size() && key.compare(0, domain.size(), domain) == 0 &&
           key[domain.size()] == '/' && key.substr(domain.size() + 1) == entry.RelativePathUtf8();
}

}  // namespace

void FileIndexTable::Clear() {
    m_slots.clear();
    m_count = 0;
}

void FileIndexTable::Reserve(size_t count) {
    // The capacity stays a power of two, as the masks need. For 100 keys it doubles from 16 to
    // 256, because 128 slots take only 89 at seven tenths.
    size_t capacity = 16;
    while (capacity * 7 / 10 < count) capacity *= 2;
    if (capacity > m_slots.size()) Grow(capacity);
}

// The capacity must be a power of two with room for the old slots. The stored hashes are enough to
// place them again, and their keys already differ, so no entry is read.
void FileIndexTable::Grow(size_t capacity) {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot());
    const size_t mask = capacity - 1;
    for (const Slot& slot : old) {
        // Positions are stored plus one; zero marks a free slot.
        if (!slot.position) continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].position) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

uint32_t FileIndexTable::KeyHashOf(const CBackupFileInfo& entry) { return KeyHash(entry); }

void FileIndexTable::Enter(const BackupFileList& files, uint64_t position) {
    if (position < files.size()) Enter(files, position, KeyHash(*files[size_t(position)]));
}

void FileIndexTable::Enter(const BackupFileList& files, uint64_t position, uint32_t hash) {
    // UINT32_MAX is refused because adding one would wrap to zero, the mark of a free slot.
    if (position >= files.size() || position >= UINT32_MAX) return;
    // Growing at seven tenths keeps free slots in the table, which is what ends the probing loops
    // here and in Find. With 16 slots the 11th key fits (110 against 112) and the 12th doubles the
    // table.
    if ((m_count + 1) * 10 > m_slots.size() * 7) Grow(m_slots.empty() ? 16 : m_slots.size() * 2);
    const CBackupFileInfo& entry = *files[size_t(position)];
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (!slot.position) {
            slot = {hash, uint32_t(position + 1)};
            ++m_count;
            return;
        }
        // A different hash, or a position beyond the list, can't be this key, so the search goes
        // on. Equal hashes still need the comparison below, since two keys may share one.
        if (slot.hash != hash || slot.position - 1 >= files.size()) continue;
        const CBackupFileInfo& there = *files[slot.position - 1];
        if (there.SharedDomain() == entry.SharedDomain() && there.RelativePathUtf8() == entry.RelativePathUtf8()) {
            slot.position = uint32_t(position + 1);  // the later entry of a key wins
            return;
        }
    }
}

int64_t FileIndexTable::Find(const BackupFileList& files, std::string_view utf8) const {
    // Without slots the mask would wrap round and the loop would read outside the table.
    if (m_slots.empty()) return -1;
    const uint32_t hash = Fold(compact::KeyHash(compact::KeyHashSeed, utf8));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        // Slots are not freed one by one, so a free slot on the path proves that the key was not
        // entered.
        if (!slot.position) return -1;
        if (slot.hash == hash && slot.position - 1 < files.size() && HasKey(*files[slot.position - 1], utf8))
            return int64_t(slot.position - 1);
    }
}
