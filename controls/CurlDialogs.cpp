/*
 * Downloads a URL into a stream behind a modal window and edits the proxy values of a session.
 * StartTransfer launches a worker thread that reports progress and its final state through
 * atomics. A timer in the window's thread polls them, refreshes the labels and calls Finish, which
 * joins the thread and ends the modal loop. Pause and abort go the other way, as flags the worker
 * looks at in its progress callback. The proxy dialog copies the session's values into its fields
 * and writes them back after OK.
 */
#include "controls/CurlDialogs.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stream.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/utils.h>

namespace {
// A negative value stands for unknown and gives dashes. 3725 seconds give 01:02:05; the hours
// don't wrap at 24.
wxString FormatDuration(long seconds) {
    if (seconds < 0) return "--:--:--";
    return wxString::Format("%02ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}
}  // namespace

// The transfer of the download dialog; it touches only the session, the stream and atomics.
class wxCurlDownloadDialog::Worker : public wxThread {
public:
    // Joinable, because Finish and the destructor wait for the thread and then delete it; a
    // detached thread would delete itself.
    explicit Worker(wxCurlDownloadDialog& dialog) : wxThread(wxTHREAD_JOINABLE), m_dialog(dialog) {}

protected:
    ExitCode Entry() override {
        wxCurlDownloadDialog& d = m_dialog;
        // The callback runs within Get, so sleeping in it holds the transfer without ending it.
        // The pause loop also looks at m_abort, so that an abort gets through while paused.
        const bool ok = d.m_session.Get(*d.m_out, [&d](int64_t done, int64_t total) {
            d.m_done = done;
            d.m_total = total;
            while (d.m_paused && !d.m_abort) wxMilliSleep(50);
            return !d.m_abort.load();
        });
        // The stream is closed before the state is published, whether the transfer succeeded or
        // not.
        d.m_out->Close();
        // Success is tested first: an abort that comes too late to stop a complete transfer still
        // gives success.
        d.m_state = ok ? wxCURL_DLG_SUCCESS : d.m_abort ? wxCURL_DLG_USER_ABORTED : wxCURL_DLG_FAILED;
        return nullptr;
    }

private:
    wxCurlDownloadDialog& m_dialog;
};

// The stream stays the caller's: it is not deleted here and must live as long as the worker can
// write to it. The bitmap is ignored.
wxCurlDownloadDialog::wxCurlDownloadDialog(const wxString& url, wxOutputStream* out, const wxString& title,
                                           const wxString& message, const wxBitmap*, wxWindow* parent,
                                           int style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_session(url),
      m_out(out),
      m_style(style) {
    // A download may take long: no total limit that a slow line would hit, but a stall ends it.
    m_session.SetTotalTimeout(3 * 3600);
    m_session.SetLowSpeedLimit(1, 120);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY, message);
    text->Wrap(480);
    top->Add(text, 0, wxALL | wxEXPAND, 10);
    if (style & wxCURL_DLG_URL) top->Add(new wxStaticText(this, wxID_ANY, url), 0, wxLEFT | wxRIGHT, 10);
    m_gauge = new wxGauge(this, wxID_ANY, 100);
    top->Add(m_gauge, 0, wxALL | wxEXPAND, 10);

    auto* grid = new wxFlexGridSizer(2, 4, 12);
    // A line whose flag is not set leaves its pointer null, which UpdateLabels tests before it
    // writes.
    const auto addLine = [&](int flag, const wxString& label, wxStaticText*& value) {
        if (!(style & flag)) return;
        grid->Add(new wxStaticText(this, wxID_ANY, label));
        value = new wxStaticText(this, wxID_ANY, "-");
        grid->Add(value, 1, wxEXPAND);
    };
    addLine(wxCURL_DLG_ELAPSED_TIME, _("Elapsed time:"), m_elapsed);
    addLine(wxCURL_DLG_ESTIMATED_TIME, _("Estimated total time:"), m_estimated);
    addLine(wxCURL_DLG_REMAINING_TIME, _("Estimated remaining time:"), m_remaining);
    addLine(wxCURL_DLG_SPEED, _("Speed:"), m_speed);
    addLine(wxCURL_DLG_SIZE, _("Size:"), m_size);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (style & wxCURL_DLG_PROXY_SETTINGS) {
        auto* settings = new wxButton(this, wxID_ANY, _("Settings..."));
        settings->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSettings(); });
        buttons->Add(settings, 0, wxRIGHT, 5);
    }
    buttons->AddStretchSpacer();
    if (style & wxCURL_DLG_CAN_START) {
        m_start = new wxButton(this, wxID_ANY, _("Start"));
        m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartTransfer(); });
        buttons->Add(m_start, 0, wxLEFT, 5);
    }
    if (style & wxCURL_DLG_CAN_PAUSE) {
        m_pause = new wxButton(this, wxID_ANY, _("Pause"));
        // Stays disabled until StartTransfer has a running worker to pause.
        m_pause->Enable(false);
        m_pause->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PauseTransfer(); });
        buttons->Add(m_pause, 0, wxLEFT, 5);
    }
    // With wxID_CANCEL the Escape key reaches this button too. The handler doesn't skip the event,
    // so wxDialog's own cancel handling can't end the modal loop while the worker still runs.
    m_abortButton = new wxButton(this, wxID_CANCEL, (style & wxCURL_DLG_CAN_ABORT) ? _("Abort") : _("Close"));
    m_abortButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AbortTransfer(); });
    buttons->Add(m_abortButton, 0, wxLEFT, 5);
    top->Add(buttons, 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(top);
    SetMinSize(wxSize(500, -1));
    Fit();
    CentreOnParent();

    // Closing by the title bar takes the same path as the button, instead of the default handling.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { AbortTransfer(); });
    m_timer = new wxTimer(this);
    Bind(wxEVT_TIMER, &wxCurlDownloadDialog::OnTimer, this);
    // A null or failed stream or an empty address makes RunModal return wxCURL_DLG_FAILED without
    // showing the window.
    m_ok = out != nullptr && out->IsOk() && !url.empty();
}

