#pragma once
// Where the program finds the user's folders on this platform.

#include <wx/string.h>
#include <vector>

namespace platform {

// The user's profile folder ($HOME).
wxString ProfileFolder();

// The user's application-data folder: $XDG_CONFIG_HOME, else ~/.config.
wxString AppDataFolder();

// The program's own folder "OstrelSoft/Morvath" under the application-data folder.
wxString ProgramFolder();

// Creates the program folder (mode 0700) when missing; false when it cannot be made.
bool EnsureProgramFolder();

// The backup root: "Apple/MobileSync/Backup/" under the profile folder when that folder
// exists, else "Apple Computer/MobileSync/Backup/" under the application-data folder.
// Always ends with a separator.
wxString BackupRootFolder();

// Both candidates, in the order they are tried.
std::vector<wxString> BackupRootCandidates();

// Folder of the running executable.
wxString ExecutableFolder();

// "Tolvane.app/Contents/Resources/images/" next to the executable, ending with a separator.
wxString ImageFolder();

// Full path of one image by its file name.
wxString ImagePath(const wxString& fileName);

}  // namespace platform
