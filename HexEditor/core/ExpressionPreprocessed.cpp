/*
 * Runs compiled expressions on a stack of typed values and lists their code and constants as text.
 * The caller sets m_Code, m_Content and m_Position; Run then clears the stack and calls Step until
 * opEnd or an error. Instructions name the kind they work on, and a stack value of another kind
 * ends the run with errTypeMismatch, so kinds change through opConv and not silently. The result
 * stays on m_Stack, where the getters pick it up. The ordering of Value serves the parser, which
 * uses constants as map keys.
 */
#include "HexEditor/core/ExpressionPreprocessed.h"

#include "HexEditor/core/ExpressionValues.h"
#include "HexEditor/core/FileContentBase.h"

#include <wx/intl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using namespace Expression;

// Orders by kind before value, so the integer 2 and the floating 2.0 stay different keys and get
// separate constant slots.
bool Value::operator<(const Value& other) const {
    if (m_Type != other.m_Type) return m_Type < other.m_Type;
    switch (m_Type) {
    case SInt:
        return m_SignedInt < other.m_SignedInt;
    case UInt:
        return m_UnsignedInt < other.m_UnsignedInt;
    case Float:
        // NaN compares false with everything, which would break the ordering a map needs. Here it
        // sorts behind all numbers, and two NaNs count as equal.
        if (std::isnan(m_Float)) return false;
        if (std::isnan(other.m_Float)) return true;
        return m_Float < other.m_Float;
    }
    return false;
}

namespace {

// Indexed by valueType, so the names must keep the order of that enumeration. Four bits of an
// instruction can hold values past the last type, which the range check catches.
const char* TypeName(unsigned type) {
    static const char* const names[] = {"none",  "arg",   "char",      "byte",  "short",
                                        "word",  "long",  "dword",     "long long", "qword",
                                        "float", "double", "long double"};
    return type <= tpLongDouble ? names[type] : "???";
}

}  // namespace

// The printed index is the one GetErrorText reports after "at", so a run-time error can be looked
// up in this listing.
wxString ExpressionPreprocessed::DumpCode() const {
    wxString out;
    for (size_t i = 0; i < m_Code.size(); ++i) {
        const Instruction& ins = m_Code[i];
        const int index = static_cast<int>(i);
        switch (ins.m_OpCode) {
        case opEnd: out += wxString::Format("%d: End\n", index); break;
        case opPushCur: out += wxString::Format("%d: PushCur\n", index); break;
        case opLoadMem:
            out += wxString::Format("%d: LoadMem %s, + %d\n", index, TypeName(ins.m_OpType),
                                    static_cast<int>(ins.m_OpArg));
            break;
        case opLoadArg:
            out += wxString::Format("%d: LoadArg %s, %d\n", index, TypeName(ins.m_OpType),
                                    static_cast<int>(ins.m_OpArg));
            break;
        case opAdd: out += wxString::Format("%d: Add\n", index); break;
        case opMul: out += wxString::Format("%d: Mul\n", index); break;
        case opDiv: out += wxString::Format("%d: Div\n", index); break;
        case opMod: out += wxString::Format("%d: Mod\n", index); break;
        case opNeg: out += wxString::Format("%d: Neg\n", index); break;
        // Both types share one byte: the source is in the high four bits, the target in the low
        // four.
        case opConv:
            out += wxString::Format("%d: Conv    %s -> %s\n", index, TypeName(ins.m_OpType >> 4),
                                    TypeName(ins.m_OpType & 0xF));
            break;
        case opSin: out += wxString::Format("%d: Sin\n", index); break;
        case opCos: out += wxString::Format("%d: Cos\n", index); break;
        case opTan: out += wxString::Format("%d: Tan\n", index); break;
        case opLn: out += wxString::Format("%d: Ln\n", index); break;
        case opPow: out += wxString::Format("%d: Pow\n", index); break;
        default: out += wxString::Format("%d: ???\n", index); break;
        }
    }
    return out;
}

wxString ExpressionPreprocessed::DumpArgs() const {
    wxString out;
    for (size_t i = 0; i < m_Args.size(); ++i) {
        const Value& v = m_Args[i];
        const int index = static_cast<int>(i);
        switch (v.m_Type) {
        case SInt: out += wxString::Format("%d -> SInt: %lld\n", index, v.m_SignedInt); break;
        case UInt: out += wxString::Format("%d -> UInt: %llu\n", index, v.m_UnsignedInt); break;
        case Float:
            // The %f format takes a double, so digits beyond double precision do not show in the
            // listing.
            out += wxString::Format("%d -> Float: %f\n", index, static_cast<double>(v.m_Float));
            break;
        default: out += wxString::Format("%d -> Error", index); break;
        }
    }
    return out;
}

