// The decoding loops of the sprite blitters: the clip cases, the control-code loops of the
// three encodings and the row placement. Included by foundation/graphics/blit.cpp only, once for every
// instruction set it draws with, inside a namespace of its own; it has no include guard and
// includes nothing (blit.cpp includes what it uses first).

// The drawing target cut to ClipRect and to its own size.
struct Area {
    BYTE* base;
    ptrdiff_t pitch;
    LONG left, top, right, bottom;
};

bool CurrentArea(Area* a) {
    if (!SurfaceDesc.lpSurface)
        return false;
    a->base = static_cast<BYTE*>(SurfaceDesc.lpSurface);
    a->pitch = SurfaceDesc.lPitch;
    a->left = std::max<LONG>(ClipRect.left, 0);
    a->top = std::max<LONG>(ClipRect.top, 0);
    a->right = LONG(std::min<LONGLONG>(ClipRect.right, SurfaceDesc.dwWidth));
    a->bottom = LONG(std::min<LONGLONG>(ClipRect.bottom, SurfaceDesc.dwHeight));
    return a->left < a->right && a->top < a->bottom;
}

inline WORD Word(const BYTE* p) {
    WORD w;
    std::memcpy(&w, p, 2);
    return w;
}

// --- Where the rows go: upright frames, or sheared by a 16.16 skew a row.

struct Upright {
    LONG offset = 0;
    void Down(LONG) {}
};

struct Sheared {
    LONG offset;
    LONG skew;
    LONGLONG acc = 0;
    void Down(LONG n) {
        acc += LONGLONG(n) * skew;
        offset -= LONG(acc >> 16);
        acc &= 0xFFFF;
    }
};

// --- Receives the decoded runs of a frame and puts them into the target.

template <class Pixel, class Op, class Place, bool Mirror, bool Clip>
struct Sink {
    const Op& op;
    Place place;
    const Area& a;
    LONG x;
    LONG width;
    LONG y;
    BYTE* row; // the current row (fast path)

    void Down(LONG n) {
        y += n;
        if constexpr (!Clip)
            row += a.pitch * n;
        place.Down(n);
    }

    void Run(LONG col, LONG n, const BYTE* src) {
        if constexpr (!Clip) {
            Pixel* d =
                reinterpret_cast<Pixel*>(row) + x + place.offset + (Mirror ? width - 1 - col : col);
            if constexpr (Mirror)
                op.Rev(d, src, 0, n);
            else
                op.Fwd(d, src, 0, n);
        } else {
            if (y < a.top || y >= a.bottom)
                return;
            // Target column of element 0; element i lies at start + i (start - i mirrored).
            const LONGLONG start =
                LONGLONG(x) + place.offset + (Mirror ? LONGLONG(width) - 1 - col : col);
            LONGLONG i0, i1;
            if constexpr (Mirror) {
                i0 = std::max<LONGLONG>(0, start - (a.right - 1));
                i1 = std::min<LONGLONG>(n, start - a.left + 1);
            } else {
                i0 = std::max<LONGLONG>(0, a.left - start);
                i1 = std::min<LONGLONG>(n, a.right - start);
            }
            if (i0 >= i1)
                return;
            Pixel* d =
                reinterpret_cast<Pixel*>(a.base + a.pitch * y) + (Mirror ? start - i0 : start + i0);
            if constexpr (Mirror)
                op.Rev(d, src, LONG(i0), LONG(i1));
            else
                op.Fwd(d, src, LONG(i0), LONG(i1));
        }
    }
};

// --- The three decoders. Each runs until the rows are used up.

enum class Coding { Byte8, Nibble4, Word16 };

// Every row starts at column 0, below the width, and no code crosses the row's end (the
// frames passed CheckSpriteFrame), so only a run or a pixel skip can end a row. A pixel skip
// that doesn't is nearly always followed by a run, which is taken in the same pass.
template <class S>
void Walk8(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    // False when the frame is done.
    const auto nextRow = [&] {
        col = 0;
        if (--rows <= 0)
            return false;
        sink.Down(1);
        return true;
    };
    for (;;) {
        unsigned c = *p;
        if (c >= 0x80) {
            col += LONG(c & 0x3F);
            ++p;
            if (col >= width) {
                if (!nextRow())
                    return;
                continue;
            }
            c = *p;
            if (c >= 0x80)
                continue;
        }
        ++p;
        if (c < 0x40) {
            sink.Run(col, LONG(c), p);
            p += c;
            col += LONG(c);
            if (col >= width && !nextRow())
                return;
        } else {
            const LONG n = LONG(c & 0x3F);
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        }
    }
}

