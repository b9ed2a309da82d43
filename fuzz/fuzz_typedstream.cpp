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
    // No text can be longer than the blob it came from.
    for (const wxString& text : texts)
        if (text.utf8_str().length() > size + 6) std::abort();
    const wxString body = DecodeAttributedBodyText(data, int32_t(size));
    if (body.utf8_str().length() > size) std::abort();
    return 0;
}
