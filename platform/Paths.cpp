/*
 * Builds folder paths from the environment and wxWidgets' standard paths. Nothing is cached, so a
 * changed HOME or XDG_CONFIG_HOME shows in the next call. AppDataFolder rests on ProfileFolder,
 * and ProgramFolder rests on AppDataFolder. Only EnsureProgramFolder changes the disk; the other
 * functions return a path whether or not it exists.
 */
#include "platform/Paths.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <sys/stat.h>

namespace platform {

namespace {
wxString EnvOr(const char* name, const wxString& fallback) {
    wxString value;
    // A variable that is set but empty counts as unset.
    if (wxGetEnv(name, &value) && !value.empty()) return value;
    return fallback;
}
}  // namespace

wxString ProfileFolder() { return EnvOr("HOME", wxGetHomeDir()); }

wxString AppDataFolder() {
    wxString xdg;
    if (wxGetEnv("XDG_CONFIG_HOME", &xdg) && !xdg.empty()) return xdg;
    wxFileName fn = wxFileName::DirName(ProfileFolder());
    fn.AppendDir(".config");
    return fn.GetPath();
}

wxString ProgramFolder() {
    wxFileName fn = wxFileName::DirName(AppDataFolder());
    fn.AppendDir("OstrelSoft");
    fn.AppendDir("Morvath");
    return fn.GetPath();
}

bool EnsureProgramFolder() {
    const wxString base = AppDataFolder();
    // The base may lack several levels, so its parents are made too; the two folders below it then
    // need one level each.
    if (!wxDirExists(base) && !wxFileName::Mkdir(base, 0700, wxPATH_MKDIR_FULL)) return false;
    wxFileName fn = wxFileName::DirName(base);
    for (const char* part : {"OstrelSoft", "Morvath"}) {
        fn.AppendDir(part);
        const wxString dir = fn.GetPath();
        if (!wxDirExists(dir) && !wxFileName::Mkdir(dir, 0700)) return false;
    }
    // The folder holds the settings and the app cache: keep it private even if it existed.
    ::chmod(ProgramFolder().fn_str(), 0700);
    return true;
}

std::vector<wxString> BackupRootCandidates() {
    wxFileName profile = wxFileName::DirName(ProfileFolder());
    profile.AppendDir("Apple");
    profile.AppendDir("MobileSync");
    profile.AppendDir("Backup");
    wxFileName appData = wxFileName::DirName(AppDataFolder());
    appData.AppendDir("Apple Computer");
    appData.AppendDir("MobileSync");
    appData.AppendDir("Backup");
    return {profile.GetPathWithSep(), appData.GetPathWithSep()};
}

wxString BackupRootFolder() {
    const auto candidates = BackupRootCandidates();
    // The second candidate is returned without a check, so a caller must still test that the
    // folder exists.
    if (wxDirExists(candidates[0])) return candidates[0];
    return candidates[1];
}

wxString ExecutableFolder() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

wxString ImageFolder() {
    wxFileName fn = wxFileName::DirName(ExecutableFolder());
    // With the executable in /opt/m this gives /opt/m/Tolvane.app/Contents/Resources/images/.
    for (const char* part : {"Tolvane.app", "Contents", "Resources", "images"}) fn.AppendDir(part);
    return fn.GetPathWithSep();
}

wxString ImagePath(const wxString& fileName) { return ImageFolder() + fileName; }

}  // namespace platform
