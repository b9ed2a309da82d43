// Video contact sheets and media information over videos made in the test by ffmpeg's lavfi
// sources; sheets are read back by libjpeg-turbo.

#include "media/mtn/mtn.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <wx/filename.h>

#include <string>
#include <vector>

using testing_support::MakeMedia;
using testing_support::ReadBytes;
using testing_support::TempDir;

namespace {

// Generates short videos, turns them into contact sheets through Thumbnail and judges the return
// code, the information text and the decoded sheet. Video and VideoInput build the ffmpeg
// arguments for MakeMedia, and ReadSheet unpacks a JPEG sheet into this RGB buffer. The order is
// fixed: create the media, make the thumbnail, then read the sheet. Each test works in its own
// temporary folder.
struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Pixels are packed three bytes each without row padding, so (1, 100) on a 640-wide sheet
    // starts at byte (100 * 640 + 1) * 3 = 192003. The limit of 240 leaves room for JPEG loss. The
    // caller must keep x and y inside the sheet.
    bool White(int x, int y) const {
        const uint8_t* p = &rgb[size_t(y * width + x) * 3];
        return p[0] > 240 && p[1] > 240 && p[2] > 240;
    }
};

bool ReadSheet(const wxString& path, Sheet& sheet) {
    const std::string file = ReadBytes(path);
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    // The header is read first because the pixel buffer is sized from its width and height. An
    // empty or missing file stops here, before the decoder is given any data.
    bool ok = !file.empty() &&
              tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                  &sheet.width, &sheet.height, &subsampling, &colourspace) == 0;
    if (ok) {
        // The cast comes first so that the whole product is computed as size_t.
        sheet.rgb.resize(size_t(sheet.width) * sheet.height * 3);
        ok = tjDecompress2(tj, reinterpret_cast<const unsigned char*>(file.data()), file.size(), sheet.rgb.data(),
                           sheet.width, 0, sheet.height, TJPF_RGB, 0) == 0;
    }
    // Reached on success and on failure alike, so the decoder handle is released either way.
    tjDestroy(tj);
    return ok;
}

// A test picture with noise over it (never blank, edges everywhere), one frame a second.
std::string VideoInput(const std::string& size, int seconds, const std::string& filter = "") {
    // The extra filter goes after the noise and must bring its own leading comma. A box drawn by
    // it therefore covers the noise as well.
    return "-f lavfi -i \"testsrc2=size=" + size + ":rate=1:duration=" + std::to_string(seconds) +
           ",noise=alls=80:allf=t" + filter + "\"";
}
// Kept apart from the input arguments because ffmpeg applies options to the next file named:
// further inputs have to come before these output options. With one frame a second, -g 5 puts key
// frames at most five seconds apart.
const std::string kVideoCodec = " -c:v mpeg4 -q:v 8 -g 5";

std::string Video(const std::string& size, int seconds, const std::string& filter = "") {
    return VideoInput(size, seconds, filter) + kVideoCodec;
}

// The buffer starts zeroed, so a call that writes no text leaves info empty instead of holding the
// text of an earlier call.
int Thumbnail(const wxString& video, const wxString& sheet, std::string& info) {
    char buffer[kMediaInfoSize] = {0};
    const int r = MakeVideoThumbnail(video.utf8_str(), sheet.utf8_str(), buffer);
    info = buffer;
    return r;
}

}  // namespace

TEST(VideoThumbnail, FullHdVideoGivesTwoByTwoSheet) {
    TempDir dir;
    ASSERT_TRUE(MakeMedia(Video("1920x1080", 100), dir / "hd.mov"));
    std::string info;
    ASSERT_EQ(Thumbnail(dir / "hd.mov", dir / "hd.mov.thumb.jpg", info), 0);
    Sheet sheet;
    ASSERT_TRUE(ReadSheet(dir / "hd.mov.thumb.jpg", sheet));
    // Across: margin 3, shot 316, gap 2, shot 316, margin 3, together 640. Down: 2 + 178 + 2 + 178
    // + 2 = 362. The shot height is 316 * 1080 / 1920 = 177.75, rounded to 178.
    EXPECT_EQ(sheet.width, 640);
    EXPECT_EQ(sheet.height, 362);
    // Four shots of 316x178 at x 3 and 321, y 2 and 182, on a white sheet.
    for (int x : {3 + 158, 321 + 158})
        for (int y : {2 + 89, 182 + 89}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_FALSE(sheet.White(x, y));
        }
    // x 1 lies in the left margin (0 to 2) and x 320 in the gap between the columns (319 to 320);
    // y 100 is level with the upper row of shots.
    EXPECT_TRUE(sheet.White(1, 100));
    EXPECT_TRUE(sheet.White(320, 100));
    EXPECT_NE(info.find("<strong>Duration:</strong> 00:01:40 "), std::string::npos) << info;
    EXPECT_NE(info.find("<strong>Avg Bitrate:</strong> "), std::string::npos);
    EXPECT_NE(info.find("mpeg4"), std::string::npos);
    EXPECT_NE(info.find("fps(r)"), std::string::npos);
}

TEST(VideoThumbnail, BlackThirdSampleKeepsOneRow) {
    TempDir dir;
    // The box blacks out the whole picture from 55 to 65 seconds, around the third sample. The
    // single quotes keep the commas in between() from being read as filter separators.
    ASSERT_TRUE(MakeMedia(Video("1920x1080", 100,
                                ",drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='between(t,55,65)'"),
                          dir / "black.mov"));
    std::string info;
    ASSERT_EQ(Thumbnail(dir / "black.mov", dir / "black.jpg", info), 0);
    Sheet sheet;
    ASSERT_TRUE(ReadSheet(dir / "black.jpg", sheet));
    EXPECT_EQ(sheet.width, 640);
    // With shots 178 high there is room for one row only, against 362 for the full sheet, while
    // the width still holds two columns.
    EXPECT_EQ(sheet.height, 184);
}

