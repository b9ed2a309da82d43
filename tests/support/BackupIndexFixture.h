#pragma once
// The index and stored files of a small indexed backup in one call, in either layout, for tests
// that need a backup folder to load (the plists beside them are the caller's).

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SampleFile {
    std::string domain;
    std::string path;     // "" for a domain root
    std::string content;  // stored data of a regular file
    uint16_t mode = 0x81A4;  // 0x41ED folder, 0xA1ED link
};

// The 20 raw bytes of the SHA-1 of content, as the indexes record a file's digest.
std::string Sha1Bytes(const std::string& content);

// Adds the folder entries a device would list before files: each domain's root and every
// parent folder, once, in front of the first entry that needs them.
std::vector<SampleFile> WithParentFolders(const std::vector<SampleFile>& files);

// Writes Manifest.mbdb and Manifest.mbdx (iOS 4 to 9) and each regular file's data under its
// stored name. Digests are the SHA-1 of the content; sizes its length.
bool WriteMbdbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files);

// Writes Manifest.db (iOS 10 and later) and each regular file's data under "xx/id".
bool WriteManifestDbBackupIndex(const wxString& folder, const std::vector<SampleFile>& files);

}  // namespace testing_support
