// The undo list, the in-memory model, the block-list model and the choice between them.
#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/FileContentDisk.h"
#include "tests/HexEditor/core/HexTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using hextest::NoCursor;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

// CreateFileContent only picks the model and ReadFile then loads the file into it. A failure of
// either comes back as null, so a caller needs a single check before using the content.
std::unique_ptr<FileContentBase> Open(const wxString& path) {
    std::unique_ptr<FileContentBase> content(CreateFileContent(path));
    if (content && !content->ReadFile(path)) content.reset();
    return content;
}

// A content over 64 pattern bytes written at path.
std::unique_ptr<FileContentBase> OpenSample(const wxString& path) {
    // A failed write of the sample gives null just as a failed open does, so the caller's
    // ASSERT_TRUE(content) covers both.
    return WriteBytes(path, hextest::Pattern(64)) ? Open(path) : nullptr;
}

// One row of the table: the steps run in order on a freshly opened content. The three flags
// describe the state right after the last step, before the test starts to count undos.
struct UndoCase {
    const char* steps;  // e edit, u undo, r redo, s save
    bool modified, canUndo, canRedo;
    int undoable;       // how many undos then succeed
};

class UndoSequence : public testing::TestWithParam<UndoCase> {};

TEST_P(UndoSequence, StatesFollowTheSavedPoint) {
    const UndoCase& c = GetParam();
    TempDir dir;
    const wxString path = dir / "f.bin";
    auto content = OpenSample(path);
    ASSERT_TRUE(content);
    // The counter is both the byte written and its offset: the first edit puts 1 at offset 1, the
    // second puts 2 at offset 2. Each edit so touches a byte of its own, and a row may hold at
    // most 63 edits before it runs off the 64-byte sample.
    char value = 0;
    for (const char* s = c.steps; *s; ++s) {
        switch (*s) {
        case 'e': ++value; ASSERT_EQ(1u, content->Write(NoCursor(), &value, value, 1)); break;
        // Undo and redo steps must succeed. A row that undoes more than it edited stops here
        // instead of reaching the checks with a state it didn't describe.
        case 'u': ASSERT_NE(nullptr, content->Undo()); break;
        case 'r': ASSERT_NE(nullptr, content->Redo()); break;
        case 's': ASSERT_TRUE(content->WriteFile(path)); break;
        }
    }
    EXPECT_EQ(c.modified, content->Modified()) << c.steps;
    EXPECT_EQ(c.canUndo, content->CanUndo()) << c.steps;
    EXPECT_EQ(c.canRedo, content->CanRedo()) << c.steps;
    // Bounded: an undo list that loops must fail, not hang.
    int undone = 0;
    while (undone <= c.undoable && content->Undo()) ++undone;
    // The loop allows one undo more than the row expects. With undoable 2, a list that gives too
    // many stops at 3 and one that gives too few stops at 0 or 1, so both miss the expected count.
    EXPECT_EQ(c.undoable, undone) << c.steps;
    EXPECT_EQ(nullptr, content->Undo());
}

// In "eesu" the save falls after the second edit and the undo steps back behind it: modified, one
// record left to undo, one to redo. "eesur" steps forward to the saved point again and is
// unmodified. "es" shows that a save keeps the undo records.
INSTANTIATE_TEST_SUITE_P(
    Table, UndoSequence,
    testing::Values(UndoCase{"", false, false, false, 0}, UndoCase{"e", true, true, false, 1},
                    UndoCase{"eu", false, false, true, 0}, UndoCase{"eur", true, true, false, 1},
                    // two reverted records are dropped by the new edit
                    UndoCase{"eeeuue", true, true, false, 2},
                    UndoCase{"eesu", true, true, true, 1}, UndoCase{"eesur", false, true, false, 2},
                    // the saved state needed the records the new edit discarded
                    UndoCase{"eesuueu", true, false, true, 0},
                    UndoCase{"eeuseu", true, true, true, 1},
                    UndoCase{"es", false, true, false, 1}));

