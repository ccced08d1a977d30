/*
 * Cuts the requested area to both surfaces in buffer pixels, then writes it row by row, applying
 * the doubling only when target addresses are formed. The constructor's flags fix the pixel format
 * and scale for the object's life. A 16-bit target needs SetPalette before Blit, since the table
 * starts as zeros; an 8-bit target gets the indices unchanged.
 */
#include "foundation/movie/movieblit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CMovieBlit::CMovieBlit(DWORD flags) : m_flags(flags) {}

void CMovieBlit::SetPalette(const BYTE* palette) {
    // The 5-6-5 flag contains the 5-5-5 bit, so both bits must be compared.
    const bool is565 = (m_flags & MovieBlit565) == MovieBlit565;
    for (int i = 0; i < 256; ++i) {
        const WORD r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
        // The triple 255, 128, 0 becomes 0xFC00 in 5-6-5 and 0x7E00 in 5-5-5.
        m_table[i] = is565 ? static_cast<WORD>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                           : static_cast<WORD>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }
}

CRect CMovieBlit::Blit(BYTE* target, LONG targetPitch, LONG targetWidth, LONG targetHeight,
                       LONG destX, LONG destY, const BYTE* buffer, LONG bufferPitch,
                       LONG bufferWidth, LONG bufferHeight, LONG srcX, LONG srcY, LONG width,
                       LONG height) const {
    const LONG scale = Doubled() ? 2 : 1;
    // Cut to the buffer.
    if (srcX < 0) {
        // A srcX of -10 with width 100 and destX 5 becomes srcX 0, width 90 and destX 15, so the
        // remaining pixels keep their place.
        width += srcX;
        destX -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        height += srcY;
        destY -= srcY;
        srcY = 0;
    }
    width = std::min(width, bufferWidth - srcX);
    height = std::min(height, bufferHeight - srcY);
    // Cut to the target, in buffer pixels.
    if (destX < 0) {
        width += destX;
        srcX -= destX;
        destX = 0;
    }
    if (destY < 0) {
        height += destY;
        srcY -= destY;
        destY = 0;
    }
    // The division rounds down: doubled on a target 641 wide, at most 320 pixels fit and the last
    // column is left untouched.
    width = std::min(width, targetWidth / scale - destX);
    height = std::min(height, targetHeight / scale - destY);
    if (width <= 0 || height <= 0)
        return CRect(0, 0, 0, 0);

    // True for 5-6-5 as well, which shares this bit.
    const bool sixteen = (m_flags & MovieBlit555) != 0;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* in = buffer + (srcY + y) * bufferPitch + srcX;
        BYTE* row = target + (destY + y) * scale * targetPitch;
        if (!sixteen) {
            BYTE* out = row + destX * scale;
            if (scale == 1) {
                std::memcpy(out, in, static_cast<size_t>(width));
            } else {
                for (LONG x = 0; x < width; ++x)
                    out[2 * x] = out[2 * x + 1] = in[x];
                // The second row is a copy of the finished first one, so pixels are widened once.
                std::memcpy(out + targetPitch, out, static_cast<size_t>(2 * width));
            }
            continue;
        }
        if (scale == 1) {
            auto* out = reinterpret_cast<WORD*>(row) + destX;
            for (LONG x = 0; x < width; ++x)
                out[x] = m_table[in[x]];
        } else {
            auto* out = reinterpret_cast<WORD*>(row) + 2 * destX;
            for (LONG x = 0; x < width; ++x) {
                // The multiplication puts the colour in both halves, 0x1234 giving 0x12341234, so
                // the order of the halves in memory doesn't matter.
                const std::uint32_t pair = m_table[in[x]] * 0x10001u;
                std::memcpy(out + 2 * x, &pair, 4);
            }
            std::memcpy(row + targetPitch + 4 * destX, out, static_cast<size_t>(4 * width));
        }
    }
    return CRect(destX * scale, destY * scale, (destX + width) * scale, (destY + height) * scale);
}
