// The game's pictures: sprite sets (.16, .256, .16a files of run-length encoded frames) and
// plain bitmaps (24-bit and 8-bit BMP files), with the palette class that turns a 256-colour
// source palette into rows of ready 16-bit pixels. Drawing goes through the blitters of
// foundation/graphics/blit.h into the current drawing target. Main thread only.
//
// Sprite-set files, little-endian: [256 x (blue, green, red, 0) source palette, only in .256
// and .16a with bit 31 of the count set] then the frames, each u32 width, u32 height, u32 size
// and size bytes of encoded pixels, then the u32 count word (bits 0-30 the frame count in .256
// and .16a; the whole word in .16).
//
// Loading checks a file completely: the frame walk stays inside the file and ends at the count
// word, every frame decodes inside its bytes and its size. A missing file, or one that fails
// the checks, ends the program through FatalExit with "FATAL ERROR: can't load " and the name
// (and, for a bad file, the reason); the Read functions report the reason instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/colouredframes.h"
#include "foundation/graphics/spriteframe.h"
#include "platform/file.h"
#include "platform/wintypes.h"

// Bytes of a source palette: 256 entries of blue, green, red, reserved.
inline constexpr size_t SourcePaletteBytes = 1024;

// Rows of 256 16-bit pixels; row L is the colour table of level L.
class CGamePalette {
public:
    // Build modes; see Build.
    enum Mode : LONG {
        Mask = 0,      // row 0: entry 0 black (pixel 0), all others 0xFFFF
        Plain = 1,     // row 0: c + tint
        Bright = 2,    // row i: (c + tint) * 2n / levels, n = levels - i
        Dark = 3,      // row i: (c + tint) * n / 32
        Opacity = 4,   // 16 rows, row i: c * (i + 1) / 16 (/ 18 in LowMemoryMode), no tint
        Greyscale = 5, // row i: ((b + g + r) * n * 2 / 3) / levels on all channels, no tint
    };

    // Fills levels rows from a source palette (null: every colour black). With tint the
    // global LightTint is added to the channels (modes 1 to 3). Channel values are clamped to
    // 0..255 and made into pixels with PixelFormat; rows a mode doesn't write are black.
    // Mode 4 always makes at least 16 rows.
    void Build(const BYTE* source, LONG levels, LONG mode, BOOL tint);
    void Free();

    LONG Levels() const { return m_levels; }
    // Row level, or null when there is no such row.
    const WORD* Row(LONG level) const;
    // All rows, or null before Build.
    const WORD* Table() const { return m_table.empty() ? nullptr : m_table.data(); }
    std::string DumpText() const { return "CGamePalette"; }

private:
    LONG m_levels = 0;
    std::vector<WORD> m_table;
};

class CGameBitmap {
public:
    CGameBitmap() = default;
    virtual ~CGameBitmap() = default;
    CGameBitmap& operator=(const CGameBitmap&) = delete;

