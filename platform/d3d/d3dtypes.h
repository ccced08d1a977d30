// The records, flags and codes of the three-dimensional display layer (platform/d3d/d3d.h):
// display-device capabilities, Direct3D device descriptions, transformed-and-lit vertices, the
// instructions of execute buffers, viewports and materials. The byte layouts of what goes into
// an execute buffer are fixed (checked below); the numbers of instructions and states are those
// every execute buffer of the game is written with.
#pragma once

#include <cstddef>

#include "platform/ddraw.h"
#include "platform/wintypes.h"

// Results.
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = platform::detail::DisplayError(380);
inline constexpr HRESULT DDERR_NOTFOUND = platform::detail::DisplayError(255);
inline constexpr HRESULT DDERR_NOZBUFFERHW = platform::detail::DisplayError(340);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = platform::detail::DisplayError(145);
inline constexpr HRESULT DDERR_NOTPALETTIZED = platform::detail::DisplayError(590);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = platform::detail::DisplayError(572);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = platform::detail::DisplayError(410);
// The Direct3D codes are written out whole. Bit 31 is set, so as a signed HRESULT they are
// negative; the low 16 bits hold the number, here 0x2C6 = 710.
inline constexpr HRESULT D3DERR_EXECUTE_CREATE_FAILED = static_cast<HRESULT>(0x887602C6u);
inline constexpr HRESULT D3DERR_EXECUTE_LOCK_FAILED = static_cast<HRESULT>(0x887602C8u);
inline constexpr HRESULT D3DERR_EXECUTE_UNLOCK_FAILED = static_cast<HRESULT>(0x887602C9u);
inline constexpr HRESULT D3DERR_EXECUTE_LOCKED = static_cast<HRESULT>(0x887602CAu);
inline constexpr HRESULT D3DERR_EXECUTE_NOT_LOCKED = static_cast<HRESULT>(0x887602CBu);
inline constexpr HRESULT D3DERR_EXECUTE_FAILED = static_cast<HRESULT>(0x887602CCu);
inline constexpr HRESULT D3DERR_EXECUTE_CLIPPED_FAILED = static_cast<HRESULT>(0x887602CDu);
inline constexpr HRESULT D3DERR_TEXTURE_NO_SUPPORT = static_cast<HRESULT>(0x887602D0u);
inline constexpr HRESULT D3DERR_TEXTURE_CREATE_FAILED = static_cast<HRESULT>(0x887602D1u);
inline constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = static_cast<HRESULT>(0x887602D5u);
inline constexpr HRESULT D3DERR_SETVIEWPORTDATA_FAILED = static_cast<HRESULT>(0x887602DEu);
inline constexpr HRESULT D3DERR_MATERIAL_CREATE_FAILED = static_cast<HRESULT>(0x887602E4u);
inline constexpr HRESULT D3DERR_MATERIAL_SETDATA_FAILED = static_cast<HRESULT>(0x887602E6u);

// Surface description flags and capabilities beyond those of platform/ddraw.h.
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
// Like the other DDSD flags, it tells which members of a surface description are filled in.
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x40;
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
// Capabilities are single bits to be combined. GetAttachedSurface asks for a surface having all
// the bits it is given, so each extra bit narrows the search.
inline constexpr DWORD DDSCAPS_COMPLEX = 0x8;
inline constexpr DWORD DDSCAPS_FLIP = 0x10;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
inline constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x4000000;
inline constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x10000000;

// Goes beside the flag for RGB pixels instead of replacing it, whereas the palette flags below
// describe pixels that are indices.
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
inline constexpr DWORD DDPF_PALETTEINDEXED4 = 0x8;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;

// Bit depths as flags.
inline constexpr DWORD DDBD_1 = 0x4000;
// The flags run against the depths: 8 bits is 0x800, but 16 is 0x400 and 32 is 0x100. Never
// compare them by size or with a plain bit count; a set of depths is an OR, so 16 and 32 together
// are 0x500.
inline constexpr DWORD DDBD_2 = 0x2000;
inline constexpr DWORD DDBD_4 = 0x1000;
inline constexpr DWORD DDBD_8 = 0x800;
inline constexpr DWORD DDBD_16 = 0x400;
inline constexpr DWORD DDBD_24 = 0x200;
inline constexpr DWORD DDBD_32 = 0x100;

