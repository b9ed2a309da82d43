#include "controls/QuitGate.h"

#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include <algorithm>

namespace {
QuitGate* g_gate = nullptr;
// Only the window thread runs handlers that can yield; other threads' events are not counted.
int g_handlers = 0;
}  // namespace

QuitGate::QuitGate(std::function<void()> close) : m_close(std::move(close)) {
    g_gate = this;
    Register();
    if (wxTheApp) wxTheApp->Bind(wxEVT_IDLE, &QuitGate::OnIdle, this);
}

QuitGate::~QuitGate() {
    if (wxTheApp) wxTheApp->Unbind(wxEVT_IDLE, &QuitGate::OnIdle, this);
    Unregister();
    if (g_gate == this) g_gate = nullptr;
}

QuitGate* QuitGate::Active() { return g_gate; }

void QuitGate::RequestQuit() {
    m_requested = true;
    m_quitting = true;
    // Nobody is there to answer: what is open or opens from now on ends as cancelled.
    ui::SetQuitting();
    EndModalDialogs();
    wxWakeUpIdle();
}

void QuitGate::RequestClose() {
    m_requested = true;
    wxWakeUpIdle();
}

QuitGate::HandlerScope::HandlerScope() {
    if (wxThread::IsMain()) ++g_handlers;
}

QuitGate::HandlerScope::~HandlerScope() {
    if (!wxThread::IsMain()) return;
    // Back at rest with a request held: the next idle time carries it out.
    if (--g_handlers == 0 && g_gate && g_gate->m_requested) wxWakeUpIdle();
}

int QuitGate::HandlersRunning() { return g_handlers; }

void QuitGate::EndModalDialogs() {
    // Ending one lets its loop return only once the innermost handler is back: each is ended now.
    const std::vector<wxDialog*> open = m_modal;
    for (wxDialog* dialog : open)
        if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
}

int QuitGate::Enter(wxDialog* dialog) {
    if (m_quitting) return wxID_CANCEL;
    m_modal.push_back(dialog);
    return wxID_NONE;
}

void QuitGate::Exit(wxDialog* dialog) {
    const auto found = std::find(m_modal.rbegin(), m_modal.rend(), dialog);
    if (found != m_modal.rend()) m_modal.erase(std::next(found).base());
}

bool QuitGate::MayCloseNow() const {
    if (g_handlers > 0 || !m_modal.empty()) return false;
    // Before the main loop runs (a yield at start-up) there is no loop to go back to.
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || loop->IsYielding()) return false;
    const wxEventLoopBase* main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
    return !main || loop == main;
}

void QuitGate::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (!m_requested) return;
    if (m_quitting) EndModalDialogs();
    if (!MayCloseNow()) return;
    m_requested = false;
    if (m_close) m_close();
}
