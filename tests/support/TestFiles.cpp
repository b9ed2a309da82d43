#include "tests/support/TestFiles.h"

#include "platform/TempFolder.h"

#include <wx/filename.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (wxFileName::GetTempDir() + "/morvath-test-XXXXXX").ToStdString();
    if (::mkdtemp(tmpl.data())) m_path = tmpl;
}

TempDir::~TempDir() {
    if (!m_path.empty()) platform::RemoveTree(m_path);
}

wxString TempDir::operator/(const wxString& name) const { return m_path + "/" + name; }

bool WriteBytes(const wxString& path, const std::string& bytes) {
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
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* output) {
    // The system's python3, where the Debian packages of the outside readers (xlrd, vobject,
    // icalendar) are installed, even when another python3 comes first on the PATH.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string cmd = std::string(python) + " -c " + ShellQuote(script);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
