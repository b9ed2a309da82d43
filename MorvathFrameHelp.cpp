// The Help menu of the main window.
#include "MorvathFrame.h"
#include "UpdateCheck.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

void MorvathFrame::OnAbout(wxCommandEvent&) {
    ui::Ui().MessageBox(BuildAboutText(), _("Welcome to..."), wxOK | wxCENTRE, this);
}

void MorvathFrame::OnCheckForUpdates(wxCommandEvent&) {
    // The two false arguments leave beta entries out and let messages show. The frame closes just
    // when the checker returns true.
    if (UpdateChecker(false, ProgramVersion, false)) Close();
}

void MorvathFrame::OnSetUpdaterProxy(wxCommandEvent&) { EditUpdaterProxy(this); }
