#include "device/CrashLogCopier.h"

#include "backup/TextHelpers.h"
#include "device/AfcReplies.h"
#include "device/CrashLogEntries.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// File data moves in blocks of this size.
constexpr uint32_t kBlock = 4096;
// How often a file's progress is shown: a dialog updated per block would cost more than the copy.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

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
    ~DeviceFile() { Close(); }
    void Close() {
        if (handle) afc_file_close(afc, handle);
        handle = 0;
    }
};

bool Cancelled(CrashLogCopyControl* control) {
    if (control && !control->cancelled && control->progress && control->progress->WasCancelled())
        control->cancelled = true;
    return control && control->cancelled;
}

// The first lines of the display: what runs, and the device path it is at.
wxString ProgressPrefix(const std::string& devicePath) {
    return "Retrieving new crash report from device, please wait...\n" +
           Utf8WithReplacements(devicePath.data(), devicePath.size()) + "\n";
}

// Pulses the display when due or when the last pulse is older than the interval, else only looks
// at its Cancel; false once the user cancelled. Pulsed: a bar that reached its end would wait for
// the user to close it.
template <typename Text>
bool PulseWhenDue(CrashLogCopyControl* control, std::chrono::steady_clock::time_point& shown, bool due,
                  const Text& text) {
    if (!control || !control->progress) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!due && now - shown < kProgressInterval) return !Cancelled(control);
    shown = now;
    if (!control->progress->Pulse(text(now))) control->cancelled = true;
    return !Cancelled(control);
}

// The progress of one file: its device path, the bytes done against its size, the rate; the area's
// whole size is known only at the end, so the bar just moves.
class FileProgress {
public:
    FileProgress(CrashLogCopyControl* control, const std::string& devicePath, uint64_t size)
        : m_control(control), m_size(size), m_start(std::chrono::steady_clock::now()),
          m_prefix(ProgressPrefix(devicePath)) {}
    // false once the user cancelled.
    bool Show(uint64_t done) {
        return PulseWhenDue(m_control, m_shown, done >= m_size, [&](std::chrono::steady_clock::time_point now) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_start).count();
            const uint64_t rate = seconds >= 1 ? done / uint64_t(seconds) : 0;
            return CopyProgressText(m_prefix, done, m_size, rate);
        });
    }

private:
    CrashLogCopyControl* m_control;
    uint64_t m_size;
    std::chrono::steady_clock::time_point m_start, m_shown;
    wxString m_prefix;
};

// Whether two local files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    const platform::Descriptor first(::open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const platform::Descriptor second(::open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat one, two;
    if (!first || !second || ::fstat(first.Get(), &one) != 0 || ::fstat(second.Get(), &two) != 0 ||
        !S_ISREG(one.st_mode) || !S_ISREG(two.st_mode) || one.st_size != two.st_size)
        return false;
    std::vector<char> left(1 << 16), right(1 << 16);
    for (;;) {
        const ssize_t got = ::read(first.Get(), left.data(), left.size());
        if (got < 0) return false;
        if (got == 0) return true;
        ssize_t have = 0;
        while (have < got) {
            const ssize_t more = ::read(second.Get(), right.data() + have, size_t(got - have));
            if (more <= 0) return false;
            have += more;
        }
        if (std::memcmp(left.data(), right.data(), size_t(got)) != 0) return false;
    }
}

// The name a whole copy takes in the folder of prefix: the first of name, "name (2)" ... that
// nothing has, or that holds these very bytes already (same is set then: the log is here). Empty
// when there is none.
std::string PlaceFor(const std::string& prefix, const std::string& name, const std::string& copy, bool& same) {
    same = false;
    const wxString text = wxString::FromUTF8(name);
    for (int n = 1; n <= 1000; ++n) {
        const wxString numberedText = platform::NumberedFileName(text, n);
        const wxScopedCharBuffer numbered = numberedText.utf8_str();
        const std::string candidate(numbered.data(), numbered.length());
        struct stat status;
        if (::lstat((prefix + candidate).c_str(), &status) != 0) {
            if (errno == ENOENT) return candidate;
            continue;
        }
        if (S_ISREG(status.st_mode) && SameBytes(copy, prefix + candidate)) {
            same = true;
            return candidate;
        }
    }
    return std::string();
}

