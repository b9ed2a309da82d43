#pragma once
// Helpers of the hex-editor core tests: byte patterns, whole-content reads, block dumps, and
// running a check as an unprivileged user (permission bits mean nothing to root).

#include "HexEditor/core/FileContentDisk.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

namespace hextest {

// n bytes that differ from their neighbours and repeat only every 251 bytes.
std::string Pattern(size_t n, unsigned seed = 0);

// The whole content, read in one call.
std::string ReadAll(FileContentBase& content);

// The blocks as "(start,size,D fileStart)" or "(start,size,M)", one after the other.
std::string Dump(const FileContentDisk& content);

// A fresh block-list content over path (any size: the model does not look).
std::unique_ptr<FileContentDisk> OpenDisk(const wxString& path);

// Runs check in a child process as the user "nobody" when this process is root, else here;
// returns check's result (empty for success) or what went wrong with the child.
std::string Unprivileged(const std::function<std::string()>& check);

// Makes the folder (and so its files) usable by the unprivileged user.
void OpenToAll(const wxString& folder);

// Limits the size of files this process writes, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();

private:
    uint64_t m_soft;
    uint64_t m_hard;
};

// Cursor data for edits whose cursor does not matter.
inline UndoCursorData NoCursor() { return UndoCursorData(); }

}  // namespace hextest
