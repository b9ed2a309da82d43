// The device session against the simulator, through the system's libimobiledevice.
#include "device/CiDevice.h"
#include "device/engine/DeviceReplies.h"
#include "tests/device/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

using device_tests::SimulatorTest;
using testing_support::JsonString;

// The closing advice of the errors that come from failing to reach the device or to open its
// session. The missing product type, met after that, comes without it.
const char kAdvice[] =
    "If you have enabled a passcode lock on your device please unlock with the passcode.\n"
    "If your device invokes a prompt to trust the computer please tap 'Trust'.";

// Adds nothing to the fixture; it only gives the tests of this class a suite name of their own.
class CiDeviceTest : public SimulatorTest {};

TEST(DeviceLibraryTest, TestsLinkTheSystemLibrary) {
    // readlink writes no terminating zero. The zeroed buffer and the size less one make sure that
    // one is left.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // ldd prints the path to which the loader resolves each library. The tests ask for the
    // system's folder, so a copy found elsewhere fails them even if its name is the same.
    FILE* pipe = ::popen(("ldd " + std::string(self)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
    EXPECT_NE(text.find("libimobiledevice-1.0.so.6 => /lib/x86_64-linux-gnu/"), std::string::npos) << text;
    EXPECT_NE(text.find("libusbmuxd-2.0.so.6 => /lib/x86_64-linux-gnu/"), std::string::npos) << text;
}

TEST_F(CiDeviceTest, ConnectReadsThePropertiesThroughAPairedSession) {
    // The script sets the pair record and the lockdown values; each value is different, so two
    // fields mixed up in Connect would show. The device name has an accent to check that it is
    // read as UTF-8.
    const std::string udid = PlugDevice(
        "\"pair_record\": {\"HostID\": \"HOST-1234\"}, \"values\": {\"ProductType\": \"iPad13,18\", "
        "\"ProductVersion\": \"17.1\", \"BuildVersion\": \"21B74\", \"CPUArchitecture\": \"arm64e\", "
        "\"FirmwareVersion\": \"iBoot-10151\", \"BasebandVersion\": \"5.00\", \"BluetoothAddress\": \"b1\", "
        "\"PhoneNumber\": \"+1 555\", \"TimeZone\": \"Europe/Paris\", \"DeviceName\": \"Zo\\u00e9's iPad\", "
        "\"SerialNumber\": \"SER1\", \"WiFiAddress\": \"w1\"}");
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    EXPECT_TRUE(device.m_connected);
    EXPECT_EQ(device.Udid(), udid);
    EXPECT_EQ(device.m_productType, "iPad13,18");
    EXPECT_EQ(device.m_productVersion, "17.1");
    EXPECT_EQ(device.m_buildVersion, "21B74");
    EXPECT_EQ(device.m_cpuArchitecture, "arm64e");
    EXPECT_EQ(device.m_firmwareVersion, "iBoot-10151");
    EXPECT_EQ(device.m_basebandVersion, "5.00");
    EXPECT_EQ(device.m_bluetoothAddress, "b1");
    EXPECT_EQ(device.m_phoneNumber, "+1 555");
    EXPECT_EQ(device.m_timeZone, "Europe/Paris");
    EXPECT_EQ(device.m_deviceName, wxString::FromUTF8("Zo\xc3\xa9's iPad"));
    EXPECT_EQ(device.m_serialNumber, "SER1");
    EXPECT_EQ(device.m_wifiAddress, "w1");

    const auto log = Simulator().Log();
    const auto lockdown = log.Summary("lockdown");
    // ASSERT, because the next lines index into the list and use its last entry.
    ASSERT_GE(lockdown.size(), 4u);
    EXPECT_EQ(lockdown[0], "QueryType");
    EXPECT_EQ(lockdown[1], "GetValue ProductVersion");
    const auto* session = log.Find("lockdown", "StartSession");
    ASSERT_NE(session, nullptr);
    // The host identifier sent to the device is the one from the pair record, so the session was
    // opened with the stored pairing and not with a new one.
    EXPECT_EQ(session->Field("HostID"), "HOST-1234");
    EXPECT_EQ(session->Field("Label"), "Tolvane");
    // The device object is still alive here, yet the session is closed and StopSession is the last
    // request: Connect reads its values and ends the session before it returns.
    EXPECT_EQ(log.Count("lockdown", "StopSession"), 1u);
    EXPECT_EQ(lockdown.back(), "StopSession");
}

TEST_F(CiDeviceTest, ConnectFailuresExplainThemselves) {
    struct Case {
        const char* name;
        std::string script;  // empty: no device is plugged
        std::string expected;
    };
    // Where the library reports why the session failed, the text has three parts: a sentence for
    // the reason, the library's error code and the advice. An unknown device has no code, and a
    // missing product type has a short text with the code in brackets.
    const Case cases[] = {
        {"unknown UDID", "",
         "ERROR: Can't connect to device UDID=NO-SUCH-DEVICE.\nThe device not found.\n\n\n" + std::string(kAdvice)},
        {"passcode", "\"errors\": {\"lockdown.StartSession\": \"PasswordProtected\"}",
         "Connecting to device failed!\nThe device is locked with its passcode. Unlock it and try again.\nError Code: -17\n\n" + std::string(kAdvice)},
        {"no product type", "\"errors\": {\"lockdown.GetValue.ProductType\": \"MissingValue\"}",
         "Error occurred when get product type, error code:[-12]"},
        // The pair record of another computer: the device refuses the session's TLS handshake.
        {"foreign certificates", "\"host_record\": \"stranger\"",
         "Connecting to device failed!\nThe device refused the secure connection; it may no longer trust this computer.\nError Code: -5\n\n" + std::string(kAdvice)},
        {"unknown host", "\"host_record\": {\"HostID\": \"NOT-PAIRED\"}",
         "Connecting to device failed!\nThe device is not paired with this computer.\nError Code: -21\n\n" + std::string(kAdvice)},
        // No pair record: the library pairs, and the device shows its trust dialog first.
        {"never paired", "\"paired\": false",
         "Connecting to device failed!\nThe device asks whether to trust this computer. Tap 'Trust' on the device.\nError Code: -19\n\n" + std::string(kAdvice)},
        {"pairing denied", "\"paired\": false, \"settings\": {\"pairing\": \"deny\"}",
         "Connecting to device failed!\nThe device was told not to trust this computer.\nError Code: -18\n\n" + std::string(kAdvice)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty script nothing is plugged in, and the name used is one that the simulator
        // doesn't know.
        const std::string udid = c.script.empty() ? "NO-SUCH-DEVICE" : PlugDevice(c.script);
        CiDevice device;
        EXPECT_FALSE(device.Connect(udid.c_str()));
        EXPECT_EQ(std::string(device.m_error), c.expected);
        EXPECT_FALSE(device.m_connected);
        // Holds for the missing product type too, where the session itself had been opened: a
        // failed Connect leaves no product type behind.
        EXPECT_TRUE(device.m_productType.empty());
    }
}

TEST_F(CiDeviceTest, AnUnpairedDeviceConnectsOnceTheUserTrustsTheComputer) {
    const std::string udid = PlugDevice("\"paired\": false");
    CiDevice device;
    // The first attempt fails as in the "never paired" case above, but it makes the device show
    // its dialog. The same object can then be connected again.
    EXPECT_FALSE(device.Connect(udid.c_str()));  // the trust dialog is showing
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    EXPECT_EQ(device.m_deviceName, "Test Phone");

    // The library paired with certificates of its own, saved them, and the session ran over TLS.
    const auto log = Simulator().Log();
    // Each Connect sent one pairing request: the first was left waiting for the user, the second
    // was granted. Only a granted pairing is stored, hence a single saved record.
    EXPECT_EQ(log.Count("lockdown", "Pair"), 2u);
    EXPECT_EQ(log.Count("usbmuxd", "SavePairRecord"), 1u);
    const auto* session = log.Find("lockdown", "StartSession");
    ASSERT_NE(session, nullptr);
    // The library makes up this identifier while pairing, so the test can check only that there is
    // one.
    EXPECT_FALSE(session->Field("HostID").empty());
    const auto* tls = log.Find("tls", "Session");
    ASSERT_NE(tls, nullptr);
    EXPECT_EQ(tls->Field("version"), "TLSv1.2");
    EXPECT_EQ(log.Count("tls", "Refused"), 0u);
}

TEST_F(CiDeviceTest, AProductTypeOfTheWrongTypeIsDumpedAndCut) {
    // A data value, then one so large that the dump must be cut at the error text's size.
    for (const char* bytes : {static_cast<const char*>("AAEC"), static_cast<const char*>(nullptr)}) {
        std::string data;
        if (bytes) {
            data = bytes;
        } else {
            data.assign(4000, 'Q');
        }
        const std::string udid =
            PlugDevice("\"errors\": {\"lockdown.GetValue.ProductType\": {\"value\": {\"$data\": \"" + data + "\"}}}");
        CiDevice device;
        EXPECT_FALSE(device.Connect(udid.c_str()));
        const std::string error = device.m_error;
        // Searching backwards from position 0 can match only at the start, so this checks how the
        // text begins.
        EXPECT_EQ(error.rfind("Can't get string value from plist, plist dump:\n\n[", 0), 0u) << error;
        EXPECT_NE(error.find("<data>"), std::string::npos);
        // The short value leaves room for both dumps, the XML and after it the binary form in hex.
        // The long one fills the error buffer, and the text ends exactly where the terminating
        // zero needs the last byte.
        if (bytes)
            EXPECT_NE(error.find("]\n[62706C6973743030"), std::string::npos) << error;  // "bplist00"
        else
            EXPECT_EQ(error.size(), sizeof device.m_error - 1);
    }
}

TEST_F(CiDeviceTest, MissingOptionalValuesStayEmpty) {
    const std::string udid = PlugDevice();  // no PhoneNumber, TimeZone, WiFiAddress ...
    CiDevice device;
    // Connect depends on the product type, not on these values: a device that lacks them still
    // connects.
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    EXPECT_TRUE(device.m_phoneNumber.empty());
    EXPECT_TRUE(device.m_wifiAddress.empty());
    EXPECT_EQ(device.m_deviceName, "Test Phone");
}

TEST_F(CiDeviceTest, DamagedOrAbandonedRepliesFailCleanly) {
    const char* injections[] = {
        "{\"raw\": {\"$data\": \"PD94bWwgZ2FyYmFnZQ==\"}}",  // "<?xml garbage"
        "{\"close\": true}",
        "{\"value\": {\"$repeat\": \"x\", \"count\": 3000000}}",  // a 3 MB product type
    };
    for (const char* injection : injections) {
        SCOPED_TRACE(injection);
        const std::string udid = PlugDevice(std::string("\"errors\": {\"lockdown.GetValue.ProductType\": ") +
                                            injection + "}");
        CiDevice device;
        const bool connected = device.Connect(udid.c_str());
        // Either outcome is accepted, but not a half one: a connected device has the full
        // 3,000,000 characters, and a failed one has an error text.
        if (connected)
            EXPECT_EQ(device.m_productType.size(), 3000000u);  // huge but well-formed: taken as it is
        else
            EXPECT_NE(device.m_error[0], '\0');
    }
}

TEST_F(CiDeviceTest, BackupEncryptionAndDeviceName) {
    struct Case {
        const char* willEncrypt;  // JSON value, or null for no such key
        bool expected;
    };
    // Only a boolean true counts as encrypted. The string "yes" and a missing key both read as not
    // encrypted.
    const Case cases[] = {{"true", true}, {"false", false}, {nullptr, false}, {"\"yes\"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.willEncrypt ? c.willEncrypt : "missing");
        const std::string domains =
            c.willEncrypt ? std::string("\"domains\": {\"com.apple.mobile.backup\": {\"WillEncrypt\": ") +
                                c.willEncrypt + "}}"
                          : std::string();
        const std::string udid = PlugDevice(domains);
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        EXPECT_EQ(device.IsBackupEncrypted(), c.expected);
        EXPECT_EQ(device.GetDeviceName(), "Test Phone");
    }
}

TEST_F(CiDeviceTest, SessionsNeedAConnectedDevice) {
    CiDevice device;
    // Without a connection each call returns false or an empty text, and the first one also leaves
    // an error text behind.
    EXPECT_FALSE(device.IsBackupEncrypted());
    EXPECT_STREQ(device.m_error, "ERROR: Connecting to device failed!\n");
    EXPECT_TRUE(device.GetBatteryInfo().empty());
    EXPECT_TRUE(device.GetDomainsInfo().empty());
    EXPECT_FALSE(device.Sleep());
}

TEST_F(CiDeviceTest, DomainsInfoShowsOnlyTheDomainsTheDeviceAnswers) {
    const std::string udid = PlugDevice(
        "\"domains\": {\"com.apple.mobile.battery\": {\"BatteryCurrentCapacity\": 87, \"BatteryIsCharging\": true}, "
        "\"com.apple.mobile.backup\": {\"WillEncrypt\": false}}");
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    // The battery values come first and without a heading, while the backup values have one. A
    // domain that the device does not answer leaves no trace, not even an empty heading.
    EXPECT_EQ(device.GetDomainsInfo(),
              " BatteryCurrentCapacity: 87\n BatteryIsCharging: true\n"
              "<h3>Backup Settings</h3> WillEncrypt: false\n");
}

TEST_F(CiDeviceTest, AnswersNestedPastAnyStackAreRefusedNotParsed) {
    // 200,000 levels: libplist's recursion would overflow any thread's stack on them.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::string deep = std::string("{\"raw\": {\"$nested\": {\"depth\": 200000, \"binary\": ") +
                                 (binary ? "true" : "false") + "}}}";
        // Only the name and the battery domain are answered this way. The backup domain is normal,
        // so the test can tell whether the session is still usable after a refused answer.
        const std::string udid = PlugDevice("\"errors\": {\"lockdown.GetValue.DeviceName\": " + deep +
                                            ", \"lockdown.GetValue.com.apple.mobile.battery\": " + deep +
                                            "}, \"domains\": {\"com.apple.mobile.backup\": {\"WillEncrypt\": true}}");
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        // A refused answer counts as a missing value: the name stays empty, the version is still
        // read, and the battery part is left out of the domains text.
        EXPECT_EQ(device.m_deviceName, "");
        EXPECT_EQ(device.m_productVersion, "16.5");
        EXPECT_EQ(device.GetDomainsInfo(), "<h3>Backup Settings</h3> WillEncrypt: true\n");

        // The one answer the session can't go without: a clear error.
        const std::string type = PlugDevice("\"errors\": {\"lockdown.GetValue.ProductType\": " + deep + "}");
        CiDevice typeless;
        EXPECT_FALSE(typeless.Connect(type.c_str()));
        EXPECT_NE(std::string(typeless.m_error).find("Error occurred when get product type"), std::string::npos)
            << typeless.m_error;
    }
}

TEST_F(CiDeviceTest, BatteryInfoAndSleepGoThroughTheDiagnosticsRelay) {
    // Over USB the relay runs in the clear; a device reached over the network runs it over TLS.
    for (const bool network : {false, true}) {
        SCOPED_TRACE(network ? "network" : "USB");
        // The log goes on over both rounds of the loop, so it is emptied first; otherwise the
        // second round would count the first one's requests as well.
        ASSERT_TRUE(Simulator().ClearLog());
        const std::string udid = PlugDevice(
            std::string(network ? "\"settings\": {\"service_ssl\": \"all\"}, " : "") +
            "\"diagnostics\": {\"GasGauge\": {\"CycleCount\": 412, \"Status\": \"Success\"}}");
        CiDevice device;
        ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
        EXPECT_EQ(device.GetBatteryInfo(), "GasGauge: \n CycleCount: 412\n Status: Success\n");
        EXPECT_TRUE(device.Sleep()) << device.m_error;
        const auto log = Simulator().Log();
        // Each call opens a relay connection of its own and says goodbye at its end, which makes
        // two connections in a round. Over the network both run over TLS, hence the count of 2
        // below.
        EXPECT_EQ(log.Summary("diagnostics_relay"), (std::vector<std::string>{"GasGauge", "Goodbye", "Sleep", "Goodbye"}));
        EXPECT_EQ(log.Count("tls", "Service"), network ? 2u : 0u);
    }
}

TEST_F(CiDeviceTest, WithoutADiagnosticsServiceBatteryAndSleepFail) {
    // Both names under which the relay can be started are refused, so the fallback fails too.
    const std::string udid = PlugDevice(
        "\"errors\": {\"lockdown.StartService.com.apple.mobile.diagnostics_relay\": \"InvalidService\", "
        "\"lockdown.StartService.com.apple.iosdiagnostics.relay\": \"InvalidService\"}");
    CiDevice device;
    ASSERT_TRUE(device.Connect(udid.c_str())) << device.m_error;
    EXPECT_TRUE(device.GetBatteryInfo().empty());
    EXPECT_STREQ(device.m_error, "Could not start diagnostics service!\n");
    EXPECT_FALSE(device.Sleep());
    EXPECT_STREQ(device.m_error, "Could not start diagnostics service!\n");
    // The older name is tried after the newer one.
    EXPECT_EQ(Simulator().Log().Count("lockdown", "StartService"), 4u);
}

// ---- the text rendering ----

TEST(PlistTextTest, DictionaryVector) {
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "B", plist_new_uint(5));
    plist_dict_set_item(inner, "C", plist_new_string("x"));
    plist_t outer = plist_new_dict();
    // The dictionary takes over the node put into it, so freeing the outer one at the end frees
    // the whole tree, and inner must not be freed separately.
    plist_dict_set_item(outer, "A", inner);
    std::string text;
    int depth = 0;
    PlistDictToText(outer, text, depth);
    // Each level indents by one blank, and a container puts its entries on the lines after its
    // name. The depth is counted up and down in the caller's variable, so it must be back at 0
    // afterwards.
    EXPECT_EQ(text, "A: \n B: 5\n C: x\n");
    EXPECT_EQ(depth, 0);
    plist_free(outer);
}

TEST(PlistTextTest, EveryNodeType) {
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_bool(0));
    plist_array_append_item(array, plist_new_real(1.5));
    plist_array_append_item(array, plist_new_data("abc", 3));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("y"));
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "L", list);
    plist_dict_set_item(dict, "N", array);
    std::string text;
    int depth = 0;
    PlistDictToText(dict, text, depth);
    // An array shows its length in brackets and labels its items by index from 0. A real number
    // gets six decimals, and data keeps its line but shows no content.
    EXPECT_EQ(text, "L[1]: \n 0: y\nN[3]: \n 0: false\n 1: 1.500000\n 2: \n");
    plist_free(dict);
}

