// What passes over the channel between the program and its backup helper: a reply read the way
// the restore job reads it (progress, error code, done), and a request read the way the helper
// reads it.
#include "device/AmsMessages.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const AmsReply reply = ParseAmsReply(text.substr(0, AmsMaxReplyLength));
    if (reply.kind == AmsReplyKind::Progress && (reply.value < 0 || reply.value > 100)) std::abort();
    if (reply.kind == AmsReplyKind::Error && AmsErrorPage(reply.value).Find('<', false) != 0) std::abort();

    AmsRequest request;
    std::string error;
    if (ParseAmsRequest(text, request, error)) {
        if (request.source.empty() || request.udid.empty()) std::abort();
        // What the helper reads back is what the program would send for it.
        const wxString again = BuildAmsRequest(request.source, request.udid, 0x12, request.password);
        AmsRequest reread;
        if (!ParseAmsRequest(again.utf8_string(), reread, error) || reread.source != request.source ||
            reread.udid != request.udid || reread.password != request.password)
            std::abort();
    }
    return 0;
}
