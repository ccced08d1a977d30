// The movie blit: an area of a movie's 8-bit decode buffer into a 16-bit surface (5-6-5 or
// 5-5-5, through a 256-entry lookup table built from the palette) or an 8-bit one, once or
// with every pixel doubled in both directions.
#pragma once

#include "platform/wintypes.h"

// The pixel-format part of the flags (from the target's masks) and the size part.
inline constexpr DWORD MovieBlit8 = 0;
inline constexpr DWORD MovieBlit565 = 0xC0000000;
inline constexpr DWORD MovieBlit555 = 0x80000000;
inline constexpr DWORD MovieBlitNormal = 1;
inline constexpr DWORD MovieBlitDouble = 2;

class CMovieBlit {
public:
    explicit CMovieBlit(DWORD flags);

    DWORD Flags() const { return m_flags; }
    bool Doubled() const { return (m_flags & MovieBlitDouble) != 0; }
    // The lookup table from 256 RGB triples of 8 bits each.
    void SetPalette(const BYTE* palette);
    WORD Colour(int index) const { return m_table[index & 255]; }

    // Copies the area (srcX, srcY, width x height) of the buffer to the target at (destX,
    // destY); doubled, the area lands at (2 destX, 2 destY) at twice its size. The area is cut
    // to the buffer and the target; returns the target's rectangle written (empty for none).
    CRect Blit(BYTE* target, LONG targetPitch, LONG targetWidth, LONG targetHeight, LONG destX,
               LONG destY, const BYTE* buffer, LONG bufferPitch, LONG bufferWidth,
               LONG bufferHeight, LONG srcX, LONG srcY, LONG width, LONG height) const;

private:
    DWORD m_flags;
    WORD m_table[256] = {};
};
