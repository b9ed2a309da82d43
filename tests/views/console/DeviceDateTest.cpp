// The list dates: FormatDateTime writes what the C library writes for the local time, whatever
// the format, across days and times of day that many dates share.

#include "platform/AppServices.h"
#include "tests/support/ScopedTimeZone.h"
#include "views/DeviceDate.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace testing_support;

TEST(DeviceDate, FormatDateTimeWritesWhatStrftimeWritesForEveryFormat) {
    ScopedTimeZone zone("Europe/Berlin");  // daylight-saving changes among the instants
    const wxString kept = DateTimeFormat;
    const char* const formats[] = {"%x %X", "%A %d %B %Y, %I:%M %p (%j) %%", "%e.%m.%y %H:%M:%S", "%-d/%_m %T %a",
                                   "%H:%M on %D", "at %R", "%c", "%Ey %X", "%G-W%V-%u %k"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        DateTimeFormat = format;
        // Every hour and half hour across days, then back to the first ones: each piece of a
        // date and of a time of day is seen again with other companions.
        for (int pass = 0; pass < 2; ++pass) {
            for (int64_t n = 0; n < 24 * 70; n += 7) {
                const int64_t unixTime = 1080000000 + n * 1800 + (n % 3) * 17 + pass * 86400 * 3;
                const time_t ticks = time_t(unixTime);
                struct tm local;
                ASSERT_NE(localtime_r(&ticks, &local), nullptr);
                char text[256];
                const size_t length = strftime(text, sizeof text, format, &local);
                ASSERT_GT(length, 0u);
                EXPECT_EQ(FormatDateTime(UnixDateTime(unixTime)), wxString(text, length)) << unixTime;
            }
        }
    }
    DateTimeFormat = kept;
    EXPECT_EQ(FormatDateTime(wxInvalidDateTime), "");
}

TEST(DeviceDate, AWallClockIsWrittenAsItStandsInAnyLocalZone) {
    // A floating time is kept as if it were UTC: its text is what strftime writes for it in UTC
    // (the toolkit's before 1970, as for local times), whatever the computer's zone.
    const wxString kept = DateTimeFormat;
    const char* const formats[] = {"%x %X", "%Y-%m-%d %H:%M:%S", "%A %d %B %Y, %I:%M %p", "%c"};
    for (const char* local : {"Asia/Tokyo", "America/Los_Angeles"}) {
        ScopedTimeZone zone(local);
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(local) + " " + format);
            DateTimeFormat = format;
            for (int64_t unixTime : {int64_t(1464834600), int64_t(1080000000 + 86400 * 200 + 5), int64_t(0),
                                     int64_t(253402300799), int64_t(7258118400)}) {
                const time_t ticks = time_t(unixTime);
                struct tm utc;
                ASSERT_NE(gmtime_r(&ticks, &utc), nullptr);
                char text[256];
                const size_t length = strftime(text, sizeof text, format, &utc);
                EXPECT_EQ(FormatWallClock(unixTime), wxString(text, length)) << unixTime;
            }
            EXPECT_EQ(FormatWallClock(-2208988800), UnixDateTime(-2208988800).Format(format, wxDateTime::UTC));
        }
        // A zone's name is the toolkit's, never the computer's zone's.
        DateTimeFormat = "%X %Z";
        EXPECT_EQ(FormatWallClock(1464834600), UnixDateTime(1464834600).Format("%X %Z", wxDateTime::UTC));
    }
    DateTimeFormat = kept;
    EXPECT_EQ(FormatWallClock(253402300800), "");  // past the year 9999
}
