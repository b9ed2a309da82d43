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

void CiPhoneDetectThread::ForgetOwner() { m_owner = nullptr; }

wxThread::ExitCode CiPhoneDetectThread::Entry() {
    while (!TestDestroy()) wxMilliSleep(50);
    return nullptr;
}

void StopDetectThread(MorvathFrame* owner, int timeoutMs) {
    {
        wxCriticalSectionLocker lock(OwnerLock());
        if (!owner->m_detectThread) return;
        owner->m_detectThread->Delete();
    }
    // The thread clears the owner's pointer as it ends.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        {
            wxCriticalSectionLocker lock(OwnerLock());
            if (!owner->m_detectThread) return;
        }
        wxMilliSleep(10);
    }
    wxCriticalSectionLocker lock(OwnerLock());
    if (owner->m_detectThread) owner->m_detectThread->ForgetOwner();
}

bool StopITunesHelper(wxString& /*helperPath*/) { return false; }

bool LoadIpaAppInfo(const wxString& /*appDir*/, ui::ProgressReporter* /*progress*/) {
    return false;
}

int CBackupClean::FindJunkFiles(CBackupDeviceInfo* backup) {
    if (!backup || backup->m_iosMajor < 4 || backup->m_iosMajor > 9) {
        ui::ShowMessage(_("This feature only works with backup from iOS 4 ~ iOS 9."));
        return -1;
    }
    return 0;
}
