// 16-bit pixels widened to 32 bits, for screens of 32 bits a pixel.
#pragma once

#include "platform/wintypes.h"

namespace platform {

// Rows of 16-bit pixels (5-6-5, or 5-5-5 with format555) as 32-bit pixels 0xFFRRGGBB; each
// channel is widened by repeating its top bits below it (31 becomes 255, 0 stays 0). Pitches
// are in bytes. With copy, the 16-bit rows also go there unchanged (copyPitch bytes apart), in
// the same pass over the source.
void WidenPixels(const void* src, LONG srcPitch, void* dst, LONG dstPitch, LONG width, LONG height,
                 bool format555, void* copy = nullptr, LONG copyPitch = 0);

// The code WidenPixels runs, narrowest first; every code writes the same pixels.
enum class WidenCode { Sse2, Avx2, Avx512 };
// The widest the processor has, up to the limit.
WidenCode CurrentWidenCode();
bool ProcessorHasWidenCode(WidenCode code);
// Holds WidenPixels to at most this code (for comparing the codes); returns the limit it
// replaced. The limit starts at the widest.
WidenCode LimitWidenCode(WidenCode widest);

} // namespace platform
