// A property list in memory, in either form, read as XML text the way the store reads the record
// blobs of Manifest.db and the property lists inside other files.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(data, size);
    const bool binary = size >= 8 && std::memcmp(data, "bplist00", 8) == 0;
    if (!xml) {
        // Only empty input or a binary list that libplist rejects may fail.
        if (size != 0 && !binary) std::abort();
        return 0;
    }
    if (plist.GetXml() != xml) std::abort();
    if (!binary && (std::memcmp(xml, data, size) != 0 || xml[size] != '\0')) std::abort();

    // Callers walk the text next.
    tinyxml2::XMLDocument document;
    if (document.Parse(xml) == tinyxml2::XML_SUCCESS) {
        FindXmlElement(document, "dict", "", 0);
        FindXmlElement(document, "key", "", 1);
        FindXmlElement(document, "key", "Files", 10);
    }
    if (fuzzing::TakeMessageCount() != 0) std::abort();  // reading a buffer never shows a message
    return 0;
}
