/*
 * Builds a small message history as sms.db bytes, with the attachment files and address book that
 * go with it. SmsDatabaseFor picks one of three builders by iOS version, and these tell much the
 * same conversations through different tables. Given a spec, a builder also stores its pictures
 * there; given null, it just returns the database. AddSampleMessages puts the result into a spec,
 * and LongTextsSample makes a whole backup around the iOS 12 form with one more conversation.
 */
#include "tests/support/MessagesFixture.h"

#include "tests/support/AddressBookFixture.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/SmsDbFixture.h"

#include <algorithm>

namespace testing_support {

// The two constants name one file: the key is the domain followed by the stored path without its
// "~/". Change them together.
const char* const kSamplePictureKey =
    "MediaDomain/Library/SMS/Attachments/4f/15/8A3C1E52-2B9D-4C6F-9E1A-3F5B7D9C0E21/IMG_0001.JPG";
const char* const kSamplePicturePath =
    "~/Library/SMS/Attachments/4f/15/8A3C1E52-2B9D-4C6F-9E1A-3F5B7D9C0E21/IMG_0001.JPG";

namespace {

const char* const kPictureNoPreviewPath = "~/Library/SMS/Attachments/0c/12/5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580/IMG_0002.JPG";
const char* const kObject = "\xef\xbf\xbc";  // U+FFFC, where an attachment stands in a text

// One colour with a lighter lower half, so a picture is seen to be one.
RgbPixels TwoToned(int width, int height, unsigned char red, unsigned char green, unsigned char blue) {
    RgbPixels picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With (40, 110, 200) the lower half becomes (130, 200, 240). With red 200 the sum of
            // 290 is held at 255, where a plain cast would wrap to 34. An odd height gives its
            // extra row to the lower half.
            if (y < height / 2)
                picture.Set(x, y, red, green, blue);
            else
                picture.Set(x, y, (unsigned char)std::min(255, red + 90), (unsigned char)std::min(255, green + 90),
                            (unsigned char)std::min(255, blue + 40));
        }
    return picture;
}

// "~/Library/…" as the backup keys it.
std::string MediaKeyPath(const std::string& stored) { return stored.substr(stored.find("Library/")); }

// The history for iOS 4 and earlier. Dates are plain Unix seconds, and the picture message is a
// row with empty text whose content is in numbered pieces.
std::string GenerationA(int iosMajor, BackupFixtureSpec* spec) {
    SmsDbBuilder sms(iosMajor);
    const int64_t t = 1261299600;  // 2009-12-20 09:00 UTC
    const int64_t ben = sms.AddGroup(0, {"+447700900456"});
    sms.AddSms({ben, "+447700900456", t, "Are we still on for lunch tomorrow?", 2, 1});
    sms.AddSms({ben, "+447700900456", t + 60, "Yes, 12:30 at the usual place.", 3, 1});
    // The row id is kept because the pieces refer to it and the names of the stored files are
    // built from it.
    const int64_t picture = sms.AddSms({ben, "+447700900456", t + 3600, "", 2, 1});
    sms.AddPiece(picture, 0, "text/plain", "text_0.txt", "Look at this view!");
    // Both picture pieces have number 1, as the picture and its preview share a name ending in
    // "-1" below. For row 3 that would be 3-1.jpg and 3-1-preview, the latter with no extension.
    sms.AddPiece(picture, 1, "image/jpeg", "IMG_0001.jpg", nullptr);
    sms.AddPiece(picture, 1, "image/jpeg", "IMG_0001.jpg", nullptr, 1);
    const int64_t group = sms.AddGroup(1, {"+447700900456", "+447700900789", "+447700900321"});
    sms.AddSms({group, "+447700900456", t + 7200, "Dinner on Friday? <Pizza & pasta>", 3, 1});
    sms.AddSms({group, "+447700900321", t + 7260, "Count me in!", 2, 1});
    const int64_t bank = sms.AddGroup(0, {"12345"});
    sms.AddSms({bank, "12345", t + 9000, "Your code is 482910.", 2, 0});
    if (spec) {
        const std::string parts = "Library/SMS/Parts/0a/12/" + std::to_string(picture) + "-1";
        AddStoredFile(*spec, "MediaDomain", parts + ".jpg", JpegBytes(480, 240, 40, 110, 200));
        AddStoredFile(*spec, "MediaDomain", parts + "-preview", JpegBytes(120, 60, 40, 110, 200));
    }
    return sms.Bytes();
}

std::string GenerationB(BackupFixtureSpec* spec) {
    SmsDbBuilder sms(5);
    const int64_t t = 1331110800;  // 2012-03-07 09:00 UTC
    const int64_t ben = sms.AddGroup(0, {"+447700900456"});
    sms.AddSms({ben, "+447700900456", t, "Are we still on for lunch tomorrow?", 2, 1});
    sms.AddSms({ben, "+447700900456", t + 60, "Yes, 12:30 at the usual place.", 3, 1});
    const int64_t bank = sms.AddGroup(0, {"12345"});
    sms.AddSms({bank, "12345", t + 9000, "Your code is 482910.", 2, 0});

    // The SMS rows keep Unix seconds while the iMessage rows take this shifted value: 1331110800
    // less 978307200 is 352803600. Using t for an iMessage would put it 31 years late.
    const int64_t apple = t - kAppleEpoch;  // iMessage dates count from 2001
    sms.AddMadridChat(45, "chloe@example.com", {"chloe@example.com"});
    SmsDbBuilder::IMessage in;
    in.handle = "chloe@example.com";
    in.date = apple + 600;
    in.dateRead = apple + 660;
    in.text = "Did you get the photos from the weekend?";
    sms.AddIMessage(in);
    SmsDbBuilder::IMessage picture = in;
    picture.date = apple + 700;
    picture.text = std::string("Here is one ") + kObject;
    picture.attachmentGuids = {"5D1F0B7A-6C2E-4A89-B3D4-91E7F2A6C580"};
    // The message goes in first, since the attachment needs its id. The guid passed on is the one
    // the message lists, which ties the two together.
    const int64_t pictureId = sms.AddIMessage(picture);
    sms.AddMadridAttachment(picture.attachmentGuids[0], kSamplePicturePath, "image/jpeg", pictureId);
    SmsDbBuilder::IMessage out;
    out.handle = "chloe@example.com";
    out.date = apple + 800;
    out.dateRead = 0;
    out.text = "Lovely, thanks!";
    out.madridFlags = 36869;
    sms.AddIMessage(out);

    sms.AddMadridChat(43, "chat736251904", {"+447700900456", "chloe@example.com", "+447700900321"});
    SmsDbBuilder::IMessage group;
    group.roomname = "chat736251904";
    group.handle = "+447700900321";
    group.date = apple + 7200;
    group.dateRead = apple + 7300;
    group.text = "Dinner on Friday? <Pizza & pasta>";
    sms.AddIMessage(group);
    // The struct is reused, so roomname keeps this message in the same group while the handle is
    // emptied.
    group.handle = "";
    group.date = apple + 7260;
    group.text = "Count me in!";
    sms.AddIMessage(group);
    if (spec) {
        AddStoredFile(*spec, "MediaDomain", MediaKeyPath(kSamplePicturePath), JpegBytes(480, 240, 40, 110, 200));
        // The preview lies beside the picture, its name made by cutting the extension off:
        // IMG_0001.JPG gives IMG_0001-preview-right.jpg.
        AddStoredFile(*spec, "MediaDomain",
                MediaKeyPath(kSamplePicturePath).substr(0, MediaKeyPath(kSamplePicturePath).rfind('.')) +
                    "-preview-right.jpg",
                JpegBytes(120, 60, 40, 110, 200));
    }
    return sms.Bytes();
}

// Eve's conversation of the long-texts sample: a long message with line breaks of every kind and
// runs of spaces, and a picture the backup doesn't hold.
void AddLongTexts(SmsDbBuilder& sms, int64_t t) {
    // Offsets are seconds from t and negative here: -86400 puts the letter a day before the other
    // conversations begin, the photo follows 400 seconds later and the reply another 1000 after
    // that.
    const auto at = [&](int64_t offset) { return sms.StoredDate(t + offset); };
    const int64_t eve = sms.AddHandle("+447700900654", "iMessage");
    const int64_t chat = sms.AddChat(45, "+447700900654", "iMessage", {eve});
    // The text holds CR LF pairs, single LFs and one lone CR before the total, with columns padded
    // by spaces, so a reader that folds any of these loses part of the layout. The amounts add up:
    // 42.50 + 120.00 + 35.00 = 197.50.
    SmsDbBuilder::Message letter(chat, eve,
                                 "Here is the plan for the trip, as we said on the phone. We leave on Friday at "
                                 "seven from the station by the river, change trains in the city, and should be "
                                 "at the cabin before dark if nothing is late. Bring warm clothes, boots and the "
                                 "maps; I will bring food for the first two days.\r\n\r\nCosts so far:\n"
                                 "  Train      £42.50\n  Cabin     £120.00\n  Food       £35.00\r"
                                 "Total:    £197.50 (split three ways)",
                                 at(-86400));
    letter.service = "iMessage";
    sms.AddMessage(letter);
    SmsDbBuilder::Message photo(chat, eve, std::string("This is where we stay ") + kObject, at(-86000));
    photo.service = "iMessage";
    sms.AddAttachment(sms.AddMessage(photo),
                      "~/Library/SMS/Attachments/7e/14/0B2D4C6E-8A1F-4E3B-9C5D-7F9A1B3C5E70/IMG_0412.HEIC",
                      "image/heic");
    SmsDbBuilder::Message reply(chat, eve, "Sounds good, see you on Friday!", at(-85000), true);
    reply.service = "iMessage";
    sms.AddMessage(reply);
}

// The history from iOS 6 on, with handles, chats that list them, and messages that refer to both
// by id. That sets the order: handles first, then a chat, then its messages.
std::string GenerationC(int iosMajor, BackupFixtureSpec* spec, bool longTexts = false) {
    SmsDbBuilder sms(iosMajor);
    const int64_t t = iosMajor >= 11 ? 1562490000 : 1473670800;  // 2019-07-07 / 2016-09-12
    // Times are Unix seconds plus an offset and go through StoredDate, so no fixed epoch is
    // subtracted here as in GenerationB.
    const auto at = [&](int64_t offset) { return sms.StoredDate(t + offset); };
    // Ben has two handles for one number, one per service: his own chat uses the SMS one and the
    // group the iMessage one.
    const int64_t benSms = sms.AddHandle("+447700900456", "SMS");
    const int64_t chloe = sms.AddHandle("chloe@example.com", "iMessage");
    const int64_t benIm = sms.AddHandle("+447700900456", "iMessage");
    const int64_t dan = sms.AddHandle("+447700900321", "iMessage");
    const int64_t bank = sms.AddHandle("12345", "SMS");

    const int64_t benChat = sms.AddChat(45, "+447700900456", "SMS", {benSms});
    sms.AddMessage({benChat, benSms, "Are we still on for lunch tomorrow?", at(0)});
    sms.AddMessage({benChat, benSms, "Yes, 12:30 at the usual place.", at(60), true});
    const int64_t picture = sms.AddMessage({benChat, benSms, std::string("Look at this view! ") + kObject, at(3600)});
    sms.AddAttachment(picture, kSamplePicturePath, "image/jpeg");
    // The text is null and the words are just in attributedBody, so a reader that looks at the
    // text alone would find this message empty.
    SmsDbBuilder::Message reply(benChat, benSms, nullptr, at(3660), true);
    reply.attributedBody = SqlValue::Blob(AttributedBodyBlob("Wow, where is that?"));
    sms.AddMessage(reply);

    const int64_t chloeChat = sms.AddChat(45, "chloe@example.com", "iMessage", {chloe});
    SmsDbBuilder::Message photos(chloeChat, chloe, "Did you get the photos from the weekend?", at(5000));
    photos.service = "iMessage";
    photos.dateRead = at(5100);
    sms.AddMessage(photos);
    SmsDbBuilder::Message again(chloeChat, chloe, "Not yet - could you send them again?", at(5200), true);
    again.service = "iMessage";
    again.subject = "Photos";
    sms.AddMessage(again);
    // The text is the attachment mark alone, so no words are left when it's taken out. Its picture
    // is stored without a preview, unlike Ben's.
    SmsDbBuilder::Message sent(chloeChat, chloe, kObject, at(5300));
    sent.service = "iMessage";
    sent.dateRead = at(5400);
    sms.AddAttachment(sms.AddMessage(sent), kPictureNoPreviewPath, "image/jpeg");

    const int64_t group = sms.AddChat(43, "chat493827161528", "iMessage", {benIm, chloe, dan});
    SmsDbBuilder::Message dinner(group, dan, "Dinner on Friday? <Pizza & pasta>", at(7200));
    dinner.service = "iMessage";
    sms.AddMessage(dinner);
    SmsDbBuilder::Message mine(group, 0, "Count me in!", at(7260), true);  // a group's own messages: handle 0
    mine.service = "iMessage";
    sms.AddMessage(mine);
    SmsDbBuilder::Message eight(group, chloe, "Me too, 8pm?", at(7320));
    eight.service = "iMessage";
    sms.AddMessage(eight);

    const int64_t bankChat = sms.AddChat(45, "12345", "SMS", {bank});
    SmsDbBuilder::Message code(bankChat, bank, "Your code is 482910.", at(9000));
    code.read = false;
    sms.AddMessage(code);
    // Eve's rows come last although their dates are the earliest, so row order and date order
    // differ.
    if (longTexts) AddLongTexts(sms, t);
    if (spec) {
        const std::string key = MediaKeyPath(kSamplePicturePath);
        AddStoredFile(*spec, "MediaDomain", key, JpegBytes(480, 240, 40, 110, 200));
        AddStoredFile(*spec, "MediaDomain", key.substr(0, key.rfind('.')) + "-preview-right.jpg",
                JpegBytes(120, 60, 40, 110, 200));
        AddStoredFile(*spec, "MediaDomain", MediaKeyPath(kPictureNoPreviewPath), JpegBytes(480, 240, 200, 90, 40));
    }
    return sms.Bytes();
}

// iOS 4 and below give A, 5 gives B and later ones C. GenerationB takes no version because it
// serves 5 alone.
std::string SmsDatabaseFor(int iosMajor, BackupFixtureSpec* spec) {
    if (iosMajor <= 4) return GenerationA(iosMajor, spec);
    if (iosMajor == 5) return GenerationB(spec);
    return GenerationC(iosMajor, spec);
}

}  // namespace

