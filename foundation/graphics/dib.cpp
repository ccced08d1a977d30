/*
 * Keeps a bitmap as the raw header and colour table bytes in m_info plus a pointer to the pixel
 * bits, so that Write can put out the same bytes Read took in. The getters decode fields from
 * m_info on demand, while Derive caches the colour count and image size and must run again once
 * the header changes. The bits belong either to m_ownBits, after a read, or to the caller, after
 * AttachBits.
 */
#include "foundation/graphics/dib.h"

#include <cstring>

#include "platform/endian.h"
#include "platform/msgbox.h"

namespace {

// Information header fields (offsets inside the header).
constexpr size_t kSize = 0;
constexpr size_t kWidth = 4;
constexpr size_t kHeight = 8;
constexpr size_t kPlanes = 12;
constexpr size_t kBitCount = 14;
constexpr size_t kCompression = 16;
constexpr size_t kSizeImage = 20;
constexpr size_t kClrUsed = 32;

// Header and colour table larger than this are not a bitmap this game reads.
constexpr DWORD kMaxInfoBytes = 64 * 1024;

const char* const kCaption = "Tarvel";

bool ValidDepth(WORD bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

// Bits are rounded up to whole 32-bit words. A row of 5 pixels at 24 bits is 120 bits, (120 + 31)
// / 32 = 4 words, so 16 bytes; a negative width counts as 0.
ULONGLONG CDib::RowBytes(LONG width, WORD bitsPerPixel) {
    const ULONGLONG bits = ULONGLONG(width < 0 ? 0 : width) * bitsPerPixel;
    return (bits + 31) / 32 * 4;
}

CDib::CDib(LONG width, LONG height, WORD bitsPerPixel) {
    m_info.assign(kInfoHeaderSize, BYTE{0});
    PutLE32(&m_info[kSize], kInfoHeaderSize);
    PutLE32(&m_info[kWidth], DWORD(width));
    PutLE32(&m_info[kHeight], DWORD(height));
    PutLE16(&m_info[kPlanes], 1);
    PutLE16(&m_info[kBitCount], bitsPerPixel);
    // Derive supplies the colour count that the next line sizes the table with: at 8 bits 256
    // entries, so m_info grows from 40 to 1064 bytes, all colours black.
    Derive();
    m_info.resize(kInfoHeaderSize + 4 * size_t(m_colourCount), BYTE{0});
}

void CDib::Derive() {
    const DWORD used = GetLE32(&m_info[kClrUsed]);
    const WORD bits = BitCount();
    // A count stored in the header wins over the depth's default; depths above 8 bits have no
    // table unless the header asks for one.
    if (used)
        m_colourCount = used;
    else
        m_colourCount = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const DWORD sizeImage = GetLE32(&m_info[kSizeImage]);
    if (sizeImage) {
        m_imageSize = sizeImage;
    } else {
        const LONG h = Height();
        // The height is widened before it is negated, because the lowest LONG has no positive
        // counterpart in 32 bits.
        const ULONGLONG rows = h < 0 ? ULONGLONG(-LONGLONG(h)) : ULONGLONG(h);
        const ULONGLONG size = RowBytes(Width(), bits) * rows;
        m_imageSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : DWORD(size);
    }
}

LONG CDib::Width() const {
    return m_info.empty() ? 0 : LONG(GetLE32(&m_info[kWidth]));
}

LONG CDib::Height() const {
    return m_info.empty() ? 0 : LONG(GetLE32(&m_info[kHeight]));
}

WORD CDib::BitCount() const {
    return m_info.empty() ? 0 : GetLE16(&m_info[kBitCount]);
}

DWORD CDib::Compression() const {
    return m_info.empty() ? 0 : GetLE32(&m_info[kCompression]);
}

const BYTE* CDib::ColourTable() const {
    if (m_info.empty())
        return nullptr;
    return m_info.data() + GetLE32(&m_info[kSize]);
}

void CDib::AttachBits(void* bits) {
    m_ownBits.clear();
    m_bits = static_cast<BYTE*>(bits);
}

void CDib::Free() {
    m_info.clear();
    m_ownBits.clear();
    m_ownBits.shrink_to_fit();
    m_bits = nullptr;
    m_imageSize = 0;
    m_colourCount = 0;
    m_palette.clear();
}

BOOL CDib::Write(CFile& file) const {
    try {
        // Thrown into this function's own catch, so an image without header or bits ends in the
        // same message box as a failed disk write.
        if (m_info.empty() || (m_imageSize && !m_bits))
            throw CFileException(CFileException::generic);
        BYTE header[kFileHeaderSize] = {'B', 'M'};
        // With 24 bits and no colour table the bits start at 14 + 40 = 54.
        const DWORD offset = kFileHeaderSize + DWORD(m_info.size());
        PutLE32(header + 2, offset + m_imageSize);
        PutLE32(header + 10, offset);
        file.Write(header, sizeof header);
        file.Write(m_info.data(), UINT(m_info.size()));
        if (m_imageSize)
            file.Write(m_bits, m_imageSize);
    } catch (const CFileException&) {
        MessageBox(nullptr, "write error", kCaption, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

BOOL CDib::Read(CFile& file) {
    std::string error;
    if (ReadChecked(file, &error))
        return TRUE;
    MessageBox(nullptr, error.c_str(), kCaption, MB_OK | MB_ICONERROR);
    return FALSE;
}

BOOL CDib::ReadChecked(CFile& file, std::string* error) {
    Free();
    auto fail = [&](const char* text) {
        Free();
        if (error)
            *error = text;
        return FALSE;
    };
    try {
        BYTE header[kFileHeaderSize];
        if (file.Read(header, sizeof header) != sizeof header)
            return fail("read error 1");
        if (header[0] != 'B' || header[1] != 'M')
            return fail("Invalid bitmap file");
        const DWORD offset = GetLE32(header + 10);
        const ULONGLONG length = file.GetLength();
        // Measured from the current position rather than from 0, so a bitmap may sit inside a
        // larger file.
        const ULONGLONG start = file.GetPosition();
        // The header and colour table lie between the file header and the bits.
        if (offset < kFileHeaderSize + kInfoHeaderSize || offset - kFileHeaderSize > kMaxInfoBytes)
            return fail("Invalid bitmap file");
        const DWORD infoBytes = offset - kFileHeaderSize;
        if (start + infoBytes > length)
            return fail("Read error 1");
        m_info.resize(infoBytes);
        if (file.Read(m_info.data(), infoBytes) != infoBytes)
            return fail("Read error 1");

        const DWORD headerSize = GetLE32(&m_info[kSize]);
        const LONG width = Width();
        const LONG height = Height();
        const WORD bits = BitCount();
        // These checks come before the colour table and row arithmetic below, which rely on a
        // header size within infoBytes and on a height that can be negated.
        if (headerSize < kInfoHeaderSize || headerSize > infoBytes || width <= 0 || height == 0 ||
            height == LONG(0x80000000u) || !ValidDepth(bits))
            return fail("Invalid bitmap file");
        Derive();
        // The colour table must lie inside what was read.
        if (ULONGLONG(m_colourCount) * 4 > infoBytes - headerSize)
            return fail("Invalid bitmap file");
        const ULONGLONG rows = height < 0 ? ULONGLONG(-LONGLONG(height)) : ULONGLONG(height);
        const ULONGLONG needed = RowBytes(width, bits) * rows;
        // Compression 3 stores channel masks with plain pixels, so at 16 bits or more it still
        // obeys the row size rule.
        const bool compressed = Compression() != 0 && !(Compression() == 3 && bits >= 16);
        if (GetLE32(&m_info[kSizeImage]) == 0 && (compressed || needed > 0xFFFFFFFFull))
            return fail("Invalid bitmap file");
        // Uncompressed bits must cover every row.
        if (!compressed && m_imageSize < needed)
            return fail("Invalid bitmap file");
        if (start + infoBytes + m_imageSize > length)
            return fail("Read error 1");
        // Allocated only after the length check, so a false size in the header can't ask for
        // memory the file could not fill.
        m_ownBits.resize(m_imageSize);
        m_bits = m_ownBits.data();
        if (m_imageSize && file.Read(m_bits, m_imageSize) != m_imageSize)
            return fail("Read error 1");
    } catch (const CFileException&) {
        return fail("Read error 1");
    }
    CreatePalette();
    return TRUE;
}

void CDib::CreatePalette() {
    m_palette.clear();
    if (m_colourCount == 0 || m_info.empty())
        return;
    const BYTE* table = ColourTable();
    m_palette.resize(m_colourCount);
    // File entries are blue, green, red, reserved; PALETTEENTRY wants red first, hence the swapped
    // indexes.
    for (DWORD i = 0; i < m_colourCount; ++i)
        m_palette[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
}
