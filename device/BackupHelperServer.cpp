/*
 * Answers one restore request on a connected descriptor: it reads and parses the request, checks
 * the named folder, turns the request's switches into engine flags and runs the engine on the
 * calling thread. Meanwhile a second thread repeats the last progress value at a fixed interval.
 * Both write through one Replies object, and the final 100 or error code goes out after the second
 * thread has ended.
 */
#include "device/BackupHelperServer.h"

#include "backup/BackupDecrypter.h"
#include "device/AmsMessages.h"
#include "device/engine/BackupEngine.h"
#include "device/engine/BackupFlags.h"
#include "platform/HelperChannel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// Error codes of the helper itself (the device's own codes are passed on as they come).
constexpr int kBadRequest = 22;
constexpr int kNoSuchBackup = 2;

// The lock makes each message go out in one piece, as the heartbeat and the engine's progress
// callback may send at the same moment.
class Replies {
public:
    explicit Replies(int fd) : m_fd(fd) {}
    bool Send(const std::string& text) {
        std::lock_guard<std::mutex> hold(m_lock);
        const std::string message = AmsPipeMessage(text);
        return platform::WriteFully(m_fd, message.data(), message.size());
    }

private:
    int m_fd;
    std::mutex m_lock;
};

}  // namespace

wxString BackupFolderOfSource(const wxString& backupRoot, const wxString& source) {
    if (source.empty() || source == "." || source == ".." || source.Find('/') != wxNOT_FOUND ||
        source.Find('\\') != wxNOT_FOUND)
        return wxEmptyString;
    const wxString folder = backupRoot + source;
    struct stat status;
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test; stat would
    // follow it out of the root.
    if (::lstat(folder.utf8_string().c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return wxEmptyString;
    return folder;
}

int ServeRestoreRequest(int fd, const wxString& backupRoot, int heartbeatMs) {
    Replies replies(fd);
    unsigned char field[4];
    if (platform::ReadExactly(fd, field, sizeof(field), 30000) != platform::ChannelResult::Ok) return 1;
    const uint32_t length = ReadAmsLength(field);
    if (length == 0 || length > 64 * 1024) {
        replies.Send(AmsErrorReply(kBadRequest));
        return 1;
    }
    std::string text(length, '\0');
    if (platform::ReadExactly(fd, text.data(), text.size(), 30000) != platform::ChannelResult::Ok) {
        WipeText(text);
        return 1;
    }
    AmsRequest request;
    std::string error;
    const bool parsed = ParseAmsRequest(text, request, error);
    WipeText(text);
    if (!parsed) {
        replies.Send(AmsErrorReply(kBadRequest));
        return 1;
    }
    const wxString folder = BackupFolderOfSource(backupRoot, request.source);
    if (folder.empty()) {
        WipeString(request.password);
        replies.Send(AmsErrorReply(kNoSuchBackup));
        return 1;
    }

    int flags = 0;
    if (request.systemFiles) flags |= RESTORE_FLAG_SYSTEM_FILES;
    if (request.reboot) flags |= RESTORE_FLAG_REBOOT;
    // These two switches are negative in the request and positive in the engine, so a request that
    // leaves both off gets both flags.
    if (!request.dontCopyBackup) flags |= RESTORE_FLAG_COPY_BACKUP;
    if (!request.preserveSettings) flags |= RESTORE_FLAG_SETTINGS;
    if (request.removeItems) flags |= RESTORE_FLAG_REMOVE_ITEMS;

    // Progress below 100 only: 100 tells the program that the restore is done.
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    int last = 0;
    replies.Send(AmsProgressReply(0));
    std::thread heartbeat([&] {
        std::unique_lock<std::mutex> hold(lock);
        // wait_for gives false when the interval ran out with done still unset, which is the time
        // to repeat. The lock is released while sending, so a slow write doesn't block access to
        // last and done.
        while (!wake.wait_for(hold, std::chrono::milliseconds(heartbeatMs), [&] { return done; })) {
            const int value = last;
            hold.unlock();
            replies.Send(AmsProgressReply(value));
            hold.lock();
        }
    });
    const std::string udid = request.udid.utf8_string();
    const std::string data = folder.utf8_string();
    std::string password = request.password.utf8_string();
    WipeString(request.password);
    const int result = RunBackupEngineWithStatus(
        udid.c_str(), udid.c_str(), data.c_str(), data.c_str(), 1, flags, password.empty() ? nullptr : password.c_str(),
        nullptr, [&](const wxString&, int value) {
            if (value < 0) return;
            // The engine's 100 goes out as 99, since the reader stops at 100 and the engine's
            // result isn't known yet.
            int send = std::min(value, 99);
            {
                std::lock_guard<std::mutex> hold(lock);
                if (send == last) return;
                last = send;
            }
            replies.Send(AmsProgressReply(send));
        });
    WipeText(password);
    {
        // Changed under the lock, or the notification could fall between the heartbeat's test of
        // done and its wait, and the join would last a whole interval.
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    wake.notify_all();
    heartbeat.join();
    // After the join no repeated lower value can follow this 100. A finished restore still gives
    // exit code 1 when the 100 can't be written.
    if (result == 0) return replies.Send(AmsProgressReply(100)) ? 0 : 1;
    replies.Send(AmsErrorReply(result < 0 ? -result : result));
    return 1;
}
