#pragma once
// Runs tests/support/http_server.py on loopback for one test, serving the files of a folder.

#include <wx/string.h>

#include <sys/types.h>

namespace testing_support {

class LocalHttpServer {
public:
    explicit LocalHttpServer(const wxString& folder);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool IsOk() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT/"
    wxString Address() const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace testing_support
