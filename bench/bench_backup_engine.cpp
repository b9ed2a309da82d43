// The built-in backup engine against Debian's idevicebackup2 (libimobiledevice-utils), side by
// side in one run, both backing up the same simulated device: 10,000 files, 1 GiB in all, in the
// Manifest.db layout. A third run reads the same upload and throws it away, which is what the
// simulator and the device library can deliver at best: when both engines come near it, the
// simulator is the bottleneck and the comparison says nothing. Each run's time after the backup
// request is given too: before it both tools open the same lockdown sessions over TLS, whose
// handshakes the library spends about 0.2 s on each (it sleeps 100 ms whenever it waits).
//
//   bench_backup_engine [WORK_FOLDER [FILES [MIB [ROUNDS]]]]
//
// WORK_FOLDER (default a new folder in /tmp) needs room for the source and one backup (2 GiB+).
#include "backup/Digest.h"
#include "bench/BenchSupport.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/DeviceSimulator.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/mobilebackup2.h>

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char kUdid[] = "00008101-000B3AC12E3A001E";

using Clock = std::chrono::steady_clock;

bool WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = mb2_write_all(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 && ok;
}

// File sizes of a phone's backup: mostly small files, some medium, a few large ones, adding up to
// exactly total bytes.
std::vector<uint64_t> FileSizes(int count, uint64_t total) {
    std::vector<double> weights(static_cast<size_t>(count));
    uint32_t state = 12345;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    double sum = 0;
    for (auto& w : weights) {
        const uint32_t kind = next() % 100;
        const double unit = double(next() % 1000) / 1000.0;
        w = kind < 70 ? 1 + 9 * unit : kind < 95 ? 10 + 90 * unit : 100 + 1900 * unit;
        sum += w;
    }
    std::vector<uint64_t> sizes;
    uint64_t used = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t size = i + 1 == count ? total - used : uint64_t(double(total) * weights[size_t(i)] / sum);
        sizes.push_back(size);
        used += size;
    }
    return sizes;
}

// The device's side of the backup: Manifest.db, Manifest.plist, Status.plist and the stored files.
bool MakeSource(const std::string& folder, int count, uint64_t total) {
    const std::string done = folder + "/.complete";
    if (::access(done.c_str(), F_OK) == 0) return true;  // made by an earlier run
    mb2_remove_tree(folder.c_str());
    if (mb2_make_folder_path(folder.c_str()) != 0) return false;
    bench::WriteManifestDb(wxString::FromUTF8(folder), count);
    testing_support::BackupFixtureSpec spec;
    spec.layout = testing_support::BackupLayout::ManifestDb;
    spec.productVersion = "16.5";
    if (!WriteFile(folder + "/Status.plist", testing_support::StatusPlistXml(spec)) ||
        !WriteFile(folder + "/Manifest.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>IsEncrypted</key>\n\t<false/>\n\t<key>Version</key>\n\t<string>10.0</string>\n"
                   "\t<key>Applications</key>\n\t<dict/>\n</dict>\n</plist>\n"))
        return false;
    // The stored files: one per file record ("xx/id"), none for the folders.
    std::vector<std::string> ids;
    bench::ForEachRecord(count, [&ids](const bench::GeneratedRecord& record) {
        if (!record.folder) ids.push_back(bench::MakeRecord(record, true).FileId().ToStdString());
    });
    const auto sizes = FileSizes(int(ids.size()), total);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 131 + i / 4096) & 0xFF);
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        mb2_make_folder_path((folder + "/" + id.substr(0, 2)).c_str());
        const int fd = ::open((folder + "/" + id).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        // Each file starts elsewhere in the pattern, so no two are alike.
        const size_t offset = i % 4096, chunk = block.size() - 4096;
        for (uint64_t left = sizes[i]; left > 0;) {
            const size_t piece = size_t(std::min<uint64_t>(left, chunk));
            if (!mb2_write_all(fd, block.data() + offset, piece)) return false;
            left -= piece;
        }
        if (::close(fd) != 0) return false;
    }
    return WriteFile(done, "");
}

