// The software device's triangle drawing: transformed-and-lit vertices into a 16- or 32-bit
// surface, with Gouraud (or flat) colour and specular, perspective-correct texturing with
// nearest or linear filtering (coordinates wrap), modulate, decal or copy blending, fog, and a
// 16-bit Z test and write. Pixel centres lie on whole coordinates; an edge through a centre
// covers it when it is a top or left edge, so that triangles sharing an edge draw each pixel
// once. Everything after the set-up is integer arithmetic on 8-bit channels: the same triangles
// give the same pixels.
#pragma once

#include <vector>

#include "platform/d3d/d3dtypes.h"

struct RasterTexture {
    int width = 0;
    int height = 0;
    // 0x00RRGGBB, rows top first.
    std::vector<DWORD> texels;
};

struct RasterTarget {
    BYTE* pixels = nullptr;
    LONG pitch = 0;
    DDPIXELFORMAT format;
    // 16-bit depths, or null without a Z-buffer.
    WORD* depth = nullptr;
    LONG depthPitch = 0;
    // Pixels outside are never written.
    RECT clip{0, 0, 0, 0};
};

inline constexpr DWORD D3DCULL_NONE = 1;
inline constexpr DWORD D3DCULL_CW = 2;
inline constexpr DWORD D3DCULL_CCW = 3;

struct RasterState {
    DWORD shadeMode = D3DSHADE_GOURAUD;
    bool perspective = true;
    DWORD filter = D3DFILTER_NEAREST;
    DWORD blend = D3DTBLEND_MODULATE;
    bool zEnable = false;
    bool zWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    bool specular = false;
    bool fog = false;
    DWORD fogColour = 0;
    DWORD fogMode = D3DFOG_NONE;
    float fogStart = 0;
    float fogEnd = 1;
    DWORD cull = D3DCULL_CCW;
    const RasterTexture* texture = nullptr;
};

// Packs 8-bit channels into a pixel of the format (16 or 32 bits).
DWORD PackPixel(const DDPIXELFORMAT& format, unsigned r, unsigned g, unsigned b);
// The fog factor (255 no fog, 0 all fog) at the eye depth.
unsigned FogFactor(const RasterState& state, float depth);

// Draws one triangle; false when it is culled or covers no pixel.
bool DrawTriangle(const RasterTarget& target, const RasterState& state, const D3DTLVERTEX& a,
                  const D3DTLVERTEX& b, const D3DTLVERTEX& c);
