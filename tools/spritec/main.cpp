// spritec: the game's picture files from Netpbm images (PGM, PPM, PAM).
//   spritec 256 <out.256> [options] <frame image>...
//   spritec 16a <out.16a> [options] <frame image>...
//   spritec 16 <out.16> [--key-index N] <frame image>...
//   spritec bmp24 <out.bmp> [--plane <grey image>] <image>
//   spritec bmp8 <out.bmp> [--palette <file>] [--key-index N] <image>
//   spritec info <set.256|set.16|set.16a|picture.bmp>
// Options: --palette <file> maps colour images onto that palette (1024 bytes of blue, green,
// red, 0, or an image of up to 256 pixels) instead of collecting their colours;
// --no-palette leaves the palette out of the set; --key RRGGBB makes that colour clear,
// --key-index N that index of grey images. Alpha 0 is always clear; in .16a sets alpha is
// the opacity.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/graphics/gamebitmap.h"
#include "platform/file.h"
#include "tools/spritec/imageframes.h"
#include "tools/spritec/netpbm.h"
#include "tools/spritec/spritewriter.h"

namespace {

using namespace spritec;

// Returns 2 for a wrong form of the command. Failures reported through Error, bad options among
// them, give 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: spritec 256|16a|16 <out> [--palette <file>] [--no-palette]\n"
                 "               [--key RRGGBB] [--key-index N] <image>...\n"
                 "       spritec bmp24 <out.bmp> [--plane <grey image>] <image>\n"
                 "       spritec bmp8 <out.bmp> [--palette <file>] [--key-index N] <image>\n"
                 "       spritec info <file>\n");
    return 2;
}

int Error(const std::string& text) {
    std::fprintf(stderr, "spritec: %s\n", text.c_str());
    return 1;
}

// The command line as given. options.palette stays null here; MakeSet and MakeBmp load the palette
// file and set the pointer in their own copy of options.
struct Args {
    std::string mode;
    std::string out;
    std::string palette;
    std::string plane;
    bool noPalette = false;
    FrameOptions options;
    std::vector<std::string> inputs;
};

// Reads argv[1] and argv[2] unchecked, so main must have made sure that argc is at least 3.
// Options and image paths may be mixed; the paths keep their order, which becomes the frame order
// of a set. Options are accepted whatever the mode, and MakeSet and MakeBmp read those they use.
bool ParseArgs(int argc, char** argv, Args* a, std::string* error) {
    a->mode = argv[1];
    a->out = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i onto the value, so the loop doesn't take it for an option or an input. Whatever
        // follows is accepted, even text that starts with a dash.
        auto value = [&](std::string* v) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *v = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--palette") {
            if (!value(&a->palette))
                return false;
        } else if (arg == "--plane") {
            if (!value(&a->plane))
                return false;
        } else if (arg == "--no-palette") {
            a->noPalette = true;
        } else if (arg == "--key") {
            if (!value(&v))
                return false;
            char* end = nullptr;
            // FF8000 is read as one number and cut into 255, 128 and 0, each cast keeping the low
            // eight bits.
            const unsigned long rgb = std::strtoul(v.c_str(), &end, 16);
            if (v.size() != 6 || *end) {
                *error = "--key takes a colour as RRGGBB";
                return false;
            }
            a->options.useKeyColour = true;
            a->options.keyColour = {BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)};
        } else if (arg == "--key-index") {
            if (!value(&v))
                return false;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // The empty test is needed because strtol leaves end on the terminator of an empty
            // string, which would otherwise pass as index 0.
            if (v.empty() || *end || n < 0 || n > 255) {
                *error = "--key-index takes 0..255";
                return false;
            }
            a->options.keyIndex = int(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        } else {
            // A lone "-" also lands here, since an option needs at least two characters.
            a->inputs.push_back(arg);
        }
    }
    return true;
}

// Stops at the first image that fails; the ones read before it stay in images.
bool ReadImages(const std::vector<std::string>& paths, std::vector<Image>* images,
                std::string* error) {
    for (const std::string& path : paths) {
        Image image;
        if (!ReadImage(path, &image, error))
            return false;
        images->push_back(std::move(image));
    }
    return true;
}

// Picks the reader by the ending of the path, compared with case, and not by the content.
int Info(const std::string& path) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!ReadBytes(path, &bytes, &error))
        return Error(error);
    CMemFile file(bytes);
    // The length test must come first: for a path shorter than the ending the subtraction would
    // wrap around.
    auto ends = [&](const char* ext) {
        const std::string e = ext;
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    // Takes the common base class, so one routine prints sets and bitmaps alike. It returns the
    // exit status 0 for direct use in the return statements below.
    auto report = [&](const CGameBitmap& set) {
        std::printf("%s\npalette: %s\n", set.DumpText().c_str(),
                    set.SourcePalette() ? "yes" : "no");
        for (LONG i = 0; i < set.FrameCount(); ++i)
            std::printf("frame %ld: %ld x %ld\n", long(i), long(set.GetWidth(i)),
                        long(set.GetHeight(i)));
        return 0;
    };
    if (ends(".16a")) {
        CA16 set;
        return set.Read(file, &error) ? report(set) : Error(path + ": " + error);
    }
    if (ends(".256")) {
        CSprite256 set;
        return set.Read(file, &error) ? report(set) : Error(path + ": " + error);
    }
    // The order of these tests is free: a path ending in .16a doesn't end in .16.
    if (ends(".16")) {
        CSprite16 set;
        return set.Read(file, &error) ? report(set) : Error(path + ": " + error);
    }
    if (ends(".bmp")) {
        // The two bitmap readers are tried in turn, and the first that succeeds is reported. Their
        // errors are kept apart so that the final message can give both reasons.
        if (auto bmp = CBmp64k::Read(file, &error))
            return report(*bmp);
        std::string error8;
        if (auto bmp = CBmp256::Read(file, &error8))
            return report(*bmp);
        return Error(path + ": " + error + "; as 8-bit: " + error8);
    }
    return Error(path + ": not a .256, .16a, .16 or .bmp file");
}

