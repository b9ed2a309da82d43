#pragma once
// The backup service as the engine's message loop and handlers see it: DeviceLink messages from
// the device, status responses and raw bytes to it. Mobilebackup2Link speaks through the device
// library's mobilebackup2 client; the fuzz target puts bytes of its own behind the same calls.

#include <libimobiledevice/mobilebackup2.h>
#include <plist/plist.h>

#include <cstdint>
#include <string>

enum class LinkResult {
    Ok,      // a message, or at least one byte
    Silent,  // nothing came within the library's receive time (or an unreadable message)
    Broken,  // the connection is gone: nothing more will come
};

class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    // The next DeviceLink message: an array whose item 0 is its name. On Ok the caller owns
    // message. A message whose texts hold a NUL byte is dropped and reported as Silent.
    virtual LinkResult ReceiveMessage(plist_t& message, std::string& name) = 0;
    // ["DLMessageStatusResponse", code, text, value]; a null text or value is sent as the empty
    // parameter. 0, or the library's error code.
    virtual int SendStatusResponse(int code, const char* text, plist_t value) = 0;
    // 0 with sent set, or the library's error code.
    virtual int SendRaw(const char* data, uint32_t length, uint32_t& sent) = 0;
    // Up to length bytes of the raw stream; fewer only when the device paused or went away.
    virtual LinkResult ReceiveRaw(char* data, uint32_t length, uint32_t& received) = 0;
};

// The link over a mobilebackup2 client (not owned).
class Mobilebackup2Link : public DeviceLink {
public:
    explicit Mobilebackup2Link(mobilebackup2_client_t client) : m_client(client) {}
    LinkResult ReceiveMessage(plist_t& message, std::string& name) override;
    int SendStatusResponse(int code, const char* text, plist_t value) override;
    int SendRaw(const char* data, uint32_t length, uint32_t& sent) override;
    LinkResult ReceiveRaw(char* data, uint32_t length, uint32_t& received) override;

private:
    mobilebackup2_client_t m_client;
};
