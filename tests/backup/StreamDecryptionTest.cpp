/*
 * Decrypts streams made with a known key and checks the output's length and content, the messages
 * and the progress shown. The tests go through DecryptStoredData, mostly by way of Decrypt, which
 * writes the ciphertext to a file and opens it. The length comes from the padding when that is
 * valid and from the recorded size otherwise. A failed or cancelled run must leave an existing
 * output file as it was and no extra file beside it.
 */
#include "backup/StreamDecryption.h"
#include "tests/support/EncryptedBackup.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <wx/dir.h>
#include <wx/file.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {
const std::string kKey = FixtureBytes("file key", 32);
// EncryptStoredFile isn't given an IV, so this must equal the one it uses. With another IV, CBC
// would get the first 16 bytes wrong and the rest right.
const std::string kIv(16, '\0');
// The pointer is good only while the string lives and is unchanged, so don't pass a temporary that
// has to outlast the call.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Decrypts the stored bytes into dir/out; the result and what out then holds.
bool Decrypt(const TempDir& dir, const std::string& stored, uint64_t recordedSize, ui::ProgressReporter* dialog = nullptr,
         int doneMB = 0, int totalMB = 0) {
    WriteBytes(dir / "stored", stored);
    wxFile in(dir / "stored");
    return DecryptStoredData(in, stored.size(), recordedSize, U(kKey), U(kIv), dir / "out", dialog, doneMB, totalMB);
}

// Hidden files are counted too, so a leftover working file in the folder shows up under whatever
// name it has.
size_t FilesIn(const wxString& folder) {
    wxArrayString names;
    wxDir::GetAllFiles(folder, &names, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return names.size();
}
}  // namespace

// Valid padding beats the recorded size in both directions: 5000 bytes are stored as 5008, and
// records of 100, 0 or 9000 all give 5000 back. Without it, a size inside the last block cuts the
// output, as 20 of 32 does, and zero means everything is kept.
TEST(StreamDecryption, OutputLengthRules) {
    const std::string plain = FixtureBytes("plain", 5000);
    // Whole blocks whose last byte is no valid padding.
    std::string unpadded = FixtureBytes("unpadded", 32);
    // Padding bytes can't exceed the block size of 16, so 255 rules valid padding out.
    unpadded[31] = char(0xFF);
    struct Case {
        const char* name;
        std::string stored;
        uint64_t recorded;
        std::string expected;
    } cases[] = {
        {"exact size", EncryptStoredFile(kKey, plain.substr(0, 20)), 20, plain.substr(0, 20)},
        {"block-sized file", EncryptStoredFile(kKey, plain.substr(0, 32)), 32, plain.substr(0, 32)},
        {"empty plain file", EncryptStoredFile(kKey, ""), 0, ""},
        // A database that grew after its record was made: the padding says where it ends.
        {"stale smaller size", EncryptStoredFile(kKey, plain), 100, plain},
        {"stale zero size", EncryptStoredFile(kKey, plain), 0, plain},
        // A database that shrank: the record asks for more than the ciphertext holds.
        {"stale larger size", EncryptStoredFile(kKey, plain), 9000, plain},
        {"stale size one block larger", EncryptStoredFile(kKey, plain), 5016, plain},
        {"one block, exact size", EncryptStoredFile(kKey, plain.substr(0, 11)), 11, plain.substr(0, 11)},
        {"one block, stale smaller size", EncryptStoredFile(kKey, plain.substr(0, 11)), 3, plain.substr(0, 11)},
        {"one block, stale larger size", EncryptStoredFile(kKey, plain.substr(0, 11)), 4096, plain.substr(0, 11)},
        // Without valid padding the record decides.
        {"no padding, size within last block", EncryptCbc(kKey, kIv, unpadded, false), 20, unpadded.substr(0, 20)},
        {"no padding, size zero", EncryptCbc(kKey, kIv, unpadded, false), 0, unpadded},
        {"no padding, exact", EncryptCbc(kKey, kIv, unpadded, false), 32, unpadded},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RecordingUi ui;
        ASSERT_TRUE(Decrypt(dir, c.stored, c.recorded)) << c.name;
        EXPECT_EQ(ReadBytes(dir / "out"), c.expected) << c.name;
        EXPECT_TRUE(ui.messages.empty()) << c.name;
        EXPECT_TRUE(ui.progress.empty()) << c.name;
    }
}

// Failures come from a length that isn't a multiple of 16, or from missing padding when the record
// exceeds the data, such as 100 against 64 or 17 against 16. Empty input fails as well, but
// without a message.
TEST(StreamDecryption, DamagedStreamsChangeNothing) {
    const std::string stored = EncryptStoredFile(kKey, FixtureBytes("plain", 100));  // 112 bytes
    struct Case {
        const char* name;
        std::string stored;
        uint64_t recorded;
        bool message;
    } cases[] = {
        {"not whole blocks", stored.substr(0, 100), 100, true},
        // Cut at a block boundary: no valid padding, and the record asks for more.
        {"shorter than the record", stored.substr(0, 64), 100, true},
        {"one block without padding, record larger", EncryptCbc(kKey, kIv, std::string(15, 'x') + "\xff", false),
         17, true},
        {"no data", "", 0, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir / "out", "previous");
        RecordingUi ui;
        EXPECT_FALSE(Decrypt(dir, c.stored, c.recorded)) << c.name;
        EXPECT_EQ(ReadBytes(dir / "out"), "previous") << c.name;
        // Just stored and out, so no partial file remains.
        EXPECT_EQ(FilesIn(dir.Path()), 2u) << c.name;
        if (c.message)
            EXPECT_EQ(ui.Texts(), std::vector<wxString>{"The encrypted data is truncated or damaged."}) << c.name;
        else
            EXPECT_TRUE(ui.messages.empty()) << c.name;
    }
}