// Starts from an empty stack and instruction 0, so one executor can be run again after m_Position
// changes.
bool ExpressionExecutor::Run() {
    m_Stack.clear();
    m_Pc = 0;
    try {
        bool ended = false;
        executionError result = errNone;
        while (!ended && result == errNone) result = Step(ended);
        m_Result = result;
    } catch (const std::bad_alloc&) {
        // Growing the stack can run out of memory; that is reported as errScript instead of
        // leaving Run as an exception.
        std::fputs("Unknown Error.\n", stdout);
        m_Result = errScript;
        return false;
    }
    if (m_Result != errNone) return false;
    // Code that reaches opEnd with no value or with several left over is malformed, even though no
    // instruction failed.
    if (m_Stack.size() != 1) {
        m_Result = errScript;
        return false;
    }
    return true;
}

executionError ExpressionExecutor::Step(bool& ended) {
    // Advanced before any check, so on return m_Pc is one past the instruction just handled, and
    // GetErrorText subtracts 1. Code without opEnd runs past its last instruction and stops with
    // errOpIndex, as does a null m_Code.
    const int i = m_Pc++;
    if (!m_Code || i < 0 || static_cast<size_t>(i) >= m_Code->m_Code.size()) return errOpIndex;
    const Instruction& ins = m_Code->m_Code[static_cast<size_t>(i)];
    if (ins.m_OpCode > opPow) return errOperation;

    switch (ins.m_OpCode) {
    case opEnd:
        ended = true;
        return errNone;

    case opPushCur:
        m_Stack.push_back(Value::Unsigned(m_Position));
        return errNone;

    case opLoadMem:
        return LoadMem(ins);

    case opLoadArg: {
        // A negative index becomes a huge size_t through the sign extension, so the single
        // comparison below rejects it too.
        const size_t slot = static_cast<size_t>(static_cast<long>(ins.m_OpArg));
        if (slot >= m_Code->m_Args.size()) return errArgIndex;
        m_Stack.push_back(m_Code->m_Args[slot]);
        return errNone;
    }

    case opAdd:
    case opMul:
    case opDiv:
    case opMod: {
        valueKind kind;
        if (!KindOf(ins.m_OpType & 0xF, kind)) return errOperation;
        if (m_Stack.empty()) return errStackIndex;
        // The right operand is copied, while left refers to the stack slot that receives the
        // result. The stack must not grow while that reference is in use.
        const Value right = m_Stack.back();
        if (right.m_Type != kind) return errTypeMismatch;
        if (m_Stack.size() < 2) return errStackIndex;
        Value& left = m_Stack[m_Stack.size() - 2];
        if (left.m_Type != kind) return errTypeMismatch;
        // Floating values have no remainder here; the parser gives opMod an integer type.
        if (ins.m_OpCode == opMod && kind == Float) return errOperation;
        // Checked for all three kinds, so 1.0 / 0 ends with errDivByZero instead of giving
        // infinity. log(a, 1) ends the same way, because ln(1) is 0.
        if (ins.m_OpCode == opDiv || ins.m_OpCode == opMod) {
            const bool zero = kind == SInt   ? right.m_SignedInt == 0
                              : kind == UInt ? right.m_UnsignedInt == 0
                                             : right.m_Float == 0.0L;
            if (zero) return errDivByZero;
        }
        switch (kind) {
        case SInt: {
            // Wrapping arithmetic through the unsigned form; the most negative value divided by
            // -1 wraps to itself and leaves the remainder 0.
            const unsigned long long a = static_cast<unsigned long long>(left.m_SignedInt);
            const unsigned long long b = static_cast<unsigned long long>(right.m_SignedInt);
            unsigned long long r = 0;
            switch (ins.m_OpCode) {
            case opAdd: r = a + b; break;
            case opMul: r = a * b; break;
            // The quotient is cut toward zero: -7 / 2 is -3.
            case opDiv:
                r = right.m_SignedInt == -1
                        ? 0ULL - a
                        : static_cast<unsigned long long>(left.m_SignedInt / right.m_SignedInt);
                break;
            // The remainder takes the sign of the left operand: -7 % 2 is -1.
            case opMod:
                r = right.m_SignedInt == -1
                        ? 0ULL
                        : static_cast<unsigned long long>(left.m_SignedInt % right.m_SignedInt);
                break;
            }
            // Reads the 64 bits back as signed: 3 + -5 leaves 2^64 - 2 in r, which becomes -2.
            left.m_SignedInt = static_cast<long long>(r);
            break;
        }
        // Sums and products wrap modulo 2^64.
        case UInt: {
            const unsigned long long a = left.m_UnsignedInt, b = right.m_UnsignedInt;
            switch (ins.m_OpCode) {
            case opAdd: left.m_UnsignedInt = a + b; break;
            case opMul: left.m_UnsignedInt = a * b; break;
            case opDiv: left.m_UnsignedInt = a / b; break;
            case opMod: left.m_UnsignedInt = a % b; break;
            }
            break;
        }
        case Float:
            switch (ins.m_OpCode) {
            case opAdd: left.m_Float = left.m_Float + right.m_Float; break;
            case opMul: left.m_Float = left.m_Float * right.m_Float; break;
            case opDiv: left.m_Float = left.m_Float / right.m_Float; break;
            }
            break;
        }
        left.m_Type = kind;
        // Drops the right operand; the result already sits in the slot below it.
        m_Stack.pop_back();
        return errNone;
    }

    case opNeg: {
        valueKind kind;
        if (!KindOf(ins.m_OpType, kind)) return errOperation;
        if (m_Stack.empty()) return errStackIndex;
        Value& top = m_Stack.back();
        if (top.m_Type != kind) return errTypeMismatch;
        switch (kind) {
        case SInt:
            // Negates through the unsigned form, as negating the most negative value would
            // overflow a long long; here it wraps to itself.
            top.m_SignedInt =
                static_cast<long long>(0ULL - static_cast<unsigned long long>(top.m_SignedInt));
            break;
        // The parser converts a tpQword operand to tpLongLong before opNeg, so its code takes the
        // signed branch instead.
        case UInt: top.m_UnsignedInt = 0ULL - top.m_UnsignedInt; break;
        case Float: top.m_Float = -top.m_Float; break;
        }
        return errNone;
    }

    // The top value must have the source kind named in the instruction; the target kind alone
    // would not be enough to detect wrongly ordered code.
    case opConv: {
        valueKind from, to;
        if (!KindOf(ins.m_OpType >> 4, from)) return errOperation;
        if (m_Stack.empty()) return errStackIndex;
        Value& top = m_Stack.back();
        if (top.m_Type != from) return errTypeMismatch;
        if (!KindOf(ins.m_OpType & 0xF, to)) return errOperation;
        if (from == to) return errNone;
        Value converted;
        switch (from) {
        // Going to signed keeps the 64 bits, so 2^64 - 1 becomes -1; the opposite direction turns
        // -1 back into 2^64 - 1. An offset computed as a signed number relies on this when it
        // becomes an address.
        case UInt:
            converted = to == SInt ? Value::Signed(static_cast<long long>(top.m_UnsignedInt))
                                   : Value::Floating(static_cast<long double>(top.m_UnsignedInt));
            break;
        case SInt:
            converted = to == UInt
                            ? Value::Unsigned(static_cast<unsigned long long>(top.m_SignedInt))
                            : Value::Floating(static_cast<long double>(top.m_SignedInt));
            break;
        case Float:
            converted = to == SInt ? Value::Signed(FloatToSigned(top.m_Float))
                                   : Value::Unsigned(FloatToUnsigned(top.m_Float));
            break;
        }
        // Replaces the whole value, so its kind changes together with the number.
        top = converted;
        return errNone;
    }

    // Arguments are not checked for range: ln(0) gives minus infinity and ln(-1) NaN, and the run
    // goes on with them.
    case opSin:
    case opCos:
    case opTan:
    case opLn: {
        if (m_Stack.empty()) return errStackIndex;
        Value& top = m_Stack.back();
        if (top.m_Type != Float) return errTypeMismatch;
        switch (ins.m_OpCode) {
        case opSin: top.m_Float = sinl(top.m_Float); break;
        case opCos: top.m_Float = cosl(top.m_Float); break;
        case opTan: top.m_Float = tanl(top.m_Float); break;
        case opLn: top.m_Float = logl(top.m_Float); break;
        }
        return errNone;
    }

    case opPow: {
        if (m_Stack.empty()) return errStackIndex;
        // The exponent was pushed last and is removed before its kind is checked, so after an
        // error here the stack is already one value shorter.
        const Value exponent = m_Stack.back();
        m_Stack.pop_back();
        if (exponent.m_Type != Float) return errTypeMismatch;
        if (m_Stack.empty()) return errStackIndex;
        Value& base = m_Stack.back();
        if (base.m_Type != Float) return errTypeMismatch;
        base.m_Float = powl(base.m_Float, exponent.m_Float);
        return errNone;
    }
    }
    // Reached by an opcode that passes the range check at the top but has no case in the switch.
    return errOperation;
}

