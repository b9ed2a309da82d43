/*
 * Turns a list of sample files into an indexed backup folder: the stored data first, then either a
 * Manifest.mbdb or a Manifest.db index. Both writers share one walk over the list, which stores
 * the data and hands each entry's attributes to a callback that fills the layout's builder. They
 * index the list exactly as given, so a caller that wants folder entries passes it through
 * WithParentFolders beforehand.
 */
#include "tests/support/BackupIndexFixture.h"

#include "backup/Digest.h"
#include "tests/support/ManifestDbFixture.h"
#include "tests/support/MbdbFixture.h"

#include <optional>
#include <set>
#include <utility>

namespace testing_support {

// Gives the 20 raw digest bytes, not hex text. The explicit length matters because a digest may
// contain zero bytes.
std::string Sha1Bytes(const std::string& content) {
    unsigned char digest[20];
    Sha1Buffer(content.data(), content.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), 20);
}

// Puts missing folders before the first file that needs them, keeping the input order otherwise.
// "Library/SMS/sms.db" yields "", "Library" and "Library/SMS" ahead of the file, once per domain.
std::vector<SampleFile> WithParentFolders(const std::vector<SampleFile>& files) {
    std::set<std::pair<std::string, std::string>> folders;
    // Folders already in the list are noted first, so one that comes after its contents stays
    // where it is and gets no second entry.
    for (const auto& file : files)
        if ((file.mode & 0xF000) == 0x4000) folders.emplace(file.domain, file.path);
    std::vector<SampleFile> out;
    for (const auto& file : files) {
        std::vector<std::string> parents = {""};
        for (size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1))
            parents.push_back(file.path.substr(0, slash));
        for (const auto& parent : parents) {
            if (parent == file.path && (file.mode & 0xF000) == 0x4000) continue;
            // 0x41ED is a directory with permissions 0755 (0x4000 + 0x1ED).
            if (folders.emplace(file.domain, parent).second) out.push_back({file.domain, parent, "", 0x41ED});
        }
        out.push_back(file);
    }
    return out;
}

namespace {
bool IsRegular(const SampleFile& file) { return (file.mode & 0xF000) == 0x8000; }

// What both layouts record of a file beyond its name and mode.
struct RecordedAttributes {
    uint64_t inode = 0;
    uint64_t size = 0;
    // Stays unset for folders and links, which have no stored data; their size stays 0.
    std::optional<std::string> digest;
    std::optional<std::string> link;
};

// Walks files as a device records them: inodes from 100 on, a regular file's size and SHA-1 (its
// data written under its stored name), a link's target; add gets each file with those.
template <typename Add>
bool AddRecords(const wxString& folder, const std::vector<SampleFile>& files, bool twoDigitFolder, Add add) {
    uint64_t inode = 100;
    for (const auto& file : files) {
        RecordedAttributes recorded;
        // Folders and links use up a number too, so inodes follow list positions: the third entry
        // gets 102.
        recorded.inode = inode++;
        if (IsRegular(file)) {
            recorded.size = file.content.size();
            recorded.digest = Sha1Bytes(file.content);
            // An empty path means the write failed; the walk stops there, leaving earlier data
            // files in place.
            if (WriteStoredFile(folder, file.domain, file.path, file.content, twoDigitFolder).empty()) return false;
        } else if ((file.mode & 0xF000) == 0xA000) {
            recorded.link = file.content;
        }
        add(file, recorded);
    }
    return true;
}
}  // namespace

bool WriteMbdbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files) {
    MbdbBuilder builder;
    // The walk must finish before WriteTo, as it fills the builder; if it fails, && skips writing
    // the index.
    return AddRecords(folder, files, false,
                      [&](const SampleFile& file, const RecordedAttributes& recorded) {
                          MbdbRecordSpec record;
                          record.domain = file.domain;
                          record.path = file.path;
                          record.mode = file.mode;
                          record.inode = recorded.inode;
                          record.size = recorded.size;
                          record.digest = recorded.digest;
                          record.link = recorded.link;
                          builder.Add(record);
                      }) &&
           builder.WriteTo(folder);
}

bool WriteManifestDbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files) {
    ManifestDbBuilder builder;
    // Here the data goes into two-digit folders, unlike the flat Manifest.mbdb layout.
    return AddRecords(folder, files, true,
                      [&](const SampleFile& file, const RecordedAttributes& recorded) {
                          MBFileSpec spec;
                          spec.relativePath = file.path;
                          spec.mode = file.mode;
                          spec.inode = recorded.inode;
                          spec.size = recorded.size;
                          spec.digest = recorded.digest;
                          spec.target = recorded.link;
                          builder.Add(file.domain, spec);
                      }) &&
           builder.Write(folder + "/Manifest.db");
}

}  // namespace testing_support
