// Sprite and bitmap blitters: one sprite frame or one bitmap rectangle into the drawing target
// (SurfaceDesc.lpSurface and lPitch), inside ClipRect and inside the target's own size
// (SurfaceDesc.dwWidth x dwHeight). Main thread only.
//
// Sprite frames are drawn straight from their run-length encoding; (x, y) is the frame's
// top-left corner in the target. The blitters trust the encoding: frames must have passed
// CheckSpriteFrame (foundation/graphics/spriteframe.h), which every sprite-set loader does.
//
// 8-bit frames: control bytes c, count n = c & 0x3F: 0x00 a literal run of n colour indices,
// 0x40 a skip of n rows (same column), 0x80 or 0xC0 a skip of n pixels. A row ends when its
// column reaches the width.
// 4-bit frames: as 8-bit, but a literal run of n bytes holds two pixels a byte, low nibble
// first; a high nibble of 0 in the run's last byte ends the run after its low nibble.
// 16-bit frames: little-endian words: bit 14 a skip of w & 0x3FFF rows, else bit 15 a skip of
// w & 0x3FFF pixels, else a literal run of w data words u: index (u >> 1) & 0xFF, opacity
// level k = (u >> 9) & 15.
#pragma once

#include <optional>
#include <vector>

#include "platform/wintypes.h"

// The codes the 8-bit sprites, looked up or copied, the translucent sprites and the shadows
// draw with, narrowest first. Every code draws the same pixels; the other blitters draw with
// plain code always.
enum class BlitCode { Plain, Avx2, Avx512 };
inline constexpr int kBlitCodes = 3;
// The kinds of drawing that choose their code apart, each upright and mirrored: frames
// looked up through a table at every draw (DrawRleSprite), translucent frames, shadows (all
// four shade-table forms, upright or sheared), and frames with their colours looked up before
// (DrawColouredFrame), and 16-bit frames (DrawRleWordSprite).
enum class BlitKind {
    LookUp,
    LookUpMirrored,
    Translucent,
    TranslucentMirrored,
    Shadow,
    ShadowMirrored,
    Copy,
    CopyMirrored,
    Word,
    WordMirrored,
};
inline constexpr int kBlitKinds = 10;
bool ProcessorHasBlitCode(BlitCode code);
// What the processor was measured to draw fastest with: for each kind the code it draws with
// and the time each code the processor has took over the same sample (nanoseconds; 0 for a
// code it lacks). Measured once, at the first sprite drawn (foundation/graphics/blitchoice.cpp).
struct BlitChoice {
    BlitCode code[kBlitKinds];
    double nanoseconds[kBlitKinds][kBlitCodes];
};
const BlitChoice& ChosenBlitCodes();
// Measures afresh, into a target of its own: the drawing target is left as it was.
BlitChoice MeasureBlitCodes();
// The code a kind draws with: plain under SafeVideo ("-safevideo"), else the code forced, else
// the one chosen for it.
BlitCode CurrentBlitCode(BlitKind kind);
// Makes every kind draw with this code (one the processor has), or with its chosen one again
// (nullopt), for comparing the codes; returns what was forced before.
std::optional<BlitCode> ForceBlitCode(std::optional<BlitCode> code);

// 8-bit frames through a 256-entry table: target = table[index].
void DrawRleSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table);
// Left-right mirrored: the frame's column 0 lands at x + width - 1.
void DrawRleSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                           const WORD* table);

// An 8-bit frame with its colours looked up in one table: the runs it draws, in the order of
// the encoding, and their pixels. Drawing it puts exactly the pixels DrawRleSprite (or its
// mirrored twin) puts with that table, without looking anything up.
struct ColouredFrame {
    struct Run {
        WORD row, column, length;
    };
    LONG width = 0;
    LONG height = 0;
    std::vector<Run> runs;
    std::vector<WORD> pixels;
};
// Fills out from a frame that passed CheckSpriteFrame; false (and out empty) without data or a
// table, or for a width or height of 0 or less or above 65535.
bool ColourFrame(LONG width, LONG height, const BYTE* data, const WORD* table, ColouredFrame* out);
void DrawColouredFrame(LONG x, LONG y, const ColouredFrame& frame, bool mirror);
// The same pixels blended half and half with the target, as DrawRleTranslucent (or its
// mirrored twin) blends them with that table.
void DrawColouredFrameTranslucent(LONG x, LONG y, const ColouredFrame& frame, bool mirror);

