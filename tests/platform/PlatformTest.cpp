#include "platform/AppServices.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/Paths.h"
#include "platform/ProgramSettings.h"
#include "platform/ShellOpen.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::MakeLink;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::TreeSnapshot;
using testing_support::WriteBytes;

namespace {
// Returns only the nine permission bits and follows links. A path that can't be read gives -1,
// which equals no real mode, so a missing file fails the comparison.
int ModeOf(const wxString& path) {
    struct stat st;
    return ::stat(path.fn_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Points HOME and XDG_CONFIG_HOME at a test folder for one test.
class EnvScope {
public:
    // Both old values are saved before either variable is changed. An empty xdg removes the
    // variable instead of setting it to an empty text, which is how a test reaches the fallback
    // below HOME.
    EnvScope(const wxString& home, const wxString& xdg) {
        wxGetEnv("HOME", &m_home);
        // Whether the variable existed is kept apart from its value, because an unset variable and
        // an empty one would both leave m_xdg empty.
        m_hadXdg = wxGetEnv("XDG_CONFIG_HOME", &m_xdg);
        wxSetEnv("HOME", home);
        if (xdg.empty())
            wxUnsetEnv("XDG_CONFIG_HOME");
        else
            wxSetEnv("XDG_CONFIG_HOME", xdg);
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
    ~EnvScope() {
        wxSetEnv("HOME", m_home);
        if (m_hadXdg)
            wxSetEnv("XDG_CONFIG_HOME", m_xdg);
        else
            wxUnsetEnv("XDG_CONFIG_HOME");
    }

private:
    wxString m_home, m_xdg;
    bool m_hadXdg;
};
}  // namespace

TEST(Paths, FoldersFollowHomeAndXdg) {
    TempDir dir;
    {
        // The block ends this scope before the next one begins, so the second EnvScope again saves
        // the process's own values.
        EnvScope env(dir.Path(), "");
        EXPECT_EQ(platform::AppDataFolder(), dir / ".config");
        EXPECT_EQ(platform::ProgramFolder(), dir / ".config/OstrelSoft/Morvath");
    }
    // With XDG_CONFIG_HOME set, its folder takes the place of HOME's .config, though HOME is still
    // set.
    EnvScope env(dir.Path(), dir / "xdg");
    EXPECT_EQ(platform::ProgramFolder(), dir / "xdg/OstrelSoft/Morvath");
    ASSERT_TRUE(platform::EnsureProgramFolder());
    EXPECT_EQ(ModeOf(platform::ProgramFolder()), 0700);
}

TEST(Paths, BackupRootPrefersTheProfileFolderWhenItExists) {
    TempDir dir;
    EnvScope env(dir.Path(), dir / "xdg");
    // No profile folder exists below HOME yet, so the answer lies in the configuration folder.
    // After the Mkdir the same call gives the other path, so the choice has to be made anew on
    // each call and not remembered. Both answers end in a slash.
    EXPECT_EQ(platform::BackupRootFolder(), dir / "xdg/Apple Computer/MobileSync/Backup/");
    ASSERT_TRUE(wxFileName::Mkdir(dir / "Apple/MobileSync/Backup", 0755, wxPATH_MKDIR_FULL));
    EXPECT_EQ(platform::BackupRootFolder(), dir / "Apple/MobileSync/Backup/");
}

TEST(Paths, ImageFolderLiesBesideTheExecutable) {
    const wxString folder = platform::ImageFolder();
    EXPECT_TRUE(folder.EndsWith("/Tolvane.app/Contents/Resources/images/")) << folder;
    // This needs the test executable to sit in a bundle layout that holds the images, not just a
    // correctly built path.
    EXPECT_TRUE(wxFileName::FileExists(platform::ImagePath("Check.bmp")));
}

TEST(ProgramSettings, ValuesRoundTripThroughItsOwnFile) {
    TempDir dir;
    const wxString path = dir / "settings.ini";
    {
        // The block destroys the writing object before the file is examined, so the second object
        // can only get its values from disk.
        ProgramSettings settings(path);
        settings.Write("Options/Show Statusbar", true);
        settings.Write("Options/Restore Copy", 0L);
        settings.Write("Options/Temporary Folder", wxString("/tmp/x y"));
    }
    EXPECT_EQ(ModeOf(path), 0600);
    ProgramSettings settings(path);
    EXPECT_TRUE(settings.ReadBool("Options/Show Statusbar", false));
    // The fallbacks differ from the stored values (7 against 0, false against true), so a value
    // that was lost in writing can't pass as one that was read.
    EXPECT_EQ(settings.ReadLong("Options/Restore Copy", 7), 0);
    EXPECT_EQ(settings.Read("Options/Temporary Folder", ""), "/tmp/x y");
    EXPECT_EQ(settings.ReadLong("Options/Missing", 42), 42);
    // Flags are stored as 0 and 1.
    EXPECT_NE(ReadBytes(path).find("Statusbar=1"), std::string::npos);
}

namespace {
// Starts nothing and always reports success, so a false from platform::OpenUrl or
// platform::OpenFile must come from their own checks before the opener is reached.
struct RecordingOpener : platform::ShellOpener {
    std::vector<wxString> urls, files;
    bool OpenUrl(const wxString& url) override { urls.push_back(url); return true; }
    bool OpenFile(const wxString& path) override { files.push_back(path); return true; }
};
}  // namespace

TEST(ShellOpen, OnlyWebAndMailLinksLeaveTheProgram) {
    RecordingOpener opener;
    // The platform layer is given the address of a local object, so the opener has to be taken out
    // again before this test returns.
    platform::SetShellOpener(&opener);
    // The scheme decides, whatever its case: "HTTPS" passes like "http". A bare path and an empty
    // text have no scheme and are refused.
    const struct {
        const char* url;
        bool opened;
    } cases[] = {{"http://example.org", true},   {"HTTPS://example.org/a?b", true},
                 {"mailto:a@b.c", true},         {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}, {"/usr/bin/xterm", false},
                 {"", false},                    {"ftp://x", false}};
    for (const auto& c : cases) EXPECT_EQ(platform::OpenUrl(c.url), c.opened) << c.url;
    // Three of the eight cases may arrive: http, HTTPS and mailto. The count shows that refused
    // ones never reached the opener, beyond returning false.
    EXPECT_EQ(opener.urls.size(), 3u);
    TempDir dir;
    WriteBytes(dir / "a.txt", "x");
    EXPECT_TRUE(platform::OpenFile(dir / "a.txt"));
    // A file that doesn't exist is refused before the opener is called, so the count below stays
    // at one.
    EXPECT_FALSE(platform::OpenFile(dir / "missing.txt"));
    EXPECT_EQ(opener.files.size(), 1u);
    platform::SetShellOpener(nullptr);
}

TEST(TempFolder, PrivateFolderAndExclusiveFiles) {
    TempDir base;
    wxString folder;
    {
        // The folder lives as long as this object. Its path is copied to the outer variable so
        // that the removal can be checked after the block.
        platform::PrivateTempFolder temp;
        folder = temp.Create(base.Path());
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(folder.StartsWith(base.Path()));
        EXPECT_EQ(ModeOf(folder), 0700);
        const wxString a = platform::CreateUniqueFile(folder, "sms.db");
        // The first call has already created the file on disk, so the same name is taken now and
        // gets a counter before its extension.
        const wxString b = platform::CreateUniqueFile(folder, "sms.db");
        // A name that tries to climb out is still placed directly in the folder, as the GetPath
        // check below shows.
        const wxString c = platform::CreateUniqueFile(folder, "../../escape");
        EXPECT_EQ(wxFileName(a).GetFullName(), "sms.db");
        EXPECT_EQ(wxFileName(b).GetFullName(), "sms (2).db");
        EXPECT_EQ(wxFileName(c).GetPath(), folder);
        EXPECT_EQ(ModeOf(a), 0600);
        // A link placed in the folder is removed, never followed.
        WriteBytes(base / "outside.txt", "keep");
        ASSERT_EQ(::symlink((base / "outside.txt").fn_str(), (folder + "/link").fn_str()), 0);
    }
    EXPECT_FALSE(wxFileName::DirExists(folder));
    EXPECT_EQ(ReadBytes(base / "outside.txt"), "keep");
}

namespace {
// The file name limit counts bytes, while wxString's own length counts characters: 140 of the
// Cyrillic letters used below are 280 bytes.
size_t Utf8Bytes(const wxString& text) { return text.utf8_string().size(); }

// The unit must be one or more whole UTF-8 characters, because FromUTF8 gives an empty string for
// a broken sequence and the result would be empty too.
wxString Repeat(const char* utf8, size_t n) {
    wxString text;
    for (size_t i = 0; i < n; ++i) text += wxString::FromUTF8(utf8);
    return text;
}
}  // namespace

TEST(FileNames, ALongNameIsCutAtACharacterBeforeItsExtension) {
    const wxString cyrillic = Repeat("\xD0\x91", 140);  // 280 bytes
    // The extension is kept and the rest gets what remains of 255 bytes. For ".ics" that is 251,
    // so 125 two-byte letters (250) fit and a 126th would need 252. In the ".pdf.pdf.pdf" case
    // only the last one counts as the extension: 245 letters plus the 6 bytes ".pdf.p" fill the
    // 251. Without an extension 127 letters make 254 bytes, and 63 four-byte ones make 252.
    struct Case {
        wxString in, out;
    } cases[] = {
        {"sms.db", "sms.db"},
        {Repeat("a", 255), Repeat("a", 255)},
        {Repeat("a", 256), Repeat("a", 255)},
        {Repeat("a", 245) + ".pdf" + ".pdf" + ".pdf", Repeat("a", 245) + ".pdf.p" + ".pdf"},
        {cyrillic + ".ics", Repeat("\xD0\x91", 125) + ".ics"},              // 250 + 4 bytes: no half letter
        {"x" + cyrillic + ".ics", "x" + Repeat("\xD0\x91", 125) + ".ics"},  // 1 + 250 + 4
        {cyrillic, Repeat("\xD0\x91", 127)},
        {Repeat("\xF0\x9F\x98\x80", 70), Repeat("\xF0\x9F\x98\x80", 63)},  // 4-byte letters: 252 bytes
        {"." + cyrillic, "." + Repeat("\xD0\x91", 127)},                   // a leading "." is no extension
        {"a." + cyrillic, "a." + Repeat("\xD0\x91", 126)},                 // nor is a long one: cut whole
    };
    for (const Case& c : cases) {
        const wxString fitted = platform::FitFileName(c.in);
        EXPECT_EQ(fitted, c.out) << c.in;
        EXPECT_LE(Utf8Bytes(fitted), platform::kMaxFileNameBytes) << c.in;
    }
    EXPECT_EQ(platform::FitFileNameBytes(std::string(300, 'a')), std::string(255, 'a'));
    // One byte plus 127 two-byte letters is exactly 255, so the byte version also cuts between
    // characters and still uses the whole limit.
    EXPECT_EQ(platform::FitFileNameBytes("a" + cyrillic.utf8_string()), "a" + Repeat("\xD0\x91", 127).utf8_string());

    // The counter goes before the extension, the cut before the counter.
    EXPECT_EQ(platform::NumberedFileName(cyrillic + ".ics", 2), Repeat("\xD0\x91", 123) + " (2).ics");
    EXPECT_EQ(platform::NumberedFileName("a.db", 3), "a (3).db");
    // Two names the cut makes one stay apart, and nothing taken is given twice.
    std::set<wxString> taken;
    // The digit that tells the two names apart lies past the cut: ".vcf" leaves 251 bytes, which
    // 125 letters nearly fill, so both inputs shrink to the same name.
    const wxString first = platform::UniqueFileName(cyrillic + "1.vcf", taken);
    // The counter " (2)" and ".vcf" take 8 bytes and leave 247, so only 123 letters (246 bytes)
    // stay.
    const wxString second = platform::UniqueFileName(cyrillic + "2.vcf", taken);
    EXPECT_EQ(first, Repeat("\xD0\x91", 125) + ".vcf");
    EXPECT_EQ(second, Repeat("\xD0\x91", 123) + " (2).vcf");
    EXPECT_EQ(platform::UniqueFileName("a.vcf", taken), "a.vcf");
    EXPECT_EQ(platform::UniqueFileName("a.vcf", taken), "a (2).vcf");
    // UniqueFileName adds each name it returns to the set itself: two long names and two short
    // ones.
    EXPECT_EQ(taken.size(), 4u);
}

TEST(FileNames, EveryWriterTakesANameOfTheLongestLength) {
    TempDir dir;
    // 125 letters are 250 bytes, "a" is one and ".ics" four, which reaches the limit exactly.
    const wxString longest = Repeat("\xD0\x91", 125) + "a.ics";  // 255 bytes
    ASSERT_EQ(Utf8Bytes(longest), 255u);
    // The replacing writer's hidden temporary name beside the target fits too.
    EXPECT_TRUE(platform::WriteFileAtomically(dir / longest, "x", 1));
    EXPECT_EQ(ReadBytes(dir / longest), "x");
    EXPECT_TRUE(platform::WriteFileAtomically(dir / longest, "yz", 2));
    EXPECT_EQ(ReadBytes(dir / longest), "yz");
    // The name is taken by the file written above, so a counter is needed and the stem must shrink
    // to make room for it.
    const wxString copy = platform::CreateUniqueFile(dir.Path(), longest);
    EXPECT_EQ(wxFileName(copy).GetFullName(), Repeat("\xD0\x91", 123) + " (2).ics");
    // Cut to 254 bytes, this name differs from the others by its extension, so it gets no counter.
    const wxString cut = platform::CreateUniqueFile(dir.Path(), Repeat("\xD0\x91", 200) + ".pdf");
    EXPECT_EQ(wxFileName(cut).GetFullName(), Repeat("\xD0\x91", 125) + ".pdf");
    platform::FolderFiles folder;
    ASSERT_TRUE(folder.Open(dir.Path()));
    // Unlike CreateUniqueFile, this writer replaces a file of the same name, here the one holding
    // "yz".
    EXPECT_EQ(folder.Write(longest, "w", 1), platform::FolderFiles::Written);
    EXPECT_EQ(ReadBytes(dir / longest), "w");
}

TEST(TempFolder, MissingConfiguredFolderFallsBackToTheSystems) {
    EXPECT_EQ(platform::ResolveTempBase("/no/such/folder"), wxFileName::GetTempDir());
    // An empty setting is treated like a folder that doesn't exist.
    EXPECT_EQ(platform::ResolveTempBase(""), wxFileName::GetTempDir());
}

namespace {
// A chain of folders below folder whose path is longer than the system takes at once, made by
// descriptors; a file "deep.txt" at its bottom.
void MakeDeepChain(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each name stays below the 255-byte limit for one component, but 40 levels of 200 bytes and a
    // slash make 8040 bytes, well past Linux's 4096 for a whole path.
    const std::string name(200, 'd');
    for (int level = 0; level < 40; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        // The next level is opened relative to the current one before that is closed, so no call
        // sees the full path and no more than two descriptors are open at once.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(fd = next, 0);
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ::close(fd);
}
}  // namespace

TEST(TreeRemoval, TreesPastTheLongestPathGoWholeAndLinksGoThemselves) {
    TempDir base, outside;
    WriteBytes(outside / "keep.txt", "keep");
    // A killed run's folder that a device's restore nested past the limit, with links out.
    const pid_t child = ::fork();
    // _exit ends the child without running exit handlers or flushing buffers copied from the
    // parent, so the test framework doesn't finish or print twice.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The name carries the id of a child that has ended and been waited for. Without the wait it
    // would remain a zombie, whose id still counts as an existing process.
    const wxString stale = base / wxString::Format("morvath-%d-abcdef", int(child));
    ASSERT_TRUE(wxFileName::Mkdir(stale));
    MakeDeepChain(stale.ToStdString());
    ASSERT_EQ(::symlink(outside.Path().fn_str(), (stale + "/folder-link").fn_str()), 0);
    ASSERT_EQ(::symlink((outside / "keep.txt").fn_str(), (stale + "/file-link").fn_str()), 0);
    uint64_t files = 0, bytes = 0;
    platform::MeasureTreeNoFollow(stale.ToStdString(), files, bytes);
    // Only "deep.txt" with its 4 bytes is counted. The folders add nothing, and neither do the two
    // links or what they point to.
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(platform::RemoveStaleTempFolders(base.Path()), 1);
    // Looking without following links also catches a link left at this path, even one whose target
    // is gone.
    EXPECT_FALSE(wxFileName::Exists(stale, wxFILE_EXISTS_NO_FOLLOW | wxFILE_EXISTS_ANY));
    EXPECT_EQ(ReadBytes(outside / "keep.txt"), "keep");

    // Hidden names can be kept, with the folders that hold them.
    const wxString tree = base / "tree";
    ASSERT_TRUE(wxFileName::Mkdir(tree));
    MakeDeepChain(tree.ToStdString());
    WriteBytes(tree + "/a/.hidden", "kept");
    WriteBytes(tree + "/a/plain", "gone");
    // ENOTEMPTY here reports that something was kept on purpose, not that removal stopped: the
    // plain file beside the hidden one and the whole deep chain are gone afterwards.
    EXPECT_EQ(platform::RemoveTreeNoFollow(tree.ToStdString(), platform::TreeKeep::HiddenNames), ENOTEMPTY);
    EXPECT_EQ(ReadBytes(tree + "/a/.hidden"), "kept");
    EXPECT_FALSE(wxFileName::Exists(tree + "/a/plain"));
    EXPECT_FALSE(wxFileName::Exists(tree + "/" + wxString(200, 'd')));
    EXPECT_EQ(platform::RemoveTreeNoFollow(tree.ToStdString()), 0);
    // A tree that is already gone is reported as ENOENT and not as success.
    EXPECT_EQ(platform::RemoveTreeNoFollow(tree.ToStdString()), ENOENT);
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
    TempDir dir;
    const wxString path = dir / "Manifest.plist";
    WriteBytes(path, "old");
    // The mode is set explicitly so that the check after the replacement can tell whether the new
    // file took over the old one's permissions.
    ASSERT_EQ(::chmod(path.fn_str(), 0640), 0);
    {
        platform::AtomicFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Write("new content", 11));
        // Abandoned before Commit: the old file stays, the temporary one goes.
    }
    EXPECT_EQ(ReadBytes(path), "old");
    wxArrayString names;
    // Hidden files are included in the listing, so a leftover temporary file would make the count
    // 2.
    EXPECT_EQ(wxDir::GetAllFiles(dir.Path(), &names, "", wxDIR_FILES | wxDIR_HIDDEN), 1u);
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new", 3));
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), 0640);
    // A missing parent folder is a failure; the writer doesn't create it.
    EXPECT_FALSE(platform::WriteFileAtomically(dir / "no/such/dir/file", "x", 1));
}

namespace {
// What the flushes saw: how many, and whether the target already held the new bytes then.
struct SyncWatch {
    // The hook takes a bare function, which can't carry an object, so what it sees is kept in
    // static members. They outlive a test and have to be set again by the next one.
    static inline int calls = 0;
    static inline bool renamedBefore = false;
    static inline wxString target;
    static int Count(int fd) {
        ++calls;
        // The target is read by its name while the flush is under way. If the rename had come
        // first, the name would already lead to the new bytes.
        if (ReadBytes(target) == "new") renamedBefore = true;
        return ::fsync(fd);
    }
    // Reports failure without flushing, which makes the writer take its error path although the
    // disk is fine.
    static int Fail(int) {
        ++calls;
        return -1;
    }
};
}  // namespace

TEST(AtomicFile, FlushesBeforeTheRenameAndReplacesNothingWhenTheFlushFails) {
    TempDir dir;
    SyncWatch::target = dir / "Manifest.mbdb";
    WriteBytes(SyncWatch::target, "old");
    SyncWatch::calls = 0;
    platform::SetFileSyncFunction(&SyncWatch::Count);
    EXPECT_TRUE(platform::WriteFileAtomically(SyncWatch::target, "new", 3));
    EXPECT_EQ(SyncWatch::calls, 1);
    EXPECT_FALSE(SyncWatch::renamedBefore);
    EXPECT_EQ(ReadBytes(SyncWatch::target), "new");

    platform::SetFileSyncFunction(&SyncWatch::Fail);
    EXPECT_FALSE(platform::WriteFileAtomically(SyncWatch::target, "newer", 5));
    platform::SetFileSyncFunction(nullptr);
    // The counter was not zeroed between the two writes, so 2 means one flush each, and the failed
    // one was not tried again.
    EXPECT_EQ(SyncWatch::calls, 2);
    // The content of the first, successful write is still there after the second one failed.
    EXPECT_EQ(ReadBytes(SyncWatch::target), "new");
    wxArrayString names;
    EXPECT_EQ(wxDir::GetAllFiles(dir.Path(), &names, "", wxDIR_FILES | wxDIR_HIDDEN), 1u);
}

TEST(AtomicFile, AnUnflushedCommitStillRenamesOnlyAWholeFile) {
    TempDir dir;
    // A name that doesn't exist keeps the content check in Count from matching, so only the number
    // of calls matters here.
    SyncWatch::target = dir / "none";
    SyncWatch::calls = 0;
    platform::SetFileSyncFunction(&SyncWatch::Count);
    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(dir / "a.vcf"));
    ASSERT_TRUE(file.Write("card", 4));
    // Until the commit nothing exists under the final name, even though all the data has been
    // written.
    EXPECT_FALSE(wxFileName::FileExists(dir / "a.vcf"));
    EXPECT_TRUE(file.CommitUnflushed());
    platform::SetFileSyncFunction(nullptr);
    EXPECT_EQ(SyncWatch::calls, 0);
    EXPECT_EQ(ReadBytes(dir / "a.vcf"), "card");
    wxArrayString names;
    EXPECT_EQ(wxDir::GetAllFiles(dir.Path(), &names, "", wxDIR_FILES | wxDIR_HIDDEN), 1u);  // no temporary left
}

