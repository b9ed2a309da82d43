#pragma once
// What the four media views share beyond their data: opening a stored file with its program
// through a private copy, exporting stored files to a folder behind a progress dialog, the
// context menu, the restore hand-over to the device side, and quiet removal of temporary copies.

#include <wx/string.h>

#include <functional>
#include <vector>

class CBackupDeviceInfo;
class wxMouseEvent;
class wxWindow;

namespace media {

// Apple's player download page, named in the "File type [" message.
extern const char* const PlayerDownloadUrl;

// The "File type [ext] haven't associated with any program." message.
void ShowNoProgramMessage(const wxString& ext);

// Deletes a temporary copy (error logging off) when the path is not empty.
void RemoveQuietly(const wxString& path);

// Replaces previous (deleted) with a new private copy of the entry at index and opens it with
// its program; the "File type [ext]" message when that fails. previous receives the new copy.
void OpenStoredFile(CBackupDeviceInfo& backup, int64_t index, wxString& previous, const wxString& ext);

struct ExportItem {
    int64_t index;  // entry in the backup; negative: skipped
    wxString name;  // file name in the folder
};
struct ExportTexts {
    const char* title;      // folder dialog
    const char* progress;   // progress message
    const char* summary;    // "%ld files exported."
    bool everyRow = false;  // update the progress for every row, not only when the percentage moves
};
// Asks for a folder, then copies the items there, never over a file already there or one copied
// before in this export (" (2)" and so on); shows the summary with the files actually copied.
// items is called once the folder is chosen (so pending changes are saved first by the caller).
void ExportToFolder(wxWindow* view, CBackupDeviceInfo& backup, const ExportTexts& texts,
                    const std::function<std::vector<ExportItem>()>& items);
// The same into a known folder (ending with "/"); returns the number of files copied, -1 when
// cancelled.
long ExportItemsToFolder(CBackupDeviceInfo& backup, const wxString& folder, const ExportTexts& texts,
                         const std::vector<ExportItem>& items);

// Marks the entries (negative: none) for removal and removes their files from the backup.
void RemoveEntryFiles(CBackupDeviceInfo& backup, const std::vector<int64_t>& entries);

// The context menu of a media list: Select all, the view's delete and export texts, and
// "Restore to device" unless withRestore is false (the item then still shows, and goes to the
// main window).
void ShowMediaMenu(wxWindow* view, wxMouseEvent& event, const wxString& deleteText, const wxString& exportText);

// Clears every entry's selected flag, selects the folders, and hands the backup to the main
// window's restore workflow (wxGetApp().RestoreToDevice, the selected entries only).
void RestoreFoldersToDevice(CBackupDeviceInfo& backup, const std::vector<wxString>& folders);

}  // namespace media
