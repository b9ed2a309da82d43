/*
 * Writes a standard PNG from one in Apple's CgBI form; it returns false without a message when the
 * source is not recognised as such, and after a message when converting or writing fails.
 */
#include "media/CgbiPngConverter.h"

#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

bool NormalizePngFile(const wxString& source, const wxString& destination) {
    const std::string path(source.fn_str());
    int code = kPngNoError;
    if (!IsCgbiPng(path.c_str(), &code)) return false;
    uint32_t length = 0;
    const std::unique_ptr<uint8_t[]> png = ConvertCgbiPng(path.c_str(), &length, &code);
    if (!png) {
        ui::ShowMessage(wxString::FromUTF8(CgbiPngResultText(code)));
        return false;
    }
    if (!platform::WriteFileAtomically(destination, png.get(), length)) {
        ui::ShowMessage("Failed to create " + destination);
        return false;
    }
    return true;
}
