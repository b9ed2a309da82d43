// The keyed archive of one MBFile that a Manifest.db row keeps in its file column (a buffer).
#include "backup/MBFileArchive.h"
#include "backup/Mbdb.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX) return 0;
    CMbdbFileInfo record;
    // Where both the direct reader and libplist's tree read an archive, they read the same values.
    CMbdbFileInfo direct, tree;
    if (ReadBinaryFileRecord(data, int32_t(size), direct) && ParseFileRecordPlistTree(data, int32_t(size), tree)) {
        if (direct.m_birthTime != tree.m_birthTime || direct.m_groupId != tree.m_groupId ||
            direct.m_inode != tree.m_inode || direct.m_modifiedTime != tree.m_modifiedTime ||
            direct.m_statusChangeTime != tree.m_statusChangeTime || direct.m_mode != tree.m_mode ||
            direct.m_protectionClass != tree.m_protectionClass || direct.m_userId != tree.m_userId ||
            direct.m_size != tree.m_size || direct.DigestLength() != tree.DigestLength() ||
            direct.Digest() != tree.Digest())
            std::abort();
    }
    if (ParseFileRecordPlist(data, int32_t(size), record)) {
        // What was read can be written back and read again.
        std::vector<char> buffer(1 << 16);
        int32_t length = int32_t(buffer.size());
        if (BuildFileRecordPlist(record, buffer.data(), length)) {
            if (length <= 0 || length > int32_t(buffer.size())) std::abort();
            CMbdbFileInfo again;
            ParseFileRecordPlist(buffer.data(), length, again);
        }
    }
    fuzzing::TakeMessageCount();
    return 0;
}
