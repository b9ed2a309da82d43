#pragma once
// What the executor and the batch runner of expressions share, so both give the same answers:
// the kinds of the working types, the sizes and decoding of memory reads, and the conversions
// from extended precision.

#include "HexEditor/core/Expression.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Expression {

// The kind a working type holds; false for a type that is no working type.
inline bool KindOf(unsigned type, valueKind& kind) {
    switch (type) {
    case tpLongLong: kind = SInt; return true;
    case tpQword: kind = UInt; return true;
    case tpLongDouble: kind = Float; return true;
    default: return false;
    }
}

// The kind a memory read of the load type pushes.
inline valueKind LoadKind(unsigned type) {
    switch (type) {
    case tpChar:
    case tpShort:
    case tpLong:
    case tpLongLong: return SInt;
    case tpFloat:
    case tpDouble:
    case tpLongDouble: return Float;
    default: return UInt;
    }
}

constexpr long double kTwo63 = 9223372036854775808.0L;
constexpr long double kTwo64 = 18446744073709551616.0L;

// Conversions from extended precision saturate; a NaN gives 0, so no value is undefined.
inline long long FloatToSigned(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= kTwo63) return std::numeric_limits<long long>::max();
    if (v < -kTwo63) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

inline unsigned long long FloatToUnsigned(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= kTwo64) return std::numeric_limits<unsigned long long>::max();
    if (v >= kTwo63) return static_cast<unsigned long long>(v - kTwo63) | (1ULL << 63);
    return static_cast<unsigned long long>(FloatToSigned(v));
}

// The bytes a memory read of the load type takes; 0 for a type that is no load type.
inline unsigned BytesOf(unsigned type) {
    switch (type) {
    case tpChar:
    case tpByte: return 1;
    case tpShort:
    case tpWord: return 2;
    case tpLong:
    case tpDword:
    case tpFloat: return 4;
    case tpLongLong:
    case tpQword:
    case tpDouble: return 8;
    case tpLongDouble: return 16;
    default: return 0;
    }
}

inline unsigned long long LittleEndian(const unsigned char* bytes, unsigned count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (count <= 8) {
        unsigned long long v = 0;
        std::memcpy(&v, bytes, count);
        return v;
    }
#endif
    unsigned long long v = 0;
    for (unsigned i = count; i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

// An integer read (load types char to qword) as the 64 bits of its value: signed types
// sign-extended, unsigned ones zero-extended.
inline unsigned long long DecodeInteger(unsigned type, const unsigned char* data) {
    const unsigned long long raw = LittleEndian(data, BytesOf(type));
    switch (type) {
    case tpChar: return static_cast<unsigned long long>(static_cast<long long>(static_cast<int8_t>(raw)));
    case tpShort: return static_cast<unsigned long long>(static_cast<long long>(static_cast<int16_t>(raw)));
    case tpLong: return static_cast<unsigned long long>(static_cast<long long>(static_cast<int32_t>(raw)));
    default: return raw;
    }
}

// A floating-point read (float, double, long double) widened exactly to extended precision.
inline long double DecodeFloat(unsigned type, const unsigned char* data) {
    switch (type) {
    case tpFloat: {
        const uint32_t bits = static_cast<uint32_t>(LittleEndian(data, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case tpDouble: {
        const unsigned long long bits = LittleEndian(data, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default: {
        // The 80-bit value lies in the first ten bytes, little-endian, as in this platform's own.
        long double v = 0;
        std::memcpy(&v, data, 10);
        return v;
    }
    }
}

}  // namespace Expression
