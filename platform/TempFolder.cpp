/*
 * Manages the private temporary folder of a run and makes file names that fit and don't collide.
 * Create puts the process id into the folder's name, and RemoveStaleTempFolders reads it back on a
 * later start, so both must agree on the pattern. File names pass through SplitExtension and
 * Fitted, which shorten the stem before the counter and the extension. CreateUniqueFile lets the
 * file system decide whether a name is free, while UniqueFileName asks a set of names.
 */
#include "platform/TempFolder.h"

#include "platform/ConfinedFiles.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
bool RemoveTreeNative(const std::string& path) {
    const int result = RemoveTreeNoFollow(path);
    // A path that is already gone counts as removed.
    return result == 0 || result == ENOENT;
}

// Only the final component is used: a name from a backup never chooses the folder.
wxString SafeLeaf(const wxString& name) {
    // "../x/a.db" becomes "a.db"; "x/" leaves nothing after the slash and becomes "file".
    wxString leaf = name.AfterLast('/');
    leaf.Replace("\\", "_");
    if (leaf.empty() || leaf == "." || leaf == "..") leaf = "file";
    return leaf;
}
}  // namespace

PrivateTempFolder::~PrivateTempFolder() { Remove(); }

wxString ResolveTempBase(const wxString& configured) {
    if (!configured.empty() && wxFileName::DirExists(configured)) return configured;
    return wxFileName::GetTempDir();
}

wxString PrivateTempFolder::Create(const wxString& base) {
    // The object owns one folder at a time, so an earlier one goes before its path is overwritten.
    Remove();
    wxFileName tmpl = wxFileName::DirName(ResolveTempBase(base));
    // The process id in the name tells a later start whether the folder's owner still runs.
    std::string pattern =
        (tmpl.GetPathWithSep() + wxString::Format("morvath-%ld-XXXXXX", long(::getpid()))).ToStdString(wxConvFile);
    // mkdtemp replaces the six X's inside pattern and makes the folder with mode 0700. On failure
    // m_path stays empty, so Remove has nothing to do.
    if (::mkdtemp(pattern.data()) == nullptr) return wxEmptyString;
    m_path = wxString(pattern.c_str(), wxConvFile);
    return m_path;
}

void PrivateTempFolder::Remove() {
    if (m_path.empty()) return;
    RemoveTree(m_path);
    m_path.clear();
}

int RemoveStaleTempFolders(const wxString& base) {
    const std::string folder = ResolveTempBase(base).ToStdString(wxConvFile);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    // Paths are collected first and removed after closedir, so the folder doesn't change while
    // readdir walks it.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        // "morvath-", a process id, "-" and the six characters mkdtemp chose.
        const std::string name = entry->d_name;
        if (name.compare(0, 8, "morvath-") != 0) continue;
        const size_t dash = name.find('-', 8);
        // In "morvath-123-abcdef" the second dash is at 11 and the size is 18, which is 11 + 7. A
        // dash at 8 would mean that there is no process id.
        if (dash == std::string::npos || dash == 8 || name.size() != dash + 7) continue;
        if (name.find_first_not_of("0123456789", 8) != dash) continue;
        const long pid = std::strtol(name.c_str() + 8, nullptr, 10);
        if (pid <= 0 || pid == long(::getpid())) continue;
        struct stat st;
        const std::string path = folder + "/" + name;
        // lstat looks at the entry itself, so a symbolic link to a folder is passed over.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. If the id now belongs
        // to another process, the folder stays until a later start.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its process runs (or isn't ours to ask)
        stale.push_back(path);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& path : stale)
        if (RemoveTreeNative(path)) ++removed;
    return removed;
}