TEST(OpenEmptied, ANewFileIsCreatedAndAnOldOneKeepsNothingOfItsContent) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "old.txt", "a longer old content"));
    // Both names go through the same steps: the first doesn't exist yet, the second holds more
    // than the 5 bytes written, so any old content left would show behind "short".
    for (const char* name : {"new.txt", "old.txt"}) {
        SCOPED_TRACE(name);
        const wxString path = dir / name;
        const int fd = platform::OpenEmptied(path.fn_str(), O_NOFOLLOW, 0666);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "short", 5), 5);
        EXPECT_EQ(::close(fd), 0);
        EXPECT_EQ(ReadBytes(path), "short");
    }
    // A link is not written through.
    ASSERT_EQ(::symlink((dir / "old.txt").fn_str(), (dir / "link.txt").fn_str()), 0);
    EXPECT_LT(platform::OpenEmptied((dir / "link.txt").fn_str(), O_NOFOLLOW, 0666), 0);
    EXPECT_EQ(ReadBytes(dir / "old.txt"), "short");
}

TEST(FolderFiles, NewFilesAppearWholeExistingOnesAreReplacedAndAllAreFlushedAtOnce) {
    TempDir dir;
    WriteBytes(dir / "old.vcf", "old card, longer than the new one");
    platform::FolderFiles files;
    ASSERT_TRUE(files.Open(dir.Path()));
    SyncWatch::target = dir / "none";
    SyncWatch::calls = 0;
    platform::SetFileSyncFunction(&SyncWatch::Count);
    EXPECT_EQ(files.Write("Ann Lee.vcf", "BEGIN:VCARD\n", 12), platform::FolderFiles::Written);
    EXPECT_EQ(files.Write("old.vcf", "new", 3), platform::FolderFiles::Written);
    // Zero bytes are a valid content and still produce a file, which the count of three below
    // includes.
    EXPECT_EQ(files.Write("empty.vcf", "", 0), platform::FolderFiles::Written);
    // A name has to be a single component. Anything empty, made only of dots as here, or
    // containing a slash is refused before it can lead out of the folder.
    for (const char* bad : {"", ".", "..", "a/b.vcf", "../x.vcf"})
        EXPECT_EQ(files.Write(bad, "x", 1), platform::FolderFiles::CantCreate) << bad;
    EXPECT_EQ(SyncWatch::calls, 0);  // nothing flushed file by file
    EXPECT_TRUE(files.Sync());
    // One flush covers all three files, where flushing each would have counted three.
    EXPECT_EQ(SyncWatch::calls, 1);
    platform::SetFileSyncFunction(nullptr);
    EXPECT_EQ(ReadBytes(dir / "Ann Lee.vcf"), "BEGIN:VCARD\n");
    EXPECT_EQ(ReadBytes(dir / "old.vcf"), "new");
    EXPECT_EQ(ReadBytes(dir / "empty.vcf"), "");
    wxArrayString names;
    EXPECT_EQ(wxDir::GetAllFiles(dir.Path(), &names, "", wxDIR_FILES | wxDIR_HIDDEN), 3u);  // no temporary left
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Ann Lee.vcf").fn_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0644, with 077 it is 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

    platform::FolderFiles missing;
    EXPECT_FALSE(missing.Open(dir / "no/such/folder"));
    // After a failed Open there is no folder to write to, and the write is refused instead of
    // landing in the current folder.
    EXPECT_EQ(missing.Write("a.vcf", "x", 1), platform::FolderFiles::CantCreate);
}

