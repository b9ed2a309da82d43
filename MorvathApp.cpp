#include "MorvathApp.h"

#include "MorvathFrame.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"

#include <wx/image.h>
#include <wx/intl.h>

bool MorvathApp::OnInit() {
    if (!wxApp::OnInit()) return false;

    wxInitAllImageHandlers();
    InitDateTimeFormat();

    if (!platform::EnsureProgramFolder()) {
        ui::ShowMessage(_("Can't find the application data folder."));
        return false;
    }
    m_settings = std::make_unique<ProgramSettings>(ProgramSettings::DefaultPath());
    m_config = m_settings.get();

    const wxString configured = m_config->Read("Options/Temporary Folder", wxEmptyString);
    m_tempFolder = m_privateTemp.Create(configured);
    if (m_tempFolder.empty()) {
        ui::ShowMessage(_("Can't create a private temporary folder."));
        return false;
    }

    auto* frame = new MorvathFrame(nullptr);
    m_frame = frame;
    frame->Show();
    return true;
}

int MorvathApp::OnExit() {
    m_frame = nullptr;
    m_config = nullptr;
    m_settings.reset();
    m_privateTemp.Remove();
    return wxApp::OnExit();
}
