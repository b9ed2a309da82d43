#pragma once
// The windows of the transfer kit: a download dialog whose transfer runs on a worker thread, and
// a connection-settings dialog.

#include "platform/CurlKit.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>

class wxBitmap;
class wxStaticText;
class wxButton;
class wxGauge;
class wxTimer;
class wxTimerEvent;
class wxCheckBox;
class wxTextCtrl;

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
