#include "foundation/graphics/gamebitmap.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/blit.h"
#include "foundation/graphics/display.h"
#include "platform/endian.h"
#include "platform/msgbox.h"

namespace {

constexpr DWORD kPaletteFlag = 0x80000000u;
constexpr size_t kFrameHeader = 12;

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr LONG kMaxBmpSide = 32767;

[[noreturn]] void CantLoad(const char* name, const std::string& reason) {
    std::string text = "FATAL ERROR: can't load ";
    text += name ? name : "";
    if (!reason.empty())
        text += ": " + reason;
    FatalExit(text.c_str());
}

bool Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// The whole file from its start.
bool ReadWhole(CFile& file, std::vector<BYTE>* bytes, std::string* error) {
    const DWORD length = file.GetLength();
    bytes->assign(length, BYTE{0});
    file.SeekToBegin();
    if (length && file.Read(bytes->data(), length) != length)
        return Fail(error, "the file is shorter than its length");
    return true;
}

// Opens a game file by name, or ends the program.
void OpenOrDie(CResFile& file, const char* name) {
    if (!file.Open(name, CFile::modeRead))
        CantLoad(name, "");
}

// --- BMP files

struct BmpLayout {
    LONG width = 0;
    LONG height = 0; // rows, whatever their order
    bool topDown = false;
    size_t rowBytes = 0;
    size_t pixels = 0;  // offset of the first stored row
    size_t palette = 0; // offset of the colour table
    DWORD colours = 0;  // entries of the colour table
    size_t end = 0;     // offset after the last row
};

bool ParseBmp(const std::vector<BYTE>& f, WORD bits, BmpLayout* b, std::string* error) {
    if (f.size() < kFileHeader + kInfoHeader || f[0] != 'B' || f[1] != 'M')
        return Fail(error, "not a BMP file");
    const BYTE* info = f.data() + kFileHeader;
    const DWORD infoSize = GetLE32(info);
    if (infoSize < kInfoHeader || infoSize > f.size() - kFileHeader)
        return Fail(error, "bad information header size " + std::to_string(infoSize));
    const LONG width = LONG(GetLE32(info + 4));
    const LONG height = LONG(GetLE32(info + 8));
    const WORD bitCount = GetLE16(info + 14);
    const DWORD compression = GetLE32(info + 16);
    if (bitCount != bits)
        return Fail(error, std::to_string(bitCount) + " bits a pixel, not " + std::to_string(bits));
    if (compression != 0)
        return Fail(error, "compressed pixels");
    if (width < 0 || width > kMaxBmpSide || height < -kMaxBmpSide || height > kMaxBmpSide)
        return Fail(error, "bad size " + std::to_string(width) + " x " + std::to_string(height));
    b->width = width;
    b->height = height < 0 ? -height : height;
    b->topDown = height < 0;
    b->rowBytes = (size_t(width) * bits / 8 + 3) / 4 * 4;
    b->palette = kFileHeader + infoSize;
    size_t headers = b->palette;
    if (bits == 8) {
        const DWORD used = GetLE32(info + 32);
        if (used > 256)
            return Fail(error, std::to_string(used) + " colours used, more than 256");
        b->colours = used ? used : 256;
        headers += size_t(b->colours) * 4;
        if (headers > f.size())
            return Fail(error, "the colour table passes the end of the file");
    }
    b->pixels = GetLE32(f.data() + 10);
    if (b->pixels < headers)
        return Fail(error, "the pixels start inside the headers");
    if (b->pixels > f.size() || b->rowBytes * size_t(b->height) > f.size() - b->pixels)
        return Fail(error, "the pixels pass the end of the file");
    b->end = b->pixels + b->rowBytes * size_t(b->height);
    return true;
}

// File row of picture row y (0 the top).
const BYTE* BmpRow(const std::vector<BYTE>& f, const BmpLayout& b, LONG y) {
    const LONG stored = b.topDown ? y : b.height - 1 - y;
    return f.data() + b.pixels + size_t(stored) * b.rowBytes;
}

void PutBmpHeaders(BYTE* h, LONG width, LONG height, size_t rowBytes) {
    std::memset(h, 0, kFileHeader + kInfoHeader);
    const DWORD image = DWORD(rowBytes * size_t(height));
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, DWORD(kFileHeader + kInfoHeader) + image);
    PutLE32(h + 10, DWORD(kFileHeader + kInfoHeader));
    BYTE* info = h + kFileHeader;
    PutLE32(info, DWORD(kInfoHeader));
    PutLE32(info + 4, DWORD(width));
    PutLE32(info + 8, DWORD(height));
    PutLE16(info + 12, 1);
    PutLE16(info + 14, 24);
    PutLE32(info + 20, image);
}

