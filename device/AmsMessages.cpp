/*
 * Writes and reads both directions of the restore conversation. BuildAmsRequest makes the text
 * that ParseAmsRequest takes apart as a real property list, while the answers made by the three
 * reply builders are read by ParseAmsReply, which merely searches for fixed pieces of text.
 * AmsPipeMessage puts the length in front of a text and ReadAmsLength decodes it. No state is
 * shared, but the two sides depend on the same spelling of keys and markers, so a change to one
 * needs the same change to the other.
 */
#include "device/AmsMessages.h"

#include "backup/BackupDecrypter.h"
#include "backup/TextHelpers.h"
#include "device/engine/DeviceHandles.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/BackupFlags.h"

#include <plist/plist.h>
#include <wx/intl.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// ParseAmsReply compares these byte for byte, so they must match what AmsProgressReply,
// AmsErrorReply and AmsFinishedReply write. An empty dictionary spelled "<dict></dict>" would not
// be taken as finished.
const char kPercentageKey[] = "<key>AMSBackupPercentageKey</key>";
const char kErrorKey[] = "<key>errorCode</key>";
const char kFinished[] = "<dict/>";

// The maker's pages named in the error page.
const char kRestoreErrorPage[] = "https://www.ostrelsoft.com/tolvane/restore-error.html";
const char kSupportAddress[] = "support@ostrelsoft.com";

// The decimal integer between the first "<integer>" and the first "</integer>" after from; false
// when there is none or it isn't a whole number that fits an int.
bool IntegerAfter(const std::string& text, size_t from, int& value) {
    const size_t open = text.find("<integer>", from);
    if (open == std::string::npos) return false;
    // 9 is the length of "<integer>".
    const size_t start = open + 9;
    const size_t close = text.find("</integer>", start);
    if (close == std::string::npos || close == start) return false;
    const std::string digits = text.substr(start, close - start);
    // The digits are checked by hand because strtoll would also take leading spaces, a plus sign
    // and trailing text: " 5", "+5" and "5x" are refused here. A minus sign alone is refused too.
    size_t at = digits[0] == '-' ? 1 : 0;
    if (at == digits.size()) return false;
    for (size_t i = at; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    // strtoll sets errno on failure but doesn't clear it on success, so an ERANGE left from an
    // earlier call would reject a good number.
    errno = 0;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    // long long is wider than int, so 2147483648 passes strtoll and is stopped by the range test.
    // On every failure value keeps what the caller put in it.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    value = int(number);
    return true;
}

bool BoolItem(plist_t dict, const char* key, bool fallback) {
    plist_t node = plist_dict_get_item(dict, key);
    // The type is checked before the value is read; an integer 1 in place of a boolean gives the
    // fallback.
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return fallback;
    uint8_t flag = 0;
    plist_get_bool_val(node, &flag);
    return flag != 0;
}

// The body is inserted as markup without escaping, so any free text in it would have to be escaped
// by the caller.
std::string Reply(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>";
}

}  // namespace

