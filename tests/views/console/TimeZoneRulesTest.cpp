// The zones' daylight-saving rules the iCalendar export writes: read from the system's zone
// files, checked against Python's zoneinfo, and the VTIMEZONE read back by python3-icalendar.

#include "views/TimeZoneRules.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

TEST(TimeZoneRules, PosixRulesOfTheFormsZoneFilesUse) {
    struct Case {
        const char* text;
        bool ok;
        int32_t standard, daylight;
        bool hasDaylight;
    };
    const Case cases[] = {
        {"GMT0BST,M3.5.0/1,M10.5.0", true, 0, 3600, true},
        {"EST5EDT,M3.2.0,M11.1.0", true, -18000, -14400, true},
        {"<+0330>-3:30", true, 12600, 0, false},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", true, 3600, 0, true},  // Dublin's winter "daylight" time
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", true, -14400, -10800, true},
        {"", false, 0, 0, false},
        {"EST", false, 0, 0, false},
        {"EST5EDT", false, 0, 0, false},               // daylight time without its rule
        {"EST5EDT,J60,J300", false, 0, 0, false},      // Julian days: no zone file uses them
        {"EST5EDT,M13.1.0,M11.1.0", false, 0, 0, false},
        {"EST5EDT,M3.2.0,M11.1.0,M1.1.0", false, 0, 0, false},
        {"ES5", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        tz::ZoneRules rules;
        ASSERT_EQ(tz::ParsePosixRule(c.text, rules), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(rules.standardOffset, c.standard) << c.text;
        EXPECT_EQ(rules.hasDaylight, c.hasDaylight) << c.text;
        if (c.hasDaylight) {
            EXPECT_EQ(rules.daylightOffset, c.daylight) << c.text;
        }
    }
}

TEST(TimeZoneRules, OnlyPlainZoneNamesAreRead) {
    tz::ZoneRules rules;
    EXPECT_TRUE(tz::LoadZoneRules("Europe/London", rules));
    for (const char* name : {"", "_float", "../../etc/passwd", "/etc/localtime", "Europe/../../etc/passwd",
                             "Europe//London", "Europe/London/", "Europe/No_Such_Place", "zone.tab"})
        EXPECT_FALSE(tz::LoadZoneRules(name, rules)) << name;
}

TEST(TimeZoneRules, OffsetsAndTheVTimezoneAgreeWithTheZoneDatabase) {
    // Zones north and south, without daylight time, with negative daylight time, and with changes
    // at times outside their day (24:00, 26:00, -1:00); years after their rules last changed.
    const std::vector<std::string> zones = {"Europe/London",   "America/New_York", "Australia/Sydney",
                                            "Asia/Tokyo",      "Europe/Dublin",    "America/Santiago",
                                            "Asia/Jerusalem",  "America/Nuuk",     "Pacific/Auckland",
                                            "Asia/Tehran"};
    std::ostringstream input;
    for (const std::string& zone : zones) {
        tz::ZoneRules rules;
        ASSERT_TRUE(tz::LoadZoneRules(zone, rules)) << zone;
        const std::string vtimezone = tz::VTimezone(zone, rules);
        ASSERT_FALSE(vtimezone.empty()) << zone;
        input << "Z " << zone << "\n";
        // Every six hours and a half through 2025 to 2028, and around each year's changes.
        for (int64_t t = 1735689600; t < 1861920000; t += 23400) input << "T " << t << " " << tz::OffsetAt(rules, t) << "\n";
        std::istringstream lines(vtimezone);
        std::string line;
        while (std::getline(lines, line)) input << "V " << line << "\n";
    }
    const std::string script = R"(
import sys, icalendar
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
zones = {}
for line in open(sys.argv[1], encoding='utf-8'):
    kind, rest = line[0], line[2:].rstrip('\n')
    if kind == 'Z': name = rest; zones[name] = ([], [])
    elif kind == 'T': t, offset = rest.split(); zones[name][0].append((int(t), int(offset)))
    else: zones[name][1].append(rest)
problems = []
for name, (times, lines) in zones.items():
    tz = icalendar.Timezone.from_ical('\r\n'.join(lines) + '\r\n').to_tz()
    system = ZoneInfo(name)
    wrong = 0
    for t, offset in times:
        when = datetime.fromtimestamp(t, timezone.utc)
        want = int(when.astimezone(system).utcoffset().total_seconds())
        read = int(when.astimezone(tz).utcoffset().total_seconds())
        if offset != want or read != want:
            wrong += 1
            if wrong <= 3: problems.append('%s at %s: ours %d, VTIMEZONE %d, zoneinfo %d' % (name, when, offset, read, want))
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)";
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "zones.txt", input.str()));
    std::string out;
    EXPECT_EQ(RunPython(script, {(dir / "zones.txt").utf8_string()}, &out), 0) << out;
}
