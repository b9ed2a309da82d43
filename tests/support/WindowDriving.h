#pragma once
// Helpers for driving windows in tests: synthetic mouse and key events, and modal dialogs run
// with a script that plays the user.

#include <wx/dialog.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

// Lets the toolkit handle what is pending (real clicks, repaints): rounds of a short sleep and a yield.
void Settle(int rounds = 3);
// Sends a mouse event of the given type at pt (window client coordinates) to the window.
void SendMouse(wxWindow* window, wxEventType type, const wxPoint& pt, bool ctrl = false, bool shift = false);
// Sends a key press to the window.
void SendKey(wxWindow* window, int keyCode, bool ctrl = false);
// Clicks a button the way the toolkit does (its own handlers first, then its parents).
void Click(wxWindow* button);
// Escape, as the dialog receives it.
void PressEscape(wxDialog& dialog);

// Shows the dialog modally and runs script inside its modal loop; a dialog the script left open
// is ended with -1, so a test never hangs. Returns what ShowModal returned.
int RunModal(wxDialog& dialog, const std::function<void()>& script);

// Makes the panel on a frame and clicks and updates each tool of its tool bar whose id is also a
// command of the main window (Delete, Open, Restore): with no backup open those tools are off, and
// neither the click nor the update reaches the frame, which would run its command on the backup.
void ExpectSharedToolsStayInPanel(const std::function<wxWindow*(wxWindow* frame)>& makePanel);

}  // namespace testing_support

namespace testing_support {

// Plays the user in the next modal dialogs that code under test shows itself: while it lives,
// every dialog entering its modal loop runs the next script inside that loop (and is ended with
// -1 if the script left it open). Dialogs beyond the scripts are ended with -1 at once.
class ModalScripts {
public:
    explicit ModalScripts(std::vector<std::function<void(wxDialog&)>> scripts);
    ~ModalScripts();
    ModalScripts(const ModalScripts&) = delete;
    ModalScripts& operator=(const ModalScripts&) = delete;
    // How many dialogs were shown.
    int Shown() const;

private:
    struct Hook;
    std::unique_ptr<Hook> m_hook;
};

}  // namespace testing_support
