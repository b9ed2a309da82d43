#pragma once
// The local side of the file browser's export and import: where an exported entry may go below
// the chosen folder, the folders made on the way, and the listing of a local folder to import.
// A stored path is outside input: nothing here writes outside the chosen folder or through a
// link that is already there.

#include <wx/string.h>

#include <vector>

// The local path of an exported entry: below target, one level per "/"-separated component of
// storedPart, each made a valid file name ("." and ".." become "_", empty ones are dropped).
// Empty when nothing is left or the result would not lie below target.
wxString ExportDestination(const wxString& target, const wxString& storedPart);

// Makes sure folder (below target) and every folder between them exist as real folders, making
// the missing ones one level at a time. False when one can't be made, or when a link or a file
// stands where a folder should be.
bool MakeExportFolders(const wxString& target, const wxString& folder);

// Whether anything, a dangling link too, is at path.
bool ExportPathExists(const wxString& path);

// Appends the contents of a local folder, recursively, to the two lists of an import: a file's
// local path and its stored path (prefix + the folder's name + "/" + the path below it), a
// folder's empty local path and its stored path ending in "/". Hidden entries, links and
// anything but files and folders are left out, so that no link is followed and no cycle can
// arise. False after a read error, which it reports.
bool ScanLocalFolder(const wxString& prefix, const wxString& folder, std::vector<wxString>& localPaths,
                     std::vector<wxString>& storedPaths);