LONG Side(LONG n) {
    return std::clamp<LONG>(n, 0, kMaxBmpSide);
}

} // namespace

// --- Pixel conversion

namespace {

// MakePixel of each channel alone, by the channel's byte: a pixel's 16-bit value is the OR of
// its three entries. Made again when the pixel format changes; one set per thread.
struct ChannelTables {
    int shift[3] = {-1, -1, -1};
    int width[3] = {-1, -1, -1};
    WORD red[256] = {};
    WORD green[256] = {};
    WORD blue[256] = {};
};

const ChannelTables& ChannelTablesOf(const CPixelFormat& pf) {
    thread_local ChannelTables t;
    if (std::equal(pf.shift, pf.shift + 3, t.shift) && std::equal(pf.width, pf.width + 3, t.width))
        return t;
    for (int v = 0; v < 256; ++v) {
        t.red[v] = pf.MakePixel(v, 0, 0);
        t.green[v] = pf.MakePixel(0, v, 0);
        t.blue[v] = pf.MakePixel(0, 0, v);
    }
    std::copy(pf.shift, pf.shift + 3, t.shift);
    std::copy(pf.width, pf.width + 3, t.width);
    return t;
}

void ConvertPlain(const BYTE* src, WORD* dst, size_t count) {
    const ChannelTables& t = ChannelTablesOf(PixelFormat);
    for (size_t i = 0; i < count; ++i, src += 3)
        dst[i] = WORD(t.red[src[2]] | t.green[src[1]] | t.blue[src[0]]);
}

#if defined(__x86_64__)
// Eight pixels a step: two 16-byte loads 12 bytes apart put four pixels in each half, spread to
// 32-bit lanes (blue, green, red, 0), shifted per channel as MakePixel does, cut to 16 bits and
// packed. Each load reads 4 bytes past its pixels: the last pixels go the plain way.
__attribute__((target("avx2"))) size_t ConvertAvx2(const BYTE* src, WORD* dst, size_t count) {
    const CPixelFormat& pf = PixelFormat;
    auto count128 = [](int n) { return _mm_cvtsi32_si128(n); };
    const __m128i rightR = count128(8 - pf.width[0]), leftR = count128(pf.shift[0]);
    const __m128i rightG = count128(8 - pf.width[1]), leftG = count128(pf.shift[1]);
    const __m128i rightB = count128(8 - pf.width[2]), leftB = count128(pf.shift[2]);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                            1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i word = _mm256_set1_epi32(0xFFFF);
    size_t i = 0;
    // Each step reads 28 bytes from pixel i on.
    for (; i + 10 <= count; i += 8) {
        const BYTE* p = src + 3 * i;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
        const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
        const __m256i b = _mm256_and_si256(v, byte);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
        const __m256i r = _mm256_srli_epi32(v, 16);
        __m256i out = _mm256_sll_epi32(_mm256_srl_epi32(r, rightR), leftR);
        out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_srl_epi32(g, rightG), leftG));
        out = _mm256_or_si256(out, _mm256_sll_epi32(_mm256_srl_epi32(b, rightB), leftB));
        out = _mm256_and_si256(out, word);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

bool UseAvx2Conversion() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !SafeVideo;
}
#endif

} // namespace

