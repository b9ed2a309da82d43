/*
 * Copies or exports one file at a time, in blocks, with progress and messages to the user. An
 * export first makes its output file and then fills it by unpacking, decrypting or plain copying,
 * handing the open descriptor down so that the bytes go to the file just made. The output is
 * closed before it may be renamed over an existing target, and a failed attempt is deleted before
 * the user is asked what to do. Syncing the folder is a separate step, run once after a batch.
 */
#include "backup/CopyFile.h"

#include "backup/BackupRecords.h"
#include "backup/StoredFiles.h"
#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr size_t kBlock = 1048576;

// Owns one descriptor and closes it on destruction; -1 stands for none, so an empty Fd closes
// nothing.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Swapping hands the old descriptor to the temporary on the right, whose destructor closes it.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    // Closes now; false when the system reports a late write error.
    bool Close() {
        // The member is cleared before closing, so the destructor can't close the same number
        // again after another open has reused it. With no descriptor held this counts as success.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A read interrupted by a signal is tried again; the caller sees only data, 0 at the end of the
// file, or -1 for a real error.
ssize_t ReadSome(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

bool CopyFileWithProgress(const wxString& source, const wxString& target, ui::ProgressReporter* progressDialog,
                          int doneMB, unsigned int totalMB, bool noOwnDialog, const wxString& sourceRoot,
                          int targetFd) {
    Fd in(-1);
    if (sourceRoot.empty()) {
        const wxCharBuffer sourceName = source.fn_str();
        in = Fd(::open(sourceName.data(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) {
            ui::ShowMessage(_("Could not open file for reading.\n") + source);
            return false;
        }
    } else {
        in = Fd(OpenBackupFile(sourceRoot, source).Release());
        if (in.get() < 0) return false;
    }
    Fd own(-1);
    if (targetFd < 0) {
        const wxCharBuffer targetName = target.fn_str();
        own = Fd(platform::OpenEmptied(targetName.data(), 0, 0666));
        if (own.get() < 0) {
            ui::ShowMessage(_("Could not open file for writing.\n") + target);
            return false;
        }
    }
    // With the caller's descriptor, own stays empty: the final Close then does nothing, and late
    // write errors are the caller's to catch when it closes targetFd.
    const int out = targetFd >= 0 ? targetFd : own.get();
    struct stat info {};
    const uint64_t length = ::fstat(in.get(), &info) == 0 ? uint64_t(info.st_size) : 0;

    bool withProgress = false;
    std::unique_ptr<ui::ProgressReporter> ownDialog;
    auto openOwn = [&]() {
        ownDialog = ui::Ui().CreateProgress(_("Copying file..."), _("Copying a large file, please wait..."), 100,
                                            ui::MainWindow(),
                                            ui::CancellableTimedProgress);
        progressDialog = ownDialog.get();
        // When no dialog could be made, the copy goes on without progress.
        withProgress = progressDialog != nullptr;
    };
    // A file copied alone is its own total, in whole MiB: 12.5 MiB gives 12, enough for its own
    // dialog. Under 1 MiB it stays 0, which leaves withProgress false and so keeps the percentage
    // below from dividing by zero.
    if (totalMB == 0) totalMB = unsigned(length / kBlock);
    if (totalMB != 0) {
        if (progressDialog)
            withProgress = true;
        else if (totalMB >= 10 && !noOwnDialog)
            openOwn();
    }

    std::vector<char> buffer(kBlock);
    uint64_t copied = 0;
    // The body runs at least once, so an empty source also passes through it. A source of 2.5 MiB
    // takes three reads and stops on reaching length, without a further read for the end of data.
    do {
        const ssize_t got = ReadSome(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            ui::ShowMessage(_("Error while reading file.\n") + source);
            return false;
        }
        if (got > 0 && !platform::WriteAll(out, buffer.data(), size_t(got))) {
            ui::ShowMessage(_("Could not write to file:\n") + target);
            return false;
        }
        copied += uint64_t(got);
        if (withProgress) {
            // Progress counts the whole batch: with doneMB 30, totalMB 120 and 10 blocks copied,
            // (30 + 10) * 100 / 120 shows 33. A sum past the total shows 99.
            uint64_t percent = (uint64_t(int64_t(doneMB) + int64_t(copied / kBlock)) * 100) / totalMB;
            if (percent > 100) percent = 99;
            // A cancel returns false without a message.
            if (!progressDialog->Update(int(percent), wxEmptyString)) return false;
        }
        // A source that shrank since the copy began ends at its end of data.
        if (got == 0) break;
    } while (copied < length);
    // Some file systems report a failed write only when the file is closed.
    if (!own.Close()) {
        ui::ShowMessage(_("Could not write to file:\n") + target);
        return false;
    }
    return true;
}

bool StoredDataPresent(const wxString& storedPath, const wxString& key) {
    struct stat status;
    // lstat looks at the link itself, not at what it points to, so that the test below can tell a
    // link apart.
    if (::lstat(storedPath.fn_str(), &status) != 0) {
        ui::ShowMessage(_("Could not open file for reading.\n") + wxString::Format(_("%s is not in the backup."), key));
        return false;
    }
    // A link is left to the confined open, which reports it; a pipe or a device is no file.
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return true;
    ui::ShowMessage(DamagedBackupFileText(storedPath));
    return false;
}

bool ExportBackupFile(CBackupDeviceInfo& backup, uint64_t index, const wxString& target,
                      ui::ProgressReporter* progressDialog, int doneMB, unsigned int totalMB, bool noOwnDialog,
                      ExportOutcome* outcome) {
    ExportOutcome ignored;
    ExportOutcome& result = outcome ? *outcome : ignored;
    // Set first, so that each return of false below already carries the right outcome.
    result = ExportOutcome::Aborted;
    if (index >= backup.m_files.size()) return false;
    CBackupFileInfo& entry = *backup.m_files[index];
    for (;;) {
        // A new file is written where it belongs, once; one the user chose to replace keeps its
        // bytes until a whole new file, written beside it, is renamed over it. Neither is synced
        // here: the caller syncs the folder once when the batch is done (ExportFolderSync).
        // The file is written through the descriptor it was made with, never opened again by name.
        wxString written;
        bool direct = false;
        // O_EXCL succeeds only where nothing has this name, not even a dangling link; EEXIST then
        // selects the file beside the target. Any other error leaves written empty and ends in the
        // retry question.
        platform::Descriptor out(
            ::open(target.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out) {
            written = target;
            direct = true;
        } else if (errno == EEXIST) {
            const wxFileName targetName(target);
            written = platform::CreateUniqueFile(targetName.GetPath(), targetName.GetFullName() + ".partial", out);
        }
        bool ok = !written.empty();
        if (!ok) {
            ui::ShowMessage(_("Could not open file for writing.\n") + target);
        } else if (!StoredDataPresent(entry.DataPath(), entry.FileIndexKey())) {
            ok = false;
        } else if (entry.DataPath().EndsWith("mdbackup")) {
            // The suffix is tested before encryption, so an .mdbackup is unpacked here even in a
            // backup marked encrypted.
            ok = entry.ExtractMdbackupData(written, out.Get());
        } else if (backup.m_encrypted) {
            ok = backup.m_indexed
                     ? backup.DecryptBackupFile(index, written, progressDialog, doneMB, int32_t(totalMB), out.Get())
                     : backup.DecryptOldBackupFile(index, written, progressDialog, doneMB, int32_t(totalMB),
                                                   out.Get());
        } else {
            ok = CopyFileWithProgress(entry.DataPath(), written, progressDialog, doneMB, totalMB, noOwnDialog,
                                      backup.m_folder, out.Get());
            // Tells a cancel from a failure: if the caller's dialog refuses an update, the export
            // ends without the retry question. A dialog the copy opened itself is unknown here, so
            // a cancel there does lead to the question.
            if (!ok && progressDialog && !progressDialog->Update(0)) {
                out.Reset();
                ::unlink(written.fn_str());
                return false;
            }
        }
        // For example, a umask of 022 gives 0644, the mode open gives a file created directly.
        if (ok && !direct) {
            // The private file becomes an ordinary one of the user's.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(out.Get(), 0666 & ~mask);
        }
        // Some file systems report a failed write only when the file is closed.
        if (out && ::close(out.Release()) != 0 && ok) {
            ok = false;
            ui::ShowMessage(_("Could not write to file:\n") + target);
        }
        // Renamed only once closed without error, so that a late write failure leaves the old
        // target in place. Both names are in one folder, which lets rename replace the target in
        // one step.
        if (ok && !direct) {
            ok = ::rename(written.fn_str(), target.fn_str()) == 0;
            if (!ok) ui::ShowMessage(_("Could not write to file:\n") + target);
        }
        if (ok) {
            result = ExportOutcome::Exported;
            return true;
        }
        // Removes the new target or the partial file, never a target that was there before. A
        // retry starts from nothing, and a direct one needs the name free for O_EXCL.
        if (!written.empty()) ::unlink(written.fn_str());
        const int answer = ui::Ui().MessageBox(
            wxString::Format(_("Error occurred when exporting\n%s\n\nDo you want to retry?\n\nYes to retry, No to "
                               "ignore, Cancel to abort.\n\n"),
                             entry.RelativePath()),
            _("Error"), wxYES_NO | wxCANCEL | wxICON_ERROR, nullptr);
        if (answer == wxYES) continue;
        if (answer == wxNO) {
            // Skipping returns true so that a batch goes on; only the outcome shows that nothing
            // was written.
            result = ExportOutcome::Skipped;
            return true;
        }
        return false;
    }
}

ExportFolderSync::ExportFolderSync(const wxString& folder) : m_folder(folder) {}

void ExportFolderSync::Sync() {
    if (m_synced) return;
    // Marked before the attempt: the destructor's call after an explicit Sync does nothing, and a
    // folder that can't be opened is neither tried again nor reported.
    m_synced = true;
    const int fd = ::open(m_folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    platform::SyncFile(fd);
    ::close(fd);
}
