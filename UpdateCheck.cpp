/*
 * Asks an update server for its version list, compares the newest entry with the running version
 * and offers the download of a newer one. QueryUpdate does the network part without any user
 * interface and OfferUpdate does the dialogs. UpdateChecker runs them one after the other on the
 * caller's thread, while the start-up check runs the query on a worker thread and posts the offer
 * to the main thread. The proxy comes from the settings, except its password, which lives in a
 * variable here. A started quiet check has to be ended by StopQuietUpdateCheck, which joins and
 * frees its thread.
 */
#include "UpdateCheck.h"

#include "platform/AppServices.h"
#include "controls/CurlDialogs.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
const char kDefaultUpdateServer[] = "https://www.ostrelsoft.com/tolvane/";
const char kDownloadPage[] = "https://www.ostrelsoft.com/tolvane/download.html";

// Entered once per run; never written to the settings.
wxString g_sessionProxyPassword;

// Set when the program ends, so the start-up query gives up at once.
std::atomic<bool> g_stopQuietCheck{false};
// Owned here. It stays set after the thread has finished its work, until StopQuietUpdateCheck
// joins and deletes it.
wxThread* g_quietCheck = nullptr;

// A leading decimal integer with optional sign; 0 when there are no digits.
long LeadingInteger(const wxString& text) {
    const std::string s = text.utf8_string();
    // Text after the digits is ignored: "16b" gives 16, and "beta" gives 0.
    return std::strtol(s.c_str(), nullptr, 10);
}

wxString FirstLine(const wxString& text) { return text.BeforeFirst('\n'); }

bool IsBetaLine(const wxString& line) {
    const int pos = line.Find("beta");
    // The word must follow something, as in "5.1 beta", where it is found at 4. A line that starts
    // with it doesn't count, nor does "Beta", as the search is case-sensitive.
    return pos != wxNOT_FOUND && pos >= 1;
}

int Message(const wxString& text, bool quiet) {
    // A quiet check shows nothing and answers as if the box had been confirmed.
    return quiet ? wxOK : ui::ShowMessage(text);
}

// What the version query found.
struct UpdateQuery {
    bool received = false;
    wxString reply;  // after the beta entries were dropped
    wxString newest;
};

// Runs on the worker thread too, so it shows no messages and takes the proxy as an argument
// instead of reading the settings.
UpdateQuery QueryUpdate(bool includeBeta, const wxString& version, const wxCurlBase& proxy,
                        const std::atomic<bool>* stop = nullptr) {
    UpdateQuery query;
    wxCurlHTTP http(UpdateServerAddress() + "tolvane-news.php?os=linux&ver=" + version);
    http.CopyProxyFrom(proxy);
    http.SetConnectTimeout(10);
    http.SetTotalTimeout(20);
    char* buffer = nullptr;
    // The callback lets the transfer go on until the stop flag is set. With a null stop it can't
    // be cancelled that way.
    const size_t received =
        http.Get(buffer, wxEmptyString, [stop](int64_t, int64_t) { return !stop || !stop->load(); });
    if (received == 0) return query;
    query.received = true;
    // The text is taken by its length, so the buffer needs no terminating zero. It is freed here
    // once copied.
    query.reply = wxString::FromUTF8(buffer, received);
    std::free(buffer);
    // Betas go before the newest version is read, so a leading beta can't be offered. If nothing
    // else is left, newest stays empty and OfferUpdate reports no update.
    if (!includeBeta && IsBetaLine(FirstLine(query.reply))) query.reply = StripBetaEntries(query.reply);
    query.newest = FirstLine(query.reply).BeforeFirst(' ');
    return query;
}

