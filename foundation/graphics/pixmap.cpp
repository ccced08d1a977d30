/*
 * Reads PPM and uncompressed BMP images into one byte array, top row first and without row
 * padding, and looks up pixels in it by index. Load empties the object and picks a reader from the
 * name; the reader fills the members once its checks have passed, so a refused file leaves the
 * image empty. The getters depend on the depth, the pixel bytes and the palette belonging to the
 * same image.
 */
#include "foundation/graphics/pixmap.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/graphics/dib.h"
#include "foundation/graphics/dxerror.h"
#include "platform/diskpath.h"
#include "platform/endian.h"
#include "platform/file.h"

namespace {

// Bounds both readers. Even at four bytes a pixel, 16384 x 16384 takes 1,073,741,824 bytes, which
// still fits in 32 bits.
constexpr LONG kMaxSide = 16384;
// Longest header line read, as the run-time library's line reader is told.
constexpr int kLineChars = 100;

// Lets a unique_ptr own the stream in Load, so it is closed when LoadPPM throws as well as when it
// returns.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Takes at most 100 characters; the rest of a longer line comes with the next call.
bool ReadLine(std::FILE* f, char (&line)[kLineChars + 2]) {
    return std::fgets(line, kLineChars + 1, f) != nullptr;
}

// Bytes left in the stream, or -1 when it can't tell.
long Remaining(std::FILE* f) {
    // The position is put back before returning, since LoadPPM goes on reading pixels from it.
    const long pos = std::ftell(f);
    if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, pos, SEEK_SET) != 0 || end < pos)
        return -1;
    return end - pos;
}

} // namespace

