#pragma once
// Starts the project's device simulator (tests/device-simulator) on a private socket and points
// the real device library at it through USBMUXD_SOCKET_ADDRESS, for as long as the object lives.
// Devices are plugged and unplugged on command, and every request the program sent can be read
// back from the simulator's log. Nothing here mocks the library: the program talks to it as to
// the system's usbmuxd.

#include <plist/plist.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One request the simulator received.
struct SimulatorRequest {
    std::string udid;     // empty for requests to usbmuxd itself (Listen)
    std::string service;  // "usbmuxd", "lockdown", "diagnostics_relay", "installation_proxy" ...
    std::string request;  // "QueryType", "GetValue", "StartSession", "Browse" ...
    // A top-level string field of the request's body ("Key", "Domain", "HostID", "Service"...);
    // empty when there is none.
    std::string Field(const std::string& key) const;
    plist_t body = nullptr;  // owned by the log it came from
    double time = 0;         // when the simulator received it (seconds since 1970)
};

class SimulatorLog {
public:
    SimulatorLog() = default;
    ~SimulatorLog();
    SimulatorLog(SimulatorLog&& other) noexcept;
    SimulatorLog& operator=(SimulatorLog&&) = delete;
    SimulatorLog(const SimulatorLog&) = delete;

    std::vector<SimulatorRequest> entries;
    plist_t root = nullptr;

    // The requests of one service, in order, as "Request" or "Request Key" when the body has a
    // Key (GetValue ProductVersion), "Request Service" for StartService, "Request Name" for the
    // notification proxy (PostNotification com.apple.itunes-mobdev.syncWillStart); for compact
    // asserts.
    std::vector<std::string> Summary(const std::string& service) const;
    // The first entry of service and request, or null; it lives as long as the log.
    const SimulatorRequest* Find(const std::string& service, const std::string& request) const;
    size_t Count(const std::string& service, const std::string& request) const;
};

class DeviceSimulator {
public:
    // Starts the simulator; Ok() tells whether it is ready (Error() says why not). Each
    // simulator ends by itself after timeoutSeconds, and when this process ends.
    explicit DeviceSimulator(int timeoutSeconds = 600);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    bool Ok() const { return m_ready; }
    // Why it did not start, or why the last command failed.
    const std::string& Error() const { return m_error; }
    const std::string& SocketPath() const { return m_socket; }

    // Plugs in a device described by a JSON script (see docs/device-simulator.md).
    bool Plug(const std::string& scriptJson);
    // Plugs in the device of a script file below tests/devices/ ("iphone12.json").
    bool PlugFile(const std::string& name);
    bool Unplug(const std::string& udid);
    // Scripts a failure from now on (entryJson as in a script's "errors"; "null" removes it).
    bool SetError(const std::string& udid, const std::string& key, const std::string& entryJson);
    // The device posts a notification to its observers.
    bool Notify(const std::string& udid, const std::string& name);
    // Every request received so far; clear empties the simulator's log afterwards.
    SimulatorLog Log(bool clear = false);
    bool ClearLog();

    // Sends one raw control command (a JSON object); returns the JSON reply line, empty when
    // the simulator did not answer.
    std::string Command(const std::string& json);

private:
    bool CommandOk(const std::string& json);

    int m_pid = -1;
    bool m_ready = false;
    std::string m_dir;
    std::string m_socket;
    std::string m_control;
    std::string m_error;
    std::string m_previousAddress;
    bool m_hadAddress = false;
};

// A device script with a UDID and the common lockdown values, for tests that change a part of it:
// extra is spliced into the top-level object (e.g. "\"errors\": {...}").
std::string MakeDeviceScript(const std::string& udid, const std::string& extra = "",
                             const std::string& productVersion = "16.5");

// A UDID of the form current devices report ("00008101-001A2B3C4D5E6F70"), distinct for each
// series and number; the program uses no other form.
std::string RealShapedUdid(uint32_t series, uint64_t number);

// Quotes a text as a JSON string.
std::string JsonString(const std::string& text);

}  // namespace testing_support
