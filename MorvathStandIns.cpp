#include "MorvathStandIns.h"

#include "MorvathFrame.h"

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

bool UpdateChecker(bool /*includeBeta*/, const wxString& /*version*/, bool /*quiet*/) {
    return false;
}
