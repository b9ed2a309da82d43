#pragma once
// Noticing devices being plugged in and out: the detection thread subscribes to the device
// library's events, whose own event thread runs OnDeviceEvent; that keeps ConnectedDevices,
// makes and frees each device's session and tells the main window with DeviceChangeEvent (257
// attached, 259 detached). A detached entry is freed only after the user-interface thread has
// acknowledged the 259 (AcknowledgeDeviceDetach), and the wait for that is bounded.

#include "device/ConnectedDevices.h"

#include <libimobiledevice/libimobiledevice.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <functional>

class wxWindow;

class CiPhoneDetectThread : public wxThread {
public:
    // owner: the main window; slot: where the window keeps its pointer to the thread, cleared
    // as the thread ends (unless the window let go first, ForgetOwner).
    CiPhoneDetectThread(wxWindow* owner, CiPhoneDetectThread** slot);
    ~CiPhoneDetectThread() override;
    // Called with the owner lock held (StopDetectThread).
    void ForgetOwner();

    wxWindow* m_owner;
    bool m_subscribed = false;

protected:
    ExitCode Entry() override;
    void OnExit() override {}

private:
    CiPhoneDetectThread** m_slot;
};

// Asks the detection thread held in slot to end and waits for it, at most timeoutMs; after that
// the thread no longer refers to the slot. The program's thread ends with the process; a main
// window that goes earlier (tests) ends it this way.
void StopDetectThread(CiPhoneDetectThread** slot, int timeoutMs);

// The device library's event callback (its own thread, one event at a time).
void OnDeviceEvent(const idevice_event_t* event, void* userData);
// List maintenance, given a UDID.
void AddDevice(const char* udid);
void RemoveDevice(const char* udid);
// The attach and detach sequences of one entry.
void OnDeviceAttached(DeviceEntry* entry, const char* udid);
void OnDeviceDetached(DeviceEntry* entry);

// The user-interface thread has handled the 259 of entry and holds no pointer to it, its session
// or its apps any more. The entry is freed then (by the detection side, or here when the
// detection side stopped waiting).
void AcknowledgeDeviceDetach(DeviceEntry* entry);
// How long a detach waits for the acknowledgement (default 10 s); after that the entry is left to
// the acknowledgement to free, so a main window that never answers doesn't hold the device
// library's event thread.
void SetDetachAckTimeout(int milliseconds);
// Frees an entry with its session and app records.
void FreeDeviceEntry(DeviceEntry* entry);
// Tests: called with each entry as it is freed.
void SetDeviceEntryFreedHook(std::function<void(DeviceEntry*)> hook);

// Finds and ends the desktop iTunes helper ("iTunesHelper.exe"); true when one was ended, its
// program's path then in helperPath.
bool StopITunesHelper(wxString& helperPath);
bool KillIfITunesHelper(unsigned long processId, wxString& helperPath);