void ConvertPixels24To16(const BYTE* src, WORD* dst, size_t count) {
    size_t done = 0;
#if defined(__x86_64__)
    // The channels' shifts must be counts the wide code can take.
    const CPixelFormat& pf = PixelFormat;
    bool shiftsFit = true;
    for (int c = 0; c < 3; ++c)
        shiftsFit = shiftsFit && pf.width[c] >= 0 && pf.width[c] <= 8 && pf.shift[c] >= 0 &&
                    pf.shift[c] < 32;
    if (shiftsFit && UseAvx2Conversion())
        done = ConvertAvx2(src, dst, count);
#endif
    ConvertPlain(src + 3 * done, dst + done, count - done);
}

void ConvertPixels16To24(const WORD* src, BYTE* dst, size_t count) {
    for (size_t i = 0; i < count; ++i, dst += 3) {
        int r, g, b;
        PixelFormat.SplitPixel(src[i], &r, &g, &b);
        dst[0] = BYTE(b);
        dst[1] = BYTE(g);
        dst[2] = BYTE(r);
    }
}

// --- CGamePalette

void CGamePalette::Build(const BYTE* source, LONG levels, LONG mode, BOOL tint) {
    if (levels < 0)
        levels = 0;
    if (mode == Opacity)
        levels = std::max<LONG>(levels, 16);
    m_levels = levels;
    m_table.assign(size_t(levels) * 256, WORD{0});
    if (levels == 0)
        return;

    static const BYTE kBlack[SourcePaletteBytes] = {};
    const BYTE* src = source ? source : kBlack;
    const int t[3] = {tint ? LightTint.red : 0, tint ? LightTint.green : 0,
                      tint ? LightTint.blue : 0};
    auto pixel = [](LONGLONG r, LONGLONG g, LONGLONG b) {
        return PixelFormat.MakePixel(int(std::clamp<LONGLONG>(r, 0, 255)),
                                     int(std::clamp<LONGLONG>(g, 0, 255)),
                                     int(std::clamp<LONGLONG>(b, 0, 255)));
    };

    for (int e = 0; e < 256; ++e) {
        const BYTE* entry = src + 4 * e;
        // Red, green, blue of the entry, with and without the tint.
        const LONGLONG c[3] = {entry[2], entry[1], entry[0]};
        const LONGLONG ct[3] = {c[0] + t[0], c[1] + t[1], c[2] + t[2]};
        switch (mode) {
        case Mask:
            m_table[e] = e == 0 ? 0 : 0xFFFF;
            break;
        case Plain:
            m_table[e] = pixel(ct[0], ct[1], ct[2]);
            break;
        case Bright:
        case Dark:
        case Greyscale:
            for (LONG i = 0; i < levels; ++i) {
                const LONGLONG n = levels - i;
                WORD p;
                if (mode == Bright) {
                    p = pixel(ct[0] * 2 * n / levels, ct[1] * 2 * n / levels,
                              ct[2] * 2 * n / levels);
                } else if (mode == Dark) {
                    p = pixel(ct[0] * n / 32, ct[1] * n / 32, ct[2] * n / 32);
                } else {
                    const LONGLONG grey = (c[0] + c[1] + c[2]) * n * 2 / 3 / levels;
                    p = pixel(grey, grey, grey);
                }
                m_table[size_t(i) * 256 + e] = p;
            }
            break;
        case Opacity:
            for (LONG i = 0; i < 16; ++i) {
                const LONGLONG n = i + 1;
                const LONGLONG d = LowMemoryMode ? 18 : 16;
                m_table[size_t(i) * 256 + e] = pixel(c[0] * n / d, c[1] * n / d, c[2] * n / d);
            }
            break;
        default:
            break;
        }
    }
}

void CGamePalette::Free() {
    m_levels = 0;
    m_table.clear();
    m_table.shrink_to_fit();
}

const WORD* CGamePalette::Row(LONG level) const {
    if (level < 0 || level >= m_levels || m_table.empty())
        return nullptr;
    return m_table.data() + size_t(level) * 256;
}

// --- CGameBitmap

