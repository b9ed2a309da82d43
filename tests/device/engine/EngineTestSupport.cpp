/*
 * Lets the engine's message loop be tested over libimobiledevice against a simulated device. A
 * test plugs a device whose script answers a request with given steps, opens a session on it, and
 * gives the session's link to the run. The session is built in a fixed order: device, lockdown
 * handshake, service start, backup client, version exchange, link. Afterwards the simulator's log
 * is filtered down to the status responses of the host. The fixture remembers the devices it
 * plugged, so that they are gone before the next test.
 */
#include "tests/device/engine/EngineTestSupport.h"

#include "device/engine/EngineState.h"

#include <libimobiledevice/lockdown.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace engine_tests {

// The link was built on m_client and both clients on m_device, so they go in that order. The null
// checks matter because Connect may have stopped at any step and ObserveCancel may never have been
// called.
BackupServiceSession::~BackupServiceSession() {
    m_link.reset();
    if (m_notifications) np_client_free(m_notifications);
    if (m_client) mobilebackup2_client_free(m_client);
    if (m_device) idevice_free(m_device);
}

bool BackupServiceSession::Connect(const std::string& udid) {
    m_udid = udid;
    if (idevice_new_with_options(&m_device, udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) {
        m_error = "no device " + udid;
        return false;
    }
    lockdownd_client_t lockdown = nullptr;
    if (lockdownd_client_new_with_handshake(m_device, &lockdown, "Tolvane") != LOCKDOWN_E_SUCCESS) {
        m_error = "handshake failed";
        return false;
    }
    lockdownd_service_descriptor_t service = nullptr;
    const lockdownd_error_t started =
        lockdownd_start_service_with_escrow_bag(lockdown, MOBILEBACKUP2_SERVICE_NAME, &service);
    // Lockdown is needed only to start the service; freeing it before the check covers success and
    // failure alike.
    lockdownd_client_free(lockdown);
    if (started != LOCKDOWN_E_SUCCESS || !service) {
        m_error = "mobilebackup2 did not start";
        return false;
    }
    const mobilebackup2_error_t made = mobilebackup2_client_new(m_device, service, &m_client);
    lockdownd_service_descriptor_free(service);
    if (made != MOBILEBACKUP2_E_SUCCESS) {
        m_error = "no mobilebackup2 client: " + std::to_string(made);
        return false;
    }
    // The count 2 passed below is the length of this array and must change with it.
    double versions[] = {2.0, 2.1};
    double remote = 0;
    if (mobilebackup2_version_exchange(m_client, versions, 2, &remote) != MOBILEBACKUP2_E_SUCCESS) {
        m_error = "version exchange failed";
        return false;
    }
    // Until here m_link is null, and Link() dereferences it, so a session is usable only after
    // Connect has returned true.
    m_link = std::make_unique<Mobilebackup2Link>(m_client);
    return true;
}

bool BackupServiceSession::ObserveCancel() {
    if (np_client_start_service(m_device, &m_notifications, "Tolvane") != NP_E_SUCCESS) {
        m_error = "no notification proxy";
        return false;
    }
    // The callback is set before the names are observed, so no notification can arrive without a
    // receiver. The name list must end with a null pointer.
    np_set_notify_callback(m_notifications, mb2_on_device_notification, nullptr);
    const char* names[] = {"com.apple.itunes-client.syncCancelRequest", "com.apple.itunes-client.syncSuspendRequest",
                           "com.apple.itunes-client.syncResumeRequest", "com.apple.mobile.backup.domain_changed",
                           nullptr};
    return np_observe_notifications(m_notifications, names) == NP_E_SUCCESS;
}

bool BackupServiceSession::Request(const std::string& name) {
    // The same UDID serves as target and as source of the request.
    if (mobilebackup2_send_request(m_client, name.c_str(), m_udid.c_str(), m_udid.c_str(), nullptr) !=
        MOBILEBACKUP2_E_SUCCESS) {
        m_error = "request not sent";
        return false;
    }
    return true;
}

bool BackupServiceSession::Open(const std::string& udid, const std::string& request) {
    return Connect(udid) && Request(request);
}

std::string DictString(plist_t dict, const char* key) {
    plist_t node = dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::string();
    char* text = nullptr;
    // libplist hands out a copy of the string here, which the caller has to free.
    plist_get_string_val(node, &text);
    std::string value = text ? text : "";
    free(text);
    return value;
}

int64_t DictInt(plist_t dict, const char* key) {
    plist_t node = dict && plist_get_node_type(dict) == PLIST_DICT ? plist_dict_get_item(dict, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_UINT) return 0;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Negative codes travel as unsigned 64-bit values: -13 arrives as 2^64 - 13, and the cast
    // turns it back into -13.
    return int64_t(value);
}

std::vector<StatusReply> StatusResponses(const testing_support::SimulatorLog& log) {
    std::vector<StatusReply> replies;
    for (const auto& entry : log.entries) {
        if (entry.service != "mobilebackup2" || entry.request != "StatusResponse") continue;
        StatusReply reply;
        reply.message = DictString(entry.body, "message");
        reply.code = DictInt(entry.body, "code");
        // An absent text and an empty one both give "" in text; this flag tells them apart.
        reply.hasText = plist_dict_get_item(entry.body, "text") != nullptr;
        reply.text = DictString(entry.body, "text");
        // Borrowed from the entry, so the log must stay alive as long as value is read.
        reply.value = plist_dict_get_item(entry.body, "value");
        replies.push_back(reply);
    }
    return replies;
}

std::string Scenario(const std::string& stepsJson, const std::string& request, const std::string& settings) {
    // Steps "[]" for "Backup" with the setting "\"block_size\": 4096" give "mobilebackup2":
    // {"scenarios": {"Backup": []}, "block_size": 4096}. There are no outer braces, since the
    // caller joins this with other members.
    std::string member = "\"mobilebackup2\": {\"scenarios\": {" + testing_support::JsonString(request) + ": " +
                         stepsJson + "}" + (settings.empty() ? "" : ", " + settings) + "}";
    return member;
}

bool Exists(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a link whose target is gone still counts.
    return ::lstat(path.c_str(), &status) == 0;
}

EngineRun BackupRun(const std::string& udid, const std::string& dataFolder) {
    EngineRun run;
    run.mode = EngineModeBackup;
    run.udid = udid;
    run.dataFolder = dataFolder;
    run.writeFolder = dataFolder;
    run.backupFolder = dataFolder + "/" + udid;
    run.ownRoot = udid;
    return run;
}

void EngineTest::SetUp() {
    SimulatorTest::SetUp();
    EngineResetState();
}

void EngineTest::TearDown() {
    for (const auto& udid : m_devices) Simulator().Unplug(udid);
    SimulatorTest::TearDown();
}

std::string EngineTest::PlugScenario(const std::string& steps, const std::string& request, const std::string& extra,
                                     const std::string& productVersion, const std::string& settings) {
    static int counter = 0;
    // The process id and a running counter together keep UDIDs apart between test processes and
    // between devices of one process.
    const std::string udid = testing_support::RealShapedUdid(uint32_t(::getpid()), uint64_t(++counter));
    std::string script = steps;
    // The search goes on behind the inserted UDID, so replaced text is not scanned again; 6 is the
    // length of "%UDID%".
    for (size_t at = script.find("%UDID%"); at != std::string::npos; at = script.find("%UDID%", at + udid.size()))
        script.replace(at, 6, udid);
    std::string members = Scenario(script, request, settings);
    // These members stand beside the backup service's member, while settings went inside it.
    if (!extra.empty()) members += ", " + extra;
    // An ASSERT would not compile in a function that returns a value, so a failed plug is recorded
    // and the UDID is still returned.
    EXPECT_TRUE(Simulator().Plug(testing_support::MakeDeviceScript(udid, members, productVersion)))
        << Simulator().Error();
    m_devices.push_back(udid);
    return udid;
}

}  // namespace engine_tests