// Palette capabilities and entry flags.
inline constexpr DWORD DDPCAPS_4BIT = 0x1;
inline constexpr DWORD DDPCAPS_8BIT = 0x4;
inline constexpr DWORD DDPCAPS_INITIALIZE = 0x8;
inline constexpr DWORD DDPCAPS_ALLOW256 = 0x40;
inline constexpr BYTE PC_RESERVED = 0x01;
// These share an entry's flag byte with PC_RESERVED, hence the separate bits.
inline constexpr BYTE D3DPAL_READONLY = 0x40;
inline constexpr BYTE D3DPAL_RESERVED = 0x80;

// Blits.
inline constexpr DWORD DDBLT_COLORFILL = 0x400;
inline constexpr DWORD DDBLT_WAIT = 0x1000000;

// Display-device capabilities.
inline constexpr DWORD DDCAPS_3D = 0x1;
// Belongs to dwCaps2; the same bit in dwCaps means something else.
inline constexpr DWORD DDCAPS2_NONLOCALVIDMEM = 0x80000;

// Enumeration callbacks go on with 1 and stop with 0.
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
// Success is 0 for ordinary results but means stop here: a callback that returns DD_OK out of
// habit ends the enumeration after its first item.
inline constexpr HRESULT DDENUMRET_OK = 1;
inline constexpr HRESULT D3DENUMRET_CANCEL = DDENUMRET_CANCEL;
inline constexpr HRESULT D3DENUMRET_OK = DDENUMRET_OK;

// What a display device can do in hardware or in its emulation.
struct DDCAPS {
    // Filled in by the record itself, so a default-made one already carries its size, 20 bytes.
    DWORD dwSize = sizeof(DDCAPS);
    DWORD dwCaps = 0;
    DWORD dwCaps2 = 0;
    DWORD dwVidMemTotal = 0;
    DWORD dwVidMemFree = 0;
};

// In DirectDraw the fill colour is a raw pixel in the destination's format, not an RGB triple:
// pure red on a 5-6-5 surface is 0xF800.
struct DDBLTFX {
    DWORD dwSize = sizeof(DDBLTFX);
    DWORD dwFillColor = 0;
};

// Direct3D devices.
inline constexpr DWORD D3DCOLOR_MONO = 1;
inline constexpr DWORD D3DCOLOR_RGB = 2;
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// Set in dwFlags to say that dcmColorModel holds a value.
inline constexpr DWORD D3DDD_COLORMODEL = 0x1;

// Unlike DDCAPS, this and the next three records have no member defaults: declared without braces
// they hold garbage, and with {} even dwSize is 0, so whoever fills them sets the sizes too.
struct D3DTRANSFORMCAPS {
    DWORD dwSize;
    DWORD dwCaps;
};

struct D3DLIGHTINGCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwLightingModel;
    DWORD dwNumLights;
};

struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};

// A device's description, with its texture size limits.
struct D3DDEVICEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dcmColorModel;
    DWORD dwDevCaps;
    D3DTRANSFORMCAPS dtcTransformCaps;
    BOOL bClipping;
    D3DLIGHTINGCAPS dlcLightingCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    // Both depths are sets of DDBD_ flags, not bit counts.
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxBufferSize;
    DWORD dwMaxVertexCount;
    DWORD dwMinTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    DWORD dwMinStippleWidth;
    DWORD dwMaxStippleWidth;
    DWORD dwMinStippleHeight;
    DWORD dwMaxStippleHeight;
};
// 16 bytes up to dwDevCaps, 8 for transform, 4 for bClipping, 16 for lighting, 2 x 56 for lines
// and triangles, and 48 for the last twelve members make 204. Adding or dropping a member stops
// the build.
static_assert(sizeof(D3DDEVICEDESC) == 204);

