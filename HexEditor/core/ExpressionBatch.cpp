/*
 * Evaluates a compiled expression at many consecutive positions together and marks those where it
 * yields zero. Prepare works out the kind and stack slot of each operand once, and Fold shortens
 * the steps; Run then carries out each step over whole columns, one lane per position, without a
 * stack pointer or type checks. Loads take their bytes from a ContentWindow. The caller is
 * expected to move it with Cover before Run, though uncovered addresses are still served through
 * the side block. A lane that fails is flagged and computed along with the others, and loses its
 * match at the end.
 */
#include "HexEditor/core/ExpressionBatch.h"

#include "HexEditor/core/ExpressionValues.h"
#include "HexEditor/core/FileContentBase.h"

#include <algorithm>
#include <cmath>

using namespace Expression;

// The size is taken once, and Cover and GetElsewhere measure against it from then on, so a window
// doesn't notice content that grows or shrinks later.
ContentWindow::ContentWindow(FileContentBase& content)
    : m_content(content), m_size(content.GetSize()), m_block(kCapacity), m_side(kSideCapacity) {}

void ContentWindow::Cover(uint64_t from, uint64_t to, bool forward) {
    to = std::min(to, m_size);
    // The test from >= m_start comes first so that to - m_start can't wrap. An empty range, or one
    // wholly past the end, leaves the block as it is.
    if (from >= to || (from >= m_start && to - m_start <= m_length)) return;
    // The spare room goes where the search is heading. Going up with to at 5000000, the block
    // starts at 5000000 - 4194304 = 805696, so the next lower positions are already in it.
    const uint64_t start = forward ? from : (to > kCapacity ? to - kCapacity : 0);
    // A block the content delivered short once is not asked for again and again: the reads
    // beyond it go the slow way and fail as they would one by one.
    if (m_read && start == m_start) return;
    m_start = start;
    m_length = static_cast<size_t>(m_content.Read(m_block.data(), start, std::min<uint64_t>(kCapacity, m_size - start)));
    m_read = true;
}

bool ContentWindow::GetElsewhere(uint64_t address, unsigned count, unsigned char* out) {
    // Subtracting from the size instead of adding count to address avoids overflow for addresses
    // near the top of the 64-bit range, which an expression can easily produce.
    if (address >= m_size || m_size - address < count) return false;
    // For an address below m_sideStart this wraps to a huge number, so the one comparison that
    // follows catches both sides of the block.
    uint64_t at = address - m_sideStart;
    if (!(m_sideLength >= count && at <= m_sideLength - count)) {
        // Starting at a multiple of 4096 keeps some bytes before the address too: 10000 loads from
        // 8192. At least 61441 bytes of the capacity remain from the address on, far more than the
        // widest load of 16.
        m_sideStart = address & ~uint64_t(4095);
        m_sideLength = static_cast<size_t>(
            m_content.Read(m_side.data(), m_sideStart, std::min<uint64_t>(kSideCapacity, m_size - m_sideStart)));
        at = address - m_sideStart;
        // Reached when the side read came back short; the exact bytes are then asked for on their
        // own, and only that answer decides whether the load fails.
        if (!(m_sideLength >= count && at <= m_sideLength - count))
            return m_content.Read(out, address, count) == count;
    }
    std::memcpy(out, m_side.data() + at, count);
    return true;
}

