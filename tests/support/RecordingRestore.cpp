/*
 * Replaces the application's m_restoreToDevice callback with one that logs its arguments and
 * returns result, then puts the earlier one back. The callback holds this, so recorders that
 * overlap must be destroyed in reverse order.
 */
#include "tests/support/RecordingRestore.h"

#include "backup/BackupRecords.h"

namespace testing_support {

RecordingRestore::RecordingRestore() : m_previous(wxGetApp().m_restoreToDevice) {
    wxGetApp().m_restoreToDevice = [this](wxString& folder, CBackupDeviceInfo* backup, wxString& udid,
                                          wxString& version, int mode) {
        // The selected keys are copied now because the selection may change after the call; a null
        // backup gives an empty list.
        calls.push_back({folder, backup, udid, version, mode,
                         backup ? SelectedEntryKeys(*backup) : std::vector<wxString>()});
        return result;
    };
}

RecordingRestore::~RecordingRestore() { wxGetApp().m_restoreToDevice = m_previous; }

std::vector<wxString> SelectedEntryKeys(const CBackupDeviceInfo& backup) {
    std::vector<wxString> keys;
    for (const auto& entry : backup.m_files)
        if (entry->Selected()) keys.push_back(entry->FileIndexKey());
    return keys;
}

}  // namespace testing_support