namespace {

// A backup folder as a crafted one could hold it, and a folder beside it that nothing may reach.
struct HostileFolder {
    // The checks are EXPECT because ASSERT returns from its function, which a constructor doesn't
    // allow. The members below are initialised before this body runs, so root can be used here.
    HostileFolder() {
        EXPECT_TRUE(WriteBytes(root + "/ab/file", "stored"));
        EXPECT_TRUE(WriteBytes(dir / "outside/secret", "the neighbour's own file"));
        EXPECT_TRUE(wxFileName::Mkdir(root + "/ab/folder", 0755));
        EXPECT_EQ(::mkfifo((root + "/ab/fifo").fn_str(), 0600), 0);
        EXPECT_TRUE(MakeLink(dir / "outside/secret", root + "/ab/link"));
        EXPECT_TRUE(MakeLink(dir / "outside", root + "/linked"));
    }

    // Must stay above root, which is built from it: members are initialised in the order they are
    // declared.
    TempDir dir;
    const wxString root = dir / "backup";
};

}  // namespace

TEST(ConfinedFiles, OnlyARegularFileBelowTheRootIsOpened) {
    HostileFolder folder;
    // The errors form three groups. EINVAL is something that exists but is no regular file, ELOOP
    // a link at any step of the path, EXDEV a path refused by its text alone. "ab/../file" belongs
    // to the last although it would stay inside: dots are refused, not resolved. A full path is
    // accepted when it starts with the root.
    const struct {
        wxString path;
        int error;  // 0: opened
    } cases[] = {
        {"ab/file", 0},
        {folder.root + "/ab/file", 0},
        {folder.root + "//ab//file", 0},
        // Something else where a stored file should be: a read would hang or read a stranger.
        {"ab/fifo", EINVAL},
        {"ab/folder", EINVAL},
        {"ab/link", ELOOP},
        {"linked/secret", ELOOP},
        // Paths that leave the folder by their names.
        {"ab/../../outside/secret", EXDEV},
        {"../outside/secret", EXDEV},
        {"ab/../file", EXDEV},
        {"ab/./file", EXDEV},
        {folder.dir / "outside/secret", EXDEV},
        {"", EXDEV},
    };
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous case can't be taken for this one's.
        errno = 0;
        const platform::Descriptor file = platform::OpenFileBelow(folder.root, c.path);
        // errno is read right after the open, before another call can change it.
        const int error = file ? 0 : errno;
        EXPECT_EQ(error, c.error) << c.path;
        char byte = 0;
        if (file) {
            // Reading one byte shows that the descriptor really can be used and wasn't merely
            // returned.
            EXPECT_EQ(::read(file.Get(), &byte, 1), 1) << c.path;
        }
    }
}

