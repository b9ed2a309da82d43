#include "device/CrashLogCopier.h"

#include "device/AfcReplies.h"
#include "device/CrashLogEntries.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

CrashMoverReceive& MoverReceive() {
    static CrashMoverReceive receive = [](service_client_t client, char* data, uint32_t size, uint32_t* received,
                                          unsigned int timeoutMs) {
        return service_receive_with_timeout(client, data, size, received, timeoutMs);
    };
    return receive;
}

bool LocalFileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct DeviceFile {
    afc_client_t afc;
    uint64_t handle;
    ~DeviceFile() { afc_file_close(afc, handle); }
};

}  // namespace

CrashMoverReceive SetCrashMoverReceive(CrashMoverReceive receive) {
    CrashMoverReceive previous = MoverReceive();
    MoverReceive() = std::move(receive);
    return previous;
}

int CopyCrashLogTree(afc_client_t afc, const char* deviceFolder, const char* localFolder) {
    if (!afc || !deviceFolder || !localFolder) return -1;
    char** list = nullptr;
    if (afc_read_directory(afc, deviceFolder, &list) != AFC_E_SUCCESS || !list) {
        if (list) afc_dictionary_free(list);
        EngineSetError("ERROR: Could not read device directory '%s'\n", deviceFolder);
        return -1;
    }
    // Names that hold "/" or are not UTF-8 can't be addressed and are left out.
    const std::vector<std::string> names = AfcDirectoryNames(list);
    afc_dictionary_free(list);

    std::string devicePrefix = deviceFolder;
    if (devicePrefix.empty() || devicePrefix.back() != '/') devicePrefix += '/';
    std::string localPrefix = localFolder;
    if (localPrefix.empty() || localPrefix.back() != '/') localPrefix += '/';

    int result = -1;
    int copied = 0;
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        const std::string devicePath = devicePrefix + name;
        const std::string localName = CrashLogLocalName(name);
        // An entry whose local name would leave the folder stays on the device.
        if (localName.empty()) continue;
        const std::string localPath = localPrefix + localName;

        char** fields = nullptr;
        if (afc_get_file_info(afc, devicePath.c_str(), &fields) != AFC_E_SUCCESS || !fields || !fields[0]) {
            if (fields) afc_dictionary_free(fields);
            continue;
        }
        const CrashLogEntryInfo info = ReadCrashLogEntryInfo(fields);
        afc_dictionary_free(fields);
        if (info.link) {
            // A link copies nothing: the local file of its name goes, and the link from the device.
            if (LocalFileExists(localPath)) DeleteFileUtf8(localPath.c_str());
            afc_remove_path(afc, devicePath.c_str());
            result = 0;
        }
        const std::string& type = info.type;
        if (type == "S_IFDIR") {
            ::mkdir(localPath.c_str(), 0700);
            result = CopyCrashLogTree(afc, devicePath.c_str(), localPath.c_str());
            // Goes only when nothing is left in it.
            afc_remove_path(afc, devicePath.c_str());
        } else if (type == "S_IFREG") {
            uint64_t handle = 0;
            const afc_error_t opened = afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_RDONLY, &handle);
            if (opened != AFC_E_SUCCESS) {
                if (opened != AFC_E_OBJECT_NOT_FOUND)
                    EngineSetError("Unable to open device file '%s' (%d). Skipping...\n", devicePath.c_str(),
                                   int(opened));
                continue;
            }
            uint64_t written = 0;
            {
                DeviceFile source{afc, handle};
                FILE* out = std::fopen(localPath.c_str(), "wb");
                if (!out) {
                    EngineSetError("Unable to open local file '%s'. Skipping...\n", localPath.c_str());
                    continue;
                }
                char block[4096];
                for (;;) {
                    uint32_t got = 0;
                    if (afc_file_read(afc, handle, block, sizeof block, &got) != AFC_E_SUCCESS || got == 0) break;
                    const size_t put = std::fwrite(block, 1, got, out);
                    written += put;
                    // A local copy that fell short must not count as whole.
                    if (put != got) break;
                }
                if (std::fclose(out) != 0) written = 0;
            }
            // The device's copy goes only when all of it is here.
            if (!info.sized || written != info.size) continue;
            afc_remove_path(afc, devicePath.c_str());
            ++copied;
            result = 0;
        }
    }
    return copied == 0 ? 0 : result;
}

int CopyCrashLogs(const char* udid, const char* localFolder) {
    idevice_t device = nullptr;
    device_handles::IgnoreBrokenPipes();
    if (!udid || idevice_new_with_options(&device, udid, IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS || !device) {
        EngineSetError("No device found with udid %s, is it plugged in?\n", udid ? udid : "");
        return -1;
    }
    const std::unique_ptr<idevice_private, decltype(&idevice_free)> deviceOwner(device, &idevice_free);

    lockdownd_client_t lockdown = nullptr;
    const lockdownd_error_t handshake = lockdownd_client_new_with_handshake(device, &lockdown, "Tolvane");
    if (handshake != LOCKDOWN_E_SUCCESS) {
        EngineSetError("ERROR: Could not connect to lockdownd, error code %d\n", int(handshake));
        return -1;
    }
    std::unique_ptr<lockdownd_client_private, decltype(&lockdownd_client_free)> session(lockdown,
                                                                                        &lockdownd_client_free);

    // The mover gathers the crash logs into the area the copy service shows and says "ping".
    lockdownd_service_descriptor_t mover = nullptr;
    if (lockdownd_start_service(lockdown, "com.apple.crashreportmover", &mover) != LOCKDOWN_E_SUCCESS || !mover) {
        if (mover) lockdownd_service_descriptor_free(mover);
        return -1;
    }
    service_client_t moverClient = nullptr;
    const service_error_t connected = service_client_new(device, mover, &moverClient);
    lockdownd_service_descriptor_free(mover);
    if (connected != SERVICE_E_SUCCESS || !moverClient) return -1;
    {
        char ping[4] = {0, 0, 0, 0};
        for (int attempts = 0; std::memcmp(ping, "ping", 4) != 0 && attempts < 10;) {
            uint32_t received = 0;
            const service_error_t answer = MoverReceive()(moverClient, ping, sizeof ping, &received, 2000);
            if (answer == SERVICE_E_SUCCESS || answer == SERVICE_E_TIMEOUT) {
                ++attempts;
                continue;
            }
            // The copy goes on with whatever the area holds.
            EngineSetError("ERROR: Crash logs could not be moved. Connection interrupted (%d).\n", int(answer));
            break;
        }
        service_client_free(moverClient);
    }

    lockdownd_service_descriptor_t copier = nullptr;
    const lockdownd_error_t started = lockdownd_start_service(lockdown, "com.apple.crashreportcopymobile", &copier);
    if (started != LOCKDOWN_E_SUCCESS || !copier) {
        if (copier) lockdownd_service_descriptor_free(copier);
        EngineSetError("ERROR: Could not start service com.apple.crashreportcopymobile: %s\n",
                       lockdownd_strerror(started));
        return -1;
    }
    session.reset();
    afc_client_t afc = nullptr;
    const afc_error_t opened = afc_client_new(device, copier, &afc);
    lockdownd_service_descriptor_free(copier);
    if (opened != AFC_E_SUCCESS || !afc) return -1;
    const std::unique_ptr<afc_client_private, decltype(&afc_client_free)> afcOwner(afc, &afc_client_free);

    if (CopyCrashLogTree(afc, ".", localFolder) < 0) {
        EngineSetError("ERROR: Failed to get crash reports from device.\n");
        return -1;
    }
    return 0;
}
