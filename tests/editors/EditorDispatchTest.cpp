/*
 * Checks how CEditorBase picks a viewer for a file and how an edited backup file finds its way
 * back. For a backup file the editor works on a temporary copy, and the copy's bytes are compared
 * with the stored ones once the editor returns. A real change replaces the stored file and updates
 * its size and digest in the backup's index. The tests replace the global editor services with
 * recorders, whose edit callback plays the user. Backups come from a sample written to a temporary
 * folder.
 */
#include "editors/EditorBase.h"

#include "backup/BackupRecords.h"
#include "backup/Digest.h"
#include "platform/AppServices.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/BackupIndexFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>

using namespace testing_support;

namespace {

// The key of a sample entry, with the domain and the path joined by a slash, as FindEntry() takes
// it.
const wxString kNote = "HomeDomain/Library/Notes/readme.txt";

// Records which viewer or editor the dispatcher chose; the text editor runs `edit` on the file.
class RecordedServices {
public:
    // Starts from a copy of the current services, so those not replaced below stay as they were.
    // The new ones hold a pointer to this object, which is why the destructor has to put the old
    // set back.
    RecordedServices() : m_saved(CurrentEditorServices()) {
        EditorServices services = m_saved;
        // Makes a recorder for the services that return nothing. The label is fixed when the
        // recorder is made, the path and name come with each call.
        auto record = [this](const char* what) {
            return [this, what](wxWindow*, const wxString& path, const wxString& name) {
                calls.push_back(wxString(what) + ":" + name);
                paths.push_back(path);
            };
        };
        services.plistEditor = record("plist");
        services.hexEditor = record("hex");
        services.textEditor = [this](wxWindow*, const wxString& path, const wxString& name) {
            calls.push_back("text:" + name);
            paths.push_back(path);
            // Runs while the dispatcher waits for the editor, so whatever it writes to the path
            // counts as the user's saved work. Without a callback the editor closes with no
            // change.
            if (edit) edit(path);
        };
        services.imageViewer = [this](wxWindow*, const wxString&, const wxString& name) {
            calls.push_back("image:" + name);
            // False plays an image that can't be decoded, which sends the dispatcher on to the hex
            // editor.
            return imageLoads;
        };
        services.databaseViewer = [this](wxWindow*, const wxString&, const wxString& name) {
            calls.push_back("database:" + name);
            return databaseOpens;
        };
        services.associatedProgram = [this](const wxString& path) {
            calls.push_back("program");
            paths.push_back(path);
            return programStarts;
        };
        SetEditorServices(services);
    }
    ~RecordedServices() { SetEditorServices(m_saved); }

