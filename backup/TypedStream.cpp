// Scanner for the string records of typedstream blobs.

#include "backup/TypedStream.h"

#include "backup/TextHelpers.h"

#include <cstring>

namespace {

const unsigned char kNSString[8] = {'N', 'S', 'S', 't', 'r', 'i', 'n', 'g'};
const unsigned char kContinuation[5] = {0x86, 0x92, 0x84, 0x97, 0x99};

enum class Length { Ok, Invalid, Truncated };

// The length field at `at`: one byte up to 0x80, or 0x81 and two bytes low first. The text
// starts at *start; a text that does not fit in the blob counts as truncated too.
Length ReadLength(const unsigned char* data, size_t size, size_t at, size_t* length, size_t* start) {
    if (at >= size) return Length::Truncated;
    const unsigned char first = data[at];
    if (first <= 0x80) {
        *length = first;
        *start = at + 1;
    } else if (first == 0x81) {
        if (at + 3 > size) return Length::Truncated;
        *length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        *start = at + 3;
    } else {
        return Length::Invalid;
    }
    return *start + *length > size ? Length::Truncated : Length::Ok;
}

bool BytesAt(const unsigned char* data, size_t size, size_t at, const unsigned char* bytes, size_t count) {
    return at + count <= size && std::memcmp(data + at, bytes, count) == 0;
}

// A message's text: invalid sequences and NULs become U+FFFD; the rest of the text stays.
wxString Utf8Text(const unsigned char* data, size_t length) {
    return DeviceText(reinterpret_cast<const char*>(data), length);
}

// One string record at i: 01, a marker the caller accepts, 84 01 2B, a length, the text.
// Returns false when the scan must end (something does not fit); otherwise *next is where the
// scan goes on and *found tells whether a text was read into [*start, *start + *length).
struct Record {
    bool found = false;
    size_t start = 0;
    size_t length = 0;
    size_t next = 0;
};

bool ReadRecord(const unsigned char* data, size_t size, size_t i, bool (*accepts)(unsigned char), Record* record) {
    *record = Record();
    if (!BytesAt(data, size, i, kNSString, sizeof kNSString)) {
        if (i + sizeof kNSString > size) return false;
        record->next = i + 1;
        return true;
    }
    if (i + 13 > size) return false;
    const unsigned char* head = data + i + 8;
    if (head[0] != 0x01 || !accepts(head[1]) || head[2] != 0x84 || head[3] != 0x01 || head[4] != 0x2B) {
        record->next = i + 8;
        return true;
    }
    size_t length = 0, start = 0;
    switch (ReadLength(data, size, i + 13, &length, &start)) {
        case Length::Truncated: return false;
        case Length::Invalid: record->next = i + 13; return true;
        case Length::Ok: break;
    }
    record->next = start;
    if (length == 0) return true;
    record->found = true;
    record->start = start;
    record->length = length;
    return true;
}

bool EitherMarker(unsigned char marker) { return marker == 0x94 || marker == 0x95; }

}  // namespace

int32_t ParseTypedStreamStrings(const unsigned char* data, int32_t length, wxArrayString& out) {
    if (!data || length <= 0) return 0;
    const size_t size = size_t(length);
    int32_t count = 0;
    size_t i = 0;
    while (i < size) {
        Record record;
        if (!ReadRecord(data, size, i, EitherMarker, &record)) break;
        if (!record.found) {
            i = record.next;
            continue;
        }
        out.Add(Utf8Text(data + record.start, record.length));
        ++count;
        i = record.start + record.length;
        // Continuations: 86 92 84 97 99, a length, a text, as often as they follow.
        while (BytesAt(data, size, i, kContinuation, sizeof kContinuation)) {
            size_t textLength = 0, start = 0;
            const Length read = ReadLength(data, size, i + 5, &textLength, &start);
            if (read == Length::Truncated) return count;
            if (read == Length::Invalid) {
                i += 5;
                break;
            }
            if (textLength == 0) {
                i = start;
                break;
            }
            out.Add(Utf8Text(data + start, textLength));
            ++count;
            i = start + textLength;
        }
    }
    return count;
}

wxString DecodeAttributedBodyText(const unsigned char* data, int32_t length) {
    if (!data || length <= 0) return wxString();
    const size_t size = size_t(length);
    const auto lastWith = [&](bool (*accepts)(unsigned char), wxString* text) {
        bool found = false;
        size_t i = 0;
        while (i < size) {
            Record record;
            if (!ReadRecord(data, size, i, accepts, &record)) break;
            if (record.found) {
                *text = Utf8Text(data + record.start, record.length);
                found = true;
            }
            // Past a found record the scan goes on at its text's start, not past the text.
            i = record.next;
        }
        return found;
    };
    wxString text;
    if (lastWith([](unsigned char marker) { return marker == 0x95; }, &text)) return text;
    lastWith([](unsigned char marker) { return marker == 0x94; }, &text);
    return text;
}
