#pragma once
// The engine's local file operations, and the DeviceLink handlers through which the device uses
// the computer's backup folders as a small file system (listing, create, move, remove, copy,
// free space). Paths are UTF-8.
//
// A path from the device is outside input. It is refused (the handler touches nothing and
// answers with an error) when it is empty, absolute, holds an empty, "." or ".." element, lies
// outside the run's own folder, or passes through a symbolic link below the run's folder. No
// operation follows a link: walks use lstat, a link is removed itself, files open O_NOFOLLOW.

#include "backup/PlistLimits.h"

#include <plist/plist.h>

#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>

struct EngineRun;

// first, then "/" and each further text, up to the null that ends the list; null when first is
// null. The caller frees the result.
char* mb2_join_path(const char* first, ...) __attribute__((sentinel));

// The status of the path itself (a link is not followed): 0, or -1 with errno set (EINVAL for a
// path that isn't UTF-8).
int mb2_stat_utf8(const char* path, struct stat* status);

// Deletes a file or a link (never a folder): 0, 2 (missing), 17 (exists) or 14 (anything else).
int DeleteFileUtf8(const char* path);

// Puts every file (and link) below folder at the front of files and every folder at the front of
// folders, walking each folder right after it is put there; links are never walked into.
void mb2_list_tree(const char* folder, std::deque<std::string>& files, std::deque<std::string>& folders);

// Deletes folder with everything below it; the result is that of removing folder itself (0, 2,
// 17 or 14), earlier failures are not reported.
int mb2_remove_tree(const char* folder);

// Creates the folder and any missing parents: 0 when it exists at the end, else -1 with errno.
int mb2_make_folder_path(const char* path);

// Writes every byte (retrying after an interruption); false with errno set.
bool mb2_write_all(int fd, const char* data, size_t size);

// A file written beside its target (a new "<target>.morvath-part") and renamed over it once
// whole: a stopped write never leaves a cut file under the target's name, and a target that is a
// hard link is replaced, never written through, so its other names keep their content.
class BesideFile {
public:
    BesideFile() = default;
    ~BesideFile() { Abandon(); }
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;

    // 0, or the C error number.
    int Open(const std::string& target);
    bool IsOpen() const { return m_fd >= 0; }
    // 0, or the C error number (the file is dropped then).
    int Write(const char* data, size_t size);
    // Closes the file and puts it in place: 0, or the C error number (the file is dropped then).
    int Finish();
    void Abandon();
    const std::string& Target() const { return m_target; }

private:
    int m_fd = -1;
    std::string m_target;
    std::string m_part;
};

// Copies a regular file (never a link or a pipe) through a BesideFile; 0 or the C error number,
// with a text in EngineErrorText on failure.
int mb2_copy_local_file(const char* source, const char* target);

// Copies the regular files of a folder into another (made when missing); sub-folders and links
// are left out. 0 or the C error number of the first failure.
int mb2_copy_local_folder(const char* source, const char* target);

// The property list of a file (binary when it starts with "bplist00" and is longer than 8 bytes,
// else XML), or null, also for a file larger than MaxPlistFileBytes(kind). The caller frees it.
plist_t mb2_read_plist_file(const char* path, PlistKind kind = PlistKind::Other);

// Splits a path the device sent into its elements; false when it is refused (empty, absolute,
// a drive letter, an empty, "." or ".." element, a NUL byte, not UTF-8).
bool mb2_split_device_path(const std::string& devicePath, std::vector<std::string>& elements);

// base and elements[first..] joined by "/", when no folder on the way below base is a link or
// a file; false with errnum otherwise (EPERM when there is no base).
bool mb2_path_below(const std::string& base, const std::vector<std::string>& elements, size_t first,
                    std::string& local, int& errnum);

// Read: below the data folder, the run's own folder included. Create: below the write folder,
// the run's own folder included. Write (remove, move, copy target, upload): strictly below it.
enum class DevicePathUse { Read, Create, Write };

// The local path for a path the device sent, or false with errnum when it is refused: reads go
// below the run's data folder, writes below its write folder (see EngineRun).
bool mb2_local_path(const EngineRun& run, plist_t devicePath, DevicePathUse use, std::string& local,
                    int& errnum);
bool mb2_local_path(const EngineRun& run, const std::string& devicePath, DevicePathUse use,
                    std::string& local, int& errnum);

// Handlers of the device's messages on local folders; each answers with a status response
// (except where the message is malformed, as the device's protocol has it).
void mb2_handle_list_directory(EngineRun& run, plist_t message);
void mb2_handle_make_directory(EngineRun& run, plist_t message);
void mb2_handle_move_items(EngineRun& run, plist_t message);
void mb2_handle_remove_items(EngineRun& run, plist_t message);
void mb2_handle_copy_item(EngineRun& run, plist_t message);
void mb2_handle_free_disk_space(EngineRun& run, plist_t message);
void mb2_handle_purge_disk_space(EngineRun& run, plist_t message);