// Opens dialogs, so it belongs on the main thread. The quiet flag silences only the "no
// connection" and "no updates" answers; trouble with the file or the download is still shown.
bool OfferUpdate(const UpdateQuery& query, const wxString& version, bool quiet) {
    if (!query.received) {
        Message(_("Can't connecting to server, please try again later."), quiet);
        return false;
    }
    // Anything after a space is cut from the own version before comparing. With 5.9 running and
    // 5.10 on the server, 9 is less than 10, so the update is offered.
    if (query.newest.empty() || CompareVersions(version.BeforeFirst(' '), query.newest) >= 0) {
        Message(_("No updates are available for Tolvane at this time."), quiet);
        return false;
    }
    const wxString notes = ChangeNotesSince(query.reply, version);
    const wxString target = GetUpdateDownloadPath();
    if (target.empty()) return false;
    // Opened before the dialog, so a folder that can't be written to is reported before anything
    // is downloaded. The dialog gets a plain pointer; the stream remains owned here.
    auto out = std::make_unique<wxFileOutputStream>(target);
    if (!out->IsOk()) {
        ui::ShowMessage(_("Can't create file:\n") + target);
        return false;
    }
    wxWindow* parent = quiet ? nullptr : wxGetApp().m_frame;
    wxCurlDownloadDialog dialog(UpdateServerAddress() + "tolvane_setup.exe", out.get(), _("Update Tolvane..."),
                                _("An Tolvane update is available!\nPlease click Start button to download and "
                                  "install it.\nWhat's New:") + notes,
                                nullptr, parent,
                                wxCURL_DLG_ELAPSED_TIME | wxCURL_DLG_ESTIMATED_TIME | wxCURL_DLG_REMAINING_TIME |
                                    wxCURL_DLG_SPEED | wxCURL_DLG_SIZE | wxCURL_DLG_CAN_START |
                                    wxCURL_DLG_CAN_PAUSE | wxCURL_DLG_CAN_ABORT | wxCURL_DLG_PROXY_SETTINGS |
                                    wxCURL_DLG_AUTO_CLOSE);
    if (!dialog.IsOk()) return false;
    LoadUpdaterProxy(*dialog.GetCurlSession());
    const wxCurlDialogReturnFlag result = dialog.RunModal();
    // Stored whatever the result, because the proxy can be edited in the dialog even when the
    // download is then aborted.
    SaveUpdaterProxy(*dialog.GetCurlSession());
    // Closes the file before the user is told that it is ready to install.
    out.reset();
    switch (result) {
    case wxCURL_DLG_SUCCESS:
        // A downloaded program is never started from here: the user installs it knowingly.
        ui::Ui().MessageBox(_("Download completed. The new version was saved as:\n") + target +
                                _("\nPlease install it from there after closing this program."),
                            _("Update Product"), wxOK | wxCENTRE, nullptr);
        return false;
    case wxCURL_DLG_USER_ABORTED:
        return false;
    case wxCURL_DLG_FAILED:
    default:
        ui::ShowMessage(_("Download not completed, please try again later or download from ") + kDownloadPage +
                        _(" manually."));
        return false;
    }
}

// Joinable, so its owner must wait for it and delete it. Version and proxy are copied in the
// constructor, on the starting thread, which leaves Entry with no settings to read.
class QuietCheckThread : public wxThread {
public:
    QuietCheckThread(const wxString& version, const wxCurlBase& proxy) : wxThread(wxTHREAD_JOINABLE), m_version(version) {
        m_proxy.CopyProxyFrom(proxy);
    }

protected:
    ExitCode Entry() override {
        UpdateQuery query = QueryUpdate(false, m_version, m_proxy, &g_stopQuietCheck);
        // A failed query is dropped silently. The stop flag is tested again because the program
        // may have begun to end after the reply arrived.
        if (query.received && !g_stopQuietCheck && wxTheApp) {
            const wxString version = m_version;
            // The lambda holds its own copies, since it may run after this thread object is
            // deleted.
            wxTheApp->CallAfter([query, version] { OfferUpdate(query, version, true); });
        }
        return nullptr;
    }

private:
    wxString m_version;
    wxCurlBase m_proxy;
};
}  // namespace

wxString UpdateServerAddress() {
    wxString address;
    // A variable that is set but empty counts as unset.
    if (!wxGetEnv("MORVATH_UPDATE_SERVER", &address) || address.empty()) address = kDefaultUpdateServer;
    if (!address.EndsWith("/")) address += "/";
    return address;
}

int VersionToNumber(const wxString& version) {
    const wxString a = version.BeforeFirst('.');
    const wxString rest1 = version.AfterFirst('.');
    const wxString b = rest1.BeforeFirst('.');
    const wxString rest2 = rest1.AfterFirst('.');
    wxString c = rest2, d = "0";
    if (rest2.Find('.') != wxNOT_FOUND) {
        c = rest2.BeforeFirst('.');
        d = rest2.AfterFirst('.');
    }
    return int(1000 * LeadingInteger(a) + 100 * LeadingInteger(b) + 10 * LeadingInteger(c) + LeadingInteger(d));
}

