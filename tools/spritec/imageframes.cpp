/*
 * Turns decoded images into frames of palette indices and opacities, and loads the palettes that
 * colours are mapped to. For a drawn pixel the index comes from the grey sample itself, from the
 * nearest entry of a given palette, or from a palette that grows as new colours turn up. That
 * growing palette and its count are shared by all images of one call, so the order of images and
 * pixels decides the numbering. Pixels that are skipped keep the clear state a new frame starts
 * with.
 */
#include "tools/spritec/imageframes.h"

#include <algorithm>
#include <map>

namespace spritec {

namespace {

bool Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// Rounds to the nearest value: sample 7 of maxval 15 gives (1785 + 7) / 15 = 119. maxval must not
// be 0, which ParseImage ensures for images it accepts.
int Scale(int sample, int maxval) {
    return (sample * 255 + maxval / 2) / maxval;
}

Rgb ColourAt(const Image& image, int x, int y) {
    const BYTE* s = image.At(x, y);
    if (image.IsGrey())
        return {BYTE(Scale(s[0], image.maxval)), BYTE(Scale(s[0], image.maxval)),
                BYTE(Scale(s[0], image.maxval))};
    return {BYTE(Scale(s[0], image.maxval)), BYTE(Scale(s[1], image.maxval)),
            BYTE(Scale(s[2], image.maxval))};
}

// Alpha of a pixel, 0..255; 255 without an alpha channel.
int AlphaAt(const Image& image, int x, int y) {
    if (!image.HasAlpha())
        return 255;
    return Scale(image.At(x, y)[image.channels - 1], image.maxval);
}

// Compares squared RGB distances over all 256 entries, whatever count ReadPalette reported. On a
// tie the lowest index wins, because only a strictly smaller distance replaces the best one.
BYTE Nearest(const Palette& palette, const Rgb& c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = long(palette[size_t(i)].r) - c.r;
        const long dg = long(palette[size_t(i)].g) - c.g;
        const long db = long(palette[size_t(i)].b) - c.b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return BYTE(best);
}

DWORD Key(const Rgb& c) {
    return DWORD(c.r) << 16 | DWORD(c.g) << 8 | c.b;
}

} // namespace

bool FramesFromImages(const std::vector<Image>& images, SetKind kind, const FrameOptions& options,
                      std::vector<Frame>* frames, Palette* palette, int* colours,
                      std::string* error) {
    frames->clear();
    *palette = options.palette ? *options.palette : Palette{};
    *colours = options.palette ? 256 : 0;
    // Packed colour to palette index, kept across images so that a colour seen in an earlier one
    // gets the same index again.
    std::map<DWORD, BYTE> known;
    for (size_t n = 0; n < images.size(); ++n) {
        const Image& image = images[n];
        const std::string where = "image " + std::to_string(n + 1) + ": ";
        if (kind == SetKind::Sprite16 && !image.IsGrey())
            return Fail(error, where + "16-colour sets are made from grey index images");
        Frame frame(image.width, image.height);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int alpha = AlphaAt(image, x, y);
                // The tests for clear pixels come before an index is chosen, so the colour of a
                // clear pixel takes up no palette entry.
                if (alpha == 0)
                    continue;
                BYTE index;
                if (image.IsGrey()) {
                    // Taken as stored, without scaling by maxval: sample 7 is index 7 even when
                    // maxval is 15.
                    const int value = image.At(x, y)[0];
                    if (value == options.keyIndex)
                        continue;
                    if (kind == SetKind::Sprite16 && value > 15)
                        return Fail(error, where + "index " + std::to_string(value) +
                                               " in a 16-colour frame");
                    index = BYTE(value);
                } else {
                    const Rgb c = ColourAt(image, x, y);
                    if (options.useKeyColour && c == options.keyColour)
                        continue;
                    if (options.palette) {
                        index = Nearest(*options.palette, c);
                    } else {
                        auto it = known.find(Key(c));
                        if (it == known.end()) {
                            // Checked only for a new colour, so repeats of the 256 known ones
                            // still pass and the 257th distinct one fails.
                            if (*colours == 256)
                                return Fail(error, where + "more than 256 colours");
                            (*palette)[size_t(*colours)] = c;
                            it = known.emplace(Key(c), BYTE(*colours)).first;
                            ++*colours;
                        }
                        index = it->second;
                    }
                }
                BYTE opacity = Solid;
                // Alpha 255 gives 16 and 128 gives 2175 / 255 = 8. Alpha 1 would round to 0, so it
                // is raised to 1: the pixel is drawn, and Literal16 stores the opacity less one.
                if (kind == SetKind::A16)
                    opacity = BYTE(std::max(1, (alpha * 16 + 127) / 255));
                frame.Set(x, y, index, opacity);
            }
        }
        frames->push_back(std::move(frame));
    }
    return true;
}

bool ReadPalette(const std::string& path, Palette* palette, int* colours, std::string* error) {
    std::vector<BYTE> bytes;
    if (!ReadBytes(path, &bytes, error))
        return false;
    *palette = Palette{};
    // The length alone decides: exactly 1024 bytes are taken as raw entries and never tried as an
    // image.
    if (bytes.size() == 1024) {
        for (size_t i = 0; i < 256; ++i)
            (*palette)[i] = {bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]};
        *colours = 256;
        return true;
    }
    Image image;
    std::string why;
    if (!ParseImage(bytes, &image, &why))
        return Fail(error, path + ": neither 1024 palette bytes nor an image: " + why);
    const size_t count = size_t(image.width) * size_t(image.height);
    if (count == 0 || count > 256)
        return Fail(error, path + ": a palette image holds 1 to 256 pixels");
    // Row by row: with a width of 16, entry 20 is the pixel at x 4, y 1.
    for (size_t i = 0; i < count; ++i)
        (*palette)[i] = ColourAt(image, int(i % size_t(image.width)), int(i / size_t(image.width)));
    *colours = int(count);
    return true;
}

} // namespace spritec
