/*
 * Starts a Python child whose standard output is a pipe back to this process, and learns from it
 * the port to use. Port 0 marks a failed start; the destructor kills and reaps the child.
 */
#include "tests/support/LocalHttpServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MORVATH_SOURCE_DIR
#error "MORVATH_SOURCE_DIR must name the source tree"
#endif

namespace testing_support {

LocalHttpServer::LocalHttpServer(const wxString& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string script = std::string(MORVATH_SOURCE_DIR) + "/tests/support/http_server.py";
    const std::string dir = folder.ToStdString(wxConvFile);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execlp("python3", "python3", script.c_str(), dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Waits until the script prints its port. The parent's write end is closed by now, so a child
    // that dies early gives end of file instead of a hang.
    FILE* in = ::fdopen(fds[0], "r");
    if (in && std::fscanf(in, "%d", &m_port) != 1) m_port = 0;
    if (in) std::fclose(in);
}

LocalHttpServer::~LocalHttpServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

wxString LocalHttpServer::Address() const { return wxString::Format("http://127.0.0.1:%d/", m_port); }

}  // namespace testing_support
