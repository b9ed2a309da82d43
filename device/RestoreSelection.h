#pragma once
// What a restore sends: the marks of a partial restore in the loaded backup, the route a restore
// takes (helper or built-in engine, the temporary backup), and the temporary backup itself, a
// folder holding the backup's lists, an index of the marked entries and, for the helper, copies
// of the marked files. Free of windows: messages and progress go through ui::Ui().

#include <wx/string.h>

#include <vector>

class CBackupDeviceInfo;
class wxWindow;

// The name of the temporary backup folder of a restore.
extern const char RestoreTempName[];

// True when the connected-device list holds the device of that UDID (exactly: same case).
bool IsDeviceConnected(const wxString& udid);

// Domains of apps: "AppDomain-", "AppDomainPlaceholder-", "AppDomainPlugin-", "AppDomainGroup-".
bool IsRestoreAppDomain(const wxString& domain);

// The backup paths of one content id of the options dialog (RestoreContentId), for a backup of
// iOS major version iosMajor.
std::vector<wxString> RestoreContentPaths(int contentId, int iosMajor);

// Marks the entries of a partial restore: the checked content ids and apps (indexes into the
// backup's app list) in the dialog's order. Every earlier mark is cleared first. True when "Other
// System Files" was among the contents.
bool MarkPartialRestore(CBackupDeviceInfo& backup, const std::vector<int>& contents, const std::vector<int>& apps);

// How a restore reaches the device.
enum class RestoreRouteKind {
    SelectedEntries,   // entries marked by a view or the browser: a temporary backup, the helper
    PartialEngine,     // a partial restore with the other system files: a temporary index, the engine
    FullEngine,        // the whole backup with the engine
    FullHelper,        // the whole backup with the helper; imported into the root when outside it
};
struct RestoreRoute {
    RestoreRouteKind kind = RestoreRouteKind::FullEngine;
    wxString tempFolder;      // the route's "Morvath_Temp"
    bool makeTempBackup = false;
    bool import = false;      // the backup lies outside the backup root: copied into tempFolder
    wxString source;          // the job's source (for the temporary backups: once it is made)
    wxString backupFolder;    // the job's backup folder
    bool builtInEngine = false;
};
// selectedOnly: entries marked by a caller; partial/otherSystemFiles: the options dialog's choice.
// backupRoot ends with a separator; tempBase is the program's temporary folder.
RestoreRoute PlanRestoreRoute(bool selectedOnly, bool partial, bool otherSystemFiles, bool builtInEngine,
                              const wxString& backupFolder, const wxString& backupRoot, const wxString& tempBase);

// Deletes the files directly inside folder (no sub-folders, no hidden files); false when the
// folder can't be listed.
bool DeleteFolderFiles(const wxString& folder);

// Builds the temporary backup of the marked entries in folder (made 0700 when missing, emptied of
// earlier files first). forEngine: the lists only, the engine reads the stored files from the
// backup itself. The keychain, and with withCameraRoll the camera roll, are marked too, and the
// app marks follow the entry marks. False after a failure, already told the user: a failed copy
// leaves no folder behind.
bool CreateTempBackupInfo(wxWindow* parent, CBackupDeviceInfo* backup, const wxString& folder, bool withCameraRoll,
                          bool forEngine);
