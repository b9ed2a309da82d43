#pragma once
// What the engine's tests share: a session with the simulated device's backup service (through
// the real device library), the status responses the simulator recorded, and scenario scripts.

#include "device/engine/DeviceLink.h"
#include "device/engine/EngineRun.h"
#include "tests/device/DeviceTestSupport.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/mobilebackup2.h>
#include <libimobiledevice/notification_proxy.h>

#include <memory>
#include <string>
#include <vector>

namespace engine_tests {

// The device's backup service after the DeviceLink and protocol version exchanges.
class BackupServiceSession {
public:
    BackupServiceSession() = default;
    ~BackupServiceSession();
    BackupServiceSession(const BackupServiceSession&) = delete;
    BackupServiceSession& operator=(const BackupServiceSession&) = delete;

    // Connects; false with the reason in Error().
    bool Connect(const std::string& udid);
    // Observes the device's sync requests as a run does, with the engine's callback.
    bool ObserveCancel();
    // Sends a request ("Backup" ...) to which the device answers with its scenario.
    bool Request(const std::string& name);
    // Connect and Request in one.
    bool Open(const std::string& udid, const std::string& request = "Backup");

    DeviceLink& Link() { return *m_link; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_udid;
    std::string m_error;
    idevice_t m_device = nullptr;
    mobilebackup2_client_t m_client = nullptr;
    np_client_t m_notifications = nullptr;
    std::unique_ptr<Mobilebackup2Link> m_link;
};

// One status response of the host, as the simulator recorded it.
struct StatusReply {
    std::string message;  // the device message it answers
    int64_t code = 0;
    bool hasText = false;
    std::string text;
    plist_t value = nullptr;  // null when none was sent; owned by the log
};
std::vector<StatusReply> StatusResponses(const testing_support::SimulatorLog& log);

// The device-script member that answers request with the scenario steps (a JSON array).
// settings: further members of the service's script ("\"block_size\": 4096").
std::string Scenario(const std::string& stepsJson, const std::string& request = "Backup",
                     const std::string& settings = "");

// A string member of a dictionary value ("" when missing), an integer member (0 when missing).
std::string DictString(plist_t dict, const char* key);
int64_t DictInt(plist_t dict, const char* key);

// Something (a link included) is at path.
bool Exists(const std::string& path);

// A run of the loop with the folders of a backup into dataFolder (its link still to set).
EngineRun BackupRun(const std::string& udid, const std::string& dataFolder);

// Suite base: the shared simulator, plus the engine's process-wide state reset for each test.
class EngineTest : public device_tests::SimulatorTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Plugs a device that answers request with the steps, every "%UDID%" in them replaced by
    // its UDID; extra members are added to its script. Returns the UDID.
    std::string PlugScenario(const std::string& steps, const std::string& request = "Backup",
                             const std::string& extra = "", const std::string& productVersion = "16.5",
                             const std::string& settings = "");

private:
    std::vector<std::string> m_devices;
};

}  // namespace engine_tests
