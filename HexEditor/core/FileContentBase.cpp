/*
 * Keeps the undo list of an edited content as a doubly linked chain of owned records, and picks
 * the storage model for a file. The derived model builds a record for an edit, then
 * InsertModification appends and applies it; Undo and Redo move m_UndoCurrent along the chain and
 * revert or apply one record per call. m_UndoCurrent is the earliest reverted record, or null when
 * all are applied. m_UndoSaved holds the value of m_UndoCurrent that matches the saved state, so
 * comparing the two tells whether the content is modified.
 */
#include "HexEditor/core/FileContentBase.h"

#include "HexEditor/core/FileContentBuffered.h"
#include "HexEditor/core/FileContentDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Its address is a value for m_UndoSaved that is neither null nor a record of the list, so
// Modified stays true until m_UndoSaved is set anew.
class InvalidModificationData : public FileContentBase::ModificationData {
public:
    void Apply() override {}
    void Revert() override {}
    FileContentBase::OffsetT Length() override { return 0; }
};

}  // namespace

FileContentBase::ModificationData* FileContentBase::InvalidModification() {
    static InvalidModificationData instance;
    return &instance;
}

// The derived model's members are already destroyed here, so a record's destructor must not touch
// the content.
FileContentBase::~FileContentBase() {
    RemoveModificationsFrom(m_UndoFirst);
}

void FileContentBase::ResetUndo() {
    // This must come first: it can set m_UndoSaved to the invalid marker, which the assignments
    // below then clear.
    RemoveModificationsFrom(m_UndoFirst);
    m_UndoCurrent = nullptr;
    m_UndoSaved = nullptr;
}

FileContentBase::OffsetT FileContentBase::Enter(ModificationData* record,
                                                const UndoCursorData& cursor) {
    if (!record) return 0;
    record->m_Data = cursor;
    InsertModification(record);
    return record->Length();
}

FileContentBase::OffsetT FileContentBase::Write(const UndoCursorData& cursor, const void* data,
                                                OffsetT position, OffsetT length) {
    if (!length || !data) return 0;
    return Enter(BuildChangeModification(position, length, data), cursor);
}

FileContentBase::OffsetT FileContentBase::Add(const UndoCursorData& cursor, OffsetT position,
                                              OffsetT length, const void* data) {
    if (!length) return 0;
    return Enter(BuildAddModification(position, length, data), cursor);
}

FileContentBase::OffsetT FileContentBase::Remove(const UndoCursorData& cursor, OffsetT position,
                                                 OffsetT length) {
    if (!length) return 0;
    return Enter(BuildRemoveModification(position, length), cursor);
}

void FileContentBase::InsertModification(ModificationData* record) {
    if (m_UndoCurrent) {
        // The reverted records can never be redone now; a saved state that needed them is lost.
        if (!m_UndoSaved) m_UndoSaved = InvalidModification();
        RemoveModificationsFrom(m_UndoCurrent);
    }
    record->m_Next = nullptr;
    record->m_Prev = m_UndoLast;
    if (m_UndoLast)
        m_UndoLast->m_Next = record;
    else
        m_UndoFirst = record;
    // A null saved state means "every record applied": with this one added that is the state
    // with this record reverted.
    if (!m_UndoSaved) m_UndoSaved = record;
    record->Apply();
    m_UndoLast = record;
    m_UndoCurrent = nullptr;
}

// Frees the record and all that follow it. The caller must set m_UndoCurrent afterwards, since it
// may point into the freed part.
void FileContentBase::RemoveModificationsFrom(ModificationData* record) {
    if (!record) return;
    m_UndoLast = record->m_Prev;
    if (m_UndoLast)
        m_UndoLast->m_Next = nullptr;
    else
        m_UndoFirst = nullptr;
    while (record) {
        ModificationData* next = record->m_Next;
        if (m_UndoSaved == record) m_UndoSaved = InvalidModification();
        delete record;
        record = next;
    }
}

UndoCursorData* FileContentBase::Undo() {
    if (m_UndoCurrent == m_UndoFirst) return nullptr;
    // With records A and B applied, the first call reverts B and the second A; then m_UndoCurrent
    // equals m_UndoFirst and a third returns null. An empty list ends the same way, with both
    // pointers null.
    ModificationData* record = m_UndoCurrent ? m_UndoCurrent->m_Prev : m_UndoLast;
    m_UndoCurrent = record;
    record->Revert();
    return &record->m_Data;
}

UndoCursorData* FileContentBase::Redo() {
    if (!m_UndoCurrent) return nullptr;
    ModificationData* record = m_UndoCurrent;
    record->Apply();
    m_UndoCurrent = record->m_Next;
    return &record->m_Data;
}

void FileContentBase::SetModified(bool modified) {
    m_UndoSaved = modified ? InvalidModification() : m_UndoCurrent;
}

FileContentBase* CreateFileContent(const wxString& fileName) {
    // Non-blocking, so that a FIFO given by mistake can't hang the window; only regular files
    // have a length to edit.
    const int fd = ::open(fileName.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    ::close(fd);
    if (!regular) return nullptr;
    if (static_cast<uint64_t>(st.st_size) <= kBufferedContentLimit) return new FileContentBuffered;
    return new FileContentDisk;
}
