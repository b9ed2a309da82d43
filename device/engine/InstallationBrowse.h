#pragma once
// One Browse of the device's installation proxy, with bounds. The library's own browse waits
// without end for a device that never finishes its list (it keeps collecting pages, and keeps
// waiting through receive timeouts), so the same exchange is made here over the service's
// property-list connection, with a time limit and a cap on the apps collected.

#include <libimobiledevice/property_list_service.h>
#include <plist/plist.h>

#include <functional>
#include <string>
#include <vector>

struct BrowseLimits {
    unsigned receiveTimeoutMs = 30000;  // one page
    unsigned totalTimeoutMs = 120000;   // the whole list
    size_t maxApps = 20000;
};

// The outcome of a browse that must not be retried: the device sent more than the limits allow
// or did not finish in time. Other failures are installation-proxy error codes (negative).
constexpr int BrowseOverLimits = -1000;

// Sends Browse with ApplicationType "User" and the return attributes, then collects the pages.
// Returns 0 with *result the array of app records (the caller frees it), or a negative code:
// an instproxy_error_t, or BrowseOverLimits. stop, when given, is asked between pages and ends
// the browse with INSTPROXY_E_OP_FAILED (no result).
int BrowseInstalledApps(property_list_service_client_t client,
                        const std::vector<const char*>& attributes, plist_t* result,
                        const std::function<bool()>& stop = nullptr,
                        const BrowseLimits& limits = BrowseLimits());
