// Restoring a backup to a connected device: the Restore command and the workflow behind it, which
// settles the backup and the device, checks the versions, asks the options, marks the content,
// prepares the temporary backup of a partial restore and starts the restore job.
#include "BackupJobs.h"
#include "BackupTree.h"
#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "backup/BackupDecrypter.h"
#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "controls/dialogs/DlgRestoreOption.h"
#include "device/BackupRestoreThread.h"
#include "device/RestoreSelection.h"
#include "device/engine/BackupFlags.h"
#include "platform/AppServices.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <vector>

namespace {

void Tell(const wxString& text) { ui::Ui().MessageBox(text, "Message", wxOK, nullptr); }

// Two names of one folder: a trailing separator and "." steps don't make another folder.
bool SameFolder(const wxString& a, const wxString& b) {
    // Both names are read as folders and made absolute before their texts are compared, so "/b/x"
    // and "/b/./x/" both end up as "/b/x/". The comparison is of names; neither folder has to
    // exist.
    wxFileName one = wxFileName::DirName(a), two = wxFileName::DirName(b);
    one.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    two.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return one.GetFullPath() == two.GetFullPath();
}

// One of several: asked, the first preselected; one alone is taken without asking. -1: cancelled.
int ChooseOneOf(const wxArrayString& labels, const wxString& message, const wxString& caption, wxWindow* parent) {
    // The starting value serves the single-label case, where the dialog is skipped and 0 is the
    // answer.
    int choice = 0;
    if (labels.size() > 1 && !ui::Ui().ChooseOne(message, caption, labels, parent, choice)) return -1;
    // An empty list also ends here as -1, since 0 is not below its size. A result of 0 or more can
    // therefore index the caller's arrays directly.
    return choice >= 0 && size_t(choice) < labels.size() ? choice : -1;
}

}  // namespace

void MorvathFrame::OnRestore(wxCommandEvent& /*event*/) {
    if (m_panelBackupSide->IsShown()) {
        if (!m_currentBackup) return;
        // Local copies, because RestoreToDevice takes its strings by reference and may write to
        // them. The empty device id makes it ask for the device.
        wxString folder = m_currentBackup->m_folder;
        wxString udid;
        wxString version;
        RestoreToDevice(folder, m_currentBackup, udid, version, 0);
    } else if (m_panelDeviceSide->IsShown()) {
        // The device's own node: an app node's version is the app's, not the device's.
        const CMyDevTreeData* data = DeviceTreeData(DeviceNodeOf(m_deviceTree->GetSelection()));
        // Nothing selected, or a node that carries no device data: there is no target to restore
        // to.
        if (!data) return;
        wxString folder;
        wxString udid = data->m_udid;
        wxString version = data->m_version;
        // The null backup makes RestoreToDevice offer the backups that fit this device's version.
        RestoreToDevice(folder, nullptr, udid, version, 0);
    }
}

