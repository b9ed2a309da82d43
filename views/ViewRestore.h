#pragma once
// Putting a view's kind of data back onto a device: the Restore tool and the "Restore to device"
// menu entry of each information view ask for confirmation, write the view's pending changes back,
// select the backup's entries of that kind of data and hand the backup to the main window's
// restore workflow, which restores only the selected entries.

#include "views/ViewCommands.h"

#include <vector>

class CBackupDeviceInfo;
class PanelBase;
class wxWindow;

namespace views {

// One step of a view's selection: set (or clear again) the selected flag of the entry at path and
// of every entry below it (CBackupDeviceInfo::SelectFiles: whole path components, a database's
// -wal/-shm/-journal companions included).
struct RestoreStep {
    const char* path;
    bool select;
};

// The store's own entries that every view restores along with its data.
extern const char* const RestoreStoreFolder;  // "HomeDomain/Library/com.apple.itunesstored"

// The steps of view for a backup of iOS major version iosMajor, in order, RestoreStoreFolder last.
std::vector<RestoreStep> RestoreSelection(InfoView view, int iosMajor);

// Clears the selected flag of every entry of backup, then runs the steps of RestoreSelection.
void SelectRestoreFiles(CBackupDeviceInfo& backup, InfoView view, int iosMajor);

// The whole command: the view's confirmation (a refusal changes nothing, selection flags
// included), panel.SaveChanges(), SelectRestoreFiles and the workflow through
// wxGetApp().RestoreToDevice(folder, backup, "", "", 1), whose result is not used. Does nothing
// while the panel has no backup.
void RestoreViewToDevice(wxWindow* window, PanelBase& panel, InfoView view);

}  // namespace views
