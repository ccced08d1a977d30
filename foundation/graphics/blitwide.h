// The sprite blitters of each code behind one table of entry points each: the plain code
// (foundation/graphics/blit.cpp) and the codes built for wider registers (foundation/graphics/blit_avx2.cpp and
// foundation/graphics/blit_avx512.cpp). foundation/graphics/blit.cpp picks a table for each kind of drawing at
// run time (foundation/graphics/blitchoice.cpp measures them); each draws exactly what the plain code
// draws.
#pragma once

#include "foundation/graphics/blit.h"
#include "platform/wintypes.h"

// How a shadow reads its shade row.
struct ShadowRow {
    const WORD* row; // the shade row of the level
    bool small;      // rows of 8192 entries indexed by the pixel >> 3
    bool last;       // the table's last row: nothing may be read past its end
    // Non-zero masks: the row is every masked channel times factor / 16, the fraction dropped
    // (ShadeTableMasks), which the wider codes work out instead of looking it up.
    WORD masks[3];
    WORD factor;
    bool Formula() const { return !small && (masks[0] | masks[1] | masks[2]) != 0; }
};

// Where the rows of a shadow go: upright, or sheared as DrawRleShadowSkewed describes
// (shift is the top row's offset, minOff and maxOff bound every row's).
struct ShadowPlace {
    bool sheared;
    LONG shift, skew, minOff, maxOff;
};

struct Blitters {
    void (*sprite)(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                   bool mirror);
    void (*translucent)(LONG x, LONG y, LONG width, LONG height, const BYTE* data,
                        const WORD* table, WORD halfMask, bool mirror);
    void (*shadow)(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const ShadowRow& row,
                   const ShadowPlace& place, bool mirror);
    void (*coloured)(LONG x, LONG y, const ColouredFrame& frame, bool mirror);
    void (*colouredTranslucent)(LONG x, LONG y, const ColouredFrame& frame, WORD halfMask,
                                bool mirror);
    // 16-bit frames through a table of 16 rows of 256 pixels (DrawRleWordSprite); row holds
    // the shade table (its rows, masks and size; level and factor are not used).
    void (*word)(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                 const ShadowRow& row, bool mirror);
    void (*shadowSpans)(LONG x, LONG y, const FrameSpans& frame, const ShadowRow& row,
                        const ShadowPlace& place, bool mirror);
};

extern const Blitters PlainBlitters;
// The plain code's 16-bit frames, for wider codes without a shade formula.
void PlainWordSprite(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const WORD* table,
                     const ShadowRow& row, bool mirror);
// The plain code's shadow from spans, for wider codes without a shade formula.
void PlainShadowSpans(LONG x, LONG y, const FrameSpans& frame, const ShadowRow& row,
                      const ShadowPlace& place, bool mirror);

#if defined(__x86_64__)
#define TARVEL_WIDE_BLIT 1
// AVX2 (with gathers) and AVX-512 (F, BW and VL).
extern const Blitters Avx2Blitters;
extern const Blitters Avx512Blitters;
#else
#define TARVEL_WIDE_BLIT 0
#endif

// The table of a code the processor has.
const Blitters& BlittersOf(BlitCode code);
