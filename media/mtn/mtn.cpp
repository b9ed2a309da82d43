/*
 * Turns one video file into a small contact sheet of frames, saved as PNG or JPEG, plus an HTML
 * summary of its streams. MakeVideoThumbnail opens the video, decodes one frame to learn the
 * picture size, derives the layout from it, fills the caller's HTML buffer, and then loops: seek
 * or read on to a target time, decode, scale to RGB, test for a blank picture, paste. Timestamps
 * travel in ticks of the stream's time base, while the layout counts in whole seconds. Decoding
 * statistics outlive a call and influence later reads.
 */
#include "media/mtn/mtn.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include <gd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct ThumbnailSettings {
    // An upper limit: a video too small to fill it gets a narrower sheet instead of enlarged
    // shots.
    static constexpr int sheetWidth = 640;
    static constexpr int columns = 2;
    static constexpr int rows = 2;
    static constexpr int gap = 2;
    // When shots would come out lower than this, the layout is tried again with one column fewer.
    static constexpr int minShotHeight = 120;
    static constexpr int background[3] = {255, 255, 255};
    static constexpr int jpegQuality = 95;
    static constexpr int pngLevel = 9;
    static constexpr double blankThreshold = 0.8;
    // Keep this a multiple of 4. HasEdges gives each of the four neighbours minus a quarter of it
    // in integer arithmetic, and only an exact quarter makes flat areas cancel out to 128 whatever
    // their brightness.
    static constexpr int edgeStrength = 12;
    static constexpr double edgeRatio = 0.001;
    static constexpr int edgeLevel = 207;
    // Largest difference between two byte values that still counts as alike, the limit itself
    // included.
    static constexpr int similarity = 19;
    static constexpr int jpegLimit = 65500;
};
using S = ThumbnailSettings;

// Sizes are in pixels; step and evade are in whole seconds. Shot width and height are rounded down
// to even numbers, and centreOffset holds half the width which that rounding leaves over.
struct ThumbnailLayout {
    int columns = 0, rows = 0;
    int shotWidth = 0, shotHeight = 0;
    int sheetWidth = 0, sheetHeight = 0;
    int centreOffset = 0;
    int step = 0;
    int evade = 0;
};

// Passes messages to libav's own logging, so its log level and callback decide where they end up.
void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    av_vlog(nullptr, AV_LOG_ERROR, format, args);
    va_end(args);
}

std::string Printf(const char* format, ...) {
    // Longer results are cut at 1023 characters. The callers here format only numbers, and append
    // free text such as tags outside this function.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Texts of the file (tags, codec descriptions) go into HTML.
std::string EscapeText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += *p;
        }
    }
    return out;
}

const char* Tag(AVStream* stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

// The one-line codec description of a stream; false when no context can be made from it.
bool CodecDescription(AVStream* stream, std::string& text) {
    // avcodec_string needs a codec context, but not an opened decoder, so a temporary one is
    // filled from the stream parameters. This also describes streams for which no decoder is
    // available.
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) return false;
    const bool ok = avcodec_parameters_to_context(context, stream->codecpar) >= 0;
    if (ok) {
        char buffer[256] = {0};
        avcodec_string(buffer, sizeof buffer, context, 0);
        text = EscapeText(buffer);
    }
    avcodec_free_context(&context);
    return ok;
}