// The saved state's record is dropped by an edit after an undo: no state is the saved one any
// more, however far the user undoes or redoes. The edits that follow get the memory of the
// dropped record back from the allocator, so a pointer kept to it would pass for one of theirs.
TEST(FileContent, ASavedStateThatAnEditDroppedIsNeverReachedAgain) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    auto content = OpenSample(path);
    ASSERT_TRUE(content);
    char value = 1;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(1u, content->Write(NoCursor(), &value, i, 1));
    ASSERT_NE(nullptr, content->Undo());
    // The saved point is set after two writes and one undo, so an undone record still lies ahead
    // of it. The first edit of the loop below drops that record.
    content->SetModified(false);
    ASSERT_FALSE(content->Modified());
    constexpr int kEdits = 16;
    for (int i = 0; i < kEdits; ++i) {
        // Offsets 2 to 17 keep these edits clear of the bytes at 0 and 1 that the first two writes
        // changed.
        ASSERT_EQ(1u, content->Write(NoCursor(), &value, 2 + i, 1));
        EXPECT_TRUE(content->Modified()) << i;
    }
    int undone = 0;
    // There are 17 records to undo: the 16 edits and the first write, the second write's record
    // being gone. The 16th undo brings back the bytes present when the flag was cleared, and even
    // there the content has to count as modified.
    while (undone <= kEdits + 1 && content->Undo()) {
        ++undone;
        EXPECT_TRUE(content->Modified()) << "undo " << undone;
    }
    EXPECT_EQ(kEdits + 1, undone);
    for (int redone = 1; content->Redo() && redone <= kEdits + 1; ++redone)
        EXPECT_TRUE(content->Modified()) << "redo " << redone;
}

TEST(FileContent, EditsReturnTheBytesTheyChangedAndCursorDataComesBack) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(WriteBytes(path, "abcdefgh"));
    auto content = Open(path);
    ASSERT_TRUE(content);
    UndoCursorData cursor;
    // The values differ from each other, so fields swapped on the way through the undo record
    // would show in the checks below.
    cursor.positionBefore = 2;
    cursor.digitBefore = 4;
    cursor.positionAfter = 5;
    cursor.digitAfter = 0;
    EXPECT_EQ(3u, content->Write(cursor, "XYZ", 2, 3));
    EXPECT_EQ(1u, content->Remove(NoCursor(), 0, 1));
    EXPECT_EQ(2u, content->Add(NoCursor(), 0, 2, nullptr));
    // Traced: "abcdefgh" becomes "abXYZfgh", then "bXYZfgh", and Add without data puts two zero
    // bytes in front. The length 9 is given because the string constructor would otherwise end at
    // the first zero.
    EXPECT_EQ(std::string("\0\0bXYZfgh", 9), hextest::ReadAll(*content));
    // A null source is refused by Write though Add accepts one, and an edit of length 0 changes
    // nothing. None of these four calls may leave an undo record, or the three undos below would
    // not get back to the first write.
    EXPECT_EQ(0u, content->Write(NoCursor(), nullptr, 0, 1));
    EXPECT_EQ(0u, content->Write(NoCursor(), "x", 0, 0));
    EXPECT_EQ(0u, content->Add(NoCursor(), 0, 0, "x"));
    EXPECT_EQ(0u, content->Remove(NoCursor(), 0, 0));
    content->Undo();
    content->Undo();
    // Undos run from the newest edit to the oldest: the Add, the Remove, then the Write, whose
    // cursor data is the one returned here.
    const UndoCursorData* back = content->Undo();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->positionBefore);
    EXPECT_EQ(4, back->digitBefore);
    EXPECT_EQ(5u, back->positionAfter);
    EXPECT_EQ("abcdefgh", hextest::ReadAll(*content));
}

TEST(FileContent, SetModifiedMarksAndClears) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    auto content = Open(path);
    ASSERT_TRUE(content);
    // No edit has been made, so the modified state must be settable without an undo record behind
    // it.
    content->SetModified(true);
    EXPECT_TRUE(content->Modified());
    content->SetModified(false);
    EXPECT_FALSE(content->Modified());
}