TEST(ConfinedFiles, ACopyNeverWritesThroughALinkAtOrOnTheWayToItsTarget) {
    HostileFolder folder;
    const wxString copies = folder.dir / "copies";
    ASSERT_TRUE(wxFileName::Mkdir(copies, 0755));
    ASSERT_TRUE(MakeLink(folder.dir / "outside/secret", copies + "/planted"));
    ASSERT_TRUE(MakeLink(folder.dir / "outside", copies + "/linked"));
    // Taken before the copies are tried and compared after them, so a write through either link
    // would show as a difference.
    const auto before = TreeSnapshot(folder.dir / "outside");

    EXPECT_EQ(platform::CopyFileBelow(folder.root, "ab/file", copies, copies + "/planted"), ELOOP);
    // With an empty target root the target isn't confined to a folder, yet a link at its own name
    // is still refused.
    EXPECT_EQ(platform::CopyFileBelow(folder.root, "ab/file", wxString(), copies + "/planted"), ELOOP);
    // Here the link is a folder on the way and the final name is an ordinary file behind it.
    EXPECT_EQ(platform::CopyFileBelow(folder.root, "ab/file", copies, copies + "/linked/secret"), ELOOP);
    EXPECT_EQ(platform::CopyFileBelow(folder.root, "ab/fifo", copies, copies + "/fifo"), EINVAL);
    EXPECT_EQ(TreeSnapshot(folder.dir / "outside"), before);
    EXPECT_FALSE(wxFileName::Exists(copies + "/fifo"));

    EXPECT_EQ(platform::CopyFileBelow(folder.root, "ab/file", copies, copies + "/copy"), 0);
    EXPECT_EQ(ReadBytes(copies + "/copy"), "stored");
}

