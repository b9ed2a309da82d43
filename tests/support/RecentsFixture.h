#pragma once
// The recently used addresses as devices keep them: ABRecent in AddressBook.sqlitedb (iOS 5 and
// earlier), the Mail Recents database of iOS 6 (recents alone) and of iOS 7 and later (recents
// with its contacts and metadata tables), with the samples the sample backups carry.

#include <string>
#include <vector>

namespace testing_support {

struct BackupFixtureSpec;

struct FixtureRecent {
    std::string address;
    std::vector<std::string> names;  // iOS 7: one contacts row each; before: the first is the name
    int property = 4;                // ABRecent and iOS 6: 4 e-mail, 3 message
    std::string kind = "email";      // iOS 7 and later
    int64_t unixMilliseconds = 0;    // ABRecent keeps whole seconds since 2001
};

// The Recents database of iOS 6, or of iOS 7 and later.
std::string RecentsBytes(int iosMajor, const std::vector<FixtureRecent>& recents);
// An address book with ABRecent (made when missing) holding recents.
std::string WithAbRecents(const std::string& addressBook, const std::vector<FixtureRecent>& recents);

std::vector<FixtureRecent> SampleRecents();

// Puts the sample recents where a device of iosMajor keeps them: into spec's address book
// (which must be there already) up to iOS 5, else a Recents database.
void AddSampleRecents(BackupFixtureSpec& spec, int iosMajor);

}  // namespace testing_support
