#pragma once

#include "platform/AppServices.h"
#include "platform/ProgramSettings.h"
#include "platform/TempFolder.h"

#include <wx/app.h>

#include <memory>

class MorvathFrame;

class MorvathApp : public wxApp, public AppServices {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    std::unique_ptr<ProgramSettings> m_settings;
    platform::PrivateTempFolder m_privateTemp;
};
