#pragma once
// A restore carried out by the desktop backup helper: the helper is started with a private
// channel, gets one restore request, and reports progress (relayed through PostJobProgress), an
// error code or the end. Runs on the job thread; its messages are shown by the user-interface
// thread while it waits.

#include <wx/string.h>

struct AmsTimings {
    int connectMs = 15000;   // for the helper to connect
    int replyMs = 120000;    // between two replies (the helper repeats its progress meanwhile)
    int endGraceMs = 10000;  // for the helper to end by itself after the exchange
};

// True when the restore finished. False when it failed: errorText then holds the error page when
// the helper reported an error code, and is empty when the failure was already told to the user.
bool RunAppleMobileBackup(const wxString& helperPath, const wxString& source, const wxString& udid, int restoreFlags,
                          const wxString& password, wxString& errorText);
bool RunAppleMobileBackup(const wxString& helperPath, const wxString& source, const wxString& udid, int restoreFlags,
                          const wxString& password, wxString& errorText, const AmsTimings& timings);