    std::vector<wxString> calls;
    std::vector<wxString> paths;
    std::function<void(const wxString&)> edit;
    bool imageLoads = true;
    bool databaseOpens = true;
    bool programStarts = true;

private:
    EditorServices m_saved;
};

// Never cancels, so loading a backup runs to its end.
class NoProgress : public ui::ProgressReporter {
public:
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool WasCancelled() const override { return false; }
    int GetRange() const override { return 100; }
};

std::unique_ptr<CBackupDeviceInfo> LoadSample(const wxString& folder, BackupLayout layout) {
    // Static because the backup keeps a plain pointer to it while loading. The pointer is cleared
    // before the backup is handed out, so later work shows no progress.
    static NoProgress progress;
    EXPECT_TRUE(WriteBackupFixture(folder, SampleSpec(layout)));
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_folder = folder;
    backup->m_progressDialog = &progress;
    EXPECT_TRUE(backup->LoadBackupInfo()) << backup->m_errorText;
    backup->m_progressDialog = nullptr;
    return backup;
}

const CBackupFileInfo& Entry(const CBackupDeviceInfo& backup, const wxString& key) {
    const int64_t i = backup.FindEntry(key);
    EXPECT_GE(i, 0) << key;
    // EXPECT_GE doesn't stop the test, so a missing key falls back to entry 0. Otherwise -1 would
    // become a huge index.
    return *backup.m_files[size_t(i < 0 ? 0 : i)];
}

size_t FilesIn(const wxString& folder) {
    // Without wxDIR_DIRS the search doesn't go into subfolders, so only files directly in the
    // folder are counted.
    wxArrayString files;
    return wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
}

TEST(EditorDispatch, ModesAndTypesPickTheViewer) {
    RecordingUi ui;
    TempDir dir;
    const wxString plist = dir / "a.bin", text = dir / "notes", other = dir / "blob";
    ASSERT_TRUE(WriteBytes(plist, "bplist00 and more bytes"));
    ASSERT_TRUE(WriteBytes(text, "plain words\n"));
    ASSERT_TRUE(WriteBytes(other, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
    struct Case {
        wxString path, name;
        EditorOpenMode mode;
        bool imageLoads, programStarts;
        std::vector<wxString> calls;
        bool deleteTemp;
    };
    // The name leads the choice and the content settles what the name leaves open: "notes" has no
    // extension and opens as text, while text called photo.jpg goes to the image viewer first and
    // then to hex. An unknown blob goes to the associated program, with hex as the fallback,
    // except in built-in mode, which skips the program. Only a program that did start leaves
    // deleteTemp false, since it may still be using the file.
    const Case cases[] = {
        {plist, "Info.PLIST", EditorOpenAutomatic, true, true, {"plist:Info.PLIST"}, true},
        {text, "notes", EditorOpenAutomatic, true, true, {"text:notes"}, true},
        {text, "photo.jpg", EditorOpenBuiltIn, false, true, {"image:photo.jpg", "hex:photo.jpg"}, true},
        {other, "blob", EditorOpenAutomatic, true, true, {"program"}, false},
        {other, "blob", EditorOpenAutomatic, true, false, {"program", "hex:blob"}, true},
        {other, "blob", EditorOpenBuiltIn, true, true, {"hex:blob"}, true},
        {text, "notes.txt", EditorOpenSystem, true, true, {"program"}, false},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the calls of one don't run into the next.
        RecordedServices services;
        services.imageLoads = c.imageLoads;
        services.programStarts = c.programStarts;
        CEditorBase editor;
        EXPECT_TRUE(editor.OpenFile(c.path, c.name, nullptr, c.mode));
        EXPECT_EQ(c.calls, services.calls) << c.name << " mode " << c.mode;
        EXPECT_EQ(c.deleteTemp, editor.m_deleteTemp) << c.name;
    }
    // A local file is no copy: the associated program gets it without a word.
    EXPECT_TRUE(ui.messages.empty());
    RecordedServices none;
    // In automatic mode a missing program falls back to hex in silence. Here the user asked for
    // the program, so its absence is reported.
    none.programStarts = false;
    CEditorBase editor;
    editor.OpenFile(text, "notes.txt", nullptr, EditorOpenSystem);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_TRUE(ui.messages[0].text.StartsWith("This file does not have a program associated with it"));
}

TEST(EditorDispatch, AnEditedCopyIsWrittenBackWithItsRecord) {
    RecordingUi ui;
    TempDir dir;
    auto backup = LoadSample(dir.Path(), BackupLayout::Mbdb);
    const CBackupFileInfo& note = Entry(*backup, kNote);
    const wxString stored = note.DataPath();
    // Every other record as it was.
    std::vector<std::string> others;
    // The digests are copied as strings before the edit, because the records themselves may change
    // during it.
    for (const auto& record : backup->m_mbdb.m_records)
        if (record->FileId() != note.FileId()) others.push_back(std::string(record->Digest()));

    RecordedServices services;
    const std::string edited = "Plumber called.\n";
    // The path is that of the temporary copy. The stored file must change only through the
    // write-back.
    services.edit = [&](const wxString& path) { WriteBytes(path, edited); };
    const size_t before = FilesIn(wxGetApp().m_tempFolder);
    uint64_t newSize = 0;
    CEditorBase editor;
    ASSERT_TRUE(editor.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenAutomatic, backup.get(), &newSize));
    // Any box here means that something went wrong, so its text goes into the test's output.
    for (const auto& m : ui.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    EXPECT_EQ(edited.size(), newSize);
    EXPECT_EQ(edited, ReadBytes(stored));
    // The entry looked up before the edit shows the new size of 16 bytes, so the loaded index was
    // updated along with the file.
    EXPECT_EQ(edited.size(), note.Size());
    // The record's digest must be the SHA-1 of the new content, or the index would no longer match
    // the file.
    EXPECT_EQ(Sha1Bytes(edited), std::string(backup->m_mbdb.m_records[note.RecordIndex()]->Digest()));
    std::vector<std::string> othersAfter;
    for (const auto& record : backup->m_mbdb.m_records)
        if (record->FileId() != note.FileId()) othersAfter.push_back(std::string(record->Digest()));
    EXPECT_EQ(others, othersAfter);
    // The private copy went with the edit.
    ASSERT_EQ(1u, services.paths.size());
    EXPECT_FALSE(wxFileExists(services.paths[0]));
    // The same count as before the edit: no other temporary file was left behind either.
    EXPECT_EQ(before, FilesIn(wxGetApp().m_tempFolder));
}

TEST(EditorDispatch, OnlyChangedBytesCountAsAnEdit) {
    RecordingUi ui;
    TempDir dir;
    auto backup = LoadSample(dir.Path(), BackupLayout::ManifestDb);
    const wxString stored = Entry(*backup, kNote).DataPath();
    const std::string original = ReadBytes(stored);
    RecordedServices services;
    struct Case {
        const char* name;
        std::function<void(const wxString&)> edit;
        bool changed;
    };
    // The order matters: the last case alters the stored file, and the two before it expect to
    // find the original bytes there.
    const Case cases[] = {
        {"closed without saving", nullptr, false},
        {"saved the same bytes", [&](const wxString& path) { WriteBytes(path, original); }, false},
        // Same size, same second and nanosecond as before: still a change of the bytes.
        {"changed within the clock's step",
         [&](const wxString& path) {
             struct stat info {};
             ::stat(path.fn_str(), &info);
             std::string same = original;
             // Flips one bit of the first byte, which changes the content and keeps the length.
             same[0] = char(same[0] ^ 0x20);
             WriteBytes(path, same);
             // Access time first, then modification time, the order utimensat() expects. With both
             // put back, a check by size and time would miss this edit.
             const struct timespec times[2] = {info.st_atim, info.st_mtim};
             ::utimensat(AT_FDCWD, path.fn_str(), times, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        services.edit = c.edit;
        CEditorBase editor;
        // The return value and the stored bytes must agree: true just where the file really
        // changed.
        EXPECT_EQ(c.changed, editor.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenAutomatic, backup.get(), nullptr))
            << c.name;
        EXPECT_EQ(c.changed, ReadBytes(stored) != original) << c.name;
    }
}

TEST(EditorDispatch, AFailedWriteBackLeavesTheStoredFileWhole) {
    RecordingUi ui;
    TempDir dir;
    auto backup = LoadSample(dir.Path(), BackupLayout::Mbdb);
    const CBackupFileInfo& note = Entry(*backup, kNote);
    const wxString stored = note.DataPath();
    const std::string original = ReadBytes(stored);
    // A copy of the digest from before the edit, to show later that the record was left alone too.
    const std::string digest(backup->m_mbdb.m_records[note.RecordIndex()]->Digest());
    RecordedServices services;
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The disk "fills" once the edit is made: the write-back can't finish.
    services.edit = [&](const wxString& path) {
        // Written before the limit drops, so the copy is complete at 300,000 bytes. The write-back
        // then runs into the limit at 100,000.
        WriteBytes(path, std::string(300000, 'x'));
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards.
        small.rlim_cur = 100000;
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the editor can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    CEditorBase editor;
    // The result is kept and checked later, so that the limit and the signal handler are back in
    // place before any check can end the test.
    const bool written = editor.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenAutomatic, backup.get(), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(original, ReadBytes(stored));
    EXPECT_EQ(original.size(), note.Size());
    EXPECT_EQ(digest, std::string(backup->m_mbdb.m_records[note.RecordIndex()]->Digest()));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ("Can't write to backup file, please try run this program as administrator.", ui.messages.back().text);
    // Nothing half-written is left beside the stored file.
    wxArrayString beside;
    // The pattern is the stored name with anything after it, so a leftover with an added suffix
    // would make the count 2.
    EXPECT_EQ(1u, wxDir::GetAllFiles(wxFileName(stored).GetPath(), &beside, wxFileName(stored).GetFullName() + "*"));
}

TEST(EditorDispatch, AnEncryptedBackupsFileIsReadOnly) {
    RecordingUi ui;
    TempDir dir;
    auto backup = LoadSample(dir.Path(), BackupLayout::Mbdb);
    const wxString stored = Entry(*backup, kNote).DataPath();
    const std::string original = ReadBytes(stored);
    RecordedServices services;
    // The copy is made as of a plain backup; the refusal is what is looked at.
    services.edit = [&](const wxString& path) {
        // Set during the edit, after the copy was made and before the write-back looks at it.
        backup->m_encrypted = true;
        WriteBytes(path, "changed");
    };
    CEditorBase editor;
    EXPECT_FALSE(editor.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenAutomatic, backup.get(), nullptr));
    EXPECT_EQ(original, ReadBytes(stored));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Can't modify an encrypted backup, please make a new backup without password protect.",
              ui.messages[0].text);
    // Opened and closed without a change: nothing to say.
    backup->m_encrypted = false;
    services.edit = [&](const wxString&) { backup->m_encrypted = true; };
    CEditorBase again;
    // The flag is set again, but the bytes are the same, so the comparison ends the matter before
    // the refusal. The count stays at the one box from before.
    EXPECT_FALSE(again.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenAutomatic, backup.get(), nullptr));
    EXPECT_EQ(1u, ui.messages.size());
}

TEST(EditorDispatch, TheAssociatedProgramGetsACopyAndTheUserIsTold) {
    RecordingUi ui;
    TempDir dir;
    auto backup = LoadSample(dir.Path(), BackupLayout::Mbdb);
    const wxString stored = Entry(*backup, kNote).DataPath();
    RecordedServices services;
    CEditorBase editor;
    // False although the program started: nothing is written back in this mode, so the backup
    // hasn't changed.
    EXPECT_FALSE(editor.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenSystem, backup.get(), nullptr));
    ASSERT_EQ(1u, services.paths.size());
    // The program goes on using its copy: it stays.
    EXPECT_TRUE(wxFileExists(services.paths[0]));
    EXPECT_NE(stored, services.paths[0]);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_NE(wxNOT_FOUND, ui.messages[0].text.Find("not written back"));
    // The editor leaves this copy in place, so the test has to remove it.
    wxRemoveFile(services.paths[0]);

    // With no program for it, that one box is all the user hears.
    ui.messages.clear();
    services.programStarts = false;
    CEditorBase another;
    // No program started, so the notice about changes not being written back would make no sense
    // and must not appear.
    another.EditBackupFile(stored, kNote, nullptr, 0, EditorOpenSystem, backup.get(), nullptr);
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_TRUE(ui.messages[0].text.StartsWith("This file does not have a program associated with it"))
        << ui.messages[0].text;
}

TEST(EditorDispatch, DeviceFilesNeedAConnectedDevice) {
    RecordingUi ui;
    CEditorBase editor;
    // With no device passed in, the call must end with the message before it tries to fetch the
    // file.
    EXPECT_FALSE(editor.EditDeviceFile("/DCIM/100APPLE/IMG_0001.JPG", nullptr, 0, EditorOpenAutomatic, nullptr, nullptr));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("No device connected.", ui.messages[0].text);
}

}  // namespace
