/*
 * Drives the cleaning of a backup from analysis to removal. FindJunkFiles must run first: it keeps
 * the backup, has it analysed and fills the three pages, and OnClean later turns what is checked
 * there into removal marks on the backup's entries. Those marks are the shared state: they are
 * cleared, set by the pages and by the backup itself, and then used up by one removal. If that
 * removal fails they are cleared again, so the entries keep no trace of the attempt.
 */
#include "tools/BackupClean.h"

#include "backup/BackupRecords.h"
#include "backup/TextHelpers.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"
#include "controls/WindowGeometry.h"
#include "tools/JunkFinder.h"
#include "tools/PanelClean.h"
#include "tools/PanelCleanCache.h"

#include <wx/intl.h>
#include <wx/persist/toplevel.h>

namespace {

const char* const kHelpUrl = "https://www.ostrelsoft.com/tolvane/clean-backup.html";

// Opens a progress display with a range of 100 and shows it at 0. The result may be null, so
// callers test it before use.
std::unique_ptr<ui::ProgressReporter> OpenProgress(const wxString& title, const wxString& message) {
    auto progress = ui::Ui().CreateProgress(title, message, 100, nullptr, ui::ProgressOption::HideWhenDone | ui::ProgressOption::Smooth);
    if (progress) progress->Update(0);
    return progress;
}

void Pulse(const std::unique_ptr<ui::ProgressReporter>& progress) {
    if (progress) progress->Pulse();
}

void ClearRemovalMarks(CBackupDeviceInfo& backup) {
    for (auto& entry : backup.m_files) entry->SetMarkedForRemoval(false);
}

}  // namespace

// Called inside the constructor's base initialiser, so the page makers are in place before
// DialogClean's own constructor runs. Installing them in the constructor body would be too late
// for pages built there.
wxWindow* WithCleanPages(wxWindow* parent) {
    CleanPageMakers makers;
    makers.sms = &MakeCleanPage<CPanelCleanSMS>;
    makers.camera = &MakeCleanPage<CPanelCleanCamera>;
    makers.cache = &MakeCleanPage<CPanelCleanCache>;
    SetCleanPageMakers(makers);
    return parent;
}

CBackupClean::CBackupClean(wxWindow* parent)
    : DialogClean(WithCleanPages(parent), wxID_ANY, "Clean Backup", wxDefaultPosition, wxSize(700, 500),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_parent(parent) {
    // The geometry store is set up before the registration, because registering restores the saved
    // size and position at once.
    SetName("BackupCleaner");
    UseWindowGeometryStore();
    wxPersistentRegisterAndRestore(this, "BackupCleaner");
}

CBackupClean::~CBackupClean() {
    // The geometry is saved on the destroy event, sent while the dialog is still whole.
    SendDestroyEvent();
    // Comes after the destroy event, since the geometry saved by that event has to be in the store
    // before it is flushed.
    FlushWindowGeometryStore();
}

wxString CBackupClean::StatusText() const { return m_staticStatus->GetLabel(); }

// The pointer is kept for OnClean but not owned, so the backup must outlive the dialog's use of
// it.
int CBackupClean::FindJunkFiles(CBackupDeviceInfo* backup) {
    m_backup = backup;
    m_iosVersion = backup ? backup->m_iosMajor : 0;
    // A null backup is refused with the same message as an unsupported version.
    if (!backup || !junk::HandlesVersion(m_iosVersion)) {
        ui::ShowMessage(_("This feature only works with backup from iOS 4 ~ iOS 9."));
        return -1;
    }
    auto progress = OpenProgress(_("Analyzing message files..."), _("Analyzing SMS/MMS/iMessage files...\nPlease wait..."));
    // Runs before any page is loaded, as the pages offer what the analysis left unreferenced.
    const junk::Analysis analysis =
        junk::AnalyseBackup(*backup, progress.get(), m_readFunction, m_delAttachmentFunction);
    // The progress is closed before the message box opens, and the pages are not filled.
    if (!analysis.ok) {
        progress.reset();
        ui::Ui().MessageBox(analysis.error, analysis.caption, wxOK, nullptr);
        return -1;
    }
    // Without its database a page can't tell junk from files in use: it lists them unchecked.
    m_panelCleanSMS->SetCheckedByDefault(analysis.smsRead);
    m_panelCleanSMS->LoadFiles(backup, wxEmptyString);
    m_panelCleanCamera->SetCheckedByDefault(analysis.photosRead);
    m_panelCleanCamera->LoadFiles(backup, wxEmptyString);
    m_panelCleanCache->LoadCacheGroups(backup);
    wxString status;
    // A note appears only if its page lists something; with both, a line break joins them.
    if (!analysis.smsRead && m_panelCleanSMS->ListedCount() > 0)
        status += _("The backup holds no message database: its message attachments are listed unchecked.");
    if (!analysis.photosRead && m_panelCleanCamera->ListedCount() > 0)
        status += (status.empty() ? "" : "\n") +
                  _("The backup holds no camera roll database: its camera roll files are listed unchecked.");
    m_staticStatus->SetLabel(status);
    // The new label may need another height, so the dialog is laid out again.
    Layout();
    if (progress) progress->Update(100);
    // With 3 attachments, 2 camera files and 10 temporary files listed the result is 15, checked
    // or not.
    return int(m_panelCleanSMS->ListedCount() + m_panelCleanCamera->ListedCount() + m_panelCleanCache->FileCount());
}

void CBackupClean::OnHelp(wxCommandEvent& /*event*/) { platform::OpenUrl(kHelpUrl); }

void CBackupClean::OnClean(wxCommandEvent& /*event*/) {
    if (!m_backup) return;
    auto progress = OpenProgress(_("Rebuilding backup..."), _("Rebuilding backup...\nPlease wait..."));
    // Only what this dialog shows goes: a mark another operation left behind is not the user's
    // choice here.
    ClearRemovalMarks(*m_backup);
    m_panelCleanSMS->MarkCheckedFiles();
    Pulse(progress);
    m_panelCleanCamera->MarkCheckedFiles();
    Pulse(progress);
    m_panelCleanCache->MarkCheckedGroups();
    Pulse(progress);
    // Has to follow the pages' marks: a folder emptied by this cleaning is known only once its
    // files are marked.
    m_backup->MarkEmptySmsFolders();
    Pulse(progress);
    m_backup->MarkMissingFiles();
    Pulse(progress);
    int32_t folders = 0, files = 0;
    uint64_t bytes = 0;
    if (!m_backup->RemoveMarkedFiles(&folders, &files, &bytes, progress.get())) {
        // The manifest could not be written, so nothing was removed (the store said why): no
        // mark may stay behind for a later removal.
        ClearRemovalMarks(*m_backup);
        progress.reset();
        // Ends as cancelled, so a caller that reloads the backup on wxID_OK does not do so.
        EndModal(wxID_CANCEL);
        return;
    }
    if (progress) progress->Update(100);
    progress.reset();
    // The casts to long match the %ld in the format, whatever type the counters have.
    ui::ShowMessage(wxString::Format(_("%ld file(s) (%s) and %ld folder(s) removed from backup."), long(files),
                                     FormatSize(bytes), long(folders)) +
                    "\n" +
                    _("Now you can select File->Restore from main menu, check 'Remove items from device that will not "
                      "be restored.' option and click Ok button to restore the backup to your device"));
    EndModal(wxID_OK);
}
