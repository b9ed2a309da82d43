#include "device/engine/DeviceLink.h"

#include "device/engine/DeviceReplies.h"

#include <chrono>
#include <cstdlib>

namespace {

// The library gives a raw receive 30 seconds before it returns empty-handed; an empty result
// much sooner than that means the connection was closed or broke.
constexpr auto kClosedWithin = std::chrono::milliseconds(500);

}  // namespace

LinkResult Mobilebackup2Link::ReceiveMessage(plist_t& message, std::string& name) {
    message = nullptr;
    name.clear();
    char* dlName = nullptr;
    const mobilebackup2_error_t rc = mobilebackup2_receive_message(m_client, &message, &dlName);
    if (dlName) {
        name = dlName;
        free(dlName);
    }
    if (rc == MOBILEBACKUP2_E_SUCCESS && message && !name.empty() && !PlistHoldsNul(message))
        return LinkResult::Ok;
    if (message) plist_free(message);
    message = nullptr;
    name.clear();
    // A time-out, or a message that isn't a DeviceLink array: the stream is still in step.
    if (rc == MOBILEBACKUP2_E_SUCCESS || rc == MOBILEBACKUP2_E_RECEIVE_TIMEOUT ||
        rc == MOBILEBACKUP2_E_PLIST_ERROR)
        return LinkResult::Silent;
    return LinkResult::Broken;
}

int Mobilebackup2Link::SendStatusResponse(int code, const char* text, plist_t value) {
    return mobilebackup2_send_status_response(m_client, code, text, value);
}

int Mobilebackup2Link::SendRaw(const char* data, uint32_t length, uint32_t& sent) {
    sent = 0;
    return mobilebackup2_send_raw(m_client, data, length, &sent);
}

LinkResult Mobilebackup2Link::ReceiveRaw(char* data, uint32_t length, uint32_t& received) {
    received = 0;
    const auto started = std::chrono::steady_clock::now();
    if (mobilebackup2_receive_raw(m_client, data, length, &received) != MOBILEBACKUP2_E_SUCCESS)
        return LinkResult::Broken;
    if (received > 0) return LinkResult::Ok;
    // The library reports a closed connection as success with 0 bytes, at once.
    return std::chrono::steady_clock::now() - started < kClosedWithin ? LinkResult::Broken
                                                                      : LinkResult::Silent;
}
