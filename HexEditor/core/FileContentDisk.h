#pragma once
// The content model of files above 4 MiB: an ordered list of blocks, each a range of the file on
// disk or bytes held in memory. The file is never read whole; unchanged ranges stay on disk.

#include "HexEditor/core/FileContentBase.h"

#include <memory>
#include <vector>

class FileContentDisk : public FileContentBase {
public:
    struct ContentBlock {
        OffsetT start = 0;      // offset in the content
        OffsetT fileStart = 0;  // offset in the file, while the bytes are on disk
        OffsetT size = 0;
        std::vector<char> data; // the bytes, when held in memory
        bool IsFromDisk() const { return data.empty(); }
    };

    // Every change and its undo replace bytes at a position through ReplaceBytes.
    class DiskModificationData : public ModificationData {
    public:
        DiskModificationData(FileContentDisk* content, OffsetT position)
            : m_Content(content), m_Position(position) {}
        void Apply() override;
        void Revert() override;
        OffsetT Length() override;

        FileContentDisk* m_Content;
        OffsetT m_Position;
        std::vector<char> m_OldData;
        std::vector<char> m_NewData;
    };

    FileContentDisk() = default;
    ~FileContentDisk() override;

    // Opens the file for reading and writing, or read-only when it may not be written (saving
    // in place is then refused; saving under another name works).
    bool ReadFile(const wxString& fileName) override;
    bool WriteFile(const wxString& fileName) override;
    OffsetT GetSize() override;
    OffsetT Read(void* buffer, OffsetT position, OffsetT length) override;

    bool IsReadOnly() const { return m_ReadOnly; }
    // False after a save whose new file could not be opened again: the bytes still read, but
    // nothing can be edited or saved any more.
    bool IsUsable() const { return !m_Unusable; }
    const wxString& FileName() const { return m_FileName; }

    // For tests and the fuzz targets: the blocks, and what is wrong with them (empty when the
    // list is consistent).
    const std::vector<std::unique_ptr<ContentBlock>>& Blocks() const { return m_Contents; }
    wxString CheckBlocks() const;

protected:
    ModificationData* BuildChangeModification(OffsetT position, OffsetT length,
                                              const void* data) override;
    ModificationData* BuildAddModification(OffsetT position, OffsetT length,
                                           const void* data) override;
    ModificationData* BuildRemoveModification(OffsetT position, OffsetT length) override;

    // Free bytes on the volume of path; tests replace it.
    virtual bool QueryFreeSpace(const wxString& path, uint64_t& freeBytes);

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    void ReplaceBytes(OffsetT position, OffsetT lengthBefore, const char* data,
                      OffsetT lengthAfter);
    ContentBlock* SplitBlock(size_t index, OffsetT offset);
    void ResetBlocks();
    void SetSingleDiskBlock(OffsetT size);
    // The block that holds position; npos at or beyond the end of the content.
    size_t FindBlock(OffsetT position) const;
    void MergeAround(size_t index);
    // The clipped length of a range that overwrites or removes; false when nothing is there.
    bool ClipRange(OffsetT position, OffsetT& length);
    bool CaptureOldBytes(std::vector<char>& out, OffsetT position, OffsetT length);

    bool SaveInPlace();
    bool SaveThroughTemporaryFile(const wxString& name);
    bool SaveToOtherFile(const wxString& name);
    bool WriteContentTo(int fd);
    // Makes fd the content's file, named name, as one disk block over it.
    void AdoptFile(int fd, const wxString& name);

    // Bytes of the file, small reads served from a window of the file kept in memory.
    OffsetT ReadFromFile(char* buffer, OffsetT fileOffset, OffsetT length);
    void DropCache() { m_CacheSize = 0; }

    wxString m_FileName;
    int m_File = -1;
    std::vector<std::unique_ptr<ContentBlock>> m_Contents;
    bool m_ReadOnly = false;
    bool m_Unusable = false;

    std::vector<char> m_Cache;
    OffsetT m_CacheStart = 0;
    size_t m_CacheSize = 0;
};
