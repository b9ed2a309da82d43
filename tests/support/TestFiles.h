#pragma once
// Small helpers for tests that work on files: a private folder removed afterwards, whole-file
// reads and writes, and running a python3 check on a file we wrote.

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const wxString& Path() const { return m_path; }
    // path joined with a relative name ("a/b.txt").
    wxString operator/(const wxString& name) const;

private:
    wxString m_path;
};

bool WriteBytes(const wxString& path, const std::string& bytes);
std::string ReadBytes(const wxString& path);

// Everything below folder, links not followed: each relative path with "dir", "link:" and its
// target, or "file:" and its bytes. Two equal snapshots mean nothing there was touched.
std::map<std::string, std::string> TreeSnapshot(const wxString& folder);

// A symbolic link at path to target (an earlier file or link at path goes); false on failure.
bool MakeLink(const wxString& target, const wxString& path);

// Runs python3 with a script and arguments; returns its exit code, stdout in output.
int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace testing_support
