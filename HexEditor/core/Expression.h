#pragma once
// The value types, values and instructions of the hex editor's expression machine.

#include <cstdint>
#include <limits>

// The working type of floating-point values is the x87 extended precision of this platform's
// long double; files hold it as 10 bytes of 16.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the expression machine needs 80-bit extended-precision long double");

namespace Expression {

enum valueType : uint8_t {
    tpNone = 0,
    tpArg = 1,
    tpChar = 2,
    tpByte = 3,
    tpShort = 4,
    tpWord = 5,
    tpLong = 6,
    tpDword = 7,
    tpLongLong = 8,
    tpQword = 9,
    tpFloat = 10,
    tpDouble = 11,
    tpLongDouble = 12,
};

enum valueKind : uint8_t { SInt = 0, UInt = 1, Float = 2 };

struct Value {
    valueKind m_Type = SInt;
    union {
        long long m_SignedInt;
        unsigned long long m_UnsignedInt;
        long double m_Float;
    };

    Value() : m_SignedInt(0) {}
    static Value Signed(long long v) {
        Value r;
        r.m_Type = SInt;
        r.m_SignedInt = v;
        return r;
    }
    static Value Unsigned(unsigned long long v) {
        Value r;
        r.m_Type = UInt;
        r.m_UnsignedInt = v;
        return r;
    }
    static Value Floating(long double v) {
        Value r;
        r.m_Type = Float;
        r.m_Float = v;
        return r;
    }

    // Kind first, then value; a NaN orders after every number so the order stays strict.
    bool operator<(const Value& other) const;
};

enum opcode : uint8_t {
    opEnd = 0,
    opPushCur = 1,
    opLoadMem = 2,
    opLoadArg = 3,
    opAdd = 4,
    opMul = 5,
    opDiv = 6,
    opMod = 7,
    opNeg = 8,
    opConv = 9,
    opSin = 10,
    opCos = 11,
    opTan = 12,
    opLn = 13,
    opPow = 14,
};

struct Instruction {
    uint8_t m_OpCode = opEnd;
    uint8_t m_OpType = tpNone;  // for Conv: source type in the high four bits, target in the low
    int16_t m_OpArg = 0;
};

enum executionError {
    errNone = 0,
    errArgIndex = 1,
    errOpIndex = 2,
    errStackIndex = 3,
    errAddress = 4,
    errOperation = 5,
    errDivByZero = 6,
    errTypeMismatch = 7,
    errScript = 8,
};

}  // namespace Expression