enum class FileCopy { Copied, Skipped, Cancelled };

// One regular file of the area into the local folder of prefix, under a temporary name until it
// is whole; the device's file goes only once its copy is in place.
FileCopy CopyDeviceFile(afc_client_t afc, const std::string& devicePath, const std::string& prefix,
                        const std::string& localName, const CrashLogEntryInfo& info, CrashLogCopyControl* control) {
    // Without a size a copy can't be told whole: the file stays on the device, unread.
    if (!info.sized) return FileCopy::Skipped;
    DeviceFile source{afc, 0};
    const afc_error_t opened = afc_file_open(afc, devicePath.c_str(), AFC_FOPEN_RDONLY, &source.handle);
    if (opened != AFC_E_SUCCESS) {
        source.handle = 0;
        if (opened != AFC_E_OBJECT_NOT_FOUND)
            EngineSetError("Unable to open device file '%s' (%d). Skipping...\n", devicePath.c_str(), int(opened));
        return FileCopy::Skipped;
    }
    const std::string localPath = prefix + localName;
    platform::AtomicFile out;
    if (!out.Open(wxString::FromUTF8(localPath))) {
        EngineSetError("Unable to open local file '%s'. Skipping...\n", localPath.c_str());
        return FileCopy::Skipped;
    }
    FileProgress shown(control, devicePath, info.size);
    char block[kBlock];
    uint64_t written = 0;
    bool whole = true;
    for (;;) {
        uint32_t got = 0;
        if (afc_file_read(afc, source.handle, block, kBlock, &got) != AFC_E_SUCCESS || got == 0) break;
        // Never read on past the size the device gave: a device that sends more is not believed.
        if (got > kBlock || got > info.size - written || !out.Write(block, got)) {
            whole = false;
            break;
        }
        written += got;
        if (!shown.Show(written)) return FileCopy::Cancelled;
    }
    // A short copy (the device went, or sent less) leaves nothing: out removes it.

    if (!whole || written != info.size) return FileCopy::Skipped;
    bool same = false;
    const std::string place = PlaceFor(prefix, localName, std::string(out.TempPath().fn_str()), same);
    if (place.empty() || (!same && !out.CommitAsNew(wxString::FromUTF8(place)))) {
        EngineSetError("Unable to open local file '%s'. Skipping...\n", localPath.c_str());
        return FileCopy::Skipped;
    }
    source.Close();
    afc_remove_path(afc, devicePath.c_str());
    return FileCopy::Copied;
}

// One folder of the walk: its listing, the entry it is at, and the result so far.
struct Level {
    std::string devicePath;  // the folder as the device names it ("." for the top)
    std::string devicePrefix, localPrefix;
    std::vector<std::string> names;
    size_t next = 0;
    int result = -1;
    int copied = 0;
};

// Lists the device folder into level; false (with its text) when it can't be read.
bool OpenLevel(afc_client_t afc, const std::string& deviceFolder, const std::string& localFolder, Level& level) {
    char** list = nullptr;
    if (afc_read_directory(afc, deviceFolder.c_str(), &list) != AFC_E_SUCCESS || !list) {
        if (list) afc_dictionary_free(list);
        EngineSetError("ERROR: Could not read device directory '%s'\n", deviceFolder.c_str());
        return false;
    }
    // Names that hold "/" or are not UTF-8 can't be addressed and are left out.
    level.names = AfcDirectoryNames(list);
    afc_dictionary_free(list);
    level.devicePath = deviceFolder;
    level.devicePrefix = deviceFolder;
    if (level.devicePrefix.empty() || level.devicePrefix.back() != '/') level.devicePrefix += '/';
    level.localPrefix = localFolder;
    if (level.localPrefix.empty() || level.localPrefix.back() != '/') level.localPrefix += '/';
    return true;
}

}  // namespace