// A null backup or an empty deviceUdid is settled by asking, and the answer is written back
// through the references. With a null backup the caller must already supply deviceVersion, because
// the backups are filtered by it before a device would be chosen. Returns true once the job has
// been handed to its thread, not when the restore is done.
bool MorvathFrame::RestoreToDevice(wxString& backupFolder, CBackupDeviceInfo* backup, wxString& deviceUdid,
                                   wxString& deviceVersion, int selectedOnly) {
    wxLogNull quiet;
    ProgramSettings* config = wxGetApp().m_config;
    bool builtInEngine = config ? config->ReadBool("Options/Built-in Restore Engine", true) : true;

    if (!backup) {
        // Kept in step with labels, so one index serves both. The pointers are borrowed from
        // m_backups and stay valid only while their records stay in it.
        std::vector<CBackupDeviceInfo*> restorable;
        wxArrayString labels;
        for (const auto& record : m_backupInfo.m_backups) {
            // One whose last run did not finish is refused below: it isn't offered.
            if (MajorVersionOf(record->m_productVersion) > MajorVersionOf(deviceVersion) ||
                record->m_runState != CBackupDeviceInfo::RunState::Finished)
                continue;
            restorable.push_back(record.get());
            labels.push_back(BackupNodeLabel(*record));
        }
        if (restorable.empty()) {
            Tell(_("There is no backup that can be restore to this device."));
            return false;
        }
        const int choice = ChooseOneOf(labels,
                                       wxString::Format(_("Found %d backups that can be restored to this device, "
                                                          "please select which backup you want restore:"),
                                                        int(labels.size())),
                                       _("Select backup to restore..."), this);
        if (choice < 0) return false;
        backup = restorable[size_t(choice)];
        backupFolder = backup->m_folder;
    }

    if (deviceUdid.empty()) {
        std::vector<const CMyDevTreeData*> devices;
        wxArrayString names;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_deviceTree->GetFirstChild(m_devicesRoot, cookie); child.IsOk();
             child = m_deviceTree->GetNextChild(m_devicesRoot, cookie)) {
            // Child nodes without device data are skipped in both lists, which keeps the chosen
            // index valid for devices as well as names.
            if (const CMyDevTreeData* data = DeviceTreeData(child)) {
                devices.push_back(data);
                names.push_back(data->m_name);
            }
        }
        if (devices.empty()) {
            Tell(_("No device connected.\nPlease click OK, connect device to computer and wait until it appears in "
                   "the Devices window. Then try Restore again"));
            return false;
        }
        const int choice = ChooseOneOf(names,
                                       wxString::Format(_("%d devices connected to computer, please select which "
                                                          "device you want restore to:"),
                                                        int(names.size())),
                                       _("Select device to restore to..."), this);
        if (choice < 0) return false;
        // Id and version are taken from the same node, because the version check below must judge
        // the device that will be written to.
        deviceUdid = devices[size_t(choice)]->m_udid;
        deviceVersion = devices[size_t(choice)]->m_version;
    }

    // Repeated here for a backup passed in by the caller, which never went through the filter
    // above. Equal major versions pass, whatever their minor parts.
    if (MajorVersionOf(deviceVersion) < MajorVersionOf(backup->m_productVersion)) {
        Tell(wxString::Format(_("Can't restore the backup to this device:\nThe iOS version of the backup [%s] is "
                                "higher the iOS version of this device [%s]."),
                              backup->m_productVersion, deviceVersion));
        return false;
    }
    // A backup whose last run stopped halfway would put mismatched files on the device.
    if (backup->m_runState != CBackupDeviceInfo::RunState::Finished) {
        Tell(wxString::Format(_("Can't restore the backup to this device:\nIts last backup did not finish, so its "
                                "files and its index may not match:\n%s\nRestore a backup that finished, or make a "
                                "new backup of the device first."),
                              backup->m_folder));
        return false;
    }

    const bool aboveIos5 = backup->m_iosMajor > 5;
    // These defaults stand for what a dialog doesn't ask: the first branch leaves partial and
    // otherSystemFiles false, the second leaves withCameraRoll false.
    bool reboot = true, remove = false, dontCopy = true, partial = false, otherSystemFiles = false;
    bool withCameraRoll = false;
    wxString password;
    // Just the value 1 takes the short dialog. Others take the full one, which is told only
    // whether the value is nonzero.
    if (selectedOnly == 1) {
        CDlgRestoreOption dialog(this, backup->m_encrypted, true, aboveIos5);
        dialog.NameBackup(BackupNodeLabel(*backup), backup->m_folder);
        if (ShowJobDialog(dialog) != wxID_OK) return false;
        reboot = dialog.m_reboot;
        remove = dialog.m_remove;
        dontCopy = dialog.m_dontCopy;
        password = dialog.m_password;
        withCameraRoll = dialog.m_restoreCameraRoll;
    } else {
        wxArrayString appNames;
        for (const auto& app : backup->m_apps)
            appNames.push_back(app->m_displayName.empty() ? app->m_bundleId : app->m_displayName);
        CDlgRestoreOption2 dialog(this, backup->m_encrypted, selectedOnly != 0, aboveIos5, appNames, {}, {});
        dialog.NameBackup(BackupNodeLabel(*backup), backup->m_folder);
        // Its index can't be read: it goes whole, checked only as far as its folder shows.
        if (backup->m_contentsRefused)
            dialog.WholeOnly(_("Its contents are encrypted and can't be read here, so they can't be checked further:\n"
                               "only that each of its stored files is a regular file of whole blocks of encrypted data."));
        if (ShowJobDialog(dialog) != wxID_OK) return false;
        reboot = dialog.m_reboot;
        remove = dialog.m_remove;
        dontCopy = dialog.m_dontCopy;
        password = dialog.m_password;
        partial = dialog.m_partial;
        // The marking has to come before the route is planned, since its result is one of the
        // inputs of that plan.
        if (partial) otherSystemFiles = MarkPartialRestore(*backup, dialog.m_selectedContents, dialog.m_selectedApps);
    }

    // The helper looks for backups in the root it knows itself.
    wxString backupRoot = m_backupInfo.m_rootFolder.empty() ? platform::BackupRootFolder() : m_backupInfo.m_rootFolder;
    if (!backupRoot.EndsWith("/")) backupRoot += "/";
    // The route settles the rest of the method: whether a temporary backup is made or the whole
    // backup imported, where that goes, which engine runs and what source it is given.
    RestoreRoute route = PlanRestoreRoute(selectedOnly == 1, partial, otherSystemFiles, builtInEngine, backupFolder,
                                          backupRoot, wxGetApp().m_tempFolder);
    // Emptying the temporary folder must never reach the backup that is restored.
    if ((route.makeTempBackup || route.import) && SameFolder(route.tempFolder, backup->m_folder)) {
        Tell(_("This backup lies in the folder of the temporary backup; please copy it elsewhere first."));
        WipeString(password);
        return false;
    }
    // Works on an empty name or a missing folder too, so the failure paths can call it without
    // knowing how far the preparation got.
    auto dropTemp = [&]() {
        wxLogNull alsoQuiet;
        if (!route.tempFolder.empty() && wxFileName::DirExists(route.tempFolder)) platform::RemoveTree(route.tempFolder);
    };
    // These two kinds place their temporary folder under the backup root. The distinction is used
    // only to name the right parent in the error message.
    const bool inRoot = route.kind == RestoreRouteKind::SelectedEntries || route.kind == RestoreRouteKind::FullHelper;
    const wxString tempParent = inRoot ? backupRoot : wxGetApp().m_tempFolder;
    if (route.makeTempBackup || route.import) {
        // Leftovers of an earlier run go first; otherwise old files would mix with the new
        // temporary backup.
        dropTemp();
        // Missing parents are created as well, and the mode 0700 keeps the copied data readable by
        // its owner only. Success is judged by the folder's existence afterwards.
        wxFileName::Mkdir(route.tempFolder, 0700, wxPATH_MKDIR_FULL);
        if (!wxFileName::DirExists(route.tempFolder)) {
            Tell(_("Can't create temporary folder in:\n") + tempParent);
            WipeString(password);
            return false;
        }
        if (route.makeTempBackup) {
            // The camera roll is passed on only for SelectedEntries. That kind also names its
            // source by RestoreTempName, while other kinds keep the original backup folder as
            // source. The source is assigned only when the temporary backup was made.
            if (CreateTempBackupInfo(this, backup, route.tempFolder, withCameraRoll && route.kind ==
                                                                           RestoreRouteKind::SelectedEntries,
                                     route.kind == RestoreRouteKind::PartialEngine))
                route.source = route.kind == RestoreRouteKind::SelectedEntries ? wxString(RestoreTempName) : backupFolder;
        } else if (CopyBackupFolder(backup, route.tempFolder, _("Importing Backup"),
                                    _("The backup not in iTunes backup folder, we have to import it into iTunes "
                                      "backup folder for restore, please wait..."))) {
            route.source = RestoreTempName;
        }
    }

    // An empty source means that no usable backup came out of the steps above, so no job may
    // start.
    if (route.source.empty()) {
        ui::Ui().MessageBox("Unknown error.", "Assert", wxOK, nullptr);
        dropTemp();
        WipeString(password);
        return false;
    }
    // Tested this late because the dialogs and the copying can take long, and the device may have
    // been unplugged meanwhile.
    if (!IsDeviceConnected(deviceUdid)) {
        Tell(wxString::Format(_("Target device [%s] disconnected.\nPlease click OK button, connect device to computer "
                                "and wait it appeared in device window, then try restore again."),
                              deviceUdid));
        dropTemp();
        WipeString(password);
        return false;
    }

    // System files and settings are part of each restore. Mind the inverted option: dontCopy
    // leaves its flag out. With the defaults (reboot true, remove false, dontCopy true) only
    // RESTORE_FLAG_REBOOT is added.
    int flags = RESTORE_FLAG_SYSTEM_FILES | RESTORE_FLAG_SETTINGS;
    if (reboot) flags |= RESTORE_FLAG_REBOOT;
    if (!dontCopy) flags |= RESTORE_FLAG_COPY_BACKUP;
    if (remove) flags |= RESTORE_FLAG_REMOVE_ITEMS;

    CBackupRestoreThread* thread = CreateJob(
        _("Restore device from computer..."),
        _("Restore selected device from computer, it may take a long time, please wait..."));
    // No job will end later to clean up after itself, so the temporary folder is removed right
    // here.
    if (!thread) {
        dropTemp();
        WipeString(password);
        Tell("Can't create thread!");
        return false;
    }
    // The temporary backup goes when the job has ended.
    m_restoreTempFolder = route.makeTempBackup || route.import ? route.tempFolder : wxString();
    // The fields must be complete before Run, since the thread may start reading them at once.
    thread->m_udid = deviceUdid;
    thread->m_source = route.source;
    thread->m_backupFolder = route.backupFolder;
    thread->m_isBackup = false;
    thread->m_restoreFlags = flags;
    thread->m_password = password;
    thread->m_builtInEngine = route.builtInEngine;
    // The job has its password by now, so this method's own variable is cleared before the thread
    // starts.
    WipeString(password);
    thread->Run();
    return true;
}

// Clearing the name makes a second call do nothing, so it may be called whether or not the job
// used a temporary backup.
void MorvathFrame::RemoveRestoreTempFolder() {
    if (m_restoreTempFolder.empty()) return;
    wxLogNull quiet;
    platform::RemoveTree(m_restoreTempFolder);
    m_restoreTempFolder.clear();
}