namespace {
size_t Utf8Length(wxUniChar c) {
    const wxUint32 v = c.GetValue();
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

size_t Utf8Length(const wxString& text) {
    size_t length = 0;
    for (const wxUniChar c : text) length += Utf8Length(c);
    return length;
}

// name split before its last "." (not a leading one): "a.b.pdf" gives "a.b" and ".pdf".
void SplitExtension(const wxString& name, wxString& stem, wxString& extension) {
    // ".profile" has its only dot at 0 and is all stem, so it is not cut down to an extension.
    const size_t dot = name.rfind('.');
    if (dot == wxString::npos || dot == 0) {
        stem = name;
        extension.clear();
    } else {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
}

// stem + insert + extension within maxBytes, the cut taken from the end of stem; an extension
// too long to keep counts as part of the stem.
wxString Fitted(const wxString& stem, const wxString& insert, const wxString& extension, size_t maxBytes) {
    const size_t stemBytes = Utf8Length(stem), insertBytes = Utf8Length(insert), extensionBytes = Utf8Length(extension);
    if (stemBytes + insertBytes + extensionBytes <= maxBytes) return stem + insert + extension;
    // With 255 bytes, counter and extension together may take 63. Beyond that the extension joins
    // the stem and can be cut; the inner call has no extension, so it recurses only once.
    if (!extension.empty() && insertBytes + extensionBytes > maxBytes / 4)
        return Fitted(stem + extension, insert, wxString(), maxBytes);
    // Can't wrap below zero here: the callers insert nothing or a short counter. A 300-letter stem
    // with ".pdf" and a limit of 255 keeps 251 letters.
    const size_t budget = maxBytes - insertBytes - extensionBytes;
    size_t used = 0;
    wxString front;
    for (const wxUniChar c : stem) {
        const size_t length = Utf8Length(c);
        // Stops before the first character that would pass the budget, so no character is split.
        if (used + length > budget) break;
        used += length;
        front += c;
    }
    return front + insert + extension;
}
}  // namespace

wxString FitFileName(const wxString& name, size_t maxBytes) {
    if (name.length() <= maxBytes / 4) return name;  // no character is more than 4 bytes
    wxString stem, extension;
    SplitExtension(name, stem, extension);
    return Fitted(stem, wxString(), extension, maxBytes);
}

std::string FitFileNameBytes(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    // name[end] is the first byte left out. If it is a continuation byte (10xxxxxx), its character
    // began earlier and must go whole: "aé" is 3 bytes, and a limit of 2 gives "a".
    size_t end = maxBytes;
    // Back to the first byte of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

wxString NumberedFileName(const wxString& name, int n) {
    if (n <= 1) return FitFileName(name);
    wxString stem, extension;
    SplitExtension(name, stem, extension);
    return Fitted(stem, wxString::Format(" (%d)", n), extension, kMaxFileNameBytes);
}

wxString UniqueFileName(const wxString& name, std::set<wxString>& taken) {
    wxString candidate = NumberedFileName(name, 1);
    // The set holds names after the cut, so two long names that differ only in the part cut off
    // still get different counters.
    for (int n = 2; !taken.insert(candidate).second; ++n) candidate = NumberedFileName(name, n);
    return candidate;
}

wxString CreateUniqueFile(const wxString& folder, const wxString& preferredName, Descriptor& opened, unsigned mode) {
    opened.Reset();
    const wxString leaf = SafeLeaf(preferredName);
    for (int n = 1; n < 10000; ++n) {
        const wxString full = wxFileName(folder, NumberedFileName(leaf, n)).GetFullPath();
        // O_EXCL makes the test for a free name and the creation one step, so no other process can
        // take the name in between.
        const int fd = ::open(full.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
        if (fd >= 0) {
            opened.Reset(fd);
            return full;
        }
        // Only a taken name is worth another try; an error such as a missing folder would come
        // back for every counter.
        if (errno != EEXIST) return wxString();
    }
    return wxString();
}

wxString CreateUniqueFile(const wxString& folder, const wxString& preferredName) {
    Descriptor opened;
    return CreateUniqueFile(folder, preferredName, opened);
}

bool RemoveTree(const wxString& path) {
    // An empty path is refused before it reaches the native call.
    if (path.empty()) return false;
    return RemoveTreeNative(path.ToStdString(wxConvFile));
}

}  // namespace platform
