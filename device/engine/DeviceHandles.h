#pragma once
// Owners of what the device library hands out, so that every path of an operation frees the
// clients, descriptors and values it obtained.

#include <libimobiledevice/diagnostics_relay.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/notification_proxy.h>
#include <libimobiledevice/property_list_service.h>
#include <plist/plist.h>

#include <csignal>


namespace device_handles {

// Owns one handle and frees it with Free; Out() hands the library the place to fill.
template <class T, auto Free>
class Owned {
public:
    Owned() = default;
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : m_value(other.m_value) { other.m_value = nullptr; }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset(other.m_value);
            other.m_value = nullptr;
        }
        return *this;
    }

    T get() const { return m_value; }
    T operator->() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    void reset(T value = nullptr) {
        if (m_value) Free(m_value);
        m_value = value;
    }
    // Frees what is held and returns the out-parameter for a library call.
    T* Out() {
        reset();
        return &m_value;
    }

private:
    T m_value = nullptr;
};

using Lockdown = Owned<lockdownd_client_t, lockdownd_client_free>;
using Descriptor = Owned<lockdownd_service_descriptor_t, lockdownd_service_descriptor_free>;
using Plist = Owned<plist_t, plist_free>;
using Diagnostics = Owned<diagnostics_relay_client_t, diagnostics_relay_client_free>;
using Notifications = Owned<np_client_t, np_client_free>;
using PlistService = Owned<property_list_service_client_t, property_list_service_client_free>;

template <class Owner>
auto Fill(Owner& owner) {
    return owner.Out();
}

// A device that drops a TLS connection makes the library's next write raise SIGPIPE, which would
// end the program: such a write must fail as an error instead. Called before a device is opened.
inline void IgnoreBrokenPipes() {
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

}  // namespace device_handles
