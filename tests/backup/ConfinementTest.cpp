// Crafted backups whose stored files, two-digit folders and index files are links to a folder
// beside the backup: no read, write, rename or removal may reach that folder.

#include "backup/CopyFile.h"
#include "backup/DeviceDatabase.h"
#include "backup/Domains.h"
#include "backup/Extraction.h"
#include "backup/StoredFiles.h"
#include "tests/backup/StoreEdits.h"
#include "tests/support/BackupFixture.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using namespace store_edits;

namespace {

// The entry under test, as domain, slash and relative path. SetUp passes the same two parts
// separately to StoredFilePath, so the two must be changed together.
const wxString kNotes = "HomeDomain/Library/Notes/readme.txt";
// Differs from what the tests write themselves, so a changed or replaced neighbour file shows up
// in the comparison.
const char kSecret[] = "the neighbour's own file";

// Uses lstat because stat would follow the link and describe its target. A path that doesn't exist
// gives false, which the removal test relies on.
bool IsLink(const wxString& path) {
    struct stat status;
    return ::lstat(path.fn_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool Contains(const std::vector<wxString>& texts, const wxString& part) {
    for (const wxString& text : texts)
        if (text.Contains(part)) return true;
    return false;
}

// The part of the damage message that stays the same whichever file it names.
const wxString kDamaged = "is a link or not a regular file";

// FileLink replaces the stored file itself by a link; FolderLink leaves the file name alone and
// replaces the folder above it, so the link is met earlier in the path.
enum class Hostile { FileLink, FolderLink };

struct LinkCase {
    const char* name;
    BackupLayout layout;
    Hostile hostile;
    bool encrypted = false;
};

// SetUp builds a valid backup, turns one stored file or its folder into a link that leads outside,
// and records the outside folder. The tests then work on the backup and compare that record again.
class StoredFileLinks : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        // Both folders are in one temporary directory, so the rename below stays within a file
        // system and everything is removed together.
        folder = dir / "backup";
        outside = dir / "outside";
        BackupFixtureSpec spec = SampleSpec(GetParam().layout);
        if (GetParam().encrypted) spec.password = "pw";
        ASSERT_TRUE(WriteBackupFixture(folder, spec));
        ASSERT_TRUE(WriteBytes(outside + "/secret", kSecret));
        // Worked out before the damage is done, and checked on disk, so that the link really takes
        // the place of the file that kNotes refers to.
        stored = StoredFilePath(folder, GetParam().layout, "HomeDomain", "Library/Notes/readme.txt");
        ASSERT_TRUE(wxFileName::FileExists(stored)) << stored;
        if (GetParam().hostile == Hostile::FileLink) {
            ASSERT_TRUE(MakeLink(outside + "/secret", stored));
        } else {
            // The two-digit folder moves beside the backup, a link in its place.
            const wxString sub = wxFileName(stored).GetPath();
            // For a path without a trailing separator wxFileName takes the last part as the file
            // name, so GetFullName gives the two-digit folder's own name.
            const wxString moved = outside + "/" + wxFileName(sub).GetFullName();
            ASSERT_EQ(::rename(sub.fn_str(), moved.fn_str()), 0);
            // The moved file keeps its name but gets the neighbour's text, so a read that follows
            // the folder link would find a file there and return that text.
            ASSERT_TRUE(WriteBytes(moved + "/" + wxFileName(stored).GetFullName(), kSecret));
            ASSERT_TRUE(MakeLink(moved, sub));
        }
        ASSERT_TRUE(WriteBytes(dir / "edited.txt", "written by the user"));
        // Taken last, since the steps above change the outside folder themselves.
        before = TreeSnapshot(outside);
    }

    TempDir dir;
    wxString folder, outside, stored;
    std::map<std::string, std::string> before;
};

TEST_P(StoredFileLinks, ReadsNeverReachTheLinkTarget) {
    RecordingUi ui;
    // The right password is at hand, so in the encrypted case an empty result comes from the link
    // and not from a lack of a key.
    ui.passwords.push_back(wxString("pw"));
    auto backup = Load(folder);
    const CBackupFileInfo& entry = Get(*backup, kNotes);

    // Both ways of extracting answer a refused file with an empty path.
    EXPECT_EQ(ExtractBackupFile(entry.DataPath(), kNotes, backup.get()), "");
    EXPECT_EQ(ExtractBackupDatabase(entry.DataPath(), kNotes, backup.get()), "");
    // No password is asked for a file that isn't there to decrypt.
    EXPECT_TRUE(ui.passwordPrompts.empty());

    ui.answers = {wxOK, wxNO};  // the report, then No to the retry: the file is skipped
    // Starts with the other value, so that Skipped can only come from the call.
    ExportOutcome outcome = ExportOutcome::Exported;
    const wxString target = dir / "exported.txt";
    // A skipped file doesn't count as a failed export: the result is true, and the outcome tells
    // the difference.
    EXPECT_TRUE(ExportBackupFile(*backup, uint64_t(backup->FindEntry(kNotes)), target, nullptr, 0, 0, true, &outcome));
    EXPECT_EQ(outcome, ExportOutcome::Skipped);
    EXPECT_FALSE(wxFileName::Exists(target));

    EXPECT_TRUE(Contains(ui.Texts(), kDamaged));
    EXPECT_EQ(TreeSnapshot(outside), before);
}

// Encrypted backups take no writes at all.
class StoredFileLinkWrites : public StoredFileLinks {};

TEST_P(StoredFileLinkWrites, WritesAndRemovalsStayInTheBackup) {
    RecordingUi ui;
    auto backup = Load(folder);
    // Copied now because the entry may no longer be there after the removal below.
    const wxString storedPath = Get(*backup, kNotes).DataPath();

    EXPECT_FALSE(UpdateBackupFile(*backup, dir / "edited.txt", storedPath, kNotes));
    EXPECT_TRUE(Contains(ui.Texts(), kDamaged));
    EXPECT_EQ(TreeSnapshot(outside), before);

    if (GetParam().layout != BackupLayout::PerFile) {
        // The entry already exists, so the import asks about the conflict. Answering Yes makes
        // sure that the refusal comes from the link and not from the user.
        ui.conflictAnswers.push_back({ui::ConflictYes});
        EXPECT_FALSE(backup->ImportFile(dir / "edited.txt", kNotes));
        EXPECT_EQ(TreeSnapshot(outside), before);
    }

    NoProgress progress;
    // Marking comes first; RemoveMarkedFiles then works on the marked entries.
    backup->MarkFilesForRemoval(kNotes);
    int32_t folders = 0, files = 0;
    uint64_t bytes = 0;
    // The removal succeeds even though the stored file is out of bounds: the entry can go while
    // the file behind the link stays.
    EXPECT_TRUE(backup->RemoveMarkedFiles(&folders, &files, &bytes, &progress));
    EXPECT_EQ(TreeSnapshot(outside), before);
    // A stored file that is a link goes itself.
    if (GetParam().hostile == Hostile::FileLink) {
        // Removing a link takes away the link and leaves its target, as the comparison above has
        // shown.
        EXPECT_FALSE(IsLink(storedPath));
    }
}

// The folder case exists for ManifestDb alone, the layout that sorts its stored files into
// two-digit folders.
const LinkCase kPlainCases[] = {{"ManifestDbFile", BackupLayout::ManifestDb, Hostile::FileLink},
                                {"ManifestDbFolder", BackupLayout::ManifestDb, Hostile::FolderLink},
                                {"MbdbFile", BackupLayout::Mbdb, Hostile::FileLink},
                                {"PerFileData", BackupLayout::PerFile, Hostile::FileLink}};
std::string CaseName(const testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Layouts, StoredFileLinks,
                         testing::Values(kPlainCases[0], kPlainCases[1], kPlainCases[2], kPlainCases[3],
                                         LinkCase{"MbdbEncrypted", BackupLayout::Mbdb, Hostile::FileLink, true}),
                         CaseName);
// The derived class gives the write test its own list, without the encrypted case that the read
// test has in addition.
INSTANTIATE_TEST_SUITE_P(Layouts, StoredFileLinkWrites, testing::ValuesIn(kPlainCases), CaseName);

TEST(StoredFileLinks, ImportIntoALinkedTwoDigitFolderIsRefused) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = dir / "backup", outside = dir / "outside";
    ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(BackupLayout::ManifestDb)));
    const wxString id = BackupFileId("HomeDomain", "Library/Notes/new.txt");
    // A new file is stored in the folder named by the first two characters of its id, so that is
    // the folder to replace by a link.
    const wxString sub = folder + "/" + id.Left(2);
    // The full flag also creates the outside folder itself, which doesn't exist yet.
    wxFileName::Mkdir(outside + "/" + id.Left(2), 0755, wxPATH_MKDIR_FULL);
    // The file that a ".bak" clean-up or the new file itself would hit.
    ASSERT_TRUE(WriteBytes(outside + "/" + id.Left(2) + "/" + id + ".bak", kSecret));
    if (wxFileName::DirExists(sub)) {
        // Whether the sample already has this folder depends on the ids of its files. If so, it is
        // moved aside to free its name for the link.
        ASSERT_EQ(::rename(sub.fn_str(), (sub + ".real").fn_str()), 0);
    }
    ASSERT_TRUE(MakeLink(outside + "/" + id.Left(2), sub));
    ASSERT_TRUE(WriteBytes(dir / "new.txt", "new"));
    const auto before = TreeSnapshot(outside);

    auto backup = Load(folder);
    EXPECT_FALSE(backup->ImportFile(dir / "new.txt", "HomeDomain/Library/Notes/new.txt"));
    EXPECT_EQ(TreeSnapshot(outside), before);
}

