#pragma once
// A backup is never left looking finished while a run writes into it. Before the run's first
// write, the folder's Status.plist is replaced by one whose "SnapshotState" is "uploading" (the
// state a device's own snapshot has while its files come in, so iTunes, idevicebackup2 and our
// restore all refuse to take it for a finished backup). What the device sends for Status.plist
// meanwhile waits in the parent folder, out of the device's reach (a full backup removes every
// name of the device's folder it doesn't know), and is put in place only after the device's final
// status said the backup succeeded. A run that fails before the device changed anything puts the
// folder back as it was; one that fails later leaves the mark, which the loader then reports.
#include <cstdint>
#include <string>

struct EngineRun;

// Where the device's Status.plist waits during a backup of udid into dataFolder: a hidden file
// beside the device's folder, never inside it.
std::string mb2_pending_status_path(const std::string& dataFolder, const std::string& udid);

class BackupFolderMark {
public:
    // Marks run.backupFolder unfinished and remembers what to put back; false with the reason in
    // EngineErrorText when the mark can't be written (nothing may be written then).
    // createdFolder: the run made the backup's folder (an undone run removes it when empty).
    bool Begin(EngineRun& run, bool fullBackup, unsigned deviceVersion, bool createdFolder);
    // After the message loop: result 0 stores the finished state; any other result undoes the
    // run when the device changed nothing. Returns the run's result (-1 when the finished state
    // can't be stored).
    int End(EngineRun& run, int result);
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    bool m_hadInfo = false;
    bool m_hadStatus = false;
    bool m_createdFolder = false;
    std::string m_priorInfo;
    std::string m_priorStatus;
    std::string m_marker;  // the mark as XML, kept to store it finished
};

// During a marked backup, every file message of the device reaches the backup's Status.plist at
// the waiting copy: local is changed to that copy when it names the Status.plist (true), and left
// as it is otherwise. A change (a write, a move onto or away, a removal) makes the folder's
// earlier status stale: the run then stores what the device left there, or nothing of the old.
bool mb2_backup_status_for_read(const EngineRun& run, std::string& local);
bool mb2_backup_status_for_change(EngineRun& run, std::string& local);

// Whether folder's Status.plist says that its last run did not finish (a mark left by a failed
// run, or a device's own unfinished state); false when there is none or it says "finished".
bool mb2_backup_marked_unfinished(const std::string& folder);
