// Backup and restore jobs in the main window: the job's progress dialog and its end, and the
// Backup command of the File menu, the device tree's menu and the device summary page.
#include "BackupJobs.h"

#include "BackupTree.h"
#include "DeviceTree.h"
#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "controls/dialogs/DlgBackupOption.h"
#include "controls/dialogs/DlgHtmlMessage.h"
#include "device/BackupRestoreThread.h"
#include "device/CiDevice.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/JobProgress.h"
#include "device/engine/LocalFiles.h"
#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/app.h>

#include <mutex>

namespace {

std::mutex& JobFrameLock() {
    static std::mutex lock;
    return lock;
}
MorvathFrame* g_jobFrame = nullptr;

// Runs on the posting thread: only queues a copy of the event for the window.
void QueueJobEvent(const wxString& text, int value) {
    std::lock_guard<std::mutex> hold(JobFrameLock());
    MorvathFrame* frame = g_jobFrame;
    if (!frame || !frame->m_jobRunning) return;
    wxThreadEvent event(wxEVT_THREAD, BackupJobEventId);
    event.SetString(text);
    event.SetInt(value);
    frame->GetEventHandler()->QueueEvent(event.Clone());
}

const long kJobProgressStyle =
    wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME;

}  // namespace

void SetJobFrame(MorvathFrame* frame) {
    {
        std::lock_guard<std::mutex> hold(JobFrameLock());
        g_jobFrame = frame;
    }
    SetJobProgressSink(frame ? JobProgressSink(&QueueJobEvent) : JobProgressSink());
}

void CreateFolderPath(const wxString& path) {
    wxLogNull quiet;
    for (size_t i = 1; i < path.length(); ++i) {
        if (path[i] != '/') continue;
        const wxString part = path.Left(i);
        if (!wxFileName::DirExists(part)) wxFileName::Mkdir(part, 0777);
    }
    wxFileName::Mkdir(path, 0777);
}

wxString NewBackupFolder(const wxString& chosen, const wxString& udid) {
    wxString parent = chosen;
    if (parent.length() > 1 && parent.EndsWith("/")) parent.RemoveLast();
    return parent + "/" + udid;
}

int MorvathFrame::ShowJobDialog(wxDialog& dialog) { return dialog.ShowModal(); }

void MorvathFrame::OpenJobProgress(const wxString& title, const wxString& message) {
    m_progressDialog = new wxProgressDialog(title, message, 100, this, kJobProgressStyle);
    m_jobRunning = true;
}

CBackupRestoreThread* MorvathFrame::CreateJob(const wxString& title, const wxString& message) {
    OpenJobProgress(title, message);
    auto* thread = new CBackupRestoreThread(this);
    if (thread->Create() == wxTHREAD_NO_ERROR) return thread;
    CloseJobProgress();
    delete thread;
    return nullptr;
}

void MorvathFrame::CloseJobProgress() {
    m_jobRunning = false;
    if (m_progressDialog) {
        m_progressDialog->Destroy();
        m_progressDialog = nullptr;
        wxWakeUpIdle();
    }
}

void MorvathFrame::OnJobProgress(wxThreadEvent& event) {
    const wxString text = event.GetString();
    const int value = event.GetInt();
    if (m_progressDialog && value >= 0) {
        m_progressDialog->Update(value, text);
        // Hidden at 100 (auto-hide); the next progress shows it again.
        if (value < m_progressDialog->GetRange() && !m_progressDialog->IsShown()) m_progressDialog->Show();
        return;
    }
    if (value < 0) {
        CloseJobProgress();
        RemoveRestoreTempFolder();
    }
    if (value < 0 && m_closeAfterJob) {
        // The window was closed meanwhile: the job's end is only cleaned up, then it closes.
        m_closeAfterJob = false;
        if (value == JobBackupFailed) ReportUnfinishedBackup(true);
        m_backupJobFolder.clear();
        CallAfter([this] { Close(true); });
        return;
    }

    auto showHtml = [this](const wxString& title, const wxString& page) {
        CDlgHtmlMessage dialog(this);
        dialog.SetTitle(title);
        dialog.m_htmlWindow->SetPage(page);
        dialog.SetSize(640, 320);
        ShowJobDialog(dialog);
    };
    switch (value) {
    case JobBackupFailed:
    case JobRestoreFailed: {
        const bool backup = value == JobBackupFailed;
        if (!text.StartsWith("<html>")) {
            ui::Ui().MessageBox(
                text + (backup ? _("\nPlease try to backup again later, or backup with iTunes.")
                               : _("\nPlease try to restore again later, or restore with the other restore "
                                   "engine (View->Options->Restore Engine).")),
                "Message", wxOK, this);
        } else {
            showHtml(backup ? _("Backup Error") : _("Restore Error"), text);
        }
        if (backup) ReportUnfinishedBackup();
        break;
    }
    case JobBackupDone: {
        // The tree may hold the folder with a trailing separator.
        auto find = [this](const wxString& folder) {
            const wxTreeItemId node = FindBackupItem(folder);
            return node.IsOk() ? node : FindBackupItem(folder + "/");
        };
        const wxTreeItemId node = find(text);
        // The backup's result comes first; why the new backup can't be shown, if it can't, is
        // told in the same box.
        wxString failure;
        auto completed = [this, &failure] {
            ui::Ui().MessageBox(failure.empty() ? wxString("Backup completed.") : "Backup completed.\n\n" + failure,
                                "Message", wxOK, this);
        };
        if (node.IsOk()) {
            ReloadBackupNode(node, false, &failure);
            const wxTreeItemId reloaded = find(text);
            if (reloaded.IsOk() && m_currentBackup) m_backupTree->SetItemText(reloaded, BackupNodeLabel(*m_currentBackup));
            completed();
            break;
        }
        // A backup the tree doesn't hold is read before it is offered: one that can't be read is
        // not offered, and the one box says why.
        std::unique_ptr<CBackupDeviceInfo> record = ReadBackup(text, false, &failure);
        if (!record) {
            completed();
        } else if (ui::Ui().MessageBox("Backup completed, do you want load it into Tolvane?", "Back Up", wxYES_NO,
                                       this) == wxYES &&
                   !find(text).IsOk()) {  // a refresh while the question was up may have listed it
            ShowReadBackup(std::move(record), wxTreeItemId());
        }
        // The reload or load wrote a device's summary page again (BackupListChanged); the side
        // the user looks at stays.
        break;
    }
    case JobRestoreDone:
        ui::Ui().MessageBox("Restore completed.", "Message", wxOK, this);
        break;
    case JobHelperError:
        showHtml(_("Restore Error"), text);
        break;
    default:
        break;
    }
}

