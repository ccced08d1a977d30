// A device-independent bitmap: a BMP file in memory (information header, colour table and
// pixel bits), written as screenshots and read back.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/wintypes.h"

class CDib {
public:
    static constexpr DWORD kInfoHeaderSize = 40;
    static constexpr DWORD kFileHeaderSize = 14;

    CDib() = default;
    // An owned header of that size and depth, no compression; the bits stay null until the
    // owner attaches them.
    CDib(LONG width, LONG height, WORD bitsPerPixel);
    ~CDib() { Free(); }
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // As a bitmap file. 1, or 0 after the message box "write error".
    BOOL Write(CFile& file) const;
    // 1, or 0 with a message box and an empty image.
    BOOL Read(CFile& file);
    // Read without message boxes: the error text instead ("read error 1", "Invalid bitmap file",
    // "Read error 1").
    BOOL ReadChecked(CFile& file, std::string* error);
    // A palette of the colour table's entries, when there is a colour table.
    void CreatePalette();
    // Empties the image; the bits are freed when the object allocated them.
    void Free();

    // The bits are the caller's and must hold ImageSize() bytes.
    void AttachBits(void* bits);

    bool IsEmpty() const { return m_info.empty(); }
    LONG Width() const;
    // Negative for rows stored top row first.
    LONG Height() const;
    WORD BitCount() const;
    DWORD Compression() const;
    DWORD ImageSize() const { return m_imageSize; }
    DWORD ColourCount() const { return m_colourCount; }
    // Header and colour table as they are written.
    const std::vector<BYTE>& Info() const { return m_info; }
    const BYTE* ColourTable() const;
    const BYTE* Bits() const { return m_bits; }
    BYTE* Bits() { return m_bits; }
    const std::vector<PALETTEENTRY>& Palette() const { return m_palette; }

    // Bytes of one row of width pixels at the depth: a multiple of 4.
    static ULONGLONG RowBytes(LONG width, WORD bitsPerPixel);

private:
    void Derive();

    std::vector<BYTE> m_info;
    BYTE* m_bits = nullptr;
    std::vector<BYTE> m_ownBits;
    DWORD m_imageSize = 0;
    DWORD m_colourCount = 0;
    std::vector<PALETTEENTRY> m_palette;
};
