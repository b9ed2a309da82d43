/*
 * Holds the whole file in one byte array and edits it in place. Each build method copies the bytes
 * an edit will replace or insert into a record, and the record's Apply and Revert then change the
 * array through a reference to it. Loading replaces the array and empties the undo list, while
 * saving writes the array to a temporary file that is renamed over the target, and keeps the undo
 * list.
 */
#include "HexEditor/core/FileContentBuffered.h"

#include "HexEditor/core/SaveTarget.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileContentBuffered::ReadFile(const wxString& fileName) {
    const int fd = ::open(fileName.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_Buffer.assign(static_cast<size_t>(st.st_size), 0);
    // The old records describe positions in the replaced array, so they must go with it. The
    // failures above return before this point and leave content and undo list as they were.
    ResetUndo();
    const size_t got = hexfile::ReadAt(fd, m_Buffer.data(), m_Buffer.size(), 0);
    ::close(fd);
    return got == m_Buffer.size();
}

bool FileContentBuffered::WriteFile(const wxString& fileName) {
    const wxString target = hexfile::ResolveTarget(fileName);
    // A file the user made read-only stays so, although its folder would let us replace it.
    if (::access(target.fn_str(), F_OK) == 0 && ::access(target.fn_str(), W_OK) != 0) {
        ui::ShowMessage(_("Can not create output file."));
        return false;
    }
    hexfile::SiblingTempFile temp;
    if (temp.Create(target) != hexfile::SiblingTempFile::Status::Created) {
        ui::ShowMessage(_("Can not create output file."));
        return false;
    }
    if (!temp.Write(m_Buffer.data(), m_Buffer.size()) || !temp.Finish()) {
        ui::ShowMessage(_("Error while saving to file."));
        return false;
    }
    if (!temp.Rename()) {
        ui::ShowMessage(_("Couldn not replace old file with new one"));
        return false;
    }
    // Reached only after the rename, so a failed save leaves the content marked as it was.
    MarkSaved();
    return true;
}

FileContentBase::OffsetT FileContentBuffered::Read(void* buffer, OffsetT position,
                                                   OffsetT length) {
    const OffsetT size = m_Buffer.size();
    if (position > size) return 0;
    // Comparing with size - position avoids the overflow that position + length could have. With
    // 10 bytes, a read of 5 at position 8 gives 2.
    const OffsetT count = length <= size - position ? length : size - position;
    if (count) std::memcpy(buffer, m_Buffer.data() + position, count);
    return count;
}

// A position equal to the size is refused, since there is no byte to change or remove there; an
// insert at that position is an append and is checked separately.
bool FileContentBuffered::ClipRange(OffsetT position, OffsetT& length) const {
    const OffsetT size = m_Buffer.size();
    if (position >= size) return false;
    if (length > size - position) length = size - position;
    return true;
}

FileContentBase::ModificationData* FileContentBuffered::BuildChangeModification(
    OffsetT position, OffsetT length, const void* data) {
    if (!ClipRange(position, length)) return nullptr;
    // The range is already clipped, so old and new bytes get the same length, which Apply and
    // Revert demand of a change. The caller takes ownership of the record.
    auto* record = new IntModificationData(m_Buffer, IntModificationData::change, position);
    const char* from = m_Buffer.data() + position;
    record->m_OldData.assign(from, from + length);
    if (data)
        record->m_NewData.assign(static_cast<const char*>(data),
                                 static_cast<const char*>(data) + length);
    else
        record->m_NewData.assign(length, 0);
    return record;
}

FileContentBase::ModificationData* FileContentBuffered::BuildAddModification(OffsetT position,
                                                                             OffsetT length,
                                                                             const void* data) {
    // An insert past the end could never be applied.
    if (position > m_Buffer.size()) return nullptr;
    // m_OldData stays empty for an insert; Length relies on that to report the new bytes instead.
    auto* record = new IntModificationData(m_Buffer, IntModificationData::added, position);
    if (data)
        record->m_NewData.assign(static_cast<const char*>(data),
                                 static_cast<const char*>(data) + length);
    else
        record->m_NewData.assign(length, 0);
    return record;
}

FileContentBase::ModificationData* FileContentBuffered::BuildRemoveModification(OffsetT position,
                                                                                OffsetT length) {
    if (!ClipRange(position, length)) return nullptr;
    auto* record = new IntModificationData(m_Buffer, IntModificationData::removed, position);
    const char* from = m_Buffer.data() + position;
    record->m_OldData.assign(from, from + length);
    return record;
}

// The records are applied and reverted in the order of the undo list, so each sees the array it
// was built against; the checks only keep a broken list from touching memory outside it.
void FileContentBuffered::IntModificationData::Apply() {
    const OffsetT size = m_Buffer.size();
    switch (m_Kind) {
    case change:
        if (m_Position < size && m_NewData.size() <= size - m_Position &&
            m_OldData.size() == m_NewData.size())
            std::memcpy(m_Buffer.data() + m_Position, m_NewData.data(), m_NewData.size());
        break;
    case added:
        if (m_Position <= size)
            m_Buffer.insert(m_Buffer.begin() + m_Position, m_NewData.begin(), m_NewData.end());
        break;
    case removed:
        // The count comes from the saved bytes, so exactly those are erased. Removing 2 bytes at 1
        // from "abcd" saves "bc" and leaves "ad"; Revert inserts "bc" at 1 again.
        if (m_Position < size && m_OldData.size() <= size - m_Position)
            m_Buffer.erase(m_Buffer.begin() + m_Position,
                           m_Buffer.begin() + m_Position + m_OldData.size());
        break;
    }
}

// The mirror of Apply: a change copies the old bytes back, an insert is erased and a removal is
// inserted. It expects the array as Apply left it.
void FileContentBuffered::IntModificationData::Revert() {
    const OffsetT size = m_Buffer.size();
    switch (m_Kind) {
    case change:
        if (m_Position < size && m_OldData.size() <= size - m_Position &&
            m_OldData.size() == m_NewData.size())
            std::memcpy(m_Buffer.data() + m_Position, m_OldData.data(), m_OldData.size());
        break;
    case added:
        if (m_Position < size && m_NewData.size() <= size - m_Position)
            m_Buffer.erase(m_Buffer.begin() + m_Position,
                           m_Buffer.begin() + m_Position + m_NewData.size());
        break;
    case removed:
        if (m_Position <= size)
            m_Buffer.insert(m_Buffer.begin() + m_Position, m_OldData.begin(), m_OldData.end());
        break;
    }
}

// A change holds two equal lengths and the other kinds fill only one array, so the first non-empty
// one gives the count.
FileContentBase::OffsetT FileContentBuffered::IntModificationData::Length() {
    return m_OldData.empty() ? m_NewData.size() : m_OldData.size();
}