// CBC needs the last ciphertext block of one chunk to decrypt the first of the next. If that were
// lost, 16 bytes right after the 16 MB mark would be wrong. Progress is 16 of 20 MB, so 80, then
// 100.
TEST(StreamDecryption, ChunksChainAcrossTheStream) {
    // 20 MB: a whole first chunk, then a 4 MB final chunk; the own dialog reports both.
    const std::string plain = FixtureBytes("big", 20 * 1048576 + 7);
    TempDir dir;
    RecordingUi ui;
    ASSERT_TRUE(Decrypt(dir, EncryptStoredFile(kKey, plain), plain.size()));
    EXPECT_TRUE(ReadBytes(dir / "out") == plain);
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Decrypting file...");
    EXPECT_EQ(ui.progress[0].message, "Decrypting file, please wait...");
    EXPECT_EQ(ui.progress[0].range, 100);
    EXPECT_EQ(ui.progress[0].values, (std::vector<int>{80, 100}));
}

// The data is exactly one chunk, so the first chunk is also the last and must get the
// end-of-stream treatment. The last byte, 0xEE, is 238 and so can't be padding.
TEST(StreamDecryption, ExactChunkWithoutPaddingUsesTheRecord) {
    // 16 MB of whole blocks and no valid padding: the recorded size, 5 bytes less, is what is written.
    std::string plain = FixtureBytes("chunk", 16777216);
    plain.back() = char(0xEE);
    TempDir dir;
    RecordingUi ui;
    ASSERT_TRUE(Decrypt(dir, EncryptCbc(kKey, kIv, plain, false), plain.size() - 5));
    const std::string out = ReadBytes(dir / "out");
    EXPECT_EQ(out.size(), plain.size() - 5);
    EXPECT_TRUE(out == plain.substr(0, plain.size() - 5));
}

TEST(StreamDecryption, OwnDialogFromTenMegabytes) {
    for (size_t mb : {9u, 10u}) {
        // Padding adds 16 bytes to this length, so the stored data is exactly 9 or 10 MB, one on
        // each side of the limit.
        const std::string plain = FixtureBytes("mb", mb * 1048576 - 16);
        TempDir dir;
        RecordingUi ui;
        ASSERT_TRUE(Decrypt(dir, EncryptStoredFile(kKey, plain), plain.size()));
        EXPECT_EQ(ui.progress.size(), mb == 10 ? 1u : 0u) << mb;
    }
}

// With a dialog passed in, progress counts the whole batch: 90 MB done plus 16, then plus 20, out
// of 100. Without one, the call opens its own, and cancelling there makes it fail.
TEST(StreamDecryption, BatchProgressAndCancel) {
    const std::string plain = FixtureBytes("batch", 20 * 1048576);
    const std::string stored = EncryptStoredFile(kKey, plain);
    {
        TempDir dir;
        RecordingUi ui;
        auto dialog = ui.CreateProgress("batch", "", 100, nullptr, ui::ProgressOption::None);
        ASSERT_TRUE(Decrypt(dir, stored, plain.size(), dialog.get(), 90, 100));
        // 106 and 110 are shown as 99; no dialog of its own.
        ASSERT_EQ(ui.progress.size(), 1u);
        EXPECT_EQ(ui.progress[0].values, (std::vector<int>{99, 99}));
    }
    {
        TempDir dir;
        WriteBytes(dir / "out", "previous");
        RecordingUi ui;
        // Cancels at the first report, after the first chunk, which is why a single value is
        // recorded below.
        ui.cancelAfterUpdates = 0;
        EXPECT_FALSE(Decrypt(dir, stored, plain.size()));
        ASSERT_EQ(ui.progress.size(), 1u);
        EXPECT_EQ(ui.progress[0].values.size(), 1u);
        // A cancelled decryption leaves no partial file behind.
        EXPECT_EQ(ReadBytes(dir / "out"), "previous");
        EXPECT_EQ(FilesIn(dir.Path()), 2u);
    }
}

TEST(StreamDecryption, UnwritableOutputFails) {
    TempDir dir;
    RecordingUi ui;
    WriteBytes(dir / "stored", EncryptStoredFile(kKey, "abc"));
    wxFile in(dir / "stored");
    // The three bytes are stored as one block of 16. The input is fine, so the missing target
    // folder alone makes the call fail.
    EXPECT_FALSE(DecryptStoredData(in, 16, 3, U(kKey), U(kIv), dir / "missing/out", nullptr, 0, 0));
    EXPECT_FALSE(wxFileExists(dir / "missing/out"));
}
