// Thousands of random edits, undos and redos on a 5 MiB block-list content, checked against a
// plain byte string after every step and after saving by every route.
#include "HexEditor/core/FileContentDisk.h"
#include "tests/HexEditor/core/HexTestSupport.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using hextest::NoCursor;
using testing_support::ReadBytes;

namespace {

// The plain model: the same edits on a string, with the same clipping as the contents.
class Reference {
public:
    explicit Reference(std::string bytes) : m_bytes(std::move(bytes)) {}
    const std::string& Bytes() const { return m_bytes; }
    // Replaces the removed bytes at pos by the inserted ones and remembers both. The caller clips
    // the range first: substr throws when pos is past the end and shortens a count that is too
    // long.
    void Edit(uint64_t pos, uint64_t removed, const std::string& inserted) {
        // The old bytes must be copied before the replace below destroys them.
        Record r{pos, m_bytes.substr(pos, removed), inserted};
        m_bytes.replace(pos, removed, inserted);
        m_applied.push_back(std::move(r));
        // A new edit drops everything that was undone, and the content is expected to do the same,
        // or later redo steps would disagree.
        m_redo.clear();
    }
    // Swaps the inserted bytes back for the removed ones. With "abcd", Edit(1, 2, "X") gives
    // "aXd", and undoing it replaces one byte at 1 by "bc". False means there was nothing to undo,
    // which matches a null result from the content.
    bool Undo() {
        if (m_applied.empty()) return false;
        Record r = m_applied.back();
        m_applied.pop_back();
        m_bytes.replace(r.pos, r.inserted.size(), r.removed);
        m_redo.push_back(std::move(r));
        return true;
    }
    // The mirror of Undo: the record returns to m_applied, so it can be undone again.
    bool Redo() {
        if (m_redo.empty()) return false;
        Record r = m_redo.back();
        m_redo.pop_back();
        m_bytes.replace(r.pos, r.removed.size(), r.inserted);
        m_applied.push_back(std::move(r));
        return true;
    }

private:
    // Holds both sides of an edit, so the same record serves undo and redo at the same position.
    struct Record {
        uint64_t pos;
        std::string removed, inserted;
    };
    std::string m_bytes;
    std::vector<Record> m_applied, m_redo;
};

class RandomEdits : public testing::Test {
protected:
    void SetUp() override {
        path = dir / "five.bin";
        ASSERT_TRUE(testing_support::WriteBytes(path, hextest::Pattern(5 << 20, 3)));
        content = hextest::OpenDisk(path);
        ASSERT_TRUE(content);
        // Built from the same Pattern arguments as the file, so model and content start out equal.
        reference = std::make_unique<Reference>(hextest::Pattern(5 << 20, 3));
    }

    // Mostly short lengths: 90 in 100 are up to 64 bytes, 7 up to 4096 and 3 up to 200000. The
    // result is at least 1, so no step asks for an empty edit.
    uint64_t Length() {
        const unsigned roll = rng() % 100;
        if (roll < 3) return 1 + rng() % 200000;  // spans many blocks
        if (roll < 10) return 1 + rng() % 4096;
        return 1 + rng() % 64;
    }
    std::string Bytes(uint64_t n) {
        std::string b(n, '\0');
        for (auto& c : b) c = static_cast<char>(rng());
        return b;
    }

    // One random step; only overwrites when onlyOverwrite.
    void Step(bool onlyOverwrite) {
        const uint64_t size = reference->Bytes().size();
        // Out of ten rolls, three overwrite, two insert, two remove, two undo and one redoes.
        const unsigned op = onlyOverwrite ? 0 : rng() % 10;
        // The position may equal the size. An insert there appends, while an overwrite or removal
        // must do nothing and return 0.
        uint64_t pos = size ? rng() % (size + 1) : 0;
        // About one step in fifty goes to the last byte, where an overwrite or removal is clipped
        // to a single byte.
        if (rng() % 50 == 0) pos = size ? size - 1 : 0;
        uint64_t n = Length();
        if (op < 3) {  // overwrite
            const std::string data = Bytes(n);
            const uint64_t done = content->Write(NoCursor(), data.data(), pos, n);
            if (pos < size) {
                // An overwrite never makes the content longer, so the expected count is clipped to
                // what lies between pos and the end.
                n = std::min(n, size - pos);
                ASSERT_EQ(n, done);
                reference->Edit(pos, n, data.substr(0, n));
            } else {
                // Nothing goes into the model's history here, so the content may not add an undo
                // step either, or the two histories would drift apart.
                ASSERT_EQ(0u, done);
            }
        } else if (op < 5) {  // insert
            const std::string data = Bytes(n);
            // Inserts are never clipped, as pos is at most the size.
            ASSERT_EQ(n, content->Add(NoCursor(), pos, n, data.data()));
            reference->Edit(pos, 0, data);
        } else if (op < 7) {  // remove
            const uint64_t done = content->Remove(NoCursor(), pos, n);
            if (pos < size) {
                n = std::min(n, size - pos);
                ASSERT_EQ(n, done);
                reference->Edit(pos, n, "");
            } else {
                ASSERT_EQ(0u, done);
            }
        } else if (op < 9) {
            // Both sides are stepped here, and they must agree on whether anything was left to
            // undo.
            ASSERT_EQ(reference->Undo(), content->Undo() != nullptr);
        } else {
            ASSERT_EQ(reference->Redo(), content->Redo() != nullptr);
        }
        Check(pos);
    }

