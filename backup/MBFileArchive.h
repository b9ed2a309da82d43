#pragma once
// The keyed archive of one "MBFile" object that Manifest.db keeps in a row's file column.

#include <cstdint>
#include <string>

class CMbdbFileInfo;

// Reads an archive (binary or XML form) into the record's attributes and digest. False when it
// isn't a readable MBFile archive; the record may then be partly filled.
bool ParseFileRecordPlist(const void* bytes, int32_t length, CMbdbFileInfo& record);

// The same through libplist's tree, for every form of archive.
bool ParseFileRecordPlistTree(const void* bytes, int32_t length, CMbdbFileInfo& record);

// The common case of the reader above without a tree: a binary archive whose file object holds
// integers, a digest and a class as devices write them is read straight from its bytes, only the
// objects the record needs, each offset, count and reference checked against the bytes. False,
// with the record untouched, for anything else (XML archives, other kinds of values, a key twice):
// ParseFileRecordPlist then hands it to the tree reader. Where both read an archive, they read
// the same values from it.
bool ReadBinaryFileRecord(const void* bytes, int32_t length, CMbdbFileInfo& record);

// Writes the record's archive in the binary form into buffer; length is the buffer's size on the
// way in and the archive's length on the way out (unchanged on failure).
bool BuildFileRecordPlist(const CMbdbFileInfo& record, void* buffer, int32_t& length);

// Edits an MBFile archive as stored in a Manifest.db row: its size, modification time and (when
// the record has one) digest take the record's values, and every other key stays as it is. The
// result keeps the archive's form (binary or XML). False when bytes isn't an MBFile archive.
bool PatchFileRecordPlist(const void* bytes, int32_t length, const CMbdbFileInfo& record, std::string& out);
