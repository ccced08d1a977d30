// Little-endian reads and writes of the fixed-width fields in files and packets.
#pragma once

#include <cstring>

#include "platform/wintypes.h"

// Converts numbers to and from bytes stored lowest first, one byte at a time, so neither the
// host's byte order nor the pointer's alignment matters: the bytes 34 12 (hex) read as 0x1234. A
// double travels as two 32-bit halves, the low one at offset 0 and the high one at offset 4. The
// caller must provide the 2, 4 or 8 bytes.
inline WORD GetLE16(const void* p) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

inline DWORD GetLE32(const void* p) {
    const BYTE* b = static_cast<const BYTE*>(p);
    // The casts come before the shifts because a byte promoted to int could reach the sign bit
    // when shifted by 24.
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
           (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
}

inline void PutLE16(void* p, WORD v) {
    BYTE* b = static_cast<BYTE*>(p);
    b[0] = static_cast<BYTE>(v);
    b[1] = static_cast<BYTE>(v >> 8);
}

inline void PutLE32(void* p, DWORD v) {
    BYTE* b = static_cast<BYTE*>(p);
    b[0] = static_cast<BYTE>(v);
    b[1] = static_cast<BYTE>(v >> 8);
    b[2] = static_cast<BYTE>(v >> 16);
    b[3] = static_cast<BYTE>(v >> 24);
}

inline double GetLEDouble(const void* p) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(GetLE32(p)) |
        (static_cast<std::uint64_t>(GetLE32(static_cast<const BYTE*>(p) + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline void PutLEDouble(void* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutLE32(p, static_cast<DWORD>(bits));
    PutLE32(static_cast<BYTE*>(p) + 4, static_cast<DWORD>(bits >> 32));
}
