// The zones' daylight-saving rules the iCalendar export writes: read from the system's zone
// files, checked against Python's zoneinfo, and the VTIMEZONE read back by python3-icalendar.

#include "views/TimeZoneRules.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    EXPECT_TRUE(tz::LoadZone("Europe/London"));
    for (const char* name : {"", "_float", "../../etc/passwd", "/etc/localtime", "Europe/../../etc/passwd",
                             "Europe//London", "Europe/London/", "Europe/No_Such_Place", "zone.tab"})
        EXPECT_FALSE(tz::LoadZone(name)) << name;
}

namespace {

void Put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}
void Put64(std::string& out, int64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out += char((uint64_t(v) >> shift) & 0xFF);
}

// A zone file as zic writes one (RFC 8536, version 2): an empty 32-bit block, the 64-bit block
// with these changes and types, and the rule.
struct ZoneFile {
    struct Type {
        int32_t offset;
        bool daylight;
        uint8_t name;  // index into chars
    };
    std::vector<std::pair<int64_t, uint8_t>> changes;
    std::vector<Type> types;
    std::string chars;
    std::string rule;
    uint32_t leaps = 0;
    std::string Bytes() const {
        std::string out = "TZif2" + std::string(15, '\0');
        for (int i = 0; i < 6; ++i) Put32(out, i == 4 || i == 5 ? 1 : 0);  // one type, one character
        out += std::string(6, '\0') + std::string(1, '\0');
        out += "TZif2" + std::string(15, '\0');
        for (uint32_t count : {0u, 0u, leaps, uint32_t(changes.size()), uint32_t(types.size()), uint32_t(chars.size())})
            Put32(out, count);
        for (const auto& change : changes) Put64(out, change.first);
        for (const auto& change : changes) out += char(change.second);
        for (const Type& type : types) {
            Put32(out, uint32_t(type.offset));
            out += char(type.daylight ? 1 : 0);
            out += char(type.name);
        }
        out += chars;
        for (uint32_t i = 0; i < leaps; ++i) out += std::string(12, '\0');
        return out + "\n" + rule + "\n";
    }
};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

ZoneFile SmallZone() {
    ZoneFile file;
    file.types = {{-17762, false, 0}, {-18000, false, 4}, {-14400, true, 8}};
    file.chars = std::string("LMT\0EST\0EDT\0", 12);
    file.changes = {{-2717650800, 1}, {1143961200, 2}, {1162101600, 1}};
    file.rule = "EST5EDT,M3.2.0,M11.1.0";
    return file;
}

}  // namespace