void CPixMap::Free() {
    m_fileType = typeNone;
    m_bitsPerPixel = 0;
    m_channelBits[0] = m_channelBits[1] = m_channelBits[2] = 0;
    m_palette.clear();
    m_width = m_height = 0;
    // clear keeps the capacity, so the request to shrink follows it to give up the memory of a
    // large image.
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

void CPixMap::Load(const char* name) {
    Free();
    const std::string_view n(name ? name : "");
    if (n.find(".pcx") != std::string_view::npos)
        throw CDirectXException("PCX images are not read by CPixMap::Load.\n");
    if (n.find(".ppm") != std::string_view::npos) {
        std::unique_ptr<std::FILE, CloseFile> f(std::fopen(platform::ToDiskPath(n).c_str(), "rb"));
        if (!f)
            throw CDirectXException("Unable to open the image file in CPixMap::Load.\n");
        LoadPPM(f.get());
        return;
    }
    if (n.find(".bmp") != std::string_view::npos || n.find(".dib") != std::string_view::npos) {
        LoadBMP(name);
        return;
    }
    throw CDirectXException("Unknown file type in CPixMap::Load.\n");
}

void CPixMap::LoadPPM(std::FILE* f) {
    Free();
    // Empties the image and builds the exception; the throw itself stays at the place of the
    // error.
    auto bad = [this]() {
        Free();
        return CDirectXException("Bad PPM file in CPixMap::Load.\n");
    };
    if (!f)
        throw bad();
    char line[kLineChars + 2];
    if (!ReadLine(f, line))
        throw bad();
    bool binary;
    if (std::strncmp(line, "P6", 2) == 0)
        binary = true;
    else if (std::strncmp(line, "P3", 2) == 0)
        binary = false;
    else
        throw bad();
    // The first pass replaces the line with the file's mark. Lines starting with # are skipped at
    // this point, between the mark and the size.
    do {
        if (!ReadLine(f, line))
            throw bad();
    } while (line[0] == '#');
    int width = 0, height = 0;
    if (std::sscanf(line, "%d %d", &width, &height) != 2 || width <= 0 || height <= 0 ||
        width > kMaxSide || height > kMaxSide)
        throw bad();
    int maxValue = 0;
    if (!ReadLine(f, line) || std::sscanf(line, "%d", &maxValue) != 1 || maxValue < 1 ||
        maxValue > 255)
        throw bad();

    const size_t count = size_t(width) * size_t(height) * 3;
    // Every value takes at least one byte of the file.
    const long left = Remaining(f);
    // Refuses a short file before memory is set aside for it: a 640 x 480 header needs at least
    // 921,600 more bytes. When the length is unknown (-1), the reads below find the shortage
    // themselves.
    if (left >= 0 && count > size_t(left))
        throw bad();
    std::vector<BYTE> pixels;
    if (binary) {
        pixels.resize(count);
        if (std::fread(pixels.data(), 1, count, f) != count)
            throw bad();
    } else {
        pixels.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            int v;
            if (std::fscanf(f, "%d", &v) != 1 || v < 0 || v > maxValue)
                throw bad();
            pixels.push_back(BYTE(v));
        }
    }
    m_fileType = typePPM;
    m_bitsPerPixel = 24;
    m_channelBits[0] = m_channelBits[1] = m_channelBits[2] = 8;
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

void CPixMap::LoadBMP(const char* name) {
    CFile file;
    if (!file.Open(name, CFile::modeRead))
        throw CDirectXException("Unable to open the image file in CPixMap::Load.\n");
    CDib dib;
    std::string error;
    if (!dib.ReadChecked(file, &error))
        throw CDirectXException("Bad BMP file in CPixMap::Load: " + error + ".\n");
    const WORD bits = dib.BitCount();
    // The copy below works in whole bytes per pixel and doesn't unpack compressed rows.
    if (dib.Compression() != 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        throw CDirectXException("Unsupported BMP file in CPixMap::Load.\n");

    const LONG width = dib.Width();
    // A positive height in a DIB means that the bottom row is stored first, a negative one the top
    // row.
    const bool bottomUp = dib.Height() > 0;
    const LONG height = bottomUp ? dib.Height() : -dib.Height();
    if (width > kMaxSide || height > kMaxSide)
        throw CDirectXException("Unsupported BMP file in CPixMap::Load.\n");
    // The source steps by the DIB's padded rows, the destination by bare pixels: three pixels at
    // 24 bits take 12 bytes there and 9 here.
    const size_t rowBytes = size_t(CDib::RowBytes(width, bits));
    const size_t bytesPerPixel = bits / 8;
    std::vector<BYTE> pixels(size_t(width) * size_t(height) * bytesPerPixel);
    for (LONG y = 0; y < height; ++y) {
        // Turns a bottom-up image over: with four rows, y = 0 reads stored row 3.
        const BYTE* src = dib.Bits() + size_t(bottomUp ? height - 1 - y : y) * rowBytes;
        BYTE* dst = pixels.data() + size_t(y) * size_t(width) * bytesPerPixel;
        for (LONG x = 0; x < width; ++x) {
            const BYTE* s = src + size_t(x) * bytesPerPixel;
            BYTE* d = dst + size_t(x) * bytesPerPixel;
            // Palette indices and 16-bit pixels keep their file bytes; GetPixelRGB interprets them
            // when asked.
            if (bytesPerPixel <= 2) {
                std::memcpy(d, s, bytesPerPixel);
            } else {
                // Blue, green, red (, alpha) on file; red first here.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (bytesPerPixel == 4)
                    d[3] = s[3];
            }
        }
    }
    if (bits == 8)
        for (const PALETTEENTRY& e : dib.Palette())
            m_palette.push_back({e.peRed, e.peGreen, e.peBlue});
    m_fileType = typeBMP;
    m_bitsPerPixel = bits;
    m_channelBits[0] = m_channelBits[1] = m_channelBits[2] = 8;
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

// The position counts pixels, not bytes: y * width + x from the top left.
void CPixMap::GetPixelRGB(DWORD pos, BYTE& c0, BYTE& c1, BYTE& c2) const {
    const size_t p = pos;
    switch (m_bitsPerPixel) {
    case 8:
        // An index beyond the palette leaves the outputs alone, just as a position outside the
        // image does.
        if (p < m_pixels.size() && m_pixels[p] < m_palette.size()) {
            const auto& e = m_palette[m_pixels[p]];
            c0 = BYTE(e[0]);
            c1 = BYTE(e[1]);
            c2 = BYTE(e[2]);
        }
        break;
    case 16:
        // Tests the last byte of the pixel, so a pixel cut off at the end isn't read. The value
        // 0xF81F splits into 31, 0 and 31.
        if (2 * p + 1 < m_pixels.size()) {
            const WORD v = GetLE16(&m_pixels[2 * p]);
            c0 = BYTE(v & 0x1F);
            c1 = BYTE((v >> 5) & 0x3F);
            c2 = BYTE((v >> 11) & 0x1F);
        }
        break;
    case 24:
        if (3 * p + 2 < m_pixels.size()) {
            c0 = m_pixels[3 * p];
            c1 = m_pixels[3 * p + 1];
            c2 = m_pixels[3 * p + 2];
        }
        break;
    case 32:
        if (4 * p + 3 < m_pixels.size()) {
            c0 = m_pixels[4 * p];
            c1 = m_pixels[4 * p + 1];
            c2 = m_pixels[4 * p + 2];
        }
        break;
    default:
        break;
    }
}

void CPixMap::GetPixelRGBA(DWORD pos, BYTE& c0, BYTE& c1, BYTE& c2, BYTE& alpha) const {
    GetPixelRGB(pos, c0, c1, c2);
    // Below 32 bits alpha becomes 255 even for a position outside the image, where the colours are
    // left alone.
    if (m_bitsPerPixel != 32)
        alpha = 255;
    else if (4 * size_t(pos) + 3 < m_pixels.size())
        alpha = m_pixels[4 * size_t(pos) + 3];
}

DWORD CPixMap::GetPixelRGB(DWORD pos) const {
    // Zeroed first because the getter may leave them untouched; a position outside the image thus
    // returns 0.
    BYTE c0 = 0, c1 = 0, c2 = 0;
    GetPixelRGB(pos, c0, c1, c2);
    return DWORD(c0) | DWORD(c1) << 8 | DWORD(c2) << 16;
}

DWORD CPixMap::GetPixelRGBA(DWORD pos) const {
    // Outside the image this gives 0 at 32 bits and 0xFF000000 at other depths.
    BYTE c0 = 0, c1 = 0, c2 = 0, alpha = 0;
    GetPixelRGBA(pos, c0, c1, c2, alpha);
    return DWORD(c0) | DWORD(c1) << 8 | DWORD(c2) << 16 | DWORD(alpha) << 24;
}
