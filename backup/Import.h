#pragma once
// Checks a batch of keys ("domain/relativePath") before anything of it is imported.

#include <wx/string.h>

#include <vector>

class wxWindow;

// Every key's domain must be one the store knows ("[%s] is not a valid domain name." stops the
// batch); a key outside the well-known places is put to the user with the invalid-path prompt,
// whose Yes keeps it (for all: the rest is not checked), No leaves it and the keys below it out
// (for all: later invalid keys are left out unasked) and Cancel stops the batch. False when the
// batch stops; keys then holds what is left to import.
bool CheckImportKeys(std::vector<wxString>& keys, wxWindow* parent);
