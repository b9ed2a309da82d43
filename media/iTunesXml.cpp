/*
 * Finds the library folder first and the media folder second. The library folder comes from a
 * base64 value in the preferences file, or else is "iTunes" below the music or documents folder.
 * The media folder comes from a file URL in the library XML, or else is a default below the
 * library folder. That order matters, because every path tried in the second step is built from
 * m_libraryFolder. Both XML files are searched for fixed key strings, not parsed.
 */
#include "media/iTunesXml.h"

#include "platform/Paths.h"
#include "platform/UserInterface.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <vector>

namespace {

constexpr size_t kWorkSize = 1048576;
constexpr size_t kResultSize = 2048;
constexpr size_t kMaxLocationChars = 1023;
const char kPrefsFile[] = "Apple Computer/iTunes/iTunesPrefs.xml";
const char kLocationKey[] = "<key>iTunes Library Location:";
// The match takes in the slash after "localhost", so the text behind it is a path without its
// leading "/".
const char kMusicFolderKey[] = "<key>Music Folder</key><string>file://localhost/";

wxString WithSeparator(wxString folder) {
    if (!folder.EndsWith("/")) folder += "/";
    return folder;
}

// At most 1,048,575 bytes of the file, as UTF-8 text ending at the first zero byte; false when
// it can't be read or is empty.
bool ReadText(const wxString& path, std::string& text) {
    if (!wxFileName::FileExists(path)) return false;
    wxFFile file(path, "rb");
    if (!file.IsOpened()) return false;
    // Zero-filled and one byte longer than the read, so the scan for the zero byte in assign stays
    // inside the buffer.
    std::vector<char> buffer(kWorkSize, 0);
    const size_t got = file.Read(buffer.data(), kWorkSize - 1);
    if (got == 0) return false;
    text.assign(buffer.data());
    return true;
}

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // "=", the zero byte and anything unexpected
}

// The library folder that the preferences name; empty when they name none.
wxString LibraryFromPreferences(const wxString& appDataFolder) {
    if (appDataFolder.empty()) return wxString();
    std::string text;
    if (!ReadText(WithSeparator(appDataFolder) + kPrefsFile, text)) return wxString();
    size_t at = text.find(kLocationKey);
    if (at == std::string::npos) return wxString();
    // Dropping everything before the key makes the next search find the data element that follows
    // it, not an earlier one.
    text.erase(0, at);
    at = text.find("<data>");
    if (at == std::string::npos) return wxString();
    text.erase(0, at + 6);
    at = text.find("</data>");
    if (at == std::string::npos) return wxString();
    std::string value;
    // The value may be wrapped and indented; a blank left in would count as a base64 character and
    // shift each later group.
    for (char c : text.substr(0, at))
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') value += c;

    uint8_t result[kResultSize] = {0};
    // (2048 - 2) / 3 is 682 groups, so at most 2046 bytes are written and the last two stay zero.
    DecodeBase64Text(wxString::FromUTF8(value), result, (kResultSize - 2) / 3);
    // Counts whole UTF-16 units up to the first zero one. Both bytes are tested together because
    // ASCII letters have a zero high byte: 43 00 3A 00 00 00 gives length 4, "C:".
    size_t length = 0;
    while (length + 1 < kResultSize && (result[length] | result[length + 1]) != 0) length += 2;
    wxString folder(reinterpret_cast<const char*>(result), wxMBConvUTF16LE(), length);
    if (folder.size() > kMaxLocationChars) folder.Truncate(kMaxLocationChars);
    folder.Replace("\\", "/");
    return folder;
}

}  // namespace

