// Saving a block-list content: in place when nothing moved, else through a temporary file beside
// the file, or into another file; unchanged ranges are streamed from the open file.
#include "HexEditor/core/FileContentDisk.h"

#include "HexEditor/core/SaveTarget.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBuffer = 0x20000;
constexpr size_t kLargestWrite = 0x100000;
constexpr uint64_t kFreeSpaceMargin = 0x20000;
constexpr int kProgressRange = 10000;

// The saving progress: updated after every piece, redrawn only when its value moves.
class SaveProgress {
public:
    explicit SaveProgress(uint64_t total)
        : m_total(total),
          m_dialog(ui::Ui().CreateProgress(_("Saving the file"), _("Please wait, saving file..."),
                                            kProgressRange, nullptr,
                                            ui::ProgressOption::HideWhenDone | ui::ProgressOption::Times)) {
        m_dialog->Update(0);
    }
    void Add(uint64_t bytes) {
        m_done += bytes;
        // Dividing in long double means no product of byte counts has to fit in 64 bits. With 1
        // MiB of 4 MiB done, value is 2500; a total of 0 counts as finished.
        const int value = m_total ? static_cast<int>(static_cast<long double>(m_done) / m_total *
                                                     kProgressRange)
                                  : kProgressRange;
        if (value != m_last) {
            m_last = value;
            m_dialog->Update(std::min(value, kProgressRange));
        }
    }

private:
    uint64_t m_total;
    uint64_t m_done = 0;
    int m_last = 0;
    std::unique_ptr<ui::ProgressReporter> m_dialog;
};

// A path that doesn't exist yet passes, and one that does must be writable. Replacing a file by
// rename asks for rights on its directory only, so without this check a write-protected file could
// be overwritten.
bool Writable(const wxString& path) {
    return ::access(path.fn_str(), F_OK) != 0 || ::access(path.fn_str(), W_OK) == 0;
}

}  // namespace

bool FileContentDisk::QueryFreeSpace(const wxString& path, uint64_t& freeBytes) {
    return hexfile::QueryFreeSpace(path, freeBytes);
}

// Picks one of three ways to save: into another file, in place, or through a temporary file. None
// of the three marks the content as saved; that happens here, once, after success, so a false
// return leaves the mark as it was.
bool FileContentDisk::WriteFile(const wxString& fileName) {
    if (m_Unusable) {
        ui::ShowMessage(_("Couldn't reopen file after save"));
        return false;
    }
    bool saved;
    // Another spelling of the open file ("./x", a link) is the open file: writing it as another
    // file would truncate what the blocks still read from.
    const bool sameFile = fileName == m_FileName || hexfile::IsSameFile(m_File, fileName);
    if (!sameFile) {
        saved = SaveToOtherFile(fileName);
    } else if (m_ReadOnly) {
        ui::ShowMessage(_("The file is open read-only and can't be saved in place.\n"
                          "Use Export to save it under another name."));
        return false;
    } else {
        struct stat st;
        // A failed fstat gives the largest length, which sends the save through the temporary
        // file. A content shorter than the file goes the same way, because SaveInPlace doesn't
        // truncate: after removing the last 10 bytes of 5,000,000, the old tail would stay on
        // disk.
        const OffsetT fileLength = ::fstat(m_File, &st) == 0 ? static_cast<OffsetT>(st.st_size)
                                                             : ~OffsetT(0);
        // SaveInPlace writes only blocks held in memory, so each disk block must already lie at
        // its final offset. Inserting 10 bytes at 100 gives the block behind them start 110 and
        // fileStart 100, which rules it out; overwriting or appending moves nothing.
        const bool moved = std::any_of(m_Contents.begin(), m_Contents.end(), [](const auto& b) {
            return b->IsFromDisk() && b->start != b->fileStart;
        });
        // In place only into the very file the blocks read from (not one put there since).
        if (fileName == m_FileName && GetSize() >= fileLength && !moved &&
            hexfile::IsSameFile(m_File, m_FileName)) {
            saved = SaveInPlace();
        } else {
            // The temporary file holds the whole content while the old file still takes its own
            // space, so the full size plus the margin must be free: 5,000,000 bytes need
            // 5,131,072. When the query itself fails, the user decides.
            uint64_t freeBytes = 0;
            if (!QueryFreeSpace(hexfile::ResolveTarget(fileName), freeBytes)) {
                if (ui::Ui().MessageBox(
                        _("An error occurred while querying for disk free space.\nThis may result "
                          "in save failure. Do you still want to\nsave the file?"),
                        _("Error while querying for free space"), wxYES_NO | wxCENTRE,
                        nullptr) != wxYES)
                    return false;
            } else if (freeBytes < GetSize() + kFreeSpaceMargin) {
                ui::Ui().MessageBox(_("There's not enough free space on the drive to save the "
                                      "changes.\nPlease free some space and retry"),
                                    _("Not enough free space"), wxOK | wxCENTRE, nullptr);
                return false;
            }
            saved = SaveThroughTemporaryFile(fileName);
        }
    }
    if (saved) MarkSaved();
    return saved;
}