TEST(CreateFileContent, PicksTheModelBySizeAndRefusesWhatIsNoFile) {
    TempDir dir;
    // The limit itself still belongs to the in-memory model; one byte more goes to the block list.
    // Size 0 checks that an empty file is accepted as a file.
    for (const uint64_t size : {uint64_t(0), kBufferedContentLimit, kBufferedContentLimit + 1}) {
        const wxString path = dir / wxString::Format("f%llu", static_cast<unsigned long long>(size));
        const int fd = ::open(path.fn_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extending by ftruncate gives the file its size with zero bytes, without the test having
        // to write them out.
        ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(size)));
        ::close(fd);
        // The factory is called directly, not through Open, so that the model's type is checked
        // before anything is read.
        std::unique_ptr<FileContentBase> content(CreateFileContent(path));
        ASSERT_TRUE(content);
        const bool buffered = dynamic_cast<FileContentBuffered*>(content.get()) != nullptr;
        EXPECT_EQ(size <= kBufferedContentLimit, buffered) << size;
        ASSERT_TRUE(content->ReadFile(path));
        EXPECT_EQ(size, content->GetSize());
    }
    EXPECT_EQ(nullptr, CreateFileContent(dir / "missing"));
    EXPECT_EQ(nullptr, CreateFileContent(dir.Path()));
    const wxString fifo = dir / "fifo";
    // A blocking open of a FIFO for reading waits for a writer, and none ever comes here, so the
    // refusal must not depend on such an open.
    ASSERT_EQ(0, ::mkfifo(fifo.fn_str(), 0600));
    EXPECT_EQ(nullptr, CreateFileContent(fifo));
}

// The in-memory model clips what runs past the end and refuses what starts there.
TEST(FileContentBuffered, ClipsAtTheEnd) {
    TempDir dir;
    const wxString empty = dir / "empty";
    ASSERT_TRUE(WriteBytes(empty, ""));
    FileContentBuffered none;
    ASSERT_TRUE(none.ReadFile(empty));
    char b[32];
    EXPECT_EQ(0u, none.GetSize());
    EXPECT_EQ(0u, none.Read(b, 0, 1));
    EXPECT_EQ(0u, none.Write(NoCursor(), "x", 0, 1));
    EXPECT_EQ(0u, none.Remove(NoCursor(), 0, 1));
    // The refused Write and Remove left no undo record.
    EXPECT_FALSE(none.CanUndo());
    // Offset 0 equals the size of an empty content, which is a valid place to insert though there
    // is no byte there to write or remove.
    EXPECT_EQ(1u, none.Add(NoCursor(), 0, 1, "x"));
    EXPECT_EQ("x", hextest::ReadAll(none));

    const wxString path = dir / "twenty";
    const std::string bytes = hextest::Pattern(20);
    ASSERT_TRUE(WriteBytes(path, bytes));
    FileContentBuffered content;
    ASSERT_TRUE(content.ReadFile(path));
    // Only 10 of the 16 bytes asked for exist from offset 10 on. A read starting at the size, 20,
    // or beyond it gets 0.
    EXPECT_EQ(10u, content.Read(b, 10, 16));
    EXPECT_EQ(bytes.substr(10), std::string(b, 10));
    EXPECT_EQ(0u, content.Read(b, 20, 1));
    EXPECT_EQ(0u, content.Read(b, 21, 1));
    EXPECT_EQ(0u, content.Add(NoCursor(), 21, 1, "x"));  // past the end: nothing to insert after

    // Write overwrites and does not grow the content: 18 + 4 passes the end at 20, so only "WX" is
    // stored. The undo must restore those two bytes, not the four asked for.
    EXPECT_EQ(2u, content.Write(NoCursor(), "WXYZ", 18, 4));
    EXPECT_EQ(bytes.substr(0, 18) + "WX", hextest::ReadAll(content));
    content.Undo();
    EXPECT_EQ(bytes, hextest::ReadAll(content));

    EXPECT_EQ(3u, content.Remove(NoCursor(), 17, 5));
    EXPECT_EQ(bytes.substr(0, 17), hextest::ReadAll(content));
    content.Undo();
    EXPECT_EQ(bytes, hextest::ReadAll(content));

    // An offset equal to the size appends, where 21 was refused above.
    EXPECT_EQ(2u, content.Add(NoCursor(), 20, 2, "ab"));
    EXPECT_EQ(bytes + "ab", hextest::ReadAll(content));
    ASSERT_TRUE(content.WriteFile(path));
    EXPECT_FALSE(content.Modified());
    EXPECT_EQ(bytes + "ab", testing_support::ReadBytes(path));
    // Undoing past the save makes the content differ from the file, so it is modified again.
    content.Undo();
    EXPECT_TRUE(content.Modified());
    EXPECT_EQ(bytes, hextest::ReadAll(content));
}

