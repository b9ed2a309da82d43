#pragma once
// Opening a notebook's page from its page-changed event.

#include <functional>

class wxEvtHandler;

// Runs open now; or, while a control holds the mouse (a notebook changes its page inside the
// button press on its tab), lets the mouse go and runs open once that event is over. A modal
// dialog shown inside the press (a page that loads behind a progress dialog) would leave the tab
// control holding the mouse, and the whole window would ignore the pointer afterwards.
// A call still pending when owner is destroyed is dropped.
void OpenPageOutsideClick(wxEvtHandler& owner, std::function<void()> open);
