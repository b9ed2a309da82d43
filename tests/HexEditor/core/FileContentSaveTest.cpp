// Saving: the routes of the block list, the in-memory model's replace, and what a failure
// leaves behind.
#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/FileContentDisk.h"
#include "HexEditor/core/SaveTarget.h"
#include "tests/HexEditor/core/HexTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <sys/stat.h>
#include <unistd.h>

using hextest::NoCursor;
using testing_support::ReadBytes;
using testing_support::RecordingUi;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

// Tells the save routes apart: the number stays the same when a file is written in place and
// changes when another file is renamed over it. A failed stat gives 0.
ino_t Inode(const wxString& path) {
    struct stat st;
    return ::stat(path.fn_str(), &st) == 0 ? st.st_ino : 0;
}

// The free space the temporary-file route sees.
class FreeSpaceDisk : public FileContentDisk {
public:
    bool known = true;
    uint64_t freeBytes = 0;

protected:
    // Stores freeBytes in either case; the return value alone says whether the figure is known.
    bool QueryFreeSpace(const wxString&, uint64_t& bytes) override {
        bytes = freeBytes;
        return known;
    }
};

class DiskSave : public testing::Test {
protected:
    void SetUp() override {
        path = dir / "big.bin";
        bytes = hextest::Pattern(300000);
        ASSERT_TRUE(WriteBytes(path, bytes));
        content = hextest::OpenDisk(path);
        ASSERT_TRUE(content);
    }
    // True when the file and the content both hold the expected bytes, the content counts as
    // unmodified, and its block list has collapsed to a single block over the whole length, such
    // as "(0,300002,D 0)" after two appended bytes.
    bool SavedAs(const std::string& expected) {
        return ReadBytes(path) == expected && hextest::ReadAll(*content) == expected &&
               hextest::Dump(*content) == "(0," + std::to_string(expected.size()) + ",D 0)" &&
               !content->Modified();
    }
    TempDir dir;
    wxString path;
    std::string bytes;
    std::unique_ptr<FileContentDisk> content;
    RecordingUi ui;
};

TEST_F(DiskSave, OverwritesAndAppendsGoInPlace) {
    const ino_t inode = Inode(path);
    content->Write(NoCursor(), "abc", 10, 3);
    content->Write(NoCursor(), "xyz", 200000, 3);
    // Added at the very end, so no existing byte moves and the save can still go in place.
    content->Add(NoCursor(), bytes.size(), 2, "!!");
    ASSERT_TRUE(content->WriteFile(path));
    bytes.replace(10, 3, "abc");
    bytes.replace(200000, 3, "xyz");
    bytes += "!!";
    EXPECT_TRUE(SavedAs(bytes));
    // Same inode: the file was written into, not replaced.
    EXPECT_EQ(inode, Inode(path));
    ASSERT_EQ(1u, ui.progress.size());
    EXPECT_EQ("Saving the file", ui.progress[0].title);
    // Progress must finish at its full value of 10000.
    EXPECT_EQ(10000, ui.progress[0].values.back());
    EXPECT_TRUE(ui.messages.empty());
    // The saved edits can still be undone.
    content->Undo();
    // Undoing a saved edit makes the content differ from the file again, so it has to count as
    // modified.
    EXPECT_TRUE(content->Modified());
}

