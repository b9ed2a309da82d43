#include "backup/CopyFile.h"

#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/progdlg.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBlock = 1048576;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ssize_t ReadSome(int fd, void* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Writes all bytes unless the device refuses; the count actually written.
size_t WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += size_t(put);
    }
    return done;
}

wxWindow* TopWindow() {
    auto* app = dynamic_cast<wxApp*>(wxAppConsole::GetInstance());
    return app ? app->GetTopWindow() : nullptr;
}

}  // namespace

bool CopyFileWithProgress(const wxString& source, const wxString& target, ui::ProgressReporter* progressDialog,
                          int doneMB, unsigned int totalMB, bool noOwnDialog) {
    const wxCharBuffer sourceName = source.fn_str();
    Fd in(::open(sourceName.data(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        ui::ShowMessage(_("Could not open file for reading.\n") + source);
        return false;
    }
    const wxCharBuffer targetName = target.fn_str();
    Fd out(::open(targetName.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        ui::ShowMessage(_("Could not open file for writing.\n") + target);
        return false;
    }
    struct stat info {};
    const uint64_t length = ::fstat(in.get(), &info) == 0 ? uint64_t(info.st_size) : 0;

    bool withProgress = false;
    std::unique_ptr<ui::ProgressReporter> ownDialog;
    auto openOwn = [&]() {
        ownDialog = ui::Ui().CreateProgress(_("Copying file..."), _("Copying a large file, please wait..."), 100,
                                            TopWindow(),
                                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                                wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        progressDialog = ownDialog.get();
        withProgress = progressDialog != nullptr;
    };
    if (totalMB == 0) totalMB = unsigned(length / kBlock);
    if (totalMB != 0) {
        if (progressDialog)
            withProgress = true;
        else if (totalMB >= 10 && !noOwnDialog)
            openOwn();
    }

    std::vector<char> buffer(kBlock);
    uint64_t copied = 0;
    do {
        const ssize_t got = ReadSome(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            ui::ShowMessage(_("Error while reading file.\n") + source);
            return false;
        }
        if (got > 0 && WriteAll(out.get(), buffer.data(), size_t(got)) < size_t(got)) {
            ui::ShowMessage(_("Could not write to file:\n") + target);
            return false;
        }
        copied += uint64_t(got);
        if (withProgress) {
            uint64_t percent = (uint64_t(int64_t(doneMB) + int64_t(copied / kBlock)) * 100) / totalMB;
            if (percent > 100) percent = 99;
            if (!progressDialog->Update(int(percent), wxEmptyString)) return false;
        }
        // A source that shrank since the copy began ends at its end of data.
        if (got == 0) break;
    } while (copied < length);
    return true;
}