// Any mode other than 256 and 16a counts as 16 here, so main lets only those three through. With
// no input images the result is a set of zero frames.
int MakeSet(const Args& a) {
    const SetKind kind = a.mode == "256"   ? SetKind::Sprite256
                         : a.mode == "16a" ? SetKind::A16
                                           : SetKind::Sprite16;
    std::string error;
    std::vector<Image> images;
    if (!ReadImages(a.inputs, &images, &error))
        return Error(error);
    // options.palette points at this variable, so it must live until FramesFromImages is done.
    Palette given;
    FrameOptions options = a.options;
    if (!a.palette.empty()) {
        int n = 0;
        if (!ReadPalette(a.palette, &given, &n, &error))
            return Error(error);
        options.palette = &given;
    }
    std::vector<Frame> frames;
    Palette palette;
    // Stays 0 when no palette was given and no colour was collected, as with grey images or wholly
    // clear ones. Such a set is written without a palette.
    int colours = 0;
    if (!FramesFromImages(images, kind, options, &frames, &palette, &colours, &error))
        return Error(error);
    // A palette goes into the set when there are colours to keep.
    const bool withPalette = !a.noPalette && (options.palette || colours > 0);
    std::vector<BYTE> bytes;
    // Saving is reached only when the whole set was built, so a bad frame leaves the output path
    // untouched.
    if (!BuildSpriteSet(kind, frames, withPalette ? &palette : nullptr, &bytes, &error) ||
        !SaveBytes(a.out, bytes, &error))
        return Error(error);
    return 0;
}

// The 24-bit form takes colours straight from the samples and uses neither alpha nor the key
// options. The 8-bit form goes through FramesFromImages as a single frame.
int MakeBmp(const Args& a) {
    if (a.inputs.size() != 1)
        return Error("a bitmap is made from one image");
    std::string error;
    Image image;
    if (!ReadImage(a.inputs[0], &image, &error))
        return Error(error);
    std::vector<BYTE> bytes;
    if (a.mode == "bmp24") {
        std::vector<Rgb> pixels;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const BYTE* s = image.At(x, y);
                const int m = image.maxval;
                // Rounds as Scale in imageframes.cpp does: sample 16 of maxval 31 gives (4080 +
                // 15) / 31 = 132.
                auto scale = [m](int v) { return BYTE((v * 255 + m / 2) / m); };
                pixels.push_back(image.IsGrey() ? Rgb{scale(s[0]), scale(s[0]), scale(s[0])}
                                                : Rgb{scale(s[0]), scale(s[1]), scale(s[2])});
            }
        std::vector<BYTE> plane;
        if (!a.plane.empty()) {
            Image p;
            if (!ReadImage(a.plane, &p, &error))
                return Error(error);
            if (p.channels != 1 || p.width != image.width || p.height != image.height)
                return Error(a.plane + ": the plane must be a grey image of the picture's size");
            // The plane's samples are passed on as stored, without scaling by their maxval.
            plane = p.samples;
        }
        if (!BuildBmp24(image.width, image.height, pixels, a.plane.empty() ? nullptr : &plane,
                        &bytes, &error))
            return Error(error);
    } else {
        Palette given;
        FrameOptions options = a.options;
        if (!a.palette.empty()) {
            int n = 0;
            if (!ReadPalette(a.palette, &given, &n, &error))
                return Error(error);
            options.palette = &given;
        }
        std::vector<Frame> frames;
        Palette palette;
        int colours = 0;
        // Only the index array of the frame is used afterwards and its opacities are dropped. A
        // clear pixel keeps the index 0 it started with, so that is what the bitmap holds there.
        if (!FramesFromImages({image}, SetKind::Sprite256, options, &frames, &palette, &colours,
                              &error))
            return Error(error);
        // BuildBmp8 refuses a count of 0, so a palette is needed here. A colour image whose pixels
        // are all clear gets the ramp too.
        if (colours == 0) {
            // Grey indices without a palette: a grey ramp.
            for (int i = 0; i < 256; ++i)
                palette[size_t(i)] = {BYTE(i), BYTE(i), BYTE(i)};
            colours = 256;
        }
        if (!BuildBmp8(image.width, image.height, frames[0].index, palette, colours, &bytes,
                       &error))
            return Error(error);
    }
    return SaveBytes(a.out, bytes, &error) ? 0 : Error(error);
}

} // namespace

// Options are parsed before the mode is checked, so with an unknown mode a bad option is reported
// first and the usage text appears only if the options were fine.
int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    if (mode == "info")
        return argc == 3 ? Info(argv[2]) : Usage();
    Args a;
    std::string error;
    if (!ParseArgs(argc, argv, &a, &error))
        return Error(error);
    if (mode == "256" || mode == "16a" || mode == "16")
        return MakeSet(a);
    if (mode == "bmp24" || mode == "bmp8")
        return MakeBmp(a);
    return Usage();
}
