#include "device/engine/RestoreIndex.h"

#include "backup/CompactText.h"
#include "backup/Mbdb.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "platform/UserInterface.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The 20 bytes of a stored name of either form, or empty.
std::string IdOf(const std::string& storedName) {
    unsigned char id[20];
    const compact::IdForm form = compact::ParseId(wxString::FromUTF8(storedName), id);
    if (form != compact::IdForm::Hex && form != compact::IdForm::TwoDigitFolder) return std::string();
    return std::string(reinterpret_cast<const char*>(id), sizeof id);
}

bool IsHex(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Hex(const std::string& id) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : id) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// What a stored file of the restore looks like on the disk.
struct Found {
    bool present = false;  // a regular file (never through a link)
    bool other = false;    // something else stands under its name: a link, a folder
    uint64_t size = 0;
};

Found Look(const std::string& local) {
    Found found;
    struct stat status;
    if (::lstat(local.c_str(), &status) != 0) return found;
    found.present = S_ISREG(status.st_mode);
    found.other = !found.present;
    found.size = found.present ? uint64_t(status.st_size) : 0;
    return found;
}

// AES-CBC with its padding: a whole block more than the whole blocks of size; 0 past the range.
uint64_t EncryptedSize(uint64_t size) {
    const uint64_t blocks = size / 16;
    return blocks >= UINT64_MAX / 16 ? 0 : (blocks + 1) * 16;
}

// Stops the run on a stored file that isn't as it must be: name is its domain and path, or its
// stored name where no index describes it.
void StopOn(EngineRun& run, const std::string& name, const Found& found, const RestoreIndex::File* file) {
    run.restoreStopped = true;
    if (found.other) {
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s\" is not a regular file.\n", name.c_str());
    } else if (!found.present) {
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s\" is missing.\n", name.c_str());
    } else if (!file) {
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s\" has %llu bytes, not whole AES blocks.\n",
                       name.c_str(), static_cast<unsigned long long>(found.size));
    } else if (file->encrypted) {
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s\" has %llu bytes, its index says %llu, "
                       "%llu encrypted.\n",
                       name.c_str(), static_cast<unsigned long long>(found.size),
                       static_cast<unsigned long long>(file->size),
                       static_cast<unsigned long long>(EncryptedSize(file->size)));
    } else {
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s\" has %llu bytes, its index says %llu.\n",
                       name.c_str(), static_cast<unsigned long long>(found.size),
                       static_cast<unsigned long long>(file->size));
    }
}

// Whether a stored file matches its index entry: its size (plain), or exactly the padded size
// of the index's (encrypted). empty: an empty file the folder doesn't hold, sent as such.
bool Matches(const RestoreIndex::File& file, const Found& found, bool& empty) {
    empty = false;
    if (found.other) return false;
    if (!found.present) {
        empty = file.size == 0 && !file.encrypted;
        return empty;
    }
    if (!file.encrypted) return found.size == file.size;
    // An empty file may be stored as nothing at all.
    return found.size == EncryptedSize(file.size) || (file.size == 0 && found.size == 0);
}

// A stored file no index describes (an encrypted index): whole AES blocks, more than none.
bool WholeBlocks(const Found& found) { return found.present && found.size > 0 && found.size % 16 == 0; }

}  // namespace

bool RestoreIndex::Load(const std::string& folder, std::string& reason) {
    m_files.clear();
    // Read on the job's thread, which may open no window: the failure is the run's.
    const ui::ThreadInterface scope(&ui::NoWindows());
    CMbdb index;
    wxString why;
    if (!index.Load(wxString::FromUTF8(folder), why)) {
        reason = why.utf8_string();
        return false;
    }
    for (const auto& record : index.m_records) {
        if ((record->m_mode & 0xF000) != 0x8000 || record->FileIdForm() == compact::IdForm::None ||
            record->FileIdForm() == compact::IdForm::Other)
            continue;
        File file;
        file.domain = record->Domain().utf8_string();
        file.path = record->RelativePath().utf8_string();
        file.size = record->m_size;
        // A Manifest.db keeps no keys: there the backup's encryption says how each file is stored.
        file.encrypted = index.m_fromManifestDb ? m_allEncrypted
                                                : record->KeyLength() != 0xFFFF && record->KeyLength() > 0;
        Add(std::string(reinterpret_cast<const char*>(record->FileIdBytes()), 20), std::move(file));
    }
    return true;
}

