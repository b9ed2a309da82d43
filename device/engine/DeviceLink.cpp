#include "device/engine/DeviceLink.h"

#include "device/engine/DeviceReplies.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

// The library gives a raw receive 30 seconds before it returns empty-handed; an empty result
// much sooner than that means the connection was closed or broke.
constexpr auto kClosedWithin = std::chrono::milliseconds(500);
constexpr auto kLibraryReceive = std::chrono::seconds(30);
// How soon a stop asked while the device is silent is seen.
constexpr int kSliceMs = 200;

}  // namespace

namespace {

void ForEachSocket(const std::function<void(int fd, uint64_t inode)>& visit) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        struct stat info {};
        if (::fstat(int(fd), &info) == 0 && S_ISSOCK(info.st_mode)) visit(int(fd), uint64_t(info.st_ino));
    }
    ::closedir(fds);
}

}  // namespace

std::set<uint64_t> OpenSocketInodes() {
    std::set<uint64_t> inodes;
    ForEachSocket([&](int, uint64_t inode) { inodes.insert(inode); });
    return inodes;
}

int SocketOpenedSince(const std::set<uint64_t>& before) {
    int found = -1;
    int count = 0;
    ForEachSocket([&](int fd, uint64_t inode) {
        if (before.count(inode)) return;
        found = fd;
        ++count;
    });
    return count == 1 ? found : -1;
}

bool Mobilebackup2Link::WaitReadable() {
    const auto until = std::chrono::steady_clock::now() + kLibraryReceive;
    while (true) {
        pollfd wait{m_socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kSliceMs);
        // Data, a hang-up or an error: the library's receive reads it (or reports it).
        if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
        if (m_stopRequested()) return false;
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

LinkResult Mobilebackup2Link::ReceiveMessage(plist_t& message, std::string& name) {
    message = nullptr;
    name.clear();
    // The library reads whole messages and keeps nothing ahead: an idle socket means no message.
    if (m_socket >= 0 && m_stopRequested && !WaitReadable()) return LinkResult::Silent;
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
    // A device that pauses within a file holds a stop no longer than one between messages. The
    // library waits for the whole length asked: only what has arrived is asked for.
    if (m_socket >= 0 && m_stopRequested) {
        if (!WaitReadable()) return LinkResult::Silent;
        int available = 0;
        if (::ioctl(m_socket, FIONREAD, &available) == 0 && available > 0)
            length = std::min(length, uint32_t(available));
    }
    const auto started = std::chrono::steady_clock::now();
    if (mobilebackup2_receive_raw(m_client, data, length, &received) != MOBILEBACKUP2_E_SUCCESS)
        return LinkResult::Broken;
    if (received > 0) return LinkResult::Ok;
    // The library reports a closed connection as success with 0 bytes, at once.
    return std::chrono::steady_clock::now() - started < kClosedWithin ? LinkResult::Broken
                                                                      : LinkResult::Silent;
}
