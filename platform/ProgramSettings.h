#pragma once
// The program's configuration store: a file of its own in the program folder, never the
// toolkit's global configuration.

#include <wx/fileconf.h>

class ProgramSettings : public wxFileConfig {
public:
    // Opens (or starts) the store at an explicit file path.
    explicit ProgramSettings(const wxString& filePath);
    ~ProgramSettings() override;

    // Where the program keeps its store: "Morvath.ini" in the program folder.
    static wxString DefaultPath();

    const wxString& GetFilePath() const { return m_filePath; }

private:
    wxString m_filePath;
};