int CompareVersions(const wxString& a, const wxString& b) {
    // Empty parts are kept so later ones hold their place: "5..1" is read as 5, 0, 1.
    const wxArrayString pa = wxStringTokenize(a, ".", wxTOKEN_RET_EMPTY_ALL);
    const wxArrayString pb = wxStringTokenize(b, ".", wxTOKEN_RET_EMPTY_ALL);
    const size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        // A missing part counts as 0, which makes "5.1" equal to "5.1.0".
        const long x = i < pa.size() ? LeadingInteger(pa[i]) : 0;
        const long y = i < pb.size() ? LeadingInteger(pb[i]) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

wxString StripBetaEntries(const wxString& reply) {
    wxString text = reply;
    while (IsBetaLine(FirstLine(text))) {
        // Entries are separated by two blank lines. Each pass removes one entry, so the loop ends
        // at the first that isn't a beta.
        const size_t next = text.find("\n\n\n");
        if (next == wxString::npos) return wxEmptyString;
        text = text.Mid(next + 3);
    }
    return text;
}

wxString ChangeNotesSince(const wxString& reply, const wxString& version) {
    // The version must fill a line of its own. In "5.2\nfix\n\n\n5.1\nold" with version 5.1 the
    // match is at 9, and what stands before it is returned.
    const size_t at = reply.find("\n" + version + "\n");
    if (at != wxString::npos && at >= 1) return reply.Left(at);
    return reply;
}

wxString GetUpdateDownloadPath() {
    const wxString base = platform::AppDataFolder();
    // The base folder must already exist; only the program's folder beneath it is created.
    if (!wxFileName::DirExists(base)) {
        ui::ShowMessage(_("Folder not exists:\n") + base);
        return wxEmptyString;
    }
    if (!platform::EnsureProgramFolder()) {
        ui::ShowMessage(_("Can't create folder:\n") + platform::ProgramFolder());
        return wxEmptyString;
    }
    return wxFileName(platform::ProgramFolder(), "tolvane_setup.exe").GetFullPath();
}

void LoadUpdaterProxy(wxCurlBase& session) {
    ProgramSettings* config = wxGetApp().m_config;
    // Without settings the session keeps what it had.
    if (!config) return;
    session.SetProxyHost(config->Read("Options/Proxy Host", wxEmptyString));
    session.SetProxyUsername(config->Read("Options/Proxy User", wxEmptyString));
    session.SetProxyPassword(g_sessionProxyPassword);
    session.SetProxyPort(config->ReadLong("Options/Proxy Port", 0));
    session.UseProxy(config->ReadBool("Options/Use Proxy", false));
}

void SaveUpdaterProxy(const wxCurlBase& session) {
    // Taken before the settings are tested, so the password lasts for the session even when there
    // are none.
    g_sessionProxyPassword = session.GetProxyPassword();
    ProgramSettings* config = wxGetApp().m_config;
    if (!config) return;
    config->Write("Options/Use Proxy", session.IsUsingProxy());
    config->Write("Options/Proxy Host", session.GetProxyHost());
    config->Write("Options/Proxy User", session.GetProxyUsername());
    config->Write("Options/Proxy Port", session.GetProxyPort());
    // An older store may still hold a password: it never stays on disk.
    config->DeleteEntry("Options/Proxy Password", false);
    config->Flush();
}

bool UpdateChecker(bool includeBeta, const wxString& version, bool quiet) {
    wxCurlBase proxy;
    LoadUpdaterProxy(proxy);
    return OfferUpdate(QueryUpdate(includeBeta, version, proxy), version, quiet);
}

void StartQuietUpdateCheck() {
    if (g_quietCheck) return;
    wxCurlBase proxy;
    LoadUpdaterProxy(proxy);
    // Reset before the thread starts, as the flag is still set after an earlier stop.
    g_stopQuietCheck = false;
    g_quietCheck = new QuietCheckThread(ProgramVersion, proxy);
    if (g_quietCheck->Run() != wxTHREAD_NO_ERROR) {
        delete g_quietCheck;
        // Back to null, so that a later call can try again and StopQuietUpdateCheck won't wait for
        // a thread that never ran.
        g_quietCheck = nullptr;
    }
}

void StopQuietUpdateCheck() {
    if (!g_quietCheck) return;
    // Set before waiting; otherwise Wait could last until the query's time limits run out.
    g_stopQuietCheck = true;
    g_quietCheck->Wait();
    delete g_quietCheck;
    g_quietCheck = nullptr;
}

void EditUpdaterProxy(wxWindow* parent) {
    wxCurlBase session;
    LoadUpdaterProxy(session);
    wxCurlConnectionSettingsDialog dialog(_("Internet connection settings"), _("Internet connection settings"),
                                          parent);
    dialog.RunModal(&session);
    // Saved whatever the dialog returns; values left alone are written back as they were loaded.
    SaveUpdaterProxy(session);
}

wxString BuildAboutText() {
    return _("Tolvane for iPad iPhone") + " Linux Edition" + " V " + ProgramVersion + " [64 bit]";
}