std::string MediaInformation(AVFormatContext* format, int64_t fileSize) {
    std::string html;
    int64_t seconds = 0;
    const bool known = format->duration != AV_NOPTS_VALUE;
    if (!known) {
        html += "<strong>Duration:</strong> N/A ";
    } else {
        // The duration is in microseconds and is cut to whole seconds, so a clip of 0.9 s shows
        // 00:00:00. It then gets no average bitrate, which would divide by zero, and falls through
        // to the container's bit rate below. As an example of the average, 10,000,000 bytes over
        // 80 s give 1000 kb/s.
        seconds = format->duration / 1000000;
        html += Printf("<strong>Duration:</strong> %02d:%02d:%02d ", static_cast<int>(seconds / 3600),
                       static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
        if (seconds > 0)
            html += Printf("<strong>Avg Bitrate:</strong> %.0f kb/s <br>",
                           static_cast<double>(fileSize) * 8 / static_cast<double>(seconds) / 1000);
    }
    if (!known || seconds <= 0) {
        if (format->bit_rate != 0)
            html += Printf("<strong>Bitrate:</strong> %lld kb/s <br>",
                           static_cast<long long>(format->bit_rate / 1000));
        else
            html += "<strong>Bitrate:</strong> N/A <br>";
    }
    // Two passes over the streams put audio before video, whatever their order in the file.
    for (AVMediaType type : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO}) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type != type) continue;
            std::string description;
            if (!CodecDescription(stream, description)) continue;
            html += description;
            if (type == AVMEDIA_TYPE_VIDEO) {
                // The real frame rate is preferred, marked (r). Without it the inverse of the time
                // base is shown, marked (c); its numerator is tested first because it becomes the
                // divisor.
                if (stream->r_frame_rate.num != 0 && stream->r_frame_rate.den != 0)
                    html += Printf(", %5.2f fps(r)", av_q2d(stream->r_frame_rate));
                else if (stream->time_base.num != 0)
                    html += Printf(", %5.2f fps(c)", 1 / av_q2d(stream->time_base));
            }
            const char* language = Tag(stream, "language");
            if (language && std::strcmp(language, "und") != 0)
                html += " (" + EscapeText(language) + ")";
        }
        html += "<br>";
    }
    std::string subtitles;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const char* language = Tag(stream, "language");
        if (!language) continue;
        const char* title = Tag(stream, "title");
        std::string entry = (subtitles.empty() ? "" : ", ") + EscapeText(language);
        if (title && strcasecmp(title, "sub") != 0) entry += " (" + EscapeText(title) + ")";
        // The list stops at the first entry that would take it past 1023 characters, so an entry
        // is either complete or absent, and later shorter ones are not tried.
        if (subtitles.size() + entry.size() > 1023) break;
        subtitles += entry;
    }
    if (!subtitles.empty()) html += "<br><strong>Subtitles:</strong> " + subtitles + " <br>";
    html += "<br>";
    // Leaves one byte for the terminator, since MakeVideoThumbnail copies size() + 1 bytes into a
    // buffer of kMediaInfoSize.
    if (html.size() > kMediaInfoSize - 1) html.resize(kMediaInfoSize - 1);
    return html;
}

// Receives one frame after a packet: 0 a frame, EAGAIN more input needed, -1 a failure.
int DecodePacket(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet) {
    int ret = avcodec_send_packet(codec, packet);
    if (ret < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {0};
        av_strerror(ret, text, sizeof text);
        Log("Error sending a packet for decoding - %s\n", text);
        return -1;
    }
    ret = avcodec_receive_frame(codec, frame);
    // Normal for decoders that must take in several packets before they give out a picture, so it
    // is returned without a log entry.
    if (ret == AVERROR(EAGAIN)) return ret;
    if (ret == AVERROR_EOF) {
        Log("No more frames: recieved AVERROR_EOF\n");
        return -1;
    }
    if (ret == AVERROR(EINVAL)) {
        Log("Codec not opened: recieved AVERROR(EINVAL)\n");
        return -1;
    }
    if (ret < 0) {
        Log("Error during decoding packet\n");
        return -1;
    }
    return 0;
}

}  // namespace

// One instance serves the whole process, so what earlier videos showed about frames needed per
// read also steers the reads of later ones.
DecodeStatistics& ThumbnailDecodeStatistics() {
    static DecodeStatistics statistics;
    return statistics;
}

