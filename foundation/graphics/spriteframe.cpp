/*
 * Walks a run-length coded frame without drawing it, to establish that a decoder following the
 * same codes stays inside both the data and the picture. Oversized frames are refused and empty
 * ones accepted unread; the rest go to one of two walkers, for byte codes or for 16-bit codes. A
 * walker tests a run against the bytes and columns left before it moves, and the shared Cursor
 * then closes full rows. The first fault ends the walk with its byte offset.
 */
#include "foundation/graphics/spriteframe.h"

#include "platform/endian.h"

namespace {

bool Fail(std::string* error, const std::string& text, size_t offset) {
    if (error)
        *error = text + " at byte " + std::to_string(offset) + " of the frame";
    return false;
}

// Where the decoder stands: column in the row and rows left.
struct Cursor {
    DWORD width;
    DWORD col = 0;
    DWORD rows;

    // After every control code: a full row moves to the next. True when the frame is done.
    bool RowEnd() {
        // The walkers never let col pass width, so a row ends exactly at width. A run or skip of 0
        // leaves the row open.
        if (col < width)
            return false;
        col = 0;
        return --rows == 0;
    }
    // True when the frame is done.
    bool SkipRows(DWORD n) {
        // With 3 rows left, a skip of 2 leaves 1 and a skip of 3 ends the frame. The column is
        // kept, so a skip in mid-row goes on at the same column further down.
        if (n >= rows)
            return true;
        rows -= n;
        return false;
    }
};

bool CheckBytes(bool nibbles, const BYTE* data, size_t size, Cursor c, std::string* error) {
    size_t pos = 0;
    for (;;) {
        if (pos >= size)
            return Fail(error, "the data ends before the last row", pos);
        // At least one byte is consumed per pass, so codes of length 0 can't keep the loop running
        // past the data.
        const size_t at = pos;
        const BYTE code = data[pos++];
        // The top two bits choose the code and the low six give its length: 0x05 is a run of 5
        // bytes, 0x45 skips 5 rows, and both 0x85 and 0xC5 skip 5 pixels.
        const DWORD n = code & 0x3F;
        switch (code & 0xC0) {
        case 0x00: {
            if (n > size - pos)
                return Fail(error, "a literal run passes the end of the data", at);
            DWORD pixels = n;
            // An empty run must stay out of here: its last byte would be the control code itself,
            // and 2 * n - 1 would wrap.
            if (nibbles && n) {
                for (DWORD i = 0; i + 1 < n; ++i)
                    if ((data[pos + i] >> 4) == 0)
                        return Fail(error, "a zero high nibble inside a run", pos + i);
                // Three bytes hold 6 pixels, or 5 when the last one's high nibble is 0.
                pixels = (data[pos + n - 1] >> 4) == 0 ? 2 * n - 1 : 2 * n;
            }
            if (pixels > c.width - c.col)
                return Fail(error, "a literal run crosses the end of its row", at);
            pos += n;
            c.col += pixels;
            break;
        }
        case 0x40:
            if (c.SkipRows(n))
                return true;
            break;
        default:
            if (n > c.width - c.col)
                return Fail(error, "a pixel skip crosses the end of its row", at);
            c.col += n;
            break;
        }
        if (c.RowEnd())
            return true;
    }
}

bool CheckWords(const BYTE* data, size_t size, Cursor c, std::string* error) {
    size_t pos = 0;
    for (;;) {
        if (size - pos < 2)
            return Fail(error, "the data ends before the last row", pos);
        const size_t at = pos;
        const WORD w = GetLE16(data + pos);
        pos += 2;
        const DWORD n = w & 0x3FFF;
        // This bit is tested first, so a word with both top bits set skips rows. 0x4003 skips 3
        // rows, 0x8003 skips 3 pixels and 0x0003 announces 3 data words.
        if (w & 0x4000) {
            if (c.SkipRows(n))
                return true;
        } else if (w & 0x8000) {
            if (n > c.width - c.col)
                return Fail(error, "a pixel skip crosses the end of its row", at);
            c.col += n;
        } else {
            if (n > (size - pos) / 2)
                return Fail(error, "a literal run passes the end of the data", at);
            if (n > c.width - c.col)
                return Fail(error, "a literal run crosses the end of its row", at);
            // The mask covers bit 0 and bits 13 to 15: 0x1FFE passes, 0x2000 fails.
            for (DWORD i = 0; i < n; ++i)
                if (GetLE16(data + pos + 2 * i) & 0xE001)
                    return Fail(error, "a data word with bits outside the index and opacity",
                                pos + 2 * i);
            pos += 2 * size_t(n);
            c.col += n;
        }
        if (c.RowEnd())
            return true;
    }
}

} // namespace

bool CheckSpriteFrame(SpriteCoding coding, const BYTE* data, size_t size, DWORD width, DWORD height,
                      std::string* error) {
    if (width > MaxSpriteSide || height > MaxSpriteSide) {
        if (error)
            *error = "a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is too large";
        return false;
    }
    // Nothing of an empty frame is ever decoded.
    if (width == 0 || height == 0)
        return true;
    const Cursor c{width, 0, height};
    if (coding == SpriteCoding::Word16)
        return CheckWords(data, size, c, error);
    return CheckBytes(coding == SpriteCoding::Nibble4, data, size, c, error);
}
