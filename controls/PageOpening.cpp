#include "controls/PageOpening.h"

#include <wx/window.h>

void OpenPageOutsideClick(wxEvtHandler& owner, std::function<void()> open) {
    if (!wxWindow::GetCapture()) {
        open();
        return;
    }
    // The mouse-up may come only after the dialog has opened: it must not find the grab still held.
    for (int i = 0; i < 8; ++i) {
        wxWindow* holder = wxWindow::GetCapture();
        if (!holder) break;
        holder->ReleaseMouse();
    }
    owner.CallAfter(std::move(open));
}
