/*
 * Holds one connection to the device's notification service: Start connects, asks for the names
 * and launches a thread, Watch reads messages there and calls back, and Stop ends the thread, then
 * the connection. The client is shared without a lock, so requests are sent only before the thread
 * starts and after it has been joined.
 */
#include "device/engine/DeviceNotifications.h"

#include "device/engine/DeviceReplies.h"

namespace {

// How long one wait for a notification lasts: the longest a stop waits.
constexpr unsigned kWaitMs = 100;

plist_t Command(const char* command, const char* name = nullptr) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "Command", plist_new_string(command));
    if (name) plist_dict_set_item(dict, "Name", plist_new_string(name));
    return dict;
}

// Takes over message and frees it whether or not it was sent, so a Command can be passed straight
// in.
bool Send(property_list_service_client_t client, plist_t message) {
    const bool sent = property_list_service_send_xml_plist(client, message) == PROPERTY_LIST_SERVICE_E_SUCCESS;
    plist_free(message);
    return sent;
}

}  // namespace

bool DeviceNotifications::Start(idevice_t device, lockdownd_service_descriptor_t service,
                                const std::vector<const char*>& names, Callback callback) {
    Stop();
    if (property_list_service_client_new(device, service, &m_client) != PROPERTY_LIST_SERVICE_E_SUCCESS) {
        m_client = nullptr;
        return false;
    }
    // A request that can't be sent doesn't make Start fail.
    for (const char* name : names) Send(m_client, Command("ObserveNotification", name));
    m_callback = std::move(callback);
    // Cleared before the thread exists, since Watch would otherwise see the true left by Stop and
    // return at once.
    m_stop = false;
    m_thread = std::thread(&DeviceNotifications::Watch, this);
    return true;
}

void DeviceNotifications::Watch() {
    while (!m_stop) {
        plist_t message = nullptr;
        const property_list_service_error_t rc =
            property_list_service_receive_plist_with_timeout(m_client, &message, kWaitMs);
        // A time-out or a message that isn't a property list: the stream is still in step.
        if (rc == PROPERTY_LIST_SERVICE_E_RECEIVE_TIMEOUT || rc == PROPERTY_LIST_SERVICE_E_PLIST_ERROR) continue;
        if (rc != PROPERTY_LIST_SERVICE_E_SUCCESS || !message) {
            if (message) plist_free(message);
            return;  // the connection is gone
        }
        const bool readable = plist_get_node_type(message) == PLIST_DICT && !PlistHoldsNul(message);
        const std::string command = readable ? PlistStringValue(plist_dict_get_item(message, "Command")) : "";
        const std::string name = readable ? PlistStringValue(plist_dict_get_item(message, "Name")) : "";
        plist_free(message);
        // The callback runs on this thread, so it must not call Stop, which would then join
        // itself.
        if (command == "RelayNotification" && !name.empty() && m_callback) m_callback(name);
        if (command == "ProxyDeath") return;
    }
}

void DeviceNotifications::Stop() {
    m_stop = true;
    // Watch may still be inside a receive on m_client, so the join has to come before the goodbye
    // and the free.
    if (m_thread.joinable()) m_thread.join();
    if (m_client) {
        Send(m_client, Command("Shutdown"));
        property_list_service_client_free(m_client);
        m_client = nullptr;
    }
}