// Each character gives six bits: "TWFu" is 19, 22, 5, 46 and becomes 77, 97, 110, "Man". Padding
// counts as zero bits and the result is always 3, so "TQ==" gives 4D 00 00.
size_t DecodeBase64Quad(const char quad[4], uint8_t out[3]) {
    const int a = Base64Value(static_cast<unsigned char>(quad[0]));
    const int b = Base64Value(static_cast<unsigned char>(quad[1]));
    const int c = Base64Value(static_cast<unsigned char>(quad[2]));
    const int d = Base64Value(static_cast<unsigned char>(quad[3]));
    out[0] = static_cast<uint8_t>((a << 2) | (b >> 4));
    out[1] = static_cast<uint8_t>((b << 4) | (c >> 2));
    out[2] = static_cast<uint8_t>((c << 6) | d);
    return 3;
}

// The caller's buffer must hold 3 * maxGroups bytes. A non-ASCII character becomes "_", which
// decodes as zero but keeps its place, so the groups stay aligned.
size_t DecodeBase64Text(const wxString& text, uint8_t* out, size_t maxGroups) {
    std::string ascii;
    for (wxUniChar c : text) ascii += c.IsAscii() ? static_cast<char>(c.GetValue()) : '_';
    size_t written = 0;
    for (size_t at = 0, groups = 0; at < ascii.size() && groups < maxGroups; at += 4, ++groups) {
        char quad[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < 4 && at + k < ascii.size(); ++k) quad[k] = ascii[at + k];
        written += DecodeBase64Quad(quad, out + written);
    }
    return written;
}

wxString DecodeFileUrlPath(const wxString& text) {
    const std::string utf8(text.utf8_str());
    // A missing or invalid digit counts as 0, so a "%4" at the end of the text decodes to 0x40.
    auto hex = [&](size_t i) -> int {
        if (i >= utf8.size()) return 0;
        const char c = utf8[i];
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8[i] == '%') {
            bytes += static_cast<char>(hex(i + 1) * 16 + hex(i + 2));
            i += 3;
        } else {
            bytes += utf8[i++];
        }
    }
    wxString path = wxString::FromUTF8(bytes);
    // FromUTF8 gives an empty string for invalid input; testing bytes as well tells that apart
    // from an empty value.
    if (path.empty() && !bytes.empty()) path = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return path;
}

void CiTunesXml::FindMusicFolder() {
    CSysFolder folders;
    FindMusicFolder(platform::AppDataFolder(), folders.GetMusicDir(), folders.GetDocumentsDir());
}

void CiTunesXml::FindMusicFolder(const wxString& appDataFolder, const wxString& musicFolder,
                                 const wxString& documentsFolder) {
    wxString library = LibraryFromPreferences(appDataFolder);
    if (library.empty()) {
        const wxString base = !musicFolder.empty() ? musicFolder : documentsFolder;
        // With neither folder known both members keep their earlier values.
        if (base.empty()) {
            ui::ShowMessage(_("Can not get iTunes's music folder."));
            return;
        }
        library = WithSeparator(base) + "iTunes";
    }
    m_libraryFolder = WithSeparator(library);

    wxString xml = m_libraryFolder + "iTunes Music Library.xml";
    if (!wxFileName::FileExists(xml)) xml = m_libraryFolder + "iTunes Library.xml";
    std::string text;
    if (ReadText(xml, text)) {
        size_t at = text.find(kMusicFolderKey);
        if (at != std::string::npos) {
            text.erase(0, at + sizeof kMusicFolderKey - 1);
            const size_t end = text.find("</string>");
            if (end != std::string::npos && end >= 2) {
                wxString folder = DecodeFileUrlPath(wxString::FromUTF8(text.substr(0, end)));
                folder.Replace("\\", "/");
                // The URL's path without its leading "/": keep a drive letter as it stands.
                const bool drive = folder.size() >= 2 && folder[1] == ':';
                // "Users/me/Music" becomes "/Users/me/Music", while "C:/Music" stays as it is.
                m_musicFolder = drive ? folder : "/" + folder;
                return;
            }
        }
    }
    m_musicFolder = m_libraryFolder + "iTunes Music";
    // The second name is taken without a check, so the folder stored here need not exist.
    if (!wxFileName::DirExists(m_musicFolder)) m_musicFolder = m_libraryFolder + "iTunes Media";
}
