#pragma once
// The content model of files up to 4 MiB: the whole file in one byte array, changed in place.

#include "HexEditor/core/FileContentBase.h"

#include <vector>

class FileContentBuffered : public FileContentBase {
public:
    // One overwrite, insert or remove of the array.
    class IntModificationData : public ModificationData {
    public:
        enum Kind { change = 0, added = 1, removed = 2 };

        IntModificationData(std::vector<char>& buffer, int kind, OffsetT position)
            : m_Buffer(buffer), m_Kind(kind), m_Position(position) {}
        void Apply() override;
        void Revert() override;
        OffsetT Length() override;

        std::vector<char>& m_Buffer;
        int m_Kind;
        OffsetT m_Position;
        std::vector<char> m_OldData;
        std::vector<char> m_NewData;
    };

    bool ReadFile(const wxString& fileName) override;
    // Writes beside the file and renames over it: a failure leaves the old file whole.
    bool WriteFile(const wxString& fileName) override;
    OffsetT GetSize() override { return m_Buffer.size(); }
    OffsetT Read(void* buffer, OffsetT position, OffsetT length) override;

protected:
    ModificationData* BuildChangeModification(OffsetT position, OffsetT length,
                                              const void* data) override;
    ModificationData* BuildAddModification(OffsetT position, OffsetT length,
                                           const void* data) override;
    ModificationData* BuildRemoveModification(OffsetT position, OffsetT length) override;

private:
    // The range's length clipped to the content; false when it starts at or beyond the end.
    bool ClipRange(OffsetT position, OffsetT& length) const;

    std::vector<char> m_Buffer;
};
