// History.plist from a backup as the Safari history page reads it: converted to XML text,
// parsed as a document, walked for its entries, an entry unlinked and the document written back.
#include "backup/PlistXml.h"
#include "fuzz/support/FuzzSupport.h"
#include "views/SafariHistoryData.h"

#include <wx/xml/xml.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPlistXml plist;
    const char* xml = plist.LoadFromBuffer(data, size);
    if (!xml) return 0;
    wxXmlDocument doc;
    if (!LoadHistoryXml(doc, xml)) return 0;
    wxXmlNode* array = nullptr;
    SafariHistoryItems items;
    wxString version;
    if (ReadHistoryPlist(doc, &array, items, &version) != HistoryPlistStatus::Read) return 0;
    for (const auto& item : items) HistoryPlistItemShown(*item, "a");
    if (!items.empty()) RemoveHistoryPlistEntry(array, items.front()->m_node);
    const std::string written = HistoryPlistXml(doc);
    CPlistXml again;
    again.LoadFromBuffer(written.data(), written.size());
    fuzzing::TakeMessageCount();
    return 0;
}