    // The memory report.
    virtual std::string DumpText() const { return "CGameBitmap"; }
    // A frame through row level of another palette.
    virtual void Draw(LONG x, LONG y, LONG frame, LONG level, const CGamePalette* palette,
                      BOOL mirror) const;
    // A frame (a plain bitmap: the whole picture) through row level of the own palette.
    virtual void DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const;
    // Darkens the target under the frame's opaque pixels through shade row level.
    virtual void DrawShadow(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const;
    // 0 for a frame the set doesn't have.
    virtual LONG GetWidth(LONG frame) const;
    virtual LONG GetHeight(LONG frame) const;
    // Makes a plain bitmap the drawing target (pitch BytesPerPixel x width, top row first);
    // sprite sets can't be drawn into and leave the target alone.
    virtual void SelectAsTarget() {}
    // Reverses the row order in place (plain bitmaps).
    virtual void FlipVertical() {}
    virtual LONG BytesPerPixel() const { return 2; }

    // Builds the own palette again from the source palette.
    void BuildPalette(LONG levels, LONG mode, BOOL tint);

    LONG FrameCount() const { return m_frameCount; }
    LONG DataSize() const { return m_dataSize; }
    const CGamePalette& Palette() const { return m_palette; }
    // 1024 bytes, or null.
    const BYTE* SourcePalette() const;

protected:
    CGameBitmap(const CGameBitmap&) = default;

    // Frame record: u32 width, u32 height, u32 size, then the encoded pixels. Null when the
    // set has no such frame.
    const BYTE* Frame(LONG frame) const;
    const BYTE* FramePixels(LONG frame) const;

    // Reads a sprite-set file; the set is replaced only when the file passes every check.
    BOOL ReadSpriteSet(CFile& file, SpriteCoding coding, std::string* error);
    // Opens the file by name and reads it as a sprite set, or ends the program.
    void LoadSpriteSet(const char* name, SpriteCoding coding);

    LONG m_frameCount = 0;
    LONG m_dataSize = 0;
    std::vector<DWORD> m_frames; // offsets of the frame records in m_data
    std::vector<BYTE> m_data;
    CGamePalette m_palette;
    // Shared with copies of the set.
    std::shared_ptr<const std::vector<BYTE>> m_sourcePalette;
};

// .16 sets: 4-bit frames, no source palette; drawn only through a caller's 16 colours.
class CSprite16 : public CGameBitmap {
public:
    CSprite16() = default;
    explicit CSprite16(const char* name) { LoadSpriteSet(name, SpriteCoding::Nibble4); }
    BOOL Read(CFile& file, std::string* error) {
        return ReadSpriteSet(file, SpriteCoding::Nibble4, error);
    }

    std::string DumpText() const override;
    void DrawColoured(LONG x, LONG y, LONG frame, const WORD* colours) const;
};

// .256 sets: 8-bit frames, optional source palette.
class CSprite256 : public CGameBitmap {
public:
    CSprite256() = default;
    explicit CSprite256(const char* name) { LoadSpriteSet(name, SpriteCoding::Byte8); }
    // Copies the frames and the palette table; the source palette is shared with the original.
    CSprite256(const CSprite256&) = default;
    BOOL Read(CFile& file, std::string* error) {
        m_coloured.Clear();
        m_spans.Clear();
        return ReadSpriteSet(file, SpriteCoding::Byte8, error);
    }