wxString BuildAmsRequest(const wxString& source, const wxString& udid, int restoreFlags, const wxString& password) {
    wxString request;
    // Six characters is the length of "&quot;", a long escape of a single character. Room reserved
    // at the start means fewer moves while the text grows; a move after the password went in would
    // leave a copy of it in freed memory.
    request.reserve(1600 + password.length() * 6);
    // The copy flag is written the other way round, since the key says "don't": with just
    // RESTORE_FLAG_REBOOT set, RestoreDontCopyBackup is true, RestoreShouldReboot true and
    // RemoveItemsNotRestored false. The last two options are fixed to true.
    request << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            << "<plist version=\"1.0\">\n"
            << "<dict>\n"
            << "<key>AMSDeviceIdentifierKey</key>\n"
            << "<string>-1</string>\n"
            << "<key>AMSMessageSignatureKey</key>\n"
            << "<array>\n"
            << "<string>AMSDeviceIdentifierKey</string>\n"
            << "<string>AMSTargetIdentifierKey</string>\n"
            << "<string>AMSSourceTargetIdentifierKey</string>\n"
            << "<string>AMSBackupApplicationsKey</string>\n"
            << "<string>AMSRestoreRestoreOptionsKey</string>\n"
            << "</array>\n"
            << "<key>AMSRequestKey</key>\n"
            << "<string>AMSRestoreWithApplicationsRequest</string>\n"
            << "<key>AMSRestoreRestoreOptionsKey</key>\n"
            << "<dict>\n"
            << "<key>RestoreDontCopyBackup</key>\n"
            << ((restoreFlags & RESTORE_FLAG_COPY_BACKUP) ? "<false/>\n" : "<true/>\n")
            << "<key>RestoreShouldReboot</key>\n"
            << ((restoreFlags & RESTORE_FLAG_REBOOT) ? "<true/>\n" : "<false/>\n")
            << "<key>RemoveItemsNotRestored</key>\n"
            << ((restoreFlags & RESTORE_FLAG_REMOVE_ITEMS) ? "<true/>\n" : "<false/>\n")
            << "<key>RestorePreserveSettings</key>\n"
            << "<true/>\n"
            << "<key>RestoreSystemFiles</key>\n"
            << "<true/>\n";
    // Without a password the key is left out entirely, and ParseAmsRequest then leaves its
    // password empty.
    if (!password.empty()) {
        wxString escaped = EscapeXml(password);
        request << "<key>Password</key>\n" << "<string>" << escaped << "</string>";
        // This wipes the escaped copy. The returned request still holds the password, so wiping
        // that is left to the caller.
        WipeString(escaped);
    }
    // The identifiers are escaped too: a folder name may hold "&" or "<".
    request << "</dict>\n"
            << "<key>AMSSourceTargetIdentifierKey</key>\n"
            << "<string>" << EscapeXml(source) << "</string>\n"
            << "<key>AMSTargetIdentifierKey</key>\n"
            << "<string>" << EscapeXml(udid) << "</string>\n"
            << "</dict>\n"
            << "</plist>";
    return request;
}

std::string AmsLengthField(uint32_t length) {
    std::string field(4, '\0');
    // Shifting takes the low byte first whatever the byte order of the machine: 300 (0x12C)
    // becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) field[size_t(i)] = char((length >> (8 * i)) & 0xFF);
    return field;
}

// The length counts bytes of UTF-8, not characters, and doesn't include its own four bytes.
std::string AmsPipeMessage(const std::string& text) { return AmsLengthField(uint32_t(text.size())) + text; }

uint32_t ReadAmsLength(const unsigned char field[4]) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 | uint32_t(field[3]) << 24;
}

// The first key found decides, in the order percentage, error, finished. If its number can't be
// used, the reply stays Unknown and the later markers aren't tried.
AmsReply ParseAmsReply(const std::string& text) {
    AmsReply reply;
    // The texts count only after the reply's first character.
    size_t at = text.find(kPercentageKey, 1);
    if (at != std::string::npos) {
        int value = 0;
        // A negative or larger number would read as the end of the job: it is no progress.
        if (IntegerAfter(text, at, value) && value >= 0 && value <= 100) {
            reply.kind = AmsReplyKind::Progress;
            reply.value = value;
        }
        return reply;
    }
    at = text.find(kErrorKey, 1);
    if (at != std::string::npos) {
        int value = 0;
        if (IntegerAfter(text, at, value)) {
            reply.kind = AmsReplyKind::Error;
            reply.value = value;
        }
        return reply;
    }
    if (text.find(kFinished, 1) != std::string::npos) reply.kind = AmsReplyKind::Finished;
    return reply;
}

