#pragma once
// The messages between the program and the desktop backup helper: each a 32-bit little-endian
// length and the UTF-8 text of a property list. The program sends one restore request; the helper
// answers with progress, an error code or an empty dictionary (done). Free of windows and of the
// channel, so the readers can be fuzzed.

#include <wx/string.h>

#include <cstdint>
#include <string>

// A reply longer than this is refused (the reply buffer holds 2,048 bytes with its end mark).
constexpr uint32_t AmsMaxReplyLength = 2047;

// The restore request, one line per item. Every text is XML-escaped.
wxString BuildAmsRequest(const wxString& source, const wxString& udid, int restoreFlags,
                         const wxString& password);

// The 4-byte little-endian length field of a message of length bytes.
std::string AmsLengthField(uint32_t length);
// One whole message: the length field and the text.
std::string AmsPipeMessage(const std::string& text);
uint32_t ReadAmsLength(const unsigned char field[4]);

enum class AmsReplyKind {
    Progress,   // value: the percentage, 0 to 100
    Error,      // value: the helper's error code
    Finished,   // the restore is done
    Unknown,    // neither: text that can't be read as any of them
};
struct AmsReply {
    AmsReplyKind kind = AmsReplyKind::Unknown;
    int value = 0;
};
// Reads one reply's text (UTF-8 bytes, without the length).
AmsReply ParseAmsReply(const std::string& text);

// The page the frame shows for an error code of the helper.
wxString AmsErrorPage(int errorCode);

// The helper's side: the request as it reads it.
struct AmsRequest {
    wxString source;     // the backup's folder name in the backup root
    wxString udid;       // the device to restore
    bool dontCopyBackup = true;
    bool reboot = false;
    bool removeItems = false;
    bool preserveSettings = true;
    bool systemFiles = true;
    wxString password;   // empty when none
};
// False when the text is not a restore request (the reason in error).
bool ParseAmsRequest(const std::string& text, AmsRequest& request, std::string& error);

// The helper's replies.
std::string AmsProgressReply(int percent);
std::string AmsErrorReply(int errorCode);
std::string AmsFinishedReply();

// Overwrites a text that held a password (WipeString of backup/BackupDecrypter.h for wide texts).
void WipeText(std::string& text);
