/*
 * Edits a large file without loading it, by describing the content as an ordered list of blocks
 * that are each a range of the open file or bytes in memory. Reads find the block of a position
 * and walk on from there, taking file ranges through a small cached window. The build methods
 * capture the old bytes in a record, whose Apply and Revert both go through ReplaceBytes, the
 * place where blocks are split, merged, inserted and erased. The blocks must stay non-empty and
 * contiguous from offset 0, because lookup and size depend on it.
 */
#include "HexEditor/core/FileContentDisk.h"

#include "HexEditor/core/SaveTarget.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Small reads (a painted line, an expression's load) come from one window of the file, so that
// a search running an expression at every position does not ask the system at each.
constexpr size_t kCacheBytes = 0x10000;
// Reads above 16384 bytes bypass the window. The limit also guarantees that a window aligned down
// by up to 4095 bytes still covers the whole request.
constexpr size_t kCachedReadLimit = kCacheBytes / 4;

}  // namespace

FileContentDisk::~FileContentDisk() {
    m_Contents.clear();
    if (m_File >= 0) ::close(m_File);
}

bool FileContentDisk::ReadFile(const wxString& fileName) {
    // Write access is tried first; the fallback opens the file for reading only and records that
    // in m_ReadOnly.
    int fd = ::open(fileName.fn_str(), O_RDWR | O_CLOEXEC);
    bool readOnly = false;
    if (fd < 0) {
        fd = ::open(fileName.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The old descriptor is given up only once the new one has proved to be a regular file, so a
    // failed open leaves the present content usable.
    if (m_File >= 0) ::close(m_File);
    m_File = fd;
    m_ReadOnly = readOnly;
    m_Unusable = false;
    // The window is looked up by file offset alone and would otherwise serve bytes of the previous
    // file. ResetBlocks takes the length from m_File, so it must follow the assignment above.
    DropCache();
    ResetBlocks();
    m_FileName = fileName;
    return true;
}

void FileContentDisk::SetSingleDiskBlock(OffsetT size) {
    m_Contents.clear();
    // Every block holds at least one byte: an empty file is an empty list.
    if (!size) return;
    auto block = std::make_unique<ContentBlock>();
    block->size = size;
    m_Contents.push_back(std::move(block));
}

void FileContentDisk::ResetBlocks() {
    struct stat st;
    // If the length can't be had, the content becomes empty.
    const OffsetT length = ::fstat(m_File, &st) == 0 ? static_cast<OffsetT>(st.st_size) : 0;
    SetSingleDiskBlock(length);
}

// The size comes from the last block and not from the file, so it includes the edits.
FileContentBase::OffsetT FileContentDisk::GetSize() {
    if (m_Contents.empty()) return 0;
    const ContentBlock& last = *m_Contents.back();
    return last.start + last.size;
}

// Finds the first block that starts after the position and steps back one. With blocks 0-9 and
// 10-14, position 12 gives index 1, while 15 gives npos because 15 - 10 is not below 5. The end of
// the content is thus npos, which ReplaceBytes takes as an append.
size_t FileContentDisk::FindBlock(OffsetT position) const {
    auto it = std::upper_bound(m_Contents.begin(), m_Contents.end(), position,
                               [](OffsetT pos, const std::unique_ptr<ContentBlock>& block) {
                                   return pos < block->start;
                               });
    if (it == m_Contents.begin()) return npos;
    const size_t index = static_cast<size_t>(it - m_Contents.begin()) - 1;
    const ContentBlock& block = *m_Contents[index];
    return position - block.start < block.size ? index : npos;
}

FileContentBase::OffsetT FileContentDisk::ReadFromFile(char* buffer, OffsetT fileOffset,
                                                       OffsetT length) {
    if (length > kCachedReadLimit) return hexfile::ReadAt(m_File, buffer, length, fileOffset);
    const bool hit = m_CacheSize && fileOffset >= m_CacheStart &&
                     fileOffset + length <= m_CacheStart + m_CacheSize;
    if (!hit) {
        OffsetT start;
        // For a window at 0x30000, a read of 16 bytes at 0x2FFF0 loads 0x20000 to 0x2FFFF, so
        // further steps backwards hit it. Other misses round down to 4096 bytes, 0x12345 to
        // 0x12000, and leave most of the window ahead.
        if (m_CacheSize && fileOffset < m_CacheStart)  // walking backwards: end the window here
            start = fileOffset + length > kCacheBytes ? fileOffset + length - kCacheBytes : 0;
        else
            start = fileOffset & ~OffsetT(0xFFF);
        m_Cache.resize(kCacheBytes);
        m_CacheStart = start;
        m_CacheSize = hexfile::ReadAt(m_File, m_Cache.data(), kCacheBytes, start);
        // The window can come back short at the end of the file; a request starting beyond it gets
        // nothing, and one reaching beyond it is cut below.
        if (fileOffset < m_CacheStart || fileOffset >= m_CacheStart + m_CacheSize) return 0;
    }
    const OffsetT available = m_CacheStart + m_CacheSize - fileOffset;
    const OffsetT count = std::min(length, available);
    std::memcpy(buffer, m_Cache.data() + (fileOffset - m_CacheStart), count);
    return count;
}

FileContentBase::OffsetT FileContentDisk::Read(void* buffer, OffsetT position, OffsetT length) {
    if (!length) return 0;
    size_t k = FindBlock(position);
    if (k == npos) return 0;
    char* out = static_cast<char*>(buffer);
    OffsetT count = 0;
    for (; length && k < m_Contents.size(); ++k) {
        const ContentBlock& block = *m_Contents[k];
        // Only the first block can have an offset; after it the position has advanced exactly to
        // the start of the next block.
        const OffsetT offset = position - block.start;
        const OffsetT n = std::min(length, block.size - offset);
        if (!block.IsFromDisk()) {
            std::memcpy(out, block.data.data() + offset, n);
        } else {
            const OffsetT got = ReadFromFile(out, block.fileStart + offset, n);
            count += got;
            if (got < n) return count;  // the file delivered less: say so
            position += n;
            out += n;
            length -= n;
            continue;
        }
        count += n;
        position += n;
        out += n;
        length -= n;
    }
    return count;
}

// Cuts a block in two without changing the content, and returns the tail, now at index + 1. The
// offset must lie strictly inside the block, or one part would be empty. Pointers to blocks
// survive the insertion since the list holds them by unique_ptr, but later indexes move up by one.
FileContentDisk::ContentBlock* FileContentDisk::SplitBlock(size_t index, OffsetT offset) {
    ContentBlock& block = *m_Contents[index];
    auto tail = std::make_unique<ContentBlock>();
    tail->start = block.start + offset;
    tail->fileStart = block.fileStart + offset;
    tail->size = block.size - offset;
    if (!block.IsFromDisk()) {
        tail->data.assign(block.data.begin() + offset, block.data.end());
        block.data.resize(offset);
    }
    block.size = offset;
    ContentBlock* result = tail.get();
    m_Contents.insert(m_Contents.begin() + index + 1, std::move(tail));
    return result;
}

// Joins the block with all direct neighbours of its kind. Blocks in memory can always be joined,
// file ranges only where one ends in the file exactly where the next begins. The first block keeps
// its start, so no other start changes, but indexes after it do.
void FileContentDisk::MergeAround(size_t index) {
    if (index >= m_Contents.size()) return;
    const bool memory = !m_Contents[index]->IsFromDisk();
    auto joins = [&](size_t a, size_t b) {
        const ContentBlock& first = *m_Contents[a];
        const ContentBlock& second = *m_Contents[b];
        if (memory) return !first.IsFromDisk() && !second.IsFromDisk();
        return first.IsFromDisk() && second.IsFromDisk() &&
               first.fileStart + first.size == second.fileStart;
    };
    size_t lo = index, hi = index;
    while (lo > 0 && joins(lo - 1, lo)) --lo;
    while (hi + 1 < m_Contents.size() && joins(hi, hi + 1)) ++hi;
    if (lo == hi) return;
    ContentBlock& first = *m_Contents[lo];
    for (size_t i = lo + 1; i <= hi; ++i) {
        ContentBlock& other = *m_Contents[i];
        if (memory) first.data.insert(first.data.end(), other.data.begin(), other.data.end());
        first.size += other.size;
    }
    m_Contents.erase(m_Contents.begin() + lo + 1, m_Contents.begin() + hi + 1);
}

// Replaces lengthBefore bytes at the position by lengthAfter bytes of data; the file itself is not
// written. A change record passes equal lengths and needs only the overwrite and merge, while an
// insert or removal has one length of 0 and skips the overwrite.
void FileContentDisk::ReplaceBytes(OffsetT position, OffsetT lengthBefore, const char* data,
                                   OffsetT lengthAfter) {
    const OffsetT common = std::min(lengthBefore, lengthAfter);

    // 1. Overwrite the common part in place, turning the disk ranges it touches into memory.
    size_t lastWritten = npos;
    if (common) {
        size_t k = FindBlock(position);
        OffsetT remaining = common;
        while (remaining && k != npos && k < m_Contents.size()) {
            ContentBlock* block = m_Contents[k].get();
            OffsetT n = std::min(remaining, block->start + block->size - position);
            const OffsetT offset = position - block->start;
            if (!block->IsFromDisk()) {
                std::memcpy(block->data.data() + offset, data, n);
            } else {
                // Cuts out exactly the touched range. Overwriting 3 bytes at 10 in a file block of
                // 100 gives 0-9, 10-12 and 13-99, and only the middle one receives data.
                if (offset) {
                    block = SplitBlock(k, offset);
                    ++k;
                }
                if (n < block->size) SplitBlock(k, n);
                // Filling data is what turns this file range into a block in memory; its size
                // already equals n.
                block->data.assign(data, data + n);
            }
            lastWritten = k;
            position += n;
            data += n;
            remaining -= n;
            ++k;
        }
        // Bytes past the end of the content are not overwritten; the clipped builds never ask.
        position += remaining;
        data += remaining;
    }

    // 2. Merge the neighbours of what was written (typing builds one growing block).
    if (lastWritten != npos) {
        MergeAround(lastWritten);
    } else if (!m_Contents.empty()) {
        // A pure insert or removal tidies the blocks before its position. Typing two characters in
        // front of a file range leaves two one-byte blocks, which the third insert joins here
        // before adding its own.
        const size_t holder = FindBlock(position);
        if (holder == npos)
            MergeAround(m_Contents.size() - 1);
        else if (holder > 0)
            MergeAround(holder - 1);
    }

    // 3. The rest is an insert or a remove.
    const OffsetT inserted = lengthAfter - common;
    OffsetT removed = lengthBefore - common;
    if (inserted) {
        // The block is looked up again because the merge may have shifted the indexes.
        const size_t k = FindBlock(position);
        size_t receiver;
        if (k == npos) {
            // At the end (also into an empty list): a new block in memory.
            auto block = std::make_unique<ContentBlock>();
            // GetSize must be read before the block is appended, as it looks at the last block.
            block->start = GetSize();
            block->fileStart = 0;
            block->size = inserted;
            block->data.assign(data, data + inserted);
            m_Contents.push_back(std::move(block));
            receiver = m_Contents.size() - 1;
        } else if (!m_Contents[k]->IsFromDisk()) {
            ContentBlock& block = *m_Contents[k];
            block.data.insert(block.data.begin() + (position - block.start), data, data + inserted);
            block.size += inserted;
            receiver = k;
        } else {
            // Inserting 5 bytes at 40 into a file block of 100 gives 0-39, the new 40-44, and a
            // tail moved to 45-104 that still reads the file from 40. At offset 0 no split is
            // needed and the new block goes in front.
            const OffsetT offset = position - m_Contents[k]->start;
            receiver = k;
            if (offset) {
                SplitBlock(k, offset);
                receiver = k + 1;
            }
            auto block = std::make_unique<ContentBlock>();
            block->start = position;
            block->fileStart = m_Contents[receiver]->fileStart;
            block->size = inserted;
            block->data.assign(data, data + inserted);
            m_Contents.insert(m_Contents.begin() + receiver, std::move(block));
        }
        // The receiver keeps its start, and everything behind it moves up to stay contiguous.
        for (size_t i = receiver + 1; i < m_Contents.size(); ++i) m_Contents[i]->start += inserted;
    } else if (removed) {
        size_t k = FindBlock(position);
        if (k == npos) return;
        const OffsetT total = removed;
        while (removed && k < m_Contents.size()) {
            ContentBlock* block = m_Contents[k].get();
            const OffsetT offset = position - block->start;
            const OffsetT n = std::min(removed, block->size - offset);
            // The far end is cut first, while the offset still counts from this block's start; the
            // second cut then leaves the doomed piece alone at k. A removal inside one block needs
            // both cuts.
            if (offset + n < block->size) SplitBlock(k, offset + n);
            if (offset) {
                SplitBlock(k, offset);
                ++k;
            }
            m_Contents.erase(m_Contents.begin() + k);
            // The offsets are those before the removal: the next block starts where this ended.
            position += n;
            removed -= n;
        }
        // Removing 15 bytes at 5 from blocks 0-9, 10-19 and 20-29 leaves 0-4 and the last one,
        // whose start drops from 20 to 5. Only what was really removed is subtracted, should the
        // list end early.
        for (size_t i = k; i < m_Contents.size(); ++i) m_Contents[i]->start -= (total - removed);
    }
}

// Tests the rules the list must keep and describes the first breach; an empty string means none
// was found. The file offsets of the blocks are not compared.
wxString FileContentDisk::CheckBlocks() const {
    OffsetT expected = 0;
    for (size_t i = 0; i < m_Contents.size(); ++i) {
        const ContentBlock& block = *m_Contents[i];
        if (!block.size) return wxString::Format("block %zu is empty", i);
        if (block.start != expected)
            return wxString::Format("block %zu starts at %llu, not %llu", i,
                                    static_cast<unsigned long long>(block.start),
                                    static_cast<unsigned long long>(expected));
        if (!block.IsFromDisk() && block.data.size() != block.size)
            return wxString::Format("block %zu holds %zu bytes for %llu", i, block.data.size(),
                                    static_cast<unsigned long long>(block.size));
        expected += block.size;
    }
    return wxString();
}

bool FileContentDisk::ClipRange(OffsetT position, OffsetT& length) {
    const OffsetT size = GetSize();
    if (position >= size) return false;
    if (length > size - position) length = size - position;
    return true;
}

bool FileContentDisk::CaptureOldBytes(std::vector<char>& out, OffsetT position, OffsetT length) {
    out.assign(length, 0);
    // A record whose old bytes the file did not deliver could not be undone.
    return Read(out.data(), position, length) == length;
}

FileContentBase::ModificationData* FileContentDisk::BuildChangeModification(OffsetT position,
                                                                            OffsetT length,
                                                                            const void* data) {
    if (m_Unusable || !ClipRange(position, length)) return nullptr;
    // The unique_ptr frees the record when the old bytes can't be read; release hands a complete
    // one to the caller.
    auto record = std::make_unique<DiskModificationData>(this, position);
    if (!CaptureOldBytes(record->m_OldData, position, length)) return nullptr;
    if (data)
        record->m_NewData.assign(static_cast<const char*>(data),
                                 static_cast<const char*>(data) + length);
    else
        record->m_NewData.assign(length, 0);
    return record.release();
}

FileContentBase::ModificationData* FileContentDisk::BuildAddModification(OffsetT position,
                                                                         OffsetT length,
                                                                         const void* data) {
    // A position equal to the size is allowed and appends. Nothing has to be read from the file,
    // so unlike the other builds this one can't fail on a short read.
    if (m_Unusable || position > GetSize()) return nullptr;
    auto* record = new DiskModificationData(this, position);
    if (data)
        record->m_NewData.assign(static_cast<const char*>(data),
                                 static_cast<const char*>(data) + length);
    else
        record->m_NewData.assign(length, 0);
    return record;
}

FileContentBase::ModificationData* FileContentDisk::BuildRemoveModification(OffsetT position,
                                                                            OffsetT length) {
    if (m_Unusable || !ClipRange(position, length)) return nullptr;
    auto record = std::make_unique<DiskModificationData>(this, position);
    if (!CaptureOldBytes(record->m_OldData, position, length)) return nullptr;
    return record.release();
}

void FileContentDisk::DiskModificationData::Apply() {
    m_Content->ReplaceBytes(m_Position, m_OldData.size(), m_NewData.data(), m_NewData.size());
}

// The same call as Apply with old and new exchanged, so undoing an insert is a removal and the
// reverse. It relies on the list holding the content as it was right after Apply.
void FileContentDisk::DiskModificationData::Revert() {
    m_Content->ReplaceBytes(m_Position, m_NewData.size(), m_OldData.data(), m_OldData.size());
}

// Both lengths are equal for a change and one is 0 otherwise, so the larger is the number of bytes
// affected.
FileContentBase::OffsetT FileContentDisk::DiskModificationData::Length() {
    return std::max(m_OldData.size(), m_NewData.size());
}
