// The quit held while a handler runs: open modal dialogs (the native GTK file and folder
// choosers among them, which the toolkit's window list does not hold) end as Cancel, none opens
// once the program quits, and the window closes only after the handler has returned.

#include "controls/QuitGate.h"

#include "platform/UserInterface.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

namespace {

// Runs handler as the main loop would call it (inside a handler scope) on a loop of its own, and
// returns once the gate closed or after 20 s.
struct HandlerRun {
    wxGUIEventLoop loop;
    int closes = 0;
    bool handlerRunning = false;
    bool closedInsideHandler = false;

    void Run(const std::function<void()>& handler) {
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { loop.Exit(); });
        guard.StartOnce(20000);
        wxTheApp->CallAfter([this, &handler] {
            const QuitGate::HandlerScope scope;
            handlerRunning = true;
            handler();
            handlerRunning = false;
        });
        loop.Run();
    }
    std::function<void()> Closer() {
        return [this] {
            ++closes;
            closedInsideHandler = closedInsideHandler || handlerRunning;
            loop.Exit();
        };
    }
};

// Asks for the quit from the window thread's loop once the dialog's own loop runs.
void QuitSoon(QuitGate& gate, wxTimer& timer) {
    timer.Bind(wxEVT_TIMER, [&gate](wxTimerEvent&) { gate.RequestQuit(); });
    timer.StartOnce(300);
}

struct QuittingReset {
    ~QuittingReset() { ui::SetQuitting(false); }
};

}  // namespace

TEST(QuitGate, EveryKindOfModalDialogEndsAsCancelAndTheCloseWaitsForItsHandler) {
    // A dialog of the toolkit's own, and the native choosers of a file to save, a file to open
    // and a folder.
    const std::vector<std::function<std::unique_ptr<wxDialog>()>> kinds = {
        [] { return std::make_unique<wxDialog>(nullptr, wxID_ANY, "Plain"); },
        [] {
            return std::make_unique<wxFileDialog>(nullptr, "Export to database file", "", "contacts.db", "*.db",
                                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        },
        [] { return std::make_unique<wxFileDialog>(nullptr, "Open", "", "", "*", wxFD_OPEN); },
        [] { return std::make_unique<wxDirDialog>(nullptr, "Select folder that contain backup"); },
    };
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        SCOPED_TRACE(kind);
        const QuittingReset reset;
        HandlerRun run;
        QuitGate gate(run.Closer());
        wxTimer timer;
        int shown = -1;
        int afterwards = -1;
        run.Run([&] {
            std::unique_ptr<wxDialog> dialog = kinds[kind]();
            QuitSoon(gate, timer);
            shown = dialog->ShowModal();
            // Once the quit is asked, no dialog opens: it is answered as cancelled at once.
            afterwards = kinds[kind]()->ShowModal();
        });
        EXPECT_EQ(shown, wxID_CANCEL);
        EXPECT_EQ(afterwards, wxID_CANCEL);
        EXPECT_EQ(run.closes, 1);
        EXPECT_FALSE(run.closedInsideHandler);
        EXPECT_TRUE(ui::Quitting());
    }
}

TEST(QuitGate, AQuitOrCloseAskedInsideAYieldWaitsForTheHandler) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        const QuittingReset reset;
        HandlerRun run;
        QuitGate gate(run.Closer());
        int closesDuringHandler = -1;
        run.Run([&] {
            if (quit)
                gate.RequestQuit();
            else
                gate.RequestClose();
            wxTheApp->Yield(true);
            wxSafeYield();
            closesDuringHandler = run.closes;
        });
        EXPECT_EQ(closesDuringHandler, 0);
        EXPECT_EQ(run.closes, 1);
        EXPECT_FALSE(run.closedInsideHandler);
        // A close asks nobody to stop: the questions of a close still reach the user.
        EXPECT_EQ(ui::Quitting(), quit);
    }
}
