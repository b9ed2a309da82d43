#pragma once
// The encoding a text file was read in, so that it is written back the same way: a byte-order
// mark decides; without one, valid UTF-8 is UTF-8 and anything else is taken byte for byte.

#include <wx/string.h>

#include <string>

struct TextEncoding {
    enum Kind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };
    Kind kind = Utf8;
    bool byteOrderMark = false;
};

// The encoding's name for messages ("UTF-16LE" ...).
wxString EncodingName(const TextEncoding& encoding);

// Decodes a file's bytes; false when they are not valid in the encoding their mark names.
bool DecodeText(const std::string& bytes, TextEncoding& encoding, wxString& text);

// Encodes text, mark included; false when a character has no form in the encoding.
bool EncodeText(const wxString& text, const TextEncoding& encoding, std::string& bytes);
