// The three-dimensional terrain view as the display layer sees it. Nothing selects it (see
// DisplayFlags); the display keeps the branches that would use it.
#pragma once

#include <functional>
#include <memory>

#include "platform/ddraw.h"

class CD3DView {
public:
    virtual ~CD3DView() = default;

    // Makes the device and its surfaces for the window; non-zero on success.
    virtual BOOL Init(void* window, const char* commandLine) = 0;
    // Switches to the mode unless it is current; the device and front buffer may change.
    virtual BOOL SelectMode(DWORD width, DWORD height, DWORD bits) = 0;
    // Restores every lost surface and reloads the textures; 0 when the front buffer can't be.
    virtual BOOL RestoreSurfaces() = 0;

    virtual CDisplayDevice* Device() = 0;
    virtual CDisplaySurface* FrontBuffer() = 0;
    // The surface the battle view's terrain is copied into.
    virtual CDisplaySurface* RenderTarget() = 0;
    // The view's back buffer lies in non-local video memory.
    virtual bool NonLocalBackBuffer() const = 0;
};

using D3DViewFactory = std::function<std::unique_ptr<CD3DView>()>;
// The maker of the view; none is installed, so selecting the view fails the display set-up.
// Returns the factory it replaced.
D3DViewFactory SetD3DViewFactory(D3DViewFactory factory);
// A new view, or null.
std::unique_ptr<CD3DView> CreateD3DView();