void CGameBitmap::Draw(LONG, LONG, LONG, LONG, const CGamePalette*, BOOL) const {}
void CGameBitmap::DrawOwn(LONG, LONG, LONG, LONG, BOOL) const {}
void CGameBitmap::DrawShadow(LONG, LONG, LONG, LONG, BOOL) const {}

LONG CGameBitmap::GetWidth(LONG frame) const {
    const BYTE* f = Frame(frame);
    return f ? LONG(GetLE32(f)) : 0;
}

LONG CGameBitmap::GetHeight(LONG frame) const {
    const BYTE* f = Frame(frame);
    return f ? LONG(GetLE32(f + 4)) : 0;
}

void CGameBitmap::BuildPalette(LONG levels, LONG mode, BOOL tint) {
    m_palette.Free();
    m_palette.Build(SourcePalette(), levels, mode, tint);
}

const BYTE* CGameBitmap::SourcePalette() const {
    return m_sourcePalette ? m_sourcePalette->data() : nullptr;
}

const BYTE* CGameBitmap::Frame(LONG frame) const {
    if (frame < 0 || size_t(frame) >= m_frames.size())
        return nullptr;
    return m_data.data() + m_frames[size_t(frame)];
}

const BYTE* CGameBitmap::FramePixels(LONG frame) const {
    const BYTE* f = Frame(frame);
    return f ? f + kFrameHeader : nullptr;
}

BOOL CGameBitmap::ReadSpriteSet(CFile& file, SpriteCoding coding, std::string* error) {
    std::vector<BYTE> bytes;
    if (!ReadWhole(file, &bytes, error))
        return FALSE;
    if (bytes.size() < 4)
        return Fail(error, "the file has no frame count");
    if (bytes.size() > 0x7FFFFFFF)
        return Fail(error, "the file is too large");
    const DWORD countWord = GetLE32(bytes.data() + bytes.size() - 4);
    const bool withPalette = coding != SpriteCoding::Nibble4 && (countWord & kPaletteFlag);
    const DWORD count = coding == SpriteCoding::Nibble4 ? countWord : countWord & ~kPaletteFlag;

    std::shared_ptr<std::vector<BYTE>> palette;
    if (withPalette) {
        if (bytes.size() < SourcePaletteBytes + 4)
            return Fail(error, "the file is too short for its palette");
        palette =
            std::make_shared<std::vector<BYTE>>(bytes.begin(), bytes.begin() + SourcePaletteBytes);
        bytes.erase(bytes.begin(), bytes.begin() + SourcePaletteBytes);
    }

    // The frames fill the block up to the count word exactly.
    const size_t end = bytes.size() - 4;
    if (count > end / kFrameHeader)
        return Fail(error, std::to_string(count) + " frames can't fit in the file");
    std::vector<DWORD> frames;
    frames.reserve(count);
    size_t pos = 0;
    for (DWORD i = 0; i < count; ++i) {
        const std::string frame = "frame " + std::to_string(i);
        if (end - pos < kFrameHeader)
            return Fail(error, frame + " passes the end of the frames");
        const DWORD width = GetLE32(&bytes[pos]);
        const DWORD height = GetLE32(&bytes[pos + 4]);
        const DWORD size = GetLE32(&bytes[pos + 8]);
        if (size > end - pos - kFrameHeader)
            return Fail(error, frame + " passes the end of the frames");
        std::string why;
        if (!CheckSpriteFrame(coding, &bytes[pos + kFrameHeader], size, width, height, &why))
            return Fail(error, frame + ": " + why);
        frames.push_back(DWORD(pos));
        pos += kFrameHeader + size;
    }
    if (pos != end)
        return Fail(error,
                    std::to_string(end - pos) + " bytes between the last frame and the count");

    m_frameCount = LONG(count);
    m_dataSize = LONG(bytes.size());
    m_frames = std::move(frames);
    m_data = std::move(bytes);
    m_sourcePalette = std::move(palette);
    return TRUE;
}

void CGameBitmap::LoadSpriteSet(const char* name, SpriteCoding coding) {
    CResFile file;
    OpenOrDie(file, name);
    std::string error;
    if (!ReadSpriteSet(file, coding, &error))
        CantLoad(name, error);
}