CrashMoverReceive SetCrashMoverReceive(CrashMoverReceive receive) {
    CrashMoverReceive previous = MoverReceive();
    MoverReceive() = std::move(receive);
    return previous;
}

int CopyCrashLogTree(afc_client_t afc, const char* deviceFolder, const char* localFolder, CrashLogCopyControl* control) {
    if (!afc || !deviceFolder || !localFolder) return -1;
    // A stack of the folders on the way down, not a call per folder: a device decides the depth.
    std::vector<Level> levels(1);
    if (!OpenLevel(afc, deviceFolder, localFolder, levels[0])) return -1;
    // A device decides how many entries its area holds, files or not: the display stays alive and
    // its Cancel is seen at every one.
    std::chrono::steady_clock::time_point pulsed;  // long ago: the first entry pulses
    const auto entryPulse = [&](const Level& level) {
        return PulseWhenDue(control, pulsed, false, [&](std::chrono::steady_clock::time_point) {
            // The entry it is at, or the folder it is done with.
            return ProgressPrefix(level.next < level.names.size() ? level.devicePrefix + level.names[level.next]
                                                                  : level.devicePath);
        });
    };
    for (;;) {
        Level& level = levels.back();
        if (level.next == level.names.size() || !entryPulse(level)) {
            // A level's result is what its last copied file, link or folder left.
            const int value = level.copied == 0 ? 0 : level.result;
            const std::string finished = level.devicePath;
            levels.pop_back();
            if (levels.empty()) return value;
            levels.back().result = value;
            // Goes only when nothing is left in it.
            if (!Cancelled(control)) afc_remove_path(afc, finished.c_str());
            continue;
        }
        const std::string name = level.names[level.next++];
        if (name == "." || name == "..") continue;
        const std::string devicePath = level.devicePrefix + name;
        const std::string localName = CrashLogLocalName(name);
        // An entry whose local name would leave the folder stays on the device.
        if (localName.empty()) continue;
        const std::string localPath = level.localPrefix + localName;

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
            level.result = 0;
        }
        if (info.type == "S_IFDIR") {
            if (levels.size() > size_t(kMaxCrashLogDepth)) {
                if (control) ++control->tooDeep;
                continue;
            }
            ::mkdir(localPath.c_str(), 0700);
            Level below;
            if (!OpenLevel(afc, devicePath, localPath, below)) {
                level.result = -1;
                afc_remove_path(afc, devicePath.c_str());
                continue;
            }
            levels.push_back(std::move(below));  // level is gone from here on
        } else if (info.type == "S_IFREG") {
            const FileCopy copied = CopyDeviceFile(afc, devicePath, level.localPrefix, localName, info, control);
            if (copied == FileCopy::Copied) {
                ++level.copied;
                level.result = 0;
            }
        }
    }
}

int CopyCrashLogs(const char* udid, const char* localFolder, CrashLogCopyControl* control) {
    // What a copy cut short by the end of an earlier run left half-written.
    if (localFolder) platform::RemoveAtomicLeftovers(wxString::FromUTF8(localFolder), true);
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
        for (int attempts = 0; std::memcmp(ping, "ping", 4) != 0 && attempts < 10 && !Cancelled(control);) {
            uint32_t received = 0;
            const service_error_t answer = MoverReceive()(moverClient, ping, sizeof ping, &received, 2000);
            if (answer == SERVICE_E_SUCCESS || answer == SERVICE_E_TIMEOUT) {
                ++attempts;
                // The wait can take 20 s: the window stays alive and its Cancel works.
                if (std::memcmp(ping, "ping", 4) != 0 && control && control->progress && !control->progress->Pulse())
                    control->cancelled = true;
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

    if (Cancelled(control)) return 0;
    if (CopyCrashLogTree(afc, ".", localFolder, control) < 0) {
        EngineSetError("ERROR: Failed to get crash reports from device.\n");
        return -1;
    }
    return 0;
}