    std::string DumpText() const override;
    void Draw(LONG x, LONG y, LONG frame, LONG level, const CGamePalette* palette,
              BOOL mirror) const override;
    void DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const override;
    // The low-memory or normal shadow by the shade table in use.
    void DrawShadow(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const override;
    // Half-and-half blend with the target.
    virtual void DrawTranslucent(LONG x, LONG y, LONG frame, LONG level,
                                 const CGamePalette* palette, BOOL mirror) const;
    virtual void DrawOwnTranslucent(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const;
    // A sheared shadow: skew in 16.16 pixels a row, level the shade row.
    virtual void DrawShadowSkewed(LONG x, LONG y, LONG frame, LONG level, LONG skew,
                                  BOOL mirror) const;
    // Writes value into an 8-bit target under every opaque pixel.
    virtual void DrawMask(LONG x, LONG y, LONG frame, BYTE value) const;

protected:
    explicit CSprite256(SpriteCoding coding, const char* name) { LoadSpriteSet(name, coding); }

private:
    // Draw and DrawOwn copy the frames' looked-up colours.
    mutable ColouredFrames m_coloured;
    // The shadows darken the frames' spans.
    mutable FrameSpanSet m_spans;
};

// .16a sets: frames of 16-bit control words, drawn through 16 rows of 256 pixels.
class CA16 : public CSprite256 {
public:
    CA16() = default;
    explicit CA16(const char* name) : CSprite256(SpriteCoding::Word16, name) {}
    CA16(const CA16&) = default;
    BOOL Read(CFile& file, std::string* error) {
        return ReadSpriteSet(file, SpriteCoding::Word16, error);
    }

    // Through the own palette (16 levels, mode 4); level is not used.
    void DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const override;
    // Through a table of 16 rows of 256 pixels; null takes the own palette's.
    void DrawOwnTable(LONG x, LONG y, LONG frame, const WORD* table, BOOL mirror) const;
    // The smallest rectangle, from the frame's top-left corner, that holds every pixel the
    // frame draws (unmirrored); empty for a frame the set doesn't have or that draws nothing.
    RECT DrawnBounds(LONG frame) const;

    // The 8-bit drawing operations don't apply to these frames and draw nothing.
    void Draw(LONG, LONG, LONG, LONG, const CGamePalette*, BOOL) const override {}
    void DrawShadow(LONG, LONG, LONG, LONG, BOOL) const override {}
    void DrawTranslucent(LONG, LONG, LONG, LONG, const CGamePalette*, BOOL) const override {}
    void DrawOwnTranslucent(LONG, LONG, LONG, LONG, BOOL) const override {}
    void DrawShadowSkewed(LONG, LONG, LONG, LONG, LONG, BOOL) const override {}
    void DrawMask(LONG, LONG, LONG, BYTE) const override {}
};

class CBmp256;

// A 16-bit picture, rows stored bottom row first as in a BMP file.
class CBmp64k : public CGameBitmap {
public:
    // A 24-bit BMP file.
    explicit CBmp64k(const char* name);
    // A black picture.
    CBmp64k(LONG width, LONG height);
    // Reads a 24-bit BMP file into memory without ending the program: false with the reason.
    static std::unique_ptr<CBmp64k> Read(CFile& file, std::string* error);

    // Reads a 24-bit BMP of this picture's size into it; with a plane (a CBmp256 of the same
    // size) the width x height bytes after the pixels go into the plane. A missing file ends
    // the program; a bad one leaves both pictures alone and returns false with the reason.
    BOOL LoadBmp(const char* name, CBmp256* plane, std::string* error = nullptr);
    BOOL LoadBmp(CFile& file, CBmp256* plane, std::string* error = nullptr);
    // Writes a 24-bit BMP file, followed by the plane's bytes when one of the same size is
    // given (false, and nothing written, for one of another size). File errors raise
    // CFileException.
    BOOL SaveBmp(const char* name, const CBmp256* plane) const;
    void SaveBmp(CFile& file, const CBmp256* plane) const;

    std::string DumpText() const override { return "Bitmap(64k colors)"; }
    // The whole picture.
    void DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const override;
    void DrawRect(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const;
    // Leaves out source pixels of 0.
    void DrawRectTransparent(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const;
    // Adds each source pixel to the target pixel as a 16-bit integer.
    void DrawRectAdditive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1) const;
    LONG GetWidth(LONG) const override { return m_width; }
    LONG GetHeight(LONG) const override { return m_height; }
    void SelectAsTarget() override;
    void FlipVertical() override;

    WORD* Pixels() { return m_pixels.data(); }
    const WORD* Pixels() const { return m_pixels.data(); }

private:
    CBmp64k() = default;
    void SetSize(LONG width, LONG height);

    LONG m_width = 0;
    LONG m_height = 0;
    std::vector<WORD> m_pixels;
};

// An 8-bit picture, rows stored top row first, with its source palette.
class CBmp256 : public CGameBitmap {
public:
    // An 8-bit BMP file.
    explicit CBmp256(const char* name);
    // A picture of zero bytes without source palette.
    CBmp256(LONG width, LONG height);
    static std::unique_ptr<CBmp256> Read(CFile& file, std::string* error);

    std::string DumpText() const override { return "Bitmap(256 colors) "; }
    // The whole picture through palette row level.
    void DrawOwn(LONG x, LONG y, LONG frame, LONG level, BOOL mirror) const override;
    void DrawRect(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, LONG level) const;
    // Adds the row's pixel of each source byte to the target; reads the rows bottom row first.
    void DrawRectAdditive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, LONG level) const;
    LONG GetWidth(LONG) const override { return m_width; }
    LONG GetHeight(LONG) const override { return m_height; }
    void SelectAsTarget() override;
    void FlipVertical() override;
    LONG BytesPerPixel() const override { return 1; }

    BYTE* Pixels() { return m_pixels.data(); }
    const BYTE* Pixels() const { return m_pixels.data(); }

private:
    CBmp256() = default;
    void SetSize(LONG width, LONG height);

    LONG m_width = 0;
    LONG m_height = 0;
    std::vector<BYTE> m_pixels;
};

// Pixel conversion with PixelFormat: 24-bit pixels are blue, green, red bytes.
void ConvertPixels24To16(const BYTE* src, WORD* dst, size_t count);
void ConvertPixels16To24(const WORD* src, BYTE* dst, size_t count);
