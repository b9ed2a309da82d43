#pragma once
// Holds a quit or a close that arrives while a handler runs (inside a yield, a busy indicator's
// paint, a modal loop, a pop-up menu) until the main loop is back at rest: the handler's window
// and its objects stay until it has returned. Every modal dialog the program opens (the native
// file and folder choosers, which the toolkit's window list does not hold, too) ends as Cancel
// once a quit is asked, and none opens afterwards.

#include <wx/event.h>
#include <wx/modalhook.h>

#include <functional>
#include <vector>

class wxDialog;

class QuitGate : public wxModalDialogHook {
public:
    // close runs at the first idle time with no handler running, once per request.
    explicit QuitGate(std::function<void()> close);
    ~QuitGate() override;
    QuitGate(const QuitGate&) = delete;
    QuitGate& operator=(const QuitGate&) = delete;

    // The program is ending (a signal): nobody answers from now on, open dialogs end as Cancel.
    void RequestQuit();
    // The window was asked to close while a handler ran: it closes once that has returned.
    void RequestClose();
    bool Requested() const { return m_requested; }

    // The one gate of the run, or null.
    static QuitGate* Active();

    // Marks an event handler running on the window thread (the application object opens one
    // around every handler it calls, idle handlers aside).
    class HandlerScope {
    public:
        HandlerScope();
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;
    };
    // Handlers running now on the window thread, the innermost included.
    static int HandlersRunning();

    // Ends every open modal dialog as Cancel.
    void EndModalDialogs();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    void OnIdle(wxIdleEvent& event);
    bool MayCloseNow() const;

    std::function<void()> m_close;
    std::vector<wxDialog*> m_modal;
    bool m_requested = false;
    bool m_quitting = false;
};