// A bounded copy of an outside file: refused before it writes when too large or when it would
// leave no room, stopped when its caller says so, and never leaving part of a file.
TEST(ConfinedFiles, ABoundedCopyEndsWithoutATargetWhenItMayNotFinish) {
    TempDir dir;
    const std::string bytes(3 << 20, 'b');
    ASSERT_TRUE(WriteBytes(dir / "source", bytes));
    int asked = 0;
    // The first limit is one byte below the size of 3 MiB, while the last equals it and passes, so
    // the limit is inclusive. The second case asks to keep more room free than the volume can
    // have. The third callback says go on once and then stop. The successful case has to come
    // last, because its file stays and the others expect no target.
    const struct {
        const char* name;
        platform::CopyBounds bounds;
        int error;
    } cases[] = {
        {"too large", {uint64_t(3 << 20) - 1, 0, nullptr}, EFBIG},
        {"no room left", {UINT64_MAX, UINT64_MAX / 2, nullptr}, ENOSPC},
        {"stopped", {UINT64_MAX, 0, [&asked] { return ++asked < 2; }}, ECANCELED},
        {"within bounds", {uint64_t(3 << 20), 1, [] { return true; }}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::CopyFileBelow(dir.Path(), dir / "source", dir.Path(), dir / "copy", c.bounds), c.error)
            << c.name;
        EXPECT_EQ(wxFileName::FileExists(dir / "copy"), c.error == 0) << c.name;
    }
    EXPECT_EQ(asked, 2);  // after each block until told to stop
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print three megabytes twice.
    EXPECT_TRUE(ReadBytes(dir / "copy") == bytes);
}

