/*
 * Draws a single triangle in software, from transformed vertices to packed pixels. DrawTriangle
 * snaps the corners to a subpixel grid, orients them one way, and derives integer edge tests for
 * coverage plus a plane for each interpolated value. For each row the edges give a span of pixels,
 * and each pixel goes through depth test, shading, texture, specular and fog in that order before
 * it is packed and stored. No state is kept between calls, and the caller must supply a clip that
 * lies inside the surfaces. PackPixel and FogFactor expose the packing and fog steps on their own.
 */
#include "platform/d3d/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/d3d/d3d.h"

namespace {

// Vertex positions snap to sixteenths of a pixel.
constexpr int kSub = 16;
// Vertices further out than this are not drawn (nothing the game makes comes near).
constexpr double kFarthest = 1 << 20;
// Interpolated values are held as 16.16 fixed point along a row; the shifts by 16 below undo this
// factor.
constexpr double kFixed = 65536.0;

// Plain division truncates towards zero, which would shift span ends at negative coordinates. For
// -7 / 2 it gives -3; the remainder and differing signs lower that to -4. The divisor must not be
// zero.
long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

long long CeilDiv(long long a, long long b) {
    // Negating twice turns floor into ceiling: 7 / 2 goes through FloorDiv(-7, 2) = -4 and comes
    // out as 4.
    return -FloorDiv(-a, b);
}

struct Packer {
    int shift[3];
    int bits[3];
    int bytes;

    explicit Packer(const DDPIXELFORMAT& f) {
        const DWORD masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
        for (int k = 0; k < 3; ++k) {
            shift[k] = platform::d3d::MaskShift(masks[k]);
            // Capped at 8 because the inputs are 8-bit and Pack shifts right by 8 minus this,
            // which must not go negative.
            bits[k] = std::min(8, platform::d3d::MaskBits(masks[k]));
        }
        bytes = int(f.dwRGBBitCount / 8);
    }
    DWORD Pack(unsigned r, unsigned g, unsigned b) const {
        // Low bits are dropped, not rounded. In a 5-6-5 format (255, 128, 0) becomes 31, 32 and 0,
        // packed as 0xFC00.
        return DWORD((r >> (8 - bits[0])) << shift[0]) | DWORD((g >> (8 - bits[1])) << shift[1]) |
               DWORD((b >> (8 - bits[2])) << shift[2]);
    }
};

bool DepthPasses(DWORD func, unsigned z, unsigned stored) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return z < stored;
    case D3DCMP_EQUAL:
        return z == stored;
    case D3DCMP_LESSEQUAL:
        return z <= stored;
    case D3DCMP_GREATER:
        return z > stored;
    case D3DCMP_NOTEQUAL:
        return z != stored;
    case D3DCMP_GREATEREQUAL:
        return z >= stored;
    // Any other comparison value, including "always", lets the pixel through.
    default:
        return true;
    }
}

// x * y / 255 for 8-bit values, exact at 0 and 255.
inline unsigned Scale255(unsigned x, unsigned y) {
    // Adding the top bit of y turns 255 into 256, so x * 256 >> 8 returns x itself. For 200 and
    // 128 it is 200 * 129 >> 8 = 100.
    return (x * (y + (y >> 7))) >> 8;
}

// Repeats the texture in both directions, for n above zero. The mask also handles negatives: -1 &
// 7 is 7. For other sizes the remainder can be negative and is lifted by n, so -1 with n = 6 gives
// 5.
inline int Wrap(long long i, int n, bool pow2) {
    if (pow2)
        return int(i & (n - 1));
    const long long m = i % n;
    return int(m < 0 ? m + n : m);
}

// A value over the triangle: f(x, y) = f0 + dx (x - x0) + dy (y - y0).
struct Plane {
    double f0 = 0, dx = 0, dy = 0;
    double At(double x, double y, double x0, double y0) const {
        return f0 + dx * (x - x0) + dy * (y - y0);
    }
};

} // namespace

DWORD PackPixel(const DDPIXELFORMAT& format, unsigned r, unsigned g, unsigned b) {
    // Masking keeps oversized channel values from spilling into their neighbours.
    return Packer(format).Pack(r & 0xFF, g & 0xFF, b & 0xFF);
}

