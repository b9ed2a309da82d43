// The main window's enabling rules, the Options and Online Help commands, and the switch between
// the pages of the backup side.
#include "BackupTree.h"
#include "DeviceTree.h"
#include "MorvathApp.h"
#include "MorvathFrame.h"
#include "controls/dialogs/DlgViewOption.h"
#include "device/browsers/CrashReporter.h"
#include "device/browsers/FileExplorer.h"
#include "device/panels/AppList.h"
#include "editors/SysBrowser.h"
#include "media/MediaBrowser.h"
#include "platform/ShellOpen.h"
#include "views/InfoBrowser.h"

#include <wx/utils.h>

// The menu flag counts as focus too, so the commands that depend on the tree stay enabled while it
// is set, even if FindFocus() reports another window or none.
bool MorvathFrame::BackupTreeHasFocus() const {
    return m_backupTreeMenuShown || wxWindow::FindFocus() == m_backupTree;
}

void MorvathFrame::OnUpdateDuplicate(wxUpdateUIEvent& event) {
    // Any node of the backup tree will do here, unlike in OnUpdateClean, which also looks at the
    // node type.
    event.Enable(m_currentBackup && m_panelBackupSide->IsShown() && BackupTreeHasFocus());
}

void MorvathFrame::OnUpdateClean(wxUpdateUIEvent& event) {
    // Clean and Delete act on whole backups, so they are enabled on backup nodes alone.
    const CMyBakTreeData* data = SelectedBackupData();
    // data is tested before its node type is read, since it can be null.
    event.Enable(m_currentBackup && m_panelBackupSide->IsShown() && BackupTreeHasFocus() &&
                 m_backupTree->IsShown() && data && data->m_nodeType == BackupNode);
}

void MorvathFrame::OnUpdateDelete(wxUpdateUIEvent& event) { OnUpdateClean(event); }

// There are two ways to enable this: the backup tree has the focus and a backup is current, or the
// device side is shown with a device node selected. A hidden m_panelBackups pane rules out both.
void MorvathFrame::OnUpdateRestore(wxUpdateUIEvent& event) {
    if (!m_mgr.GetPane("m_panelBackups").IsShown()) {
        event.Enable(false);
        return;
    }
    if (m_currentBackup && m_panelBackupSide->IsShown() && BackupTreeHasFocus()) {
        event.Enable(true);
        return;
    }
    const wxTreeItemId selected = m_deviceTree->GetSelection();
    // A device node is a direct child of m_devicesRoot; apps and tools lie deeper and do not
    // count. IsOk() comes before GetItemParent, which needs a valid item.
    event.Enable(m_panelDeviceSide->IsShown() && selected.IsOk() && selected != m_devicesRoot &&
                 m_deviceTree->GetItemParent(selected) == m_devicesRoot);
}

void MorvathFrame::OnUpdateBackup(wxUpdateUIEvent& event) { OnUpdateRestore(event); }

void MorvathFrame::OnUpdateEject(wxUpdateUIEvent& event) {
    // From an app or file node up to its device node, never above a child of the root.
    const CMyDevTreeData* data =
        m_panelDeviceSide->IsShown() ? DeviceTreeData(DeviceNodeOf(m_deviceTree->GetSelection())) : nullptr;
    event.Enable(data && data->m_device);
}

// Skip() passes the event on, so this handler sets no state of its own.
void MorvathFrame::OnUpdateAddBookmark(wxUpdateUIEvent& event) { event.Skip(); }

void MorvathFrame::OnOptions(wxCommandEvent& /*event*/) {
    auto* dialog = new CDlgViewOption(this);
    if (dialog->ShowModal() == wxID_OK) InitAfterShow();
    // Windows are released with Destroy(), not delete, so that events still pending for the dialog
    // can be dealt with first.
    dialog->Destroy();
}

void MorvathFrame::OnOnlineHelp(wxCommandEvent& /*event*/) {
    wxBusyCursor busy;
    platform::OpenUrl(m_onlineHelpUrl);
}

// Makes page the one visible page of the backup side. With bringSideForward false, the pages
// change but it stays as it was whether the backup or the device side is shown. page should be one
// of the four listed below, as those are the ones hidden in its favour.
void MorvathFrame::ShowBackupPage(wxWindow* page, bool bringSideForward) {
    if (bringSideForward) {
        m_panelDeviceSide->Hide();
        m_panelBackupSide->Show();
    }
    wxWindow* const pages[] = {m_panelBackupSummary, m_sysBrowser, m_infoBrowser, m_mediaBrowser};
    for (wxWindow* other : pages)
        if (other != page) other->Hide();
    page->Show();
    // The layout follows the hiding and showing, because sizers give space to shown windows alone.
    m_panelBackupSide->Layout();
    m_mgr.Update();
}

void MorvathFrame::ClearPageStatus() {
    // Field 1 is the second one, so the bar needs at least two fields.
    if (GetStatusBar() && GetStatusBar()->GetFieldsCount() > 1) SetStatusText(ProgramVersion, 1);
}

// Writes the program version first, so a page with nothing to report leaves that rather than the
// text of the page before it. Only the side that is shown is asked.
void MorvathFrame::ShowPageStatus() {
    ClearPageStatus();
    if (m_panelBackupSide->IsShown()) {
        if (m_sysBrowser->IsShown() && m_sysBrowser->m_backup) m_sysBrowser->ShowSelectionStatus();
        if (m_mediaBrowser->IsShown()) m_mediaBrowser->ShowPageStatus();
    } else if (m_panelDeviceSide->IsShown()) {
        // Their timers write the selection's text.
        if (m_fileExplorer->IsShown()) m_fileExplorer->m_selectionChanged = true;
        if (m_crashReporter->IsShown()) m_crashReporter->m_selectionChanged = true;
        if (m_appList->IsShown()) m_appList->ShowSelectionStatus();
    }
}

void MorvathFrame::ShowInfoBrowser(CBackupDeviceInfo* backup) {
    // The browser gets its backup before it is shown, so the page does not come up with the
    // contents of another one.
    m_infoBrowser->SetBackup(backup);
    ShowBackupPage(m_infoBrowser, true);
}

void MorvathFrame::ShowMediaBrowser(CBackupDeviceInfo* backup) {
    m_mediaBrowser->SetBackup(backup);
    ShowBackupPage(m_mediaBrowser, true);
}
