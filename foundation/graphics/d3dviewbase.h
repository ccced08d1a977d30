// The three-dimensional terrain view as the display layer, the tile loader and the battle view
// see it. Nothing selects it (see DisplayFlags); the display keeps the branches that would use
// it. The view itself is CD3DView (view3d/d3dview.h), made through the factory.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/d3d/d3d.h"
#include "platform/ddraw.h"

// What the view's terrain mesh reads of the battle client's terrain map: its planes, row by
// row, width cells apart (a cell outside them is read as flat, tile 0 and shade 0), and the
// battle view's frame counter (the water's animation).
struct D3DTerrainPlanes {
    int width = 0;
    int height = 0;
    const WORD* tiles = nullptr;
    const signed char* heights = nullptr;
    const BYTE* shade = nullptr;
    LONG frameCounter = 0;
};

// The terrain textures the tile loader prepares: entry 2 x type + variant, any of them null.
inline constexpr int D3DTerrainTypes = 16;
inline constexpr int D3DTerrainSurfaceCount = 2 * D3DTerrainTypes;
using D3DTerrainSurfaces = std::array<std::shared_ptr<CDDSurface>, D3DTerrainSurfaceCount>;

class CD3DViewBase {
public:
    virtual ~CD3DViewBase() = default;

    // Makes the device and its surfaces for the window; non-zero on success.
    virtual BOOL Init(void* window, const char* commandLine) = 0;
    // Switches to the mode unless it is current; the device and front buffer may change.
    virtual BOOL SelectMode(DWORD width, DWORD height, DWORD bits) = 0;
    // Restores every lost surface and reloads the textures; 0 when the front buffer can't be.
    virtual BOOL RestoreSurfaces() = 0;

    virtual CDisplayDevice* Device() = 0;
    virtual CDisplaySurface* FrontBuffer() = 0;
    // The surface the view renders into.
    virtual CDisplaySurface* RenderTarget() = 0;
    // The view's back buffer lies in non-local video memory.
    virtual bool NonLocalBackBuffer() const = 0;

    // The tile loader's calls: the index bits of the texture format (8 or 4 for a palettised
    // one, 0 for RGB, -1 with none chosen), its pixel format, an 8-bit palette from 256 entries
    // (those from count on reserved), a system-memory texture surface.
    virtual int TextureIndexBits() const { return -1; }
    virtual DDPIXELFORMAT TextureFormat() const { return {}; }
    virtual std::shared_ptr<CDDPalette> CreatePalette(PALETTEENTRY* entries, int count) {
        (void)entries;
        (void)count;
        return nullptr;
    }
    virtual std::shared_ptr<CDDSurface> CreateTextureSurface(DWORD width, DWORD height) {
        (void)width;
        (void)height;
        return nullptr;
    }
    // Takes over the prepared terrain surfaces (the entries are emptied); throws
    // CDirectXException* when a texture can't be loaded.
    virtual BOOL LoadTerrainTextures(D3DTerrainSurfaces& surfaces) {
        (void)surfaces;
        return FALSE;
    }
    // The battle view's frame: the mesh of the visible cells, then clear and render.
    virtual void BuildTerrainMesh(const RECT* cells, const D3DTerrainPlanes* map,
                                  const BYTE* lights) {
        (void)cells;
        (void)map;
        (void)lights;
    }
    virtual BOOL ClearViewport() { return FALSE; }
    virtual BOOL RenderScene() { return FALSE; }
    // Shows the rendered picture in the window.
    virtual BOOL Present() { return FALSE; }
    // The window lost the input focus.
    virtual void FocusLost() {}
};

using D3DViewFactory = std::function<std::unique_ptr<CD3DViewBase>()>;
// The maker of the view; the program installs view3d's (InstallD3DView). Without one, selecting
// the view fails the display set-up. Returns the factory it replaced.
D3DViewFactory SetD3DViewFactory(D3DViewFactory factory);
// A new view, or null.
std::unique_ptr<CD3DViewBase> CreateD3DView();

// Where the view and the display write a line about the view (stderr by default). Returns the
// hook it replaced; an empty hook restores the default.
using D3DViewLogHook = std::function<void(const char* line)>;
D3DViewLogHook SetD3DViewLog(D3DViewLogHook hook);
void D3DViewLog(const char* line);
