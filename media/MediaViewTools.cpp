/*
 * Opens, exports, deletes and restores stored files of a backup on behalf of the media views.
 * Opening extracts a private copy and launches it, exporting copies files under free names into a
 * chosen folder, and deleting marks entries before removing them in one pass. No state is kept
 * here: the caller holds the path of its last private copy and passes it back so that it can be
 * deleted. Entries are addressed by position in m_files, which holds only until files leave the
 * backup.
 */
#include "media/MediaViewTools.h"

#include "backup/BackupRecords.h"
#include "backup/CopyFile.h"
#include "backup/Extraction.h"
#include "media/MediaData.h"
#include "platform/AppServices.h"
#include "platform/ShellOpen.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/window.h>

namespace media {

const char* const PlayerDownloadUrl = "https://support.apple.com/downloads/quicktime";

void ShowNoProgramMessage(const wxString& ext) {
    ui::ShowMessage("File type [" + ext + "] haven't associated with any program.\nPlease install QuickTime from:\n" +
                    PlayerDownloadUrl + "\n to play this kind of file.");
}

// All entries are marked before the one removal call, because positions move when files leave the
// backup and later indexes would then name other entries. An index that is not negative must lie
// within m_files.
void RemoveEntryFiles(CBackupDeviceInfo& backup, const std::vector<int64_t>& entries) {
    for (int64_t index : entries)
        if (index >= 0) backup.m_files[size_t(index)]->SetMarkedForRemoval(true);
    backup.RemoveMarkedFiles(nullptr, nullptr, nullptr, nullptr);
}

void RemoveQuietly(const wxString& path) {
    if (path.empty()) return;
    // The result of the deletion is ignored and logging is off, so a copy still held open by its
    // program stays behind without an error message.
    wxLogNull quiet;
    if (wxFileName::FileExists(path)) wxRemoveFile(path);
}

void OpenStoredFile(CBackupDeviceInfo& backup, int64_t index, wxString& previous, const wxString& ext) {
    RemoveQuietly(previous);
    // Cleared before the extraction, so that a failure leaves an empty path and not the name of a
    // deleted file.
    previous.clear();
    const CBackupFileInfo& entry = *backup.m_files[size_t(index)];
    previous = ExtractBackupFile(entry.DataPath(), entry.FileIndexKey(), &backup);
    // The store has said why it could not make the copy; the program is not to blame.
    if (previous.empty()) return;
    if (!platform::OpenFile(previous)) ShowNoProgramMessage(ext);
}

long ExportItemsToFolder(CBackupDeviceInfo& backup, const wxString& folder, const ExportTexts& texts,
                         const std::vector<ExportItem>& items) {
    auto progress = ui::Ui().CreateProgress("Exporting files...", texts.progress, 100, wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                            ui::CancellableTimedProgress);
    ExportFolderSync sync(folder);
    const size_t total = items.size();
    int last = 0;
    long exported = 0;
    std::vector<wxString> taken;
    for (size_t k = 0; k < total; ++k) {
        // With 250 items, row 5 gives 2 and the last row gives 99. An empty list skips the loop,
        // so nothing is divided by zero.
        const int value = int(k * 100 / total);
        // Cancelling is noticed only through Update: without everyRow, 1000 items mean one check
        // in ten rows.
        if ((texts.everyRow || value != last) && progress) {
            last = value;
            if (!progress->Update(value)) return -1;
        }
        const ExportItem& item = items[k];
        if (item.index < 0 || size_t(item.index) >= backup.m_files.size()) continue;
        // A failed copy asks to retry, skip (not counted) or stop the export.
        ExportOutcome outcome = ExportOutcome::Aborted;
        const wxString target = UniqueExportPath(folder, item.name, &taken);
        // A skipped file returns true with another outcome, so the loop goes on without counting
        // it. On false, the files already copied stay in the folder.
        if (!ExportBackupFile(backup, uint64_t(item.index), target, nullptr, 0, 0, true, &outcome)) return -1;
        if (outcome == ExportOutcome::Exported) ++exported;
    }
    sync.Sync();  // before the summary says the files are there
    progress.reset();
    ui::ShowMessage(wxString::Format(texts.summary, exported));
    return exported;
}

void ExportToFolder(wxWindow* view, CBackupDeviceInfo& backup, const ExportTexts& texts,
                    const std::function<std::vector<ExportItem>()>& items) {
    wxString folder = ui::ChooseExportFolder(wxGetTranslation(texts.title), view);
    if (folder.empty()) return;
    if (!folder.EndsWith("/")) folder += "/";
    ExportItemsToFolder(backup, folder, texts, items());
}

void ShowMediaMenu(wxWindow* view, wxMouseEvent& event, const wxString& deleteText, const wxString& exportText) {
    wxMenu menu;
    menu.Append(wxID_SELECTALL, _("Select all"));
    menu.AppendSeparator();
    menu.Append(wxID_DELETE, deleteText);
    menu.AppendSeparator();
    menu.Append(1025, exportText);
    menu.AppendSeparator();
    menu.Append(1002, _("Restore to device"));
    wxWindow* list = dynamic_cast<wxWindow*>(event.GetEventObject());
    // The click is relative to the list but PopupMenu expects the view's coordinates. For a list
    // at (200, 50) in the view, a click at (10, 20) becomes (210, 70).
    const wxPoint at = list ? view->ScreenToClient(list->ClientToScreen(event.GetPosition())) : event.GetPosition();
    view->PopupMenu(&menu, at);
}

void RestoreFoldersToDevice(CBackupDeviceInfo& backup, const std::vector<wxString>& folders) {
    // Flags left from an earlier selection would otherwise be restored along with these folders.
    for (auto& entry : backup.m_files) entry->SetSelected(false);
    for (const wxString& folder : folders) backup.SelectFiles(folder);
    // The main window's workflow chooses the device and restores the selected entries only.
    wxString folder = backup.m_folder;
    wxString udid;
    wxString version;
    wxGetApp().RestoreToDevice(folder, &backup, udid, version, 1);
}

}  // namespace media
