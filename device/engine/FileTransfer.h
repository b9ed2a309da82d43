#pragma once
// File transfer over the backup service's raw stream: the device uploads a backup's files
// ("DLMessageUploadFiles") and, in a restore, asks for the backup's files
// ("DLMessageDownloadFiles"). On the stream a length is 4 bytes big-endian; a file name is a
// length and its UTF-8 bytes (a length of 0 ends a list); a block is a length L, a code byte and
// L - 1 bytes of payload: 0x00 the file is complete, 0x06 the computer's error, 0x0B the
// device's error (right after data: its normal end of a file), 0x0C data.

#include <plist/plist.h>

#include <cstdint>
#include <string>

struct EngineRun;

// Longest file name the stream may carry.
constexpr uint32_t kMaxTransferName = 4096;
// Payload bytes per block the engine sends, and per piece it receives.
constexpr uint32_t kTransferPiece = 32768;

// Reads one name into name: its length, 0 at the end of a list, or -1 when the stream failed
// (too long, cut short, the connection lost or silent too long, or a cancel).
int mb2_receive_filename(EngineRun& run, std::string& name);

// The handler of "DLMessageUploadFiles": stores each file the device sends below the run's
// write folder and answers with a status response.
void mb2_handle_receive_files(EngineRun& run, plist_t message);

// The handler of "DLMessageDownloadFiles": sends each requested file, ends the list and answers
// with a status response ("Multi status" with the errors of files that could not be sent).
void mb2_send_requested_files(EngineRun& run, plist_t message);

// Sends one file: 0 when it was sent whole, -1 when it could not be (an error block was sent and
// an entry added to errors, made when null) or the stream failed.
int mb2_handle_send_file(EngineRun& run, const std::string& devicePath, plist_t& errors);

// The local file that answers a device path in a download: the backup's own property lists and
// manifests from the backup folder, everything else below the data folder (in a restore after
// the path's first element). During a backup the first element must be the device's own folder.
// False with errnum when the path is refused.
bool mb2_send_file_path(const EngineRun& run, const std::string& devicePath, std::string& local, int& errnum);
