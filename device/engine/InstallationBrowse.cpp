/*
 * Runs one browse exchange with the installation proxy: a single command goes out, then status
 * messages come in until one says "Complete". The apps of their "CurrentList" arrays are copied
 * into one array, which reaches the caller on full success alone. The early exits from the loop
 * free that array and the message at hand, and leave *result null. The stop function and the clock
 * are consulted before each receive.
 */
#include "device/engine/InstallationBrowse.h"

#include "device/engine/DeviceReplies.h"

#include <libimobiledevice/installation_proxy.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The nested nodes pass to their parents, so freeing the returned command frees the options and
// the attribute list too.
plist_t MakeBrowseCommand(const std::vector<const char*>& attributes) {
    plist_t options = instproxy_client_options_new();
    instproxy_client_options_add(options, "ApplicationType", "User", nullptr);
    plist_t wanted = plist_new_array();
    for (const char* attribute : attributes) plist_array_append_item(wanted, plist_new_string(attribute));
    plist_dict_set_item(options, "ReturnAttributes", wanted);
    plist_t command = plist_new_dict();
    plist_dict_set_item(command, "Command", plist_new_string("Browse"));
    plist_dict_set_item(command, "ClientOptions", options);
    return command;
}

int ReceiveError(property_list_service_error_t error) {
    switch (error) {
        case PROPERTY_LIST_SERVICE_E_RECEIVE_TIMEOUT: return INSTPROXY_E_RECEIVE_TIMEOUT;
        case PROPERTY_LIST_SERVICE_E_PLIST_ERROR: return INSTPROXY_E_PLIST_ERROR;
        default: return INSTPROXY_E_CONN_FAILED;
    }
}

}  // namespace

int BrowseInstalledApps(property_list_service_client_t client,
                        const std::vector<const char*>& attributes, plist_t* result,
                        const std::function<bool()>& stop, const BrowseLimits& limits) {
    *result = nullptr;
    if (!client) return INSTPROXY_E_INVALID_ARG;
    plist_t command = MakeBrowseCommand(attributes);
    const property_list_service_error_t sent = property_list_service_send_xml_plist(client, command);
    plist_free(command);
    if (sent != PROPERTY_LIST_SERVICE_E_SUCCESS) return INSTPROXY_E_CONN_FAILED;

    // A steady clock isn't moved by changes of the system time. The deadline is tested between
    // messages, so a receive begun just before it may still finish after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
    plist_t apps = plist_new_array();
    while (true) {
        if (stop && stop()) {
            plist_free(apps);
            return INSTPROXY_E_OP_FAILED;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            plist_free(apps);
            return BrowseOverLimits;
        }
        plist_t status = nullptr;
        const property_list_service_error_t received =
            property_list_service_receive_plist_with_timeout(client, &status, limits.receiveTimeoutMs);
        // A success without a plist ends here as well; ReceiveError turns it into
        // INSTPROXY_E_CONN_FAILED by its default case.
        if (received != PROPERTY_LIST_SERVICE_E_SUCCESS || !status) {
            if (status) plist_free(status);
            plist_free(apps);
            return ReceiveError(received);
        }
        if (plist_get_node_type(status) != PLIST_DICT) {
            plist_free(status);
            plist_free(apps);
            return INSTPROXY_E_PLIST_ERROR;
        }
        if (plist_dict_get_item(status, "Error")) {
            char* name = nullptr;
            char* description = nullptr;
            uint64_t code = 0;
            const int error = instproxy_status_get_error(status, &name, &description, &code);
            free(name);
            free(description);
            plist_free(status);
            plist_free(apps);
            // An "Error" entry that the library reads as success still becomes a failure, so the
            // caller can't get 0 without a result.
            return error != INSTPROXY_E_SUCCESS ? error : INSTPROXY_E_UNKNOWN_ERROR;
        }
        plist_t list = plist_dict_get_item(status, "CurrentList");
        if (list && plist_get_node_type(list) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(list);
            // Tested before the page is copied. With the default limit and 19990 apps collected, a
            // page of 10 still fits and one of 11 ends the browse. The size_t keeps the sum from
            // wrapping at 32 bits where size_t is wider.
            if (plist_array_get_size(apps) + size_t(count) > limits.maxApps) {
                plist_free(status);
                plist_free(apps);
                return BrowseOverLimits;
            }
            for (uint32_t i = 0; i < count; ++i)
                plist_array_append_item(apps, plist_copy(plist_array_get_item(list, i)));
        }
        // Read after the list, because the message that says "Complete" may carry apps too, and
        // before the message that owns the text is freed.
        const bool complete = PlistStringValue(plist_dict_get_item(status, "Status")) == "Complete";
        plist_free(status);
        if (complete) break;
    }
    *result = apps;
    return INSTPROXY_E_SUCCESS;
}
