#pragma once
// AddressBook.sqlitedb as iOS 4 to 9 devices write it: ABPerson, ABMultiValue with its label,
// entry and entry-key tables, ABGroup and ABGroupMembers, with the device's delete triggers; or
// as the oldest devices (iOS 3) write it, without the later ABPerson columns and the triggers.
// AddressBookImages.sqlitedb of both generations beside it.
// Shared by every view that puts names to numbers or reads contacts (messages, contacts,
// voicemail, call history): add what a view needs through Person/Value or Db().Insert.

#include "tests/support/SqliteFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// ABMultiValue.property of the kinds a person's values have.
enum AbProperty {
    kAbPhone = 3,
    kAbEmail = 4,
    kAbAddress = 5,      // its parts are ABMultiValueEntry rows
    kAbDate = 12,
    kAbInstantMessage = 13,
    kAbUrl = 22,
    kAbRelatedName = 23,
};

// Labels as devices store them.
extern const char* const kAbMobile;  // "_$!<Mobile>!$_"
extern const char* const kAbHome;    // "_$!<Home>!$_"
extern const char* const kAbWork;    // "_$!<Work>!$_"

struct AbValue {
    int property = kAbPhone;
    std::string label = kAbMobile;  // empty: no label
    std::string value;              // NULL for an address, whose parts are the entries
    std::vector<std::pair<std::string, std::string>> entries;  // "Street", "City", "ZIP", "Country" …
};

struct AbPerson {
    std::string first, middle, last, nickname;
    std::string organization, department, jobTitle, note;
    std::string birthday;           // seconds since 2001 as the device's text ("" NULL)
    int64_t creationDate = 400000000;      // seconds since 2001
    int64_t modificationDate = 400000000;
    int kind = 0;                   // 0 a person, 1 an organisation
    std::vector<AbValue> values;
    std::vector<std::string> groups;  // group names; a group is made on first use
    std::string prefix, suffix;
    std::string displayName;        // "" NULL; not in the oldest schema
};

class AddressBookBuilder {
public:
    // oldest: the iOS 3 schema (no DisplayName or sort sections, no delete triggers).
    explicit AddressBookBuilder(bool oldest = false);

    // Adds the person with its values and group memberships; returns its ROWID.
    int64_t Add(const AbPerson& person);
    // The ROWID of the group of that name (made when missing).
    int64_t Group(const std::string& name);
    // The ROWID of a label or an entry key (made when missing).
    int64_t Label(const std::string& label);
    int64_t EntryKey(const std::string& key);

    SqliteFixture& Db() { return m_db; }
    std::string Bytes() { return m_db.Bytes(); }

private:
    SqliteFixture m_db;
    bool m_oldest;
};

// AddressBookImages.sqlitedb: ABThumbnailImage and ABFullSizeImage, or in the oldest schema the
// one table ABImage.
class AddressBookImagesBuilder {
public:
    explicit AddressBookImagesBuilder(bool oldest = false);
    // The photo of the person with that ROWID: the thumbnail (format 0) and the full-size image;
    // the oldest schema keeps only the thumbnail, as ABImage format 0.
    void Add(int64_t recordId, const std::string& thumbnail, const std::string& fullSize);

    SqliteFixture& Db() { return m_db; }
    std::string Bytes() { return m_db.Bytes(); }

private:
    SqliteFixture m_db;
    bool m_oldest;
};

// A person with a first and last name and one mobile number, the commonest card.
AbPerson PersonWithPhone(const std::string& first, const std::string& last, const std::string& number);

struct BackupFixtureSpec;

// The sample address book every sample backup carries: two phones, an e-mail address, a postal
// address, a birthday before 2001 and a photo (Ann Lee), a name with an apostrophe and non-ASCII
// text, groups, links and an instant-messaging account, and the people the sample messages
// and voicemail name. SampleContactPhoto is the photo's JPEG.
std::string SampleContactsBook(int iosMajor, const std::vector<AbPerson>& extra = {});
std::string SampleContactImages(int iosMajor);
std::string SampleContactPhoto(int width, int height);
void AddSampleContacts(BackupFixtureSpec& spec);

}  // namespace testing_support
