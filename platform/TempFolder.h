#pragma once
// Decrypted personal data never lies in a shared folder under a guessable name: every run gets
// one private subfolder (0700) of the configured temporary folder, files in it are created
// exclusively with mode 0600, and the subfolder is removed when the program ends.

#include "platform/ConfinedFiles.h"

#include <wx/string.h>

namespace platform {

class PrivateTempFolder {
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // Makes a new "morvath-<process id>-XXXXXX" folder under base (the system's temporary folder
    // when base is empty or no longer exists). Returns the folder's path, empty on failure.
    wxString Create(const wxString& base);

    // Removes the folder and everything in it (links are removed, never followed).
    void Remove();

    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// Removes the private folders (as Create names them) under base that this user's processes left
// when they ended without removing them (killed, crashed): only real folders of this user whose
// process is gone. Returns how many it removed.
int RemoveStaleTempFolders(const wxString& base);

// The base folder to use: the configured one when it exists, else the system's.
wxString ResolveTempBase(const wxString& configured);

// name with a counter before its extension: "a.db" and 2 give "a (2).db"; 1 gives name itself.
wxString NumberedFileName(const wxString& name, int n);

// Creates a new empty file (O_EXCL, 0600) in folder named after preferredName; when that name is
// taken a counter is put before the extension ("a (2).db"). preferredName is made safe first.
// Returns the full path, empty on failure.
wxString CreateUniqueFile(const wxString& folder, const wxString& preferredName);
// The same, keeping the new file open for writing in opened (invalid on failure), created with
// mode less the umask (as open applies it).
wxString CreateUniqueFile(const wxString& folder, const wxString& preferredName, Descriptor& opened,
                          unsigned mode = 0600);

// Removes a path recursively without following symbolic links, however deep (RemoveTreeNoFollow).
// False when anything stayed.
bool RemoveTree(const wxString& path);

}  // namespace platform
