#include "tools/MessageImport.h"

#include "backup/BackupInfo.h"
#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/Extraction.h"
#include "backup/TextHelpers.h"
#include "platform/AppServices.h"
#include "platform/UserInterface.h"
#include "tools/JunkFinder.h"
#include "tools/MessageSelectDialog.h"
#include "tools/SmsDb.h"
#include "views/MessageView.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {

// A candidate source as the user sees it: the backup's name and date.
wxString SourceLine(const CBackupDeviceInfo& backup) {
    wxString line = backup.m_displayName + " (";
    if (backup.m_lastBackupDate.IsValid()) line += backup.m_lastBackupDate.Format(DateTimeFormat);
    return line + ")";
}

// The most a merge from source may add to the target's sms.db: its rows, indexes and the re-sort's
// moves stay within twice the source's own file, with room to spare for a small one.
uint64_t FileBytes(const wxString& path) {
    const wxULongLong size = wxFileExists(path) ? wxFileName::GetSize(path) : wxULongLong(0);
    return size == wxInvalidSize ? 0 : size.GetValue();
}

// What the merge may add to the target's file: the source's rows with their indexes, and the
// re-sort's new copy of the whole message table beside the old one until it commits.
uint64_t MergeGrowthBytes(const CBackupDeviceInfo& source, const wxString& targetCopy) {
    uint64_t bytes = 0;
    const int64_t entry = source.FindEntry(junk::kSmsDbKey);
    if (entry >= 0 && size_t(entry) < source.m_files.size()) bytes = FileBytes(source.m_files[size_t(entry)]->DataPath());
    const uint64_t target = FileBytes(targetCopy) + FileBytes(targetCopy + "-wal");
    return 3 * bytes + target + (uint64_t(64) << 20);
}

void ShowDatabaseError(const wxSQLite3Exception& e) {
    ui::Ui().MessageBox(QuoteOutsideText(e.GetMessage()), _("Database Error"), wxOK | wxCENTRE, nullptr);
}

}  // namespace

void ImportMessagesFromOtherBackup(CMessageView& view) {
    if (view.m_backup && !CheckBackupWritable(*view.m_backup)) return;
    // The merge writes the tables of iOS 6 and later; an older sms.db has none of them.
    if (view.m_backup && view.m_iosVersion < 6) {
        ui::ShowMessage(wxString::Format(_("Messages can be imported only into a backup of iOS 6 or later; this "
                                           "backup is of iOS %d."),
                                         int(view.m_iosVersion)));
        return;
    }
    view.SaveChanges();
    std::vector<CBackupDeviceInfo*> candidates;
    if (CBackupInfo* list = wxGetApp().m_backupList)
        for (const auto& backup : list->m_backups)
            if (backup.get() != view.m_backup) candidates.push_back(backup.get());
    if (!view.m_backup || candidates.empty()) {
        ui::ShowMessage("No other backup found.");
        return;
    }
    CBackupDeviceInfo* sourceBackup = candidates.front();
    if (candidates.size() > 1) {
        wxArrayString lines;
        for (CBackupDeviceInfo* backup : candidates) lines.Add(SourceLine(*backup));
        int chosen = 0;
        if (!ui::Ui().ChooseOne(_("Please select the backup that you want to import messages from:"),
                                _("Import messages from backup"), lines, wxTheApp->GetTopWindow(), chosen) ||
            chosen < 0 || size_t(chosen) >= candidates.size())
            return;
        sourceBackup = candidates[size_t(chosen)];
    }

    CSMSDb source;
    {
        const auto busy = ui::Ui().ShowBusy(_("Loading messages from source backup, please wait..."));
        const int32_t loaded = source.Load(sourceBackup, nullptr);
        source.ReleaseDatabase();
        if (loaded < 0) return;  // told already
    }
    // A quit asked meanwhile stops the import before anything is written.
    if (ui::Quitting()) return;
    CMessageSelectDialog dialog(&view, &source);
    if (RunMessageSelectDialog(dialog) != wxID_OK) return;

    CSMSDb target;
    int32_t inserted = 0;
    int32_t attachments = 0;
    {
        // The file's own triggers run during the insert and the re-sort: what they would mark of
        // this backup's attachments is not the user's delete.
        struct DropMarks {
            DbDelAttachmentFunction& marks;
            ~DropMarks() { marks.DropPendingMarks(); }
        } dropMarks{view.m_delAttachmentFunction};
        {
            const auto busy = ui::Ui().ShowBusy(_("Loading messages from target backup, please wait..."));
            try {
                view.OpenSmsDatabase();
            } catch (const wxSQLite3Exception& e) {
                ShowDatabaseError(e);
                return;
            }
            // The file's triggers run inside the merge's writes: they may add no more than the
            // merge itself could, rather than whatever fits in the time budget.
            LimitDatabaseGrowth(DeviceDatabaseHandle(view.m_db), MergeGrowthBytes(*sourceBackup, view.m_tempPath));
            source.RemoveUnchecked();
            if (target.Load(view.m_backup, &view.m_db) < 0) return;
        }
        if (ui::Quitting()) return;
        {
            const auto busy = ui::Ui().ShowBusy(_("Merging messages from source backup to target backup, please wait..."));
            if (target.Merge(source) > 0) inserted = target.InsertNew();
            // A failed insert is rolled back and told: nothing of it, and no file, goes in.
            if (inserted < 0) return;
            if (inserted > 0) {
                target.ResortMessages();
                view.m_modified = true;
                // The messages reach the backup first; a copy that can't be written back keeps
                // the attachments out too.
                if (!view.SaveChanges()) return;
            }
        }
    }
    if (inserted > 0) {
        const auto busy =
            ui::Ui().ShowBusy(_("Importing attachments from source backup to target backup, please wait..."));
        attachments = target.CopyAttachments();
    }
    if (inserted > 0) {
        ui::ShowMessage(wxString::Format(
            "%ld message(s) and %ld attachments merged to this backup.\nNow you can do a full restore with 'Remove "
            "items from device that will not be restored.' option checked to restore it to your device.",
            long(inserted), long(attachments)));
    } else {
        bool reordered = false;
        try {
            view.OpenSmsDatabase();
            reordered = target.ResortMessages();
        } catch (const wxSQLite3Exception& e) {
            ShowDatabaseError(e);
        }
        view.m_delAttachmentFunction.DropPendingMarks();
        if (!reordered) {
            ui::ShowMessage("No message merged.");
            return;
        }
        view.m_modified = true;
        view.SaveChanges();
        ui::ShowMessage("No message merged, but messages re-ordered.\nYou can do a full restore with 'Remove items "
                        "from device that will not be restored.' option checked to restore it to your device.");
    }
    view.ReloadRows(view.m_searchCtrl->GetValue());
}
