#pragma once
// The hex editor's only access to the bytes of the edited file: the storage models derive from
// FileContentBase and every change goes through its undo list as a modification record.

#include <wx/string.h>

#include <cstdint>

class HexEditViewBase;

// Where the cursor was before and after an edit; the content only copies it and hands it back
// from Undo and Redo, so the panel can put its cursor back.
struct UndoCursorData {
    HexEditViewBase* view = nullptr;
    uint64_t positionBefore = 0;
    int digitBefore = 0;
    uint64_t positionAfter = 0;
    int digitAfter = 0;
};

class FileContentBase {
public:
    using OffsetT = uint64_t;

    // One change of the bytes; it knows how to apply and revert itself.
    class ModificationData {
    public:
        virtual ~ModificationData() = default;
        virtual void Apply() = 0;
        virtual void Revert() = 0;
        virtual OffsetT Length() = 0;

        ModificationData* m_Next = nullptr;
        ModificationData* m_Prev = nullptr;
        UndoCursorData m_Data;
    };

    FileContentBase() = default;
    FileContentBase(const FileContentBase&) = delete;
    FileContentBase& operator=(const FileContentBase&) = delete;
    virtual ~FileContentBase();

    virtual bool ReadFile(const wxString& fileName) = 0;
    virtual bool WriteFile(const wxString& fileName) = 0;
    virtual OffsetT GetSize() = 0;
    virtual OffsetT Read(void* buffer, OffsetT position, OffsetT length) = 0;

    // Edits: each returns the number of bytes the change affected, 0 when nothing was done.
    OffsetT Write(const UndoCursorData& cursor, const void* data, OffsetT position, OffsetT length);
    OffsetT Add(const UndoCursorData& cursor, OffsetT position, OffsetT length, const void* data);
    OffsetT Remove(const UndoCursorData& cursor, OffsetT position, OffsetT length);

    // The cursor data of the record undone or redone; null when there was nothing to do.
    UndoCursorData* Undo();
    UndoCursorData* Redo();

    bool CanUndo() const { return m_UndoCurrent != m_UndoFirst; }
    bool CanRedo() const { return m_UndoCurrent != nullptr; }
    bool Modified() const { return m_UndoCurrent != m_UndoSaved; }
    void SetModified(bool modified);

protected:
    virtual ModificationData* BuildChangeModification(OffsetT position, OffsetT length,
                                                      const void* data) = 0;
    virtual ModificationData* BuildAddModification(OffsetT position, OffsetT length,
                                                   const void* data) = 0;
    virtual ModificationData* BuildRemoveModification(OffsetT position, OffsetT length) = 0;

    void InsertModification(ModificationData* record);
    void RemoveModificationsFrom(ModificationData* record);
    // A model's successful save: the present state is the one on disk.
    void MarkSaved() { m_UndoSaved = m_UndoCurrent; }
    // A model's fresh load: no records, nothing modified.
    void ResetUndo();

    // The marker of a saved state that undo and redo can no longer reach.
    static ModificationData* InvalidModification();

    ModificationData* m_UndoFirst = nullptr;
    ModificationData* m_UndoLast = nullptr;
    ModificationData* m_UndoCurrent = nullptr;
    ModificationData* m_UndoSaved = nullptr;

private:
    OffsetT Enter(ModificationData* record, const UndoCursorData& cursor);
};

// Files up to this size are held in memory; larger ones are edited through a block list.
constexpr uint64_t kBufferedContentLimit = 0x400000;

// A new, empty content of the model that suits the file's size, or null when the file can't be
// opened or is no regular file. The caller must ReadFile the same name next.
FileContentBase* CreateFileContent(const wxString& fileName);
