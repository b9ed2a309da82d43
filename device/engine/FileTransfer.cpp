#include "device/engine/FileTransfer.h"

#include "device/engine/DeviceReplies.h"
#include "device/engine/BackupStatus.h"
#include "device/engine/DeviceLink.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "device/engine/LocalFiles.h"
#include "device/engine/MessageLoop.h"
#include "device/engine/RestoreIndex.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kCodeSuccess = 0x00;
constexpr uint8_t kCodeLocalError = 0x06;
constexpr uint8_t kCodeDeviceError = 0x0B;
constexpr uint8_t kCodeFileData = 0x0C;

// Names of the backup's own files, answered from the backup folder in a restore (in this order).
const char* const kBackupFolderFiles[] = {"/Status.plist", "/Manifest.plist", "/Info.plist",
                                          "/Manifest.mbdb", "/Manifest.db",   "/Manifest.mbdx"};

void PutLength(char* out, uint32_t length) {
    out[0] = char(length >> 24);
    out[1] = char(length >> 16);
    out[2] = char(length >> 8);
    out[3] = char(length);
}

uint32_t GetLength(const char* in) {
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Exactly length bytes of the raw stream. A pause counts towards the transfer's silence limit; a
// lost connection, too long a silence or a cancel fails the stream (and the link with it).
bool ReceiveExact(EngineRun& run, char* data, uint32_t length) {
    uint32_t have = 0;
    while (have < length) {
        if (EngineCancelCount > 0) return false;
        const auto started = std::chrono::steady_clock::now();
        uint32_t got = 0;
        const LinkResult result = run.link->ReceiveRaw(data + have, length - have, got);
        if (result == LinkResult::Broken) {
            run.linkBroken = true;
            return false;
        }
        have += got;
        if (result == LinkResult::Silent) {
            run.transferSilence += std::chrono::steady_clock::now() - started;
            if (run.transferSilence > run.timings.transferSilenceLimit) {
                run.linkBroken = true;
                return false;
            }
        }
    }
    return true;
}

// Receives and drops count bytes; false when the stream failed.
bool Skip(EngineRun& run, uint64_t count, std::vector<char>& buffer) {
    while (count > 0) {
        const uint32_t piece = uint32_t(std::min<uint64_t>(count, buffer.size()));
        if (!ReceiveExact(run, buffer.data(), piece)) return false;
        count -= piece;
    }
    return true;
}

// Sends every byte or reports why not: 0, -1 a failed send, -2 a short one (sent holds the count).
int SendAll(EngineRun& run, const char* data, uint32_t length, uint32_t& sent) {
    sent = 0;
    if (run.link->SendRaw(data, length, sent) != 0) {
        run.linkBroken = true;
        return -1;
    }
    if (sent < length) {
        run.linkBroken = true;
        return -2;
    }
    return 0;
}

}  // namespace

int mb2_receive_filename(EngineRun& run, std::string& name) {
    char lengthBytes[4];
    if (!ReceiveExact(run, lengthBytes, 4)) return -1;
    const uint32_t length = GetLength(lengthBytes);
    if (length == 0) return 0;
    if (length > kMaxTransferName) {
        EngineSetError("ERROR: %s: too large filename length (%d)!\n", "mb2_receive_filename", int(length));
        run.linkBroken = true;  // the name's bytes are still in the stream
        return -1;
    }
    std::string text(length, '\0');
    if (!ReceiveExact(run, text.data(), length)) {
        EngineSetError("ERROR: %s: could not read filename\n", "mb2_receive_filename");
        return -1;
    }
    name = std::move(text);
    return int(length);
}

