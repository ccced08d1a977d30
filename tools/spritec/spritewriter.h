// Writers of the game's picture files for the sample-data generators: frames encoded into
// sprite sets (".256", ".16", ".16a") and 8-bit and 24-bit BMP files.
//
// A generator fills Frames (colour indices with an opacity a pixel) and a Palette, then calls
// BuildSpriteSet or one of the BMP builders and SaveBytes. The spritec command does the same
// from image files (see tools/spritec/netpbm.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace spritec {

struct Rgb {
    BYTE r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// 256 colours; a sprite set stores them as blue, green, red, 0.
using Palette = std::array<Rgb, 256>;

// Opacity of a frame pixel in sixteenths: 0 leaves the pixel out, 16 is solid. Sets of 8-bit
// and 4-bit frames draw every pixel that is not 0 solid; .16a frames keep the level.
inline constexpr BYTE Clear = 0;
inline constexpr BYTE Solid = 16;

// One frame of a set: width x height pixels, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<BYTE> index;   // colour index of each pixel (0..15 in .16 sets)
    std::vector<BYTE> opacity; // Clear .. Solid for each pixel

    Frame() = default;
    // All pixels clear.
    Frame(int w, int h);
    void Set(int x, int y, BYTE colour, BYTE alpha = Solid);
    BYTE IndexAt(int x, int y) const { return index[size_t(y) * size_t(width) + size_t(x)]; }
    BYTE OpacityAt(int x, int y) const { return opacity[size_t(y) * size_t(width) + size_t(x)]; }
};

enum class SetKind {
    Sprite256, // .256: 8-bit runs, palette optional
    Sprite16,  // .16: 4-bit runs, no palette
    A16,       // .16a: 16-bit control words, palette optional
};

// The encoded pixels of one frame (without the 12-byte frame header). False with a message
// for a frame that the encoding can't hold (sizes, a .16 index above 15).
bool EncodeFrame(SetKind kind, const Frame& frame, std::vector<BYTE>* out, std::string* error);

// A whole sprite-set file. The palette is written in front of the frames when given (not for
// .16 sets, which can't carry one).
bool BuildSpriteSet(SetKind kind, const std::vector<Frame>& frames, const Palette* palette,
                    std::vector<BYTE>* out, std::string* error);

// A 24-bit BMP of width x height colours (top row first), rows bottom row first and padded to
// 4 bytes; with a plane, its width x height bytes follow the pixels as they are given (the game
// reads them back into a CBmp256's pixels unchanged).
bool BuildBmp24(int width, int height, const std::vector<Rgb>& pixels,
                const std::vector<BYTE>* plane, std::vector<BYTE>* out, std::string* error);
// An 8-bit BMP of colour indices (top row first) and the first colours entries of the palette
// (1..256).
bool BuildBmp8(int width, int height, const std::vector<BYTE>& indices, const Palette& palette,
               int colours, std::vector<BYTE>* out, std::string* error);

// Writes beside the target and renames, so a failed run leaves no partial file.
bool SaveBytes(const std::string& path, const std::vector<BYTE>& bytes, std::string* error);

} // namespace spritec