// Replaces the address on top of the stack with the value read there. The address must be
// unsigned, which the parser ensures by converting offsets to tpQword.
executionError ExpressionExecutor::LoadMem(const Instruction& ins) {
    if (m_Stack.empty()) return errStackIndex;
    if (m_Stack.back().m_Type != UInt) return errTypeMismatch;
    // The signed offset is widened before the addition, so -1 steps back one byte; the sum wraps
    // modulo 2^64.
    const unsigned long long address =
        m_Stack.back().m_UnsignedInt + static_cast<unsigned long long>(static_cast<long long>(ins.m_OpArg));
    m_Stack.pop_back();
    const unsigned type = ins.m_OpType & 0xF;
    const unsigned bytes = BytesOf(type);
    if (!bytes) return errOperation;
    // Has to hold the largest size BytesOf can return, since Read is asked for that many bytes.
    unsigned char data[16];
    // A partial read is an error too: a dword with three bytes left before the end gives
    // errAddress and pushes nothing.
    if (!m_Content || m_Content->Read(data, address, bytes) < bytes) return errAddress;
    // The pushed kind must agree with the result type the parser noted for the keyword, or the
    // next instruction stops with errTypeMismatch. For signed types the cast only reinterprets 64
    // bits, so extending the sign of a short type is up to DecodeInteger.
    if (LoadKind(type) == Float)
        m_Stack.push_back(Value::Floating(DecodeFloat(type, data)));
    else if (LoadKind(type) == SInt)
        m_Stack.push_back(Value::Signed(static_cast<long long>(DecodeInteger(type, data))));
    else
        m_Stack.push_back(Value::Unsigned(DecodeInteger(type, data)));
    return errNone;
}