    // Checks the block list, the size and two windows of up to 600 bytes, one around the edit and
    // one at random. Comparing all 5 MiB after each step would be far slower, so that is left to
    // CheckWhole.
    void Check(uint64_t around) {
        ASSERT_EQ("", content->CheckBlocks().ToStdString());
        const std::string& ref = reference->Bytes();
        ASSERT_EQ(ref.size(), content->GetSize());
        for (uint64_t at : {around, uint64_t(rng() % (ref.size() + 1))}) {
            // The window starts 300 bytes before the position, so 1000 gives 700 to 1299. The
            // outer min is needed because the position was chosen before the step, and a removal
            // or undo may have left it past the end.
            const uint64_t from = std::min<uint64_t>(at > 300 ? at - 300 : 0, ref.size());
            const uint64_t n = std::min<uint64_t>(600, ref.size() - from);
            std::string got(n, '\0');
            ASSERT_EQ(n, content->Read(got.data(), from, n));
            ASSERT_TRUE(got == ref.substr(from, n)) << "at " << from;
        }
    }

    // ASSERT_TRUE on a comparison, because ASSERT_EQ would print megabytes of binary data on a
    // mismatch.
    void CheckWhole() { ASSERT_TRUE(hextest::ReadAll(*content) == reference->Bytes()); }

    // After a save the content must also read back the same, since its blocks now have to refer to
    // the file just written.
    void CheckSaved(const wxString& file) {
        ASSERT_TRUE(ReadBytes(file) == reference->Bytes());
        ASSERT_FALSE(content->Modified());
        CheckWhole();
    }

    testing_support::TempDir dir;
    testing_support::RecordingUi ui;
    wxString path;
    std::unique_ptr<FileContentDisk> content;
    std::unique_ptr<Reference> reference;
    // A fixed seed makes every run take the same steps, so a reported step number can be
    // reproduced. An extra draw anywhere changes all the steps after it.
    std::mt19937 rng{20261226};
};

TEST_F(RandomEdits, MatchAPlainByteStringThroughEverySave) {
    for (int i = 0; i < 3000; ++i) {
        // An ASSERT inside a helper only leaves that helper; this wrapper is what stops the test
        // at the first bad step.
        ASSERT_NO_FATAL_FAILURE(Step(false)) << "step " << i;
        if (i % 250 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckWhole()) << "step " << i;
        }
    }
    // Another file, then the temporary-file route on it, then in place.
    const wxString other = dir / "other.bin";
    ASSERT_TRUE(content->WriteFile(other));
    ASSERT_NO_FATAL_FAILURE(CheckSaved(other));
    for (int i = 0; i < 500; ++i) {
        ASSERT_NO_FATAL_FAILURE(Step(false)) << "step " << i;
    }
    // The content has belonged to this file since the previous save, so this one replaces the file
    // its own blocks read from.
    ASSERT_TRUE(content->WriteFile(other));
    ASSERT_NO_FATAL_FAILURE(CheckSaved(other));
    struct stat before, after;
    ASSERT_EQ(0, ::stat(other.fn_str(), &before));
    // Overwrites keep every byte at its offset and the size unchanged, which allows the save to go
    // in place; the equal inode numbers below confirm it.
    for (int i = 0; i < 300; ++i) {
        ASSERT_NO_FATAL_FAILURE(Step(true)) << "step " << i;
    }
    ASSERT_TRUE(content->WriteFile(other));
    ASSERT_EQ(0, ::stat(other.fn_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_NO_FATAL_FAILURE(CheckSaved(other));
    // Undo past the saves, then save what that gives.
    for (int i = 0; i < 400; ++i) {
        // At most 300 edits were made since the previous save, so 400 undos reach back beyond it
        // into older history.
        ASSERT_EQ(reference->Undo(), content->Undo() != nullptr);
        ASSERT_NO_FATAL_FAILURE(Check(0));
    }
    ASSERT_TRUE(content->WriteFile(other));
    ASSERT_NO_FATAL_FAILURE(CheckSaved(other));
    // Every save went to the other file, so the one first opened must still hold its original
    // bytes.
    EXPECT_TRUE(ReadBytes(path) == hextest::Pattern(5 << 20, 3));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
