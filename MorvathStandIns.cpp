#include "MorvathStandIns.h"

#include "MorvathFrame.h"
#include "backup/BackupRecords.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

namespace {
// Guards the owner pointer between the thread's end and the frame's destruction.
wxCriticalSection& OwnerLock() {
    static wxCriticalSection lock;
    return lock;
}
}  // namespace

CiPhoneDetectThread::CiPhoneDetectThread(MorvathFrame* owner)
    : wxThread(wxTHREAD_DETACHED), m_owner(owner) {}

CiPhoneDetectThread::~CiPhoneDetectThread() {
    wxCriticalSectionLocker lock(OwnerLock());
    if (m_owner && m_owner->m_detectThread == this) m_owner->m_detectThread = nullptr;
}

void CiPhoneDetectThread::ForgetOwner() {
    wxCriticalSectionLocker lock(OwnerLock());
    m_owner = nullptr;
}

wxThread::ExitCode CiPhoneDetectThread::Entry() {
    while (!TestDestroy()) wxMilliSleep(50);
    return nullptr;
}

bool StopITunesHelper(wxString& /*helperPath*/) { return false; }

bool LoadIpaAppInfo(const wxString& /*appDir*/, ui::ProgressReporter* /*progress*/) {
    return false;
}

bool UpdateChecker(bool /*includeBeta*/, const wxString& /*version*/, bool /*quiet*/) {
    return false;
}

int CBackupClean::FindJunkFiles(CBackupDeviceInfo* backup) {
    if (!backup || backup->m_iosMajor < 4 || backup->m_iosMajor > 9) {
        ui::ShowMessage(_("This feature only works with backup from iOS 4 ~ iOS 9."));
        return -1;
    }
    return 0;
}
