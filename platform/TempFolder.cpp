#include "platform/TempFolder.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
bool RemoveTreeNative(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            ok = RemoveTreeNative(path + "/" + entry->d_name) && ok;
        }
        ::closedir(dir);
    } else {
        ok = false;
    }
    return ::rmdir(path.c_str()) == 0 && ok;
}

// Only the final component is used: a name from a backup never chooses the folder.
wxString SafeLeaf(const wxString& name) {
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
    Remove();
    wxFileName tmpl = wxFileName::DirName(ResolveTempBase(base));
    std::string pattern = (tmpl.GetPathWithSep() + "morvath-XXXXXX").ToStdString(wxConvFile);
    if (::mkdtemp(pattern.data()) == nullptr) return wxEmptyString;
    m_path = wxString(pattern.c_str(), wxConvFile);
    return m_path;
}

void PrivateTempFolder::Remove() {
    if (m_path.empty()) return;
    RemoveTree(m_path);
    m_path.clear();
}

wxString CreateUniqueFile(const wxString& folder, const wxString& preferredName) {
    const wxFileName leaf(SafeLeaf(preferredName));
    const wxString stem = leaf.GetName();
    const wxString ext = leaf.HasExt() ? "." + leaf.GetExt() : wxString();
    for (int n = 1; n < 10000; ++n) {
        const wxString name = n == 1 ? leaf.GetFullName() : wxString::Format("%s (%d)%s", stem, n, ext);
        const wxString full = wxFileName(folder, name).GetFullPath();
        const int fd = ::open(full.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return full;
        }
        if (errno != EEXIST) return wxEmptyString;
    }
    return wxEmptyString;
}

bool RemoveTree(const wxString& path) {
    if (path.empty()) return false;
    return RemoveTreeNative(path.ToStdString(wxConvFile));
}

}  // namespace platform
