/*
 * Maps stored paths to local ones for an export, and local folders to stored paths for an import.
 * On export, ExportDestination builds a cleaned path below the target, ExportPathExists looks for
 * something in the way, and MakeExportFolders creates the levels leading there. On import,
 * ScanLocalFolder starts the recursive Scan, which fills two parallel lists. The entries met on
 * both ways are judged by lstat, so a link counts as a link and not as what it points to.
 */
#include "editors/SysBrowserFiles.h"

#include "backup/TextHelpers.h"
#include "platform/UserInterface.h"

#include <wx/dir.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

namespace {

// A lone "/" is kept, since trimming it would leave an empty path.
wxString WithoutTrailingSlashes(wxString path) {
    while (path.length() > 1 && path.EndsWith("/")) path.RemoveLast();
    return path;
}

// The prefix every path below folder begins with.
wxString BelowPrefix(const wxString& folder) {
    const wxString base = WithoutTrailingSlashes(folder);
    // The closing slash makes prefix tests exact: "/tmp/outer" does not begin with "/tmp/out/".
    // The root already ends in one.
    return base == "/" ? base : base + "/";
}

bool Lstat(const wxString& path, struct stat& info) {
    const wxCharBuffer name = path.fn_str();
    // A name that can't be converted for the file system has no data and counts as absent.
    return name.data() && ::lstat(name.data(), &info) == 0;
}

bool Readable(const wxString& path, int how) {
    const wxCharBuffer name = path.fn_str();
    return name.data() && ::access(name.data(), how) == 0;
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

// The prefix is the parent's stored path and ends in "/". False stops the recursion at every
// level, leaving the lists partly filled.
bool Scan(const wxString& prefix, const wxString& folder, std::vector<wxString>& localPaths,
          std::vector<wxString>& storedPaths, Visited& visited) {
    // With prefix "D/" and folder "/home/x/" this gives "D/x/"; untrimmed, AfterLast would return
    // an empty name.
    const wxString own = prefix + WithoutTrailingSlashes(folder).AfterLast('/') + "/";
    struct stat info {};
    // A folder seen before (a bind mount of one of its own parents) would never end.
    if (Lstat(folder, info) && !visited.insert({info.st_dev, info.st_ino}).second) return true;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened()) {
        ui::ShowMessage(_("Can't open folder for read:\n") + folder);
        return false;
    }
    wxString name;
    // Hidden names are not asked for.
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS); more; more = dir.GetNext(&name)) {
        const wxString local = WithoutTrailingSlashes(folder) + "/" + name;
        // An entry that vanished since it was listed is passed over, not treated as an error.
        if (!Lstat(local, info)) continue;
        if (S_ISDIR(info.st_mode)) {
            // Listing a folder needs read permission, reaching the entries inside it needs execute
            // permission.
            if (!Readable(local, R_OK | X_OK)) {
                ui::ShowMessage(_("Can't read from folder:\n") + local);
                return false;
            }
            // Added before the folder's contents, so parents precede children and an empty folder
            // is kept too.
            localPaths.push_back(wxEmptyString);
            storedPaths.push_back(own + name + "/");
            if (!Scan(own, local, localPaths, storedPaths, visited)) return false;
        } else if (S_ISREG(info.st_mode)) {
            if (!Readable(local, R_OK)) {
                ui::ShowMessage(_("Can't read from file:\n") + local);
                return false;
            }
            localPaths.push_back(local);
            storedPaths.push_back(own + name);
        }
        // Links, pipes and devices stay out: a pipe would never end, a link leads elsewhere.
    }
    return true;
}

}  // namespace

wxString ExportDestination(const wxString& target, const wxString& storedPart) {
    wxString relative;
    // This tokenizer mode drops empty parts, so "a//b/" yields just "a" and "b".
    for (const wxString& component : wxStringTokenize(storedPart, "/", wxTOKEN_STRTOK)) {
        if (!relative.empty()) relative += "/";
        relative += MakeValidFileName(component);
    }
    if (relative.empty()) return wxEmptyString;
    const wxString prefix = BelowPrefix(target);
    const wxString destination = prefix + relative;
    // Each component is a plain name now; the check stays for whoever changes the rule above.
    for (const wxString& component : wxStringTokenize(relative, "/", wxTOKEN_RET_EMPTY_ALL))
        if (component.empty() || component == "." || component == "..") return wxEmptyString;
    return destination.StartsWith(prefix) ? destination : wxString();
}

bool MakeExportFolders(const wxString& target, const wxString& folder) {
    const wxString prefix = BelowPrefix(target);
    const wxString path = WithoutTrailingSlashes(folder);
    // The target itself is accepted without a look at the disk; only the levels below it are
    // checked or made.
    if (path == WithoutTrailingSlashes(target)) return true;
    if (!path.StartsWith(prefix)) return false;
    wxString current = WithoutTrailingSlashes(target);
    for (const wxString& component : wxStringTokenize(path.Mid(prefix.length()), "/", wxTOKEN_STRTOK)) {
        current = BelowPrefix(current) + component;
        struct stat info {};
        if (!Lstat(current, info)) {
            const wxCharBuffer name = current.fn_str();
            // Another process may create the folder between the two calls, so EEXIST is no
            // failure; the second Lstat then shows what really stands there.
            if (::mkdir(name.data(), 0777) != 0 && errno != EEXIST) return false;
            if (!Lstat(current, info)) return false;
        }
        // Never through a link: it may lead out of the chosen folder.
        if (!S_ISDIR(info.st_mode)) return false;
    }
    return true;
}

bool ExportPathExists(const wxString& path) {
    struct stat info {};
    return Lstat(path, info);
}

bool ScanLocalFolder(const wxString& prefix, const wxString& folder, std::vector<wxString>& localPaths,
                     std::vector<wxString>& storedPaths) {
    // Starts empty for each call, so folders are remembered within one scan only.
    Visited visited;
    return Scan(prefix, folder, localPaths, storedPaths, visited);
}
