#pragma once
// The private channel between the program and the backup helper it starts: a listening Unix
// socket in a new 0700 folder of its own (a name nobody can guess or reach), accepted only from
// the child the program spawned (SO_PEERCRED), and on the helper's side accepted only when the
// listener is its parent. Every read and the wait for the connection are bounded in time.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

enum class ChannelResult {
    Ok,
    TimedOut,
    Closed,      // the peer closed the connection (or the child ended before it connected)
    Failed,      // a system call failed
};

// Reads exactly size bytes from fd within timeoutMs for each wait.
ChannelResult ReadExactly(int fd, void* data, size_t size, int timeoutMs);
// Writes all size bytes to fd; false on failure.
bool WriteFully(int fd, const void* data, size_t size);

// The program's end: the listening socket, the spawned helper and the connection.
class HelperListener {
public:
    HelperListener() = default;
    // Closes the sockets, removes the socket file and its folder, and ends a child still running.
    ~HelperListener();
    HelperListener(const HelperListener&) = delete;
    HelperListener& operator=(const HelperListener&) = delete;

    // Makes the private folder and the listening socket; false when that fails.
    bool Create();
    // The socket's path, handed to the helper on its command line.
    const std::string& Path() const { return m_path; }

    // Starts program with arguments: standard streams on /dev/null, no other descriptor
    // inherited, the environment and current folder of this process. False when it can't start.
    bool Spawn(const std::string& program, const std::vector<std::string>& arguments);
    pid_t Child() const { return m_child; }

    // Waits up to timeoutMs for the spawned child to connect; a connection from any other process
    // is closed and the wait goes on. Closed: the child ended without connecting.
    ChannelResult Accept(int timeoutMs);
    // The accepted connection, -1 before.
    int Connection() const { return m_connection; }

    // Lets the child end by itself for up to graceMs, then kills it; either way it is reaped.
    void EndChild(int graceMs);

private:
    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    int m_connection = -1;
    pid_t m_child = -1;
};

// The helper's end: connects to path and checks that the listening process is this process's
// parent. Returns the connected descriptor, or -1 with the reason in error.
int ConnectToParentChannel(const std::string& path, std::string& error);

}  // namespace platform