TEST(VideoThumbnail, SmallVideoKeepsItsOwnSizeAndPngByExtension) {
    TempDir dir;
    ASSERT_TRUE(MakeMedia(Video("128x96", 10), dir / "small.mp4"));
    std::string info;
    ASSERT_EQ(Thumbnail(dir / "small.mp4", dir / "small.jpg", info), 0);
    Sheet sheet;
    ASSERT_TRUE(ReadSheet(dir / "small.jpg", sheet));
    // Shots are not enlarged to fill 640: 2 * 128 + 3 * 2 = 262 across and 2 * 96 + 3 * 2 = 198
    // down.
    EXPECT_EQ(sheet.width, 262);
    EXPECT_EQ(sheet.height, 198);

    ASSERT_EQ(Thumbnail(dir / "small.mp4", dir / "small.png", info), 0);
    EXPECT_EQ(ReadBytes(dir / "small.png").substr(1, 3), "PNG");
    ASSERT_EQ(Thumbnail(dir / "small.mp4", dir / "small.PNG", info), 0);
    // The extension is compared by letter case: ".png" gives a PNG, but ".PNG" gives a JPEG,
    // recognised by its first two bytes FF D8.
    EXPECT_EQ(ReadBytes(dir / "small.PNG").substr(0, 2), "\xFF\xD8");
}

TEST(VideoThumbnail, FailuresLeaveTheTextAndNoFile) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string args;
        const char* file;
    };
    // One file has no video stream at all. The other has a picture 40 times as wide as it is high,
    // so a shot 316 wide would be under 8 pixels high.
    const Case cases[] = {
        {"audio only", "-f lavfi -i sine=duration=3 -c:a aac", "a.m4a"},
        {"too wide for any layout", Video("2000x50", 10), "wide.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeMedia(c.args, dir / c.file));
        std::string info;
        EXPECT_EQ(Thumbnail(dir / c.file, dir / "out.jpg", info), -1);
        // These failures come before the layout is settled, so neither text nor sheet may be left
        // behind.
        EXPECT_EQ(info, "");
        EXPECT_FALSE(wxFileName::FileExists(dir / "out.jpg"));
    }
    ASSERT_TRUE(testing_support::WriteBytes(dir / "junk.mov", std::string(5000, 'j')));
    std::string info;
    EXPECT_EQ(Thumbnail(dir / "junk.mov", dir / "out.jpg", info), -1);
    EXPECT_EQ(Thumbnail(dir / "missing.mov", dir / "out.jpg", info), -1);

    // The text is written once the layout is settled, even when the sheet then fails.
    ASSERT_TRUE(MakeMedia(Video("128x96", 10), dir / "ok.mp4"));
    // The video is fine and only the output folder is missing, so the failure comes at writing the
    // sheet, after the text was filled in.
    EXPECT_EQ(Thumbnail(dir / "ok.mp4", dir / "no-such-folder/out.jpg", info), -1);
    EXPECT_NE(info.find("Duration"), std::string::npos);
}

TEST(VideoThumbnail, StreamsLanguagesAndSubtitlesEscaped) {
    TempDir dir;
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
    ASSERT_TRUE(testing_support::WriteBytes(dir / "s.srt", srt));
    // The inputs are numbered in order: 0 video, 1 audio, and 2 to 4 the same subtitle file three
    // times. The -map options keep that order, so s:s:0 to s:s:2 in the metadata name the three
    // subtitle streams one by one.
    const std::string args =
        VideoInput("160x120", 6) + " -f lavfi -i sine=duration=6 -i " + testing_support::Quoted(dir / "s.srt") +
        " -i " + testing_support::Quoted(dir / "s.srt") + " -i " + testing_support::Quoted(dir / "s.srt") +
        " -map 0:v -map 1:a -map 2 -map 3 -map 4" + kVideoCodec + " -c:a aac -c:s srt"
        " -metadata:s:v:0 language=und -metadata:s:a:0 language=eng"
        " -metadata:s:s:0 language=eng -metadata:s:s:0 title=SDH"
        " -metadata:s:s:1 language=fre -metadata:s:s:1 title=sub"
        " -metadata:s:s:2 language=ger -metadata:s:s:2 title='<b>'";
    ASSERT_TRUE(MakeMedia(args, dir / "subs.mkv"));
    std::string info;
    ASSERT_EQ(Thumbnail(dir / "subs.mkv", dir / "subs.jpg", info), 0);
    // A title follows its language in brackets, but the title "sub" of the second stream is left
    // out. The markup in the third has to arrive escaped.
    EXPECT_NE(info.find("<strong>Subtitles:</strong> eng (SDH), fre, ger (&lt;b&gt;) <br>"), std::string::npos)
        << info;
    EXPECT_EQ(info.find("<b>"), std::string::npos);
    // The audio description ends with its language; the video's "und" is not shown.
    const size_t audioEnd = info.find("<br>", info.find("Audio:"));
    // Fatal, because the next line subtracts 6 from this position, the length of " (eng)".
    ASSERT_NE(audioEnd, std::string::npos);
    EXPECT_EQ(info.substr(audioEnd - 6, 6), " (eng)");
    EXPECT_EQ(info.find("(und)"), std::string::npos);
}
