#pragma once
// The backup service as the engine's message loop and handlers see it: DeviceLink messages from
// the device, status responses and raw bytes to it. Mobilebackup2Link speaks through the device
// library's mobilebackup2 client; the fuzz target puts bytes of its own behind the same calls.

#include <libimobiledevice/mobilebackup2.h>
#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <set>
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

// The sockets of this process, by inode: taken before a connection opens, it names the socket
// the connection added.
std::set<uint64_t> OpenSocketInodes();
// The one socket opened since before (an inode not in it), or -1 when none or more than one was
// (another thread opened one meanwhile: which is the connection's can't be told).
int SocketOpenedSince(const std::set<uint64_t>& before);

// The link over a mobilebackup2 client (not owned). With socket (the client's own connection,
// not encrypted) and stopRequested, a message or raw bytes are waited for in short slices with the
// stop asked between them: the library's receive alone waits 30 s however soon the stop comes.
class Mobilebackup2Link : public DeviceLink {
public:
    explicit Mobilebackup2Link(mobilebackup2_client_t client, int socket = -1,
                               std::function<bool()> stopRequested = {})
        : m_client(client), m_socket(socket), m_stopRequested(std::move(stopRequested)) {}
    LinkResult ReceiveMessage(plist_t& message, std::string& name) override;
    int SendStatusResponse(int code, const char* text, plist_t value) override;
    int SendRaw(const char* data, uint32_t length, uint32_t& sent) override;
    LinkResult ReceiveRaw(char* data, uint32_t length, uint32_t& received) override;

private:
    // False when the stop was asked, or nothing came within the library's receive time.
    bool WaitReadable();

    mobilebackup2_client_t m_client;
    int m_socket;
    std::function<bool()> m_stopRequested;
};
