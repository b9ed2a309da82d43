#pragma once
// The run's watch on the device's notifications: what the device posts to the names observed
// reaches a callback on a thread of its own. The library's notification client would do the
// same, but its thread looks for notifications only every second and a half, and freeing it waits
// for that: every run would end up to 1.5 s after the device was done.

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/property_list_service.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class DeviceNotifications {
public:
    using Callback = std::function<void(const std::string& name)>;

    DeviceNotifications() = default;
    ~DeviceNotifications() { Stop(); }
    DeviceNotifications(const DeviceNotifications&) = delete;
    DeviceNotifications& operator=(const DeviceNotifications&) = delete;

    // Connects to the started notification service and observes the names; false when the
    // connection fails.
    bool Start(idevice_t device, lockdownd_service_descriptor_t service, const std::vector<const char*>& names,
               Callback callback);
    // Stops the watch (within a tenth of a second) and says goodbye to the service.
    void Stop();

private:
    void Watch();

    property_list_service_client_t m_client = nullptr;
    Callback m_callback;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
