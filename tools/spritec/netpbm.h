// Netpbm images, the input of the spritec command and an easy output for generators: binary
// PGM ("P5"), PPM ("P6") and PAM ("P7" with TUPLTYPE GRAYSCALE, GRAYSCALE_ALPHA, RGB or
// RGB_ALPHA), 8 bits a sample (maxval 1..255).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace spritec {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    int maxval = 255;
    std::vector<BYTE> samples; // width x height x channels, top row first, as stored

    bool IsGrey() const { return channels <= 2; }
    bool HasAlpha() const { return channels == 2 || channels == 4; }
    const BYTE* At(int x, int y) const {
        return samples.data() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    }
};

bool ParseImage(const std::vector<BYTE>& bytes, Image* image, std::string* error);
bool ReadImage(const std::string& path, Image* image, std::string* error);
// P5, P6 or P7 by the channel count.
std::vector<BYTE> FormatImage(const Image& image);

bool ReadBytes(const std::string& path, std::vector<BYTE>* bytes, std::string* error);

} // namespace spritec
