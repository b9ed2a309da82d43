// The block-list content of the hex editor under any sequence of edits, undos, redos and saves,
// checked after every step against a plain byte string and its blocks against their rules.
#include "HexEditor/core/FileContentDisk.h"
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Starting content of every input, filled once at start-up and never changed afterwards.
std::string g_base;

// One edit, kept with both byte strings so that it can be reversed or repeated without any other
// state.
struct Record {
    uint64_t pos;
    std::string removed, inserted;
};

// The model the editor's content is compared with: the whole text as one string, plus two stacks
// of edits. Undo moves a record from applied to redo, and Redo moves it back.
class Reference {
public:
    explicit Reference(std::string bytes) : bytes(std::move(bytes)) {}
    void Edit(uint64_t pos, uint64_t removed, const std::string& inserted) {
        // The removed bytes must be copied before the replace below overwrites them. The position
        // may not exceed the size, or substr throws.
        applied.push_back({pos, bytes.substr(pos, removed), inserted});
        bytes.replace(pos, removed, inserted);
        // A new edit drops whatever could be redone, so a later Redo on the content must also find
        // nothing.
        redo.clear();
    }
    bool Undo() {
        if (applied.empty()) return false;
        const Record r = applied.back();
        applied.pop_back();
        bytes.replace(r.pos, r.inserted.size(), r.removed);
        redo.push_back(r);
        return true;
    }
    bool Redo() {
        if (redo.empty()) return false;
        const Record r = redo.back();
        redo.pop_back();
        bytes.replace(r.pos, r.removed.size(), r.inserted);
        applied.push_back(r);
        return true;
    }
    std::string bytes;
    std::vector<Record> applied, redo;
};

std::string ReadFile(const wxString& path) {
    FILE* f = std::fopen(path.fn_str(), "rb");
    if (!f) return std::string("<missing>");
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
    return out;
}

void Check(FileContentDisk& content, const Reference& ref) {
    if (!content.CheckBlocks().empty()) std::abort();
    if (content.GetSize() != ref.bytes.size()) std::abort();
    // Asks for three bytes more than there are, so the read must stop at the end and report the
    // true size.
    std::string all(ref.bytes.size() + 3, '\0');
    if (content.Read(all.data(), 0, all.size()) != ref.bytes.size()) std::abort();
    all.resize(ref.bytes.size());
    if (all != ref.bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::Initialize();
    // The pattern repeats every 251 bytes, a prime: byte 256 holds 5, not 0, so data displaced by
    // a power of two shows up as a difference.
    for (int i = 0; i < 3000; ++i) g_base += static_cast<char>(i % 251);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Written anew for each input, because a save in place changes this file.
    const wxString path = fuzzing::WriteInput("blocks.bin", reinterpret_cast<const uint8_t*>(g_base.data()),
                                              g_base.size());
    const wxString other = fuzzing::WorkFolder() + "/blocks-other.bin";
    FileContentDisk content;
    if (!content.ReadFile(path)) std::abort();
    Reference ref(g_base);
    wxString saved = path;
    int saves = 0;
    unsigned char fill = 1;
    UndoCursorData cursor;
    // Four bytes a command: operation, position (two bytes), length.
    for (size_t i = 0; i + 4 <= size && i < 4 * 200; i += 4) {
        const uint64_t current = ref.bytes.size();
        const unsigned op = data[i] % 9;
        // Ranges from 0 to one past the end: with 3000 bytes, 3000 is the end itself and 3001 lies
        // outside.
        const uint64_t pos = (uint64_t(data[i + 1]) << 8 | data[i + 2]) % (current + 2);
        uint64_t n = data[i + 3];
        // Stretches the length to at most 255 * 37 = 9435 bytes, more than the starting content.
        if (data[i] & 0x80) n *= 37;
        std::string bytes(n, '\0');
        for (auto& c : bytes) c = static_cast<char>(fill++);
        switch (op) {
        case 0:
        case 1: {  // overwrite
            const uint64_t done = content.Write(cursor, bytes.data(), pos, n);
            // An overwrite never extends the content: 50 bytes at 2990 of 3000 write only 10. When
            // nothing is written, the model records no edit, so undo and redo must stay as they
            // were.
            const uint64_t expected = (pos < current && n) ? std::min(n, current - pos) : 0;
            if (done != expected) std::abort();
            if (expected) ref.Edit(pos, expected, bytes.substr(0, expected));
            break;
        }
        case 2:
        case 3: {  // insert
            const uint64_t done = content.Add(cursor, pos, n, bytes.data());
            // Inserting exactly at the end appends; one past it is refused.
            const uint64_t expected = pos <= current ? n : 0;
            if (done != expected) std::abort();
            if (expected) ref.Edit(pos, 0, bytes);
            break;
        }
        case 4: {  // remove
            const uint64_t done = content.Remove(cursor, pos, n);
            const uint64_t expected = (pos < current && n) ? std::min(n, current - pos) : 0;
            if (done != expected) std::abort();
            if (expected) ref.Edit(pos, expected, "");
            break;
        }
        case 5:
            // Both sides must agree on whether anything was left to undo. Saving doesn't clear the
            // model's history, so edits made before a save must still be undoable.
            if (ref.Undo() != (content.Undo() != nullptr)) std::abort();
            break;
        case 6:
            if (ref.Redo() != (content.Redo() != nullptr)) std::abort();
            break;
        case 7:
        case 8:  // save in place or through a temporary file, or under another name
            if (saves++ >= 2) break;
            // Once switched, the name stays, so a later operation 7 saves to the second file as
            // well.
            if (op == 8 && saved == path) saved = other;
            if (!content.WriteFile(saved)) std::abort();
            if (content.Modified()) std::abort();
            if (ReadFile(saved) != ref.bytes) std::abort();
            break;
        }
        Check(content, ref);
    }
    if (fuzzing::TakeMessageCount() != 0) std::abort();
    return 0;
}
