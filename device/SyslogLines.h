#pragma once
// The system-log relay's byte stream cut into lines, free of the device library and of windows:
// what the device sends is outside input, so a line is ended at a line feed or after
// SyslogLineBytes bytes (at the last whole UTF-8 character), and bytes that are not UTF-8 show
// as replacement characters rather than being dropped.

#include <cstddef>
#include <string>

// The longest line kept in one piece; a longer one goes on in the next line.
constexpr size_t SyslogLineBytes = 2047;

// Adds byte to the line being received: line holds pos bytes and has room for SyslogLineBytes.
// When the line ends, completed receives it (valid UTF-8, its carriage returns kept) and true is
// returned; pos then counts the bytes that already begin the next line.
bool AddSyslogByte(char* line, int& pos, char byte, std::string& completed);

// The bytes as valid UTF-8: every ill-formed sequence (overlong, surrogate, beyond U+10FFFF, cut
// short, stray continuation byte) becomes U+FFFD.
std::string DecodeUtf8Lossy(const char* data, size_t size);