// A source larger than all the room the volume has is refused before anything is read or
// written, however little room the caller keeps after it.
TEST(ConfinedFiles, ASourceLargerThanTheVolumesRoomIsRefusedBeforeTheCopyBegins) {
    TempDir dir;
    struct statvfs volume;
    ASSERT_EQ(::statvfs(dir.Path().fn_str(), &volume), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, so the product is
    // in bytes.
    const uint64_t room = uint64_t(volume.f_bavail) * uint64_t(volume.f_frsize);
    // Sparse, so it takes none of that room; a gibibyte more, whatever else is written meanwhile.
    ASSERT_TRUE(WriteBytes(dir / "sparse", ""));
    // Extending by truncate changes only the size and allocates no blocks, which lets the file be
    // larger than the free space.
    ASSERT_EQ(::truncate((dir / "sparse").fn_str(), off_t(room + (uint64_t(1) << 30))), 0) << std::strerror(errno);
    int asked = 0;
    // The callback would stop the copy on its first call with ECANCELED. Getting ENOSPC with no
    // call made shows that the room was checked first.
    const platform::CopyBounds bounds{UINT64_MAX, 1, [&asked] {
                                          ++asked;
                                          return false;
                                      }};
    EXPECT_EQ(platform::CopyFileBelow(dir.Path(), dir / "sparse", dir.Path(), dir / "copy", bounds), ENOSPC);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(wxFileName::FileExists(dir / "copy"));
}

TEST(AppServices, TestApplicationOffersTheServices) {
    EXPECT_FALSE(wxGetApp().m_tempFolder.empty());
    EXPECT_NE(wxGetApp().m_config, nullptr);
    EXPECT_FALSE(DateTimeFormat.empty());
}

// A job's thread reads the temporary folder while Options moves it: every read is a whole path,
// the old folder's or a new one's (and ThreadSanitizer sees no race).
TEST(AppServices, TheTemporaryFolderMovesWhileAnotherThreadReadsIt) {
    TempDir base;
    // Kept both to recognise a read made before the first move and to restore the shared member at
    // the end.
    const wxString original = wxGetApp().m_tempFolder;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            const wxString folder = wxGetApp().m_tempFolder;
            // A read is counted as torn when it is neither the original path nor one that starts
            // as a folder made below base does. Failures are counted here and checked after the
            // join.
            if (folder != original && !folder.StartsWith(base.Path() + "/morvath-")) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(wxGetApp().MoveTempFolder(base.Path()));
    while (reads < 100) std::this_thread::yield();
    // The reader loops until it sees this flag, so it has to be set before the join or the join
    // would never return.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    const wxString moved = wxGetApp().m_tempFolder;
    EXPECT_TRUE(wxFileName::DirExists(moved)) << moved;
    EXPECT_EQ(wxGetApp().TempFolderBase(), base.Path());
    wxGetApp().m_tempFolder = original;
}

// Once the program quits nobody answers: a question from another thread gets No without being put,
// and a file conflict Cancel without its prompt (nothing overwritten or skipped on a guess).
TEST(Quitting, QuestionsFromThreadsAndFileConflictsAreAnsweredWithoutAPerson) {
    // Static, so the prompt can count without capturing anything. The separate assignment matters
    // when the tests are repeated in one process, where the initialiser doesn't run again.
    static int prompts = 0;
    prompts = 0;
    ui::SetConflictPrompt([](ui::ConflictKind, const wxString&, const wxString&, wxWindow*, bool& forAll) {
        ++prompts;
        forAll = true;
        return int(ui::ConflictYes);
    });
    bool forAll = false;
    // Before quitting the prompt does get asked, which shows that it is installed and that a later
    // count of 1 means it was skipped.
    ASSERT_EQ(ui::Ui().AskConflict(ui::ConflictKind::FileExists, "HomeDomain/a", "Import File", nullptr, forAll),
              ui::ConflictYes);
    ASSERT_EQ(prompts, 1);

    // Ends with the test on any way out, so the quitting flag and the prompt don't reach the tests
    // that follow.
    struct Reset {
        ~Reset() {
            ui::SetQuitting(false);
            ui::SetConflictPrompt(nullptr);
        }
    } reset;
    ui::SetQuitting();
    EXPECT_EQ(ui::Ui().AskConflict(ui::ConflictKind::FileExists, "HomeDomain/a", "Import File", nullptr, forAll),
              ui::ConflictCancel);
    // The Cancel given while quitting must not also claim to apply to all further conflicts.
    EXPECT_FALSE(forAll);
    EXPECT_EQ(prompts, 1);

    testing_support::RecordingUi ui;
    // The recorder would answer Yes, so the No expected below can't have come from it.
    ui.answers.push_back(wxYES);
    std::atomic<int> answer{-1};
    std::thread asking([&] { answer = ui::MessageBoxFromAnyThread("Replace the file?", "Question", wxYES_NO, nullptr); });
    // The window thread goes on handling its events meanwhile: a question that was put would be.
    for (int i = 0; i < 200 && answer == -1; ++i) {
        // A question handed over by the other thread would be delivered here and recorded. The
        // loop waits at most 200 times 10 ms, about two seconds, for an answer other than -1.
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    asking.join();
    EXPECT_EQ(answer, wxNO);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ExportFolder, TheDialogStartsInTheFolderChosenLast) {
    testing_support::RecordingUi ui;
    // The empty text is a cancelled dialog. There are three answers for four calls, since the last
    // call is made only to see where its dialog starts.
    ui.folders = {wxString("/tmp/first"), wxString(), wxString("/tmp/second")};
    EXPECT_EQ(ui::ChooseExportFolder("Select target folder", nullptr), "/tmp/first");
    EXPECT_EQ(ui::ChooseExportFolder("Select target folder", nullptr), "");  // cancelled: nothing forgotten
    EXPECT_EQ(ui::ChooseExportFolder("Select target folder", nullptr), "/tmp/second");
    ui::ChooseExportFolder("Select target folder", nullptr);
    ASSERT_EQ(ui.folderStarts.size(), 4u);
    EXPECT_EQ(ui.folderStarts[1], "/tmp/first");
    // The cancelled call returned an empty path but didn't store it, so the third dialog starts
    // where the second did.
    EXPECT_EQ(ui.folderStarts[2], "/tmp/first");
    EXPECT_EQ(ui.folderStarts[3], "/tmp/second");
}
