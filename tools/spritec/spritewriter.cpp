/*
 * Encodes frames as runs, packs them into sprite sets, builds uncompressed bitmaps and saves the
 * result. BuildSpriteSet has EncodeFrame check each frame and split its rows into clear and drawn
 * runs; the literal writer for the set's kind then stores the drawn ones. The build functions work
 * on a buffer in memory, which they empty first and may leave partly filled on failure, so a
 * caller should use it only on success. SaveBytes alone touches the disk.
 */
#include "tools/spritec/spritewriter.h"

#include <cstdio>
#include <fstream>

#include "platform/endian.h"

namespace spritec {

namespace {

// Largest frame side the game loads.
constexpr int kMaxSide = 32767;
constexpr int kMaxBmpSide = 32767;
// A code byte has its type in the top two bits and a count in the low six, so 63 is the most one
// code can hold. Word codes have 14 bits for the count.
constexpr int kMaxRun8 = 63;
constexpr int kMaxRun16 = 0x3FFF;

bool Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

void Put32(std::vector<BYTE>* out, DWORD v) {
    BYTE b[4];
    PutLE32(b, v);
    out->insert(out->end(), b, b + 4);
}

void Put16(std::vector<BYTE>* out, WORD v) {
    BYTE b[2];
    PutLE16(b, v);
    out->insert(out->end(), b, b + 2);
}

// Stops at the first drawn pixel; colour indices play no part.
bool RowEmpty(const Frame& f, int y) {
    for (int x = 0; x < f.width; ++x)
        if (f.OpacityAt(x, y) != Clear)
            return false;
    return true;
}

// Runs of a row: [x, end) all clear or all drawn.
int RunEnd(const Frame& f, int y, int x) {
    // Needs x inside the row and returns at least x + 1, so the loop in EncodeFrame always
    // advances. Opacities count only as clear or not: in a row of clear, clear, 5, 16 the runs end
    // at 2 and 4.
    const bool clear = f.OpacityAt(x, y) == Clear;
    int end = x + 1;
    while (end < f.width && (f.OpacityAt(end, y) == Clear) == clear)
        ++end;
    return end;
}

// Control codes of the byte encodings.
void Codes8(std::vector<BYTE>* out, BYTE type, int n) {
    // Long runs are split: 150 clear pixels with type 0x80 become 0xBF, 0xBF and 0x98, that is 63
    // + 63 + 24. A count of 0 writes nothing.
    for (; n > 0; n -= kMaxRun8)
        out->push_back(BYTE(type | std::min(n, kMaxRun8)));
}

void Codes16(std::vector<BYTE>* out, WORD type, int n) {
    for (; n > 0; n -= kMaxRun16)
        Put16(out, WORD(type | std::min(n, kMaxRun16)));
}

// Drawn pixels [x, end) of row y as 8-bit literal runs.
void Literal8(const Frame& f, int y, int x, int end, std::vector<BYTE>* out) {
    // The type bits of a literal run are 0, so its code is the bare count. 70 pixels become 63 and
    // its indices, then 7 and its indices, 72 bytes in all.
    while (x < end) {
        const int n = std::min(end - x, kMaxRun8);
        out->push_back(BYTE(n));
        for (int i = 0; i < n; ++i)
            out->push_back(f.IndexAt(x + i, y));
        x += n;
    }
}

// As 4-bit runs: two pixels a byte, low nibble first. A zero high nibble ends a run after the
// low one, so an index 0 never goes into a high nibble: it starts the next run instead.
void Literal4(const Frame& f, int y, int x, int end, std::vector<BYTE>* out) {
    // Indices 5, 3, 0, 7 become 02 35 70: the 0 falls into a low nibble and does no harm. Indices
    // 5, 0, 3 become 01 05 01 30, because the 0 has to open a new run.
    while (x < end) {
        std::vector<BYTE> run;
        while (x < end && run.size() < size_t(kMaxRun8)) {
            const BYTE lo = f.IndexAt(x, y);
            if (x + 1 < end && f.IndexAt(x + 1, y) != 0) {
                // The shift binds tighter than the or. EncodeFrame has already refused drawn
                // indices above 15, so both fit their nibbles.
                run.push_back(BYTE(lo | f.IndexAt(x + 1, y) << 4));
                x += 2;
            } else {
                run.push_back(lo);
                x += 1;
                break;
            }
        }
        // The count is in bytes, not pixels, so a full run of 63 can cover 126 pixels.
        out->push_back(BYTE(run.size()));
        out->insert(out->end(), run.begin(), run.end());
    }
}

void Literal16(const Frame& f, int y, int x, int end, std::vector<BYTE>* out) {
    while (x < end) {
        const int n = std::min(end - x, kMaxRun16);
        Put16(out, WORD(n));
        for (int i = 0; i < n; ++i) {
            // Opacity 1..16 is stored as 0..15 from bit 9 up, the index in bits 1 to 8, and bit 0
            // stays 0. Index 10 at opacity 16 gives 20 | 7680 = 0x1E14.
            const int k = f.OpacityAt(x + i, y) - 1;
            Put16(out, WORD(f.IndexAt(x + i, y) << 1 | k << 9));
        }
        x += n;
    }
}

} // namespace

// opacity takes its size from index, so index must be declared before it in Frame. Negative sides
// give empty arrays but are kept in width and height, where EncodeFrame refuses them.
Frame::Frame(int w, int h)
    : width(w), height(h), index(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), BYTE{0}),
      opacity(index.size(), Clear) {}