// Reads every file once, so that every run finds the source in the page cache.
void Warm(const std::string& folder) {
    std::deque<std::string> files, folders;
    mb2_list_tree(folder.c_str(), files, folders);
    std::vector<char> buffer(1 << 20);
    for (const auto& path : files) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

// The bytes below a folder, to see that a run stored the whole backup.
uint64_t TreeBytes(const std::string& folder) {
    std::deque<std::string> files, folders;
    mb2_list_tree(folder.c_str(), files, folders);
    uint64_t bytes = 0;
    for (const auto& path : files) {
        struct stat status;
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) bytes += uint64_t(status.st_size);
    }
    return bytes;
}

int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t Length(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The simulator's and library's best: the backup's stream read in the engine's 32 KiB pieces and
// dropped, every other message answered with success. The bytes of file data read.
uint64_t DiscardBackup() {
    idevice_t device = nullptr;
    lockdownd_client_t lockdown = nullptr;
    lockdownd_service_descriptor_t service = nullptr;
    mobilebackup2_client_t client = nullptr;
    if (idevice_new_with_options(&device, kUdid, IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) return 0;
    lockdownd_client_new_with_handshake(device, &lockdown, "Tolvane");
    lockdownd_start_service_with_escrow_bag(lockdown, MOBILEBACKUP2_SERVICE_NAME, &service);
    lockdownd_client_free(lockdown);
    mobilebackup2_client_new(device, service, &client);
    lockdownd_service_descriptor_free(service);
    double versions[] = {2.0, 2.1}, remote = 0;
    mobilebackup2_version_exchange(client, versions, 2, &remote);
    mobilebackup2_send_request(client, "Backup", kUdid, kUdid, nullptr);
    std::vector<char> buffer(32768);
    uint64_t bytes = 0;
    auto exact = [&](char* data, uint32_t length) {
        for (uint32_t have = 0; have < length;) {
            uint32_t got = 0;
            if (mobilebackup2_receive_raw(client, data + have, length - have, &got) != 0 || got == 0) return false;
            have += got;
        }
        return true;
    };
    auto skip = [&](uint64_t count) {
        while (count > 0) {
            const uint32_t piece = uint32_t(std::min<uint64_t>(count, buffer.size()));
            if (!exact(buffer.data(), piece)) return false;
            count -= piece;
        }
        return true;
    };
    bool stream = true;
    while (stream) {
        plist_t message = nullptr;
        char* name = nullptr;
        if (mobilebackup2_receive_message(client, &message, &name) != MOBILEBACKUP2_E_SUCCESS || !name) break;
        const std::string kind = name;
        free(name);
        plist_free(message);
        if (kind == "DLMessageProcessMessage") break;
        char head[5];
        while (kind == "DLMessageUploadFiles") {
            // The device's name and the local name (a length of 0 ends the list), then the blocks.
            if (!(stream = exact(head, 4)) || Length(head) == 0) break;
            if (!(stream = skip(Length(head)) && exact(head, 4) && skip(Length(head)))) break;
            while ((stream = exact(head, 5)) && (stream = skip(Length(head) - 1)) && head[4] == 0x0C)
                bytes += Length(head) - 1;
            if (!stream) break;
        }
        if (stream) mobilebackup2_send_status_response(client, 0, nullptr, nullptr);
    }
    mobilebackup2_client_free(client);
    idevice_free(device);
    return bytes;
}

struct Runner {
    const char* name;
    std::vector<double> seconds;
    std::vector<double> afterRequest;  // from the backup request to the end, as the device saw it
};

// Seconds from the device's "Backup" request to the host leaving the backup service, from the
// simulator's log; before the request both tools pay the same lockdown handshakes (each TLS
// handshake of the library waits about 0.2 s), after it they differ. 0 when the log lacks them.
double AfterRequest(const testing_support::SimulatorLog& log) {
    double request = 0, end = 0;
    for (const auto& entry : log.entries) {
        if (entry.service != "mobilebackup2") continue;
        if (entry.request == "Backup") request = entry.time;
        if (request > 0 && entry.request == "Disconnect") end = entry.time;
    }
    return request > 0 && end > request ? end - request : 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer toolkit;
    std::string work = argc > 1 ? argv[1] : "";
    if (work.empty()) {
        char folder[] = "/tmp/morvath-bench-engine-XXXXXX";
        if (!::mkdtemp(folder)) return 1;
        work = folder;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const uint64_t total = uint64_t(argc > 3 ? std::atoi(argv[3]) : 1024) << 20;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::string source = work + "/source";
    const std::string out = work + "/out";
    const std::string backup = out + "/" + kUdid;

    std::printf("source: %d files, %.0f MiB in %s\n", count, double(total) / (1 << 20), source.c_str());
    if (!MakeSource(source, count, total)) {
        std::fprintf(stderr, "can't write the source backup\n");
        return 1;
    }
    testing_support::DeviceSimulator simulator(3600);
    if (!simulator.Ok()) {
        std::fprintf(stderr, "%s\n", simulator.Error().c_str());
        return 1;
    }
    const std::string script = testing_support::MakeDeviceScript(
        kUdid,
        "\"mobilebackup2\": {\"block_size\": 65536, \"scenarios\": {\"Backup\": [{\"upload_tree\": {\"folder\": " +
            testing_support::JsonString(source) + ", \"prefix\": \"" + kUdid + "\", \"skip\": [\".complete\"], "
            "\"progress\": 50.0}}, {\"finish\": {\"ErrorCode\": 0}}]}}");
    if (!simulator.Plug(script)) {
        std::fprintf(stderr, "%s\n", simulator.Error().c_str());
        return 1;
    }
    Warm(source);
    const uint64_t expected = TreeBytes(source);

    Runner ours{"built-in engine", {}, {}}, theirs{"idevicebackup2", {}, {}},
        ceiling{"read and drop (ceiling)", {}, {}};
    for (int round = 0; round < rounds; ++round) {
        for (Runner* runner : {&ours, &theirs, &ceiling}) {
            // BENCH_ONLY=ours|theirs|ceiling runs one of them (for profiling).
            const char* only = std::getenv("BENCH_ONLY");
            if (only && std::string(only) != (runner == &ours ? "ours" : runner == &theirs ? "theirs" : "ceiling"))
                continue;
            mb2_remove_tree(backup.c_str());
            mb2_make_folder_path(out.c_str());
            ::sync();
            simulator.ClearLog();
            const auto started = Clock::now();
            bool ok = false;
            if (runner == &ours) {
                ok = RunBackupEngine(kUdid, kUdid, out.c_str(), backup.c_str(), 0, 0, nullptr, nullptr, false) == 0;
                if (!ok) std::fprintf(stderr, "engine: %s", EngineErrorText);
            } else if (runner == &theirs) {
                ok = RunProgram({"idevicebackup2", "-u", kUdid, "backup", "--full", out}) == 0 ||
                     TreeBytes(backup) >= expected;
            } else {
                ok = DiscardBackup() > 0;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            // A run counts only when the whole backup arrived (the ceiling stores nothing).
            if (runner != &ceiling && TreeBytes(backup) < expected - 4096) ok = false;
            const double after = AfterRequest(simulator.Log());
            std::printf("round %d  %-26s %7.2f s  (after the request %5.2f s)  %s\n", round + 1, runner->name, seconds,
                        after, ok ? "" : "FAILED");
            std::fflush(stdout);
            if (ok) runner->seconds.push_back(seconds);
            if (ok && after > 0) runner->afterRequest.push_back(after);
        }
    }
    mb2_remove_tree(backup.c_str());

    std::printf("\n%-26s %9s %9s %10s %10s\n", "", "best s", "median s", "MiB/s", "files/s");
    for (const Runner* runner : {&ours, &theirs, &ceiling}) {
        if (runner->seconds.empty()) {
            std::printf("%-26s    no successful run\n", runner->name);
            continue;
        }
        const double best = *std::min_element(runner->seconds.begin(), runner->seconds.end());
        const double median = Median(runner->seconds);
        std::printf("%-26s %9.2f %9.2f %10.1f %10.0f\n", runner->name, best, median,
                    double(expected) / (1 << 20) / median, double(count) / median);
    }
    if (!ours.seconds.empty() && !theirs.seconds.empty())
        std::printf("\nbuilt-in engine / idevicebackup2 throughput (medians): %.2f\n",
                    Median(theirs.seconds) / Median(ours.seconds));
    if (!ours.afterRequest.empty() && !theirs.afterRequest.empty())
        std::printf("the same after the backup request (medians %.2f s and %.2f s): %.2f\n", Median(ours.afterRequest),
                    Median(theirs.afterRequest), Median(theirs.afterRequest) / Median(ours.afterRequest));
    return 0;
}