// Like the two getters below, converts nothing and leaves value untouched when it returns false.
// The result of @ + 1 is signed, so this one refuses it and GetSigned delivers it. They look at
// the stack and not at m_Result, so call them after Run returned true.
bool ExpressionExecutor::GetUnsigned(unsigned long long& value) const {
    if (m_Stack.size() != 1 || m_Stack[0].m_Type != UInt) return false;
    value = m_Stack[0].m_UnsignedInt;
    return true;
}

bool ExpressionExecutor::GetSigned(long long& value) const {
    if (m_Stack.size() != 1 || m_Stack[0].m_Type != SInt) return false;
    value = m_Stack[0].m_SignedInt;
    return true;
}

bool ExpressionExecutor::GetFloat(long double& value) const {
    if (m_Stack.size() != 1 || m_Stack[0].m_Type != Float) return false;
    value = m_Stack[0].m_Float;
    return true;
}

// The fallback looks the same as a computed 0; the return value of Run or GetResultCode tells them
// apart.
Value ExpressionExecutor::GetResult() const {
    return m_Stack.size() == 1 ? m_Stack[0] : Value::Signed(0);
}

wxString ExpressionExecutor::GetErrorText() const {
    const char* message;
    switch (m_Result) {
    case errNone: message = "Executed successfully"; break;
    case errArgIndex: message = "Invalid index of code arguments"; break;
    case errOpIndex: message = "Invalid index of operation"; break;
    case errStackIndex: message = "Invalid index of stack"; break;
    case errAddress: message = "Invalid address inside the content"; break;
    case errOperation: message = "Invalid operation"; break;
    case errDivByZero: message = "Divide by zero"; break;
    case errTypeMismatch: message = "Type mismatch"; break;
    case errScript: message = "Script error"; break;
    default: message = "Unknown error"; break;
    }
    // A failure in the third instruction leaves m_Pc at 3 and is shown as "(at 2)", matching the
    // numbering of DumpCode.
    return wxGetTranslation(message) + wxString::Format(" (at %d)", m_Pc - 1);
}
