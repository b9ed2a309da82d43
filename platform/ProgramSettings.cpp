#include "platform/ProgramSettings.h"

#include "platform/Paths.h"

#include <wx/filename.h>

ProgramSettings::ProgramSettings(const wxString& filePath)
    : wxFileConfig(wxEmptyString, wxEmptyString, filePath, wxEmptyString, wxCONFIG_USE_LOCAL_FILE),
      m_filePath(filePath) {
    // Settings may name folders and a proxy: readable by the user alone.
    SetUmask(0077);
}

ProgramSettings::~ProgramSettings() { Flush(); }

wxString ProgramSettings::DefaultPath() {
    return wxFileName(platform::ProgramFolder(), "Morvath.ini").GetFullPath();
}