// 1 a frame with its timestamp, 0 no more packets, -1 a decoding failure.
int read_and_decode(AVFormatContext* format, AVCodecContext* codec, AVFrame* frame, int streamIndex,
                    bool seeking, int64_t* timestamp) {
    DecodeStatistics& stats = ThumbnailDecodeStatistics();
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        Log("Could not allocate packet\n");
        return -1;
    }
    int packets = 0, frames = 0, result;
    int64_t lastPts = AV_NOPTS_VALUE;
    for (;;) {
        // Releases the data of the previous round before the packet is reused; on the first round
        // the packet is still blank and this does nothing.
        av_packet_unref(packet);
        // Any read error is treated like the end of the file, and the result is 0 rather than -1.
        if (av_read_frame(format, packet) < 0) {
            Log("Error reading from video file\n");
            result = 0;
            break;
        }
        if (packet->stream_index != streamIndex) continue;
        // Counted before the key frame test, so skipped packets also use up the allowance of 1000.
        // The count starts again after each decoded frame and is checked only when the decoder
        // asks for more input.
        ++packets;
        if (seeking && stats.keyFramesOnly && !(packet->flags & AV_PKT_FLAG_KEY)) continue;
        // Falls back to the decoding time for packets without a presentation time. The value
        // handed back belongs to the last packet sent to the decoder.
        lastPts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int r = DecodePacket(codec, frame, packet);
        // Must come before the test for r < 0, because AVERROR(EAGAIN) is negative too and would
        // otherwise end the read as a failure.
        if (r == AVERROR(EAGAIN)) {
            if (packets >= 1000) {
                Log("  * av_read_frame couldn't decode picture in %d packets\n", 1000);
                result = -1;
                break;
            }
            continue;
        }
        if (r < 0) {
            result = -1;
            break;
        }
        ++frames;
        packets = 0;
        // After a seek the first frames may depend on pictures that were never decoded, so reading
        // goes on to an intra frame, or settles for whatever the 400th frame is. Sequential reads
        // take the first frame.
        if (!seeking || frame->pict_type == AV_PICTURE_TYPE_I || frames >= 400) {
            result = 1;
            break;
        }
    }
    av_packet_free(&packet);
    if (result == 1) {
        ++stats.reads;
        // Running mean of frames decoded per successful read. With a mean of 30 after two reads, a
        // third read of 33 frames gives (30 * 2 + 33) / 3 = 31, which is above 30, and from then
        // on seeking reads send only key frame packets to the decoder. Nothing in this function
        // turns that off again.
        stats.average = (stats.average * (stats.reads - 1) + frames) / stats.reads;
        if (!stats.keyFramesOnly && stats.reads > 2 && stats.average > 30) stats.keyFramesOnly = true;
        *timestamp = lastPts;
    }
    return result;
}

