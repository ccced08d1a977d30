// Whether a call draws into the back buffer: the buffer is filled with a pattern no screen
// draws, the call made, the pattern looked for and the buffer's pixels put back. A screen at
// rest leaves it as it was.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "platform/ddraw.h"

namespace testing_support {

inline bool DrawsIntoBackBuffer(const std::function<void()>& call) {
    if (!BackBuffer)
        return false;
    BYTE* pixels = BackBuffer->Pixels();
    const size_t size = size_t(BackBuffer->Pitch()) * BackBuffer->Height();
    const std::vector<BYTE> kept(pixels, pixels + size);
    constexpr BYTE kPattern = 0x5A;
    std::fill(pixels, pixels + size, kPattern);
    call();
    const bool drew = std::any_of(pixels, pixels + size, [](BYTE b) { return b != kPattern; });
    std::copy(kept.begin(), kept.end(), pixels);
    return drew;
}

// The pixels a call draws into the back buffer (those that no longer hold the pattern), the
// buffer's pixels put back afterwards.
inline long long PixelsDrawnIntoBackBuffer(const std::function<void()>& call) {
    if (!BackBuffer)
        return 0;
    BYTE* pixels = BackBuffer->Pixels();
    const size_t pitch = size_t(BackBuffer->Pitch());
    const size_t size = pitch * BackBuffer->Height();
    const std::vector<BYTE> kept(pixels, pixels + size);
    constexpr BYTE kPattern = 0x5A;
    std::fill(pixels, pixels + size, kPattern);
    call();
    long long drawn = 0;
    for (size_t y = 0; y < BackBuffer->Height(); ++y)
        for (size_t x = 0; x < BackBuffer->Width(); ++x) {
            const BYTE* p = pixels + y * pitch + 2 * x;
            drawn += p[0] != kPattern || p[1] != kPattern;
        }
    std::copy(kept.begin(), kept.end(), pixels);
    return drawn;
}

// Each pixel a call draws into the back buffer, given to `drawn(x, y)`; the number of them. The
// pixels it draws keep its drawing, the others what they held before.
inline long long ForEachPixelDrawn(const std::function<void()>& call,
                                   const std::function<void(LONG x, LONG y)>& drawn) {
    if (!BackBuffer)
        return 0;
    BYTE* pixels = BackBuffer->Pixels();
    const size_t pitch = size_t(BackBuffer->Pitch());
    const size_t size = pitch * BackBuffer->Height();
    const std::vector<BYTE> kept(pixels, pixels + size);
    constexpr BYTE kPattern = 0x5A;
    std::fill(pixels, pixels + size, kPattern);
    call();
    long long count = 0;
    for (size_t y = 0; y < BackBuffer->Height(); ++y)
        for (size_t x = 0; x < BackBuffer->Width(); ++x) {
            const size_t at = y * pitch + 2 * x;
            if (pixels[at] == kPattern && pixels[at + 1] == kPattern) {
                pixels[at] = kept[at];
                pixels[at + 1] = kept[at + 1];
                continue;
            }
            ++count;
            drawn(LONG(x), LONG(y));
        }
    return count;
}

// A screen drawn in parts shows the whole picture: the back buffer is what `drawWhole` (the
// screen's whole draw, at a moment with no step due) draws over it, and the primary surface is
// the back buffer but under the pointer's cursor and tooltip.
inline void ExpectWholeDrawShown(const std::function<void()>& drawWhole) {
    ASSERT_TRUE(BackBuffer && PrimarySurface);
    const size_t width = std::min<size_t>(BackBuffer->Width(), PrimarySurface->Width());
    const size_t height = std::min<size_t>(BackBuffer->Height(), PrimarySurface->Height());
    const auto row = [](CDisplaySurface& surface, size_t y) {
        return reinterpret_cast<const WORD*>(surface.Pixels() + ptrdiff_t(y) * surface.Pitch());
    };
    std::vector<WORD> parts;
    for (size_t y = 0; y < height; ++y)
        parts.insert(parts.end(), row(*BackBuffer, y), row(*BackBuffer, y) + width);
    ASSERT_TRUE(LockBackBuffer());
    drawWhole();
    UnlockBackBuffer();
    // The pointer draws its cursor and its tooltip on the screen itself.
    const CRect cursor = MousePointer.CursorRect();
    const CRect tip = MousePointer.IsTooltipShown() ? CRect(MousePointer.TooltipRect()) : CRect();
    size_t differ = 0, shownDiffer = 0;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const WORD whole = row(*BackBuffer, y)[x];
            differ += parts[y * width + x] != whole;
            if (!cursor.PtInRect(CPoint(LONG(x), LONG(y))) && !tip.PtInRect(CPoint(LONG(x), LONG(y))))
                shownDiffer += row(*PrimarySurface, y)[x] != whole;
        }
    EXPECT_EQ(differ, 0u) << "pixels of the back buffer not as a whole draw has them";
    EXPECT_EQ(shownDiffer, 0u) << "pixels of the window not as a whole draw has them";
}

} // namespace testing_support
