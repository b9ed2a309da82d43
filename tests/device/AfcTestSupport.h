#pragma once
// Devices with file trees for the tests of the AFC layer, the file tree and the copies.

#include "device/CiDevice.h"
#include "device/CiFuse.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/support/DeviceFiles.h"

#include "platform/UserInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace device_tests {

// Two apps: notes shares its documents, maps does not.
inline const char* const kAfcApps =
    "\"apps\": [{\"CFBundleIdentifier\": \"com.example.notes\", \"CFBundleDisplayName\": \"Field Notes\","
    " \"UIFileSharingEnabled\": true}, {\"CFBundleIdentifier\": \"com.example.maps\", \"CFBundleDisplayName\":"
    " \"Trail Maps\"}]";

// A progress display that records what it was shown and cancels after a given number of calls.
class ScriptedProgress : public ui::ProgressReporter {
public:
    explicit ScriptedProgress(int cancelAfter = -1) : m_cancelAfter(cancelAfter) {}
    bool Update(int value, const wxString& message) override {
        values.push_back(value);
        messages.push_back(message);
        if (m_cancelAfter >= 0 && int(values.size()) >= m_cancelAfter && !m_cancelled) {
            m_cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
        }
        return !m_cancelled;
    }
    bool Pulse(const wxString& message) override { return Update(-1, message); }
    bool WasCancelled() const override { return m_cancelled; }
    int GetRange() const override { return 100; }

    std::vector<int> values;  // -1 for a pulse
    std::vector<wxString> messages;
    std::chrono::steady_clock::time_point cancelledAt;  // when it first answered cancel

private:
    int m_cancelAfter;
    bool m_cancelled = false;
};

class AfcTest : public SimulatorTest {
protected:
    // Plugs a device with the two apps and the given "afc" trees (a JSON object's members) and
    // connects a session to it.
    std::string PlugFiles(const std::string& trees, const std::string& extra = "") {
        m_udid = PlugDevice(std::string(kAfcApps) + ", \"afc\": {" + trees + "}" + (extra.empty() ? "" : ", " + extra));
        m_device = std::make_unique<CiDevice>();
        EXPECT_TRUE(m_device->Connect(m_udid.c_str())) << m_device->m_error;
        return m_udid;
    }
    // A layer of the session, opened on the media area (no app) or an app's root.
    std::unique_ptr<CiFuse> OpenLayer(const char* appId = nullptr, bool documents = false) {
        auto fuse = std::make_unique<CiFuse>(m_device.get());
        EXPECT_EQ(fuse->Open(appId, documents), 0) << fuse->m_message;
        return fuse;
    }
    testing_support::SimulatedFile Read(const std::string& path, const std::string& root = "media",
                                        bool data = true) {
        return testing_support::ReadSimulatedFile(Simulator(), m_udid, root, path, data);
    }
    std::vector<std::string> Paths(const std::string& root = "media") {
        return testing_support::ListSimulatedFiles(Simulator(), m_udid, root);
    }
    size_t OpenHandles() { return testing_support::OpenSimulatedHandles(Simulator(), m_udid); }
    // How often the device was asked for a request since the log was last cleared.
    size_t Requests(const std::string& service, const std::string& request) {
        return Simulator().Log().Count(service, request);
    }

    std::string m_udid;
    std::unique_ptr<CiDevice> m_device;
};

}  // namespace device_tests
