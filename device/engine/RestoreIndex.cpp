#include "device/engine/RestoreIndex.h"

#include "backup/Mbdb.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"

#include <cerrno>

#include <sys/stat.h>

bool RestoreIndex::Load(const std::string& folder) {
    m_files.clear();
    CMbdb index;
    wxString reason;
    if (!index.Load(wxString::FromUTF8(folder), reason)) return false;
    for (const auto& record : index.m_records) {
        if ((record->m_mode & 0xF000) != 0x8000) continue;
        // The Manifest.db layout names the file "xx/" and its 40 digits.
        const std::string id = record->FileId().utf8_string();
        File file;
        file.domain = record->Domain().utf8_string();
        file.path = record->RelativePath().utf8_string();
        file.size = record->m_size;
        file.encrypted = record->KeyLength() != 0xFFFF && record->KeyLength() > 0;
        m_files[id.size() > 40 ? id.substr(id.size() - 40) : id] = std::move(file);
    }
    return true;
}

const RestoreIndex::File* RestoreIndex::Find(const std::string& storedName) const {
    const auto found = m_files.find(storedName);
    return found == m_files.end() ? nullptr : &found->second;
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
