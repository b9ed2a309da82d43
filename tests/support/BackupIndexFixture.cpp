#include "tests/support/BackupIndexFixture.h"

#include "backup/Digest.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"

#include <set>
#include <utility>

namespace testing_support {

namespace {
std::string Sha1(const std::string& content) {
    unsigned char digest[20];
    Sha1Buffer(content.data(), content.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), 20);
}
bool IsRegular(const SampleFile& file) { return (file.mode & 0xF000) == 0x8000; }
}  // namespace

std::vector<SampleFile> WithParentFolders(const std::vector<SampleFile>& files) {
    std::set<std::pair<std::string, std::string>> folders;
    for (const auto& file : files)
        if ((file.mode & 0xF000) == 0x4000) folders.emplace(file.domain, file.path);
    std::vector<SampleFile> out;
    for (const auto& file : files) {
        std::vector<std::string> parents = {""};
        for (size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1))
            parents.push_back(file.path.substr(0, slash));
        for (const auto& parent : parents) {
            if (parent == file.path && (file.mode & 0xF000) == 0x4000) continue;
            if (folders.emplace(file.domain, parent).second) out.push_back({file.domain, parent, "", 0x41ED});
        }
        out.push_back(file);
    }
    return out;
}

bool WriteMbdbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files) {
    MbdbBuilder builder;
    uint64_t inode = 100;
    for (const auto& file : files) {
        MbdbRecordSpec record;
        record.domain = file.domain;
        record.path = file.path;
        record.mode = file.mode;
        record.inode = inode++;
        if (IsRegular(file)) {
            record.size = file.content.size();
            record.digest = Sha1(file.content);
            if (WriteStoredFile(folder, file.domain, file.path, file.content, false).empty()) return false;
        } else if ((file.mode & 0xF000) == 0xA000) {
            record.link = file.content;
        }
        builder.Add(record);
    }
    return builder.WriteTo(folder);
}

bool WriteManifestDbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files) {
    ManifestDbBuilder builder;
    uint64_t inode = 100;
    for (const auto& file : files) {
        MBFileSpec spec;
        spec.relativePath = file.path;
        spec.mode = file.mode;
        spec.inode = inode++;
        if (IsRegular(file)) {
            spec.size = file.content.size();
            spec.digest = Sha1(file.content);
            if (WriteStoredFile(folder, file.domain, file.path, file.content, true).empty()) return false;
        } else if ((file.mode & 0xF000) == 0xA000) {
            spec.target = file.content;
        }
        builder.Add(file.domain, spec);
    }
    return builder.Write(folder + "/Manifest.db");
}

}  // namespace testing_support
