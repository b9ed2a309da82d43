#pragma once
// Stands in for the main window's restore workflow: installed for its lifetime, it records each
// call with the backup entries selected at that moment, and answers with result.

#include "platform/AppServices.h"

#include <wx/string.h>

#include <vector>

class CBackupDeviceInfo;

namespace testing_support {

class RecordingRestore {
public:
    struct Call {
        wxString backupFolder;
        CBackupDeviceInfo* backup;
        wxString deviceUdid;
        wxString deviceVersion;
        int mode;
        std::vector<wxString> selected;  // keys of the selected entries, in list order
    };

    RecordingRestore();
    ~RecordingRestore();
    RecordingRestore(const RecordingRestore&) = delete;
    RecordingRestore& operator=(const RecordingRestore&) = delete;

    std::vector<Call> calls;
    bool result = true;

private:
    AppServices::RestoreWorkflow m_previous;
};

// Keys of the selected entries of backup, in list order.
std::vector<wxString> SelectedEntryKeys(const CBackupDeviceInfo& backup);

}  // namespace testing_support
