// Message merge of 100,000 source messages into a 100,000-message target (iOS 9 sms.db, 2,000
// conversations each, half of the source's conversations known to the target): loading both
// models, thinning the source, the merge, the insert in one transaction and the re-sort of every
// ROWID. The goal is under 10 s for the whole import.
//   build-release/bench_merge --benchmark_counters_tabular=true
#include "backup/BackupRecords.h"
#include "backup/DeviceDatabase.h"
#include "backup/SmsDbFunctions.h"
#include "bench/BenchSupport.h"
#include "bench/BenchApp.h"
#include "platform/AppServices.h"
#include "tests/support/SmsDbFixture.h"
#include "tests/support/TestFiles.h"
#include "tools/SmsDb.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kConversations = 2000;
constexpr int kMessages = 100000;
constexpr int kVersion = 9;

std::string Number(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "+4477009%05d", i);
    return text;
}

// A history of kMessages messages; first is the number of the first conversation, so the source
// (from 1000) and the target (from 0) share half of theirs.
std::string History(int first, const std::string& tag, int64_t start) {
    testing_support::SmsDbBuilder sms(kVersion);
    sms.Db().Exec("BEGIN");
    std::vector<int64_t> chats, handles;
    for (int c = 0; c < kConversations; ++c) {
        const int64_t handle = sms.AddHandle(Number(first + c), "SMS");
        handles.push_back(handle);
        chats.push_back(sms.AddChat(45, Number(first + c), "SMS", {handle}));
    }
    for (int m = 0; m < kMessages; ++m) {
        const int c = m % kConversations;
        testing_support::SmsDbBuilder::Message message(
            chats[size_t(c)], handles[size_t(c)],
            tag + " message " + std::to_string(m) + " about the plans for the weekend, with some words",
            sms.StoredDate(start + m * 37), m % 2 == 0);
        message.dateRead = sms.StoredDate(start + m * 37 + 60);
        sms.AddMessage(message);
    }
    sms.Db().Exec("UPDATE message SET guid='" + tag + "-' || ROWID");
    sms.Db().Exec("COMMIT");
    return sms.Bytes();
}

struct Databases {
    std::string source, target;
};

const Databases& Generated() {
    // Interleaved dates: every merged message lands between the target's, so the re-sort
    // renumbers all 200,000.
    static Databases databases{History(1000, "source", 1500000011), History(0, "target", 1500000000)};
    return databases;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_MergeHundredThousandIntoHundredThousand(benchmark::State& state) {
    const Databases& files = Generated();
    testing_support::TempDir dir;
    const wxString sourcePath = dir / "source.db";
    testing_support::WriteBytes(sourcePath, files.source);
    CBackupDeviceInfo backup;  // no attachment files: the merge of rows alone
    backup.m_iosMajor = kVersion;
    double load = 0, merge = 0, insert = 0, resort = 0;
    int32_t inserted = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const wxString targetPath = dir / "target.db";
        testing_support::WriteBytes(targetPath, files.target);
        wxSQLite3Database sourceDb, targetDb;
        OpenDeviceDatabase(sourceDb, sourcePath);
        OpenDeviceDatabase(targetDb, targetPath);
        SMSDbReadFunction read;
        DbDelAttachmentFunction marks;
        RegisterSmsDbFunctions(targetDb, kVersion, &backup, read, marks);
        state.ResumeTiming();

        bench::PeakMemory memory;
        auto t = std::chrono::steady_clock::now();
        CSMSDb source, target;
        source.Load(&backup, &sourceDb);
        source.RemoveUnchecked();
        target.Load(&backup, &targetDb);
        load = Seconds(t);
        t = std::chrono::steady_clock::now();
        const int32_t handedOut = target.Merge(source);
        merge = Seconds(t);
        t = std::chrono::steady_clock::now();
        inserted = handedOut > 0 ? target.InsertNew() : 0;
        insert = Seconds(t);
        t = std::chrono::steady_clock::now();
        target.ResortMessages();
        resort = Seconds(t);
        peak = memory.Bytes();
    }
    state.counters["inserted"] = double(inserted);
    state.counters["load_s"] = load;
    state.counters["merge_s"] = merge;
    state.counters["insert_s"] = insert;
    state.counters["resort_s"] = resort;
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
}

BENCHMARK(BM_MergeHundredThousandIntoHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxAppConsole>(argc, argv); }