// --- CSprite16

std::string CSprite16::DumpText() const {
    return "Spirtes(16 colors) Amount:" + std::to_string(m_frameCount) +
           " Size:" + std::to_string(m_dataSize);
}

void CSprite16::DrawColoured(LONG x, LONG y, LONG frame, const WORD* colours) const {
    if (const BYTE* f = Frame(frame))
        DrawRleSprite16(x, y, LONG(GetLE32(f)), LONG(GetLE32(f + 4)), f + kFrameHeader, colours);
}

// --- CSprite256

std::string CSprite256::DumpText() const {
    return "Spirtes(256 colors) Amount:" + std::to_string(m_frameCount) +
           " Size:" + std::to_string(m_dataSize);
}

void CSprite256::Draw(LONG x, LONG y, LONG frame, LONG level, const CGamePalette* palette,
                      BOOL mirror) const {
    const BYTE* f = Frame(frame);
    const WORD* table = palette ? palette->Row(level) : nullptr;
    if (!f || !table)
        return;
    const LONG w = LONG(GetLE32(f)), h = LONG(GetLE32(f + 4));
    if (const ColouredFrame* coloured = m_coloured.Find(frame, w, h, f + kFrameHeader, table))
        DrawColouredFrame(x, y, *coloured, mirror);
    else if (mirror)
        DrawRleSpriteMirrored(x, y, w, h, f + kFrameHeader, table);
    else
        DrawRleSprite(x, y, w, h, f + kFrameHeader, table);
}

void CSprite256::DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const {
    CSprite256::Draw(x, y, frame, level, &m_palette, mirror);
}