template <class S>
void Walk4(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    for (;;) {
        const unsigned c = *p++;
        const LONG n = LONG(c & 0x3F);
        if (c < 0x40) {
            const LONG pixels = n == 0 ? 0 : (p[n - 1] >> 4) == 0 ? 2 * n - 1 : 2 * n;
            sink.Run(col, pixels, p);
            p += n;
            col += pixels;
        } else if (c < 0x80) {
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        } else {
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            sink.Down(1);
        }
    }
}

template <class S>
void Walk16(const BYTE* p, LONG width, LONG height, S& sink) {
    LONG col = 0;
    LONG rows = height;
    for (;;) {
        const WORD w = Word(p);
        p += 2;
        const LONG n = LONG(w & 0x3FFF);
        if (w & 0x4000) {
            rows -= n;
            if (rows <= 0)
                return;
            sink.Down(n);
        } else if (w & 0x8000) {
            col += n;
        } else {
            sink.Run(col, n, p);
            p += 2 * n;
            col += n;
        }
        if (col >= width) {
            col = 0;
            if (--rows <= 0)
                return;
            sink.Down(1);
        }
    }
}

template <Coding C, class S>
void Walk(const BYTE* p, LONG width, LONG height, S& sink) {
    if constexpr (C == Coding::Byte8)
        Walk8(p, width, height, sink);
    else if constexpr (C == Coding::Nibble4)
        Walk4(p, width, height, sink);
    else
        Walk16(p, width, height, sink);
}

// Wholly outside: nothing; wholly inside: no tests per pixel; otherwise every run is cut to
// the clip rectangle, and the walk ends at its last row. minOff and maxOff bound the rows'
// column offsets.
template <Coding C, class Pixel, bool Mirror, class Op, class Place>
void DrawFrame(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const Op& op, Place place,
               LONG minOff, LONG maxOff) {
    if (!data || width <= 0 || height <= 0)
        return;
    Area a;
    if (!CurrentArea(&a))
        return;
    const LONGLONG left = LONGLONG(x) + minOff;
    const LONGLONG right = LONGLONG(x) + width + maxOff;
    const LONGLONG top = y;
    const LONGLONG bottom = LONGLONG(y) + height;
    if (right <= a.left || left >= a.right || bottom <= a.top || top >= a.bottom)
        return;
    if (left >= a.left && right <= a.right && top >= a.top && bottom <= a.bottom) {
        Sink<Pixel, Op, Place, Mirror, false> sink{op, place, a, x, width, y, a.base + a.pitch * y};
        Walk<C>(data, width, height, sink);
    } else {
        Sink<Pixel, Op, Place, Mirror, true> sink{op, place, a, x, width, y, nullptr};
        Walk<C>(data, width, LONG(std::min<LONGLONG>(height, a.bottom - top)), sink);
    }
}

template <Coding C, bool Mirror, class Op>
void DrawUpright(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const Op& op) {
    DrawFrame<C, WORD, Mirror>(x, y, width, height, data, op, Upright{}, 0, 0);
}

// An 8-bit frame through op, mirrored or not, upright or sheared (ShadowPlace,
// foundation/graphics/blitwide.h).
template <class Op>
void Draw8(LONG x, LONG y, LONG width, LONG height, const BYTE* data, const Op& op,
           const ShadowPlace& p, bool mirror) {
    if (p.sheared) {
        const Sheared place{p.shift, p.skew};
        if (mirror)
            DrawFrame<Coding::Byte8, WORD, true>(x, y, width, height, data, op, place, p.minOff,
                                                 p.maxOff);
        else
            DrawFrame<Coding::Byte8, WORD, false>(x, y, width, height, data, op, place, p.minOff,
                                                  p.maxOff);
    } else if (mirror) {
        DrawUpright<Coding::Byte8, true>(x, y, width, height, data, op);
    } else {
        DrawUpright<Coding::Byte8, false>(x, y, width, height, data, op);
    }
}

