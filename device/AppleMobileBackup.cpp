/*
 * Carries out one restore by starting a helper program and talking to it over a private channel.
 * The request goes out once, as a length field followed by UTF-8 text; after that the loop reads
 * replies, a 4-byte length and then that many bytes, and acts on the parsed kind. Progress is
 * passed on as job progress, while a finish, an error code, a broken read or an unknown reply ends
 * the loop. Once the helper has been started, each way out ends its process.
 */
#include "device/AppleMobileBackup.h"

#include "backup/BackupDecrypter.h"
#include "device/AmsMessages.h"
#include "device/engine/JobProgress.h"
#include "platform/HelperChannel.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <string>
#include <vector>

namespace {

// Shown by the user-interface thread while the job waits.
void ShowError(const wxString& text) { ui::MessageBoxFromAnyThread(text, _("Error"), wxOK); }

// How a read of the reply stream ended, in the user's words.
wxString ReadFailure(platform::ChannelResult result) {
    switch (result) {
    case platform::ChannelResult::TimedOut:
        return _("The backup helper did not answer in time, the restore was stopped.");
    case platform::ChannelResult::Closed:
        return _("The backup helper ended before the restore finished.");
    default:
        return _("Can't read the answer of the backup helper.");
    }
}

}  // namespace

bool RunAppleMobileBackup(const wxString& helperPath, const wxString& source, const wxString& udid, int restoreFlags,
                          const wxString& password, wxString& errorText) {
    return RunAppleMobileBackup(helperPath, source, udid, restoreFlags, password, errorText, AmsTimings());
}

bool RunAppleMobileBackup(const wxString& helperPath, const wxString& source, const wxString& udid, int restoreFlags,
                          const wxString& password, wxString& errorText, const AmsTimings& timings) {
    errorText.clear();
    platform::HelperListener channel;
    if (!channel.Create()) {
        ShowError(_("Can't create pipe to iTunes."));
        return false;
    }
    wxString request = BuildAmsRequest(source, udid, restoreFlags, password);
    std::string text = request.utf8_string();
    // The request holds the password, so the wxString is wiped as soon as its UTF-8 copy exists;
    // the copy is wiped in turn on each path below.
    WipeString(request);
    if (!channel.Spawn(helperPath.utf8_string(), {"--pipe", channel.Path()})) {
        WipeText(text);
        return false;
    }
    const platform::ChannelResult connected = channel.Accept(timings.connectMs);
    if (connected != platform::ChannelResult::Ok) {
        WipeText(text);
        // Running out of time and a helper that is already gone get the same message; other
        // results count as trouble with the channel itself.
        ShowError(connected == platform::ChannelResult::TimedOut || connected == platform::ChannelResult::Closed
                      ? _("iTunes not connect.")
                      : _("Can't connect to iTunes pipe."));
        channel.EndChild(0);
        return false;
    }
    const int fd = channel.Connection();
    const std::string length = AmsLengthField(uint32_t(text.size()));
    // The && keeps the text from being sent after a length that failed to go out whole.
    const bool sent = platform::WriteFully(fd, length.data(), length.size()) &&
                      platform::WriteFully(fd, text.data(), text.size());
    WipeText(text);
    if (!sent) {
        ShowError(_("Can't communicate with iTunes."));
        channel.EndChild(0);
        return false;
    }

    for (;;) {
        unsigned char field[4];
        platform::ChannelResult read = platform::ReadExactly(fd, field, sizeof(field), timings.replyMs);
        if (read != platform::ChannelResult::Ok) {
            ShowError(ReadFailure(read));
            channel.EndChild(0);
            return false;
        }
        const uint32_t size = ReadAmsLength(field);
        // Checked before the string is made, so a wrong length can't make the program allocate up
        // to 4 GB.
        if (size > AmsMaxReplyLength) {
            ShowError(_("The backup helper sent an answer that is too long, the restore was stopped."));
            channel.EndChild(0);
            return false;
        }
        std::string reply(size, '\0');
        read = platform::ReadExactly(fd, reply.data(), reply.size(), timings.replyMs);
        if (read != platform::ChannelResult::Ok) {
            ShowError(ReadFailure(read));
            channel.EndChild(0);
            return false;
        }
        const AmsReply parsed = ParseAmsReply(reply);
        switch (parsed.kind) {
        case AmsReplyKind::Progress:
            PostJobProgress(true, wxEmptyString, parsed.value);
            // 100 ends the exchange as a success just as Finished does, so either will do; after
            // another value the loop waits for the next reply with a fresh time limit.
            if (parsed.value == 100) {
                channel.EndChild(timings.endGraceMs);
                return true;
            }
            break;
        case AmsReplyKind::Error:
            // The code is shown as the number it was read as, never as the helper's text.
            errorText = AmsErrorPage(parsed.value);
            // The exchange itself was in order, so the helper gets its grace time here too. The
            // filled errorText tells the caller that nothing was shown yet.
            channel.EndChild(timings.endGraceMs);
            return false;
        case AmsReplyKind::Finished:
            channel.EndChild(timings.endGraceMs);
            return true;
        case AmsReplyKind::Unknown:
            ShowError(_("The backup helper sent an answer that can't be understood, the restore was stopped."));
            channel.EndChild(0);
            return false;
        }
    }
}