TEST(TimeZoneRules, ZoneFilesAreReadWholeOrNotAtAll) {
    tz::ZoneHistory zone;
    ASSERT_TRUE(tz::ParseZoneFile(SmallZone().Bytes(), zone));
    EXPECT_EQ(zone.initial.offset, -17762);
    ASSERT_EQ(zone.transitions.size(), 3u);
    EXPECT_EQ(zone.transitions[1].at, 1143961200);
    EXPECT_EQ(zone.transitions[1].name, "EDT");
    EXPECT_TRUE(zone.transitions[1].daylight);
    EXPECT_TRUE(zone.hasRules);
    // Before the first change, between changes, and under the rule after the last.
    EXPECT_EQ(tz::OffsetAt(zone, -3000000000), -17762);
    EXPECT_EQ(tz::OffsetAt(zone, 1150000000), -14400);
    EXPECT_EQ(tz::OffsetAt(zone, 1170000000), -18000);
    EXPECT_EQ(tz::OffsetAt(zone, 1500000000), -14400);  // July 2017: the rule's daylight time

    const std::string good = SmallZone().Bytes();
    const struct {
        const char* name;
        std::function<void(ZoneFile&)> change;
    } damaged[] = {
        {"a type index past the table", [](ZoneFile& f) { f.changes[1].second = 3; }},
        {"changes out of order", [](ZoneFile& f) { std::swap(f.changes[1], f.changes[2]); }},
        {"two changes at the same instant", [](ZoneFile& f) { f.changes[2].first = f.changes[1].first; }},
        {"a designation past the characters", [](ZoneFile& f) { f.types[2].name = 12; }},
        {"a designation without its NUL", [](ZoneFile& f) { f.chars = std::string("LMT\0EST\0EDT", 11) + "X"; }},
        {"an offset of more than a day", [](ZoneFile& f) { f.types[1].offset = 100000; }},
        {"leap seconds", [](ZoneFile& f) { f.leaps = 1; }},
        {"a rule that can't be read", [](ZoneFile& f) { f.rule = "EST5EDT,J60,J300"; }},
        {"no types",
         [](ZoneFile& f) {
             f.types.clear();
             f.changes.clear();
         }},
    };
    for (const auto& d : damaged) {
        ZoneFile file = SmallZone();
        d.change(file);
        EXPECT_FALSE(tz::ParseZoneFile(file.Bytes(), zone)) << d.name;
    }
    const struct {
        const char* name;
        std::string bytes;
    } cut[] = {
        {"empty", ""},
        {"another magic", "TZiF" + good.substr(4)},
        {"version 1", good.substr(0, 4) + '\0' + good.substr(5)},
        {"cut inside the header", good.substr(0, 60)},
        {"cut inside the data", good.substr(0, good.size() - 40)},
        {"no footer", good.substr(0, good.size() - SmallZone().rule.size() - 2)},
        {"bytes after the footer", good + "x"},
        {"more changes than a file may hold",
         [&] {
             std::string b = good;
             b[44 + 51 + 44 - 12] = '\x7F';  // the 64-bit block's change count
             return b;
         }()},
    };
    for (const auto& c : cut) EXPECT_FALSE(tz::ParseZoneFile(c.bytes, zone)) << c.name;
    EXPECT_FALSE(tz::ParseZoneFile(std::string(tz::MaxZoneFileBytes + 1, 'x'), zone));
}

TEST(TimeZoneRules, OffsetsAndTheVTimezoneAgreeWithTheZoneDatabaseOverTheZonesHistory) {
    // Zones north and south, without daylight time, with negative daylight time, with changes at
    // times outside their day (24:00, 26:00, -1:00), and zones whose rules changed: the United
    // States in 2007, Brazil without daylight time from 2019, Moscow at +4 from 2011 to 2014,
    // Switzerland with daylight time only from 1981.
    const std::vector<std::string> zones = {
        "Europe/London",     "America/New_York", "Australia/Sydney", "Asia/Tokyo",       "Europe/Dublin",
        "America/Santiago",  "Asia/Jerusalem",   "America/Nuuk",     "Pacific/Auckland", "Asia/Tehran",
        "America/Sao_Paulo", "Europe/Moscow",    "Europe/Zurich"};
    const int64_t from = 157766400;    // 1975-01-01
    const int64_t until = 1893456000;  // 2030-01-01
    std::ostringstream input;
    for (const std::string& name : zones) {
        const auto loaded = tz::LoadZone(name);
        ASSERT_TRUE(loaded) << name;
        const tz::ZoneHistory& zone = *loaded;
        const std::string vtimezone = tz::VTimezone(name, zone, from);
        ASSERT_FALSE(vtimezone.empty()) << name;
        input << "Z " << name << "\n";
        // Every five days, and around each change.
        std::vector<int64_t> times;
        for (int64_t t = from + 3600; t < until; t += 5 * 86400 + 3600) times.push_back(t);
        for (const tz::Transition& change : zone.transitions)
            if (change.at > from && change.at < until)
                for (int64_t d : {-3601, -1, 0, 1, 3600}) times.push_back(change.at + d);
        for (int64_t t : times) input << "T " << t << " " << tz::OffsetAt(zone, t) << "\n";
        std::istringstream lines(vtimezone);
        std::string line;
        while (std::getline(lines, line)) input << "V " << line << "\n";
    }
    // The VTIMEZONE as two readers take it: python3-icalendar's own zone and dateutil's.
    const std::string script = R"(
import sys, io, icalendar
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
from dateutil import tz as dtz
zones = {}
for line in open(sys.argv[1], encoding='utf-8'):
    kind, rest = line[0], line[2:].rstrip('\n')
    if kind == 'Z': name = rest; zones[name] = ([], [])
    elif kind == 'T': t, offset = rest.split(); zones[name][0].append((int(t), int(offset)))
    else: zones[name][1].append(rest)
problems = []
for name, (times, lines) in zones.items():
    text = '\r\n'.join(lines) + '\r\n'
    readers = {'icalendar': icalendar.Timezone.from_ical(text).to_tz(),
               'dateutil': dtz.tzical(io.StringIO(text)).get(name)}
    system = ZoneInfo(name)
    wrong = 0
    for t, offset in times:
        when = datetime.fromtimestamp(t, timezone.utc)
        want = int(when.astimezone(system).utcoffset().total_seconds())
        # A reader turns local times into instants: each instant's wall time (and which of two
        # alike it is, past a change back) as the zone says it.
        wall = when.astimezone(system)
        got = {'icalendar': int(when.astimezone(readers['icalendar']).utcoffset().total_seconds()),
               'dateutil': int(wall.replace(tzinfo=readers['dateutil']).utcoffset().total_seconds())}
        # icalendar rounds offsets to whole minutes (Dublin and Moscow had seconds in theirs).
        if offset != want or abs(got['icalendar'] - want) > 30 or got['dateutil'] != want:
            wrong += 1
            if wrong <= 3: problems.append('%s at %s: ours %d, VTIMEZONE %s, zoneinfo %d' % (name, when, offset, got, want))
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)";
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "zones.txt", input.str()));
    std::string out;
    EXPECT_EQ(RunPython(script, {(dir / "zones.txt").utf8_string()}, &out), 0) << out;
}