// The four layouts of a fresh content of one disk block, and their undo.
TEST(FileContentDisk, EditsSplitAndMergeBlocks) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    const std::string bytes = hextest::Pattern(1000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    struct Case {
        const char* name;
        std::function<void(FileContentDisk&)> edit;
        const char* after;
        const char* undone;
    };
    // A dump lists each block as (start, length, source): D with an offset in the file for a disk
    // block, M for a memory block. After the insert, (102,900,D 100) means that content offset 102
    // reads file offset 100. The undone layout need not be the first one: undoing an overwrite
    // keeps the memory block with the old byte, and undoing a remove puts the byte back as a
    // memory block.
    const Case cases[] = {
        {"overwrite", [](FileContentDisk& c) { c.Write(NoCursor(), "x", 100, 1); },
         "(0,100,D 0)(100,1,M)(101,899,D 101)", "(0,100,D 0)(100,1,M)(101,899,D 101)"},
        {"overwrite twice",
         [](FileContentDisk& c) {
             c.Write(NoCursor(), "x", 100, 1);
             // This write starts where the memory block ends, so the block grows to length 2
             // instead of a second one appearing.
             c.Write(NoCursor(), "y", 101, 1);
         },
         "(0,100,D 0)(100,2,M)(102,898,D 102)", "(0,100,D 0)(100,2,M)(102,898,D 102)"},
        {"insert", [](FileContentDisk& c) { c.Add(NoCursor(), 100, 2, "ab"); },
         "(0,100,D 0)(100,2,M)(102,900,D 100)", "(0,100,D 0)(100,900,D 100)"},
        {"remove", [](FileContentDisk& c) { c.Remove(NoCursor(), 100, 1); },
         "(0,100,D 0)(100,899,D 101)", "(0,100,D 0)(100,1,M)(101,899,D 101)"},
    };
    for (const Case& c : cases) {
        // Each case needs a content of its own, as undo brings back the bytes but not the single
        // block.
        auto content = hextest::OpenDisk(path);
        ASSERT_TRUE(content);
        EXPECT_EQ("(0,1000,D 0)", hextest::Dump(*content));
        c.edit(*content);
        EXPECT_EQ(c.after, hextest::Dump(*content)) << c.name;
        while (content->Undo()) {
        }
        EXPECT_EQ(c.undone, hextest::Dump(*content)) << c.name;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both 1000-byte strings.
        EXPECT_TRUE(bytes == hextest::ReadAll(*content)) << c.name;
        EXPECT_EQ("", content->CheckBlocks().ToStdString()) << c.name;
    }
}

