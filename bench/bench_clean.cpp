// The clean dialog's analysis on a backup of 200,000 entries with 30,000 photos: reading sms.db
// and Photos.sqlite from their copies, marking what they name, listing both junk pages and sizing
// the temporary files (what the Clean command does before the dialog shows), for an iOS 9 backup
// (attachments, Thumbnails/V2) and an iOS 5 one (message parts, MetaData). Beside it, the cost of
// one walk over every entry, which a look-up row by row would make once per row, and the removal's
// search for emptied attachment folders.
// Needs a display for the dialog step: xvfb-run -a build-rel/bench_clean
#include "backup/BackupRecords.h"
#include "bench/BenchSupport.h"
#include "bench/BenchApp.h"
#include "platform/AppServices.h"
#include "tests/support/DeviceDatabaseFixture.h"
#include "tests/support/MediaDatabaseFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "tools/BackupClean.h"
#include "tools/JunkFiles.h"
#include "tools/JunkFinder.h"
#include "backup/SmsDbFunctions.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/file.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Size of the whole backup; Generate fills up with ordinary records whatever the photos,
// attachments and databases leave of it.
constexpr int kEntries = 200000;
constexpr int kPhotos = 30000;
constexpr int kAttachments = 10000;

// Folder and name come joined by a bar, which the caller splits again. Photo 12345 is
// "DCIM/112APPLE|IMG_2345.JPG": the name repeats every 10,000 photos, but the folder number
// differs, so the whole path stays unique.
std::string Photo(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "DCIM/%dAPPLE|IMG_%04d.JPG", 100 + i / 1000, i % 10000);
    return name;
}

// The default mode 0x81A4 is a regular file with permissions 0644; folders pass 0x41ED, a
// directory with 0755. The entry has no data file behind it, only a stated size.
void Add(CBackupDeviceInfo& backup, const wxString& domain, const wxString& path, uint16_t mode = 0x81A4) {
    auto entry = std::make_unique<CBackupFileInfo>();
    entry->SetDomain(domain);
    entry->SetRelativePath(path);
    entry->SetMode(mode);
    entry->SetSize(2048);
    backup.m_files.push_back(std::move(entry));
}

// For entries whose contents are really read. The file is named after the number of entries so
// far, "db120000" for Photos.sqlite, and Add then raises that number, so the next name differs.
// SetDataPath on back() relies on Add having just appended the entry.
void AddStored(CBackupDeviceInfo& backup, const wxString& domain, const wxString& path, const std::string& bytes) {
    const wxString file = backup.m_folder + "/" + wxString::Format("db%zu", backup.m_files.size());
    wxFile out(file, wxFile::write);
    out.Write(bytes.data(), bytes.size());
    Add(backup, domain, path);
    backup.m_files.back()->SetDataPath(file);
}

// One generated backup of iOS 9 or 5: every hundredth photo and attachment is no longer named.
std::unique_ptr<CBackupDeviceInfo> Generate(int major) {
    auto backup = std::make_unique<CBackupDeviceInfo>();
    backup->m_iosMajor = major;
    // The entries are made in memory and the folder holds no index file, so the backup is marked
    // as indexed by hand.
    backup->m_indexed = true;
    backup->m_folder = wxGetApp().m_tempFolder + wxString::Format("/bench%d", major);
    wxMkdir(backup->m_folder);

    std::string photosSql = testing_support::PhotosDatabaseSql(major, {});
    // One transaction around the 29,700 inserts; otherwise SQLite would commit each of them
    // separately.
    photosSql += "BEGIN;";
    for (int i = 0; i < kPhotos; ++i) {
        const std::string photo = Photo(i);
        const std::string dir = photo.substr(0, photo.find('|')), name = photo.substr(photo.find('|') + 1);
        const wxString main = "Media/" + dir + "/" + name;
        Add(*backup, "CameraRollDomain", main);
        // Either branch gives a photo three companion entries: a thumbnail folder named like the
        // photo with two files in it, or three files sharing the photo's name without its
        // extension.
        if (major >= 7) {
            const wxString thumbs = "Media/PhotoData/Thumbnails/V2/" + dir + "/" + name;
            Add(*backup, "CameraRollDomain", thumbs, 0x41ED);
            Add(*backup, "CameraRollDomain", thumbs + "/5005.JPG");
            Add(*backup, "CameraRollDomain", thumbs + "/5003.JPG");
        } else {
            const wxString stem = "Media/PhotoData/MetaData/" + dir + "/" + name.substr(0, name.rfind('.'));
            Add(*backup, "CameraRollDomain", stem + ".BTH");
            Add(*backup, "CameraRollDomain", stem + ".THM");
            Add(*backup, "CameraRollDomain", stem + ".plist");
        }
        // Photos 7, 107, 207 and so on get no row, 300 of the 30,000. Their files stay in the
        // backup, unnamed by the database.
        if (i % 100 != 7)
            photosSql += "INSERT INTO ZGENERICASSET (Z_PK,Z_ENT,Z_OPT,ZKIND,ZDIRECTORY,ZFILENAME) VALUES (" +
                         std::to_string(i + 1) + ",3,1,0,'" + dir + "','" + name + "');";
    }
    photosSql += "COMMIT;";
    AddStored(*backup, "CameraRollDomain", "Media/PhotoData/Photos.sqlite", testing_support::SqliteDatabaseBytes(photosSql));

    testing_support::SmsDbBuilder sms(major);
    sms.Db().Exec("BEGIN");
    if (major >= 6) {
        const int64_t handle = sms.AddHandle("+447700900456");
        const int64_t chat = sms.AddChat(45, "+447700900456", "SMS", {handle});
        const int64_t message = sms.AddMessage({chat, handle, "x", 1});
        for (int a = 0; a < kAttachments; ++a) {
            // Attachment 5000 lies in "88/03/G05000": 5000 % 256 is 136, hex 88, and 5000 / 256 %
            // 16 is 3. The first two levels repeat after 4,096 attachments, so the last one keeps
            // the folders distinct.
            const wxString folder = wxString::Format("Library/SMS/Attachments/%02x/%02x/G%05d", a % 256, a / 256 % 16, a);
            Add(*backup, "MediaDomain", folder, 0x41ED);
            Add(*backup, "MediaDomain", folder + "/IMG.JPG");
            Add(*backup, "MediaDomain", folder + "/IMG-preview-right.jpg");
            if (a % 100 != 3)
                sms.AddAttachment(message, ("~/" + folder + "/IMG.JPG").utf8_string(), "image/jpeg");
        }
    } else {
        const int64_t group = sms.AddGroup(0, {"+447700900456"});
        for (int a = 0; a < kAttachments; ++a) {
            const int64_t message = sms.AddSms({group, "+447700900456", 1261299600 + a, "", 2, 1});
            const wxString folder = wxString::Format("Library/SMS/Parts/%02x/%02x", a % 256, a / 256 % 16);
            // The message's ID in the name ties the file to its row and keeps names apart where
            // folders repeat, as every attachment here has a message of its own.
            Add(*backup, "MediaDomain", folder + wxString::Format("/%lld-1.jpg", (long long)message));
            Add(*backup, "MediaDomain", folder + wxString::Format("/%lld-1-preview", (long long)message));
            if (a % 100 != 3) sms.AddPiece(message, 1, "image/jpeg", "IMG_0001.jpg", nullptr);
        }
    }
    sms.Db().Exec("COMMIT");
    AddStored(*backup, "HomeDomain", "Library/SMS/sms.db", sms.Bytes());
    // Must follow both databases, whose entries count too. For iOS 9 that is 200,000 - 120,001 -
    // 30,001 = 49,998 further records, for iOS 5 200,000 - 120,001 - 20,001 = 59,998.
    const int64_t rest = int64_t(kEntries) - int64_t(backup->m_files.size());
    bench::ForEachRecord(rest, [&backup](const bench::GeneratedRecord& record) {
        Add(*backup, wxString::FromUTF8(record.domain), wxString::FromUTF8(record.path), record.folder ? 0x41ED : 0x81A4);
    });
    // Once, after the last entry, since Add appends to m_files without touching the index.
    backup->RebuildFileIndex();
    return backup;
}

