#pragma once
// Finds, once at start-up, the desktop iTunes library folder and its media folder from iTunes's
// preferences and library XML files, read as plain text and never written. The shell folders of
// the original platform are the user's XDG folders here, and paths are joined with "/".

#include <wx/stdpaths.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The user's standard folders, with the music folder beside the toolkit's own.
class CSysFolder : public wxStandardPaths {
public:
    CSysFolder() = default;
    wxString GetMusicDir() const { return GetUserDir(Dir_Music); }
};

class CiTunesXml {
public:
    CiTunesXml() = default;
    virtual ~CiTunesXml() = default;

    // From the user's application-data, music and documents folders.
    void FindMusicFolder();
    // The same below the folders given (an empty one counts as missing).
    void FindMusicFolder(const wxString& appDataFolder, const wxString& musicFolder,
                         const wxString& documentsFolder);

    wxString m_musicFolder;    // the media folder; empty until found
    wxString m_libraryFolder;  // ends with "/" once found
};

// Base64 groups of four characters to three bytes each (a short last group completed with
// zeros), at most maxGroups groups into out; returns the bytes written.
size_t DecodeBase64Quad(const char quad[4], uint8_t out[3]);
size_t DecodeBase64Text(const wxString& text, uint8_t* out, size_t maxGroups);

// The path of a file URL's value: percent escapes decoded as bytes, the bytes read as UTF-8
// (as Latin-1 when they are not valid UTF-8).
wxString DecodeFileUrlPath(const wxString& text);
