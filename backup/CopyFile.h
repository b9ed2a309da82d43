#pragma once
// Copying one local file in 1 MiB blocks, with progress for long copies.

#include <wx/string.h>

namespace ui {
class ProgressReporter;
}

// Copies source over target (created or truncated). With a dialog it is updated after each block
// and a cancel there stops the copy; without one a copy of 10 MiB or more opens its own unless
// noOwnDialog. doneMB and totalMB place this file in a batch (totalMB 0: the file alone).
// False after a reported error or a cancel; the target is left as far as it was written.
bool CopyFileWithProgress(const wxString& source, const wxString& target,
                          ui::ProgressReporter* progressDialog, int doneMB, unsigned int totalMB,
                          bool noOwnDialog);
