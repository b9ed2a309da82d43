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
