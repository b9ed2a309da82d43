#pragma once
// The simulator shared by the device tests of one runner, and small helpers around it.

#include "tests/support/DeviceSimulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace device_tests {

// One simulator per test suite: starting python for every test would cost more than the tests.
class SimulatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_simulator = std::make_unique<testing_support::DeviceSimulator>(); }
    static void TearDownTestSuite() { s_simulator.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_simulator && s_simulator->Ok()) << (s_simulator ? s_simulator->Error() : "");
        ASSERT_TRUE(s_simulator->ClearLog());
    }
    void TearDown() override {
        for (const auto& udid : m_plugged) s_simulator->Unplug(udid);
    }

    testing_support::DeviceSimulator& Simulator() { return *s_simulator; }

    // Plugs a device made from the common script with extra top-level members; returns its UDID.
    std::string PlugDevice(const std::string& extra = "", const std::string& productVersion = "16.5") {
        const std::string udid = testing_support::RealShapedUdid(0x51, uint64_t(++s_counter));
        EXPECT_TRUE(s_simulator->Plug(testing_support::MakeDeviceScript(udid, extra, productVersion)))
            << s_simulator->Error();
        m_plugged.push_back(udid);
        return udid;
    }

private:
    static inline std::unique_ptr<testing_support::DeviceSimulator> s_simulator;
    static inline int s_counter = 0;
    std::vector<std::string> m_plugged;
};

}  // namespace device_tests
