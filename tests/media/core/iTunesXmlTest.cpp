// The desktop iTunes library locator over fixture folders: preferences with a base64 UTF-16
// library location, library files with a "Music Folder" file URL, and the fallbacks.

#include "media/iTunesXml.h"

#include "backup/Digest.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <string>

using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

// Lays out small iTunes folders in a temporary directory, lets CiTunesXml::FindMusicFolder search
// them and compares the library and music folders it stores. Control follows the locator: the
// preferences name the library folder, an XML file there names the music folder, and fixed folder
// names step in where either is absent. The fixture files must be written before FindMusicFolder
// runs, and a new locator is used for each search because results stay in its members.
std::string Utf16Base64(const wxString& text) {
    const wxCharBuffer utf16 = text.mb_str(wxMBConvUTF16LE());
    char out[4096];
    // The length is in bytes and has to be passed on: in UTF-16 a plain letter has a zero as its
    // second byte, so treating the buffer as a C string would stop after one character.
    const size_t n = Base64Encode(out, sizeof out, utf16.data(), utf16.length());
    return std::string(out, n);
}

// The preferences as iTunes writes them: the value split over lines indented by tabs.
void WritePrefs(const TempDir& dir, const wxString& library) {
    const std::string value = Utf16Base64(library);
    std::string split;
    // Twenty characters are five whole base64 groups, so no group is split across lines.
    // "C:\Music\Lib" is 24 bytes in UTF-16, or 32 characters, and gives lines of 20 and 12.
    for (size_t at = 0; at < value.size(); at += 20) split += "\n\t\t" + value.substr(at, 20);
    WriteBytes(dir / "appdata/Apple Computer/iTunes/iTunesPrefs.xml",
               "<?xml version=\"1.0\"?>\n<plist><dict>\n<key>iTunes Library Location:1</key>\n<data>" + split +
                   "\n</data>\n</dict></plist>\n");
}

// The URL goes in unchanged, so callers must pass it already percent-encoded.
void WriteLibrary(const wxString& path, const std::string& url) {
    WriteBytes(path, "<plist><dict><key>Music Folder</key><string>" + url + "</string></dict></plist>");
}

}  // namespace

TEST(iTunesXml, LibraryAndMediaFolderFromPreferences) {
    TempDir dir;
    const wxString library = dir / "Lib";
    WritePrefs(dir, library);
    WriteLibrary(library + "/iTunes Music Library.xml",
                 "file://localhost" + std::string((dir.Path() + "/Music/iTunes/iTunes%20Media/").utf8_str()));
    // Both library files exist and disagree, which shows that "iTunes Music Library.xml" is
    // preferred when the two are present.
    WriteLibrary(library + "/iTunes Library.xml", "file://localhost/C:/other/");
    CiTunesXml locator;
    locator.FindMusicFolder(dir / "appdata", dir / "music", dir / "docs");
    // The preferences hold the folder without a final slash; the locator adds one.
    EXPECT_EQ(locator.m_libraryFolder, library + "/");
    EXPECT_EQ(locator.m_musicFolder, dir.Path() + "/Music/iTunes/iTunes Media/");
}

TEST(iTunesXml, WindowsLocationInThePreferences) {
    TempDir dir;
    WritePrefs(dir, "C:\\Music\\Lib");
    CiTunesXml locator;
    locator.FindMusicFolder(dir / "appdata", dir / "music", dir / "docs");
    // Backslashes become slashes. No library file exists at this place, so the music folder is the
    // default name below it, without a final slash, and nothing requires the folder to exist.
    EXPECT_EQ(locator.m_libraryFolder, "C:/Music/Lib/");
    EXPECT_EQ(locator.m_musicFolder, "C:/Music/Lib/iTunes Media");
}

TEST(iTunesXml, FileUrlValues) {
    TempDir dir;
    const wxString library = dir / "Lib";
    WritePrefs(dir, library);
    struct Case {
        std::string url;
        wxString music;
    };
    // The slash before a drive letter is dropped, while a path without a drive keeps its leading
    // slash. Percent codes are decoded to bytes and read as UTF-8: C3 A9 becomes one accented
    // letter.
    const Case cases[] = {
        {"file://localhost/C:/Users/me/Music/iTunes/iTunes%20Media/", "C:/Users/me/Music/iTunes/iTunes Media/"},
        {"file://localhost/home/me/Caf%C3%A9/", wxString::FromUTF8("/home/me/Caf\xC3\xA9/")},
        {"file://localhost/a", library + "/iTunes Media"},  // shorter than 2: the fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each round replaces the same file, so only the current URL is there to be found.
        WriteLibrary(library + "/iTunes Library.xml", c.url);
        CiTunesXml locator;
        locator.FindMusicFolder(dir / "appdata", dir / "music", dir / "docs");
        EXPECT_EQ(locator.m_libraryFolder, library + "/");
        EXPECT_EQ(locator.m_musicFolder, c.music);
    }
}

TEST(iTunesXml, Fallbacks) {
    TempDir dir;
    {
        // No preferences: the music folder's "iTunes", its "iTunes Music" folder when there.
        wxFileName::Mkdir(dir / "music/iTunes/iTunes Music", 0700, wxPATH_MKDIR_FULL);
        CiTunesXml locator;
        locator.FindMusicFolder(dir / "appdata", dir / "music", dir / "docs");
        EXPECT_EQ(locator.m_libraryFolder, dir / "music/iTunes/");
        EXPECT_EQ(locator.m_musicFolder, dir / "music/iTunes/iTunes Music");
    }
    {
        CiTunesXml locator;
        // With the first two folders empty, the documents folder is the next choice. It has no
        // "iTunes Music" folder, so the name falls back to "iTunes Media".
        locator.FindMusicFolder(wxEmptyString, wxEmptyString, dir / "docs");
        EXPECT_EQ(locator.m_libraryFolder, dir / "docs/iTunes/");
        EXPECT_EQ(locator.m_musicFolder, dir / "docs/iTunes/iTunes Media");
    }
    {
        // Must exist before the search so that it receives the message, which is expected exactly
        // once.
        RecordingUi ui;
        CiTunesXml locator;
        locator.FindMusicFolder(wxEmptyString, wxEmptyString, wxEmptyString);
        EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Can not get iTunes's music folder."});
        EXPECT_TRUE(locator.m_libraryFolder.empty());
        EXPECT_TRUE(locator.m_musicFolder.empty());
    }
}

TEST(iTunesXml, Base64AsTheLocatorDecodesIt) {
    uint8_t out[16] = {0};
    // The last argument counts groups of four characters, each giving three bytes, and not bytes.
    // Five groups need at most 15 bytes, which fit in out.
    EXPECT_EQ(DecodeBase64Text("QUJD", out, 5), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
    uint8_t bounded[8] = {0};
    // Twelve characters would give 9 bytes, but the limit of two groups stops at 6, so bounded[6]
    // keeps its initial zero.
    EXPECT_EQ(DecodeBase64Text("QUJDQUJDQUJD", bounded, 2), 6u);
    EXPECT_EQ(bounded[6], 0);
    uint8_t partial[8] = {0};
    DecodeBase64Text("QQ", partial, 4);  // a short last group completed with zeros
    EXPECT_EQ(partial[0], 'A');
}
