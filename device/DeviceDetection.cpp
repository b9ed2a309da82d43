/*
 * Keeps ConnectedDevices in step with the devices plugged in and settles which thread frees each
 * entry. An attach builds an entry, lists it and posts an event to the window. A detach takes the
 * entry off the list, posts another event and waits for AcknowledgeDeviceDetach, with g_detaching
 * recording how far that has come. The detection thread only subscribes, sleeps until told to
 * stop, then unsubscribes and frees what is left. DeviceListLock guards the list, g_detachLock the
 * detach states and OwnerLock the window's pointer to the thread.
 */
#include "device/DeviceDetection.h"

#include "device/records/DeviceRecords.h"
#include "device/CiDevice.h"
#include "device/engine/DeviceUdid.h"
#include "platform/AppServices.h"
#include "platform/Processes.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/utils.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Guards the window's pointer to the thread between the thread's end and the window's end.
wxCriticalSection& OwnerLock() {
    static wxCriticalSection lock;
    return lock;
}

// The acknowledgement of detach events.
enum class DetachState { Waiting, Acknowledged, Abandoned };
std::mutex g_detachLock;
std::condition_variable g_detachAnswered;
// An entry is in here from just before its detach event is posted until one side takes it out to
// free it.
std::map<DeviceEntry*, DetachState> g_detaching;
int g_detachTimeoutMs = 10000;
std::function<void(DeviceEntry*)> g_freedHook;

}  // namespace

void FreeDeviceEntry(DeviceEntry* entry) {
    if (!entry) return;
    // The hook runs first, while the entry and what it points to are still whole.
    if (g_freedHook) g_freedHook(entry);
    delete entry->m_apps;  // frees its records
    delete entry->m_device;
    delete entry;
}

void SetDeviceEntryFreedHook(std::function<void(DeviceEntry*)> hook) { g_freedHook = std::move(hook); }

void SetDetachAckTimeout(int milliseconds) { g_detachTimeoutMs = milliseconds; }

void AcknowledgeDeviceDetach(DeviceEntry* entry) {
    std::unique_lock<std::mutex> lock(g_detachLock);
    const auto found = g_detaching.find(entry);
    // Nothing is pending for this pointer. It may have been freed already, so it is not
    // dereferenced.
    if (found == g_detaching.end()) return;
    if (found->second == DetachState::Abandoned) {
        g_detaching.erase(found);
        // The entry is out of the map, so no other path here can free it, and the lock is let go
        // before the hook and the destructors run.
        lock.unlock();
        FreeDeviceEntry(entry);
        return;
    }
    // From here on the waiting OnDeviceDetached owns the entry and may free it as soon as the lock
    // is released.
    found->second = DetachState::Acknowledged;
    g_detachAnswered.notify_all();
}

// ---- the thread ----

CiPhoneDetectThread::CiPhoneDetectThread(wxWindow* owner, CiPhoneDetectThread** slot)
    : wxThread(wxTHREAD_DETACHED), m_owner(owner), m_slot(slot) {}

CiPhoneDetectThread::~CiPhoneDetectThread() {
    if (m_subscribed) idevice_event_unsubscribe();
    wxCriticalSectionLocker lock(OwnerLock());
    // A detached wxThread deletes itself after Entry returns, which leads here. The comparison
    // leaves the slot alone when it already holds another thread.
    if (m_slot && *m_slot == this) *m_slot = nullptr;
}

void CiPhoneDetectThread::ForgetOwner() {
    // With a null slot the destructor no longer writes into the window, which may be gone by then.
    m_slot = nullptr;
    m_owner = nullptr;
}

