/*
 * Starts a helper process and links it to this one over a Unix socket, with both ends checking who
 * the other is. The program's side calls Create, then Spawn with Path() among the arguments, then
 * Accept; the helper calls ConnectToParentChannel with that path. ReadExactly and WriteFully then
 * move blocks of known size over the connected descriptor. HelperListener owns the folder, socket
 * file, descriptors and child, and sets each member only once the thing exists, so its destructor
 * can clean up after a partial start.
 */
#include "platform/HelperChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 because poll takes a negative timeout as waiting forever.
    return left > 0 ? int(left) : 0;
}

// A short folder for the socket: a socket's path may hold only about a hundred bytes.
std::string SocketBase() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        struct stat status;
        // A base of at most 59 bytes, 22 for the folder name and 8 for the socket name make 89,
        // which fits sun_path (108 bytes on Linux) with its NUL.
        if (value && *value == '/' && std::strlen(value) < 60 && ::stat(value, &status) == 0 && S_ISDIR(status.st_mode))
            return value;
    }
    return "/tmp";
}

}  // namespace

// The timeout starts anew with each wait, so it limits the peer's silence and not the whole read.
// After any result but Ok, part of the block may already be consumed, and the caller isn't told
// how much.
ChannelResult ReadExactly(int fd, void* data, size_t size, int timeoutMs) {
    auto* out = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ChannelResult::Failed;
        }
        if (ready == 0) return ChannelResult::TimedOut;
        const ssize_t got = ::recv(fd, out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return ChannelResult::Failed;
        }
        if (got == 0) return ChannelResult::Closed;
        done += size_t(got);
    }
    return ChannelResult::Ok;
}

// Loops because send may take only part of the data. It expects a blocking descriptor: EAGAIN from
// a non-blocking one counts as failure.
bool WriteFully(int fd, const void* data, size_t size) {
    const auto* in = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // A peer that went away is a failed write, not a signal that ends the program.
        const ssize_t put = ::send(fd, in + done, size - done, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(put);
    }
    return true;
}

HelperListener::~HelperListener() {
    if (m_connection >= 0) ::close(m_connection);
    if (m_listener >= 0) ::close(m_listener);
    // The socket file goes first, since rmdir removes only an empty folder.
    if (!m_path.empty()) ::unlink(m_path.c_str());
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
    // With no grace, a child still running is killed at once; an owner that wants it to finish
    // calls EndChild with a grace before destruction.
    EndChild(0);
}

bool HelperListener::Create() {
    std::string folder = SocketBase() + "/morvath-helper-XXXXXX";
    // mkdtemp replaces the six X in place, so folder holds the real name afterwards.
    if (!::mkdtemp(folder.data())) return false;  // made with mode 0700
    m_folder = folder;
    const std::string path = folder + "/channel";
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) return false;
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
    // Set only after bind has made the file, so the destructor never unlinks a path this object
    // didn't create.
    m_path = path;
    return ::listen(m_listener, 1) == 0;
}

bool HelperListener::Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, so words must be complete before this loop; adding to it later could
    // move the strings.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of this process reaches the helper but its command line and environment.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, defaults;
    // A blocked mask and ignored signals survive exec, so the helper would otherwise inherit this
    // process's handling of them.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int started = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (started != 0) return false;
    m_child = child;
    return true;
}

ChannelResult HelperListener::Accept(int timeoutMs) {
    if (m_listener < 0 || m_child <= 0) return ChannelResult::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // Checked on each round so that a helper that dies early ends the wait. Clearing m_child
        // after the reap keeps EndChild from signalling a process that later gets the same id.
        if (::waitpid(m_child, &status, WNOHANG) == m_child) {
            m_child = -1;
            return ChannelResult::Closed;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return ChannelResult::TimedOut;
        pollfd wait{m_listener, POLLIN, 0};
        // Waits in slices of at most 100 ms to get back to the child check: a timeout of 250 polls
        // for about 100, 100 and 50 ms, then gives TimedOut.
        const int ready = ::poll(&wait, 1, left < 100 ? left : 100);
        if (ready < 0 && errno != EINTR) return ChannelResult::Failed;
        if (ready <= 0) continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            return ChannelResult::Failed;
        }
        ucred peer{};
        socklen_t length = sizeof(peer);
        // The process id must be that of the spawned child itself, so a helper that connects from
        // a process of its own is turned away.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == m_child &&
            peer.uid == ::geteuid()) {
            m_connection = connection;
            return ChannelResult::Ok;
        }
        // Someone else found the socket: turned away, the helper may still come.
        ::close(connection);
    }
}

// Polls every 20 ms until the deadline: a grace of 50 checks at about 0, 20, 40 and 60 ms, then
// kills. Even a grace of 0 checks once, so a child that has already ended is just reaped.
void HelperListener::EndChild(int graceMs) {
    if (m_child <= 0) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(m_child, &status, WNOHANG);
        // An error other than EINTR means there is no such child left to wait for, so it counts as
        // ended.
        if (ended == m_child || (ended < 0 && errno != EINTR)) {
            m_child = -1;
            return;
        }
        if (MillisecondsLeft(deadline) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_child, SIGKILL);
    // SIGKILL can't be caught, so this blocking wait ends; it also keeps the child from staying a
    // zombie.
    while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = -1;
}

int ConnectToParentChannel(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = "The channel's path is not usable.";
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // The text is taken before close, which may change errno.
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // The restore request carries the backup's password: only the program that started us
    // may hand it over.
    ucred peer{};
    socklen_t length = sizeof(peer);
    // On the connecting side these are the credentials of the process that called listen. If the
    // parent has ended, getppid names another process and the channel is refused; the same happens
    // when an intermediate process started the helper.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != ::getppid() ||
        peer.uid != ::geteuid()) {
        error = "The channel does not belong to the program that started the helper.";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace platform