void mb2_handle_receive_files(EngineRun& run, plist_t message) {
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) < 4) return;
    uint64_t total = 0;  // the device's total size: read, not needed
    if (plist_get_node_type(plist_array_get_item(message, 3)) == PLIST_UINT)
        plist_get_uint_val(plist_array_get_item(message, 3), &total);
    run.transferSilence = {};

    std::vector<char> buffer(kTransferPiece);
    int keptCode = 0;
    std::string keptText;
    // After a file that can't be stored the rest of the upload is read but not written, so that
    // the stream stays in step with the messages after it.
    bool storing = true;
    auto keep = [&](int errnum) {
        if (keptCode == 0) {
            keptCode = mb2_device_error_code(errnum);
            keptText = std::strerror(errnum);
        }
        storing = false;
    };

    std::string deviceName, localName;
    while (EngineCancelCount == 0) {
        if (mb2_receive_filename(run, deviceName) <= 0 || mb2_receive_filename(run, localName) <= 0) break;
        char head[4];
        if (!ReceiveExact(run, head, 4)) {
            EngineSetError("ERROR: %s: could not receive code length!\n", "mb2_handle_receive_files");
            break;
        }
        uint32_t length = GetLength(head);
        if (length == 0) break;  // the list ended where a block was due
        char code = 0;
        if (!ReceiveExact(run, &code, 1)) {
            EngineSetError("ERROR: %s: could not receive code!\n", "mb2_handle_receive_files");
            break;
        }

        BesideFile file;
        if (storing) {
            std::string target;
            int errnum = 0;
            if (!mb2_local_path(run, localName, DevicePathUse::Write, target, errnum)) {
                EngineSetError("Error opening '%s' for writing: %s\n", localName.c_str(), std::strerror(errnum));
                keep(errnum);
            } else {
                mb2_backup_status_for_change(run, target);
                if ((errnum = file.Open(target)) != 0) {
                    EngineSetError("Error opening '%s' for writing: %s\n", target.c_str(), std::strerror(errnum));
                    keep(errnum);
                }
            }
        }

        bool failed = false;    // the stream broke or the run was cancelled inside the file
        bool listEnded = false;
        uint8_t previous = 0;
        while (uint8_t(code) == kCodeFileData) {
            uint64_t left = length - 1;
            while (left > 0) {
                const uint32_t piece = uint32_t(std::min<uint64_t>(left, buffer.size()));
                if (!ReceiveExact(run, buffer.data(), piece)) {
                    failed = true;
                    break;
                }
                left -= piece;
                if (const int errnum = file.Write(buffer.data(), piece)) {
                    EngineSetError("Error writing '%s': %s\n", file.Target().c_str(), std::strerror(errnum));
                    keep(errnum);
                }
            }
            if (failed || EngineCancelCount > 0 || !ReceiveExact(run, head, 4)) {
                failed = true;
                break;
            }
            length = GetLength(head);
            if (length == 0) {
                listEnded = true;
                break;
            }
            previous = uint8_t(code);
            if (!ReceiveExact(run, &code, 1)) {
                failed = true;
                break;
            }
        }
        if (failed) break;  // the cut file is dropped with `file`
        if (listEnded) break;

        // The block that ended the file: 0x00 (nothing more), or a text.
        std::string text;
        if (length > 1) {
            if (length - 1 <= 65536) {
                text.resize(length - 1);
                if (!ReceiveExact(run, text.data(), length - 1)) break;
            } else if (!Skip(run, length - 1, buffer)) {
                break;
            }
        }
        const uint8_t end = uint8_t(code);
        if (end == kCodeSuccess || (end == kCodeDeviceError && previous == kCodeFileData)) {
            if (file.IsOpen()) {
                if (const int errnum = file.Finish()) {
                    EngineSetError("Error writing '%s': %s\n", file.Target().c_str(), std::strerror(errnum));
                    keep(errnum);
                }
            }
        } else {
            // The device could not read the file: the old one, if any, stays.
            if (end == kCodeDeviceError || end == kCodeLocalError)
                EngineSetError("\nReceived an error message from device: %s\n", text.c_str());
            file.Abandon();
        }
    }
    // A broken stream can't carry an answer the device would understand.
    if (run.linkBroken) return;
    plist_t empty = plist_new_dict();
    mb2_send_status(run, keptCode, keptCode ? keptText.c_str() : nullptr, empty);
    plist_free(empty);
}

bool mb2_send_file_path(const EngineRun& run, const std::string& devicePath, std::string& local, int& errnum) {
    local.clear();
    if (run.dataFolder.empty()) {
        errnum = EPERM;
        return false;
    }
    std::vector<std::string> elements;
    if (!mb2_split_device_path(devicePath, elements)) {
        errnum = EINVAL;
        return false;
    }
    // During a backup the data folder holds every device's backup: the device may read only
    // below its own, which its first element must name.
    const bool backup = !run.ownRoot.empty();
    if (backup && (elements.size() < 2 || elements[0] != run.ownRoot)) {
        errnum = EINVAL;
        return false;
    }
    for (const char* name : kBackupFolderFiles) {
        if (devicePath.find(name) == std::string::npos) continue;
        if (run.backupFolder.empty()) {
            errnum = EPERM;
            return false;
        }
        local = run.backupFolder + "/" + (name + 1);
        // During a backup the device reads the status the folder had before the run (or its own).
        mb2_backup_status_for_read(run, local);
        errnum = 0;
        return true;
    }
    // A partial restore sends only the files it restores, whatever else the backup holds.
    if (!backup && run.partialRestore && !(run.restoreIndex && run.restoreIndex->Holds(elements))) {
        errnum = ENOENT;
        return false;
    }
    // In a restore the first element names the backup's device and the data folder is that
    // backup; in a backup the data folder is the parent of the device's own folder.
    if (!mb2_path_below(run.dataFolder, elements, !backup && elements.size() > 1 ? 1 : 0, local, errnum)) return false;
    // The temporary backup of a partial restore keeps every stored file directly in its folder,
    // also those a newer device asks for below the folder of their first two digits.
    struct stat status;
    if (!backup && elements.size() == 3 && elements[1].size() == 2 && elements[2].compare(0, 2, elements[1]) == 0 &&
        ::lstat(local.c_str(), &status) != 0) {
        const std::string flat = run.dataFolder + "/" + elements[2];
        if (::lstat(flat.c_str(), &status) == 0 && S_ISREG(status.st_mode)) local = flat;
    }
    return true;
}

