/*
 * Builds byte data, opens and renders contents, and changes what the test process may do. The
 * content helpers work through the content's own calls, while the process helpers change system
 * state: one forks a child and gets its result string back over a pipe, the other lowers a
 * resource limit in its constructor and puts it back in its destructor.
 */
#include "tests/HexEditor/core/HexTestSupport.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hextest {

std::string Pattern(size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    // 7 is odd, so the 251 products stay distinct modulo 256: positions 0, 1 and 250 give 0, 7 and
    // 214 with seed 0, and position 251 starts again at 0.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i % 251) * 7 + seed);
    return bytes;
}

std::string ReadAll(FileContentBase& content) {
    std::string bytes(content.GetSize(), '\0');
    // A short read cuts the string to the bytes really delivered, so a comparison can't pass on
    // zero padding.
    bytes.resize(content.Read(bytes.data(), 0, bytes.size()));
    return bytes;
}

std::string Dump(const FileContentDisk& content) {
    std::string out;
    for (const auto& block : content.Blocks()) {
        out += "(" + std::to_string(block->start) + "," + std::to_string(block->size) + ",";
        out += block->IsFromDisk() ? "D " + std::to_string(block->fileStart) : std::string("M");
        out += ")";
    }
    return out;
}

std::unique_ptr<FileContentDisk> OpenDisk(const wxString& path) {
    auto content = std::make_unique<FileContentDisk>();
    if (!content->ReadFile(path)) return nullptr;
    return content;
}

std::string Unprivileged(const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(channel[0]);
        std::string result = "could not drop privileges";
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) result = check();
        if (!result.empty() && ::write(channel[1], result.data(), result.size()) < 0) _exit(2);
        // _exit keeps the forked copy from returning into the test runner or running the parent's
        // exit handlers.
        _exit(0);
    }
    ::close(channel[1]);
    // The pipe is drained before waitpid; with the order reversed, a result larger than the pipe's
    // buffer would block the child in write and the parent in wait.
    std::string result;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0) result.append(chunk, size_t(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child failed)";
    return result;
}

void OpenToAll(const wxString& folder) { ::chmod(folder.fn_str(), 0777); }

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_soft = limit.rlim_cur;
    m_hard = limit.rlim_max;
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit;
    limit.rlim_cur = m_soft;
    limit.rlim_max = m_hard;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace hextest
