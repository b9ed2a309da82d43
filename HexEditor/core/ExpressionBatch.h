#pragma once
// The expression search's runner: the compiled code run at a block of consecutive positions at
// once, one instruction over every position before the next, over bytes read in large blocks.
// It answers what ExpressionExecutor::Run and the search's zero test answer at each position,
// without interpreting each instruction again for every byte of a file.

#include "HexEditor/core/ExpressionPreprocessed.h"

#include <cstdint>
#include <cstring>
#include <vector>

class FileContentBase;

// A content's bytes around the positions a search has reached, read a large block at a time,
// and a small second block for reads elsewhere (an address taken from the file).
class ContentWindow {
public:
    explicit ContentWindow(FileContentBase& content);

    // The main block holds [from, to) as far as the content reaches; a new block is read when it
    // doesn't, starting at from (forward) or ending at to. to - from must stay below kCapacity.
    void Cover(uint64_t from, uint64_t to, bool forward);
    // count bytes at address into out; false when the content holds fewer there.
    bool Get(uint64_t address, unsigned count, unsigned char* out) {
        const uint64_t at = address - m_start;
        if (m_length >= count && at <= m_length - count) {
            std::memcpy(out, m_block.data() + at, count);
            return true;
        }
        return GetElsewhere(address, count, out);
    }

    static constexpr size_t kCapacity = size_t(4) << 20;
    static constexpr size_t kSideCapacity = 65536;

private:
    bool GetElsewhere(uint64_t address, unsigned count, unsigned char* out);

    FileContentBase& m_content;
    uint64_t m_size;
    std::vector<unsigned char> m_block;
    uint64_t m_start = 0;
    size_t m_length = 0;
    bool m_read = false;  // the main block was read at m_start (perhaps short)
    std::vector<unsigned char> m_side;
    uint64_t m_sideStart = 0;
    size_t m_sideLength = 0;
};

class ExpressionBatch {
public:
    static constexpr size_t kLanes = 1024;

    // Checks the code once for what doesn't depend on the bytes (instructions, types, stack).
    // False when no run of it can succeed at any position: a search for it finds nothing.
    bool Prepare(const ExpressionPreprocessed& code);

    // Runs the prepared code at positions first .. first + count - 1 (count at most kLanes);
    // match[i] becomes 1 where the run at first + i succeeds with UInt 0, SInt 0 or Float 0.0.
    void Run(uint64_t first, size_t count, ContentWindow& window, unsigned char* match);

    // The widest reach of a read relative to the position it runs at: the window to cover.
    static constexpr uint64_t kReachBefore = 32768;
    static constexpr uint64_t kReachAfter = 32767 + 16;

private:
    struct Step {
        uint8_t op;
        uint8_t type;              // the load type, or the working type of arithmetic
        Expression::valueKind kind;  // of the operand(s); for Conv the source kind
        Expression::valueKind to;    // Conv's target kind
        int slot;                  // the stack slot of the (first) operand, or of the push
        int16_t arg;
        Expression::Value constant;  // LoadArg's, or the right operand of an immediate Add or Mul
        bool immediate = false;      // Add or Mul with constant instead of the slot above
    };

    // Folds a constant's Neg into the constant, and a constant with the Add or Mul that takes it
    // into one step: the same values, one pass less over the positions for each.
    void Fold();

    uint64_t* Ints(int slot) { return m_ints.data() + size_t(slot) * kLanes; }
    long double* Floats(int slot) { return m_floats.data() + size_t(slot) * kLanes; }
    void Load(const Step& step, size_t count, ContentWindow& window);

    std::vector<Step> m_steps;
    Expression::valueKind m_result = Expression::SInt;
    std::vector<uint64_t> m_ints;       // one column of kLanes per stack slot
    std::vector<long double> m_floats;  // the same for Float values
    std::vector<unsigned char> m_failed;
};
