// A plain image loaded by file-name extension, with per-pixel colour getters.
#pragma once

#include <array>
#include <cstdio>
#include <vector>

#include "platform/wintypes.h"

class CPixMap {
public:
    enum FileType { typeNone = -1, typePPM = 1, typeBMP = 2, typePCX = 3 };

    CPixMap() = default;
    // Empty, then Load(name).
    explicit CPixMap(const char* name) { Load(name); }

    // Frees the current image and reads the file named; the reader is chosen by a
    // case-sensitive search of the name for ".pcx", else ".ppm", else ".bmp" or ".dib".
    // Throws CDirectXException when the name has none of them, when the file is missing or its
    // contents are not an image this reads; the image is then empty.
    void Load(const char* name);
    // The PPM reader over an open stream ("P6" binary or "P3" text, 8 bits a channel).
    void LoadPPM(std::FILE* stream);
    void Free();

    // By depth: 8 the palette entry, 16 the unscaled fields (low 5, middle 6, high 5 bits),
    // 24 and 32 the first three bytes of the pixel. Outside the image or at another depth the
    // outputs are left alone.
    void GetPixelRGB(DWORD pos, BYTE& c0, BYTE& c1, BYTE& c2) const;
    // Alpha: the fourth byte at 32 bits, 255 otherwise.
    void GetPixelRGBA(DWORD pos, BYTE& c0, BYTE& c1, BYTE& c2, BYTE& alpha) const;
    // c0 | c1 << 8 | c2 << 16 (| alpha << 24).
    DWORD GetPixelRGB(DWORD pos) const;
    DWORD GetPixelRGBA(DWORD pos) const;

    int FileType() const { return m_fileType; }
    int BitsPerPixel() const { return m_bitsPerPixel; }
    const int* ChannelBits() const { return m_channelBits; }
    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    const std::vector<BYTE>& Pixels() const { return m_pixels; }
    const std::vector<std::array<DWORD, 3>>& Palette() const { return m_palette; }

private:
    void LoadBMP(const char* name);

    int m_fileType = typeNone;
    int m_bitsPerPixel = 0;
    int m_channelBits[3] = {0, 0, 0};
    std::vector<std::array<DWORD, 3>> m_palette;
    LONG m_width = 0;
    LONG m_height = 0;
    std::vector<BYTE> m_pixels;
};
