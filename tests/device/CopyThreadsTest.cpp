// Copies to and from the device through the producer thread, against the simulator: the bytes
// that arrive, what a failure or a cancel leaves behind, and the progress of a batch.
#include "device/CopyThreads.h"

#include "device/CiFuse.h"
#include "tests/device/AfcTestSupport.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <wx/dir.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using device_tests::AfcTest;
using device_tests::ScriptedProgress;
using testing_support::ReadBytes;
using testing_support::Sha256Hex;
using testing_support::TempDir;
using testing_support::WriteBytes;

constexpr uint64_t kMiB = 1024 * 1024;

// Bytes that show a lost, doubled or shifted block.
std::string Pattern(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. Another seed gives
    // other bytes.
    uint32_t state = seed * 2654435761u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low ones repeat too soon: the lowest would start over
        // every 256 bytes, and a block shifted by a multiple of that would look right.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The copy calls take local paths as UTF-8 bytes, not as wxString.
std::string Local(const TempDir& dir, const char* name) { return std::string((dir / name).utf8_str()); }

// The names in a local folder.
std::vector<wxString> Listed(const TempDir& dir) {
    std::vector<wxString> names;
    wxDir folder(dir.Path());
    wxString name;
    // wxDir lists hidden files too by default, so a temporary copy left behind would show. The
    // names are sorted afterwards because a folder's own order isn't fixed.
    for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Each test starts with a layer open on the media area, a file there that a copy may replace, and
// an empty folder for new files. The local side is a temporary folder.
class CopyTest : public AfcTest {
protected:
    void SetUp() override {
        AfcTest::SetUp();
        PlugFiles("\"media\": {\"/doc.txt\": \"the previous version\", \"/Downloads/\": {}}");
        // Comes last, as it opens the area of the device that was just plugged in.
        m_fuse = OpenLayer();
    }
    // Treats one file as a whole batch: the size goes in once as the file's whole MiB and once as
    // the batch's total in bytes. With no layer in "from" the source is a local path, otherwise a
    // path on that layer's device.
    int ToDevice(const std::string& target, const std::string& source, uint64_t size, ui::ProgressReporter* progress,
                 uint64_t* done = nullptr, time_t start = 0, CiFuse* from = nullptr) {
        return m_fuse->CopyFileToDevice(from, target, source, size >> 20, size, progress, done, "Copying\n", start);
    }
    // The media area holds only these paths (no temporary copy left anywhere) and no open file.
    void ExpectOnly(const std::vector<std::string>& paths) {
        EXPECT_EQ(Paths(), paths);
        EXPECT_EQ(OpenHandles(), 0u);
    }

    std::unique_ptr<CiFuse> m_fuse;
    TempDir m_dir;
};

TEST_F(CopyTest, FilesArriveByteForByteBothWays) {
    // The empty file comes first, so the 30 MiB of the second round also have to replace an
    // existing file on both sides.
    for (const size_t size : {size_t(0), size_t(30 * kMiB)}) {
        const std::string bytes = Pattern(size);
        const std::string source = Local(m_dir, "source.bin");
        ASSERT_TRUE(WriteBytes(m_dir / "source.bin", bytes));
        ScriptedProgress progress;
        uint64_t done = 0;
        ASSERT_EQ(ToDevice("/Downloads/file.bin", source, size, &progress, &done), 0) << size;
        // Joined before the copy returns: nothing of the producer outlives the call.
        EXPECT_EQ(CProducerThread::LiveCount(), 0) << size;
        const auto arrived = Read("/Downloads/file.bin", "media", false);
        EXPECT_TRUE(arrived.exists) << size;
        EXPECT_EQ(arrived.size, size);
        EXPECT_EQ(arrived.sha256, Sha256Hex(bytes)) << size;
        // The count is exact to the byte, although the copy is also given the size in whole MiB.
        EXPECT_EQ(done, size);
        // 30 MiB go in two chunks of 15; an empty file is one empty chunk, and no progress.
        EXPECT_EQ(progress.values, size ? std::vector<int>({50, 100}) : std::vector<int>{});

        const std::string back = Local(m_dir, "back.bin");
        // Progress and count may both be null.
        ASSERT_EQ(m_fuse->CopyFileFromDevice(back, "/Downloads/file.bin", size, nullptr, nullptr, "", 0), 0) << size;
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print up to 30 MiB on a failure.
        EXPECT_TRUE(ReadBytes(m_dir / "back.bin") == bytes) << size;
        ExpectOnly({"/doc.txt", "/Downloads", "/Downloads/file.bin"});
    }
    // The source is still there, and no temporary file is beside the two.
    EXPECT_EQ(Listed(m_dir), (std::vector<wxString>{"back.bin", "source.bin"}));
}

TEST_F(CopyTest, FilesCopyFromAnotherDevice) {
    // The 5 bytes over make the last chunk an uneven one, so a copy that counts in whole MiB or
    // whole chunks would lose them.
    const uint64_t size = 21 * kMiB + 5;  // two chunks of 11 MiB
    const std::string sourceUdid =
        PlugDevice("\"afc\": {\"media\": {\"/big.mov\": {\"size\": " + std::to_string(size) + "}}}");
    CiDevice sourceDevice;
    ASSERT_TRUE(sourceDevice.Connect(sourceUdid.c_str())) << sourceDevice.m_error;
    auto source = std::make_unique<CiFuse>(&sourceDevice);
    ASSERT_EQ(source->Open(nullptr, false), 0) << source->m_message;

    ScriptedProgress progress;
    // The producer reads through the other device's layer while this one writes.
    ASSERT_EQ(ToDevice("/Downloads/big.mov", "/big.mov", size, &progress, nullptr, 0, source.get()), 0);
    source.reset();  // the producer is done with it once the copy has returned
    const auto copied = Read("/Downloads/big.mov", "media", false);
    EXPECT_EQ(copied.size, size);
    // The source was scripted by its size alone, so its hash has to be asked of the simulator.
    EXPECT_EQ(copied.sha256, testing_support::ReadSimulatedFile(Simulator(), sourceUdid, "media", "/big.mov", false).sha256);
    // 11 of 21 MiB are 52.4 percent, cut to 52. The second chunk brings the rest.
    EXPECT_EQ(progress.values, (std::vector<int>{52, 100}));
    EXPECT_EQ(testing_support::OpenSimulatedHandles(Simulator(), sourceUdid), 0u);  // the source was closed
    ExpectOnly({"/doc.txt", "/Downloads", "/Downloads/big.mov"});
}

TEST_F(CopyTest, CancelInTheFirstChunkLeavesNoTargetAndEndsTheProducer) {
    const std::string bytes = Pattern(30 * kMiB);
    ASSERT_TRUE(WriteBytes(m_dir / "source.bin", bytes));
    // One target is new and must not appear, the other exists and must keep its text.
    for (const char* target : {"/Downloads/new.bin", "/doc.txt"}) {
        // Answers cancel at the first update, while half of the 30 MiB is still to come.
        ScriptedProgress progress(1);
        // Starts at 5, so that a count set back to 0 would be noticed as well as one that moved
        // on.
        uint64_t done = 5;
        // A cancel returns 1, apart from the failures, which are negative.
        EXPECT_EQ(ToDevice(target, Local(m_dir, "source.bin"), bytes.size(), &progress, &done), 1) << target;
        // Gives the producer up to two seconds to end, so a stuck one fails the checks below
        // instead of hanging the test. The real limit is the 100 ms counted from the cancel.
        while (CProducerThread::LiveCount() > 0 &&
               std::chrono::steady_clock::now() - progress.cancelledAt < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(CProducerThread::LiveCount(), 0) << target;
        EXPECT_LT(std::chrono::steady_clock::now() - progress.cancelledAt, std::chrono::milliseconds(100)) << target;
        // No further update may follow once the answer was cancel.
        EXPECT_EQ(progress.values.size(), 1u) << target;
        EXPECT_EQ(done, 5u) << target;  // the batch's count moves only on success
    }
    EXPECT_EQ(Read("/doc.txt").data, "the previous version");
    ExpectOnly({"/doc.txt", "/Downloads"});
}

TEST_F(CopyTest, AFailedWriteKeepsThePreviousDeviceFileWhole) {
    ASSERT_TRUE(WriteBytes(m_dir / "new.txt", Pattern(3 * kMiB)));
    // Only one write is refused, so the second copy of this test can go through without a reset.
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.FileWrite", "{\"error\": \"NoSpaceLeft\", \"times\": 1}"));
    uint64_t done = 0;
    // 18 is AFC's "no space left", passed on negated.
    EXPECT_EQ(ToDevice("/doc.txt", Local(m_dir, "new.txt"), 3 * kMiB, nullptr, &done), -18);
    EXPECT_EQ(CProducerThread::LiveCount(), 0);
    EXPECT_EQ(done, 0u);
    // The old text can survive a failed write only if the new bytes don't go straight into the
    // target.
    EXPECT_EQ(Read("/doc.txt").data, "the previous version");
    ExpectOnly({"/doc.txt", "/Downloads"});

    // The producer was stopped: the next copy starts afresh and replaces the file.
    EXPECT_EQ(ToDevice("/doc.txt", Local(m_dir, "new.txt"), 3 * kMiB, nullptr, &done), 0);
    // The hash is that of the whole new file, so nothing of the stopped copy may have got into it.
    EXPECT_EQ(Read("/doc.txt", "media", false).sha256, Sha256Hex(Pattern(3 * kMiB)));
    EXPECT_EQ(done, 3 * kMiB);
    ExpectOnly({"/doc.txt", "/Downloads"});
}

TEST_F(CopyTest, ASourceThatCantBeReadNeverTouchesTheDevice) {
    ASSERT_TRUE(wxMkdir(m_dir / "folder"));
    struct Case {
        const char* name;
        std::string source;
        bool fromDevice;
        // Local failures are negated errno values and device failures negated AFC codes, so what a
        // number means depends on where the source was.
        int expected;
    };
    const Case cases[] = {
        {"missing local file", Local(m_dir, "nothing.bin"), false, -ENOENT},
        // fopen takes a folder; reading it fails, and that must not pass for an empty file.
        {"unreadable local file", Local(m_dir, "folder"), false, -EISDIR},
        {"missing device file", "/nothing.bin", true, -8},
    };
    for (const Case& c : cases) {
        // A source that fails must neither change an existing target nor create a new one.
        for (const char* target : {"/doc.txt", "/Downloads/fresh.txt"}) {
            // The size given is 0, as for a file that really is empty, so nothing but the error
            // can keep an empty copy from replacing the target.
            EXPECT_EQ(ToDevice(target, c.source, 0, nullptr, nullptr, 0, c.fromDevice ? m_fuse.get() : nullptr),
                      c.expected)
                << c.name << " " << target;
        }
        EXPECT_EQ(Read("/doc.txt").data, "the previous version") << c.name;
        ExpectOnly({"/doc.txt", "/Downloads"});
    }
}

TEST_F(CopyTest, CopiesFromTheDeviceKeepTheLocalFileUntilTheyAreWhole) {
    // 31457280 bytes are 30 MiB, enough for a cancel to come before the end.
    ASSERT_TRUE(testing_support::WriteSimulatedFile(Simulator(), m_udid, "media", "/big.bin", "{\"size\": 31457280}"));
    const std::string target = Local(m_dir, "mine.txt");
    struct Case {
        const char* name;
        const char* source;
        const char* errorKey;
        const char* errorEntry;
        // -1 stands in the cases that run without a cancel, 1 cancels at the first update.
        int cancelAfter;
        int expected;
    };
    // Each scripted error lasts for one request. It is used up by its own case and needs no reset
    // before the next, or before the whole copy at the end.
    const Case cases[] = {
        {"device file missing", "/nothing.bin", "", "", -1, -8},
        {"open refused", "/big.bin", "afc.FileOpen./big.bin", "{\"error\": 10, \"times\": 1}", -1, -10},
        {"read failed", "/big.bin", "afc.FileRead", "{\"error\": 4, \"times\": 1}", -1, -4},
        {"cancelled", "/big.bin", "", "", 1, 1},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that damage done in one can't show up in another.
        ASSERT_TRUE(WriteBytes(m_dir / "mine.txt", "keep me"));
        if (*c.errorKey) {
            ASSERT_TRUE(Simulator().SetError(m_udid, c.errorKey, c.errorEntry));
        }
        ScriptedProgress progress(c.cancelAfter);
        uint64_t done = 0;
        EXPECT_EQ(m_fuse->CopyFileFromDevice(target, c.source, 30 * kMiB, &progress, &done, "", 0), c.expected)
            << c.name;
        EXPECT_EQ(ReadBytes(m_dir / "mine.txt"), "keep me") << c.name;
        // The list includes hidden files, so this also proves that no partial copy was left.
        EXPECT_EQ(Listed(m_dir), std::vector<wxString>{"mine.txt"}) << c.name;
        EXPECT_EQ(done, 0u) << c.name;
        EXPECT_EQ(OpenHandles(), 0u) << c.name;
    }
    // The size given is 0, yet all 30 MiB must arrive: the length comes from the device and not
    // from the caller.
    ASSERT_EQ(m_fuse->CopyFileFromDevice(target, "/big.bin", 0, nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(Sha256Hex(ReadBytes(m_dir / "mine.txt")), Read("/big.bin", "media", false).sha256);
}

TEST_F(CopyTest, ADeviceFileIsReadNoFurtherThanTheSizeItGives) {
    // It says 10 bytes and holds 30 MiB: to this computer and to another place on a device alike,
    // the copy stops at the size.
    ASSERT_TRUE(testing_support::WriteSimulatedFile(Simulator(), m_udid, "media", "/big.bin", "{\"size\": 31457280}"));
    ASSERT_TRUE(Simulator().SetError(m_udid, "afc.GetFileInfo./big.bin",
                                     R"({"value": [["st_size", "10"], ["st_ifmt", "S_IFREG"]]})"));
    // The scripted size has no "times" limit, so it holds for this copy and for the next, which
    // reads and writes through the same layer.
    ASSERT_EQ(m_fuse->CopyFileFromDevice(Local(m_dir, "big.bin"), "/big.bin", 10, nullptr, nullptr, "", 0), 0);
    ASSERT_EQ(ToDevice("/Downloads/big.bin", "/big.bin", 10, nullptr, nullptr, 0, m_fuse.get()), 0);
    const std::string head = ReadBytes(m_dir / "big.bin");
    EXPECT_EQ(head.size(), 10u);
    EXPECT_EQ(Read("/Downloads/big.bin").data, head);
    // One read for each copy: the 10 bytes come at once, and no second read goes looking for the
    // end.
    EXPECT_EQ(Simulator().Log().Count("afc", "FileRead"), 2u);
}

TEST_F(CopyTest, ProgressRunsOnAcrossTheFilesOfABatch) {
    // Two seeds, so the files differ although their sizes are the same.
    ASSERT_TRUE(WriteBytes(m_dir / "a.bin", Pattern(2 * kMiB, 1)));
    ASSERT_TRUE(WriteBytes(m_dir / "b.bin", Pattern(2 * kMiB, 2)));
    ScriptedProgress progress;
    uint64_t done = 0;
    const time_t start = std::time(nullptr);
    // Two chunks of 1 MiB each; one count and one start time for both files.
    ASSERT_EQ(m_fuse->CopyFileToDevice(nullptr, "/a.bin", Local(m_dir, "a.bin"), 2, 4 * kMiB, &progress, &done,
                                       "File a\n", start),
              0);
    // The count enters at 2 MiB, so this file's first update is at 3 of 4 MiB, 75 percent, and not
    // back at 25.
    ASSERT_EQ(m_fuse->CopyFileToDevice(nullptr, "/b.bin", Local(m_dir, "b.bin"), 2, 4 * kMiB, &progress, &done,
                                       "File b\n", start),
              0);
    EXPECT_EQ(done, 4 * kMiB);
    EXPECT_EQ(progress.values, (std::vector<int>{25, 50, 75, 100}));
    ASSERT_EQ(progress.messages.size(), 4u);
    // On a slow run the second may have changed since the start, and the speed with it. The exact
    // text is compared only when it can't have.
    if (std::time(nullptr) == start) {  // the speed stays 0 for the first second of a batch
        EXPECT_EQ(progress.messages[0], "File a\n1.0 MB\t/ 4.0 MB,   0 bytes/s");
    }
    EXPECT_TRUE(progress.messages[3].StartsWith("File b\n4.0 MB\t/ 4.0 MB,   ")) << progress.messages[3];

    // Started two seconds ago, the batch shows its speed.
    ScriptedProgress later;
    // A new batch starts its count at 0. Left at 4 MiB, it would be past this batch's total of 2
    // MiB from the start.
    done = 0;
    ASSERT_EQ(m_fuse->CopyFileToDevice(nullptr, "/a.bin", Local(m_dir, "a.bin"), 2, 2 * kMiB, &later, &done, "",
                                       std::time(nullptr) - 2),
              0);
    ASSERT_FALSE(later.messages.empty());
    EXPECT_FALSE(later.messages.back().EndsWith(" 0/s")) << later.messages.back();
    // Either unit can be right: 2 MiB over two seconds are about 1 MB/s, but over three they are
    // near 683 kB/s.
    EXPECT_TRUE(later.messages.back().EndsWith(" kB/s") || later.messages.back().EndsWith(" MB/s"))
        << later.messages.back();
}

}  // namespace
