// Text files as the text editor reads them (a byte-order mark, UTF-8, or byte for byte), and the
// way back into the encoding they were read in.
#include "editors/TextEncoding.h"
#include "fuzz/support/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzzing::AsString(data, size);
    TextEncoding encoding;
    wxString text;
    if (!DecodeText(bytes, encoding, text)) return 0;
    std::string back;
    EncodeText(text, encoding, back);
    // An edit may add any character; the encoder must refuse or encode it, never fail otherwise.
    EncodeText(text + wxString::FromUTF8("\xE2\x82\xAC\xF0\x9F\x98\x80"), encoding, back);
    return 0;
}