// The index and property lists of a backup, each a link to a copy beside the backup.
struct IndexLinkCase {
    BackupLayout layout;
    const char* name;
};

class IndexFileLinks : public testing::TestWithParam<IndexLinkCase> {};

TEST_P(IndexFileLinks, LoadRefusesTheBackup) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = dir / "backup", outside = dir / "outside";
    ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(GetParam().layout)));
    wxFileName::Mkdir(outside, 0755, wxPATH_MKDIR_FULL);
    const wxString name = GetParam().name;
    // The file is moved unchanged and would be valid if read through the link, so the link is the
    // one reason left for a refusal.
    ASSERT_EQ(::rename((folder + "/" + name).fn_str(), (outside + "/" + name).fn_str()), 0);
    ASSERT_TRUE(MakeLink(outside + "/" + name, folder + "/" + name));
    const auto before = TreeSnapshot(outside);

    NoProgress progress;
    CBackupDeviceInfo backup;
    backup.m_folder = folder;
    backup.m_progressDialog = &progress;
    EXPECT_FALSE(backup.LoadBackupInfo());
    EXPECT_TRUE(backup.m_errorText.Contains(kDamaged)) << backup.m_errorText;
    // The reason has to name the file, since any of the five could be the link.
    EXPECT_TRUE(backup.m_errorText.Contains(name)) << backup.m_errorText;
    EXPECT_EQ(TreeSnapshot(outside), before);
}