std::string JpegBytes(int width, int height, unsigned char red, unsigned char green, unsigned char blue) {
    return EncodeJpeg(TwoToned(width, height, red, green, blue));
}

std::string PngBytes(int width, int height, unsigned char red, unsigned char green, unsigned char blue) {
    return EncodePng(TwoToned(width, height, red, green, blue));
}

std::string SampleAddressBook() { return SampleContactsBook(9); }

std::string SampleSmsDatabase(int iosMajor) { return SmsDatabaseFor(iosMajor, nullptr); }

SampleBackup LongTextsSample() {
    SampleBackup sample;
    sample.description = "iOS 12.4.1, Manifest.db, with long texts (Eve's iPhone)";
    BackupFixtureSpec& spec = sample.spec;
    spec = SampleViewsSpec(BackupLayout::ManifestDb, "12.4.1");
    spec.deviceName = spec.displayName = "Eve's iPhone";
    spec.uniqueIdentifier = "5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E5E";
    // A message database and an address book already in the spec are removed, so that the two
    // added below are the ones for their paths.
    spec.files.erase(std::remove_if(spec.files.begin(), spec.files.end(),
                                    [](const FixtureStoredFile& file) {
                                        return file.domain == "HomeDomain" &&
                                               (file.path == "Library/SMS/sms.db" ||
                                                file.path == "Library/AddressBook/AddressBook.sqlitedb");
                                    }),
                     spec.files.end());
    // With a null spec this call stores no pictures; the last argument adds Eve's conversation.
    AddStoredFile(spec, "HomeDomain", "Library/SMS/sms.db", GenerationC(12, nullptr, true));
    // The number has spaces here but none in the message handle, so her name is found just if the
    // look-up ignores them.
    AbPerson eve = PersonWithPhone("Eve", "Morgan", "+44 7700 900654");
    eve.note = "Met through the hiking club in 2015; organises the autumn trips every year and keeps the "
               "club's maps, so ask her before buying new ones. Allergic to nuts.\n\n"
               "Gate code at the cabin:  4711  (changes in spring)";
    AddStoredFile(spec, "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", SampleContactsBook(12, {eve}));
    return sample;
}

void AddSampleMessages(BackupFixtureSpec& spec, int iosMajor) {
    spec.files.erase(std::remove_if(spec.files.begin(), spec.files.end(),
                                    [](const FixtureStoredFile& file) {
                                        return file.domain == "HomeDomain" && file.path == "Library/SMS/sms.db";
                                    }),
                     spec.files.end());
    // SmsDatabaseFor changes spec as well as returning bytes: the pictures are already stored when
    // AddStoredFile adds the database.
    AddStoredFile(spec, "HomeDomain", "Library/SMS/sms.db", SmsDatabaseFor(iosMajor, &spec));
    AddSampleContacts(spec);
}

}  // namespace testing_support