// Doesn't check the position; x and y must lie inside the frame.
void Frame::Set(int x, int y, BYTE colour, BYTE alpha) {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    index[i] = colour;
    opacity[i] = alpha;
}

bool EncodeFrame(SetKind kind, const Frame& f, std::vector<BYTE>* out, std::string* error) {
    out->clear();
    if (f.width < 0 || f.height < 0 || f.width > kMaxSide || f.height > kMaxSide)
        return Fail(error, "a frame of " + std::to_string(f.width) + " x " +
                               std::to_string(f.height) + " pixels can't be stored");
    const size_t pixels = size_t(f.width) * size_t(f.height);
    if (f.index.size() != pixels || f.opacity.size() != pixels)
        return Fail(error, "the frame's pixel arrays don't match its size");
    // All pixels are checked before the first code is written. The literal writers rely on it for
    // the ranges of indices and opacities. A clear pixel may hold any index, as the index isn't
    // stored.
    for (size_t i = 0; i < pixels; ++i) {
        if (f.opacity[i] > Solid)
            return Fail(error, "an opacity above 16");
        if (kind == SetKind::Sprite16 && f.opacity[i] != Clear && f.index[i] > 15)
            return Fail(error, "a colour index above 15 in a 16-colour frame");
    }
    // A frame without pixels is valid and has an encoding of zero bytes.
    if (f.width == 0 || f.height == 0)
        return true;

    const bool words = kind == SetKind::A16;
    for (int y = 0; y < f.height;) {
        // Empty rows at the start of a row: one row skip (up to the end of the frame).
        int empty = 0;
        while (y + empty < f.height && RowEmpty(f, y + empty))
            ++empty;
        // A wholly clear frame of 3 rows is the single byte 0x43, or the word 0x4003 in an A16
        // set. The continue tests y again, so a frame that ends in empty rows stops here.
        if (empty) {
            if (words)
                Codes16(out, 0x4000, empty);
            else
                Codes8(out, 0x40, empty);
            y += empty;
            continue;
        }
        // Clear pixels at the end of a row are written too, so the runs of a drawn row add up to
        // the width and no end mark is needed. In a Sprite256 row of five, two clear, two of index
        // 9 and one clear give 82 02 09 09 81.
        for (int x = 0; x < f.width;) {
            const int end = RunEnd(f, y, x);
            if (f.OpacityAt(x, y) == Clear) {
                if (words)
                    Codes16(out, 0x8000, end - x);
                else
                    Codes8(out, 0x80, end - x);
            } else if (kind == SetKind::Sprite256) {
                Literal8(f, y, x, end, out);
            } else if (kind == SetKind::Sprite16) {
                Literal4(f, y, x, end, out);
            } else {
                Literal16(f, y, x, end, out);
            }
            x = end;
        }
        ++y;
    }
    return true;
}

bool BuildSpriteSet(SetKind kind, const std::vector<Frame>& frames, const Palette* palette,
                    std::vector<BYTE>* out, std::string* error) {
    out->clear();
    // The top bit of the final count word is the palette flag, which leaves 31 bits for the number
    // of frames.
    if (frames.size() >= 0x80000000u)
        return Fail(error, "too many frames");
    // A palette passed for a Sprite16 set is left out without an error.
    const bool withPalette = palette && kind != SetKind::Sprite16;
    if (withPalette)
        for (const Rgb& c : *palette) {
            out->push_back(c.b);
            out->push_back(c.g);
            out->push_back(c.r);
            out->push_back(0);
        }
    std::vector<BYTE> encoded;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string why;
        if (!EncodeFrame(kind, frames[i], &encoded, &why))
            return Fail(error, "frame " + std::to_string(i) + ": " + why);
        Put32(out, DWORD(frames[i].width));
        Put32(out, DWORD(frames[i].height));
        // The length counts encoded bytes, not codes, for the word encoding as well.
        Put32(out, DWORD(encoded.size()));
        out->insert(out->end(), encoded.begin(), encoded.end());
    }
    // The count comes last, after the frames: three frames with a palette end in 0x80000003,
    // stored as 03 00 00 80.
    Put32(out, DWORD(frames.size()) | (withPalette ? 0x80000000u : 0));
    return true;
}