// Writes the blocks in list order to fd and leaves the list untouched, so after a failure the
// content still reads as before. The partial output stays in fd, and both callers discard it.
bool FileContentDisk::WriteContentTo(int fd) {
    SaveProgress progress(GetSize());
    std::vector<char> buffer;
    for (const auto& block : m_Contents) {
        if (block->IsFromDisk()) {
            buffer.resize(kCopyBuffer);
            for (OffsetT done = 0; done < block->size;) {
                const size_t piece = static_cast<size_t>(std::min<OffsetT>(kCopyBuffer,
                                                                          block->size - done));
                // A short read counts as a failure: going on would shift the bytes of the later
                // blocks in the output.
                if (ReadFromFile(buffer.data(), block->fileStart + done, piece) != piece) {
                    ui::ShowMessage(_("Couldn't read data from original file"));
                    return false;
                }
                if (!hexfile::WriteAll(fd, buffer.data(), piece)) {
                    ui::ShowMessage(_("Error while saving to file."));
                    return false;
                }
                done += piece;
                progress.Add(piece);
            }
        } else {
            for (size_t done = 0; done < block->data.size();) {
                const size_t piece = std::min(kLargestWrite, block->data.size() - done);
                if (!hexfile::WriteAll(fd, block->data.data() + done, piece)) {
                    ui::ShowMessage(_("Error while saving to file."));
                    return false;
                }
                done += piece;
                progress.Add(piece);
            }
        }
    }
    return true;
}

// Relies on the checks in WriteFile: disk blocks lie where they belong and the content isn't
// shorter than the file. Only blocks in memory are written and counted for the progress, each at
// its own start, which also extends the file when bytes were appended.
bool FileContentDisk::SaveInPlace() {
    OffsetT total = 0;
    for (const auto& block : m_Contents)
        if (!block->IsFromDisk()) total += block->size;
    SaveProgress progress(total);
    OffsetT handled = 0;
    for (size_t i = 0; i < m_Contents.size(); ++i) {
        const ContentBlock& block = *m_Contents[i];
        if (!block.IsFromDisk()) {
            for (size_t done = 0; done < block.data.size();) {
                const size_t piece = std::min(kLargestWrite, block.data.size() - done);
                const bool written = hexfile::WriteAt(m_File, block.data.data() + done, piece,
                                                      block.start + done) == piece;
                if (written) {
                    done += piece;
                    progress.Add(piece);
                    continue;
                }
                // What is already written is on disk; this block and the rest keep their bytes.
                DropCache();
                // The blocks before i now match the file and become one disk block from offset 0.
                // With disk 0-99, memory 100-199, disk 200-299 and a failure in memory 300-399,
                // the list becomes disk 0-299 and the unchanged memory block, so another save can
                // go on from there.
                m_Contents.erase(m_Contents.begin(), m_Contents.begin() + i);
                if (handled) {
                    auto front = std::make_unique<ContentBlock>();
                    front->size = handled;
                    m_Contents.insert(m_Contents.begin(), std::move(front));
                }
                ui::ShowMessage(_("Error occured while saving to file."));
                return false;
            }
        }
        handled += block.size;
    }
    // The cached window may hold bytes from before the writes, so it has to go before anything
    // reads through the new block.
    DropCache();
    SetSingleDiskBlock(handled);
    if (total && ::fdatasync(m_File) != 0) {
        ui::ShowMessage(_("Error occured while saving to file."));
        return false;
    }
    return true;
}

// Takes ownership of fd and closes the old file, so callers must be done reading through the old
// blocks. Both callers open fd for reading and writing, hence m_ReadOnly is cleared.
void FileContentDisk::AdoptFile(int fd, const wxString& name) {
    if (m_File >= 0) ::close(m_File);
    m_File = fd;
    m_FileName = name;
    m_ReadOnly = false;
    DropCache();
    ResetBlocks();
}

bool FileContentDisk::SaveThroughTemporaryFile(const wxString& name) {
    const wxString target = hexfile::ResolveTarget(name);
    hexfile::SiblingTempFile temp;
    switch (temp.Create(target)) {
    case hexfile::SiblingTempFile::Status::NoFreeName:
        ui::ShowMessage(_("Couldn't create temporary file.\nAny temporary name proposition was "
                          "invalid"));
        return false;
    case hexfile::SiblingTempFile::Status::CreateFailed:
        ui::ShowMessage(_("Couldn't create temporary file.\n"));
        return false;
    case hexfile::SiblingTempFile::Status::Created:
        break;
    }
    if (!WriteContentTo(temp.Fd()) || !temp.Finish()) {
        temp.Discard();
        ui::ShowMessage(_("Couldn't write data to temporary file"));
        return false;
    }
    // The open file stays open across the rename: when the rename fails, the blocks still read
    // from it, and when the new file can't be opened, the old bytes still read.
    if (!temp.Rename()) {
        temp.Discard();
        ui::ShowMessage(_("Couldn not replace old file with new one"));
        return false;
    }
    const int fd = ::open(target.fn_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // The name now leads to the new file while m_File still holds the replaced one. A later
        // save would work from the wrong file, so WriteFile refuses from here on.
        m_Unusable = true;
        ui::ShowMessage(_("Couldn't reopen file after save"));
        return false;
    }
    AdoptFile(fd, name);
    return true;
}

// On success the content moves over to the new file and its name, so later saves go there, and a
// content that was read-only becomes writable.
bool FileContentDisk::SaveToOtherFile(const wxString& name) {
    const wxString target = hexfile::ResolveTarget(name);
    hexfile::SiblingTempFile temp;
    if (!Writable(target) || temp.Create(target) != hexfile::SiblingTempFile::Status::Created) {
        ui::ShowMessage(_("Can not create output file."));
        return false;
    }
    if (!WriteContentTo(temp.Fd()) || !temp.Finish()) {
        temp.Discard();
        ui::ShowMessage(_("Error while saving to file."));
        return false;
    }
    if (!temp.Rename()) {
        temp.Discard();
        ui::ShowMessage(_("Can not create output file."));
        return false;
    }
    const int fd = ::open(target.fn_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // The new file is whole, but the content goes on with the file it reads from.
        ui::ShowMessage(_("Couldn't reopen file after save."));
        return false;
    }
    AdoptFile(fd, name);
    return true;
}
