#pragma once
// The UTF-8 string records inside the typedstream blobs of sms.db: the attachment GUIDs of an
// iOS 5 iMessage (madrid_attachmentInfo) and the text of a message's attributedBody. The blob is
// scanned for the records, not decoded as an archive, so any bytes are safe to pass.
// No windows here: the fuzz build compiles this file on its own.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>

// Appends the text of every string record (marker 94 or 95) and of the continuation records that
// follow one; returns how many texts it appended.
int32_t ParseTypedStreamStrings(const unsigned char* data, int32_t length, wxArrayString& out);

// The text of the last string record with marker 95 (an NSMutableAttributedString's string);
// when the blob holds none, the last one with marker 94 (an NSAttributedString's, as newer
// devices write the messages whose text column they leave empty). Empty when there is neither.
wxString DecodeAttributedBodyText(const unsigned char* data, int32_t length);
