// The depth-limited element searches over a parsed property list, on both XML documents. The first
// byte picks the name, the wanted text and the depth; the rest is the text.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <tinyxml2.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"dict", "key", "string", "plist", "data", "array", "integer", "true"};
    static const char* const kTexts[] = {"", "Files", "Domain", "BackupKeyBag", "", "x", "", "1"};
    static const uint64_t kDepths[] = {0, 1, 2, 10};
    // Bits 0 to 2 pick the name, 3 to 5 the text and 6 to 7 the depth, so no byte value can index
    // outside the tables. For example 0x8A gives name 2 "string", text 1 "Files" and depth index
    // 2, which is 2.
    const char* name = kNames[data[0] & 7];
    const char* text = kTexts[(data[0] >> 3) & 7];
    const uint64_t depth = kDepths[(data[0] >> 6) & 3];
    const std::string xml = fuzzing::AsString(data + 1, size - 1);

    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str()) == tinyxml2::XML_SUCCESS) {
        tinyxml2::XMLElement* found = FindXmlElement(document, name, text, depth);
        if (found) {
            if (std::strcmp(found->Name(), name) != 0) std::abort();
            // An empty wanted text skips this comparison. GetText() is null for an element that
            // doesn't begin with text, hence the test before strcmp.
            if (*text && (!found->GetText() || std::strcmp(found->GetText(), text) != 0)) std::abort();
        }
    }

    // The stream gets the full length, while the parse above stops at the first NUL byte, so the
    // two parsers may see different documents.
    wxMemoryInputStream stream(xml.data(), xml.size());
    wxXmlDocument wxDocument;
    if (wxDocument.Load(stream)) {
        wxXmlNode* node = FindXmlNode(wxDocument, wxString::FromUTF8(name), wxString::FromUTF8(text), depth);
        // Unlike the check above, an empty wanted text is compared too: the node found must then
        // have empty content.
        if (node && (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != name ||
                     node->GetNodeContent() != wxString::FromUTF8(text)))
            std::abort();
    }
    return 0;
}
