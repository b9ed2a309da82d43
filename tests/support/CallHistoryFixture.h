#pragma once
// The call databases as devices write them: call_history.db (iOS 7 and earlier; the iOS 3
// table has fewer columns) and Core Data's CallHistory.storedata (iOS 8 and later, ZADDRESS a
// blob of UTF-8 from iOS 10), with the sample calls the sample backups carry.

#include <string>
#include <vector>

namespace testing_support {

struct BackupFixtureSpec;

struct FixtureCall {
    long id;
    std::string address;     // "" NULL
    double date;             // call_history.db: Unix seconds (-1 none); storedata: seconds since 2001
    double duration;         // seconds
    int flags;               // call_history.db: bit 0 outgoing, 4 regular, 16 FaceTime; storedata: ZORIGINATED
    int callType = 1;        // storedata: 1 regular, 8 or 16 FaceTime
    int answered = 0;        // storedata
};

// The SQL of a call database for a backup of iosMajor with the calls.
std::string CallHistorySql(int iosMajor, const std::vector<FixtureCall>& calls);
std::string CallHistoryBytes(int iosMajor, const std::vector<FixtureCall>& calls);

// The sample calls of a backup of iosMajor (dates in its call database's form): Ben Carter
// twice on one day, Chloe, a missed call from an unknown number, a FaceTime call and a call
// without a number.
std::vector<FixtureCall> SampleCalls(int iosMajor);

// Puts the sample call database into spec, where a device of iosMajor keeps it (from iOS 9 on
// with its newest call still in the write-ahead log).
void AddSampleCalls(BackupFixtureSpec& spec, int iosMajor);

}  // namespace testing_support