TEST_F(DiskSave, NothingChangedWritesNothing) {
    struct stat before, after;
    // The times are taken before a short pause, so even a rewrite with identical bytes would show
    // up as a later modification time.
    ASSERT_EQ(0, ::stat(path.fn_str(), &before));
    ::usleep(20000);
    ASSERT_TRUE(content->WriteFile(path));
    ASSERT_EQ(0, ::stat(path.fn_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_TRUE(SavedAs(bytes));
}

TEST_F(DiskSave, MovedOrShorterContentGoesThroughATemporaryFile) {
    const ino_t inode = Inode(path);
    // Every byte after offset 1000 moves down by one. Writing that in place would overwrite bytes
    // that still have to be read.
    content->Remove(NoCursor(), 1000, 1);
    ASSERT_TRUE(content->WriteFile(path));
    bytes.erase(1000, 1);
    EXPECT_TRUE(SavedAs(bytes));
    EXPECT_NE(inode, Inode(path));
    // The rename uses up the temporary name, so nothing may be left under it.
    EXPECT_FALSE(wxFileExists(path + ".cbTemp"));

    content->Remove(NoCursor(), bytes.size() - 5, 5);  // shorter at the end: never in place
    const ino_t second = Inode(path);
    ASSERT_TRUE(content->WriteFile(path));
    bytes.resize(bytes.size() - 5);
    EXPECT_TRUE(SavedAs(bytes));
    EXPECT_NE(second, Inode(path));
}

// The plain ".cbTemp" name comes first, then ".cbTemp.000" to ".cbTemp.999". When all 1001 are
// taken the save gives up, leaving the files that hold those names, the original and the unsaved
// edit as they were.
TEST_F(DiskSave, TemporaryNamesAreTakenInOrder) {
    ASSERT_TRUE(WriteBytes(path + ".cbTemp", "keep"));
    hexfile::SiblingTempFile temp;
    ASSERT_EQ(hexfile::SiblingTempFile::Status::Created, temp.Create(path));
    EXPECT_EQ(path + ".cbTemp.000", temp.Path());
    temp.Discard();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(WriteBytes(wxString::Format("%s.cbTemp.%03d", path, i), ""));
    // A removal at the start forces the temporary-file route; an overwrite would be saved in place
    // and never need a name.
    content->Remove(NoCursor(), 0, 1);
    EXPECT_FALSE(content->WriteFile(path));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Couldn't create temporary file.\nAny temporary name proposition was invalid",
              ui.messages[0].text);
    EXPECT_EQ("keep", ReadBytes(path + ".cbTemp"));
    EXPECT_TRUE(content->Modified());
    EXPECT_TRUE(ReadBytes(path) == hextest::Pattern(300000));
}

TEST(DiskSaveSpace, FreeSpaceMustHoldTheContentAndAMargin) {
    TempDir dir;
    const wxString path = dir / "big.bin";
    const std::string bytes = hextest::Pattern(5000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    // The refused save comes first because it leaves the 5000 bytes in place for the second pass,
    // which shortens the file to 4999.
    for (const uint64_t missing : {uint64_t(1), uint64_t(0)}) {
        RecordingUi ui;
        FreeSpaceDisk content;
        ASSERT_TRUE(content.ReadFile(path));
        content.Remove(NoCursor(), 0, 1);
        // The save needs the new size plus 0x20000 bytes: 4999 + 131072 = 136071. Exactly that
        // much is enough, and 136070 is refused.
        content.freeBytes = content.GetSize() + 0x20000 - missing;
        EXPECT_EQ(missing == 0, content.WriteFile(path)) << missing;
        if (missing) {
            ASSERT_EQ(1u, ui.messages.size());
            EXPECT_EQ("Not enough free space", ui.messages[0].caption);
            EXPECT_TRUE(ReadBytes(path) == bytes);
        }
    }
    // An unknown free space asks; No keeps the file, Yes saves.
    for (const int answer : {wxNO, wxYES}) {
        RecordingUi ui;
        ui.answers = {answer};
        FreeSpaceDisk content;
        content.known = false;
        ASSERT_TRUE(content.ReadFile(path));
        content.Add(NoCursor(), 0, 1, "+");
        EXPECT_EQ(answer == wxYES, content.WriteFile(path));
        // An ASSERT, because the next lines read the first message.
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ("Error while querying for free space", ui.messages[0].caption);
        EXPECT_EQ(wxYES_NO, ui.messages[0].style & wxYES_NO);
    }
    EXPECT_EQ(5000u, ReadBytes(path).size());  // one byte removed by the first save, one added
}

TEST_F(DiskSave, AnotherNameGetsTheWholeContentAndLaterSaves) {
    const wxString other = dir / "other.bin";
    ASSERT_TRUE(WriteBytes(other, "old"));
    content->Remove(NoCursor(), 0, 10);
    // The old content of the target does not matter: it is replaced by the full content, including
    // the blocks that were still read from the first file.
    ASSERT_TRUE(content->WriteFile(other));
    EXPECT_TRUE(ReadBytes(other) == bytes.substr(10));
    EXPECT_TRUE(ReadBytes(path) == bytes);
    EXPECT_EQ(other, content->FileName());
    // Offset 0 of the content is byte 10 of the original after the removal, so the expected text
    // continues from byte 11.
    content->Write(NoCursor(), "Q", 0, 1);
    ASSERT_TRUE(content->WriteFile(other));
    EXPECT_TRUE(ReadBytes(other) == "Q" + bytes.substr(11));
    // Later saves go to the new name only; the file first opened stays as it was.
    EXPECT_TRUE(ReadBytes(path) == bytes);
}

// "./x", "a//x" or a link name the open file: written as another file, its blocks would read
// from a truncated file.
TEST_F(DiskSave, AnotherSpellingOfTheOpenFileIsTheOpenFile) {
    const wxString link = dir / "link.bin";
    ASSERT_EQ(0, ::symlink(path.fn_str(), link.fn_str()));
    // A doubled slash, a "/./" and a symbolic link: three paths that differ as strings and lead to
    // one file.
    const wxString spellings[] = {dir.Path() + "//big.bin", dir.Path() + "/./big.bin", link};
    for (const wxString& spelling : spellings) {
        // An insert near the start moves nearly all the bytes, so each spelling takes the
        // temporary-file route.
        content->Add(NoCursor(), 5, 1, "#");
        ASSERT_TRUE(content->WriteFile(spelling)) << spelling;
        bytes.insert(5, "#");
        EXPECT_TRUE(SavedAs(bytes)) << spelling;
    }
    struct stat st;
    // lstat looks at the link itself. It must still be a link, which shows that the save replaced
    // the file it points to and not the link.
    ASSERT_EQ(0, ::lstat(link.fn_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ui.messages.empty());
}

// The file's name now holds a folder: the rename fails, and the open file still serves reads.
TEST_F(DiskSave, AFailedRenameKeepsTheOldFileOpen) {
    const wxString moved = dir / "moved.bin";
    // The content keeps its open handle to the moved file, while the name it will save to becomes
    // free for the folder.
    ASSERT_EQ(0, ::rename(path.fn_str(), moved.fn_str()));
    ASSERT_TRUE(wxMkdir(path));
    ASSERT_TRUE(WriteBytes(path + "/inside", "x"));
    // Forces the temporary-file route, whose last step renames a plain file onto the folder, and
    // that can't succeed.
    content->Remove(NoCursor(), 0, 1);
    EXPECT_FALSE(content->WriteFile(path));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_EQ("Couldn not replace old file with new one", ui.messages[0].text);
    EXPECT_FALSE(wxFileExists(path + ".cbTemp"));
    // The unsaved removal is still in effect and the remaining bytes still come from the old file.
    EXPECT_TRUE(hextest::ReadAll(*content) == bytes.substr(1));
    EXPECT_TRUE(content->Modified());
    // Unlike after a failed reopen, the content goes on taking edits.
    EXPECT_EQ(1u, content->Write(NoCursor(), "z", 0, 1));
}

// The new file can't be opened again (it was made read-only meanwhile): the content reads on but
// takes no edits or saves.
TEST(DiskSaveReopen, AFailedReopenMakesTheContentUnusable) {
    TempDir dir;
    hextest::OpenToAll(dir.Path());
    const wxString path = dir / "big.bin";
    const std::string bytes = hextest::Pattern(5000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    ASSERT_EQ(0, ::chmod(path.fn_str(), 0666));
    // Root is not held back by permission bits, so the file is given to another user and the steps
    // below run without root rights.
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::chown(path.fn_str(), 65534, 65534));
    }
    // ASSERT macros need a function that returns void, so each step reports its failure as text;
    // an empty string means that all of them held.
    const std::string result = hextest::Unprivileged([&]() -> std::string {
        RecordingUi ui;
        auto content = hextest::OpenDisk(path);
        if (!content || content->IsReadOnly()) return "not opened for writing";
        ::chmod(path.fn_str(), 0444);
        // Changing the mode does not affect a file that is already open, so the edit is still
        // accepted and the trouble starts only when the saved file is opened again.
        content->Remove(NoCursor(), 0, 1);
        // The bytes do reach the disk, as the last check shows, but the save still reports failure
        // because the content can't go on working with the file.
        if (content->WriteFile(path)) return "claimed a save";
        if (ui.Texts() != std::vector<wxString>{"Couldn't reopen file after save"})
            return "wrong messages";
        if (content->IsUsable()) return "still usable";
        if (hextest::ReadAll(*content) != bytes.substr(1)) return "reads changed";
        if (content->Write(NoCursor(), "x", 0, 1) != 0) return "took an edit";
        if (content->WriteFile(path)) return "saved again";
        return std::string();
    });
    EXPECT_EQ("", result);
    EXPECT_TRUE(ReadBytes(path) == bytes.substr(1));
}

// A file-size limit (as a full disk) stops the write: the original stays whole.
TEST(SaveFailure, AShortWriteLeavesTheOriginalWhole) {
    TempDir dir;
    const wxString small = dir / "small.bin";
    const wxString big = dir / "big.bin";
    const std::string original = hextest::Pattern(3000);
    ASSERT_TRUE(WriteBytes(small, original));
    ASSERT_TRUE(WriteBytes(big, original));
    RecordingUi ui;
    FileContentBuffered buffered;
    ASSERT_TRUE(buffered.ReadFile(small));
    // 2000 more bytes make 5000, which is over the limit of 4096 set below, while the 3000-byte
    // original fits within it.
    buffered.Add(NoCursor(), 0, 2000, nullptr);
    auto disk = hextest::OpenDisk(big);
    ASSERT_TRUE(disk);
    disk->Add(NoCursor(), 0, 2000, nullptr);
    {
        // The limit lasts only for this block, so the later checks and saves run without it.
        hextest::FileSizeLimit limit(4096);
        EXPECT_FALSE(buffered.WriteFile(small));
        EXPECT_FALSE(disk->WriteFile(big));
    }
    EXPECT_TRUE(ReadBytes(small) == original);
    EXPECT_TRUE(ReadBytes(big) == original);
    EXPECT_TRUE(buffered.Modified());
    EXPECT_TRUE(disk->Modified());
    // The messages of both saves are collected in one list, the in-memory content's first.
    EXPECT_EQ((std::vector<wxString>{"Error while saving to file.", "Error while saving to file.",
                                     "Couldn't write data to temporary file"}),
              ui.Texts());
    wxArrayString left;
    wxDir::GetAllFiles(dir.Path(), &left);
    // Only the two data files may remain; a third would be a temporary file left behind by a
    // failed save.
    EXPECT_EQ(2u, left.size());
    // Without the limit the same saves go through.
    EXPECT_TRUE(buffered.WriteFile(small));
    // A failed save leaves the content usable with its edits kept, so trying again writes all 5000
    // bytes.
    EXPECT_TRUE(disk->WriteFile(big));
    EXPECT_EQ(5000u, ReadBytes(small).size());
    EXPECT_EQ(5000u, ReadBytes(big).size());
}

TEST(BufferedSave, ReplacesTheFileAndKeepsItsMode) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(WriteBytes(path, "abcdef"));
    // 0640 is unlikely to be the mode a new file gets by default, so a save that did not carry the
    // mode over would show.
    ASSERT_EQ(0, ::chmod(path.fn_str(), 0640));
    RecordingUi ui;
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    content.Remove(NoCursor(), 0, 3);
    ASSERT_TRUE(content.WriteFile(path));
    EXPECT_EQ("def", ReadBytes(path));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.fn_str(), &st));
    // The mask drops the file-type bits of st_mode and leaves the permissions.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_FALSE(wxFileExists(path + ".cbTemp"));
}

}  // namespace
