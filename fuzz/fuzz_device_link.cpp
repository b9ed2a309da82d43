// DeviceLink messages from a device, dispatched by the built-in engine as its message loop does,
// with the raw stream their file transfers read. Input: one byte of mode (backup, restore,
// encryption change or partial restore), a 4-byte big-endian length and that many bytes of the
// message (a binary or XML property list), then the raw stream. The handlers work on real
// folders of this process; after every input nothing outside the run's own folder may have
// changed, a restore must leave the restored backup as it was, and a partial restore must send
// nothing of a stored file it does not restore.
#include "backup/PlistLimits.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/DeviceLink.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "device/engine/MessageLoop.h"
#include "device/engine/RestoreIndex.h"
#include "fuzz/support/FuzzSupport.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kUdid[] = "0123456789abcdef0123456789abcdef01234567";

// The device side of the link: the raw stream comes from the input, whatever is sent is dropped.
class FuzzLink : public DeviceLink {
public:
    FuzzLink(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    LinkResult ReceiveMessage(plist_t&, std::string&) override { return LinkResult::Broken; }
    int SendStatusResponse(int, const char*, plist_t) override { return 0; }
    int SendRaw(const char* data, uint32_t length, uint32_t& sent) override {
        m_sent.append(data, length);
        sent = length;
        return 0;
    }
    const std::string& Sent() const { return m_sent; }
    LinkResult ReceiveRaw(char* data, uint32_t length, uint32_t& received) override {
        // Pieces of varying size, as a socket hands them over.
        received = uint32_t(std::min<size_t>({length, m_size - m_at, size_t(1) + (m_at * 7919) % 40000}));
        if (received == 0) return LinkResult::Broken;
        std::memcpy(data, m_data + m_at, received);
        m_at += received;
        return LinkResult::Ok;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string m_sent;
};

// The stored files of the device's folder a partial restore sends, and one it doesn't.
const char kChosenId[] = "ab0123456789abcdef0123456789abcdef012345";
const char kOtherId[] = "cd0123456789abcdef0123456789abcdef012345";
const char kChosenBytes[] = "the chosen file";
const char kOtherBytes[] = "a stored file nobody chose";

std::string g_base, g_data, g_device, g_backup, g_scratch, g_pending;

void Write(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
}

// Every path below folder with its size (-1 for folders, -2 for links), to compare before/after.
void Snapshot(const std::string& folder, std::map<std::string, long>& out) {
    std::deque<std::string> files, folders;
    mb2_list_tree(folder.c_str(), files, folders);
    for (const auto& path : folders) out[path] = -1;
    for (const auto& path : files) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) std::abort();
        out[path] = S_ISLNK(status.st_mode) ? -2 : long(status.st_size);
    }
}

// The device's folder as every input starts with it: a few stored files, a folder, a link out.
void ResetDeviceFolder() {
    mb2_remove_tree(g_device.c_str());
    if (::mkdir(g_device.c_str(), 0755) != 0 || ::mkdir((g_device + "/ab").c_str(), 0755) != 0) std::abort();
    Write(g_device + "/ab/abcdef", "stored file");
    Write(g_device + "/ab/" + kChosenId, kChosenBytes);
    if (::mkdir((g_device + "/cd").c_str(), 0755) != 0) std::abort();
    Write(g_device + "/cd/" + kOtherId, kOtherBytes);
    Write(g_device + "/Status.plist", "status");
    // A marked backup: the device's copy of its status waits beside its folder.
    Write(g_pending, "device status");
    if (::symlink(g_base.c_str(), (g_device + "/out").c_str()) != 0) std::abort();
    mb2_remove_tree(g_scratch.c_str());
    if (::mkdir(g_scratch.c_str(), 0755) != 0) std::abort();
}

std::map<std::string, long> g_outside;  // everything but the device's folder and the scratch