wxThread::ExitCode CiPhoneDetectThread::Entry() {
    if (idevice_event_subscribe(OnDeviceEvent, nullptr) == IDEVICE_E_SUCCESS) {
        m_subscribed = true;
        while (!TestDestroy()) wxMilliSleep(50);
        // No callback may run while the entries are freed below.
        idevice_event_unsubscribe();
        m_subscribed = false;
    } else {
        ui::MessageBoxFromAnyThread(_("Cannot subscribe to mobile device service."), "Message", wxOK);
    }
    // The pointers are collected under the lock and freed after it, so DeviceListLock is not held
    // while the destructors run.
    std::vector<DeviceEntry*> entries;
    {
        wxCriticalSectionLocker lock(DeviceListLock);
        if (ConnectedDevices) {
            for (int32_t i = 0; i < ConnectedDevices->m_count; ++i)
                entries.push_back(static_cast<DeviceEntry*>(ConnectedDevices->Get(i)));
            while (ConnectedDevices->m_count > 0) ConnectedDevices->RemoveAt(ConnectedDevices->m_count - 1);
        }
    }
    for (DeviceEntry* entry : entries) FreeDeviceEntry(entry);
    // Entries whose acknowledgement never came: the window that would have sent it is gone.
    std::vector<DeviceEntry*> abandoned;
    {
        std::lock_guard<std::mutex> lock(g_detachLock);
        for (auto it = g_detaching.begin(); it != g_detaching.end();) {
            // Only abandoned entries are taken: in the other two states the entry still belongs to
            // an OnDeviceDetached that has not finished.
            if (it->second == DetachState::Abandoned) {
                abandoned.push_back(it->first);
                it = g_detaching.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (DeviceEntry* entry : abandoned) FreeDeviceEntry(entry);
    return nullptr;
}

void StopDetectThread(CiPhoneDetectThread** slot, int timeoutMs) {
    {
        // The destructor needs the same lock to clear the slot, so while it is held here a
        // non-null slot points to a thread object that still exists.
        wxCriticalSectionLocker lock(OwnerLock());
        if (!*slot) return;
        (*slot)->Delete();
    }
    // The thread clears the slot as it ends.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        {
            // Taken anew in each round and released before the sleep, because the destructor needs
            // it to clear the slot. With timeoutMs 25 the rounds start at 0, 10 and 20, so the
            // wait is about 30 ms.
            wxCriticalSectionLocker lock(OwnerLock());
            if (!*slot) return;
        }
        wxMilliSleep(10);
    }
    wxCriticalSectionLocker lock(OwnerLock());
    if (*slot) (*slot)->ForgetOwner();
}

// ---- events ----

void OnDeviceEvent(const idevice_event_t* event, void* /*userData*/) {
    if (!event || !event->udid) return;
    if (event->event == IDEVICE_DEVICE_ADD) {
        wxMilliSleep(10);
        AddDevice(event->udid);
    } else if (event->event == IDEVICE_DEVICE_REMOVE) {
        wxMilliSleep(10);
        RemoveDevice(event->udid);
    }
}

namespace {
// The listed entry of a UDID, or null; DeviceListLock must be held.
int32_t FindEntry(const char* udid) {
    // The result is an index, with -1 for no match. It holds only as long as the lock does, since
    // a removal shifts the entries.
    if (!ConnectedDevices) return -1;
    for (int32_t i = 0; i < ConnectedDevices->m_count; ++i) {
        const auto* entry = static_cast<const DeviceEntry*>(ConnectedDevices->Get(i));
        if (entry && std::strcmp(entry->m_udid, udid) == 0) return i;
    }
    return -1;
}
}  // namespace

void AddDevice(const char* udid) {
    {
        // A UDID that is listed already is ignored. The lock is not kept for the attach, which can
        // take long and ask questions; the check is not repeated later, so this relies on events
        // coming one at a time.
        wxCriticalSectionLocker lock(DeviceListLock);
        if (FindEntry(udid) >= 0) return;
    }
    auto* entry = new DeviceEntry{};
    OnDeviceAttached(entry, udid);
}

void OnDeviceAttached(DeviceEntry* entry, const char* udid) {
    // snprintf cuts a UDID that does not fit, and the cut form might still pass IsUsableUdid. That
    // is why the length of the original is compared as well.
    std::snprintf(entry->m_udid, sizeof entry->m_udid, "%s", udid);
    // A UDID of another form ("../..") would become a folder name: such a device is listed for
    // the window to tell about, and nothing is done with it.
    entry->m_udidUsable = IsUsableUdid(entry->m_udid) && std::strlen(udid) < sizeof entry->m_udid;
    // exchange(false) lets a single device take the start-up connect. The usable test stands first
    // so that an unusable device does not use up the flag.
    if (entry->m_udidUsable && StartupConnectFlag.exchange(false)) {
        entry->m_device = new CiDevice;
        while (!entry->m_device->Connect(entry->m_udid)) {
            const wxString question = entry->m_device->ErrorText() + _("\nDo you want to retry?");
            const bool retry = ui::MessageBoxFromAnyThread(question, _("Error"), wxYES_NO) == wxYES;
            if (retry && !CiDevice::IsAttached(entry->m_udid))
                ui::MessageBoxFromAnyThread(_("The device was disconnected."), _("Error"), wxOK);
            if (!retry || !CiDevice::IsAttached(entry->m_udid)) {
                // The entry is not listed and no event was posted, so it can be freed without an
                // acknowledgement.
                FreeDeviceEntry(entry);
                return;
            }
        }
        entry->m_apps = new DeviceAppList;
        entry->m_device->LoadApps(entry->m_apps);
        entry->m_detailsLoaded = true;
    } else {
        entry->m_device = new CiDevice;
        entry->m_apps = new DeviceAppList;
    }
    wxMilliSleep(50);
    wxCriticalSectionLocker lock(DeviceListLock);
    if (!ConnectedDevices) {
        FreeDeviceEntry(entry);
        return;
    }
    // Listed before the event goes out, so that a handler looking in the list finds the entry.
    ConnectedDevices->Add(entry);
    wxGetApp().PostDeviceEvent(entry, DeviceAttachedCode);
}

void RemoveDevice(const char* udid) {
    DeviceEntry* entry = nullptr;
    {
        wxCriticalSectionLocker lock(DeviceListLock);
        const int32_t index = FindEntry(udid);
        if (index < 0) return;
        entry = static_cast<DeviceEntry*>(ConnectedDevices->Get(index));
        // Off the list first, so that nobody new can find the entry while the detach waits for the
        // window to drop its pointers.
        ConnectedDevices->RemoveAt(index);
    }
    OnDeviceDetached(entry);
}

void OnDeviceDetached(DeviceEntry* entry) {
    {
        std::lock_guard<std::mutex> lock(g_detachLock);
        // Registered before the event is posted: an acknowledgement that came sooner would find
        // nothing and be lost.
        g_detaching[entry] = DetachState::Waiting;
    }
    bool acknowledged = !wxGetApp().PostDeviceEvent(entry, DeviceDetachedCode);  // no window: nobody holds it
    {
        std::unique_lock<std::mutex> lock(g_detachLock);
        // wait_for tests the condition before it sleeps, so an acknowledgement that arrived
        // between the post and this lock counts at once.
        if (!acknowledged)
            acknowledged = g_detachAnswered.wait_for(lock, std::chrono::milliseconds(g_detachTimeoutMs), [entry] {
                return g_detaching[entry] == DetachState::Acknowledged;
            });
        // Decided under the lock that the wait returned with, so a late acknowledgement finds
        // Abandoned and exactly one side frees the entry.
        if (acknowledged)
            g_detaching.erase(entry);
        else
            g_detaching[entry] = DetachState::Abandoned;  // the late acknowledgement frees it
    }
    if (acknowledged) FreeDeviceEntry(entry);
    wxMilliSleep(500);
}

// ---- the desktop iTunes helper ----

bool KillIfITunesHelper(unsigned long processId, wxString& helperPath) {
    wxString name = _("<Unknown>");
    wxString baseName, fullPath;
    if (platform::Processes().ModuleOf(processId, baseName, fullPath)) {
        name = baseName.Left(260);
        // Set for each process whose module can be read, before the name is compared, so
        // helperPath means something only after a true result.
        helperPath = fullPath.Left(260);
    }
    if (name != _("iTunesHelper.exe")) return false;
    return platform::Processes().Terminate(processId);
}

bool StopITunesHelper(wxString& helperPath) {
    std::vector<unsigned long> ids;
    if (!platform::Processes().ListIds(ids)) return false;
    if (ids.size() > 1024) ids.resize(1024);
    // Ends with the first helper that was stopped; one that could not be stopped does not end the
    // search.
    for (unsigned long id : ids)
        if (id != 0 && KillIfITunesHelper(id, helperPath)) return true;
    return false;
}
