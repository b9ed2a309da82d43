#pragma once
// A small HTTP transfer kit over libcurl: a session with proxy settings and timeouts, a download
// dialog whose transfer runs on a worker thread, and a connection-settings dialog.

#include <wx/dialog.h>
#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class wxEvtHandler;
class wxOutputStream;
class wxBitmap;
class wxStaticText;
class wxButton;
class wxGauge;
class wxTimer;
class wxTimerEvent;
class wxCheckBox;
class wxTextCtrl;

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

// What the download dialog shows and offers.
enum {
    wxCURL_DLG_ELAPSED_TIME = 0x0001,
    wxCURL_DLG_ESTIMATED_TIME = 0x0002,
    wxCURL_DLG_REMAINING_TIME = 0x0004,
    wxCURL_DLG_SPEED = 0x0008,
    wxCURL_DLG_SIZE = 0x0010,
    wxCURL_DLG_URL = 0x0020,
    wxCURL_DLG_CAN_START = 0x0040,
    wxCURL_DLG_CAN_PAUSE = 0x0080,
    wxCURL_DLG_CAN_ABORT = 0x0100,
    wxCURL_DLG_PROXY_SETTINGS = 0x0200,
    wxCURL_DLG_AUTO_CLOSE = 0x0400,
};

// Results of wxCurlDownloadDialog::RunModal.
enum wxCurlDialogReturnFlag { wxCURL_DLG_SUCCESS = 0, wxCURL_DLG_USER_ABORTED = 1, wxCURL_DLG_FAILED = 2 };

class wxCurlDownloadDialog : public wxDialog {
public:
    wxCurlDownloadDialog(const wxString& url, wxOutputStream* out, const wxString& title,
                         const wxString& message, const wxBitmap* bitmap, wxWindow* parent, int style);
    ~wxCurlDownloadDialog() override;

    bool IsOk() const { return m_ok; }
    wxCurlHTTP* GetCurlSession() { return &m_session; }

    // Shows the dialog until the transfer ended or was aborted.
    wxCurlDialogReturnFlag RunModal();

    // What the buttons do; tests call them directly.
    void StartTransfer();
    void PauseTransfer();
    void AbortTransfer();

private:
    class Worker;
    void OnTimer(wxTimerEvent& event);
    void OnSettings();
    void Finish(wxCurlDialogReturnFlag result);
    void UpdateLabels();

    wxCurlHTTP m_session;
    wxOutputStream* m_out;
    int m_style;
    bool m_ok = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_state{-1};  // -1 running or idle, else the result
    std::atomic<int64_t> m_done{0}, m_total{0};
    wxLongLong m_startMs = 0;
    Worker* m_worker = nullptr;
    wxCurlDialogReturnFlag m_result = wxCURL_DLG_FAILED;
    wxTimer* m_timer = nullptr;
    wxGauge* m_gauge = nullptr;
    wxStaticText *m_elapsed = nullptr, *m_estimated = nullptr, *m_remaining = nullptr,
                 *m_speed = nullptr, *m_size = nullptr;
    wxButton *m_start = nullptr, *m_pause = nullptr, *m_abortButton = nullptr;
};

// Proxy settings of a transfer. It opens filled from the transfer's values, so OK without typing
// keeps them; OK puts the fields into the transfer, Cancel leaves it as it was.
class wxCurlConnectionSettingsDialog : public wxDialog {
public:
    wxCurlConnectionSettingsDialog(const wxString& title, const wxString& message, wxWindow* parent,
                                   int style = wxCURL_DLG_PROXY_SETTINGS);

    // Returns true after OK (the values were applied to session).
    bool RunModal(wxCurlBase* session);

    wxCheckBox* m_useProxy = nullptr;
    wxTextCtrl *m_host = nullptr, *m_user = nullptr, *m_password = nullptr, *m_port = nullptr;

private:
    void Fill(const wxCurlBase& session);
    void Apply(wxCurlBase& session) const;
};
