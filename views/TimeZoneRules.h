#pragma once
// The time zones of the system's database (the zone files' changes of offset and the POSIX rule
// they end with, as for "Europe/London" "GMT0BST,M3.5.0/1,M10.5.0"), for the iCalendar export: a
// recurring event is written in its own zone's local time with a VTIMEZONE of the zone as it was
// from the event on, so that readers expand it across daylight-saving changes, and changes of
// the rules themselves, as the device does. Free of windows.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

// The Gregorian date of a count of days since 1970-01-01 (proleptic, any sign).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);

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

// The offset from UTC the rule gives at a Unix time.
int32_t OffsetAt(const ZoneRules& rules, int64_t unixTime);

// One change of a zone: from at (Unix time) on, local time is offset seconds east of UTC.
struct Transition {
    int64_t at = 0;
    int32_t offset = 0;
    bool daylight = false;
    std::string name;
};

// A zone as its file in the system's database holds it: its whole history of changes, and the
// rule that goes on from the last of them. A time before the first change has the initial
// offset; a zone without a rule keeps the offset of its last change.
struct ZoneHistory {
    Transition initial;                   // its at is not used
    std::vector<Transition> transitions;  // in time order
    bool hasRules = false;
    ZoneRules rules;
};

// A zone file is outside input too: at most this long, with at most this many changes.
constexpr size_t MaxZoneFileBytes = 256 * 1024;
constexpr size_t MaxZoneTransitions = 5000;

// Reads a zone file of version 2 or later (RFC 8536: its 64-bit data and the rule after it);
// false for anything else, a file with leap seconds or one whose rule can't be read included.
bool ParseZoneFile(std::string_view bytes, ZoneHistory& zone);

// The zone of the system's database by its name (a device's start_tz, such as
// "America/New_York"), read once per run; null for a name that is no plain zone name or a file
// that can't be read.
std::shared_ptr<const ZoneHistory> LoadZone(const std::string& name);

// The offset from UTC in effect at a Unix time.
int32_t OffsetAt(const ZoneHistory& zone, int64_t unixTime);

// A local time as iCalendar writes it ("20060320T090000") in seconds since 1970-01-01 00:00 of
// the same clock; false for any other text.
bool ParseLocalTime(const std::string& text, int64_t* seconds);

// The VTIMEZONE component of the zone for times from from on (lines ending in "\n", unfolded):
// the observance in force at from and every change after it, then the zone's rule as yearly
// rules from where the changes follow it. Empty when the rule can't be said in iCalendar's
// yearly rules or from lies outside the years 1 to 9999.
std::string VTimezone(const std::string& name, const ZoneHistory& zone, int64_t from);

}  // namespace tz