// Covers a dialog destroyed during a transfer. The worker uses the session and the atomics of this
// object, so it must have ended before they go.
wxCurlDownloadDialog::~wxCurlDownloadDialog() {
    if (m_worker) {
        m_abort = true;
        m_paused = false;
        m_worker->Wait();
        delete m_worker;
    }
    delete m_timer;
}

wxCurlDialogReturnFlag wxCurlDownloadDialog::RunModal() {
    if (!m_ok) return wxCURL_DLG_FAILED;
    // Deferred until the modal loop runs. Started directly, a thread that fails to launch would
    // call Finish before ShowModal, and nothing would end the loop afterwards.
    if (!(m_style & wxCURL_DLG_CAN_START)) CallAfter([this] { StartTransfer(); });
    ShowModal();
    return m_result;
}

void wxCurlDownloadDialog::StartTransfer() {
    if (m_running || m_worker || !m_ok) return;
    m_worker = new Worker(*this);
    // A thread that didn't start is deleted without waiting, and the pointer is cleared so that
    // Finish doesn't wait for it either.
    if (m_worker->Run() != wxTHREAD_NO_ERROR) {
        delete m_worker;
        m_worker = nullptr;
        Finish(wxCURL_DLG_FAILED);
        return;
    }
    // The worker may already be done here. That loses nothing, as its result stays in m_state
    // until the first timer tick.
    m_running = true;
    m_startMs = wxGetLocalTimeMillis();
    if (m_start) m_start->Enable(false);
    if (m_pause) m_pause->Enable(true);
    m_timer->Start(200);
}

// Toggles a flag that the worker sees at its next progress callback. The clock runs on during a
// pause, so the average speed shown falls.
void wxCurlDownloadDialog::PauseTransfer() {
    if (!m_running) return;
    m_paused = !m_paused;
    if (m_pause) m_pause->SetLabel(m_paused ? _("Resume") : _("Pause"));
}

// With a running worker this just asks it to stop and returns at once, keeping the window
// responsive. Without one the dialog ends here.
void wxCurlDownloadDialog::AbortTransfer() {
    if (m_running) {
        m_abort = true;
        m_paused = false;
        return;  // the timer ends the dialog once the worker stopped
    }
    Finish(wxCURL_DLG_USER_ABORTED);
}

// The labels are refreshed before the state is looked at, so the last tick still shows progress. A
// state of -1 means there is no result yet.
void wxCurlDownloadDialog::OnTimer(wxTimerEvent&) {
    UpdateLabels();
    const int state = m_state;
    if (state >= 0) Finish(static_cast<wxCurlDialogReturnFlag>(state));
}

