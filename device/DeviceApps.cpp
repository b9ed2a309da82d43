// The apps of a connected device: listing them through the installation proxy (with the
// notification proxy watching for installs meanwhile) and measuring their sizes.
#include "device/AppSize.h"
#include "device/CiDevice.h"
#include "device/DeviceErrors.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/InstallationBrowse.h"

#include "device/records/DeviceRecords.h"
#include "platform/UserInterface.h"

#include <wx/event.h>
#include <wx/intl.h>
#include <wx/thread.h>
#include <wx/utils.h>

using namespace device_handles;

namespace {

constexpr int kBrowseAttempts = 17;
constexpr int kBrowsePauseMs = 200;

// np_observe_notifications reads names up to the null, so the null has to stay last.
const char* const kObserved[] = {"com.apple.mobile.application_installed",
                                 "com.apple.mobile.application_uninstalled", nullptr};

// Runs on the notification client's own thread. userData is the CiDevice given to
// np_set_notify_callback, which must outlive that client.
void OnAppNotification(const char* /*notification*/, void* userData) {
    static_cast<CiDevice*>(userData)->m_appsChanged = 1;
}

// A started service with a usable port, or null.
Descriptor StartService(lockdownd_client_t client, const char* name, int& code) {
    Descriptor service;
    // A port of 0 drops the descriptor although code still says success, so callers test the
    // descriptor and use code only for the message.
    code = lockdownd_start_service(client, name, Fill(service));
    if (code == LOCKDOWN_E_SUCCESS && service && service->port == 0) service.reset();
    return service;
}

}  // namespace

// Blocks the calling thread until the user has answered. False means give up, either because the
// device went or because the user did not choose Yes; LoadApps then returns 0.
bool CiDevice::AskHandshakeRetry(int code) {
    // A device that went can't be retried: the user hears that instead of the same question again.
    if (!IsAttached(m_udid)) {
        ui::MessageBoxFromAnyThread(_("The device was disconnected."), _("Error"), wxOK | wxICON_ERROR);
        return false;
    }
    wxString question = wxString::Format(_("Handshake with deivce failed [%d]! Do you want to retry?\n"), code);
    question += LockdownErrorMessage(code) + "\n";
    // Only a failed pairing gets the step-by-step advice; the other codes get the hints about the
    // passcode and the trust prompt.
    if (code == LOCKDOWN_E_PAIRING_FAILED) {
        question += _("The device is not 'paired' with this computer.");
        question += "\n\n";
        question += _("You may get this error if you try to connect to a device that has never been "
                      "attached to iTunes on this computer.");
        question += "\n\n";
        question += _("Please try the following:\n");
        question += _("  1. Close Tolvane and detach your device from the computer.\n");
        question += _("  2. Run iTunes, select main menu->Edit->Preferences, switch to 'Device' tab and "
                      "check 'Disable automatic syncing for iPad, iPhones and iPods'\n");
        question += _("  3. Connect your device to computer.\n");
        question += _("  4. After it shows up in iTunes, exit iTunes (no need to sync or transfer "
                      "anything)\n");
        question += _("  5. Restart Tolvane.\n");
    } else {
        question += _("If you have enabled a passcode lock on your device please unlock with the passcode.");
        question += "\n";
        question += _("If your device invokes a prompt to trust the computer please tap 'Trust'.");
    }
    question += "\n\n";
    question += _("Then you can click Yes button to retry connect device, or you can click No button "
                  "to ignore this error and Tolvane will not show App informations of this device.");
    return ui::MessageBoxFromAnyThread(question, _("Error"), wxYES_NO | wxICON_ERROR) == wxYES;
}