INSTANTIATE_TEST_SUITE_P(Names, IndexFileLinks,
                         testing::Values(IndexLinkCase{BackupLayout::ManifestDb, "Manifest.db"},
                                         IndexLinkCase{BackupLayout::Mbdb, "Manifest.mbdb"},
                                         IndexLinkCase{BackupLayout::Mbdb, "Info.plist"},
                                         IndexLinkCase{BackupLayout::Mbdb, "Status.plist"},
                                         IndexLinkCase{BackupLayout::ManifestDb, "Manifest.plist"}),
                         [](const testing::TestParamInfo<IndexLinkCase>& info) {
                             wxString name = info.param.name;
                             // A dot is not allowed in a test name, so "Manifest.db" becomes
                             // "Manifestdb".
                             name.Replace(".", "");
                             return name.ToStdString();
                         });

TEST(IndexFileLinks, EditsNeverOpenALinkedManifestDatabase) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = dir / "backup", outside = dir / "outside";
    ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(BackupLayout::ManifestDb)));
    // Loaded while the index is still a regular file. The edits below therefore have to check it
    // again and can't rely on what the load found.
    auto backup = Load(folder);
    // After loading, the index becomes a link to a database beside the backup.
    wxFileName::Mkdir(outside, 0755, wxPATH_MKDIR_FULL);
    ASSERT_EQ(::rename((folder + "/Manifest.db").fn_str(), (outside + "/Manifest.db").fn_str()), 0);
    ASSERT_TRUE(MakeLink(outside + "/Manifest.db", folder + "/Manifest.db"));
    const auto before = TreeSnapshot(outside);

    NoProgress progress;
    backup->MarkFilesForRemoval(kNotes);
    int32_t folders = 0, files = 0;
    uint64_t bytes = 0;
    EXPECT_FALSE(backup->RemoveMarkedFiles(&folders, &files, &bytes, &progress));
    // The write-back of a stored file then can't update its record.
    ASSERT_TRUE(WriteBytes(dir / "edited.txt", "written by the user"));
    // The stored file is a regular one inside the backup, so its new contents are written and the
    // result is true. The index alone is out of reach, which is reported by a message.
    EXPECT_TRUE(UpdateBackupFile(*backup, dir / "edited.txt", Get(*backup, kNotes).DataPath(), kNotes));
    EXPECT_TRUE(Contains(ui.Texts(), "Cannot open manifest database file for writing."));
    EXPECT_EQ(TreeSnapshot(outside), before);
}

