/*
 * Gives tests a scratch folder, whole-file reads and writes, a comparable picture of a directory
 * tree, and Python scripts run through the shell. Failures come back as values, not exceptions:
 * ReadBytes gives an empty string for a file it can't open, and RunPython gives -1 when no pipe
 * can be started.
 */
#include "tests/support/TestFiles.h"

#include "platform/TempFolder.h"

#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (wxFileName::GetTempDir() + "/morvath-test-XXXXXX").ToStdString();
    // On failure m_path stays empty, which tells the destructor there is nothing to remove.
    if (::mkdtemp(tmpl.data())) m_path = tmpl;
}

TempDir::~TempDir() {
    if (!m_path.empty()) platform::RemoveTree(m_path);
}

wxString TempDir::operator/(const wxString& name) const { return m_path + "/" + name; }

bool WriteBytes(const wxString& path, const std::string& bytes) {
    // Missing parent folders are made first, since an output stream creates only the file. If that
    // fails, opening the stream fails too and the result is false.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
    std::ofstream out(path.ToStdString(wxConvFile), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::string ReadBytes(const wxString& path) {
    std::ifstream in(path.ToStdString(wxConvFile), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
void SnapshotInto(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat status;
        // lstat describes the link itself, where stat would follow it; a link to a parent folder
        // would otherwise recurse without end.
        if (::lstat(path.c_str(), &status) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            // readlink adds no terminator, so the length comes from n; an unreadable link is
            // recorded as "link:" alone.
            out[prefix + name] = "link:" + std::string(target, n > 0 ? size_t(n) : 0);
        } else if (S_ISDIR(status.st_mode)) {
            out[prefix + name] = "dir";
            // The prefix grows with the depth, so file b in folder a gets the key "a/b".
            SnapshotInto(path, prefix + name + "/", out);
        } else {
            out[prefix + name] = "file:" + ReadBytes(wxString(path.c_str(), wxConvFile));
        }
    }
    ::closedir(dir);
}
}  // namespace

std::map<std::string, std::string> TreeSnapshot(const wxString& folder) {
    std::map<std::string, std::string> out;
    SnapshotInto(folder.ToStdString(wxConvFile), "", out);
    return out;
}

bool MakeLink(const wxString& target, const wxString& path) {
    // symlink refuses a path that exists, so the old entry is unlinked first. unlink leaves a
    // directory in place, and the result is then false.
    const std::string at = path.ToStdString(wxConvFile);
    ::unlink(at.c_str());
    return ::symlink(target.ToStdString(wxConvFile).c_str(), at.c_str()) == 0;
}

namespace {
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* output) {
    // The system's python3, where the Debian packages of the outside readers (xlrd, vobject,
    // icalendar) are installed, even when another python3 comes first on the PATH.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string cmd = std::string(python) + " -c " + ShellQuote(script);
    // The script finds these from sys.argv[1] on.
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    // The output has been read to its end by now, so the child can't be left blocked on a full
    // pipe. A script that exits with 3 gives 3; a shell ended by a signal gives -1.
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
