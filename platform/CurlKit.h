#pragma once
// A small HTTP transfer kit over libcurl: a session with proxy settings and timeouts. Its
// windows (the download and connection-settings dialogs) are in controls/CurlDialogs.h.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class wxEvtHandler;
class wxOutputStream;

// One transfer: address, proxy and timeouts. TLS peers are always verified.
class wxCurlBase {
public:
    explicit wxCurlBase(const wxString& url = wxEmptyString, const wxString& userName = wxEmptyString,
                        const wxString& password = wxEmptyString, wxEvtHandler* receiver = nullptr,
                        int flags = 0);
    virtual ~wxCurlBase() = default;

    void SetURL(const wxString& url) { m_url = url; }

    void UseProxy(bool use) { m_useProxy = use; }
    bool IsUsingProxy() const { return m_useProxy; }
    void SetProxyHost(const wxString& host) { m_proxyHost = host; }
    const wxString& GetProxyHost() const { return m_proxyHost; }
    void SetProxyUsername(const wxString& user) { m_proxyUser = user; }
    const wxString& GetProxyUsername() const { return m_proxyUser; }
    void SetProxyPassword(const wxString& password) { m_proxyPassword = password; }
    const wxString& GetProxyPassword() const { return m_proxyPassword; }
    void SetProxyPort(long port) { m_proxyPort = port; }
    long GetProxyPort() const { return m_proxyPort; }

    // Seconds; 0 leaves libcurl's default (none) for the total.
    void SetConnectTimeout(long seconds) { m_connectTimeout = seconds; }
    void SetTotalTimeout(long seconds) { m_totalTimeout = seconds; }
    // Gives up when fewer than bytesPerSecond arrive for seconds in a row (0 switches it off).
    void SetLowSpeedLimit(long bytesPerSecond, long seconds) {
        m_lowSpeedBytes = bytesPerSecond;
        m_lowSpeedSeconds = seconds;
    }

    // Copies the proxy settings of another transfer.
    void CopyProxyFrom(const wxCurlBase& other);

protected:
    // Sends a GET of the address; sink receives the body, progress (done, total) may return false
    // to abort. True on a complete 2xx reply.
    bool Perform(const std::function<bool(const char*, size_t)>& sink,
                 const std::function<bool(int64_t, int64_t)>& progress);

private:
    wxString m_url;
    bool m_useProxy = false;
    wxString m_proxyHost, m_proxyUser, m_proxyPassword;
    long m_proxyPort = 0;
    long m_connectTimeout = 15;
    long m_totalTimeout = 60;
    long m_lowSpeedBytes = 0, m_lowSpeedSeconds = 0;
};

class wxCurlHTTP : public wxCurlBase {
public:
    using wxCurlBase::wxCurlBase;

    // GETs the address (or url when given) into a new buffer from malloc, NUL-terminated, that
    // the caller frees with free(). Returns the bytes received; 0 and a null buffer on failure.
    size_t Get(char*& buffer, const wxString& url = wxEmptyString,
               const std::function<bool(int64_t, int64_t)>& progress = {});

    // GETs the address into a stream; progress may return false to abort.
    bool Get(wxOutputStream& out, const std::function<bool(int64_t, int64_t)>& progress);
};
