/*
 * Checks CopyFileWithProgress on real files in a temporary folder: the bytes copied, the progress
 * values shown and the messages raised on failure. The copy is never handed the RecordingUi, yet
 * its dialogs and messages land there, so each test creates one before copying. Progress takes one
 * of two routes: a dialog passed in by the caller, scaled by the done and total MiB that follow
 * it, or a dialog the copy opens itself for a large file.
 */
#include "backup/CopyFile.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {
constexpr size_t MiB = 1048576;

// A file of size bytes made without holding it in memory twice.
void MakeFile(const wxString& path, size_t size) {
    FILE* f = fopen(path.fn_str(), "wb");
    ASSERT_NE(f, nullptr);
    // For size 0 the seek is skipped, as size - 1 would wrap round; the file then stays empty.
    if (size) {
        fseek(f, long(size - 1), SEEK_SET);
        fputc('x', f);
    }
    fclose(f);
}
}  // namespace

TEST(CopyFile, CopiesTheWholeFileOverTheTarget) {
    RecordingUi ui;
    TempDir dir;
    // The 17 odd bytes leave a short last piece after the full MiB, and the target starts out
    // longer than the source, so old bytes left behind it would fail the comparison.
    std::string content(MiB + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    WriteBytes(dir / "src", content);
    WriteBytes(dir / "dst", std::string(3 * MiB, 'o'));
    EXPECT_TRUE(CopyFileWithProgress(dir / "src", dir / "dst", nullptr, 0, 0, false));
    EXPECT_EQ(ReadBytes(dir / "dst"), content);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.progress.empty());
}

TEST(CopyFile, ProgressAgainstTheCallersDialog) {
    RecordingUi ui;
    TempDir dir;
    auto dialog = ui.CreateProgress("t", "m", 100, nullptr, ui::ProgressOption::None);
    WriteBytes(dir / "empty", "");
    // An empty file with a batch total: one read of nothing, one update.
    EXPECT_TRUE(CopyFileWithProgress(dir / "empty", dir / "out", dialog.get(), 3, 10, false));
    // 3 MiB done of 10 gives 30.
    EXPECT_EQ(ui.progress[0].values, std::vector<int>{30});
    // Far past the total shows 99; exactly the total shows 100.
    MakeFile(dir / "two", 2 * MiB);
    EXPECT_TRUE(CopyFileWithProgress(dir / "two", dir / "out", dialog.get(), 9, 10, false));
    // Starting at 9 of 10, the first MiB reaches 10 of 10 and shows 100; the second makes 11 of
    // 10, which shows 99.
    EXPECT_EQ(ui.progress[0].values, (std::vector<int>{30, 100, 99}));
    EXPECT_TRUE(CopyFileWithProgress(dir / "two", dir / "out", dialog.get(), 0, 2, false));
    EXPECT_EQ(ui.progress[0].values.back(), 100);
    // A file under 1 MiB alone gets no progress even with a dialog.
    WriteBytes(dir / "small", "abc");
    const size_t updates = ui.progress[0].values.size();
    EXPECT_TRUE(CopyFileWithProgress(dir / "small", dir / "out", dialog.get(), 0, 0, false));
    EXPECT_EQ(ui.progress[0].values.size(), updates);
    EXPECT_EQ(ui.progress.size(), 1u);
}

TEST(CopyFile, OwnDialogFromTenMiBAndCancel) {
    RecordingUi ui;
    TempDir dir;
    MakeFile(dir / "nine", 9 * MiB);
    MakeFile(dir / "ten", 10 * MiB);
    EXPECT_TRUE(CopyFileWithProgress(dir / "nine", dir / "out", nullptr, 0, 0, false));
    EXPECT_TRUE(ui.progress.empty());
    EXPECT_TRUE(CopyFileWithProgress(dir / "ten", dir / "out", nullptr, 0, 0, true));
    EXPECT_TRUE(ui.progress.empty());
    // 9 MiB opened no dialog, and neither did 10 MiB with the last argument true. With it false,
    // 10 MiB opens one and updates it once per MiB, ten times in all.
    EXPECT_TRUE(CopyFileWithProgress(dir / "ten", dir / "out", nullptr, 0, 0, false));
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].title, "Copying file...");
    EXPECT_EQ(ui.progress[0].message, "Copying a large file, please wait...");
    EXPECT_EQ(ui.progress[0].range, 100);
    EXPECT_EQ(ui.progress[0].values.size(), 10u);
    EXPECT_EQ(ui.progress[0].values.back(), 100);

    ui.cancelAfterUpdates = 2;
    EXPECT_FALSE(CopyFileWithProgress(dir / "ten", dir / "out", nullptr, 0, 0, false));
    // The third update is the one that reports the cancel, and it is recorded too, hence 3 values
    // and not 2. A cancel returns false without any message.
    EXPECT_EQ(ui.progress[1].values.size(), 3u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(CopyFile, FailuresAreReported) {
    RecordingUi ui;
    TempDir dir;
    EXPECT_FALSE(CopyFileWithProgress(dir / "missing", dir / "out", nullptr, 0, 0, false));
    WriteBytes(dir / "src", "abc");
    EXPECT_FALSE(CopyFileWithProgress(dir / "src", dir / "no/such/out", nullptr, 0, 0, false));
    // A folder opens for reading but can't be read.
    EXPECT_FALSE(CopyFileWithProgress(dir.Path(), dir / "out", nullptr, 0, 0, false));
    ASSERT_EQ(ui.Texts().size(), 3u);
    EXPECT_EQ(ui.messages[0].text, "Could not open file for reading.\n" + dir / "missing");
    EXPECT_EQ(ui.messages[1].text, "Could not open file for writing.\n" + dir / "no/such/out");
    EXPECT_EQ(ui.messages[2].text, "Error while reading file.\n" + dir.Path());
    EXPECT_EQ(ui.messages[0].caption, "Message");
    // Writes to /dev/full fail for lack of space, which reaches the write error without filling a
    // disk. Systems without that device skip this step.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(CopyFileWithProgress(dir / "src", "/dev/full", nullptr, 0, 0, false));
        EXPECT_EQ(ui.messages.back().text, "Could not write to file:\n/dev/full");
    }
}