wxString AmsErrorPage(int errorCode) {
    wxString page;
    page << "<html><body><br><br><strong>" << _("Error Occurred, error code:") << wxString::Format("%d", errorCode)
         << "<br><br><br>" << _("For more details, please follow this link: ") << "<a href='" << kRestoreErrorPage
         << "'>About Restore Error</a>" << "<br><br>"
         << _("If the error code not listed, please contact ") << "<a href='mailto:" << kSupportAddress << "'>"
         << kSupportAddress << "</a>";
    return page;
}

bool ParseAmsRequest(const std::string& text, AmsRequest& request, std::string& error) {
    // Clears what an earlier request left in the structure, a password included. A failure further
    // down can still leave source or udid filled, so the fields count only when the result is
    // true.
    request = AmsRequest();
    // The limit keeps oversized input away from the parser and makes the cast of the size to 32
    // bits lossless.
    if (text.empty() || text.size() > 64 * 1024) {
        error = "The request is empty or too long.";
        return false;
    }
    device_handles::Plist root;
    plist_from_xml(text.data(), uint32_t(text.size()), root.Out());
    // The search for NUL bytes has to come before the first text is read from the tree.
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT || PlistHoldsNul(root.get())) {
        error = "The request is not a property list.";
        return false;
    }
    if (PlistStringValue(plist_dict_get_item(root.get(), "AMSRequestKey")) != "AMSRestoreWithApplicationsRequest") {
        error = "The request is not a restore.";
        return false;
    }
    request.source = PlistStringToWx(plist_dict_get_item(root.get(), "AMSSourceTargetIdentifierKey"));
    request.udid = PlistStringToWx(plist_dict_get_item(root.get(), "AMSTargetIdentifierKey"));
    if (request.source.empty() || request.udid.empty()) {
        error = "The request names no backup or no device.";
        return false;
    }
    plist_t options = plist_dict_get_item(root.get(), "AMSRestoreRestoreOptionsKey");
    // The fallbacks equal the defaults in AmsRequest, so a missing dictionary, a missing key and a
    // value of the wrong type lead to the same options.
    if (options && plist_get_node_type(options) == PLIST_DICT) {
        request.dontCopyBackup = BoolItem(options, "RestoreDontCopyBackup", true);
        request.reboot = BoolItem(options, "RestoreShouldReboot", false);
        request.removeItems = BoolItem(options, "RemoveItemsNotRestored", false);
        request.preserveSettings = BoolItem(options, "RestorePreserveSettings", true);
        request.systemFiles = BoolItem(options, "RestoreSystemFiles", true);
        plist_t password = plist_dict_get_item(options, "Password");
        if (password && plist_get_node_type(password) == PLIST_STRING) {
            std::string value = PlistStringValue(password);
            request.password = wxString::FromUTF8(value);
            WipeText(value);
            // The tree's copy of the password goes too.
            uint64_t length = 0;
            // plist_get_string_ptr gives a pointer into the node rather than a copy, so
            // overwriting through it reaches the tree itself. The const is cast away for that
            // reason.
            if (const char* stored = plist_get_string_ptr(password, &length))
                OPENSSL_cleanse(const_cast<char*>(stored), size_t(length));
        }
    }
    return true;
}

// The number is written as given. ParseAmsReply reads one outside 0 to 100 as Unknown, so the
// caller has to keep it in range.
std::string AmsProgressReply(int percent) {
    return Reply("<dict>\n<key>AMSBackupPercentageKey</key>\n<integer>" + std::to_string(percent) +
                 "</integer>\n</dict>");
}

std::string AmsErrorReply(int errorCode) {
    return Reply("<dict>\n<key>errorCode</key>\n<integer>" + std::to_string(errorCode) + "</integer>\n</dict>");
}

std::string AmsFinishedReply() { return Reply("<dict/>"); }

void WipeText(std::string& text) {
    // clear() alone would leave the bytes in the buffer, and a plain memset before it could be
    // dropped by the optimiser; OPENSSL_cleanse is not.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