void SnapshotOutside(std::map<std::string, long>& out) {
    Snapshot(g_base, out);
    for (auto it = out.begin(); it != out.end();) {
        const bool inside =
            it->first.rfind(g_device, 0) == 0 || it->first.rfind(g_scratch, 0) == 0 || it->first == g_pending;
        it = inside ? out.erase(it) : std::next(it);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    g_base = fuzzing::EmptyFolder("device-link").ToStdString();
    g_data = g_base + "/data";
    g_device = g_data + "/" + kUdid;
    g_backup = g_base + "/backup";
    g_scratch = g_base + "/scratch";
    g_pending = mb2_pending_status_path(g_data, kUdid);
    if (::mkdir(g_data.c_str(), 0755) != 0 || ::mkdir(g_backup.c_str(), 0755) != 0) std::abort();
    if (::mkdir((g_data + "/OTHERDEVICE").c_str(), 0755) != 0) std::abort();
    Write(g_data + "/OTHERDEVICE/Info.plist", "another device's backup");
    Write(g_backup + "/Manifest.db", "manifest");
    Write(g_base + "/sentinel", "outside every run");
    ResetDeviceFolder();
    SnapshotOutside(g_outside);
    // The handlers' notes on standard output would flood the fuzzer's log.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    const int mode = data[0] % 4;
    const size_t length = size_t(data[1]) << 24 | size_t(data[2]) << 16 | size_t(data[3]) << 8 | data[4];
    if (length > size - 5) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 5);
    // The device library parses a message before the engine sees it; the link refuses what holds
    // a NUL, so the dispatcher never does.
    if (!PlistWithinLimits(bytes, length)) return 0;
    plist_t message = nullptr;
    plist_from_memory(bytes, uint32_t(length), &message);
    if (!message) return 0;
    if (plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) == 0 ||
        plist_get_node_type(plist_array_get_item(message, 0)) != PLIST_STRING || PlistHoldsNul(message)) {
        plist_free(message);
        return 0;
    }
    const std::string name = PlistStringValue(plist_array_get_item(message, 0));

    std::map<std::string, long> deviceBefore;
    Snapshot(g_device, deviceBefore);
    EngineResetState();
    FuzzLink link(data + 5 + length, size - 5 - length);
    EngineRun run;
    run.udid = kUdid;
    run.link = &link;
    if (mode == 0) {  // a backup into the data folder
        run.mode = EngineModeBackup;
        run.dataFolder = run.writeFolder = g_data;
        run.backupFolder = g_device;
        run.ownRoot = kUdid;
        run.statusPath = g_device + "/Status.plist";
        run.pendingStatusPath = g_pending;
    } else if (mode == 1 || mode == 3) {  // a restore of the device's folder, whole or of one file
        run.mode = EngineModeRestore;
        run.dataFolder = g_device;
        run.backupFolder = g_backup;
        run.writeFolder = g_scratch;
        if (mode == 3) {
            std::string id(20, '\0');
            for (size_t i = 0; i < 20; ++i) id[i] = char(std::stoi(std::string(kChosenId + 2 * i, 2), nullptr, 16));
            auto index = std::make_shared<RestoreIndex>();
            index->Add(id, RestoreIndex::File{"HomeDomain", "chosen", sizeof kChosenBytes - 1, false});
            run.restoreIndex = std::move(index);
            run.partialRestore = true;
        }
    } else {
        run.mode = EngineModeChangeEncryption;
    }
    mb2_dispatch_message(run, message, name);
    plist_free(message);
    if (std::strlen(EngineErrorText) >= EngineErrorCapacity) std::abort();
    // The unchosen file's bytes never go out; a message that holds them itself may see them
    // echoed back (the name of a file it asked for).
    const bool asked = std::string_view(reinterpret_cast<const char*>(data), size).find(kOtherBytes) !=
                       std::string_view::npos;
    if (mode == 3 && !asked && link.Sent().find(kOtherBytes) != std::string::npos) std::abort();

    std::map<std::string, long> outside;
    SnapshotOutside(outside);
    if (outside != g_outside) std::abort();  // something outside the run's folders changed
    // The mark says a run is under way whatever the device asks; only its copy may change.
    struct stat mark;
    if (mode == 0 && (::lstat((g_device + "/Status.plist").c_str(), &mark) != 0 || mark.st_size != 6)) std::abort();
    if (mode != 0) {
        std::map<std::string, long> deviceAfter;
        Snapshot(g_device, deviceAfter);
        if (deviceAfter != deviceBefore) std::abort();  // a restore or a password change wrote
    }
    if (mode != 1 && mode != 3) {
        std::map<std::string, long> scratch;
        Snapshot(g_scratch, scratch);
        if (!scratch.empty()) std::abort();
    }
    ResetDeviceFolder();
    return 0;
}
