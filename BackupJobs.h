#pragma once
// Backup and restore jobs as the main window runs them: the progress of the job thread on its
// way to the window, and the helpers of the Backup command.

#include <wx/string.h>

class MorvathFrame;

// The window whose progress dialog receives the jobs' progress; null: none (its posts are dropped).
void SetJobFrame(MorvathFrame* frame);

// Creates every missing folder along path; failures show nothing.
void CreateFolderPath(const wxString& path);

// The folder of a new backup of udid below the chosen folder (one trailing separator dropped).
wxString NewBackupFolder(const wxString& chosen, const wxString& udid);