namespace {

bool Alike(int a, int b) { return std::abs(a - b) <= S::similarity; }

// 1.0 for a uniform picture; negative when the picture is too low to score.
double BlankScore(const uint8_t* rgb, int w, int h) {
    if (h < 11) return -1;
    // The picture is divided into 11 bands, of which the third, sixth and ninth are compared. A
    // shot of 316 by 178 has bands of 16 rows, so p is 5056 pixels and each band holds 3 * p
    // bytes. Rows must be tightly packed for these offsets to hold.
    const size_t band = static_cast<size_t>(h / 11);
    const size_t p = static_cast<size_t>(w) * band;
    const uint8_t* b2 = rgb + 2 * 3 * p;
    const uint8_t* b5 = rgb + 5 * 3 * p;
    const uint8_t* b8 = rgb + 8 * 3 * p;
    if (p == 0) return -1;
    size_t same = 0;
    // A byte counts only if the middle and the lower band both match the upper one at the same
    // position.
    for (size_t i = 0; i < 3 * p; ++i) same += Alike(b2[i], b5[i]) && Alike(b2[i], b8[i]);
    const double cross = static_cast<double>(same) / static_cast<double>(3 * p);
    double inner = 0;
    for (const uint8_t* b : {b2, b5, b8}) {
        size_t alike = 0;
        // Compares the first, second and third p bytes of one band with each other, which measures
        // how even the band is in itself.
        for (size_t i = 0; i < p; ++i) alike += Alike(b[i], b[p + i]) && Alike(b[i], b[2 * p + i]);
        inner += static_cast<double>(alike) / static_cast<double>(p);
    }
    // The weights add up to 1: 0.4 for the comparison between bands and 0.2 for each of the three
    // bands. Three flat grey bands of clearly different brightness score only 0.6, which stays
    // below blankThreshold.
    return 0.4 * cross + 0.2 * inner;
}

// Looks for fine detail in six blocks that alternate between the left and right half down the
// middle of the picture. Two blocks with enough edge pixels are sufficient.
bool HasEdges(const uint8_t* rgb, int w, int h) {
    auto at = [&](int x, int y, int c) {
        // Clamping repeats the border pixels, so neighbours outside the picture never read beyond
        // the buffer.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return static_cast<int>(rgb[(static_cast<size_t>(y) * w + x) * 3 + c]);
    };
    const int side = -S::edgeStrength / 4;
    auto isEdge = [&](int x, int y) {
        // All three channels must exceed the level, and only pixels brighter than their
        // surroundings can. With neighbours at 100, a centre of 107 gives 1284 - 1200 + 128 = 212
        // and passes 207, while 106 gives 200 and does not.
        for (int c = 0; c < 3; ++c) {
            const int v = S::edgeStrength * at(x, y, c) +
                          side * (at(x - 1, y, c) + at(x + 1, y, c) + at(x, y - 1, c) + at(x, y + 1, c)) + 128;
            if (std::clamp(v, 0, 255) <= S::edgeLevel) return false;
        }
        return true;
    };
    const int f = h / 10;
    const int x1a = w / 8, x1b = w / 2, x2a = w / 2 + 1, x2b = std::min(w - w / 8, w - 1);
    const int blocks[6][4] = {{x1a, x1b, 2 * f, 3 * f}, {x2a, x2b, 3 * f, 4 * f},
                              {x1a, x1b, 4 * f, 5 * f}, {x2a, x2b, 5 * f, 6 * f},
                              {x1a, x1b, 6 * f, 7 * f}, {x2a, x2b, 7 * f, 8 * f}};
    // Blocks not visited keep the value 1. That cannot distort the result, because the loop stops
    // early only once two measured blocks have already passed.
    double ratios[6] = {1, 1, 1, 1, 1, 1};
    int strong = 0;
    for (int b = 0; b < 6 && strong < 2; ++b) {
        size_t pixels = 0, edges = 0;
        for (int y = blocks[b][2]; y <= blocks[b][3] && y < h; ++y)
            for (int x = blocks[b][0]; x <= blocks[b][1] && x < w; ++x) {
                ++pixels;
                edges += isEdge(x, y);
            }
        ratios[b] = pixels ? static_cast<double>(edges) / static_cast<double>(pixels) : 0;
        // In a shot of 316 by 178 the first block has 120 by 18 = 2160 pixels, so three edge
        // pixels (0.0014) pass and two (0.0009) do not.
        if (ratios[b] >= S::edgeRatio) ++strong;
    }
    int count = 0;
    for (double r : ratios) count += r >= S::edgeRatio;
    return count >= 2;
}

// Everything one call makes, released on every path.
struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* rgb = nullptr;
    uint8_t* rgbBuffer = nullptr;
    SwsContext* scaler = nullptr;
    gdImagePtr sheet = nullptr;
    ~Resources() {
        if (sheet) gdImageDestroy(sheet);
        sws_freeContext(scaler);
        // Freed apart from the frame, because av_image_fill_arrays only points the frame at this
        // buffer and av_frame_free does not release it.
        av_free(rgbBuffer);
        av_frame_free(&rgb);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Tries a normal seek, then one that accepts non-key frames, and last a jump to an estimated byte
// position. The caller must flush the decoder afterwards.
bool Seek(AVFormatContext* format, int streamIndex, int64_t target, double start, double tb,
          int64_t fileSize, double duration) {
    if (av_seek_frame(format, streamIndex, target, 0) >= 0) return true;
    if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_ANY) >= 0) return true;
    const int64_t durationTicks = static_cast<int64_t>(std::floor(duration / tb));
    if (fileSize <= 0 || duration <= 0 || durationTicks <= 0) return false;
    // Assumes that bytes are spread evenly over time. Target tick 25000 of 100000, with start 0
    // and a file of 8,000,000 bytes, leads to byte 2,000,000.
    const int64_t byte = av_rescale(static_cast<int64_t>(std::floor(target - start / tb)), fileSize,
                                    durationTicks);
    return av_seek_frame(format, streamIndex, byte, AVSEEK_FLAG_BYTE) >= 0;
}