// Gives the share of the pixel's own colour that survives: 255 means no fog, 0 means fog colour
// only. In linear mode with start 1 and end 100, a depth of 50.5 gives 49.5 / 99 = 0.5 and so 128.
unsigned FogFactor(const RasterState& state, float depth) {
    double f = 1.0;
    switch (state.fogMode) {
    case D3DFOG_LINEAR:
        // Equal start and end would divide by zero, so that case becomes a hard step at the end
        // distance.
        if (state.fogEnd != state.fogStart)
            f = (double(state.fogEnd) - depth) / (double(state.fogEnd) - state.fogStart);
        else
            f = depth < state.fogEnd ? 1.0 : 0.0;
        break;
    case D3DFOG_EXP:
        // Distance is scaled by a fixed 0.1: a depth of 10 gives exp(-1), about 0.368, and so 94.
        f = std::exp(-double(depth) * 0.1);
        break;
    case D3DFOG_EXP2:
        f = std::exp(-(double(depth) * 0.1) * (double(depth) * 0.1));
        break;
    default:
        return 255;
    }
    // The negated test also sends NaN to full fog instead of into lround.
    if (!(f > 0.0))
        return 0;
    if (f >= 1.0)
        return 255;
    return unsigned(std::lround(f * 255.0));
}

// Returns true if some row has a covered span inside the clip, even when the depth test rejects
// all of its pixels. Culled, degenerate and out-of-range triangles return false without drawing.
bool DrawTriangle(const RasterTarget& target, const RasterState& state, const D3DTLVERTEX& a,
                  const D3DTLVERTEX& b, const D3DTLVERTEX& c) {
    if (!target.pixels)
        return false;
    const D3DTLVERTEX* v[3] = {&a, &b, &c};
    long long X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        // Negated so that NaN coordinates are rejected too. The limit keeps snapped values within
        // 2^24, so the products below fit easily in 64 bits.
        if (!(std::fabs(v[i]->sx) < kFarthest) || !(std::fabs(v[i]->sy) < kFarthest))
            return false;
        X[i] = std::llround(double(v[i]->sx) * kSub);
        Y[i] = std::llround(double(v[i]->sy) * kSub);
    }
    // Twice the signed area in snapped units. Zero means the corners are in line, and stopping
    // here also keeps det below from being zero.
    long long area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    // Clockwise on the screen (y down) has a positive area.
    if ((state.cull == D3DCULL_CCW && area < 0) || (state.cull == D3DCULL_CW && area > 0))
        return false;
    // Flat shading takes its colours from the caller's first vertex; the swap below moves only the
    // other two.
    const D3DTLVERTEX& first = a;
    if (area < 0) {
        // One orientation lets a single inside test serve both windings. Vertices and snapped
        // positions must swap together.
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    const long long minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const long long minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Pixels are sampled at whole coordinates, so the range rounds inwards: a triangle from y =
    // 1.5 to 2.5 snaps to 24 and 40 and covers only row 2. The clip's bottom and right are
    // exclusive.
    const long long top = std::max<long long>(CeilDiv(minY, kSub), target.clip.top);
    const long long bottom = std::min<long long>(FloorDiv(maxY, kSub), target.clip.bottom - 1);
    const long long left = std::max<long long>(CeilDiv(minX, kSub), target.clip.left);
    const long long right = std::min<long long>(FloorDiv(maxX, kSub), target.clip.right - 1);
    if (top > bottom || left > right)
        return false;

    // Edges P -> Q: E = dx (y - Py) - dy (x - Px), inside where every E >= 0 (after the bias of
    // the top-left rule).
    struct Edge {
        long long dx, dy, px, py, bias;
    } edges[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        Edge& e = edges[i];
        e.dx = X[j] - X[i];
        e.dy = Y[j] - Y[i];
        e.px = X[i];
        e.py = Y[i];
        // A pixel exactly on an edge shared by two triangles must be drawn by just one of them. E
        // is an integer, so a bias of -1 excludes E = 0 on edges that are neither top nor left.
        const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : -1;
    }

    // Planes from the snapped positions.
    const double x0 = double(X[0]) / kSub, y0 = double(Y[0]) / kSub;
    const double x1 = double(X[1]) / kSub, y1 = double(Y[1]) / kSub;
    const double x2 = double(X[2]) / kSub, y2 = double(Y[2]) / kSub;
    const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    // Solves for the slopes that pass through all three corner values. With corners (0,0), (10,0),
    // (0,10) and values 0, 100, 50, det is 100, dx is 10 and dy is 5.
    auto plane = [&](double f0, double f1, double f2) {
        Plane p;
        p.f0 = f0;
        p.dx = ((f1 - f0) * (y2 - y0) - (f2 - f0) * (y1 - y0)) / det;
        p.dy = ((f2 - f0) * (x1 - x0) - (f1 - f0) * (x2 - x0)) / det;
        return p;
    };
    auto channel = [](DWORD colour, int shift) { return double((colour >> shift) & 0xFF); };

    const bool gouraud = state.shadeMode != D3DSHADE_FLAT;
    // Diffuse r, g, b, specular r, g, b.
    Plane colour[6];
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        if (gouraud) {
            colour[k] = plane(channel(v[0]->color, shift), channel(v[1]->color, shift),
                              channel(v[2]->color, shift));
            colour[3 + k] = plane(channel(v[0]->specular, shift), channel(v[1]->specular, shift),
                                  channel(v[2]->specular, shift));
        } else {
            // The slopes stay zero, so the per-pixel code needs no separate flat path.
            colour[k].f0 = channel(first.color, shift);
            colour[3 + k].f0 = channel(first.specular, shift);
        }
    }
    const bool useDepth = state.zEnable && target.depth;
    const Plane depth = plane(double(v[0]->sz) * 65535.0, double(v[1]->sz) * 65535.0,
                              double(v[2]->sz) * 65535.0);
    Plane fog;
    if (state.fog) {
        auto factor = [&](const D3DTLVERTEX* p) {
            // Fog is worked out at the corners from the depth 1 / rhw and interpolated between
            // them; a zero rhw counts as depth 0.
            return double(FogFactor(state, p->rhw != 0 ? 1.0f / p->rhw : 0.0f));
        };
        fog = plane(factor(v[0]), factor(v[1]), factor(v[2]));
    }

    const RasterTexture* tex = state.texture;
    // A texture with too few texels for its size would be read out of bounds, so the triangle is
    // drawn untextured.
    if (tex && (tex->width <= 0 || tex->height <= 0 ||
                tex->texels.size() < size_t(tex->width) * size_t(tex->height)))
        tex = nullptr;
    // Equal nonzero rhw at all corners makes the perspective divide cancel out, so the cheaper
    // path gives the same mapping.
    const bool affine = !state.perspective ||
                        (v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw && v[0]->rhw != 0);
    Plane tu, tv, tq;
    int tw = 0, th = 0;
    bool pow2w = false, pow2h = false;
    if (tex) {
        tw = tex->width;
        th = tex->height;
        pow2w = (tw & (tw - 1)) == 0;
        pow2h = (th & (th - 1)) == 0;
        if (affine) {
            tu = plane(double(v[0]->tu) * tw, double(v[1]->tu) * tw, double(v[2]->tu) * tw);
            tv = plane(double(v[0]->tv) * th, double(v[1]->tv) * th, double(v[2]->tv) * th);
        } else {
            auto q = [](const D3DTLVERTEX* p) { return double(p->rhw); };
            tq = plane(q(v[0]), q(v[1]), q(v[2]));
            // Coordinates times rhw, and rhw itself, vary linearly on the screen while the plain
            // coordinates do not. Dividing the two at each pixel recovers the true texel position.
            tu = plane(double(v[0]->tu) * tw * q(v[0]), double(v[1]->tu) * tw * q(v[1]),
                       double(v[2]->tu) * tw * q(v[2]));
            tv = plane(double(v[0]->tv) * th * q(v[0]), double(v[1]->tv) * th * q(v[1]),
                       double(v[2]->tv) * th * q(v[2]));
        }
    }

    const Packer packer(target.format);
    const bool linear = state.filter != D3DFILTER_NEAREST;
    const unsigned fogR = (state.fogColour >> 16) & 0xFF, fogG = (state.fogColour >> 8) & 0xFF,
                   fogB = state.fogColour & 0xFF;
    bool drew = false;

    for (long long py = top; py <= bottom; ++py) {
        long long lo = left, hi = right;
        bool empty = false;
        for (const Edge& e : edges) {
            // Along a row the edge value is k * px + rest, so each edge limits one end of the
            // span. With k = 16 and rest = -40, px must be at least 2.5, so lo becomes 3. A
            // horizontal edge has k = 0 and accepts or rejects the whole row.
            const long long k = -e.dy * kSub;
            const long long rest = e.dx * (py * kSub - e.py) + e.dy * e.px + e.bias;
            if (k > 0)
                lo = std::max(lo, CeilDiv(-rest, k));
            else if (k < 0)
                hi = std::min(hi, FloorDiv(rest, -k));
            else if (rest < 0)
                empty = true;
        }
        if (empty || lo > hi)
            continue;
        drew = true;
        const double fx = double(lo), fy = double(py);
        long long col[6], colStep[6];
        for (int k = 0; k < 6; ++k) {
            // Start values come from the plane on every row, so rounding errors do not build up
            // down the triangle.
            col[k] = std::llround(colour[k].At(fx, fy, x0, y0) * kFixed);
            colStep[k] = std::llround(colour[k].dx * kFixed);
        }
        long long z = std::llround(depth.At(fx, fy, x0, y0) * kFixed);
        const long long zStep = std::llround(depth.dx * kFixed);
        long long f = 0, fStep = 0;
        if (state.fog) {
            f = std::llround(fog.At(fx, fy, x0, y0) * kFixed);
            fStep = std::llround(fog.dx * kFixed);
        }
        long long u = 0, uStep = 0, w = 0, wStep = 0;
        float pu = 0, pv = 0, pq = 0, puStep = 0, pvStep = 0, pqStep = 0;
        if (tex) {
            if (affine) {
                u = std::llround(tu.At(fx, fy, x0, y0) * kFixed);
                uStep = std::llround(tu.dx * kFixed);
                w = std::llround(tv.At(fx, fy, x0, y0) * kFixed);
                wStep = std::llround(tv.dx * kFixed);
            } else {
                pu = float(tu.At(fx, fy, x0, y0));
                pv = float(tv.At(fx, fy, x0, y0));
                pq = float(tq.At(fx, fy, x0, y0));
                puStep = float(tu.dx);
                pvStep = float(tv.dx);
                pqStep = float(tq.dx);
            }
        }

        BYTE* row = target.pixels + ptrdiff_t(py) * target.pitch;
        WORD* zrow = useDepth ? reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(target.depth) +
                                                        ptrdiff_t(py) * target.depthPitch)
                              : nullptr;
        for (long long px = lo; px <= hi; ++px) {
            const long long step = px - lo;
            unsigned zValue = 0;
            if (useDepth) {
                const long long zz = (z + zStep * step) >> 16;
                zValue = unsigned(std::clamp<long long>(zz, 0, 65535));
                // Tested before shading, so hidden pixels cost little and leave both colour and
                // depth untouched.
                if (!DepthPasses(state.zFunc, zValue, zrow[px]))
                    continue;
            }
            unsigned rgb[3];
            // Fixed-point rounding can push a value slightly outside the range, hence the clamp.
            for (int k = 0; k < 3; ++k)
                rgb[k] = unsigned(std::clamp<long long>((col[k] + colStep[k] * step) >> 16, 0, 255));
            if (tex) {
                long long tx, ty; // texel coordinates in 256ths, centres at .5
                if (affine) {
                    // Shifting by 8 turns 16.16 into 256ths, and subtracting 128 puts texel
                    // centres on whole numbers: 2.5 becomes 640 - 128 = 512, texel 2 with no
                    // fraction.
                    tx = ((u + uStep * step) >> 8) - 128;
                    ty = ((w + wStep * step) >> 8) - 128;
                } else {
                    const float s = float(step);
                    const float q = pq + pqStep * s;
                    const float uu = q != 0 ? (pu + puStep * s) / q : 0;
                    const float vv = q != 0 ? (pv + pvStep * s) / q : 0;
                    tx = std::llround(double(uu) * 256.0) - 128;
                    ty = std::llround(double(vv) * 256.0) - 128;
                }
                DWORD texel;
                if (linear) {
                    // The shift rounds down and the mask keeps the matching fraction, for
                    // negatives too: -64 gives texel -1 with fraction 192.
                    const long long ix = tx >> 8, iy = ty >> 8;
                    const unsigned ax = unsigned(tx & 255), ay = unsigned(ty & 255);
                    const int x0i = Wrap(ix, tw, pow2w), x1i = Wrap(ix + 1, tw, pow2w);
                    const int y0i = Wrap(iy, th, pow2h), y1i = Wrap(iy + 1, th, pow2h);
                    const DWORD* t = tex->texels.data();
                    const DWORD c00 = t[size_t(y0i) * size_t(tw) + size_t(x0i)];
                    const DWORD c10 = t[size_t(y0i) * size_t(tw) + size_t(x1i)];
                    const DWORD c01 = t[size_t(y1i) * size_t(tw) + size_t(x0i)];
                    const DWORD c11 = t[size_t(y1i) * size_t(tw) + size_t(x1i)];
                    texel = 0;
                    for (int sh = 0; sh <= 16; sh += 8) {
                        const unsigned top0 = ((c00 >> sh) & 0xFF) * (256 - ax) + ((c10 >> sh) & 0xFF) * ax;
                        const unsigned bot0 = ((c01 >> sh) & 0xFF) * (256 - ax) + ((c11 >> sh) & 0xFF) * ax;
                        // The four weights add up to 65536, so adding 32768 before the shift
                        // rounds to nearest.
                        const unsigned value = (top0 * (256 - ay) + bot0 * ay + 32768) >> 16;
                        texel |= DWORD(std::min(255u, value)) << sh;
                    }
                } else {
                    // Adds the half texel back, so the texel containing the point is taken: 2.9
                    // picks texel 2.
                    const int ix = Wrap((tx + 128) >> 8, tw, pow2w);
                    const int iy = Wrap((ty + 128) >> 8, th, pow2h);
                    texel = tex->texels[size_t(iy) * size_t(tw) + size_t(ix)];
                }
                const unsigned t[3] = {(texel >> 16) & 0xFF, (texel >> 8) & 0xFF, texel & 0xFF};
                // Modulate multiplies the texel by the vertex colour; any other blend mode
                // replaces the colour with the texel.
                for (int k = 0; k < 3; ++k)
                    rgb[k] = state.blend == D3DTBLEND_MODULATE ? Scale255(t[k], rgb[k]) : t[k];
            }
            // Added after texturing so the texture does not darken highlights, and capped at 255.
            if (state.specular)
                for (int k = 0; k < 3; ++k)
                    rgb[k] = std::min(
                        255u, rgb[k] + unsigned(std::clamp<long long>(
                                           (col[3 + k] + colStep[3 + k] * step) >> 16, 0, 255)));
            // Fog goes last so that it covers highlights too. Exactly one of the two factors is
            // 128 or more and gains one in Scale255, so the weights total 256 and the sum cannot
            // pass 255.
            if (state.fog) {
                const unsigned ff =
                    unsigned(std::clamp<long long>((f + fStep * step) >> 16, 0, 255));
                const unsigned fc[3] = {fogR, fogG, fogB};
                for (int k = 0; k < 3; ++k)
                    rgb[k] = Scale255(rgb[k], ff) + Scale255(fc[k], 255 - ff);
            }
            const DWORD pixel = packer.Pack(rgb[0], rgb[1], rgb[2]);
            if (packer.bytes == 2) {
                const WORD p16 = WORD(pixel);
                std::memcpy(row + px * 2, &p16, 2);
            } else if (packer.bytes == 4) {
                std::memcpy(row + px * 4, &pixel, 4);
            }
            // Only pixels that passed the depth test get here, and with zWrite off they are drawn
            // without changing the stored depth.
            if (useDepth && state.zWrite)
                zrow[px] = WORD(zValue);
        }
    }
    return drew;
}