// Run may follow only a true result: the columns are sized at End, and a false return can leave a
// partial list of steps behind.
bool ExpressionBatch::Prepare(const ExpressionPreprocessed& code) {
    // The kinds on the stack before each instruction follow from the code alone, as do all
    // failures but a read the content can't satisfy and a division by zero; Run then only
    // computes.
    m_steps.clear();
    // Holds kinds instead of values, one entry for each value a real run would have on its stack
    // at that point.
    std::vector<valueKind> stack;
    size_t depth = 0;
    for (size_t pc = 0;; ++pc) {
        if (pc >= code.m_Code.size()) return false;  // no End
        const Instruction& ins = code.m_Code[pc];
        Step step{ins.m_OpCode, 0, SInt, SInt, 0, ins.m_OpArg, Value()};
        switch (ins.m_OpCode) {
        case opEnd:
            // One value must be left, of a kind Run can test for zero. Instructions after the
            // first End are not looked at.
            if (stack.size() != 1 || stack[0] > Float) return false;
            m_result = stack[0];
            Fold();
            // The columns are sized by the depth before folding, which is enough because Fold only
            // removes uses of slots.
            m_ints.assign(depth * kLanes, 0);
            m_floats.assign(depth * kLanes, 0.0L);
            m_failed.assign(kLanes, 0);
            return true;
        case opPushCur:
            // No instruction jumps, so the stack height here is the same at every position and can
            // serve as a fixed column number.
            step.slot = int(stack.size());
            stack.push_back(UInt);
            break;
        case opLoadMem:
            step.type = ins.m_OpType & 0xF;
            // An address must be UInt; an SInt one needs a Conv before it. The loaded value then
            // takes over the address's slot.
            if (stack.empty() || stack.back() != UInt || !BytesOf(step.type)) return false;
            step.slot = int(stack.size()) - 1;
            stack.back() = LoadKind(step.type);
            break;
        case opLoadArg: {
            // A negative index turns into a huge size_t, so the single comparison with the
            // argument count rejects it as well.
            const size_t slot = static_cast<size_t>(static_cast<long>(ins.m_OpArg));
            if (slot >= code.m_Args.size()) return false;
            step.constant = code.m_Args[slot];
            step.slot = int(stack.size());
            stack.push_back(step.constant.m_Type);
            break;
        }
        case opAdd:
        case opMul:
        case opDiv:
        case opMod:
            // Both operands must have the kind the instruction names, since Run looks only at
            // step.kind to choose a column. Mod has no Float form, which lets Run treat any Float
            // step in its shared branch as a division.
            if (!KindOf(ins.m_OpType & 0xF, step.kind) || stack.size() < 2 || stack.back() != step.kind ||
                stack[stack.size() - 2] != step.kind || (ins.m_OpCode == opMod && step.kind == Float))
                return false;
            // The result replaces the left operand, so the slot is that of the left one and the
            // right one lies directly above it.
            stack.pop_back();
            step.slot = int(stack.size()) - 1;
            break;
        case opNeg:
            if (!KindOf(ins.m_OpType, step.kind) || stack.empty() || stack.back() != step.kind) return false;
            step.slot = int(stack.size()) - 1;
            break;
        case opConv:
            if (!KindOf(ins.m_OpType >> 4, step.kind) || stack.empty() || stack.back() != step.kind ||
                !KindOf(ins.m_OpType & 0xF, step.to))
                return false;
            stack.back() = step.to;
            step.slot = int(stack.size()) - 1;
            break;
        case opSin:
        case opCos:
        case opTan:
        case opLn:
            if (stack.empty() || stack.back() != Float) return false;
            step.slot = int(stack.size()) - 1;
            break;
        case opPow:
            if (stack.size() < 2 || stack.back() != Float || stack[stack.size() - 2] != Float) return false;
            stack.pop_back();
            step.slot = int(stack.size()) - 1;
            break;
        default:
            return false;
        }
        // Taken after each instruction's push or pop, so it ends as the greatest number of slots
        // in use at once.
        depth = std::max(depth, stack.size());
        m_steps.push_back(step);
    }
}

// For the position plus a negated constant 5, the steps PushCur, LoadArg, Neg, Add shrink to two:
// Neg turns the constant into -5 (wrapped if UInt), then Add absorbs it as its immediate. Each
// step is compared with the last one kept, so the second folding sees the result of the first.
void ExpressionBatch::Fold() {
    std::vector<Step> folded;
    for (const Step& step : m_steps) {
        Step* last = folded.empty() ? nullptr : &folded.back();
        if (last && last->op == opLoadArg && step.op == opNeg && step.slot == last->slot) {
            // The signed case is negated as unsigned because negating the lowest long long would
            // overflow; this way it stays itself, as in Run.
            Value& c = last->constant;
            if (c.m_Type == Float)
                c.m_Float = -c.m_Float;
            else if (c.m_Type == SInt)
                c.m_SignedInt = static_cast<long long>(0ULL - static_cast<unsigned long long>(c.m_SignedInt));
            else
                c.m_UnsignedInt = 0ULL - c.m_UnsignedInt;
            continue;
        }
        // The constant was pushed last, so it is the right operand, and the left one stays in the
        // step's own slot. Div and Mod are left alone because Run reads their divisor, with its
        // zero test, from the column above.
        if (last && last->op == opLoadArg && (step.op == opAdd || step.op == opMul) && step.slot + 1 == last->slot) {
            // The constant is copied out before the step replaces *last, which holds it.
            Step fused = step;
            fused.immediate = true;
            fused.constant = last->constant;
            *last = fused;
            continue;
        }
        folded.push_back(step);
    }
    m_steps.swap(folded);
}