TEST(TimeZoneRules, AVTimezoneStartsWithTheObservanceInForceAtItsFirstTime) {
    auto zone = tz::LoadZone("America/New_York");
    ASSERT_TRUE(zone);
    // From March 2006: the winter of 2005 (from a day before), the old rule's two changes of
    // 2006, then the rule of 2007 on.
    const std::string text = tz::VTimezone("America/New_York", *zone, 1142812800);
    EXPECT_NE(text.find("TZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:20060318T200000"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20060402T020000"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20061029T020000"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20070311T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART:20071104T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU"), std::string::npos) << text;
    EXPECT_EQ(text.find("DTSTART:2005"), std::string::npos) << text;
    // From a date after the last change the rule doesn't describe (the end of daylight time of
    // 2006) and before the rule's first: the winter in force, from a day before, comes first.
    const std::string gap = tz::VTimezone("America/New_York", *zone, 1167609600);  // 2007-01-01
    EXPECT_EQ(gap.rfind("BEGIN:VTIMEZONE\nTZID:America/New_York\nBEGIN:STANDARD\nTZOFFSETFROM:-0400\n"
                        "TZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:20061230T200000\n",
                        0),
              0u)
        << gap;
    EXPECT_NE(gap.find("DTSTART:20070311T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU"), std::string::npos) << gap;
    EXPECT_EQ(gap.find("DTSTART:20061029"), std::string::npos) << gap;
    // After the rule's last change only the rule is written, from the year before.
    const std::string later = tz::VTimezone("America/New_York", *zone, 1735689600);  // 2025
    EXPECT_EQ(Occurrences(later, "BEGIN:"), 3u) << later;
    EXPECT_NE(later.find("DTSTART:20240310T020000"), std::string::npos) << later;
    // A zone without daylight time since its last change: that change, and nothing after it.
    zone = tz::LoadZone("America/Sao_Paulo");
    ASSERT_TRUE(zone);
    const std::string brazil = tz::VTimezone("America/Sao_Paulo", *zone, 1735689600);
    EXPECT_NE(brazil.find("TZOFFSETTO:-0300\nTZNAME:-03\nDTSTART:20241230T220000"), std::string::npos) << brazil;
    EXPECT_EQ(Occurrences(brazil, "BEGIN:"), 2u) << brazil;
    EXPECT_EQ(brazil.find("RRULE"), std::string::npos) << brazil;
    EXPECT_TRUE(tz::VTimezone("America/Sao_Paulo", *zone, 253402300799).empty());
}
