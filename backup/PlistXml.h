#pragma once
// Property lists are read as XML text whatever their stored form, walked with an XML parser, and
// converted back to the form the writer names when saved.

#include "backup/PlistLimits.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2
class wxXmlDocument;
class wxXmlNode;

// Form codes of a property list (the program's own numbers).
constexpr uint32_t PlistFormatXml = 100;
constexpr uint32_t PlistFormatBinary = 200;

class CPlistXml {
public:
    CPlistXml() = default;
    virtual ~CPlistXml();
    CPlistXml(const CPlistXml&) = delete;
    CPlistXml& operator=(const CPlistXml&) = delete;

    // Reads a property-list file as XML text; null on failure (a message for an unreadable or empty
    // file, or one larger than MaxPlistFileBytes(kind), none for a missing one). formatOut
    // receives the stored form. With backupFolder, path is a file of that backup, read below it
    // only (StoredFiles.h).
    const char* LoadPlistAsXml(const wxString& path, uint32_t* formatOut = nullptr,
                               const wxString& backupFolder = wxString(), PlistKind kind = PlistKind::Other);

    // The same for bytes in memory; no message, no form reported.
    const char* LoadFromBuffer(const void* bytes, uint64_t length);

    // The text of the last successful load, or null.
    const char* GetXml() const { return m_xml; }

    // Writes a property list (any form libplist reads) to path in the given form. The data is
    // parsed and converted first and written through a temporary file renamed over path, so a
    // failure leaves the old file as it was. With backupFolder, path is replaced below it only.
    static bool SavePlistFile(const wxString& path, const void* data, int32_t length, uint32_t format,
                              const wxString& backupFolder = wxString());

    // Converts XML text into dst in the given form; the byte count, 0 on failure.
    static int32_t ConvertPlist(void* dst, uint32_t dstSize, const char* xml, int32_t xmlLength,
                                uint32_t format);

private:
    void Free();
    char* m_xml = nullptr;
};

// A property list's XML text as an XML parser reads it whole: bytes that are no UTF-8 (CESU's
// surrogates among them) become U+FFFD as in every device text (DeviceText), and so do the
// characters and character references XML has no place for (controls, surrogates, U+FFFE,
// U+FFFF). One damaged text then costs its own characters, not the document. For the readers that
// show texts; names that identify a file keep failing as they are.
std::string ReadableXmlText(const char* xml, size_t length);

// The report for a property-list file larger than limit bytes.
wxString PlistTooLargeText(const wxString& path, uint64_t limit);

// Offered by the module; nothing constructs one.
class CPlistOprate {
public:
    virtual ~CPlistOprate() = default;
};

// The first element in document order named name (and, when text is not empty, with exactly that
// text), descending at most maxDepth levels below the root's children.
tinyxml2::XMLElement* FindXmlElement(tinyxml2::XMLDocument& document, const char* name,
                                     const char* text, uint64_t maxDepth);

// The same search on the toolkit's XML document; an element's content must equal text exactly.
wxXmlNode* FindXmlNode(wxXmlDocument& document, const wxString& name, const wxString& text,
                       uint64_t maxDepth);

// There is no desktop iTunes to look for here; start-up only asks.
bool IsITunesInstalled();
