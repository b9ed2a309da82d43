#pragma once
// Video contact sheets for the media previews: up to four frames taken at evenly spaced times,
// saved as JPEG (or PNG for a path ending ".png"), and a short HTML text that describes the file.
// Built on FFmpeg and libgd; messages go to FFmpeg's log only. Calls must not overlap: the
// decoding statistic below is process-wide.

#include <cstddef>

constexpr size_t kMediaInfoSize = 4096;

// 0 when the sheet was written to thumbnailPath; -1 on every failure, with no file left there.
// infoHtml (kMediaInfoSize bytes, zero-filled by the caller) receives the information text once
// the layout is settled, so a later failure may return -1 with the text written. Paths in UTF-8.
int MakeVideoThumbnail(const char* videoPath, const char* thumbnailPath, char* infoHtml);

// Kept from call to call: a file that needs many frames after each seek switches every later
// seeking read of the process to key frames only.
struct DecodeStatistics {
    int reads = 0;
    double average = 0;
    bool keyFramesOnly = false;
};
DecodeStatistics& ThumbnailDecodeStatistics();
