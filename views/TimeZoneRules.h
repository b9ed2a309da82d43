#pragma once
// The daylight-saving rules of a time zone of the system's database (the POSIX rule a zone file
// ends with, as for "Europe/London" "GMT0BST,M3.5.0/1,M10.5.0"), for the iCalendar export: a
// recurring event is written in its own zone's local time with a VTIMEZONE of these rules, so
// that readers expand it across daylight-saving changes as the device does. Free of windows.

#include <cstdint>
#include <string>

namespace tz {

// When a change happens: day weekday (0 Sunday) of week week (1 to 4, 5 the last) of month
// (1 to 12), at seconds past midnight of local time before the change (may lie outside 0..24 h).
struct ChangeRule {
    int month = 0;
    int week = 0;
    int weekday = 0;
    int64_t seconds = 0;
};

struct ZoneRules {
    std::string standardName, daylightName;
    int32_t standardOffset = 0;  // seconds east of UTC
    int32_t daylightOffset = 0;
    bool hasDaylight = false;
    ChangeRule toDaylight, toStandard;
};

// Reads a POSIX TZ rule with "M" change rules (the only form the zone files use today); false
// for anything else.
bool ParsePosixRule(const std::string& text, ZoneRules& rules);

// The rules of a zone of the system's database by its name (a device's start_tz, such as
// "America/New_York"); false for a name that is no plain zone name or whose file has no rule.
bool LoadZoneRules(const std::string& name, ZoneRules& rules);

// The offset from UTC in effect at a Unix time.
int32_t OffsetAt(const ZoneRules& rules, int64_t unixTime);

// The VTIMEZONE component of the zone (lines ending in "\n", unfolded); empty when its rules can't
// be said in iCalendar's yearly rules.
std::string VTimezone(const std::string& name, const ZoneRules& rules);

}  // namespace tz
