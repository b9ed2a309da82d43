/*
 * Opens, examines, copies, renames and removes files below a root folder without following links
 * found below it. A path is first split into elements, then WalkToParent opens one folder after
 * another from the root, and the last step works on the parent's descriptor with the bare last
 * name, so that the folders are not looked up by path again. Functions that return an int give 0
 * or the C error number; OpenParentBelow and the descriptor and bool functions built on it leave
 * the reason in errno. Removing and measuring whole trees share one walk, WalkTree, which takes a
 * plain path instead of a root.
 */
#include "platform/ConfinedFiles.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Gives an empty text when the conversion yields no bytes; RelativePathBelow refuses an empty root
// or path.
std::string Native(const wxString& text) {
    const wxCharBuffer bytes = text.fn_str();
    return bytes.data() ? std::string(bytes.data()) : std::string();
}

// "/a/b//" becomes "/a/b", while "/" stays as it is.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The elements of relative; false when one is "." or "..", or there are none.
bool SplitElements(const std::string& relative, std::vector<std::string>& elements) {
    elements.clear();
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        // Empty pieces are skipped, so "a//b/" gives the elements a and b.
        if (end > start) {
            std::string element = relative.substr(start, end - start);
            // Refused, not resolved: a ".." could lead the walk out of the root.
            if (element == "." || element == "..") return false;
            elements.push_back(std::move(element));
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return !elements.empty();
}

// The elements below root of path (a full path below root, or one relative to it).
bool ElementsBelow(const wxString& root, const wxString& path, std::vector<std::string>& elements) {
    std::string relative;
    if (!RelativePathBelow(root, path, relative) || !SplitElements(relative, elements)) {
        // RelativePathBelow and SplitElements set no errno, so each refusal of the path text gets
        // this one.
        errno = EXDEV;
        return false;
    }
    return true;
}

// Walks from root through every element but the last; each must be a real folder.
Descriptor WalkToParent(const wxString& root, const std::vector<std::string>& elements) {
    // root itself may be reached through links: the user put the backup there.
    Descriptor folder(::open(Native(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // For a/b/c this opens a, then b. With a single element no step is made and the root itself is
    // the parent; a root that can't be opened ends the loop at once, with open's errno.
    for (size_t i = 0; folder && i + 1 < elements.size(); ++i) {
        Descriptor next(::openat(folder.Get(), elements[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link opened O_NOFOLLOW | O_DIRECTORY reports ENOTDIR: tell the two apart.
            const int error = errno;
            struct stat status;
            const bool link =
                ::fstatat(folder.Get(), elements[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
            errno = link ? ELOOP : error;
            return Descriptor();
        }
        folder = std::move(next);
    }
    return folder;
}

// The names in the folder open on fd, "." and ".." left out (and hidden ones when asked).
bool ListFolder(int fd, bool skipHidden, std::vector<std::string>& names) {
    names.clear();
    // closedir closes the descriptor its stream was made from, and the caller still needs fd. The
    // copy shares its read position with fd, so a descriptor can be listed only once without
    // rewinding.
    const int copy = ::dup(fd);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (skipHidden && name[0] == '.') continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// Device and inode number together identify a file, whatever name or path led to it.
bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A folder below fd by name, never through a link, and only the entry that was looked at.
Descriptor OpenSubfolder(int fd, const std::string& name, const struct stat& seen) {
    Descriptor folder(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (!folder || ::fstat(folder.Get(), &opened) != 0) return Descriptor();
    if (!SameEntry(opened, seen)) {
        errno = EXDEV;  // replaced since it was looked at
        return Descriptor();
    }
    return folder;
}

// What a walk does with the entries below its folder.
struct TreeWalk {
    bool remove = false;
    bool skipHidden = false;
    // Both are counted only when remove is false, and for regular files alone: links, pipes and
    // folders add nothing.
    uint64_t files = 0;
    uint64_t bytes = 0;
};

// Walks path depth first with one folder open at a time: each level keeps its names, and a walk
// goes back up through "..", which must be the folder it came from. Removing, every entry goes
// after everything below it, path last: the result is that removal's (0 or the C error number).
int WalkTree(const std::string& path, TreeWalk& walk) {
    // "/var/x/" is split into "/var" and "x", "/x" into "/" and "x", and a plain "x" into "." and
    // "x". "/" leaves no name and is refused, as are "." and "..", because the top entry is
    // examined and removed by name in its parent.
    const std::string trimmed = WithoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return EINVAL;
    const Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return errno;
    struct stat top;
    if (::fstatat(parent.Get(), leaf.c_str(), &top, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // A top entry that is no folder is removed itself, a link without its target; when measuring,
    // it counts as nothing.
    if (!S_ISDIR(top.st_mode)) {
        if (walk.remove) return ::unlinkat(parent.Get(), leaf.c_str(), 0) == 0 ? 0 : errno;
        return 0;
    }

    // The names are read in full before the folder's entries are handled, so removals can't
    // disturb the listing and the folder needn't stay open while the walk is below it. status is
    // what the way back up is checked against.
    struct Level {
        std::string name;  // in the folder above
        struct stat status;
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Level> levels;
    Descriptor current = OpenSubfolder(parent.Get(), leaf, top);
    if (!current) return errno;
    levels.push_back(Level{leaf, top, {}, 0});
    ListFolder(current.Get(), walk.skipHidden, levels.back().names);
    while (true) {
        // This reference holds only until levels grows or shrinks, so it must not be used after
        // push_back or pop_back.
        Level& level = levels.back();
        if (level.next < level.names.size()) {
            const std::string name = level.names[level.next++];
            struct stat entry;
            // Single failures here and below don't stop the walk. When removing, whatever is left
            // behind keeps its folder from being empty, so the last unlinkat fails and reports it;
            // when measuring, it is simply not counted.
            if (::fstatat(current.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISDIR(entry.st_mode)) {
                if (walk.remove) {
                    ::unlinkat(current.Get(), name.c_str(), 0);
                } else if (S_ISREG(entry.st_mode)) {
                    ++walk.files;
                    walk.bytes += uint64_t(entry.st_size);
                }
                continue;
            }
            Descriptor child = OpenSubfolder(current.Get(), name, entry);
            if (!child) continue;
            Level below{name, entry, {}, 0};
            ListFolder(child.Get(), walk.skipHidden, below.names);
            levels.push_back(std::move(below));
            current = std::move(child);
            continue;
        }
        // Copied because pop_back destroys the level that holds it.
        const std::string name = level.name;
        levels.pop_back();
        if (levels.empty()) break;
        // Back up; a folder moved elsewhere meanwhile would lead outside the tree.
        Descriptor up(::openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat upStatus;
        if (!up || ::fstat(up.Get(), &upStatus) != 0 || !SameEntry(upStatus, levels.back().status)) return EXDEV;
        current = std::move(up);
        // name is the folder just left; its content has been handled, and it can be removed only
        // from the folder above.
        if (walk.remove) ::unlinkat(current.Get(), name.c_str(), AT_REMOVEDIR);
    }
    current.Reset();
    if (!walk.remove) return 0;
    return ::unlinkat(parent.Get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

// fd must not be the descriptor already held, since that one is closed first. -1 leaves the object
// empty.
void Descriptor::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

// Compares text only and touches no file; "." and ".." elements are left in relative for
// SplitElements to refuse.
bool RelativePathBelow(const wxString& root, const wxString& path, std::string& relative) {
    relative.clear();
    const std::string base = WithoutTrailingSlashes(Native(root));
    const std::string full = Native(path);
    if (base.empty() || full.empty()) return false;
    // This holds only for a full root. With the root "b", the path "b/c" gives "c", and "c" alone
    // is refused.
    if (full[0] != '/' && base[0] == '/') {
        relative = full;  // already relative to root
        return true;
    }
    // The closing slash keeps "/data/bc/x" from passing as lying below "/data/b". The root's own
    // path without a slash at its end is refused too.
    const std::string prefix = base == "/" ? base : base + "/";
    if (full.compare(0, prefix.size(), prefix) != 0) return false;
    relative = full.substr(prefix.size());
    return true;
}

// The last element is not examined: it may be missing, a folder or a link, so callers must use
// calls that don't follow it. On failure name is empty.
Descriptor OpenParentBelow(const wxString& root, const wxString& path, std::string& name) {
    name.clear();
    std::vector<std::string> elements;
    if (!ElementsBelow(root, path, elements)) return Descriptor();
    Descriptor parent = WalkToParent(root, elements);
    if (parent) name = elements.back();
    return parent;
}

Descriptor OpenFileBelow(const wxString& root, const wxString& path) {
    std::string name;
    const Descriptor parent = OpenParentBelow(root, path, name);
    if (!parent) return Descriptor();
    // Not blocking: a pipe planted where a file should be must not hang the open.
    Descriptor file(::openat(parent.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return file;
    struct stat status;
    // Asks the open descriptor, not the name, so the file judged is the one returned even if the
    // name is given to another meanwhile.
    if (::fstat(file.Get(), &status) != 0) return Descriptor();
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return Descriptor();
    }
    // Only the open had to be non-blocking; the caller gets a descriptor that reads in the
    // ordinary way.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

// For a link at path, status describes the link itself.
bool StatBelow(const wxString& root, const wxString& path, struct stat& status) {
    std::string name;
    const Descriptor parent = OpenParentBelow(root, path, name);
    return parent && ::fstatat(parent.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// False covers a missing file, a link, a folder and a failed lookup alike; a caller that must tell
// them apart needs StatBelow.
bool RegularFileBelow(const wxString& root, const wxString& path) {
    struct stat status;
    return StatBelow(root, path, status) && S_ISREG(status.st_mode);
}

int RemoveFileBelow(const wxString& root, const wxString& path) {
    std::string name;
    const Descriptor parent = OpenParentBelow(root, path, name);
    if (!parent) return errno;
    // unlinkat without AT_REMOVEDIR never removes a folder and removes a link itself.
    return ::unlinkat(parent.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

// A target that doesn't exist yet is accepted, so the path can serve for a file about to be
// created; one that exists must be a regular file.
wxString ResolvedPathBelow(const wxString& root, const wxString& path) {
    std::vector<std::string> elements;
    if (!ElementsBelow(root, path, elements)) return wxString();
    const Descriptor parent = WalkToParent(root, elements);
    if (!parent) return wxString();
    struct stat status;
    if (::fstatat(parent.Get(), elements.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
        errno = S_ISLNK(status.st_mode) ? ELOOP : EINVAL;
        return wxString();
    }
    // Only the root may hold links and needs resolving; the folders below it were just walked as
    // real ones, so their names are appended unchanged.
    char* real = ::realpath(Native(root).c_str(), nullptr);
    if (!real) return wxString();
    std::string resolved = real;
    std::free(real);
    for (const std::string& element : elements) resolved += (resolved == "/" ? "" : "/") + element;
    return wxString(resolved.c_str(), wxConvFile);
}

// Makes the last folder only; those above it must exist. A folder already there counts as success
// and keeps its own mode.
int MakeFolderBelow(const wxString& root, const wxString& path, mode_t mode) {
    std::string name;
    const Descriptor parent = OpenParentBelow(root, path, name);
    if (!parent) return errno;
    if (::mkdirat(parent.Get(), name.c_str(), mode) == 0) return 0;
    if (errno != EEXIST) return errno;
    struct stat status;
    if (::fstatat(parent.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return 0;
    return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
}

int RenameBelow(const wxString& root, const wxString& from, const wxString& to) {
    std::string fromName, toName;
    const Descriptor fromParent = OpenParentBelow(root, from, fromName);
    if (!fromParent) return errno;
    const Descriptor toParent = OpenParentBelow(root, to, toName);
    if (!toParent) return errno;
    // A file already at the new name is replaced, and a link at the old name is moved itself, not
    // its target.
    return ::renameat(fromParent.Get(), fromName.c_str(), toParent.Get(), toName.c_str()) == 0 ? 0 : errno;
}

int CopyFileBelow(const wxString& sourceRoot, const wxString& source, const wxString& targetRoot,
                  const wxString& target) {
    return CopyFileBelow(sourceRoot, source, targetRoot, target, CopyBounds());
}

int CopyFileBelow(const wxString& sourceRoot, const wxString& source, const wxString& targetRoot,
                  const wxString& target, const CopyBounds& bounds) {
    // The source and the limits are checked before the target is opened, so a refusal up to there
    // leaves an existing target as it was. Opening it empties it, and any error after that removes
    // it.
    const Descriptor in = OpenFileBelow(sourceRoot, source);
    if (!in) return errno;
    std::string targetName;
    // Without a root, the target's own folder serves as one: links on the way to it are followed,
    // but one at the target's name is not.
    const Descriptor folder = OpenParentBelow(targetRoot.empty() ? wxFileName(target).GetPath() : targetRoot,
                                              target, targetName);
    if (!folder) return errno;
    struct stat status;
    if (::fstat(in.Get(), &status) != 0) return errno;
    const uint64_t size = uint64_t(status.st_size);
    if (size > bounds.maxBytes) return EFBIG;
    if (bounds.keepFree > 0) {
        struct statvfs volume;
        if (::fstatvfs(folder.Get(), &volume) != 0) return errno;
        const uint64_t room = uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize);
        // room < size is tested first because the unsigned subtraction would wrap round. With 100
        // bytes free, 80 to copy and 30 to keep, 20 would remain, so the copy is refused.
        if (room < size || room - size < bounds.keepFree) return ENOSPC;
    }
    Descriptor out(::openat(folder.Get(), targetName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                            status.st_mode & 0777));
    if (!out) return errno;
    std::vector<char> buffer(1 << 20);
    int error = 0;
    uint64_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) break;
        copied += uint64_t(got);
        if (copied > bounds.maxBytes) {  // it grew since it was measured
            error = EFBIG;
            break;
        }
        // A write may take less than it was given, so the rest is offered again. One that takes
        // nothing is treated as a full disk, which ends the loop.
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t written = ::write(out.Get(), buffer.data() + done, size_t(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) error = written < 0 ? errno : ENOSPC;
            else done += written;
        }
        // Asked after each block of up to 1 MiB, the last included, so a copy can still be
        // cancelled when all its bytes are written. An empty file never asks.
        if (!error && bounds.goOn && !bounds.goOn()) error = ECANCELED;
        if (error) break;
    }
    // Release hands the descriptor over so that it isn't closed twice, and close's own result
    // counts only when no earlier error is there to report.
    if (::close(out.Release()) != 0 && !error) error = errno;
    // A half-written copy is no copy.
    if (error) ::unlinkat(folder.Get(), targetName.c_str(), 0);
    return error;
}

int RemoveTreeNoFollow(const std::string& path, TreeKeep keep) {
    TreeWalk walk;
    walk.remove = true;
    // Hidden entries are kept at every level, and with them the folders that hold them; removing
    // the top folder then fails, and the result is that error although the rest is gone.
    walk.skipHidden = keep == TreeKeep::HiddenNames;
    return WalkTree(path, walk);
}

// The walk's result is dropped: a folder that can't be opened gives 0 and 0, and a walk that
// breaks off gives what was counted until then.
void MeasureTreeNoFollow(const std::string& folder, uint64_t& files, uint64_t& bytes) {
    TreeWalk walk;
    WalkTree(folder, walk);
    files = walk.files;
    bytes = walk.bytes;
}

}  // namespace platform