void RestoreIndex::Add(const std::string& id, File file) { m_files[id] = std::move(file); }

const RestoreIndex::File* RestoreIndex::Find(const std::string& storedName) const {
    const std::string id = IdOf(storedName);
    if (id.empty()) return nullptr;
    const auto found = m_files.find(id);
    return found == m_files.end() ? nullptr : &found->second;
}

bool RestoreIndex::Holds(const std::vector<std::string>& elements) const {
    if (elements.size() < 2 || elements.size() > 3) return false;
    // A newer device asks below the folder of the ID's first two digits.
    return Find(elements.size() == 3 ? elements[1] + "/" + elements[2] : elements[1]) != nullptr;
}

bool mb2_load_restore_index(EngineRun& run) {
    auto index = std::make_shared<RestoreIndex>();
    index->SetAllEncrypted(run.backupEncrypted);
    std::string reason;
    if (index->Load(run.backupFolder, reason)) {
        run.restoreIndex = std::move(index);
        return true;
    }
    // Without its index only an encrypted backup (whose index is encrypted too) can be checked at all.
    if (!run.partialRestore && run.backupEncrypted) return true;
    EngineSetError("ERROR: Could not read the index of the files to restore: %s\n", reason.c_str());
    return false;
}

bool mb2_check_restore_files(EngineRun& run) {
    if (run.restoreIndex) {
        for (const auto& [id, file] : run.restoreIndex->Files()) {
            if (EngineCancelCount > 0) return false;
            // As a device asks for it: below the folder of its first two digits, or flat.
            const std::string hex = Hex(id);
            Found found = Look(run.dataFolder + "/" + hex.substr(0, 2) + "/" + hex);
            if (!found.present && !found.other) found = Look(run.dataFolder + "/" + hex);
            bool empty = false;
            if (!Matches(file, found, empty)) {
                StopOn(run, file.domain + "/" + file.path, found, &file);
                return false;
            }
        }
        return true;
    }
    // No index to read: every stored file in the folders of two digits is checked as far as the
    // folder shows it.
    DIR* top = ::opendir(run.dataFolder.c_str());
    if (!top) {
        EngineSetError("ERROR: Backup directory \"%s\" does not exist!\n", run.dataFolder.c_str());
        return false;
    }
    bool ok = true;
    while (ok) {
        const dirent* entry = ::readdir(top);
        if (!entry) break;
        const std::string folder = entry->d_name;
        if (!IsHex(folder, 2)) continue;
        const std::string path = run.dataFolder + "/" + folder;
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            Found other;
            other.other = true;
            StopOn(run, folder, other, nullptr);
            ok = false;
            break;
        }
        DIR* inner = ::opendir(path.c_str());
        if (!inner) {
            StopOn(run, folder, Found(), nullptr);
            ok = false;
            break;
        }
        while (const dirent* stored = ::readdir(inner)) {
            const std::string name = stored->d_name;
            if (EngineCancelCount > 0) {
                ok = false;
                break;
            }
            if (!IsHex(name, 40) || name.compare(0, 2, folder) != 0) continue;
            const Found found = Look(path + "/" + name);
            if (!WholeBlocks(found)) {
                StopOn(run, folder + "/" + name, found, nullptr);
                ok = false;
                break;
            }
        }
        ::closedir(inner);
    }
    ::closedir(top);
    return ok;
}

bool mb2_restore_file_allowed(EngineRun& run, const std::string& devicePath, const std::string& local, int& errnum,
                              bool& empty) {
    empty = false;
    const size_t slash = devicePath.rfind('/');
    const std::string last = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    const RestoreIndex::File* file = run.restoreIndex ? run.restoreIndex->Find(last) : nullptr;
    // The files were checked before the restore began; one changed since is stopped here.
    if (!file && (run.restoreIndex || !run.backupEncrypted || IdOf(last).empty())) return true;
    const Found found = Look(local);
    if (file ? Matches(*file, found, empty) : WholeBlocks(found)) return true;
    errnum = found.present ? EIO : found.other ? ELOOP : ENOENT;
    std::string name = last;
    if (!file && slash != std::string::npos) {
        const size_t before = devicePath.rfind('/', slash - 1);
        if (before != std::string::npos && slash - before == 3) name = devicePath.substr(before + 1);
    }
    // Nothing more of a backup that isn't whole goes to the device.
    StopOn(run, file ? file->domain + "/" + file->path : name, found, file);
    return false;
}
