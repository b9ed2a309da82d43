// A zone file of the system's database, read as the calendar's iCalendar export reads one: the
// file is outside input too. Whatever its counts, times, types and rule say, the reader keeps
// within its bytes, and what it accepts gives offsets within about a day of UTC and a VTIMEZONE
// whose local times can be read back.
#include "fuzz/support/FuzzSupport.h"
#include "views/TimeZoneRules.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

namespace {

void CheckOffset(int32_t offset) {
    if (offset < -26 * 3600 || offset > 26 * 3600) std::abort();
}

void CheckVTimezone(const std::string& text) {
    if (text.empty()) return;
    if (text.rfind("BEGIN:VTIMEZONE\n", 0) != 0 || text.size() < 14 ||
        text.compare(text.size() - 14, 14, "END:VTIMEZONE\n") != 0)
        std::abort();
    for (size_t at = text.find("DTSTART:"); at != std::string::npos; at = text.find("DTSTART:", at + 1)) {
        int64_t seconds = 0;
        if (!tz::ParseLocalTime(text.substr(at + 8, 15), &seconds) || text[at + 23] != '\n') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tz::ZoneHistory zone;
    if (!tz::ParseZoneFile(std::string_view(reinterpret_cast<const char*>(data), size), zone)) return 0;
    if (zone.transitions.size() > tz::MaxZoneTransitions) std::abort();
    std::vector<int64_t> times = {-2000000000, 0, 1000000000, 1500000000, 2000000000, 4000000000};
    for (size_t i = 0; i < zone.transitions.size(); ++i) {
        const tz::Transition& change = zone.transitions[i];
        if (i > 0 && change.at <= zone.transitions[i - 1].at) std::abort();
        CheckOffset(change.offset);
        if (i < 8 || i + 8 > zone.transitions.size())
            for (int64_t d : {-1, 0, 1}) times.push_back(change.at + d);
    }
    for (int64_t t : times) CheckOffset(tz::OffsetAt(zone, t));
    for (int64_t from : {int64_t(-2000000000), int64_t(0), int64_t(1142812800), int64_t(1735689600)})
        CheckVTimezone(tz::VTimezone("Fuzz/Zone", zone, from));
    fuzzing::TakeMessageCount();
    return 0;
}
