// Base64 text of property-list <data> values, decoded the way every caller does (the whole
// zero-terminated text, white space skipped), and the other modes for good measure.
#include "backup/Digest.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzzing::AsString(data, size);

    const wxMemoryBuffer decoded = Base64Decode(text.c_str());
    size_t errorPosition = 0;
    const wxMemoryBuffer strict = Base64Decode(text.data(), text.size(), wxBase64DecodeMode_Strict, &errorPosition);
    Base64Decode(text.data(), text.size(), wxBase64DecodeMode_Relaxed);
    if (strict.GetDataLen() == 0 && !text.empty() && errorPosition > text.size()) std::abort();

    // Whatever decodes comes back the same through the encoder.
    if (decoded.GetDataLen() > 0) {
        const size_t need = Base64Encode(nullptr, 0, decoded.GetData(), decoded.GetDataLen());
        std::vector<char> encoded(need);
        if (Base64Encode(encoded.data(), encoded.size(), decoded.GetData(), decoded.GetDataLen()) != need)
            std::abort();
        const wxMemoryBuffer again = Base64Decode(encoded.data(), encoded.size());
        if (again.GetDataLen() != decoded.GetDataLen() ||
            std::memcmp(again.GetData(), decoded.GetData(), decoded.GetDataLen()) != 0)
            std::abort();
    }

    // And the raw bytes survive a round trip; a buffer one short is refused.
    const size_t need = Base64Encode(nullptr, 0, data, size);
    std::vector<char> encoded(need + 1);
    if (Base64Encode(encoded.data(), need, data, size) != need) std::abort();
    if (need > 0 && Base64Encode(encoded.data(), need - 1, data, size) != size_t(-1)) std::abort();
    const wxMemoryBuffer back = Base64Decode(encoded.data(), need);
    if (back.GetDataLen() != size || (size && std::memcmp(back.GetData(), data, size) != 0)) std::abort();
    return 0;
}