// Returns the result of ReadDeviceApps, -1 after a failure with the error text set, or 0 when the
// handshake was given up. The notification client is connected before the browse, so that an
// install happening while the list is read can set m_appsChanged.
int CiDevice::LoadApps(DeviceAppList* apps) {
    m_appsChanged = 0;
    if (!m_device) OpenDevice();
    Lockdown client;
    // There is no limit on the attempts, because each further one needs a Yes from the user.
    while (true) {
        const int code = lockdownd_client_new_with_handshake(m_device, Fill(client), DeviceClientLabel);
        if (code == LOCKDOWN_E_SUCCESS) break;
        if (!AskHandshakeRetry(code)) return 0;
    }
    int code = 0;
    Descriptor service = StartService(client.get(), "com.apple.mobile.notification_proxy", code);
    if (!service) {
        SetError("Could not start com.apple.mobile.notification_proxy! Error code:%d\n", code);
        return -1;
    }
    Notifications notifications;
    code = np_client_new(m_device, service.get(), Fill(notifications));
    if (code != NP_E_SUCCESS) {
        SetError("Could not connect to notification_proxy! Error code:%d\n", code);
        return -1;
    }
    // The callback is set before the names are observed, so that the first notification already
    // finds it.
    np_set_notify_callback(notifications.get(), OnAppNotification, this);
    np_observe_notifications(notifications.get(), const_cast<const char**>(kObserved));
    // The descriptor was needed only for connecting; it is released before the variable takes the
    // next service.
    service.reset();

    service = StartService(client.get(), "com.apple.mobile.installation_proxy", code);
    if (!service) {
        SetError("Could not start com.apple.mobile.installation_proxy! Error code:%d\n", code);
        return -1;
    }
    PlistService installer;
    // The return code is not kept: a null installer is what marks the failure.
    property_list_service_client_new(m_device, service.get(), Fill(installer));
    service.reset();
    if (!installer) {
        SetError("Could not connect to installation_proxy!\n");
        return -1;
    }
    Plist result;
    // A reply over the limits is final, while other errors are tried again. The error text is set
    // at each failed attempt, so after the last one it holds the latest code.
    for (int attempt = 1;; ++attempt) {
        code = BrowseInstalledApps(installer.get(),
                                   {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleVersion",
                                    "CFBundleShortVersionString", "iTunesArtwork", "UIFileSharingEnabled"},
                                   Fill(result));
        if (code == 0) break;
        if (code == BrowseOverLimits) {
            SetError("ERROR: the device's app list did not end within the limits.\n");
            return -1;
        }
        SetError("ERROR: instproxy_browse returned %d\n", code);
        if (attempt >= kBrowseAttempts) return -1;
        wxMilliSleep(kBrowsePauseMs);
    }
    if (PlistHoldsNul(result.get())) {
        SetError("ERROR: instproxy_browse returnd an invalid plist!\n");
        return -1;
    }
    std::string error;
    // ReadDeviceApps reports through its own string, which becomes the device's error text when
    // the result is negative.
    const int listed = ReadDeviceApps(result.get(), *apps, error);
    if (listed < 0) SetErrorText(error);
    return listed;
}

// The quiet counterpart of LoadApps: it asks no question and sets no error text itself, it just
// returns -1. stopAsked() follows the blocking steps, so that a stop request is noticed before the
// next one begins.
int CiDevice::LoadAppSizes(wxThread* worker, wxEvtHandler* list, uint64_t generation) {
    // TestDestroy() is meant to be called by the thread it asks about, so a worker passes itself.
    // With a null worker the call can't be stopped.
    const auto stopAsked = [worker] { return worker && worker->TestDestroy(); };
    m_appsChanged = 0;
    if (!m_device) OpenDevice();
    Lockdown client;
    if (lockdownd_client_new_with_handshake(m_device, Fill(client), DeviceClientLabel) != LOCKDOWN_E_SUCCESS ||
        stopAsked())
        return -1;
    int code = 0;
    Descriptor service = StartService(client.get(), "com.apple.mobile.notification_proxy", code);
    if (!service || stopAsked()) return -1;
    Notifications notifications;
    if (np_client_new(m_device, service.get(), Fill(notifications)) != NP_E_SUCCESS || stopAsked()) return -1;
    np_set_notify_callback(notifications.get(), OnAppNotification, this);
    np_observe_notifications(notifications.get(), const_cast<const char**>(kObserved));
    service = StartService(client.get(), "com.apple.mobile.installation_proxy", code);
    if (!service || stopAsked()) return -1;
    PlistService installer;
    property_list_service_client_new(m_device, service.get(), Fill(installer));
    service.reset();
    if (!installer || stopAsked()) return -1;
    Plist result;
    for (int attempt = 1;; ++attempt) {
        // stopAsked goes along so that a stop can be noticed during the browse and not just
        // between attempts.
        code = BrowseInstalledApps(installer.get(), {"CFBundleIdentifier", "StaticDiskUsage", "DynamicDiskUsage"},
                                   Fill(result), stopAsked);
        if (code == 0) break;
        if (code == BrowseOverLimits || attempt >= kBrowseAttempts || stopAsked()) return -1;
        wxMilliSleep(kBrowsePauseMs);
    }
    // The array functions below need an array, so the type is checked before the size is asked
    // for.
    if (plist_get_node_type(result.get()) != PLIST_ARRAY || PlistHoldsNul(result.get()) || stopAsked())
        return -1;
    const uint32_t count = plist_array_get_size(result.get());
    for (uint32_t i = 0; i < count && !stopAsked(); ++i) {
        CAppSize size;
        // The UDID and the generation travel with each size because the event is handled later,
        // when another device or a newer run may be the current one.
        size.m_udid = Udid();
        size.m_generation = generation;
        // One record that can't be read ends the run with -1; sizes queued before it stay queued.
        if (!ReadAppSize(plist_array_get_item(result.get(), i), size.m_appId, size.m_appSize, size.m_dataSize))
            return -1;
        if (list) {
            wxThreadEvent event(wxEVT_THREAD, AppSizeEventId);
            event.SetPayload(size);
            // QueueEvent takes ownership and may be called from another thread, so it gets a heap
            // copy and not the local event.
            list->QueueEvent(event.Clone());
        }
    }
    // This is the length of the device's array, also when list is null and nothing was queued.
    return int(count);
}
