#pragma once
// What every fuzz target shares: the toolkit started once without a display, a user interface
// that answers every question with "cancel" and only counts messages, and a private folder for the
// targets that read their input from a file the way the program does.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

class CBackupDeviceInfo;

namespace fuzzing {

// Starts the toolkit's base services and installs the silent user interface. Idempotent.
// (Every target also has the guards of FuzzGuards.cpp: a toolkit assertion, or an error the
// toolkit logs outside a wxLogNull, aborts the run as a crash does.)
void Initialize();

// Messages shown since the last call.
int TakeMessageCount();

// The next password prompts are answered with these passwords, then cancelled.
void AnswerPasswords(std::initializer_list<const char*> passwords);

// A fresh empty folder of this process (name inside WorkFolder()), for readers that take a folder.
wxString EmptyFolder(const wxString& name);

// A folder of this process, removed at exit.
const wxString& WorkFolder();

// Writes the bytes to name inside WorkFolder() and returns the full path.
wxString WriteInput(const wxString& name, const uint8_t* data, size_t size);

// Checks the folder listings made from the entries in key order against the one pass over every
// entry (each folder's total) and walks every domain's first level; aborts on a disagreement.
void CheckFolderListings(CBackupDeviceInfo& backup);

// The same bytes as a string (for APIs that want text).
inline std::string AsString(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzing
