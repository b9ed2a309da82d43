#pragma once
// SHA-1 digests, base64 and the DataHash of iOS 3 backup files.

#include <wx/base64.h>
#include <wx/buffer.h>
#include <wx/string.h>

#include <cstddef>

// The toolkit's base64 codec: standard alphabet, "=" padding, no terminating zero written.
size_t Base64Encode(char* buffer, size_t capacity, const void* data, size_t length);
wxMemoryBuffer Base64Decode(const char* text, size_t length = wxNO_LEN,
                            wxBase64DecodeMode mode = wxBase64DecodeMode_SkipWS,
                            size_t* errorPosition = nullptr);

// SHA-1 of bytes in memory.
void Sha1Buffer(const void* data, size_t length, unsigned char digest[20]);

// SHA-1 of a whole file, read in 4096-byte blocks. False when the file is missing, can't be
// opened or a read fails; the digest is then left untouched. With root (a backup folder), path
// is read below it only (StoredFiles.h).
bool Sha1FileDigest(const wxString& path, unsigned char digest[20], const wxString& root = wxString());

// Each byte as two lower-case hex digits, first byte first.
wxString DigestToHex(const unsigned char* digest, size_t length);

// The base64 DataHash of an iOS 3 file: SHA-1 over the file's bytes, then
// "relativePath;greylist;domain;(null);version". Empty when the file can't be read. root as for
// Sha1FileDigest.
wxString DigestFileContents(const wxString& path, const char* relativePath, const char* greylist,
                            const char* domain, const char* version, const wxString& root = wxString());

// The same DataHash for data already in memory.
wxString DigestBuffer(const wxMemoryBuffer& data, const char* relativePath, const char* greylist,
                      const char* domain, const char* version);