TEST(FileContentDisk, ReadsAndRemovesAcrossBlocks) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    std::string bytes = hextest::Pattern(1000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    auto content = hextest::OpenDisk(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(1000u, content->GetSize());
    content->Write(NoCursor(), "MNOP", 100, 4);
    // The string repeats each lasting edit and serves as the expected content from here on.
    bytes.replace(100, 4, "MNOP");
    char b[10];
    ASSERT_EQ(10u, content->Read(b, 97, 10));  // disk, memory, disk
    EXPECT_EQ(bytes.substr(97, 10), std::string(b, 10));

    // The last two bytes of the memory block and the first of the disk block after it.
    EXPECT_EQ(3u, content->Remove(NoCursor(), 102, 3));
    bytes.erase(102, 3);
    // Two of the four memory bytes stay. The disk block that began at file offset 104 loses its
    // first byte and now starts at 105, with 1000 - 105 = 895 bytes.
    EXPECT_EQ("(0,100,D 0)(100,2,M)(102,895,D 105)", hextest::Dump(*content));
    EXPECT_EQ(bytes, hextest::ReadAll(*content));

    // The last byte, and its undo: a memory block at the end.
    content->Remove(NoCursor(), bytes.size() - 1, 1);
    EXPECT_EQ(bytes.substr(0, bytes.size() - 1), hextest::ReadAll(*content));
    content->Undo();
    EXPECT_EQ(bytes, hextest::ReadAll(*content));
    EXPECT_EQ("(0,100,D 0)(100,2,M)(102,894,D 105)(996,1,M)", hextest::Dump(*content));
    EXPECT_EQ(0u, content->Read(b, content->GetSize(), 1));
    EXPECT_EQ(0u, content->Write(NoCursor(), "x", content->GetSize(), 1));
    EXPECT_EQ(0u, content->Remove(NoCursor(), content->GetSize(), 1));
}

// The file shrank under the content (another program cut it): reads say how much they got, and
// an edit whose old bytes can't be read is refused, as its undo could not restore them.
TEST(FileContentDisk, ReadsCountOnlyWhatTheFileDelivers) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    const std::string bytes = hextest::Pattern(5000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    auto content = hextest::OpenDisk(path);
    ASSERT_TRUE(content);
    // The content is already open and keeps its size of 5000; only the file behind it gets
    // shorter.
    ASSERT_EQ(0, ::truncate(path.fn_str(), 1000));
    std::string got(5000, '\0');
    EXPECT_EQ(1000u, content->Read(got.data(), 0, 5000));
    EXPECT_EQ(bytes.substr(0, 1000), got.substr(0, 1000));
    EXPECT_EQ(0u, content->Read(got.data(), 2000, 10));
    EXPECT_EQ(0u, content->Write(NoCursor(), "x", 2000, 1));
    EXPECT_EQ(0u, content->Remove(NoCursor(), 2000, 1));
    // Offset 10 lies in the part that is left, so its old byte can be read for the undo and the
    // edit goes through.
    EXPECT_EQ(1u, content->Write(NoCursor(), "x", 10, 1));
}

// Every byte removed: an empty list is a content of size 0 that takes edits and saves.
TEST(FileContentDisk, AnEmptyListIsAnEmptyContent) {
    TempDir dir;
    const wxString path = dir / "f.bin";
    ASSERT_TRUE(WriteBytes(path, hextest::Pattern(300)));
    // Collects the messages shown during the test; the last check needs both saves to have passed
    // without one.
    testing_support::RecordingUi ui;
    auto content = hextest::OpenDisk(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(300u, content->Remove(NoCursor(), 0, 300));
    EXPECT_EQ(0u, content->GetSize());
    EXPECT_TRUE(content->Blocks().empty());
    char b;
    EXPECT_EQ(0u, content->Read(&b, 0, 1));
    // With no byte to overwrite Write does nothing, while the Add further down gives the empty
    // list its first block again.
    EXPECT_EQ(0u, content->Write(NoCursor(), "x", 0, 1));
    ASSERT_TRUE(content->WriteFile(path));
    EXPECT_EQ("", testing_support::ReadBytes(path));
    EXPECT_EQ(2u, content->Add(NoCursor(), 0, 2, "ab"));
    EXPECT_EQ("ab", hextest::ReadAll(*content));
    ASSERT_TRUE(content->WriteFile(path));
    EXPECT_EQ("ab", testing_support::ReadBytes(path));
    EXPECT_TRUE(ui.messages.empty());
}

// A big file the user may not write opens read-only: it can be edited and exported, not saved.
TEST(FileContentDisk, AReadOnlyFileOpensReadOnly) {
    TempDir dir;
    hextest::OpenToAll(dir.Path());
    const wxString path = dir / "ro.bin";
    const wxString copy = dir / "copy.bin";
    const std::string bytes = hextest::Pattern(5000);
    ASSERT_TRUE(WriteBytes(path, bytes));
    ASSERT_EQ(0, ::chmod(path.fn_str(), 0444));
    // File modes don't stop root from writing, so the steps run without privileges. They report by
    // text: the first one that fails names itself, and an empty string means that all passed.
    const std::string result = hextest::Unprivileged([&]() -> std::string {
        testing_support::RecordingUi ui;
        auto content = hextest::OpenDisk(path);
        if (!content) return "not opened";
        if (!content->IsReadOnly()) return "not read-only";
        if (content->Write(NoCursor(), "x", 0, 1) != 1) return "no edit";
        if (content->WriteFile(path)) return "saved a read-only file";
        // The refused save must show exactly one message. This is checked before the export so
        // that the count belongs to the save alone.
        if (ui.messages.size() != 1) return "no message";
        if (!content->WriteFile(copy)) return "no export";
        // The export holds the edit made in memory, while the check after the block finds the
        // original file unchanged.
        if (testing_support::ReadBytes(copy) != "x" + bytes.substr(1)) return "wrong export";
        return std::string();
    });
    EXPECT_EQ("", result);
    EXPECT_EQ(bytes, testing_support::ReadBytes(path));
}

}  // namespace
