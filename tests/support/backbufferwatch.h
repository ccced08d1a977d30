// Whether a call draws into the back buffer: the buffer is filled with a pattern no screen
// draws, the call made, the pattern looked for and the buffer's pixels put back. A screen at
// rest leaves it as it was.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/graphics/display.h"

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

} // namespace testing_support