bool EndsWith(const std::string& text, const char* tail, bool anyCase) {
    const size_t n = std::strlen(tail);
    // Needed before the subtraction below, which would wrap around for a text shorter than the
    // tail.
    if (text.size() < n) return false;
    return anyCase ? strcasecmp(text.c_str() + text.size() - n, tail) == 0
                   : text.compare(text.size() - n, n, tail) == 0;
}

bool SaveSheet(gdImagePtr sheet, const std::string& path) {
    int size = 0;
    // The image is encoded in memory before the file is opened, so a failed encoding leaves an
    // existing file at the path untouched.
    void* data = EndsWith(path, ".png", false) ? gdImagePngPtrEx(sheet, &size, S::pngLevel)
                                               : gdImageJpegPtr(sheet, &size, S::jpegQuality);
    if (!data) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Log("Creating output image '%s' failed: %s\n", path.c_str(), std::strerror(errno));
        gdFree(data);
        return false;
    }
    bool ok = std::fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    gdFree(data);
    // Buffered data may be written only here, so a full disk can first show up as a failed close.
    // A file that could not be written completely is removed.
    if (std::fclose(file) != 0) {
        Log("Closing output image '%s' failed: %s\n", path.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace

// Returns 0 on success and -1 on failure. infoHtml must have room for kMediaInfoSize bytes; it is
// filled before the shots are taken, so it can hold text even when the result is -1.
int MakeVideoThumbnail(const char* videoPath, const char* thumbnailPath, char* infoHtml) {
    if (!videoPath || !thumbnailPath || !infoHtml) return -1;
    Resources res;
    int ret = avformat_open_input(&res.format, videoPath, nullptr, nullptr);
    if (ret != 0) {
        Log("avformat_open_input %s failed: %d\n", videoPath, ret);
        return -1;
    }
    // Lets the demuxer work out missing presentation times, on which the choice of shots depends.
    res.format->flags |= AVFMT_FLAG_GENPTS;
    ret = avformat_find_stream_info(res.format, nullptr);
    if (ret < 0) {
        Log("avformat_find_stream_info %s failed: %d\n", videoPath, ret);
        return -1;
    }
    int streamIndex = -1;
    for (unsigned i = 0; i < res.format->nb_streams; ++i) {
        const AVStream* st = res.format->streams[i];
        // Cover art is stored as a video stream with a single picture and is passed over.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex < 0) {
        Log("  couldn't find a video stream\n");
        return -1;
    }
    AVStream* stream = res.format->streams[streamIndex];
    res.codec = avcodec_alloc_context3(nullptr);
    if (!res.codec) {
        Log("Couldn't alocate codec context\n");
        return -1;
    }
    if (avcodec_parameters_to_context(res.codec, stream->codecpar) < 0) {
        Log("  couldn't find a codec params\n");
        return -1;
    }
    const AVCodec* decoder = avcodec_find_decoder(res.codec->codec_id);
    if (!decoder) {
        Log("  couldn't find a decoder for codec_id: %d\n", res.codec->codec_id);
        return -1;
    }
    ret = avcodec_open2(res.codec, decoder, nullptr);
    if (ret < 0) {
        Log("  couldn't open codec %s id %d: %d\n", decoder->name, res.codec->codec_id, ret);
        return -1;
    }
    res.frame = av_frame_alloc();
    if (!res.frame) {
        Log("  couldn't allocate a video frame\n");
        return -1;
    }
    AVRational sar = res.codec->sample_aspect_ratio;

    const int64_t fileSize = res.format->pb ? avio_size(res.format->pb) : -1;
    double duration = static_cast<double>(res.format->duration) / AV_TIME_BASE;
    if (res.format->duration == AV_NOPTS_VALUE) duration = 0;
    if (duration <= 0) {
        // A bit rate of 1 to 7 gives no byte rate to divide by.
        const int64_t byteRate = res.codec->bit_rate / 8;
        if (fileSize > 0 && byteRate > 0) {
            // Takes nine tenths of the file as video data: 10,000,000 bytes at 800,000 bit/s give
            // 9,000,000 / 100,000 = 90 s.
            const double guess = static_cast<double>(fileSize) * 0.9 / static_cast<double>(byteRate);
            if (guess > 0) {
                Log("  ** duration is unknown: %.2f; guessing: %.2f s from bit_rate\n", duration, guess);
                duration = guess;
            }
        }
        if (duration <= 0) {
            Log("  duration is unknown: %.2f\n", duration);
            return -1;
        }
    }

    int64_t pts = 0;
    // This frame is not used as a shot. It is decoded because width, height, aspect ratio and
    // pixel format may be known only after the decoder has seen real data.
    ret = read_and_decode(res.format, res.codec, res.frame, streamIndex, false, &pts);
    if (ret < 0) {
        Log("  read_and_decode first failed!\n");
        return -1;
    }
    if (ret == 0) return -1;
    const int pictureWidth = res.codec->width;
    const int pictureHeight = res.codec->height;
    if (pictureWidth <= 0 || pictureHeight <= 0) return -1;

    if (sar.num == 0) sar = res.codec->sample_aspect_ratio;
    int displayWidth = pictureWidth;
    if (sar.num != 0 && sar.den != 0) {
        // Widens or narrows the picture for non-square pixels: 720 pixels at 16:15 become 768. The
        // height stays as it is.
        const double w = std::floor(static_cast<double>(sar.num) / sar.den * pictureWidth + 0.5);
        // A tiny aspect ratio rounds to nothing; keep the picture's own width then.
        if (w >= 1 && w <= 1e6) displayWidth = static_cast<int>(w);
    }

    ThumbnailLayout layout;
    layout.rows = S::rows;
    bool settled = false;
    // For 1920 by 1080 two columns give shots of 316 by 178 on a sheet 640 wide, with a
    // centreOffset of 1. For 1920 by 600 the shots would be only 98 high, so one column is used,
    // with shots of 636 by 198.
    for (int columns = S::columns; columns >= 1 && !settled; --columns) {
        const int natural = S::gap + columns * (displayWidth + S::gap);
        const int sheetWidth = std::min(natural, S::sheetWidth);
        int shotWidth = static_cast<int>(
            std::floor(static_cast<double>(sheetWidth - (columns + 1) * S::gap) / columns + 0.5));
        shotWidth -= shotWidth % 2;
        int shotHeight = static_cast<int>(std::floor(
            static_cast<double>(pictureHeight) / displayWidth * shotWidth + 0.5));
        shotHeight -= shotHeight % 2;
        layout.columns = columns;
        layout.sheetWidth = sheetWidth;
        layout.shotWidth = shotWidth;
        layout.shotHeight = shotHeight;
        layout.centreOffset = static_cast<int>(
            std::floor((sheetWidth - (columns + 1) * S::gap - columns * shotWidth) * 0.5));
        // The extra 1 keeps shots away from the very start and end: 100 s with four shots give a
        // step of 20, with targets at 20, 40, 60 and 80 s. Fractions are dropped, so less than 5 s
        // gives 0.
        layout.step = static_cast<int>(std::floor(duration / (columns * layout.rows + 1)));
        // Shots already at the video's own width are accepted even when they are low, as fewer
        // columns could not make them larger.
        if (shotHeight >= S::minShotHeight || shotWidth == displayWidth) {
            settled = true;
        } else if (columns == 1) {
            int needWidth = static_cast<int>(
                std::ceil(static_cast<double>(S::minShotHeight) * displayWidth / pictureHeight)) + 2 * S::gap;
            needWidth += needWidth % 2;
            Log("  thumbnail to small; increase image width to %d (-w) or decrease min. image height to %d (-h)\n",
                needWidth, shotHeight);
            return -1;
        }
    }
    if (layout.shotWidth <= 0 || layout.shotHeight <= 0) return -1;
    layout.sheetHeight = layout.rows * layout.shotHeight + (layout.rows + 1) * S::gap;

    const std::string info = MediaInformation(res.format, fileSize);
    std::memcpy(infoHtml, info.c_str(), info.size() + 1);

    const std::string outPath = thumbnailPath;
    if (!EndsWith(outPath, ".png", true) &&
        (layout.sheetWidth > S::jpegLimit || layout.sheetHeight > S::jpegLimit)) {
        Log("  jpeg only supports max size of 65500\n");
        return -1;
    }
    // A step under 14 s gives 0, which switches off the blank test below. A step of 20 gives 1,
    // and the value never exceeds 10.
    layout.evade = layout.step <= 153 ? layout.step / 14 : 10;

    res.rgb = av_frame_alloc();
    if (!res.rgb) {
        Log("  couldn't allocate a video frame\n");
        return -1;
    }
    // Alignment 1 means rows without padding, which BlankScore and HasEdges rely on when they
    // index the buffer by width.
    const int rgbSize = av_image_get_buffer_size(AV_PIX_FMT_RGB24, layout.shotWidth, layout.shotHeight, 1);
    res.rgbBuffer = rgbSize > 0 ? static_cast<uint8_t*>(av_malloc(static_cast<size_t>(rgbSize))) : nullptr;
    if (!res.rgbBuffer) {
        Log("  av_malloc %d bytes failed\n", rgbSize);
        return -1;
    }
    ret = av_image_fill_arrays(res.rgb->data, res.rgb->linesize, res.rgbBuffer, AV_PIX_FMT_RGB24,
                               layout.shotWidth, layout.shotHeight, 1);
    if (ret < 0) {
        Log("  av_image_fill_arrays failed (%d)\n", ret);
        return -1;
    }
    res.scaler = sws_getContext(pictureWidth, pictureHeight, res.codec->pix_fmt, layout.shotWidth,
                                layout.shotHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!res.scaler) {
        Log("  sws_getContext failed\n");
        return -1;
    }
    res.sheet = gdImageCreateTrueColor(layout.sheetWidth, layout.sheetHeight);
    if (!res.sheet) {
        Log("  gdImageCreateTrueColor failed: width %d, height %d\n", layout.sheetWidth, layout.sheetHeight);
        return -1;
    }
    const int white = gdImageColorResolve(res.sheet, S::background[0], S::background[1], S::background[2]);
    // A new true colour image is black, so the gaps and any cells left empty need this fill.
    gdImageFilledRectangle(res.sheet, 0, 0, layout.sheetWidth - 1, layout.sheetHeight - 1, white);

    // The shots.
    const double tb = av_q2d(stream->time_base);
    if (tb <= 0) return -1;
    int wanted = layout.columns * layout.rows;
    int index = 0;
    double start = res.format->start_time == AV_NOPTS_VALUE
                       ? 0
                       : static_cast<double>(res.format->start_time) / AV_TIME_BASE;
    if (start < 0) start = 0;
    const int64_t startTick = static_cast<int64_t>(std::floor(start / tb));
    int64_t nextTarget = static_cast<int64_t>(std::floor((layout.step + start) / tb));
    const int64_t durationTicks = static_cast<int64_t>(std::floor(duration / tb));
    int64_t previous = -1;
    bool seeking = true;
    // Counts on from the last target and not from the frame found, so inexact seeks do not add up
    // over the sheet.
    auto advance = [&] { nextTarget = static_cast<int64_t>(std::floor(layout.step / tb + nextTarget)); };
    // Gives up seeking for the rest of this call and rewinds to the start. The decoder is flushed
    // because it may still hold frames from the old position.
    auto toSequential = [&] {
        av_seek_frame(res.format, streamIndex, 0, 0);
        avcodec_flush_buffers(res.codec);
        ++index;
        seeking = false;
    };
    while (index < wanted) {
        int64_t target = std::max(nextTarget, startTick);
        // The last frame used already lies beyond this target. While seeking, that prompts the
        // change to sequential reading; when reading sequentially, which cannot go back, this shot
        // is given up.
        if (target < previous) {
            if (seeking) {
                toSequential();
            } else {
                --wanted;
                advance();
            }
            continue;
        }
        // One tick further, so that the request is not for the very frame handled last.
        if (target == previous) ++target;
        if (target > durationTicks) break;
        int r;
        if (seeking) {
            if (!Seek(res.format, streamIndex, target, start, tb, fileSize, duration)) {
                Log("  seeking to to %.2f s failed\n", (target - startTick) * tb);
                break;
            }
            avcodec_flush_buffers(res.codec);
            r = read_and_decode(res.format, res.codec, res.frame, streamIndex, true, &pts);
        } else {
            do {
                r = read_and_decode(res.format, res.codec, res.frame, streamIndex, false, &pts);
            } while (r == 1 && pts < target);
        }
        if (r == 0) break;
        if (r < 0) {
            Log("  read_and_decode failed!\n");
            return -1;
        }
        if (seeking) {
            const double distance = static_cast<double>(pts - target) * tb;
            if (index < 5 && (layout.step < 15 || distance > 15) &&
                (distance <= -layout.step || distance >= layout.step)) {
                const double divisor = displayWidth < 385 ? 500 : displayWidth < 769 ? 80 : 30;
                // Sequential reading is chosen only if the step is short for the picture width.
                // With a step of 20 s, a width of 320 gives 20 * 30 / 500 = 1.2 and passes the
                // limit of 2, while a width of 1920 gives 20 and keeps seeking.
                const double x = layout.step * 30 / divisor;
                if (x <= 2.0 && x * layout.columns * layout.rows <= 120.0) {
                    toSequential();
                    continue;
                }
            }
        }
        // The seek landed on the frame handled last, so the target moves on without filling a
        // cell.
        if (pts == previous) {
            advance();
            continue;
        }
        if (sws_scale(res.scaler, res.frame->data, res.frame->linesize, 0, pictureHeight, res.rgb->data,
                      res.rgb->linesize) <= 0) {
            Log("  sws_scale() failed\n");
            return -1;
        }
        if (layout.evade >= 1) {
            const double score = BlankScore(res.rgbBuffer, layout.shotWidth, layout.shotHeight);
            // A negative score means the shot was too low to judge, and it is then kept. The edge
            // test runs only when the score alone has not already rejected the shot.
            const bool rejected =
                score >= 0 && (score > S::blankThreshold || !HasEdges(res.rgbBuffer, layout.shotWidth, layout.shotHeight));
            if (rejected) {
                if ((layout.step - layout.evade) / tb > std::floor(layout.evade / tb)) {
                    --index;
                    break;
                }
                --wanted;
                advance();
                previous = pts;
                continue;
            }
        }
        gdImagePtr shot = gdImageCreateTrueColor(layout.shotWidth, layout.shotHeight);
        if (!shot) return -1;
        for (int y = 0; y < layout.shotHeight; ++y) {
            const uint8_t* row = res.rgbBuffer + static_cast<size_t>(y) * res.rgb->linesize[0];
            for (int x = 0; x < layout.shotWidth; ++x)
                gdImageSetPixel(shot, x, y, gdTrueColor(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        }
        // Cells fill from left to right, then down. In the example of 316 by 178, index 3 lands at
        // x = 2 + 318 + 1 = 321 and y = 2 + 180 = 182.
        const int dx = S::gap + (index % layout.columns) * (layout.shotWidth + S::gap) + layout.centreOffset;
        const int dy = S::gap + (index / layout.columns) * (layout.shotHeight + S::gap);
        gdImageCopy(res.sheet, shot, dx, dy, 0, 0, layout.shotWidth, layout.shotHeight);
        gdImageDestroy(shot);
        ++index;
        advance();
        previous = pts;
    }

    // Rounds up, so a partly filled row is kept: three shots in two columns use two rows. An index
    // of zero or below counts as no rows and ends in failure.
    const int used = index <= 0 ? 0 : (index + layout.columns - 1) / layout.columns;
    const int trimmed = layout.rows - used;
    if (trimmed >= layout.rows) {
        Log("  all rows're skipped?\n");
        return -1;
    }
    if (trimmed > 0) {
        const int height = layout.sheetHeight - trimmed * layout.shotHeight;
        gdImagePtr top = gdImageCreateTrueColor(layout.sheetWidth, height);
        if (!top) return -1;
        gdImageCopy(top, res.sheet, 0, 0, 0, 0, layout.sheetWidth, height);
        gdImageDestroy(res.sheet);
        // The old sheet is destroyed first and the cropped one takes its place, so Resources
        // releases exactly one image at the end.
        res.sheet = top;
    }
    if (!SaveSheet(res.sheet, outPath)) {
        Log("  Failed to save image\n");
        return -1;
    }
    return 0;
}