CBackupDeviceInfo& Backup(int major) {
    // Each backup is generated at first use and kept, because the library may call a benchmark
    // function several times. The callers fetch it before their loop, so generating it isn't
    // timed, and they all work on the same object.
    static std::map<int, std::unique_ptr<CBackupDeviceInfo>> backups;
    auto& backup = backups[major];
    if (!backup) backup = Generate(major);
    return *backup;
}

void BM_Analysis(benchmark::State& state) {
    CBackupDeviceInfo& backup = Backup(int(state.range(0)));
    SMSDbReadFunction read;
    DbDelAttachmentFunction del;
    size_t junk = 0;
    for (auto _ : state) {
        const junk::Analysis analysis = junk::AnalyseBackup(backup, nullptr, read, del);
        if (!analysis.ok) state.SkipWithError(analysis.error.utf8_str());
        // Follows AnalyseBackup, whose marks tell named files from junk.
        junk = junk::ListJunkFiles(backup, junk::JunkArea::Messages, "").size() +
               junk::ListJunkFiles(backup, junk::JunkArea::CameraRoll, "").size();
        benchmark::DoNotOptimize(junk::SizeCacheGroups(backup));
    }
    state.counters["entries"] = double(backup.m_files.size());
    state.counters["junk"] = double(junk);
}

// The same through the dialog, its pages' lists filled.
void BM_FindJunkFiles(benchmark::State& state) {
    CBackupDeviceInfo& backup = Backup(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        // A new dialog for each iteration, so building and destroying it is part of the time.
        CBackupClean dialog(nullptr);
        found = dialog.FindJunkFiles(&backup);
    }
    state.counters["offered"] = double(found);
}

// One walk of MarkReferencedContaining over every entry: a look-up row by row makes it once per row.
void BM_OneContainingWalk(benchmark::State& state) {
    CBackupDeviceInfo& backup = Backup(9);
    for (auto _ : state)
        backup.MarkReferencedContaining("CameraRollDomain/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/");
    // Multiply the time of one walk by this for the cost of a look-up row by row: at 1 ms a walk,
    // 30,000 rows would take 30 s.
    state.counters["rows_per_run"] = double(kPhotos);
}

void BM_MarkEmptySmsFolders(benchmark::State& state) {
    CBackupDeviceInfo& backup = Backup(9);
    for (auto _ : state) {
        backup.MarkEmptySmsFolders();
        state.PauseTiming();
        // Takes the marks off again, untimed, so that the next iteration searches the same
        // unmarked entries.
        for (auto& entry : backup.m_files) entry->SetMarkedForRemoval(false);
        state.ResumeTiming();
    }
}

// The argument is the iOS major version handed to Backup.
BENCHMARK(BM_Analysis)->Arg(9)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindJunkFiles)->Arg(9)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneContainingWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkEmptySmsFolders)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks need a running application: Generate takes its temporary folder from wxGetApp(),
// and the dialog can't be made without one.
int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxApp>(argc, argv); }
