#pragma once
// The keyed archive of one "MBFile" object that Manifest.db keeps in a row's file column.

#include <cstdint>

class CMbdbFileInfo;

// Reads an archive (binary or XML form) into the record's attributes and digest. False when it
// isn't a readable MBFile archive; the record may then be partly filled.
bool ParseFileRecordPlist(const void* bytes, int32_t length, CMbdbFileInfo& record);

// Writes the record's archive in the binary form into buffer; length is the buffer's size on the
// way in and the archive's length on the way out (unchanged on failure).
bool BuildFileRecordPlist(const CMbdbFileInfo& record, void* buffer, int32_t& length);