int mb2_handle_send_file(EngineRun& run, const std::string& devicePath, plist_t& errors) {
    std::string local;
    int errnum = 0;
    bool known = mb2_send_file_path(run, devicePath, local, errnum);
    // A restore sends only files as the backup's index has them.
    bool empty = false;
    if (known && !mb2_restore_file_allowed(run, devicePath, local, errnum, empty)) known = false;

    std::vector<char> name(4 + devicePath.size());
    PutLength(name.data(), uint32_t(devicePath.size()));
    std::memcpy(name.data() + 4, devicePath.data(), devicePath.size());
    uint32_t sent = 0;
    if (SendAll(run, name.data(), uint32_t(name.size()), sent) != 0) return -1;

    int fd = -1;
    struct stat status {};
    if (known && !empty) {
        if (mb2_stat_utf8(local.c_str(), &status) != 0) {
            errnum = errno;
            if (errnum != ENOENT)
                EngineSetError("%s: stat failed on '%s': %d\n", "mb2_handle_send_file", local.c_str(), errnum);
        } else if (S_ISLNK(status.st_mode)) {
            errnum = ELOOP;
        } else if (!S_ISREG(status.st_mode)) {
            errnum = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        } else if (status.st_size > 0 &&
                   (fd = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
            errnum = errno;
            EngineSetError("%s: Error opening local file '%s': %d\n", "mb2_handle_send_file", local.c_str(), errnum);
        }
    }
    if (errnum == 0 && fd >= 0) {
        // The header goes out with the count actually read, never ahead of the data.
        std::vector<char> block(5 + kTransferPiece);
        uint64_t left = uint64_t(status.st_size);
        while (left > 0 && errnum == 0) {
            const uint32_t want = uint32_t(std::min<uint64_t>(left, kTransferPiece));
            uint32_t got = 0;
            while (got < want) {
                const ssize_t n = ::read(fd, block.data() + 5 + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += uint32_t(n);
            }
            if (got == 0) {
                errnum = errno ? errno : EIO;
                EngineSetError("%s: read error\n", "mb2_handle_send_file");
                break;
            }
            PutLength(block.data(), got + 1);
            block[4] = char(kCodeFileData);
            const int rc = SendAll(run, block.data(), 5 + got, sent);
            if (rc != 0) {
                if (rc == -2) EngineSetError("Error: sent only %d of %d bytes\n", int(sent), int(got + 5));
                ::close(fd);
                return -1;
            }
            left -= got;
        }
        ::close(fd);
    }
    if (errnum == 0) {
        const char done[5] = {0, 0, 0, 1, char(kCodeSuccess)};
        return SendAll(run, done, 5, sent) == 0 ? 0 : -1;
    }

    if (!errors) errors = plist_new_dict();
    plist_t entry = plist_new_dict();
    const char* text = std::strerror(errnum);
    plist_dict_set_item(entry, "DLFileErrorString", plist_new_string(text));
    plist_dict_set_item(entry, "DLFileErrorCode", plist_new_uint(uint64_t(int64_t(mb2_device_error_code(errnum)))));
    plist_dict_set_item(errors, devicePath.c_str(), entry);
    const size_t textLength = std::strlen(text);
    std::vector<char> piece(5 + textLength);
    PutLength(piece.data(), uint32_t(textLength + 1));
    piece[4] = char(kCodeLocalError);
    std::memcpy(piece.data() + 5, text, textLength);
    const int rc = SendAll(run, piece.data(), uint32_t(piece.size()), sent);
    if (rc == -1)
        EngineSetError("could not send message\n");
    else if (rc == -2)
        EngineSetError("could only send %d from %d\n", int(sent), int(piece.size()));
    return -1;
}

void mb2_send_requested_files(EngineRun& run, plist_t message) {
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) < 2) return;
    plist_t files = plist_array_get_item(message, 1);
    plist_t errors = nullptr;
    const uint32_t count = plist_get_node_type(files) == PLIST_ARRAY ? plist_array_get_size(files) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(files, i);
        if (plist_get_node_type(item) != PLIST_STRING) continue;
        if (mb2_handle_send_file(run, PlistStringValue(item), errors) != 0) break;
    }
    const char end[4] = {0, 0, 0, 0};
    uint32_t sent = 0;
    if (!run.linkBroken) SendAll(run, end, 4, sent);
    if (run.linkBroken) {
        if (errors) plist_free(errors);
        return;
    }
    if (errors) {
        mb2_send_status(run, -13, "Multi status", errors);
        plist_free(errors);
    } else {
        plist_t empty = plist_new_dict();
        mb2_send_status(run, 0, nullptr, empty);
        plist_free(empty);
    }
}
