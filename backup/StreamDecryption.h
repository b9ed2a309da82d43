#pragma once
// The bulk decryption of a stored file: one AES-256-CBC stream read, decrypted and written in
// chunks of 16 MB, so memory stays the same whatever the file's size.

#include <wx/string.h>

#include <cstdint>
#include <functional>

class wxFile;

namespace ui {
class ProgressReporter;
}

constexpr uint64_t DecryptChunkSize = 16777216;

// Where the plain bytes go; false ends the decryption.
using PlainSink = std::function<bool(const unsigned char* data, size_t length)>;

// Decrypts dataLength bytes read from in (at its current position) with key and iv and hands the
// plain bytes to sink. The plain file is the stream without its PKCS#7 padding when the padding
// is valid, whatever recordedSize says; otherwise recordedSize trims it. A stream that is not
// whole blocks, or one without valid padding that is shorter than the recorded size, is refused
// with a message (after the sink may have had the chunks before the last), so ciphertext never
// reaches the sink.
// percent receives the progress after each chunk; false from it cancels.
bool DecryptStream(wxFile& in, uint64_t dataLength, uint64_t recordedSize,
                   const unsigned char key[32], const unsigned char iv[16], const PlainSink& sink,
                   const std::function<bool(uint64_t bytesDone, bool final)>& progress);

// The same into the file outPath, with the store's progress rules: the caller's dialog (or null),
// the megabytes its batch has done and its total (0: this file alone, which opens its own dialog
// from 10 MB on). outPath changes only when the whole file was decrypted and written; on any
// failure or cancel it keeps what it held before. directFd: a descriptor of outPath, the caller's
// own new file, written as the bytes come (no temporary file, no sync); the caller closes it and
// removes the file after a failure.
bool DecryptStoredData(wxFile& in, uint64_t dataLength, uint64_t recordedSize,
                       const unsigned char key[32], const unsigned char iv[16],
                       const wxString& outPath, ui::ProgressReporter* progressDialog,
                       int32_t doneMB, int32_t totalMB, int directFd = -1);
