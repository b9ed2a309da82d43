#pragma once
// The check for a newer version on the maker's update service and the download of its installer.

#include <wx/string.h>

class wxWindow;
class wxCurlBase;

// The program's own version (defined with the application object).
extern const wxString ProgramVersion;

// Base address of the update service, ending with "/": MORVATH_UPDATE_SERVER when set, else ours.
wxString UpdateServerAddress();

// 1000·a + 100·b + 10·c + d of "a.b.c.d" (each a leading integer, 0 when none).
int VersionToNumber(const wxString& version);

// Compares dotted versions part by part as integers from the left: <0, 0 or >0.
int CompareVersions(const wxString& a, const wxString& b);

// Drops the leading beta entries of a version reply; empty when only betas are left.
wxString StripBetaEntries(const wxString& reply);

// The notes of the reply's entries newer than version (the whole reply when version has no entry).
wxString ChangeNotesSince(const wxString& reply, const wxString& version);

// "OstrelSoft/Morvath/tolvane_setup.exe" in the application-data folder, the folders made when
// missing; empty after a reported failure.
wxString GetUpdateDownloadPath();

// The proxy of update transfers from the settings; the password lives for the session only.
void LoadUpdaterProxy(wxCurlBase& session);
void SaveUpdaterProxy(const wxCurlBase& session);

// Asks the service, and when a newer version exists offers its download. Returns true exactly
// when an installer was started (never here: a download is kept, not run).
bool UpdateChecker(bool includeBeta, const wxString& version, bool quiet);

// The quiet check of start-up: the query runs on a worker thread, so a slow or silent server
// never holds up start-up; a newer version is offered on the user-interface thread.
void StartQuietUpdateCheck();

// Ends a start-up check still under way (at program exit); returns when its thread is gone.
void StopQuietUpdateCheck();

// Help > Set Updater Proxy: edits and stores the proxy settings.
void EditUpdaterProxy(wxWindow* parent);

// The About box's text.
wxString BuildAboutText();