namespace {

// One read per lane of count bytes at each address plus offset, decoded by store(i, bytes); a
// lane whose bytes the content lacks fails and stores zeros.
template <unsigned kBytes, typename Store>
void ReadLanes(ContentWindow& window, const uint64_t* addresses, uint64_t offset, size_t count,
               unsigned char* failed, Store store) {
    static const unsigned char zeros[16] = {};
    unsigned char data[16];
    for (size_t i = 0; i < count; ++i) {
        // The address is used before store runs, which matters for integers: their decoded value
        // overwrites the address in the same column. The sum may wrap, and the window then judges
        // the wrapped address.
        if (window.Get(addresses[i] + offset, kBytes, data)) {
            store(i, data);
        } else {
            failed[i] = 1;
            store(i, zeros);
        }
    }
}

template <unsigned kBytes>
void ReadIntegers(ContentWindow& window, uint64_t* column, uint64_t offset, size_t count, unsigned char* failed,
                  unsigned type) {
    ReadLanes<kBytes>(window, column, offset, count, failed,
                      [&](size_t i, const unsigned char* data) { column[i] = DecodeInteger(type, data); });
}

}  // namespace

void ExpressionBatch::Load(const Step& step, size_t count, ContentWindow& window) {
    uint64_t* addresses = Ints(step.slot);
    // The argument is sign-extended, so -2 at address 10 reads from 8. At address 1 it wraps to
    // the top of the range, where the window finds no bytes and the lane fails.
    const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(step.arg));
    unsigned char* failed = m_failed.data();
    if (LoadKind(step.type) == Float) {
        // Addresses are in the integer column and results go to the Float column of the same slot;
        // the later steps know from their kind which of the two is current.
        long double* out = Floats(step.slot);
        const auto store = [&](size_t i, const unsigned char* data) { out[i] = DecodeFloat(step.type, data); };
        // Prepare refused types without a size, so the default cases here and below take the
        // widest load of their kind.
        switch (BytesOf(step.type)) {
        case 4: ReadLanes<4>(window, addresses, offset, count, failed, store); break;
        case 8: ReadLanes<8>(window, addresses, offset, count, failed, store); break;
        default: ReadLanes<16>(window, addresses, offset, count, failed, store); break;
        }
        return;
    }
    switch (BytesOf(step.type)) {
    case 1: ReadIntegers<1>(window, addresses, offset, count, failed, step.type); break;
    case 2: ReadIntegers<2>(window, addresses, offset, count, failed, step.type); break;
    case 4: ReadIntegers<4>(window, addresses, offset, count, failed, step.type); break;
    default: ReadIntegers<8>(window, addresses, offset, count, failed, step.type); break;
    }
}