// The opaque pixels of an 8-bit frame as spans of a row (ColouredFrame::Run), in the order of
// the encoding, touching spans of a row made one: a shadow drawn from them darkens exactly the
// pixels the shadow drawn from the encoding darkens, without decoding it again.
struct FrameSpans {
    LONG width = 0;
    LONG height = 0;
    std::vector<ColouredFrame::Run> spans;
};
// Fills out from a frame that passed CheckSpriteFrame; false (and out empty) without data, or
// for a width or height of 0 or less or above 65535.
bool SpanFrame(LONG width, LONG height, const BYTE* data, FrameSpans* out);
// The shadows of DrawRleShadow, DrawRleShadowSkewed and their mirrored twins (normal or
// low-memory alike, by the table in use), from the spans.
void DrawShadowSpans(LONG x, LONG y, const FrameSpans& frame, LONG level, bool mirror);
void DrawShadowSpansSkewed(LONG x, LONG y, const FrameSpans& frame, LONG level, LONG skew,
                           bool mirror);

// 4-bit frames through a 16-entry table.
void DrawRleSprite16(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table);

// Half-and-half blend with the target: ((target >> 1) & HalfMask) + ((table[i] >> 1) & HalfMask).
void DrawRleTranslucent(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                        const WORD* table);
void DrawRleTranslucentMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                const WORD* table);

// The target under the frame's opaque pixels through ShadeTable row level (0..16; others draw
// nothing). The normal twins index rows by the pixel, the low-memory twins by the pixel >> 3.
void DrawRleShadow(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level);
void DrawRleShadowMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level);
void DrawRleShadowLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level);
void DrawRleShadowMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                    LONG level);

// Sheared shadows: skew is the shift per row in 16.16 fixed point. The top row starts
// (height * skew) / 65536 pixels (fraction dropped) right of x; every row further down moves
// left by the whole part of the accumulated skew, so the frame leans by skew / 65536 pixels a
// row and its bottom row lands near x.
void DrawRleShadowSkewed(LONG x, LONG y, LONG width, LONG height, const BYTE* data, LONG level,
                         LONG skew);
void DrawRleShadowSkewedMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                 LONG level, LONG skew);
void DrawRleShadowSkewedLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                  LONG level, LONG skew);
void DrawRleShadowSkewedMirroredLowMemory(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                                          LONG level, LONG skew);

// An 8-bit target (pitch in bytes): every opaque pixel of the frame becomes value.
void DrawRleSilhouette(LONG x, LONG y, LONG width, LONG height, const BYTE* data, BYTE value);

// 16-bit frames through a table of 16 rows of 256 pixels (row k: the colour at (k + 1) / 16
// strength): target = ShadeTable row k + 1 of the target (row k, by the pixel >> 3, in
// LowMemoryMode) + table[256 * k + index].
void DrawRleWordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                       const WORD* table);
void DrawRleWordSpriteMirrored(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                               const WORD* table);

// Bitmap blitters: the source rectangle sx0 <= x < sx1, sy0 <= y < sy1 (cut to the bitmap of
// stride x height pixels) to (x, y). The 16-bit sources store their rows bottom row first
// (picture row y at index height - 1 - y).
void BlitBitmap16(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const WORD* pixels,
                  LONG stride, LONG height);
// target = target + source as 16-bit integers (channels carry into each other).
void BlitBitmap16Additive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1,
                          const WORD* pixels, LONG stride, LONG height);
// Source pixels of 0 leave the target alone.
void BlitBitmap16Transparent(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1,
                             const WORD* pixels, LONG stride, LONG height);
// 8-bit indices stored top row first, through a 256-entry table.
void BlitBitmap8(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const BYTE* pixels,
                 LONG stride, LONG height, const WORD* table);
// target = target + table[index]; this one reads the rows bottom row first.
void BlitBitmap8Additive(LONG x, LONG y, LONG sx0, LONG sy0, LONG sx1, LONG sy1, const BYTE* pixels,
                         LONG stride, LONG height, const WORD* table);
