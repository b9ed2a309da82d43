#include "MorvathApp.h"

#include "FileViewers.h"
#include "MorvathFrame.h"
#include "backup/BackupInfo.h"
#include "controls/dialogs/ConflictDialogs.h"
#include "controls/QuitGate.h"
#include "controls/ToolkitUi.h"
#include "device/AppCache.h"
#include "device/ConnectedDevices.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "UpdateCheck.h"

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/utils.h>
#include <wx/wxsqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <csignal>

const wxString ProgramVersion = "5.6.3";
const wxString InstanceCheckerName = "Tolvane";

namespace {

// Where the support address comes from when the application-data folder is missing.
const char* const kSupportAddress = "support@ostrelsoft.com";

void InitCrypto() {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
}

}  // namespace

bool AnotherInstanceRunning(std::unique_ptr<wxSingleInstanceChecker>& checker,
                            const wxString& folder) {
    checker = std::make_unique<wxSingleInstanceChecker>();
    if (!checker->Create(InstanceCheckerName, folder)) return false;
    if (!checker->IsAnotherRunning()) return false;
    ui::Ui().MessageBox(_("Another program instance is already running, aborting."), "Message",
                        wxOK, nullptr);
    return true;
}

wxString CreateAppCache(const wxString& configFolder, bool createFile) {
    // A folder that can't be made is not reported; a database error is, below.
    wxLogNull quiet;
    wxString path = configFolder;
    if (!wxFileName::DirExists(configFolder)) return path;
    if (!path.EndsWith("/") && !path.EndsWith("\\")) path += PathSeparator;
    path += "OstrelSoft";
    if (!wxFileName::DirExists(path)) wxFileName::Mkdir(path, 0700);
    path += PathSeparator;
    path += "Morvath";
    if (!wxFileName::DirExists(path)) wxFileName::Mkdir(path, 0700);
    path += PathSeparator;
    path += "AppCache.db";
    if (wxFileName::Exists(path) || !createFile) return path;  // an existing file is left alone

    bool created = false;
    try {
        wxSQLite3Database db;
        db.Open(path, wxEmptyString, WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        created = true;
        bool hasTable = false;
        if (db.IsOpen()) {
            db.ExecuteUpdate(AppCacheTableSql);
            hasTable = db.TableExists("T_AppCache");
        }
        db.Close();
        if (!hasTable) wxRemoveFile(path);
    } catch (const wxSQLite3Exception& e) {
        // A half-made cache would be taken for a good one at the next start.
        if (created && wxFileName::FileExists(path)) wxRemoveFile(path);
        ui::Ui().MessageBox(wxString("Database error:\n") + e.GetMessage(), "Database Error",
                            wxOK | wxICON_ERROR, nullptr);
    }
    return path;
}

bool MorvathApp::Initialize(int& argc, wxChar** argv) {
    // The program draws nothing with OpenGL, but GTK on X11 loads the GL driver at start to pick
    // a visual (with Mesa some 50 MB and a good part of the start). It is told not to, and the
    // setting is taken back before any thread of ours runs, so programs opened from here don't
    // inherit it; a GDK_GL the user set is left alone.
    const bool glOurs = !wxGetEnv("GDK_GL", nullptr);
    if (glOurs) wxSetEnv("GDK_GL", "disable");
    const bool started = wxApp::Initialize(argc, argv);
    if (glOurs) wxUnsetEnv("GDK_GL");
    if (!started) return false;
    // The loading worker formats dates with it: it is made (from the locale the toolkit set)
    // before the worker starts and never changed afterwards.
    InitDateTimeFormat();
    StartReadingBackups();
    return true;
}

void MorvathApp::StartReadingBackups() {
    // The settings are only looked at: OnInit opens them for the run.
    const wxString path = ProgramSettings::DefaultPath();
    bool browseBackups = true;
    wxString configured;
    if (wxFileName::FileExists(path)) {
        wxLogNull quiet;
        ProgramSettings settings(path);
        settings.Read("Options/Browse Backups", &browseBackups, true);
        configured = settings.Read("Options/Temporary Folder", wxEmptyString);
    }
    if (!browseBackups) return;
    // A Manifest.db with a journal is read from a copy in the temporary folder. A run that was
    // killed left its copies (decrypted ones among them) behind: they go first.
    platform::RemoveStaleTempFolders(configured);
    m_tempFolder = m_privateTemp.Create(configured);
    if (!m_tempFolder.empty()) CBackupInfo::PreloadBackups();
}

bool MorvathApp::OnInit() {
    // A start that ends early leaves no worker reading.
    struct DropPreloadUnlessStarted {
        bool started = false;
        ~DropPreloadUnlessStarted() {
            if (!started) CBackupInfo::DropPreload();
        }
    } preload;
    if (!wxApp::OnInit()) return false;
    ui::InstallToolkitUi();

    // The lock lies in the program's folder, beside the settings it guards, not loose in the home
    // folder; where that folder can't be made, the toolkit's default serves and start-up ends below.
    const wxString lockFolder = platform::EnsureProgramFolder() ? platform::ProgramFolder() : wxString();
    if (AnotherInstanceRunning(m_instanceChecker, lockFolder)) return false;

    wxInitAllImageHandlers();
    // The store asks its file-exists and invalid-path questions through these dialogs.
    InstallConflictPrompts();
    InitCrypto();

    if (!platform::EnsureProgramFolder()) {
        ui::Ui().MessageBox(wxString("Can't get app data folder, please contact ") +
                                kSupportAddress,
                            "Message", wxOK, nullptr);
        return false;
    }
    m_settings = std::make_unique<ProgramSettings>(ProgramSettings::DefaultPath());
    m_config = m_settings.get();

    long checkUpdate = 0;
    m_config->Read("Options/Check Update", &checkUpdate, 0L);
    // The start-up check asks the server on a worker thread: a slow server never holds up the
    // start, and a download is offered once it answers. Nothing is ever installed from here.
    if (checkUpdate != 0) StartQuietUpdateCheck();

    // One private folder per run under the configured folder (the system's when it is unset
    // or gone); every temporary copy goes there and it is removed at exit.
    const wxString configured = m_config->Read("Options/Temporary Folder", wxEmptyString);
    if (m_tempFolder.empty()) {
        // A run that was killed left its copies (decrypted ones among them) behind: they go now.
        platform::RemoveStaleTempFolders(configured);
        m_tempFolder = m_privateTemp.Create(configured);
    }
    if (m_tempFolder.empty()) {
        ui::ShowMessage(_("Can't create a private temporary folder."));
        return false;
    }

    // The backups are read on a worker while the toolkit starts and the window is built (begun
    // in Initialize when it could be); the tree takes them when it is filled after showing.
    bool browseBackups = true;
    m_config->Read("Options/Browse Backups", &browseBackups, true);
    if (browseBackups) CBackupInfo::PreloadBackups();

    bool sqliteReady = true;
    try {
        wxSQLite3Database::InitializeSQLite();
    } catch (const wxSQLite3Exception& e) {
        // Told once; the program runs on without its app cache.
        ui::Ui().MessageBox(wxString("Database error:\n") + e.GetMessage(), "Database Error",
                            wxOK | wxICON_ERROR, nullptr);
        sqliteReady = false;
    }
    m_appCachePath = CreateAppCache(platform::AppDataFolder(), sqliteReady);

    // The apps seen before, with their icons: the device tree and the bookmarks show them.
    LoadAppCacheRows(m_appCachePath);
    CreateConnectedDevices();
    InstallFileViewers();

    // Ended from outside (logout, kill, Ctrl+C), the program quits as File > Quit does, so that
    // its views are saved and its private folder goes; open dialogs end as Cancel first.
    // The quit waits for the running handler (a yield, a busy indicator, a modal loop) to return.
    m_quitGate = std::make_unique<QuitGate>([this] { CloseAtRest(); });
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) SetSignalHandler(signal, &MorvathApp::QuitOnSignal);

    auto* frame = new MorvathFrame(nullptr);
    m_frame = frame;
    const wxString iconPath = platform::ImagePath("tolvane32.png");
    if (wxFileName::FileExists(iconPath)) frame->SetIcon(wxIcon(iconPath, wxBITMAP_TYPE_PNG));
    frame->Show();
    frame->InitAfterShow();
    preload.started = true;
    return true;
}

void MorvathApp::QuitOnSignal(int) {
    if (auto* app = dynamic_cast<MorvathApp*>(wxTheApp)) {
        if (app->m_quitGate) {
            app->m_quitGate->RequestQuit();
            return;
        }
    }
    ui::SetQuitting();
}

void MorvathApp::CloseAtRest() {
    if (m_frame)
        m_frame->Close(true);
    else
        ExitMainLoop();
}

void MorvathApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    // Idle time is the main loop at rest (or a yield's), not a handler of the user's.
    if (event.GetEventType() == wxEVT_IDLE) {
        wxApp::CallEventHandler(handler, functor, event);
        return;
    }
    const QuitGate::HandlerScope running;
    wxApp::CallEventHandler(handler, functor, event);
}

int MorvathApp::OnExit() {
    StopQuietUpdateCheck();
    CBackupInfo::DropPreload();
    m_frame = nullptr;
    m_quitGate.reset();
    m_instanceChecker.reset();
    m_config = nullptr;
    m_settings.reset();  // flushes
    m_privateTemp.Remove();
    m_tempFolder.clear();
    return wxApp::OnExit();
}
