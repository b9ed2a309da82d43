/*
 * Runs the Python device simulator as a child process and talks to it over two Unix sockets in a
 * temporary folder, one for the program under test and one for control commands. The constructor
 * waits for the child's "ready" line and only then points the environment at the first socket, so
 * the object must exist before the code under test connects. Each control method sends one line of
 * JSON through Command, which opens a new connection per call. The environment belongs to the
 * whole process, so objects whose lifetimes overlap must be destroyed in reverse order.
 */
#include "tests/support/DeviceSimulator.h"

#include "backup/Digest.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It hands the test's own environment on to the
// simulator.
extern char** environ;

namespace testing_support {

namespace {

// The variable in which libusbmuxd looks for the address of its daemon; a Unix socket is written
// as "UNIX:" and the path.
const char* const kAddressVariable = "USBMUXD_SOCKET_ADDRESS";

// Reads one line from fd, waiting at most timeoutMs in all. Reads in blocks: a log can be long.
bool ReadLine(int fd, std::string& line, int timeoutMs) {
    line.clear();
    // The deadline is fixed once, so data that trickles in can't extend the wait; each turn of the
    // loop polls only for the time left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        // A signal may interrupt the poll; the loop then goes on with the remaining time.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Peek first so that nothing after the line is taken from the stream.
        const ssize_t seen = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
        // recv works only on sockets. The constructor's pipe ends up here and is read byte by
        // byte, because a pipe can't be peeked and a larger read could take more than the line.
        if (seen < 0 && errno == ENOTSOCK) {
            char c;
            if (::read(fd, &c, 1) <= 0) return false;
            if (c == '\n') return true;
            line += c;
            continue;
        }
        // Zero means the other side closed before a line break came. That counts as failure, but
        // line keeps what had arrived.
        if (seen <= 0) return false;
        const char* end = static_cast<const char*>(std::memchr(buffer, '\n', size_t(seen)));
        // The line break is taken from the stream but not added to line. With "ok\nrest" waiting,
        // seen is 7, take is 3 and two characters are appended.
        const size_t take = end ? size_t(end - buffer) + 1 : size_t(seen);
        if (::recv(fd, buffer, take, 0) != ssize_t(take)) return false;
        line.append(buffer, end ? take - 1 : take);
        if (end) return true;
    }
}

std::string StringField(plist_t dict, const char* key) {
    plist_t node = dict ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Eight hex digits, a dash and sixteen more, padded with zeros: series 0x8030 and number 0x1A give
// "00008030-000000000000001A". That is 25 characters, which fits text with its terminator.
std::string RealShapedUdid(uint32_t series, uint64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X-%016llX", unsigned(series), static_cast<unsigned long long>(number));
    return text;
}

std::string MakeDeviceScript(const std::string& udid, const std::string& extra,
                             const std::string& productVersion) {
    std::string script = "{\"udid\": " + JsonString(udid) +
                         ", \"values\": {\"ProductType\": \"iPhone13,2\", \"ProductVersion\": " +
                         JsonString(productVersion) +
                         ", \"BuildVersion\": \"20F66\", \"DeviceName\": \"Test Phone\", "
                         "\"SerialNumber\": \"SIM0001\", \"CPUArchitecture\": \"arm64e\"}";
    // extra holds complete JSON members without a leading comma or outer braces. They land at the
    // top level beside "values", not inside it.
    if (!extra.empty()) script += ", " + extra;
    return script + "}";
}

// ---- the log ----

std::string SimulatorRequest::Field(const std::string& key) const {
    // Looks only at the top level of the request's body; a request without a body gives an empty
    // text.
    return StringField(body, key.c_str());
}

// The body of each entry points into root, so a copied entry must not be used after the log it
// came from is gone.
SimulatorLog::~SimulatorLog() {
    if (root) plist_free(root);
}

SimulatorLog::SimulatorLog(SimulatorLog&& other) noexcept
    : entries(std::move(other.entries)), root(other.root) {
    // Without this both destructors would free the same tree. The moved entries stay valid because
    // the tree itself doesn't move.
    other.root = nullptr;
}

// Makes one line per request, in log order, from the request name and the fields that are present:
// a StartService with Service "com.apple.afc" becomes "StartService com.apple.afc".
std::vector<std::string> SimulatorLog::Summary(const std::string& service) const {
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        if (entry.service != service) continue;
        std::string line = entry.request;
        const std::string key = entry.Field("Key");
        const std::string name = entry.Field("Service");
        const std::string notification = entry.Field("Name");
        if (!key.empty()) line += " " + key;
        if (entry.request == "StartService" && !name.empty()) line += " " + name;
        if (!notification.empty()) line += " " + notification;
        lines.push_back(line);
    }
    return lines;
}

// Gives the first match in log order, or null. The pointer leads into entries, so it must not
// outlive the log.
const SimulatorRequest* SimulatorLog::Find(const std::string& service,
                                           const std::string& request) const {
    for (const auto& entry : entries)
        if (entry.service == service && entry.request == request) return &entry;
    return nullptr;
}

size_t SimulatorLog::Count(const std::string& service, const std::string& request) const {
    size_t n = 0;
    for (const auto& entry : entries) n += entry.service == service && entry.request == request;
    return n;
}

// ---- the process ----

DeviceSimulator::DeviceSimulator(int timeoutSeconds) {
    char dir[] = "/tmp/morvath-sim-XXXXXX";
    if (!::mkdtemp(dir)) {
        m_error = "can't make a folder for the simulator";
        return;
    }
    m_dir = dir;
    m_socket = m_dir + "/usbmuxd";
    m_control = m_dir + "/control";

    const std::string program = std::string(MORVATH_SOURCE_DIR) + "/tests/device-simulator";
    const std::string parent = std::to_string(::getpid());
    const std::string timeout = std::to_string(timeoutSeconds);
    // Debian's interpreter when there is one: a shim on PATH may stand for another.
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args = {python, program, "--socket", m_socket, "--control",
                                     m_control, "--parent", parent, "--timeout", timeout};
    if (std::getenv("MORVATH_SIMULATOR_VERBOSE")) args.push_back("--verbose");
    // argv points into the strings of args, so args must not change from here until the spawn. The
    // null entry marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // With O_CLOEXEC the child inherits neither end of the pipe itself, only the copy that adddup2
    // makes as its standard output. Once the parent has closed its write end, a child that dies
    // early ends the stream, and the wait for "ready" stops at once instead of running to its
    // timeout.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        m_error = "can't make a pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno. It searches PATH only when the name has no slash, as in the "python3" fallback.
    const int rc = ::posix_spawnp(&pid, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        m_error = "can't start python3: " + std::string(std::strerror(rc));
        return;
    }
    // Stored before the wait, so that the destructor also ends a child that started but never
    // became ready.
    m_pid = pid;
    std::string line;
    const bool ready = ReadLine(out[0], line, 15000);
    ::close(out[0]);
    // rfind with position 0 tests whether the line begins with "ready"; more text may follow it.
    if (!ready || line.rfind("ready", 0) != 0) {
        m_error = "the simulator did not start: " + line;
        return;
    }
    // The old value is copied because setenv may invalidate the pointer from getenv. An unset
    // variable leaves m_hadAddress unset too, so the destructor can tell it from one that was set
    // to an empty text.
    if (const char* previous = std::getenv(kAddressVariable)) {
        m_hadAddress = true;
        m_previousAddress = previous;
    }
    ::setenv(kAddressVariable, ("UNIX:" + m_socket).c_str(), 1);
    m_ready = true;
}

DeviceSimulator::~DeviceSimulator() {
    if (m_pid > 0) {
        Command("{\"cmd\": \"quit\"}");
        int status = 0;
        bool ended = false;
        // Allows 100 rounds of 20 ms, about two seconds, for a normal exit before killing the
        // child. waitpid with WNOHANG returns 0 while the child still runs; once it returns the
        // pid, the child is reaped and doesn't stay behind as a zombie.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (m_hadAddress)
        ::setenv(kAddressVariable, m_previousAddress.c_str(), 1);
    else if (m_pid > 0)
        ::unsetenv(kAddressVariable);
    // rmdir removes only an empty folder, so the two sockets have to go first.
    if (!m_dir.empty()) {
        ::unlink(m_socket.c_str());
        ::unlink(m_control.c_str());
        ::rmdir(m_dir.c_str());
    }
}

// json must be a single line, because the line break added here ends the command. An empty reply
// stands for no running simulator, a failed connection or a failed send.
std::string DeviceSimulator::Command(const std::string& json) {
    if (m_pid <= 0) return std::string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address starts zeroed and the copy leaves out the last byte, so the path stays terminated.
    // The control path has 31 characters, well below the limit of sun_path.
    std::strncpy(address.sun_path, m_control.c_str(), sizeof address.sun_path - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = json + "\n";
        // Without MSG_NOSIGNAL, writing to a simulator that has gone would raise SIGPIPE and end
        // the test program.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size()))
            ReadLine(fd, reply, 20000);
    }
    ::close(fd);
    return reply;
}

bool DeviceSimulator::CommandOk(const std::string& json) {
    const std::string reply = Command(json);
    if (reply.find("\"ok\": true") != std::string::npos) return true;
    // The command is cut to 200 characters because a device script can be very long. A later
    // success doesn't clear m_error, so it's meaningful only after a call that returned false.
    m_error = "simulator command failed: " + json.substr(0, 200) + " -> " + reply;
    return false;
}

bool DeviceSimulator::Plug(const std::string& scriptJson) {
    // One command per line: a script written over several lines is joined (JSON strings hold no
    // raw line breaks, so nothing else changes).
    std::string script = scriptJson;
    for (char& c : script)
        if (c == '\n' || c == '\r') c = ' ';
    return CommandOk("{\"cmd\": \"plug\", \"device\": " + script + "}");
}

bool DeviceSimulator::PlugFile(const std::string& name) {
    // Only the path is sent, so the simulator process reads the file itself, and unlike in Plug
    // its line breaks don't matter.
    const std::string path = std::string(MORVATH_SOURCE_DIR) + "/tests/devices/" + name;
    return CommandOk("{\"cmd\": \"plug\", \"path\": " + JsonString(path) + "}");
}

bool DeviceSimulator::Unplug(const std::string& udid) {
    return CommandOk("{\"cmd\": \"unplug\", \"udid\": " + JsonString(udid) + "}");
}

// entryJson must already be valid JSON on one line; only udid and key are quoted here.
bool DeviceSimulator::SetError(const std::string& udid, const std::string& key,
                               const std::string& entryJson) {
    return CommandOk("{\"cmd\": \"set_error\", \"udid\": " + JsonString(udid) +
                     ", \"key\": " + JsonString(key) + ", \"entry\": " + entryJson + "}");
}

bool DeviceSimulator::Notify(const std::string& udid, const std::string& name) {
    return CommandOk("{\"cmd\": \"notify\", \"udid\": " + JsonString(udid) +
                     ", \"name\": " + JsonString(name) + "}");
}

bool DeviceSimulator::ClearLog() { return CommandOk("{\"cmd\": \"clear_log\"}"); }

// Reading and clearing travel in one command. A separate ClearLog after Log would also drop
// requests that were logged between the two calls.
SimulatorLog DeviceSimulator::Log(bool clear) {
    SimulatorLog log;
    const std::string reply = Command(std::string("{\"cmd\": \"log\", \"format\": \"plist\"") +
                                      (clear ? ", \"clear\": true}" : "}"));
    const std::string marker = "\"plist\": \"";
    const size_t start = reply.find(marker);
    if (start == std::string::npos) return log;
    const size_t from = start + marker.size();
    const size_t end = reply.find('"', from);
    if (end == std::string::npos) return log;
    const wxMemoryBuffer xml = Base64Decode(reply.data() + from, end - from);
    // Parses straight into log.root, so the log's destructor frees the tree on whichever path the
    // function returns.
    plist_from_xml(static_cast<const char*>(xml.GetData()), uint32_t(xml.GetDataLen()), &log.root);
    if (!log.root || plist_get_node_type(log.root) != PLIST_ARRAY) return log;
    for (uint32_t i = 0; i < plist_array_get_size(log.root); ++i) {
        plist_t item = plist_array_get_item(log.root, i);
        SimulatorRequest entry;
        entry.udid = StringField(item, "udid");
        entry.service = StringField(item, "service");
        entry.request = StringField(item, "request");
        // Borrowed from log.root, not copied; it is null when the request has no body, which
        // StringField accepts.
        entry.body = plist_dict_get_item(item, "body");
        if (plist_t time = plist_dict_get_item(item, "time"); time && plist_get_node_type(time) == PLIST_REAL)
            plist_get_real_val(time, &entry.time);
        log.entries.push_back(entry);
    }
    return log;
}

}  // namespace testing_support
