#pragma once
// A small message history in a backup, in the sms.db generation of the backup's iOS version:
// one-person conversations with contacts from the address book, a group conversation, a picture
// (with a preview in B and C) and a stranger's short code. The sample backups and the messages
// view's tests share it.

#include "tests/support/BackupFixture.h"

#include <string>

namespace testing_support {

// A JPEG or PNG picture of that size in one colour.
std::string JpegBytes(int width, int height, unsigned char red, unsigned char green, unsigned char blue);
std::string PngBytes(int width, int height, unsigned char red, unsigned char green, unsigned char blue);

// The sample address book (SampleContactsBook): among its people Ben Carter (07700 900456,
// ben@example.com), Chloe Davies (nickname "Clo", chloe@example.com), Ann Lee (+44 7700-900123)
// and Dan Evans (+44 7700 900321).
std::string SampleAddressBook();

// The sample sms.db for a backup of iosMajor (3 to 17).
std::string SampleSmsDatabase(int iosMajor);

// Puts the sample sms.db, the address book and the attachment files (with their folders) into
// spec, replacing an sms.db it holds.
void AddSampleMessages(BackupFixtureSpec& spec, int iosMajor);

// An iOS 12 backup with every page's sample data and Eve's conversation: a long message with
// line breaks of every kind and runs of spaces, a picture the backup doesn't hold; and Eve's
// card with a long note. Only the sample backups written for people to look at carry it.
SampleBackup LongTextsSample();

// Keys and stored paths of the sample's picture.
extern const char* const kSamplePictureKey;      // C: MediaDomain/Library/SMS/Attachments/…/IMG_0001.JPG
extern const char* const kSamplePicturePath;     // as sms.db stores it ("~/Library/…")

}  // namespace testing_support