// A vertex already transformed and lit: screen position, depth, 1/w, colours, texture place.
struct D3DTLVERTEX {
    float sx;
    float sy;
    float sz;
    // Perspective-correct texturing needs this: tu x rhw and tv x rhw change linearly across the
    // screen, tu and tv do not, so the products are interpolated and divided by the interpolated
    // rhw.
    float rhw;
    // Packed with alpha in the top byte, then red, green and blue.
    DWORD color;
    DWORD specular;
    float tu;
    float tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

struct D3DTRIANGLE {
    // The corners are vertex indices, not byte offsets.
    WORD v1;
    WORD v2;
    WORD v3;
    WORD wFlags;
};
static_assert(sizeof(D3DTRIANGLE) == 8);

// Execute-buffer instructions: a 4-byte header, then wCount records of bSize bytes.
inline constexpr BYTE D3DOP_TRIANGLE = 3;
// Light and render instructions carry the same D3DSTATE record but number their states separately:
// state 4 is D3DLIGHTSTATE_FOGMODE here and D3DRENDERSTATE_TEXTUREPERSPECTIVE under the next
// opcode.
inline constexpr BYTE D3DOP_STATELIGHT = 7;
inline constexpr BYTE D3DOP_STATERENDER = 8;
inline constexpr BYTE D3DOP_PROCESSVERTICES = 9;
inline constexpr BYTE D3DOP_EXIT = 11;
inline constexpr BYTE D3DOP_SETSTATUS = 14;

// The next instruction starts 4 + bSize x wCount bytes on. Two triangles are opcode 3, bSize 8,
// wCount 2, so the step is 20 bytes.
struct D3DINSTRUCTION {
    BYTE bOpcode;
    BYTE bSize;
    WORD wCount;
};
static_assert(sizeof(D3DINSTRUCTION) == 4);

// A state and its value (a number, a handle or a float).
struct D3DSTATE {
    DWORD dtstStateType;
    // Both members are the same four bytes with no conversion: 1.0f stored through dvArg is
    // 0x3F800000 in dwArg. Use the member that suits the state.
    union {
        DWORD dwArg[1];
        float dvArg[1];
    };
};
static_assert(sizeof(D3DSTATE) == 8);

// Copies vertices as they are, which suits D3DTLVERTEX data that needs no transform or lighting.
inline constexpr DWORD D3DPROCESSVERTICES_COPY = 2;
struct D3DPROCESSVERTICES {
    DWORD dwFlags;
    // Start and destination count vertices, not bytes. dwCount is wider than both, and a 32-bit
    // sum with it can wrap: 1 + 0xFFFFFFFF is 0.
    WORD wStart;
    WORD wDest;
    DWORD dwCount;
    DWORD dwReserved;
};
static_assert(sizeof(D3DPROCESSVERTICES) == 16);

// Two corners, not a corner and a size: {10, 20, 110, 70} is 100 wide and 50 high.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

// The two flags choose which part of D3DSTATUS counts, dwStatus or drExtent, and may be combined.
inline constexpr DWORD D3DSETSTATUS_STATUS = 1;
inline constexpr DWORD D3DSETSTATUS_EXTENTS = 2;
inline constexpr DWORD D3DSTATUS_DEFAULT = 0x1FFF000;
struct D3DSTATUS {
    DWORD dwFlags;
    DWORD dwStatus;
    D3DRECT drExtent;
};
static_assert(sizeof(D3DSTATUS) == 24);

// Render states (D3DOP_STATERENDER).
inline constexpr DWORD D3DRENDERSTATE_TEXTUREHANDLE = 1;
// CD3DDevice keeps render states in an array of 64, so a state number must stay below that; the
// highest here is 34. The light states have 8 places and go up to 6.
inline constexpr DWORD D3DRENDERSTATE_ANTIALIAS = 2;
inline constexpr DWORD D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
inline constexpr DWORD D3DRENDERSTATE_ZENABLE = 7;
inline constexpr DWORD D3DRENDERSTATE_FILLMODE = 8;
inline constexpr DWORD D3DRENDERSTATE_SHADEMODE = 9;
// Separate from ZENABLE, so that triangles can be tested against the Z-buffer without changing it.
inline constexpr DWORD D3DRENDERSTATE_ZWRITEENABLE = 14;
inline constexpr DWORD D3DRENDERSTATE_TEXTUREMAG = 17;
inline constexpr DWORD D3DRENDERSTATE_TEXTUREMIN = 18;
inline constexpr DWORD D3DRENDERSTATE_TEXTUREMAPBLEND = 21;
inline constexpr DWORD D3DRENDERSTATE_CULLMODE = 22;
inline constexpr DWORD D3DRENDERSTATE_ZFUNC = 23;
inline constexpr DWORD D3DRENDERSTATE_DITHERENABLE = 26;
inline constexpr DWORD D3DRENDERSTATE_FOGENABLE = 28;
inline constexpr DWORD D3DRENDERSTATE_SPECULARENABLE = 29;
inline constexpr DWORD D3DRENDERSTATE_FOGCOLOR = 34;

// Light states (D3DOP_STATELIGHT).
inline constexpr DWORD D3DLIGHTSTATE_MATERIAL = 1;
inline constexpr DWORD D3DLIGHTSTATE_FOGMODE = 4;
// Fog start and end are floats, passed through dvArg.
inline constexpr DWORD D3DLIGHTSTATE_FOGSTART = 5;
inline constexpr DWORD D3DLIGHTSTATE_FOGEND = 6;

// Values of the render states.
inline constexpr DWORD D3DSHADE_FLAT = 1;
// Shade, filter, blend, fill and comparison values start at 1, so a zeroed state matches none of
// them; for fog, 0 is D3DFOG_NONE.
inline constexpr DWORD D3DSHADE_GOURAUD = 2;
inline constexpr DWORD D3DFILTER_NEAREST = 1;
inline constexpr DWORD D3DFILTER_LINEAR = 2;
inline constexpr DWORD D3DTBLEND_DECAL = 1;
inline constexpr DWORD D3DTBLEND_MODULATE = 2;
inline constexpr DWORD D3DTBLEND_COPY = 4;
inline constexpr DWORD D3DFILL_SOLID = 3;
// Less one, each comparison is a set of accepted outcomes: 1 for less, 2 for equal, 4 for greater.
// LESSEQUAL is 4 - 1 = 3, less or equal; NOTEQUAL is 6 - 1 = 5, less or greater; ALWAYS is 7, all
// three.
inline constexpr DWORD D3DCMP_NEVER = 1;
inline constexpr DWORD D3DCMP_LESS = 2;
inline constexpr DWORD D3DCMP_EQUAL = 3;
inline constexpr DWORD D3DCMP_LESSEQUAL = 4;
inline constexpr DWORD D3DCMP_GREATER = 5;
inline constexpr DWORD D3DCMP_NOTEQUAL = 6;
inline constexpr DWORD D3DCMP_GREATEREQUAL = 7;
inline constexpr DWORD D3DCMP_ALWAYS = 8;
inline constexpr DWORD D3DFOG_NONE = 0;
inline constexpr DWORD D3DFOG_EXP = 1;
inline constexpr DWORD D3DFOG_EXP2 = 2;
inline constexpr DWORD D3DFOG_LINEAR = 3;

// Execute buffers.
inline constexpr DWORD D3DDEB_BUFSIZE = 0x1;
// The D3DDEB_ flags tell which members of D3DEXECUTEBUFFERDESC are filled in.
inline constexpr DWORD D3DDEB_CAPS = 0x2;
inline constexpr DWORD D3DEXECUTE_CLIPPED = 0x1;
inline constexpr DWORD D3DEXECUTE_UNCLIPPED = 0x2;

// Describes a buffer from outside and is not stored in one. It holds a pointer, so its size
// depends on the platform, and no fixed layout is checked.
struct D3DEXECUTEBUFFERDESC {
    DWORD dwSize = sizeof(D3DEXECUTEBUFFERDESC);
    DWORD dwFlags = 0;
    DWORD dwCaps = 0;
    DWORD dwBufferSize = 0;
    void* lpData = nullptr;
};

struct D3DEXECUTEDATA {
    DWORD dwSize = sizeof(D3DEXECUTEDATA);
    // Offsets and the instruction length are in bytes, the count in vertices. Three vertices at
    // offset 0 take 96 bytes, so instructions can start at 96; one vertex copy (4 + 16), one
    // triangle (4 + 8) and an exit (4) give a length of 36.
    DWORD dwVertexOffset = 0;
    DWORD dwVertexCount = 0;
    DWORD dwInstructionOffset = 0;
    DWORD dwInstructionLength = 0;
    DWORD dwHVertexOffset = 0;
    D3DSTATUS dsStatus{};
};

// Apart from dwSize everything starts at zero, which is an empty area with no depth range, so the
// caller has to fill it before use.
struct D3DVIEWPORT {
    DWORD dwSize = sizeof(D3DVIEWPORT);
    DWORD dwX = 0;
    DWORD dwY = 0;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    float dvScaleX = 0;
    float dvScaleY = 0;
    float dvMaxX = 0;
    float dvMaxY = 0;
    float dvMinZ = 0;
    float dvMaxZ = 0;
};

inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
// A separate bit from the target's, so one clear can take both as 3.
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;

// Channels are floats with 1.0 as full intensity, so they need scaling and packing before they can
// be a pixel.
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

using D3DTEXTUREHANDLE = DWORD;
using D3DMATERIALHANDLE = DWORD;

// No defaults here either: start from {} and set dwSize. CD3DViewport's Clear takes its colour
// from diffuse when the material is the background.
struct D3DMATERIAL {
    DWORD dwSize;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    float power;
    D3DTEXTUREHANDLE hTexture;
    DWORD dwRampSize;
};
// 4 for the size, 4 x 16 for the colours and 12 for the last three members.
static_assert(sizeof(D3DMATERIAL) == 80);