TEST(IndexFileLinks, ALinkedWriteAheadLogIsRefused) {
    RecordingUi ui;
    TempDir dir;
    const wxString folder = dir / "backup", outside = dir / "outside";
    ASSERT_TRUE(WriteBackupFixture(folder, SampleSpec(BackupLayout::ManifestDb)));
    ASSERT_TRUE(WriteBytes(outside + "/log", kSecret));
    // SQLite finds its write-ahead log by adding "-wal" to the database's name, so a link there
    // would be opened along with the database. Manifest.db itself is a regular file here, which
    // leaves the log as the cause of the refusal.
    ASSERT_TRUE(MakeLink(outside + "/log", folder + "/Manifest.db-wal"));
    CBackupDeviceInfo backup;
    NoProgress progress;
    backup.m_folder = folder;
    backup.m_progressDialog = &progress;
    EXPECT_FALSE(backup.LoadBackupInfo());
    EXPECT_TRUE(backup.m_errorText.Contains(kDamaged)) << backup.m_errorText;
    EXPECT_EQ(ReadBytes(outside + "/log"), kSecret);
}

}  // namespace

namespace {

// A pipe where a stored file should be is damage, not a file the device left out; it is never
// opened (an open of a pipe waits for a writer).
TEST(StoredFileKinds, APipeWhereAStoredFileShouldBeIsReportedAsDamaged) {
    for (BackupLayout layout : {BackupLayout::ManifestDb, BackupLayout::PerFile}) {
        RecordingUi ui;
        TempDir dir;
        ASSERT_TRUE(WriteBackupFixture(dir.Path(), SampleSpec(layout)));
        auto backup = Load(dir.Path());
        const wxString stored = Get(*backup, kNotes).DataPath();
        // The name has to be free first, as mkfifo fails on an existing one. The backup is loaded
        // before that, so its entry still describes an ordinary file.
        ASSERT_EQ(0, ::unlink(stored.fn_str()));
        ASSERT_EQ(0, ::mkfifo(stored.fn_str(), 0600));

        EXPECT_EQ(ExtractBackupFile(stored, kNotes, backup.get()), "");
        ui.answers = {wxOK, wxNO};  // the report, then No to the retry
        ExportOutcome outcome = ExportOutcome::Exported;
        EXPECT_TRUE(ExportBackupFile(*backup, uint64_t(backup->FindEntry(kNotes)), dir / "out.txt", nullptr, 0, 0, true,
                                     &outcome));
        EXPECT_EQ(outcome, ExportOutcome::Skipped);
        const std::vector<wxString> texts = ui.Texts();
        // Guards the two lookups below. The first text comes from the extraction, the second from
        // the export, and both must give the same reason for the same path.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], DamagedBackupFileText(stored));
        EXPECT_EQ(texts[1], DamagedBackupFileText(stored));
        // That wording is for a file that is absent; here something does exist at the path.
        EXPECT_FALSE(Contains(texts, "is not in the backup"));
    }
}

}  // namespace
