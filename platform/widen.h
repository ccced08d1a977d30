// 16-bit pixels widened to 32 bits, for screens of 32 bits a pixel.
#pragma once

#include "platform/wintypes.h"

namespace platform {

// Rows of 16-bit pixels (5-6-5, or 5-5-5 with format555) as 32-bit pixels 0xFFRRGGBB; each
// channel is widened by repeating its top bits below it (31 becomes 255, 0 stays 0). Pitches
// are in bytes.
void WidenPixels(const void* src, LONG srcPitch, void* dst, LONG dstPitch, LONG width,
                 LONG height, bool format555);

} // namespace platform
