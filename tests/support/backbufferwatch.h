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

} // namespace testing_support
