// Typedstream blobs of sms.db (madrid_attachmentInfo, attributedBody) through both string
// readers, as the messages view and the message merge pass them.
#include "fuzz/support/FuzzSupport.h"
#include "backup/TypedStream.h"

#include <climits>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    wxArrayString texts;
    texts.Add("before");
    const int32_t count = ParseTypedStreamStrings(data, int32_t(size), texts);
    if (count < 0 || size_t(count) + 1 != texts.size()) std::abort();
    // Every text converts back to UTF-8 (an invalid sequence became U+FFFD, three bytes for each
    // byte at most), so none is blank where the blob held text.
    const auto sound = [size](const wxString& text) {
        const size_t length = text.utf8_str().length();
        return (length > 0 || text.empty()) && length <= 3 * size + 6;
    };
    for (const wxString& text : texts)
        if (!sound(text)) std::abort();
    if (!sound(DecodeAttributedBodyText(data, int32_t(size)))) std::abort();
    return 0;
}