// Speed is the average since the start. With 10 of 40 MiB done after 20 s it is 512.0 kB/s, the
// estimated total 80 s, the remaining time 60 s and the gauge 25. Without a known total or speed
// the estimate is -1, shown as dashes.
void wxCurlDownloadDialog::UpdateLabels() {
    const int64_t done = m_done, total = m_total;
    const long elapsed = long((wxGetLocalTimeMillis() - m_startMs).GetValue() / 1000);
    const double speed = elapsed > 0 ? double(done) / double(elapsed) : 0;
    const long estimated = total > 0 && speed > 0 ? long(double(total) / speed) : -1;
    // Multiplied before dividing, since done / total in integers would be 0 until the end. An
    // unknown total leaves the gauge alone.
    if (total > 0) m_gauge->SetValue(int(done * 100 / total));
    if (m_elapsed) m_elapsed->SetLabel(FormatDuration(elapsed));
    if (m_estimated) m_estimated->SetLabel(FormatDuration(estimated));
    if (m_remaining) m_remaining->SetLabel(FormatDuration(estimated >= 0 ? estimated - elapsed : -1));
    if (m_speed) m_speed->SetLabel(wxString::Format("%.1f kB/s", speed / 1024));
    if (m_size)
        m_size->SetLabel(total > 0 ? wxString::Format("%lld / %lld bytes", (long long)done, (long long)total)
                                   : wxString::Format("%lld bytes", (long long)done));
}

// The timer stops first, so that no later tick finishes the dialog again. From OnTimer the wait is
// short, because the worker sets its state as its last step.
void wxCurlDownloadDialog::Finish(wxCurlDialogReturnFlag result) {
    m_timer->Stop();
    if (m_worker) {
        m_worker->Wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_running = false;
    m_result = result;
    // EndModal is valid only inside ShowModal, and the transfer methods can be called without it.
    // RunModal reads m_result, so that is set before.
    if (IsModal()) EndModal(int(result));
}

void wxCurlDownloadDialog::OnSettings() {
    // The worker uses the session during a transfer, so its settings must not change then.
    if (m_running) return;
    wxCurlConnectionSettingsDialog dialog(_("Internet connection settings"), _("Internet connection settings"), this);
    dialog.RunModal(&m_session);
}

wxCurlConnectionSettingsDialog::wxCurlConnectionSettingsDialog(const wxString& title, const wxString& message,
                                                               wxWindow* parent, int)
    : wxDialog(parent, wxID_ANY, title) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, message), 0, wxALL, 10);
    m_useProxy = new wxCheckBox(this, wxID_ANY, _("Use proxy"));
    top->Add(m_useProxy, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    const auto field = [&](const wxString& label, wxTextCtrl*& ctrl, long style) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        ctrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1), style);
        grid->Add(ctrl, 1, wxEXPAND);
    };
    field(_("Proxy host:"), m_host, 0);
    field(_("Proxy username:"), m_user, 0);
    field(_("Proxy password:"), m_password, wxTE_PASSWORD);
    field(_("Proxy port:"), m_port, 0);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

void wxCurlConnectionSettingsDialog::Fill(const wxCurlBase& session) {
    m_useProxy->SetValue(session.IsUsingProxy());
    m_host->SetValue(session.GetProxyHost());
    m_user->SetValue(session.GetProxyUsername());
    m_password->SetValue(session.GetProxyPassword());
    // A port of 0 or less means none is set and shows as an empty field.
    m_port->SetValue(session.GetProxyPort() > 0 ? wxString::Format("%ld", session.GetProxyPort()) : wxString());
}

void wxCurlConnectionSettingsDialog::Apply(wxCurlBase& session) const {
    long port = 0;
    // Blanks around the number are dropped: " 8080 " gives 8080. Empty text, "abc", "-1" and
    // "70000" all give 0.
    if (!m_port->GetValue().Trim().Trim(false).ToLong(&port) || port < 0 || port > 65535) port = 0;
    session.UseProxy(m_useProxy->GetValue());
    session.SetProxyHost(m_host->GetValue().Trim().Trim(false));
    // User name and password are taken untrimmed, as blanks may belong to them.
    session.SetProxyUsername(m_user->GetValue());
    session.SetProxyPassword(m_password->GetValue());
    session.SetProxyPort(port);
}

// Returns false for a null session and after Cancel; in both cases nothing is written.
bool wxCurlConnectionSettingsDialog::RunModal(wxCurlBase* session) {
    if (!session) return false;
    Fill(*session);
    if (ShowModal() != wxID_OK) return false;
    Apply(*session);
    return true;
}