// A frame with its colours looked up (ColouredFrame), put run by run: copy.Fwd(d, s, n) puts
// s[0] .. s[n - 1] at d[0] .. d[n - 1], copy.Rev at d[n - 1] .. d[0] (copied, or blended with
// the target).
template <class Copy>
void DrawColoured(LONG x, LONG y, const ColouredFrame& f, bool mirror, const Copy& copy = Copy{}) {
    Area a;
    if (f.width <= 0 || !CurrentArea(&a))
        return;
    const LONGLONG right = LONGLONG(x) + f.width;
    const LONGLONG bottom = LONGLONG(y) + f.height;
    if (right <= a.left || x >= a.right || bottom <= a.top || y >= a.bottom)
        return;
    const WORD* src = f.pixels.data();
    if (x >= a.left && right <= a.right && y >= a.top && bottom <= a.bottom) {
        BYTE* const base = a.base + a.pitch * y;
        if (mirror) {
            const LONG end = x + f.width;
            for (const ColouredFrame::Run& r : f.runs) {
                WORD* d =
                    reinterpret_cast<WORD*>(base + a.pitch * r.row) + end - r.column - r.length;
                copy.Rev(d, src, r.length);
                src += r.length;
            }
        } else {
            for (const ColouredFrame::Run& r : f.runs) {
                copy.Fwd(reinterpret_cast<WORD*>(base + a.pitch * r.row) + x + r.column, src,
                         r.length);
                src += r.length;
            }
        }
        return;
    }
    for (const ColouredFrame::Run& r : f.runs) {
        const LONG n = r.length;
        const WORD* s = src;
        src += n;
        const LONGLONG ty = LONGLONG(y) + r.row;
        if (ty < a.top || ty >= a.bottom)
            continue;
        // The target column of the run's leftmost pixel, and the part inside.
        const LONGLONG start = LONGLONG(x) + (mirror ? f.width - r.column - n : r.column);
        const LONGLONG c0 = std::max<LONGLONG>(start, a.left);
        const LONGLONG c1 = std::min<LONGLONG>(start + n, a.right);
        if (c0 >= c1)
            continue;
        WORD* d = reinterpret_cast<WORD*>(a.base + a.pitch * ty) + c0;
        if (mirror)
            copy.Rev(d, s + (start + n - c1), LONG(c1 - c0));
        else
            copy.Fwd(d, s + (c0 - start), LONG(c1 - c0));
    }
}

// The spans of a frame (FrameSpans) through op.Span(d, n), which changes the n target pixels
// from d on by what they are (a mirrored span is the same pixels), placed upright or sheared
// as p says: a sheared row r starts p.shift - floor(r * p.skew / 65536) right of x.
template <class Op>
void DrawSpans(LONG x, LONG y, const FrameSpans& f, const Op& op, const ShadowPlace& p,
               bool mirror) {
    Area a;
    if (f.width <= 0 || f.height <= 0 || !CurrentArea(&a))
        return;
    const LONGLONG left = LONGLONG(x) + p.minOff;
    const LONGLONG right = LONGLONG(x) + f.width + p.maxOff;
    const LONGLONG bottom = LONGLONG(y) + f.height;
    if (right <= a.left || left >= a.right || bottom <= a.top || y >= a.bottom)
        return;
    const bool inside = left >= a.left && right <= a.right && y >= a.top && bottom <= a.bottom;
    for (const ColouredFrame::Run& r : f.spans) {
        const LONG n = r.length;
        const LONGLONG off = p.sheared ? p.shift - ((LONGLONG(r.row) * p.skew) >> 16) : 0;
        // The target column of the span's leftmost pixel.
        const LONGLONG start = LONGLONG(x) + off + (mirror ? f.width - r.column - n : r.column);
        const LONGLONG ty = LONGLONG(y) + r.row;
        if (inside) {
            op.Span(reinterpret_cast<WORD*>(a.base + a.pitch * ty) + start, n);
            continue;
        }
        if (ty >= a.bottom)
            return;
        if (ty < a.top)
            continue;
        const LONGLONG c0 = std::max<LONGLONG>(start, a.left);
        const LONGLONG c1 = std::min<LONGLONG>(start + n, a.right);
        if (c0 < c1)
            op.Span(reinterpret_cast<WORD*>(a.base + a.pitch * ty) + c0, LONG(c1 - c0));
    }
}
