#include "device/engine/RestoreIndex.h"

#include "backup/CompactText.h"
#include "backup/Mbdb.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "platform/UserInterface.h"

#include <cerrno>
#include <memory>

#include <sys/stat.h>

namespace {

// The 20 bytes of a stored name of either form, or empty.
std::string IdOf(const std::string& storedName) {
    unsigned char id[20];
    const compact::IdForm form = compact::ParseId(wxString::FromUTF8(storedName), id);
    if (form != compact::IdForm::Hex && form != compact::IdForm::TwoDigitFolder) return std::string();
    return std::string(reinterpret_cast<const char*>(id), sizeof id);
}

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
        file.encrypted = record->KeyLength() != 0xFFFF && record->KeyLength() > 0;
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
    std::string reason;
    if (index->Load(run.backupFolder, reason)) {
        run.restoreIndex = std::move(index);
        return true;
    }
    if (!run.partialRestore) return true;
    EngineSetError("ERROR: Could not read the index of the files to restore: %s\n", reason.c_str());
    return false;
}

bool mb2_restore_file_allowed(EngineRun& run, const std::string& devicePath, const std::string& local, int& errnum,
                              bool& empty) {
    empty = false;
    if (!run.restoreIndex) return true;
    const size_t slash = devicePath.rfind('/');
    const RestoreIndex::File* file =
        run.restoreIndex->Find(slash == std::string::npos ? devicePath : devicePath.substr(slash + 1));
    if (!file) return true;
    struct stat status;
    const bool present = ::lstat(local.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    if (!present && !file->encrypted && file->size == 0) {
        empty = true;
        return true;
    }
    // An encrypted file is stored padded to whole AES blocks; its index keeps the plain size.
    const uint64_t size = present ? uint64_t(status.st_size) : 0;
    const bool whole = present && (file->encrypted ? size % 16 == 0 && (size > 0 || file->size == 0) : size == file->size);
    if (whole) return true;
    if (!present) {
        errnum = ENOENT;
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s/%s\" is missing.\n", file->domain.c_str(),
                       file->path.c_str());
    } else {
        errnum = EIO;
        EngineSetError("ERROR: Restore stopped: the backup's file \"%s/%s\" has %llu bytes, its index says %llu.\n",
                       file->domain.c_str(), file->path.c_str(), static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(file->size));
    }
    // Nothing more of a backup that isn't whole goes to the device.
    run.restoreStopped = true;
    return false;
}
