// The three run-length encodings of sprite frames (see foundation/graphics/blit.h) and the check every
// loaded frame passes before a blitter may draw it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wintypes.h"

enum class SpriteCoding {
    Byte8,   // .256: 8-bit colour indices
    Nibble4, // .16: two 4-bit indices a byte
    Word16,  // .16a: 16-bit control and data words
};

// Largest frame width and height a set may hold.
inline constexpr DWORD MaxSpriteSide = 32767;

// True when the encoded frame of size bytes decodes within its bytes into width x height
// pixels: every run and skip ends inside its row, and the stream reaches the last row before
// its end (bytes after that are ignored). In 4-bit frames only a run's last byte may have a
// zero high nibble; 16-bit data words use bits 1 to 12 only. Otherwise false with the reason.
bool CheckSpriteFrame(SpriteCoding coding, const BYTE* data, size_t size, DWORD width, DWORD height,
                      std::string* error);