void MorvathFrame::ReportUnfinishedBackup(bool closing) {
    const wxString folder = m_backupJobFolder;
    m_backupJobFolder.clear();
    const std::string path = folder.utf8_string();
    if (folder.empty() || !wxFileName::DirExists(folder)) return;
    if (m_backupJobIsFirst) {
        uint64_t files = 0, bytes = 0;
        platform::MeasureTreeNoFollow(path, files, bytes);
        // A folder the failed run left empty goes without a question.
        if (files == 0 || closing) {
            mb2_remove_tree(path.c_str());
            return;
        }
        const wxString question = wxString::Format(
            _("The backup was not finished. What it stored so far, %s in %llu files, is still in:\n%s\n\n"
              "It is not a backup that can be restored. Do you want to remove it?"),
            FormatSize(bytes), static_cast<unsigned long long>(files), folder);
        if (ui::Ui().MessageBox(question, "Back Up", wxYES_NO, this) != wxYES) return;
        if (mb2_remove_tree(path.c_str()) != 0 && wxFileName::DirExists(folder))
            ui::Ui().MessageBox(wxString::Format(_("Could not remove all of:\n%s"), folder), "Message", wxOK, this);
        return;
    }
    if (!mb2_backup_marked_unfinished(path)) return;  // the run put the folder back as it was
    if (closing) return;                              // its mark says it all at the next start
    // The tree's record describes the files as they were: it is loaded again as they are now,
    // without the loader's own notice (and the raw Status.plist it quotes), and why it no longer
    // loads, if it doesn't, goes into the one box that tells the user.
    wxString failure;
    wxTreeItemId node = FindBackupItem(folder);
    if (!node.IsOk()) node = FindBackupItem(folder + "/");
    if (node.IsOk()) ReloadBackupNode(node, false, &failure);
    const wxString notice = wxString::Format(_("The backup in:\n%s\nwas not finished. Part of it is new and part of "
                                               "it is from the backup before, so it is marked as incomplete until a "
                                               "backup of this device into it succeeds."),
                                             folder);
    ui::Ui().MessageBox(failure.empty() ? notice : notice + "\n\n" + failure, "Message", wxOK, this);
}

void MorvathFrame::OnBackup(wxCommandEvent& /*event*/) {
    if (!m_panelDeviceSide->IsShown()) return;
    const CMyDevTreeData* data = DeviceTreeData(DeviceNodeOf(m_deviceTree->GetSelection()));
    if (!data || !data->m_device) return;
    BackupDevice(wxString::FromUTF8(data->m_device->m_udid));
}

bool MorvathFrame::BackupDevice(const wxString& udid) {
    CDlgBackupOption dialog(this);
    if (ShowJobDialog(dialog) != wxID_OK) return false;
    wxString folder = dialog.m_folder;
    if (folder.length() > 1 && folder.EndsWith("/")) folder.RemoveLast();
    CreateFolderPath(folder);
    if (!wxFileName::DirExists(folder)) {
        ui::Ui().MessageBox(_("Folder does not exists and can't be create, please select an exist folder."), "Message",
                            wxOK, this);
        return false;
    }
    if (!wxFileName::IsDirWritable(folder)) {
        ui::Ui().MessageBox(_("Have no write permission on this folder, please select another one."), "Message", wxOK,
                            this);
        return false;
    }
    return DoBackup(udid, folder);
}

bool MorvathFrame::DoBackup(const wxString& udid, const wxString& folder) {
    CBackupRestoreThread* thread = CreateJob(
        _("Backup device to computer..."), _("Backup selected device to computer, it may take a long time, please wait..."));
    if (!thread) {
        wxLogError("Can't create thread!");
        return false;
    }
    thread->m_udid = udid;
    thread->m_source = folder;
    thread->m_backupFolder = NewBackupFolder(folder, udid);
    m_backupJobFolder = thread->m_backupFolder;
    // Only a folder that held nothing is offered for removal when the backup fails.
    m_backupJobIsFirst = !wxFileName::Exists(m_backupJobFolder, wxFILE_EXISTS_NO_FOLLOW | wxFILE_EXISTS_ANY) ||
                         (wxFileName::DirExists(m_backupJobFolder) && wxDir(m_backupJobFolder).IsOpened() &&
                          !wxDir(m_backupJobFolder).HasFiles() && !wxDir(m_backupJobFolder).HasSubDirs());
    thread->m_isBackup = true;
    thread->m_restoreFlags = 0;
    thread->Run();
    return true;
}
