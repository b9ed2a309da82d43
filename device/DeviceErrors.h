#pragma once
// What the user reads when something with a device fails: a sentence in the user's words, with
// the library's or the protocol's own code (or the engine's text) kept in a detail line below it,
// for whoever has to look into it.
#include <wx/string.h>

#include <string>

// The user's words for a code of the device's file service (afc_error_t); empty for success.
wxString AfcErrorMessage(int code);
// ... for a code of a lockdown session (lockdownd_error_t); empty for success.
wxString LockdownErrorMessage(int code);

// The line that keeps the code: "Error code: -30".
wxString ErrorCodeLine(int code);

// A failure text of the built-in engine (EngineErrorText) as the user reads it: what went wrong
// in the user's words, a blank line, then "Details: " and the engine's own text on a line of its
// own. A text the engine built for the user already (the device's own verdict, an HTML page) and
// an empty one stay as they are; so does a text this doesn't know.
wxString EngineFailureMessage(const std::string& engineText);