TEST(PlistTextTest, DatesAreLocalTimeWithAZ) {
    const char* previous = std::getenv("TZ");
    // A copy is kept, because the pointer from getenv may no longer be valid after setenv. At the
    // end the variable is set back, or removed if there was none, so later tests see the zone they
    // started with.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "Europe/Paris", 1);
    ::tzset();
    plist_t date = plist_new_date(0, 0);  // 2001-01-01 00:00:00 UTC is 01:00 in Paris
    std::string text;
    int depth = 0;
    PlistToText(date, text, depth);
    // The Z is printed although the time is local: midnight UTC appears as 01:00.
    EXPECT_EQ(text, "2001-01-01T01:00:00Z\n");
    plist_free(date);
    if (previous) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}

TEST(PlistTextTest, OutputAndNestingAreBounded) {
    plist_t root = plist_new_dict();
    plist_t node = root;
    // Rendered in full, the indent alone would come to about 5,000 x 5,000 / 2 = 12.5 million
    // blanks. The limit of 100,000 bytes below therefore shows that the rendering stops early.
    for (int i = 0; i < 5000; ++i) {  // far deeper than any device nests
        plist_t child = plist_new_dict();
        plist_dict_set_item(node, "k", child);
        node = child;
    }
    std::string text;
    int depth = 0;
    PlistDictToText(root, text, depth);
    EXPECT_LT(text.size(), 100000u);
    // The depth is back at 0 even when the nesting limit cut the output, so the same variable can
    // be used for the next call.
    EXPECT_EQ(depth, 0);
    plist_free(root);

    plist_t big = plist_new_dict();
    std::string accents;
    // 50,000 characters of two bytes each. With the label "v: " taking three bytes, the limit of
    // 100 falls inside a character: 48 of them end at byte 99, and the next would need bytes 100
    // and 101.
    for (int i = 0; i < 50000; ++i) accents += "\xc3\xa9";
    plist_dict_set_item(big, "v", plist_new_string(accents.c_str()));
    // The text still holds the first rendering and would spoil the size check.
    text.clear();
    PlistDictToText(big, text, depth, 100);
    EXPECT_LE(text.size(), 100u);
    // Cutting again at the same limit changes nothing, so the output already ends on a whole
    // character.
    EXPECT_EQ(CutUtf8(text, 100), text);
    // wxString::FromUTF8 returns an empty string for invalid UTF-8, which makes this a check of
    // the encoding.
    EXPECT_FALSE(wxString::FromUTF8(text.c_str()).empty());  // still valid UTF-8
    plist_free(big);
}

TEST(PlistTextTest, CutNeverSplitsACharacter) {
    // The literal is split after the accent because a hex escape takes every hex digit that
    // follows, and would swallow the c and the d.
    const std::string text = "ab\xc3\xa9" "cd";  // é takes bytes 2 and 3
    // A limit of 3 falls between the two bytes of the accent, so the cut moves back to 2. A limit
    // of 4 keeps the whole character, and one beyond the end leaves the text as it is.
    EXPECT_EQ(CutUtf8(text, 3), "ab");
    EXPECT_EQ(CutUtf8(text, 4), "ab\xc3\xa9");
    EXPECT_EQ(CutUtf8(text, 10), text);
}

}  // namespace
