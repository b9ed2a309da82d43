// Bringing one manifest record up to date after its stored file was rewritten: its time, size and
// digest, in Manifest.mbdb or in its row of Manifest.db.

#include "backup/Digest.h"
#include "backup/MBFileArchive.h"
#include "backup/ManifestEdits.h"
#include "backup/Mbdb.h"
#include "backup/Sqlite.h"
#include "platform/AtomicFile.h"
#include "platform/ConfinedFiles.h"
#include "platform/UserInterface.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <string>
#include <vector>

namespace {
// Overwrites width bytes of the buffer in place, highest byte first, and checks no range itself,
// so Fits must have accepted the position before. With value 0x01020304 and width 4 the shifts run
// 24, 16, 8, 0 and store 01 02 03 04.
void PutBigEndian(std::string& bytes, int64_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[size_t(at) + size_t(i)] = char((value >> (8 * (width - 1 - i))) & 0xFF);
}

// The sign test comes first because the cast would turn a negative position into a huge one. In a
// buffer of 100 bytes, width 4 fits at 96 (96 + 4 = 100) but not at 97.
bool Fits(const std::string& bytes, int64_t at, size_t width) {
    return at >= 0 && uint64_t(at) + width <= bytes.size();
}
}  // namespace

// Refreshes the record in memory first and then takes one of three ways to the index: the row in
// Manifest.db, a full rewrite when the digest changes its length, or a patch of single fields in
// Manifest.mbdb. An index past the last record returns false without a message.
bool CMbdb::UpdateRecord(uint64_t index, uint32_t modifiedTime) {
    if (index >= m_records.size()) return false;
    CMbdbFileInfo& record = *m_records[index];
    record.m_modifiedTime = modifiedTime;
    const wxString dataPath = m_folder + record.FileId();
    // A record that has a digest gets the SHA-1 of the new data. In Manifest.mbdb a digest of
    // another length can't be patched in place: that record, and all behind it, are rewritten.
    const bool hadDigest = record.DigestLength() >= 1 && record.DigestLength() <= 65534;
    // Both flags must be worked out before SetDigest below, which makes the length 20 and would
    // hide that the stored field has another width.
    const bool digest = record.DigestLength() == 20;
    const bool digestResized = hadDigest && !digest;
    if (hadDigest) {
        unsigned char sha1[20];
        // When the data can't be hashed, the record keeps the digest it had.
        if (Sha1FileDigest(dataPath, sha1, m_folder)) {
            record.SetDigest(20, std::string_view(reinterpret_cast<char*>(sha1), 20));
        }
    }
    bool sizeChanged = false;
    {
        struct stat data;
        // Only a regular file gives a new size. When the size is the same, sizeChanged stays false
        // and the stored size field is neither checked nor written.
        if (platform::StatBelow(m_folder, dataPath, data) && S_ISREG(data.st_mode) &&
            uint64_t(data.st_size) != record.m_size) {
            record.m_size = uint64_t(data.st_size);
            sizeChanged = true;
        }
    }

    if (m_fromManifestDb) {
        try {
            sqlite::Connection db;
            if (!OpenManifestDbForEdit(db)) {
                ui::ShowMessage(_("Cannot open manifest database file for writing.\n"));
                return false;
            }
            // The row's own archive is edited, so every key the device wrote stays.
            sqlite::Statement select(db, "SELECT file FROM Files WHERE domain = ? AND relativePath = ?;");
            select.Bind(1, record.Domain());
            select.Bind(2, record.RelativePath());
            if (!select.Step()) {
                ui::ShowMessage("Cannot write to manifest file.");
                return false;
            }
            int storedLength = 0;
            const unsigned char* stored = select.ColumnBlob(0, storedLength);
            std::string archive;
            // The blob belongs to the select statement, so the new archive is built from it before
            // Finalize ends that statement.
            const bool patched = PatchFileRecordPlist(stored, storedLength, record, archive);
            select.Finalize();
            if (!patched) {
                ui::ShowMessage("Cannot make manifest file info.");
                return false;
            }
            sqlite::Statement update(db, "UPDATE Files SET file = ? WHERE domain = ? AND relativePath = ?;");
            update.BindBlob(1, archive.data(), archive.size());
            update.Bind(2, record.Domain());
            update.Bind(3, record.RelativePath());
            const int changed = update.Run();
            update.Finalize();
            db.Close();
            // An UPDATE that matches no row is no error to SQLite, so the number of changed rows
            // is what tells that the record was really written.
            if (changed == 0) {
                ui::ShowMessage("Cannot write to manifest file.");
                return false;
            }
        } catch (const sqlite::Error&) {
            ui::ShowMessage("Cannot write to manifest file.");
            return false;
        }
        return true;
    }

    // Another digest length moves the fields and records behind it, which makes the stored
    // positions useless for patching. The rewrite passes true so that the records in memory take
    // their new positions.
    if (digestResized) {
        if (!WriteIndexFiles(m_mbdbPath, m_mbdxLoaded ? m_mbdxPath : wxString(),
                             [](const CMbdbFileInfo&) { return true; }, true))
            return false;
        return true;
    }

    // Manifest.mbdb: the fields are patched in a copy that replaces the file whole, so a failure
    // never leaves a half-written index.
    wxFile in;
    platform::Descriptor mbdbFile = m_mbdbPath.empty() ? platform::Descriptor()
                                                       : platform::OpenFileBelow(m_folder, m_mbdbPath);
    // Release hands the descriptor over to the wxFile, so that only one of the two closes it.
    if (mbdbFile) in.Attach(mbdbFile.Release());
    if (!in.IsOpened()) {
        ui::ShowMessage(_("Can't write to MBDB file, Please try to run Tolvane as administrator:\n") + m_mbdbPath);
        return false;
    }
    // A failed length query gives a negative number; it is raised to 0, and the empty buffer is
    // then refused by the range check of the times field.
    std::string bytes(size_t(std::max<wxFileOffset>(in.Length(), 0)), '\0');
    if (in.Read(bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        ui::ShowMessage("Can't seek MBDB file.");
        return false;
    }
    in.Close();
    // Each field about to be written is checked before the first byte changes. Fields that stay as
    // they are aren't checked.
    if ((digest && !Fits(bytes, record.m_digestPosition, 20)) || (sizeChanged && !Fits(bytes, record.m_sizePosition, 8)) ||
        !Fits(bytes, record.m_timesPosition, 4)) {
        ui::ShowMessage("Can't seek MBDB file.");
        return false;
    }
    // Twenty bytes replace twenty bytes, so the buffer keeps its length and the size and times
    // positions used next still hold.
    if (digest) bytes.replace(size_t(record.m_digestPosition), 20, record.Digest());
    if (sizeChanged) PutBigEndian(bytes, record.m_sizePosition, record.m_size, 8);
    PutBigEndian(bytes, record.m_timesPosition, modifiedTime, 4);
    if (!platform::WriteFileAtomically(m_mbdbPath, bytes.data(), bytes.size(), m_folder)) {
        ui::ShowMessage("Write MBDB file error.");
        return false;
    }
    return true;
}