// Positions beyond kLanes are ignored and their match entries left untouched, so longer ranges
// need several calls. The order of the two loops is the point: the switch is decided once per
// step, not once per position.
void ExpressionBatch::Run(uint64_t first, size_t count, ContentWindow& window, unsigned char* match) {
    count = std::min(count, kLanes);
    unsigned char* failed = m_failed.data();
    // Flags are only ever set during the steps, so they must be cleared first or a failure from
    // the previous block would hide a match in this one.
    std::fill(failed, failed + count, 0);
    for (const Step& step : m_steps) {
        uint64_t* a = Ints(step.slot);
        long double* f = Floats(step.slot);
        // The right operand of a two-value operation, one slot up.
        const uint64_t* b = a + kLanes;
        const long double* g = f + kLanes;
        switch (step.op) {
        case opPushCur:
            // With first = 100, lane 0 holds 100, lane 1 holds 101 and so on.
            for (size_t i = 0; i < count; ++i) a[i] = first + i;
            break;
        case opLoadArg:
            if (step.constant.m_Type == Float)
                std::fill(f, f + count, step.constant.m_Float);
            else
                std::fill(a, a + count,
                          step.constant.m_Type == SInt ? static_cast<uint64_t>(step.constant.m_SignedInt)
                                                       : step.constant.m_UnsignedInt);
            break;
        case opLoadMem:
            Load(step, count, window);
            break;
        case opAdd:
        case opMul: {
            const bool add = step.op == opAdd;
            if (step.kind == Float) {
                if (step.immediate) {
                    const long double c = step.constant.m_Float;
                    if (add)
                        for (size_t i = 0; i < count; ++i) f[i] = f[i] + c;
                    else
                        for (size_t i = 0; i < count; ++i) f[i] = f[i] * c;
                } else if (add) {
                    for (size_t i = 0; i < count; ++i) f[i] = f[i] + g[i];
                } else {
                    for (size_t i = 0; i < count; ++i) f[i] = f[i] * g[i];
                }
            } else if (step.immediate) {
                // Both integer kinds wrap.
                const uint64_t c = step.constant.m_Type == SInt ? static_cast<uint64_t>(step.constant.m_SignedInt)
                                                                : step.constant.m_UnsignedInt;
                if (add)
                    for (size_t i = 0; i < count; ++i) a[i] += c;
                else
                    for (size_t i = 0; i < count; ++i) a[i] *= c;
            } else if (add) {
                // Signed values are added as unsigned bits, which gives the same low 64 bits
                // without signed overflow.
                for (size_t i = 0; i < count; ++i) a[i] += b[i];
            } else {
                for (size_t i = 0; i < count; ++i) a[i] *= b[i];
            }
            break;
        }
        case opDiv:
        case opMod: {
            const bool div = step.op == opDiv;
            for (size_t i = 0; i < count; ++i) {
                if (step.kind == Float) {
                    // Negative zero equals 0.0 and fails too. The zero stored here is only a
                    // filler for later steps, since the flag already rules the lane out.
                    if (g[i] == 0.0L) {
                        failed[i] = 1;
                        f[i] = 0;
                    } else {
                        f[i] = f[i] / g[i];
                    }
                } else if (b[i] == 0) {
                    // The test must come before the division, because an integer division by zero
                    // would stop the whole program, not just this lane.
                    failed[i] = 1;
                    a[i] = 0;
                } else if (step.kind == UInt) {
                    a[i] = div ? a[i] / b[i] : a[i] % b[i];
                } else {
                    // As the executor: the most negative value divided by -1 wraps to itself and
                    // leaves the remainder 0.
                    const long long l = static_cast<long long>(a[i]), r = static_cast<long long>(b[i]);
                    a[i] = r == -1 ? (div ? 0ULL - a[i] : 0ULL)
                                   : static_cast<unsigned long long>(div ? l / r : l % r);
                }
            }
            break;
        }
        case opNeg:
            if (step.kind == Float)
                for (size_t i = 0; i < count; ++i) f[i] = -f[i];
            else
                for (size_t i = 0; i < count; ++i) a[i] = 0ULL - a[i];
            break;
        // A conversion to or from Float moves the value between the two columns of one slot. SInt
        // is cast back to long long first, or -1 would become 18446744073709551615. The 64-bit
        // precision of long double holds every integer of both kinds exactly. Float to Float needs
        // no work.
        case opConv:
            // Between the integer kinds the 64 bits stay as they are.
            if (step.kind == Float && step.to == SInt)
                for (size_t i = 0; i < count; ++i) a[i] = static_cast<unsigned long long>(FloatToSigned(f[i]));
            else if (step.kind == Float && step.to == UInt)
                for (size_t i = 0; i < count; ++i) a[i] = FloatToUnsigned(f[i]);
            else if (step.kind == UInt && step.to == Float)
                for (size_t i = 0; i < count; ++i) f[i] = static_cast<long double>(a[i]);
            else if (step.kind == SInt && step.to == Float)
                for (size_t i = 0; i < count; ++i) f[i] = static_cast<long double>(static_cast<long long>(a[i]));
            break;
        case opSin:
            for (size_t i = 0; i < count; ++i) f[i] = sinl(f[i]);
            break;
        case opCos:
            for (size_t i = 0; i < count; ++i) f[i] = cosl(f[i]);
            break;
        case opTan:
            for (size_t i = 0; i < count; ++i) f[i] = tanl(f[i]);
            break;
        case opLn:
            for (size_t i = 0; i < count; ++i) f[i] = logl(f[i]);
            break;
        case opPow:
            for (size_t i = 0; i < count; ++i) f[i] = powl(f[i], g[i]);
            break;
        }
    }
    // Prepare accepted only code that ends with one value, so the result is in slot 0, in the
    // column m_result names.
    const uint64_t* ints = Ints(0);
    const long double* floats = Floats(0);
    // Float zero is compared exactly: -0.0 matches, while NaN, such as from the logarithm of a
    // negative number, and tiny remainders of rounding don't. A failed lane gets 0 even though its
    // filler value may be zero.
    for (size_t i = 0; i < count; ++i)
        match[i] = !failed[i] && (m_result == Float ? floats[i] == 0.0L : ints[i] == 0);
}