namespace {

// Writes the 14-byte file header and the 40-byte info header, hence the 54. With 256 colours the
// pixels start at 54 + 1024 = 1078. The caller must then append exactly that many palette entries
// and image bytes, or the offset and sizes are wrong.
void BmpHeaders(std::vector<BYTE>* out, int width, int height, WORD bits, int colours,
                size_t image) {
    const DWORD offset = 54 + DWORD(colours) * 4;
    out->push_back('B');
    out->push_back('M');
    Put32(out, offset + DWORD(image));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, DWORD(width));
    Put32(out, DWORD(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, DWORD(image));
    Put32(out, 0);
    Put32(out, 0);
    // In this field 0 means the full 256 colours of an 8-bit bitmap, so only smaller palettes give
    // their count.
    Put32(out, bits == 8 && colours < 256 ? DWORD(colours) : 0);
    Put32(out, 0);
}

// The limit also keeps the sizes in the header within 32 bits: the largest 24-bit image takes
// 98304 x 32767 bytes, about 3.2 billion.
bool BmpSize(int width, int height, std::string* error) {
    if (width < 0 || height < 0 || width > kMaxBmpSide || height > kMaxBmpSide)
        return Fail(error, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels can't be stored");
    return true;
}

} // namespace

bool BuildBmp24(int width, int height, const std::vector<Rgb>& pixels,
                const std::vector<BYTE>* plane, std::vector<BYTE>* out, std::string* error) {
    out->clear();
    if (!BmpSize(width, height, error))
        return false;
    const size_t count = size_t(width) * size_t(height);
    if (pixels.size() != count)
        return Fail(error, "the pixel array doesn't match the bitmap's size");
    if (plane && plane->size() != count)
        return Fail(error, "the plane doesn't match the bitmap's size");
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const size_t rowBytes = (size_t(width) * 3 + 3) / 4 * 4;
    BmpHeaders(out, width, height, 24, 0, rowBytes * size_t(height));
    // A positive height in the header means that the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        const size_t start = out->size();
        for (int x = 0; x < width; ++x) {
            const Rgb& c = pixels[size_t(y) * size_t(width) + size_t(x)];
            out->push_back(c.b);
            out->push_back(c.g);
            out->push_back(c.r);
        }
        out->resize(start + rowBytes, BYTE{0});
    }
    // The plane follows the picture in the order given, neither flipped nor padded. The sizes in
    // the headers don't include it.
    if (plane)
        out->insert(out->end(), plane->begin(), plane->end());
    return true;
}

bool BuildBmp8(int width, int height, const std::vector<BYTE>& indices, const Palette& palette,
               int colours, std::vector<BYTE>* out, std::string* error) {
    out->clear();
    if (!BmpSize(width, height, error))
        return false;
    if (colours < 1 || colours > 256)
        return Fail(error, "an 8-bit bitmap holds 1 to 256 colours");
    if (indices.size() != size_t(width) * size_t(height))
        return Fail(error, "the index array doesn't match the bitmap's size");
    const size_t rowBytes = (size_t(width) + 3) / 4 * 4;
    BmpHeaders(out, width, height, 8, colours, rowBytes * size_t(height));
    // Writes as many entries as BmpHeaders counted into the pixel offset; the two must stay equal.
    for (int i = 0; i < colours; ++i) {
        out->push_back(palette[size_t(i)].b);
        out->push_back(palette[size_t(i)].g);
        out->push_back(palette[size_t(i)].r);
        out->push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        const auto row = indices.begin() + ptrdiff_t(size_t(y) * size_t(width));
        out->insert(out->end(), row, row + width);
        // Fills up the row: a width of 5 gets three zero bytes to make 8.
        out->resize(out->size() + rowBytes - size_t(width), BYTE{0});
    }
    return true;
}

// Writes to a temporary file beside the target and renames it at the end, so a failed write
// doesn't damage a file already there. The temporary file is removed on failure.
bool SaveBytes(const std::string& path, const std::vector<BYTE>& bytes, std::string* error) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last bytes, so the test must come after it to notice a full disk. A
        // failed open shows up in the same test.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return Fail(error, path + ": can't write");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return Fail(error, path + ": can't write");
    }
    return true;
}

} // namespace spritec