void CSprite256::DrawShadow(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const {
    const BYTE* f = Frame(frame);
    if (!f)
        return;
    const LONG w = LONG(GetLE32(f)), h = LONG(GetLE32(f + 4));
    const BYTE* data = f + kFrameHeader;
    if (const FrameSpans* spans = m_spans.Find(frame, w, h, data))
        return DrawShadowSpans(x, y, *spans, level, mirror);
    if (LowMemoryMode) {
        if (mirror)
            DrawRleShadowMirroredLowMemory(x, y, w, h, data, level);
        else
            DrawRleShadowLowMemory(x, y, w, h, data, level);
    } else {
        if (mirror)
            DrawRleShadowMirrored(x, y, w, h, data, level);
        else
            DrawRleShadow(x, y, w, h, data, level);
    }
}

void CSprite256::DrawTranslucent(LONG x, LONG y, LONG frame, LONG level,
                                 const CGamePalette* palette, BOOL mirror) const {
    const BYTE* f = Frame(frame);
    const WORD* table = palette ? palette->Row(level) : nullptr;
    if (!f || !table)
        return;
    const LONG w = LONG(GetLE32(f)), h = LONG(GetLE32(f + 4));
    if (const ColouredFrame* coloured = m_coloured.Find(frame, w, h, f + kFrameHeader, table))
        DrawColouredFrameTranslucent(x, y, *coloured, mirror);
    else if (mirror)
        DrawRleTranslucentMirrored(x, y, w, h, f + kFrameHeader, table);
    else
        DrawRleTranslucent(x, y, w, h, f + kFrameHeader, table);
}

void CSprite256::DrawOwnTranslucent(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const {
    CSprite256::DrawTranslucent(x, y, frame, level, &m_palette, mirror);
}

void CSprite256::DrawShadowSkewed(LONG x, LONG y, LONG frame, LONG level, LONG skew,
                                  BOOL mirror) const {
    const BYTE* f = Frame(frame);
    if (!f)
        return;
    const LONG w = LONG(GetLE32(f)), h = LONG(GetLE32(f + 4));
    const BYTE* data = f + kFrameHeader;
    if (const FrameSpans* spans = m_spans.Find(frame, w, h, data))
        return DrawShadowSpansSkewed(x, y, *spans, level, skew, mirror);
    if (LowMemoryMode) {
        if (mirror)
            DrawRleShadowSkewedMirroredLowMemory(x, y, w, h, data, level, skew);
        else
            DrawRleShadowSkewedLowMemory(x, y, w, h, data, level, skew);
    } else {
        if (mirror)
            DrawRleShadowSkewedMirrored(x, y, w, h, data, level, skew);
        else
            DrawRleShadowSkewed(x, y, w, h, data, level, skew);
    }
}

void CSprite256::DrawMask(LONG x, LONG y, LONG frame, BYTE value) const {
    if (const BYTE* f = Frame(frame))
        DrawRleSilhouette(x, y, LONG(GetLE32(f)), LONG(GetLE32(f + 4)), f + kFrameHeader, value);
}

// --- CA16

void CA16::DrawOwn(LONG x, LONG y, LONG frame, LONG, BOOL mirror) const {
    DrawOwnTable(x, y, frame, nullptr, mirror);
}

void CA16::DrawOwnTable(LONG x, LONG y, LONG frame, const WORD* table, BOOL mirror) const {
    if (!table && m_palette.Levels() >= 16)
        table = m_palette.Table();
    const BYTE* f = Frame(frame);
    if (!f || !table)
        return;
    const LONG w = LONG(GetLE32(f)), h = LONG(GetLE32(f + 4));
    if (mirror)
        DrawRleWordSpriteMirrored(x, y, w, h, f + kFrameHeader, table);
    else
        DrawRleWordSprite(x, y, w, h, f + kFrameHeader, table);
}

RECT CA16::DrawnBounds(LONG frame) const {
    RECT out{0, 0, 0, 0};
    const BYTE* f = Frame(frame);
    if (!f)
        return out;
    const LONG width = LONG(GetLE32(f)), height = LONG(GetLE32(f + 4));
    if (width <= 0 || height <= 0)
        return out;
    // The walk of the 16-bit control words, as the blitters decode them: 0x4000 skips rows,
    // 0x8000 skips columns, anything else is a run of that many pixels.
    const BYTE* p = f + kFrameHeader;
    LONG col = 0, row = 0;
    bool any = false;
    for (;;) {
        WORD w;
        std::memcpy(&w, p, 2);
        p += 2;
        const LONG n = LONG(w & 0x3FFF);
        if (w & 0x4000) {
            row += n;
            if (row >= height)
                break;
        } else if (w & 0x8000) {
            col += n;
        } else {
            if (n > 0) {
                const LONG right = std::min(col + n, width);
                if (!any) {
                    out = {col, row, right, row + 1};
                    any = true;
                } else {
                    out.left = std::min(out.left, col);
                    out.right = std::max(out.right, right);
                    out.bottom = row + 1;
                }
            }
            p += 2 * size_t(n);
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (++row >= height)
                break;
        }
    }
    return out;
}

// --- CBmp64k

CBmp64k::CBmp64k(const char* name) {
    CResFile file;
    OpenOrDie(file, name);
    std::string error;
    std::unique_ptr<CBmp64k> read = Read(file, &error);
    if (!read)
        CantLoad(name, error);
    m_width = read->m_width;
    m_height = read->m_height;
    m_pixels = std::move(read->m_pixels);
    m_frameCount = read->m_frameCount;
    m_dataSize = read->m_dataSize;
}

CBmp64k::CBmp64k(LONG width, LONG height) {
    SetSize(width, height);
}

void CBmp64k::SetSize(LONG width, LONG height) {
    m_width = Side(width);
    m_height = Side(height);
    m_pixels.assign(size_t(m_width) * size_t(m_height), WORD{0});
    m_frameCount = 1;
    m_dataSize = LONG(8 + 2 * m_pixels.size());
}

std::unique_ptr<CBmp64k> CBmp64k::Read(CFile& file, std::string* error) {
    std::vector<BYTE> bytes;
    BmpLayout b;
    if (!ReadWhole(file, &bytes, error) || !ParseBmp(bytes, 24, &b, error))
        return nullptr;
    std::unique_ptr<CBmp64k> bmp(new CBmp64k());
    bmp->SetSize(b.width, b.height);
    // Stored bottom row first, like the file.
    for (LONG y = 0; y < b.height; ++y)
        ConvertPixels24To16(BmpRow(bytes, b, y),
                            bmp->m_pixels.data() + size_t(b.height - 1 - y) * size_t(b.width),
                            size_t(b.width));
    return bmp;
}

BOOL CBmp64k::LoadBmp(const char* name, CBmp256* plane, std::string* error) {
    CResFile file;
    OpenOrDie(file, name);
    return LoadBmp(file, plane, error);
}

BOOL CBmp64k::LoadBmp(CFile& file, CBmp256* plane, std::string* error) {
    std::vector<BYTE> bytes;
    BmpLayout b;
    if (!ReadWhole(file, &bytes, error) || !ParseBmp(bytes, 24, &b, error))
        return FALSE;
    if (b.width != m_width || b.height != m_height)
        return Fail(error, "the file is " + std::to_string(b.width) + " x " +
                               std::to_string(b.height) + ", the picture " +
                               std::to_string(m_width) + " x " + std::to_string(m_height));
    const size_t planeBytes = size_t(m_width) * size_t(m_height);
    if (plane) {
        if (plane->GetWidth(0) != m_width || plane->GetHeight(0) != m_height)
            return Fail(error, "the plane is not of the picture's size");
        if (bytes.size() - b.end < planeBytes)
            return Fail(error, "the plane passes the end of the file");
    }
    for (LONG y = 0; y < b.height; ++y)
        ConvertPixels24To16(BmpRow(bytes, b, y),
                            m_pixels.data() + size_t(b.height - 1 - y) * size_t(b.width),
                            size_t(b.width));
    if (plane && planeBytes)
        std::memcpy(plane->Pixels(), bytes.data() + b.end, planeBytes);
    return TRUE;
}

BOOL CBmp64k::SaveBmp(const char* name, const CBmp256* plane) const {
    if (plane && (plane->GetWidth(0) != m_width || plane->GetHeight(0) != m_height))
        return FALSE;
    CFile file(name, CFile::modeCreate | CFile::modeWrite);
    SaveBmp(file, plane);
    file.Close();
    return TRUE;
}

void CBmp64k::SaveBmp(CFile& file, const CBmp256* plane) const {
    const size_t rowBytes = (size_t(m_width) * 3 + 3) / 4 * 4;
    std::vector<BYTE> out(kFileHeader + kInfoHeader + rowBytes * size_t(m_height), BYTE{0});
    PutBmpHeaders(out.data(), m_width, m_height, rowBytes);
    BYTE* rows = out.data() + kFileHeader + kInfoHeader;
    // Rows as stored: bottom row first.
    for (LONG r = 0; r < m_height; ++r)
        ConvertPixels16To24(m_pixels.data() + size_t(r) * size_t(m_width),
                            rows + size_t(r) * rowBytes, size_t(m_width));
    file.Write(out.data(), UINT(out.size()));
    if (plane && plane->GetWidth(0) == m_width && plane->GetHeight(0) == m_height &&
        m_width * m_height > 0)
        file.Write(plane->Pixels(), UINT(size_t(m_width) * size_t(m_height)));
}

void CBmp64k::DrawOwn(LONG x, LONG y, LONG, LONG, BOOL) const {
    DrawRect(x, y, 0, 0, m_width, m_height);
}

void CBmp64k::DrawRect(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const {
    BlitBitmap16(x, y, sx0, sy0, sx1, sy1, m_pixels.data(), m_width, m_height);
}

void CBmp64k::DrawRectTransparent(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const {
    BlitBitmap16Transparent(x, y, sx0, sy0, sx1, sy1, m_pixels.data(), m_width, m_height);
}

void CBmp64k::DrawRectAdditive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const {
    BlitBitmap16Additive(x, y, sx0, sy0, sx1, sy1, m_pixels.data(), m_width, m_height);
}

void CBmp64k::SelectAsTarget() {
    SurfaceDesc.lpSurface = m_pixels.data();
    SurfaceDesc.dwWidth = DWORD(m_width);
    SurfaceDesc.dwHeight = DWORD(m_height);
    SurfaceDesc.lPitch = 2 * m_width;
}

void CBmp64k::FlipVertical() {
    const size_t w = size_t(m_width);
    for (LONG i = 0; i < m_height / 2; ++i)
        std::swap_ranges(m_pixels.begin() + ptrdiff_t(size_t(i) * w),
                         m_pixels.begin() + ptrdiff_t(size_t(i + 1) * w),
                         m_pixels.begin() + ptrdiff_t(size_t(m_height - 1 - i) * w));
}

// --- CBmp256

CBmp256::CBmp256(const char* name) {
    CResFile file;
    OpenOrDie(file, name);
    std::string error;
    std::unique_ptr<CBmp256> read = Read(file, &error);
    if (!read)
        CantLoad(name, error);
    m_width = read->m_width;
    m_height = read->m_height;
    m_pixels = std::move(read->m_pixels);
    m_frameCount = read->m_frameCount;
    m_dataSize = read->m_dataSize;
    m_sourcePalette = std::move(read->m_sourcePalette);
}

CBmp256::CBmp256(LONG width, LONG height) {
    SetSize(width, height);
}

void CBmp256::SetSize(LONG width, LONG height) {
    m_width = Side(width);
    m_height = Side(height);
    m_pixels.assign(size_t(m_width) * size_t(m_height), BYTE{0});
    m_frameCount = 1;
    m_dataSize = LONG(8 + m_pixels.size());
}

std::unique_ptr<CBmp256> CBmp256::Read(CFile& file, std::string* error) {
    std::vector<BYTE> bytes;
    BmpLayout b;
    if (!ReadWhole(file, &bytes, error) || !ParseBmp(bytes, 8, &b, error))
        return nullptr;
    std::unique_ptr<CBmp256> bmp(new CBmp256());
    bmp->SetSize(b.width, b.height);
    // The data block also carries the source palette.
    bmp->m_dataSize += LONG(SourcePaletteBytes);
    auto palette = std::make_shared<std::vector<BYTE>>(SourcePaletteBytes, BYTE{0});
    std::memcpy(palette->data(), bytes.data() + b.palette, size_t(b.colours) * 4);
    bmp->m_sourcePalette = std::move(palette);
    // Kept top row first.
    for (LONG y = 0; y < b.height && b.width > 0; ++y)
        std::memcpy(bmp->m_pixels.data() + size_t(y) * size_t(b.width), BmpRow(bytes, b, y),
                    size_t(b.width));
    return bmp;
}

void CBmp256::DrawOwn(LONG x, LONG y, LONG, LONG level, BOOL) const {
    DrawRect(x, y, 0, 0, m_width, m_height, level);
}

void CBmp256::DrawRect(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, LONG level) const {
    if (const WORD* table = m_palette.Row(level))
        BlitBitmap8(x, y, sx0, sy0, sx1, sy1, m_pixels.data(), m_width, m_height, table);
}

void CBmp256::DrawRectAdditive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1,
                               LONG level) const {
    if (const WORD* table = m_palette.Row(level))
        BlitBitmap8Additive(x, y, sx0, sy0, sx1, sy1, m_pixels.data(), m_width, m_height, table);
}

void CBmp256::SelectAsTarget() {
    SurfaceDesc.lpSurface = m_pixels.data();
    SurfaceDesc.dwWidth = DWORD(m_width);
    SurfaceDesc.dwHeight = DWORD(m_height);
    SurfaceDesc.lPitch = m_width;
}

void CBmp256::FlipVertical() {
    const size_t w = size_t(m_width);
    for (LONG i = 0; i < m_height / 2; ++i)
        std::swap_ranges(m_pixels.begin() + ptrdiff_t(size_t(i) * w),
                         m_pixels.begin() + ptrdiff_t(size_t(i + 1) * w),
                         m_pixels.begin() + ptrdiff_t(size_t(m_height - 1 - i) * w));
}
