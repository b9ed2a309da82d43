#pragma once
// Decrypted personal data never lies in a shared folder under a guessable name: every run gets
// one private subfolder (0700) of the configured temporary folder, files in it are created
// exclusively with mode 0600, and the subfolder is removed when the program ends.

#include "platform/ConfinedFiles.h"

#include <wx/string.h>

#include <cstddef>
#include <set>
#include <string>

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

// The longest file name, in UTF-8 bytes, that Linux file systems take.
constexpr size_t kMaxFileNameBytes = 255;

// The one way a name made from data fits a folder: name cut to at most maxBytes of UTF-8 at a
// character boundary, the cut taken from before its extension (the text from its last "." on,
// when that "." is not the first character and the extension is short), so that the copy still
// opens with its program. A name that fits is returned as it is.
wxString FitFileName(const wxString& name, size_t maxBytes = kMaxFileNameBytes);
// name's UTF-8 bytes cut to at most maxBytes at a character boundary (for names kept as bytes).
std::string FitFileNameBytes(const std::string& name, size_t maxBytes = kMaxFileNameBytes);

// name with a counter before its extension: "a.db" and 2 give "a (2).db"; 1 gives name itself.
// The result fits (FitFileName): a long name is cut before the counter.
wxString NumberedFileName(const wxString& name, int n);

// The first of name, "name (2)", ... (NumberedFileName) that taken lacks, added to taken: the
// names of the files one export writes into one folder stay apart after the cut.
wxString UniqueFileName(const wxString& name, std::set<wxString>& taken);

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
