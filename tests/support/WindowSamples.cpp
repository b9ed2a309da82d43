/*
 * Builds the sample backup that window tests work on, with notes in NoteStore.sqlite and an sms.db
 * made large by a generated conversation. WindowSampleBackups takes the shared sample spec,
 * changes its identity, swaps the notes database and passes sms.db through WithLongHistory.
 * LeaveOutStoredData is a separate step that knows this spec by its identifier and marks one photo
 * as missing.
 */
#include "tests/support/WindowSamples.h"

#include "tests/support/DeviceDatabaseFixture.h"

#include <algorithm>

namespace testing_support {

// Adds a handle, its chat and the messages in an order that lets each statement look up the rows
// before it. The handle should be new to the database, because those lookups go by its text. A
// count below 1 still gives one message, as the recursion starts from a first row.
std::string WithLongHistory(const std::string& smsDb, const std::string& handle, int count, int length) {
    const std::string id = SqlText(handle);
    // One line of text, repeated to the length; every message differs in its number.
    const std::string line = "Notes from the allotment, week after week: beans, onions, the shed roof again. ";
    // Rounds up so the repeated line covers the length: 4400 / 79 is 55, plus 1 makes 56 repeats
    // or 4424 characters, which substr then cuts to 4400.
    const std::string repeats = std::to_string(length / int(line.size()) + 1);
    // SQLite has no repeat function, so hex(zeroblob(n)) supplies n pairs "00" and replace turns
    // each into the line. Messages lie an hour apart, in seconds as before iOS 11, and odd numbers
    // are outgoing. The HISTORY- prefix lets the last statement join only these messages to the
    // chat.
    const std::string sql =
        "INSERT INTO handle (id, country, service) VALUES (" + id + ", 'gb', 'SMS');"
        "INSERT INTO chat (guid, style, state, account_id, chat_identifier, service_name, account_login) VALUES ("
        "'SMS;-;' || " + id + ", 45, 3, 'p:0', " + id + ", 'SMS', 'P:+447700900123');"
        "INSERT INTO chat_handle_join (chat_id, handle_id) VALUES ("
        "(SELECT ROWID FROM chat WHERE chat_identifier = " + id + "), (SELECT ROWID FROM handle WHERE id = " + id + "));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ")"
        " INSERT INTO message (guid, text, handle_id, service, account, date, date_read, is_delivered, is_finished,"
        " is_from_me, is_read, is_sent)"
        " SELECT 'HISTORY-' || i, 'Message ' || i || '. ' || substr(replace(hex(zeroblob(" + repeats + ")), '00', " + SqlText(line) + "), 1, " + std::to_string(length) + "),"
        " (SELECT ROWID FROM handle WHERE id = " + id + "), 'SMS', 'p:0', 400000000 + i * 3600, 400000000 + i * 3600,"
        " 1, 1, i % 2, 1, i % 2 FROM n;"
        "INSERT INTO chat_message_join (chat_id, message_id) SELECT (SELECT ROWID FROM chat WHERE chat_identifier = " +
        id + "), ROWID FROM message WHERE guid LIKE 'HISTORY-%';";
    return SqliteDatabaseBytesWith(smsDb, sql);
}

namespace {
// Shared by the two functions below: one writes it into the spec, the other leaves specs with a
// different identifier unchanged.
const char kNoteStoreSample[] = "3B7D1F5A9C2E4B6D8F0A1C3E5B7D9F1A2C4E6B8D";
}

void LeaveOutStoredData(BackupFixtureSpec& spec) {
    if (spec.uniqueIdentifier != kNoteStoreSample) return;
    for (FixtureStoredFile& file : spec.files)
        if (file.domain == "CameraRollDomain" && file.path == "Media/DCIM/100APPLE/IMG_0002.HEIC") file.missing = true;
}

std::vector<SampleBackup> WindowSampleBackups() {
    SampleBackup ten{"iOS 10.3.3, Manifest.db, notes in NoteStore.sqlite, sms.db over 9 MB",
                     SampleViewsSpec(BackupLayout::ManifestDb, "10.3.3")};
    // A reference, so the edits below land in ten itself, which is copied into the result at the
    // end.
    BackupFixtureSpec& spec = ten.spec;
    spec.productType = "iPhone9,3";
    spec.buildVersion = "14G60";
    spec.deviceName = spec.displayName = "Fay's iPhone 7";
    spec.lastBackupDate = "2017-08-20T09:30:00Z";
    spec.uniqueIdentifier = kNoteStoreSample;
    spec.files.erase(std::remove_if(spec.files.begin(), spec.files.end(),
                                    [](const FixtureStoredFile& file) {
                                        // rfind with position 0 is a starts-with test, so every
                                        // file beginning with "notes." goes, whatever its
                                        // extension.
                                        return file.domain == "HomeDomain" && file.path.rfind("Library/Notes/notes.", 0) == 0;
                                    }),
                     spec.files.end());
    AddStoredFile(spec, "AppDomainGroup-group.com.apple.notes", "NoteStore.sqlite", SqliteDatabaseBytes(NoteStoreSql()));
    // 2600 messages of 4400 characters make about 11.4 million bytes of text, which takes the
    // database past 9 MB.
    for (FixtureStoredFile& file : spec.files)
        if (file.domain == "HomeDomain" && file.path == "Library/SMS/sms.db")
            file.content = WithLongHistory(file.content, "+447700900999", 2600, 4400);
    return {ten};
}

}  // namespace testing_support
