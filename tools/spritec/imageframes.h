// Frames and palettes from images (tools/spritec/netpbm.h), as the spritec command reads them.
//
// Colour images (PPM, PAM RGB or RGB_ALPHA) are mapped onto a palette: the one given (nearest
// colour), or one collected from the images in the order the colours first appear (at most
// 256). Grey images (PGM, PAM GRAYSCALE or GRAYSCALE_ALPHA) hold the colour indices themselves.
// A pixel is clear where its alpha is 0 or it has the key colour or key index; in .16a frames
// the alpha also gives the opacity, in sixteenths.
#pragma once

#include <string>
#include <vector>

#include "tools/spritec/netpbm.h"
#include "tools/spritec/spritewriter.h"

namespace spritec {

struct FrameOptions {
    const Palette* palette = nullptr; // null: collect the colours of the images
    bool useKeyColour = false;
    Rgb keyColour;
    int keyIndex = -1; // grey images; -1 none
};

// *colours receives the palette entries in use (the given palette: 256).
bool FramesFromImages(const std::vector<Image>& images, SetKind kind, const FrameOptions& options,
                      std::vector<Frame>* frames, Palette* palette, int* colours,
                      std::string* error);

// A palette file: 1024 bytes of blue, green, red, reserved (a sprite set's or the game's .pal
// files), or an image whose pixels, row by row, are the entries (at most 256).
bool ReadPalette(const std::string& path, Palette* palette, int* colours, std::string* error);

} // namespace spritec
