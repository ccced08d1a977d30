// Presenting, clearing, lost surfaces, mode, window, driver and texture-format changes, pause,
// the save area under the software cursor and the statistics overlay.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/input.h"
#include "view3d/d3dview.h"

namespace {

// Exceptions travel as heap pointers, so whoever catches one owns it: pass it to Report, which
// deletes it, delete it directly, or send it on with a bare throw.
[[noreturn]] void Throw(const char* text, HRESULT result) {
    throw new CDirectXException(text, result);
}

[[noreturn]] void Throw(const char* text) {
    throw new CDirectXException(text);
}

} // namespace

// Size and depth must match an entry of displayModes exactly; no nearest mode is tried, and an
// unknown one returns FALSE with nothing changed.
BOOL CD3DView::SelectMode(DWORD width, DWORD height, DWORD bits) {
    for (size_t i = 0; i < displayModes.size(); ++i) {
        const DisplayModeRecord& m = displayModes[i];
        if (DWORD(m.width) != width || DWORD(m.height) != height || DWORD(m.bitsPerPixel) != bits)
            continue;
        // ChangeMode would release and rebuild every surface and texture, so the mode already on
        // screen is left alone. The fullScreen test is needed because currentModeIndex also names
        // a mode while the view is in a window.
        if (int(i) == currentModeIndex && fullScreen)
            return TRUE;
        // A change that failed is a failure: the buffers are gone.
        try {
            return ChangeMode(int(i));
        } catch (CDirectXException* e) {
            Report(e);
            return FALSE;
        }
    }
    return FALSE;
}

// Copies the finished back buffer to the front buffer. A disabled view gives FALSE, but a paused
// one gives TRUE without drawing, so a pause does not look like a failure to the caller.
BOOL CD3DView::Present() {
    if (!renderingEnabled)
        return FALSE;
    if (paused)
        return TRUE;
    // Drawn into the back buffer before the copy, so the overlay reaches the screen together with
    // the frame it counts.
    DrawStatistics();
    // The rendered rectangle, which is the whole back buffer unless a resize kept larger ones.
    const RECT to{clientX, clientY, clientX + renderWidth, clientY + renderHeight};
    // Only the destination carries the client offset. With the client area at (100, 80) and 640 x
    // 480 rendered, the source 0,0 to 640,480 lands on 100,80 to 740,560.
    const RECT from{0, 0, renderWidth, renderHeight};
    lastResult = frontBuffer->Blt(&to, backBuffer.get(), &from, DDBLT_WAIT, nullptr);
    // Restore gives back the memory but not the pixels, so the buffers are cleared rather than
    // shown with undefined contents. This frame is dropped, and TRUE lets the caller go on to the
    // next.
    if (lastResult == DDERR_SURFACELOST) {
        frontBuffer->Restore();
        backBuffer->Restore();
        try {
            ClearBuffers();
        } catch (CDirectXException* e) {
            delete e;
        }
        return TRUE;
    }
    return lastResult == DD_OK;
}

// Copies the opposite way from Present: a rectangle of the front buffer goes into the back buffer.
// The rectangle is in picture coordinates, and null means the whole picture.
BOOL CD3DView::PresentRect(const RECT* rect) {
    if (!renderingEnabled)
        return FALSE;
    if (paused)
        return TRUE;
    if (fullScreen) {
        lastResult = backBuffer->Blt(rect, frontBuffer.get(), rect, DDBLT_WAIT, nullptr);
    } else {
        // The window's rectangle of the front buffer (moved by the client origin) back into
        // the back buffer.
        const RECT r = rect ? *rect : RECT{0, 0, renderWidth, renderHeight};
        // A rectangle 10,10 to 50,50 in a window whose client area starts at (100, 80) is read
        // from 110,90 to 150,130 of the screen.
        const RECT from{r.left + clientX, r.top + clientY, r.right + clientX, r.bottom + clientY};
        lastResult = backBuffer->Blt(&r, frontBuffer.get(), &from, DDBLT_WAIT, nullptr);
    }
    // The copy is not tried again, since a lost front buffer has no picture left to fetch.
    if (lastResult == DDERR_SURFACELOST) {
        RestoreSurfaces();
        return TRUE;
    }
    return lastResult == DD_OK;
}

BOOL CD3DView::ClearViewport() {
    if (!renderingEnabled || !viewport)
        return FALSE;
    const D3DRECT r{0, 0, renderWidth, renderHeight};
    // The Z-buffer is cleared along with the picture only while renderState has it switched on.
    lastResult = viewport->Clear(1, &r,
                                 D3DCLEAR_TARGET | (renderState.zBufferOn ? D3DCLEAR_ZBUFFER : 0));
    return lastResult == DD_OK;
}

// Brings back whatever surfaces are lost, buffers first and textures last. It stops with FALSE at
// the first buffer that cannot be restored; surfaces still lost are found again by the next call.
BOOL CD3DView::RestoreSurfaces() {
    for (const auto* s : {&frontBuffer, &backBuffer, &zBuffer})
        if (*s && (*s)->IsLost() == DDERR_SURFACELOST) {
            lastResult = (*s)->Restore();
            if (lastResult != DD_OK)
                return FALSE;
        }
    if (cursorSave && cursorSave->IsLost() == DDERR_SURFACELOST) {
        lastResult = cursorSave->Restore();
        if (lastResult != DD_OK)
            return FALSE;
        try {
            ClearBuffers();
        } catch (CDirectXException* e) {
            Report(e);
            return FALSE;
        }
    }
    // A restored texture has memory but no image, so it is loaded again. One that cannot be
    // restored yet is passed over and stays lost, which leaves it for a later call.
    for (DWORD key : textures.Keys()) {
        TextureRecord& r = textures.Get(key);
        if (!r.surface || r.surface->IsLost() != DDERR_SURFACELOST)
            continue;
        if (r.surface->Restore() != DD_OK)
            continue;
        try {
            ReloadTextureSurf(key);
        } catch (CDirectXException* e) {
            Report(e);
            return FALSE;
        }
    }
    return TRUE;
}

// Copies the back buffer's pixels around (x, y) into cursorSave, to be put back by
// RestoreUnderCursor. It has to run before the cursor is drawn, or the cursor itself would be
// saved.
BOOL CD3DView::SaveUnderCursor(LONG x, LONG y) {
    if (!backBuffer || !cursorSave)
        return FALSE;
    DDSURFACEDESC back, save;
    lastResult = backBuffer->Lock(nullptr, &back, DDLOCK_WAIT);
    if (lastResult != DD_OK) {
        if (lastResult == DDERR_SURFACELOST)
            backBuffer->Restore();
        return FALSE;
    }
    // The back buffer is already locked here, so each early return below must unlock it; a surface
    // left locked cannot be blitted.
    lastResult = cursorSave->Lock(nullptr, &save, DDLOCK_WAIT);
    if (lastResult != DD_OK) {
        if (lastResult == DDERR_SURFACELOST)
            cursorSave->Restore();
        backBuffer->Unlock(back.lpSurface);
        return FALSE;
    }
    // A negative position moves to the edge: (-5, 10) saves from (0, 10). Without this the row
    // addresses would start before the surface's memory.
    x = std::max<LONG>(x, 0);
    y = std::max<LONG>(y, 0);
    const LONG backWidth = LONG(back.dwWidth), backHeight = LONG(back.dwHeight);
    if (x >= backWidth || y >= backHeight) {
        cursorSave->Unlock(save.lpSurface);
        backBuffer->Unlock(back.lpSurface);
        return FALSE;
    }
    // The clamped position is stored, not the one passed in, so the restore writes to the same
    // pixels that were read.
    cursorSaveX = x;
    cursorSaveY = y;
    // An area that fits is taken whole: x = 100 with a 64-pixel save surface in a 640-pixel buffer
    // gives 164 < 640, so 64 columns. Nearer the edge it is cut short, so no row runs past the
    // buffer.
    const LONG columns = x + LONG(save.dwWidth) < backWidth ? LONG(save.dwWidth) : backWidth - x - 1;
    const LONG rows = y + LONG(save.dwHeight) < backHeight ? LONG(save.dwHeight) : backHeight - y - 1;
    // One pixel size serves both surfaces, so they must share a format. At 16 bits it is 2 bytes,
    // and 64 columns make 128 bytes a row.
    const size_t bytes = back.ddpfPixelFormat.dwRGBBitCount / 8;
    // Each surface advances by its own lPitch, which may be larger than the visible row, so the
    // block cannot be copied in one piece.
    for (LONG r = 0; r < rows; ++r)
        std::memcpy(static_cast<BYTE*>(save.lpSurface) + ptrdiff_t(r) * save.lPitch,
                    static_cast<const BYTE*>(back.lpSurface) + ptrdiff_t(y + r) * back.lPitch +
                        size_t(x) * bytes,
                    size_t(std::max<LONG>(columns, 0)) * bytes);
    // Both surfaces are unlocked before either result is looked at, so RestoreSurfaces does not
    // meet one that is still locked.
    const HRESULT a = cursorSave->Unlock(save.lpSurface);
    const HRESULT b = backBuffer->Unlock(back.lpSurface);
    if (a == DDERR_SURFACELOST || b == DDERR_SURFACELOST)
        RestoreSurfaces();
    cursorSaved = 1;
    return TRUE;
}

// Writes the saved pixels back where SaveUnderCursor took them. With nothing saved it succeeds at
// once, and after a failed lock cursorSaved stays set, so the call can be repeated.
BOOL CD3DView::RestoreUnderCursor() {
    if (!cursorSaved)
        return TRUE;
    if (!backBuffer || !cursorSave)
        return FALSE;
    DDSURFACEDESC back, save;
    lastResult = backBuffer->Lock(nullptr, &back, DDLOCK_WAIT);
    if (lastResult != DD_OK) {
        if (lastResult == DDERR_SURFACELOST)
            backBuffer->Restore();
        return FALSE;
    }
    lastResult = cursorSave->Lock(nullptr, &save, DDLOCK_WAIT);
    if (lastResult != DD_OK) {
        if (lastResult == DDERR_SURFACELOST)
            cursorSave->Restore();
        backBuffer->Unlock(back.lpSurface);
        return FALSE;
    }
    const LONG x = cursorSaveX, y = cursorSaveY;
    const LONG backWidth = LONG(back.dwWidth), backHeight = LONG(back.dwHeight);
    const LONG columns = x + LONG(save.dwWidth) < backWidth ? LONG(save.dwWidth) : backWidth - x - 1;
    const LONG rows = y + LONG(save.dwHeight) < backHeight ? LONG(save.dwHeight) : backHeight - y - 1;
    const size_t bytes = back.ddpfPixelFormat.dwRGBBitCount / 8;
    for (LONG r = 0; r < rows; ++r)
        std::memcpy(static_cast<BYTE*>(back.lpSurface) + ptrdiff_t(y + r) * back.lPitch +
                        size_t(x) * bytes,
                    static_cast<const BYTE*>(save.lpSurface) + ptrdiff_t(r) * save.lPitch,
                    size_t(std::max<LONG>(columns, 0)) * bytes);
    const HRESULT a = cursorSave->Unlock(save.lpSurface);
    const HRESULT b = backBuffer->Unlock(back.lpSurface);
    if (a == DDERR_SURFACELOST || b == DDERR_SURFACELOST)
        RestoreSurfaces();
    // The saved pixels are used once; a second call would otherwise stamp an old background over a
    // newer picture.
    cursorSaved = 0;
    return TRUE;
}

// Tears down everything that depends on the display and rebuilds it in full screen. An unusable
// index throws to the caller before anything is released; failures during the rebuild are reported
// here and return FALSE, with rendering left off.
BOOL CD3DView::ChangeMode(int index) {
    renderingEnabled = 0;
    // This may replace index with another mode when the driver cannot draw at the requested depth,
    // so the range is checked afterwards.
    VerifyDriverAndMode(&currentDriverIndex, &index);
    if (index < 0 || size_t(index) >= displayModes.size())
        Throw("The selected D3D device driver is not compatible with the current display depth or "
              "any supported fullscreen modes.\n");
    // The viewport goes first because it must be taken off the device, and ReleaseSurfaces drops
    // the device.
    ReleaseViewport();
    if (fullScreen) {
        try {
            ClearBuffers();
        } catch (CDirectXException* e) {
            delete e;
        }
    }
    ReleaseAllTextures();
    ReleaseSurfaces();
    // The size is noted only when leaving a window. Going from one full-screen mode to another
    // keeps the earlier window size for ChangeDriver to return to.
    if (!fullScreen) {
        savedWindowWidth = renderWidth;
        savedWindowHeight = renderHeight;
    }
    const BOOL wasFull = fullScreen;
    const DisplayModeRecord m = displayModes[size_t(index)];
    const int driver = currentDriverIndex;
    renderWidth = m.width;
    renderHeight = m.height;
    try {
        // The order matters: exclusive level before the mode change, buffers before the palette
        // and Z-buffer that attach to them, the Z-buffer before the device, and the device before
        // textures, viewport and render state.
        SetCooperativeLevel(1);
        SetDisplayMode(m.width, m.height, m.bitsPerPixel);
        currentModeIndex = index;
        // SetDisplayMode stores only size and depth; the whole record also brings the pixel format
        // that EnumerateTextureFormats compares with.
        currentMode = m;
        CreateBuffers(m.width, m.height, m.bitsPerPixel, 1, drivers[size_t(driver)].isHardware);
        CreateScreenPalette();
        CreateZBuffer(m.width, m.height, driver);
        CreateDevice(driver);
        LoadAllTextures();
        CreateViewport(m.width, m.height);
        SetRenderState();
    } catch (CDirectXException* e) {
        Report(e);
        ReleaseViewport();
        ReleaseAllTextures();
        ReleaseSurfaces();
        // The desktop is brought back only if the view came from a window. The user has already
        // seen the first error, so a second one here is deleted silently.
        if (!wasFull) {
            try {
                RestoreDisplayMode();
                SetCooperativeLevel(0);
            } catch (CDirectXException* again) {
                delete again;
            }
        }
        return FALSE;
    }
    // Keeps the mouse inside the new screen; cursorConfined records it so that ReleaseCursorClip
    // knows there is something to undo.
    const RECT confine{0, 0, m.width, m.height};
    ::ClipCursor(&confine);
    cursorConfined = 1;
    renderingEnabled = 1;
    return TRUE;
}

// Rebuilds the view in a window, from full screen or from another size. All its exceptions end in
// the outer catch, so callers see only TRUE or FALSE.
BOOL CD3DView::ChangeWindowSize(int width, int height) {
    try {
        // Tested before anything is switched off or released, so a refusal leaves the current
        // picture working.
        if (!isPrimary)
            Throw("It is not possible to create a D3D window with a hardware DirectDraw device.  "
                  "Check the bIsPrimary flag before calling D3DAppWindow.");
        renderingEnabled = 0;
        ReleaseViewport();
        if (fullScreen) {
            try {
                ClearBuffers();
            } catch (CDirectXException* e) {
                delete e;
            }
        }
        ReleaseAllTextures();
        ReleaseSurfaces();
        const BOOL wasFull = fullScreen;
        const int driver = currentDriverIndex;
        try {
            if (wasFull)
                RestoreDisplayMode();
            SetCooperativeLevel(0);
            ReleaseCursorClip();
            ResizeWindow(width, height, wasFull);
            CreateBuffers(width, height, NoneFound, 0, drivers[size_t(driver)].isHardware);
            CreateScreenPalette();
            // CreateBuffers raises small sizes to 50, so the sizes it stored are used here: a
            // width of 30 gives buffers, Z-buffer and viewport of 50.
            CreateZBuffer(bufferWidth, bufferHeight, driver);
            CreateDevice(driver);
            LoadAllTextures();
            CreateViewport(bufferWidth, bufferHeight);
            SetRenderState();
        } catch (CDirectXException*) {
            // Drops whatever part was built, then rethrows the same exception for the outer catch
            // to report.
            ReleaseViewport();
            ReleaseAllTextures();
            ReleaseSurfaces();
            throw;
        }
    } catch (CDirectXException* e) {
        // Reported here, the refusal of a window included.
        Report(e);
        return FALSE;
    }
    renderingEnabled = 1;
    return TRUE;
}

void CD3DView::ResizeWindow(int width, int height, BOOL fromFullScreen) {
    modeChangeInProgress = 1;
    // The window is the display's screen: coming back from full screen it takes the size;
    // otherwise the window keeps its size and only the rendered size follows.
    if (fromFullScreen)
        directDraw->SetWindowClientSize(DWORD(std::max(width, 1)), DWORD(std::max(height, 1)));
    // Read after the resize, since the client area may have moved with it; Present adds this
    // origin to every copy.
    const POINT origin = directDraw->ClientOrigin();
    clientX = origin.x;
    clientY = origin.y;
    renderWidth = width;
    renderHeight = height;
    modeChangeInProgress = 0;
}

// Keeps the present kind of display if the new driver allows it; otherwise VerifyDriverAndMode
// picks another, so a change of driver can also switch between window and full screen.
BOOL CD3DView::ChangeDriver(int driver) {
    int mode = fullScreen ? currentModeIndex : UseWindow;
    VerifyDriverAndMode(&driver, &mode);
    if (driver == NoneFound || mode == NoneFound)
        Throw("Failed in ChangeDriver.\n");
    currentDriverIndex = driver;
    MarkUsableModes(driver);
    if (mode != UseWindow)
        return ChangeMode(mode);
    // Leaving full screen, the window comes back at the size it had; in a window it keeps the
    // rendered size.
    int width = fullScreen ? savedWindowWidth : renderWidth;
    int height = fullScreen ? savedWindowHeight : renderHeight;
    if (width <= 0 || height <= 0) {
        width = 640;
        height = 480;
    }
    const BOOL ok = ChangeWindowSize(width, height);
    // In a window the current mode is only the one kept for a later full screen. If the new driver
    // cannot draw at its depth, another is chosen, even when the window change failed.
    const DWORD depths = drivers[size_t(driver)].desc.dwDeviceRenderBitDepth;
    const int flag = BitDepthToFlag(currentMode.bitsPerPixel);
    if (flag == NoneFound || !(DWORD(flag) & depths))
        ChooseMode(&currentModeIndex, depths);
    return ok;
}

BOOL CD3DView::HandleResize(int kind, int width, int height) {
    // 1 is SIZE_MINIMIZED. The surfaces are kept, and the first size message after it only clears
    // the flag.
    if (kind == 1) {
        minimized = 1;
        return TRUE;
    }
    if (fullScreen || minimized) {
        minimized = 0;
        return TRUE;
    }
    // Nothing is drawn while the surfaces change, nor after a change that failed.
    renderingEnabled = 0;
    try {
        // Needed for the client origin. It also resets the rendered size to 640 x 480, which is
        // why the new size is stored further down.
        ReadClientArea();
        width = std::max(width, 50);
        height = std::max(height, 50);
        ReleaseViewport();
        const int driver = currentDriverIndex;
        // Buffers that a failed change released are made again, whatever the size.
        if (!backBuffer || bufferWidth < width || bufferHeight < height ||
            width < bufferWidth / 2 || height < bufferHeight / 2) {
            ReleaseSurfaces();
            CreateBuffers(width, height, NoneFound, 0, drivers[size_t(driver)].isHardware);
            CreateScreenPalette();
            CreateZBuffer(width, height, driver);
            CreateDevice(driver);
            // Texture handles belong to the device they were asked from, so the new device must
            // give each loaded texture a new one.
            if (drivers[size_t(driver)].doesTextures)
                for (DWORD key : textures.Keys())
                    if (textures.Get(key).texture)
                        GetTextureHandle(key);
        }
        // The viewport and the picture take the new size.
        renderWidth = width;
        renderHeight = height;
        // The viewport was released above in either case, so it is made again even when the
        // buffers were kept.
        CreateViewport(width, height);
        SetRenderState();
    } catch (CDirectXException* e) {
        Report(e);
        ReleaseViewport();
        ReleaseSurfaces();
        return FALSE;
    }
    renderingEnabled = 1;
    return TRUE;
}

// Reloads every texture in the chosen format. The index is checked before the release, so a bad
// one costs nothing. The choice lasts until a device is next created, as EnumerateTextureFormats
// then picks afresh.
BOOL CD3DView::ChangeTextureFormat(int index) {
    if (index < 0 || size_t(index) >= textureFormats.size())
        Throw("Enumeration of texture formats failed.\n");
    ReleaseAllTextures();
    currentTextureFormatIndex = index;
    currentTextureFormat = textureFormats[size_t(index)];
    try {
        LoadAllTextures();
    } catch (CDirectXException*) {
        ReleaseAllTextures();
        throw;
    }
    return TRUE;
}

// Pausing makes the screen usable for ordinary windows; unpausing puts the palette back. Present
// and PresentRect draw nothing in between.
BOOL CD3DView::Pause(BOOL pause) {
    if (pause) {
        paused = 1;
        ReleaseCursorClip();
        if (fullScreen) {
            if (primaryPalettised && palette) {
                lastResult = palette->GetEntries(0, 0, 256, currentPalette.data());
                if (lastResult != DD_OK)
                    Throw("Getting palette entries before a pause failed.\n", lastResult);
                // Entries 10 to 245, 236 in all, keep the picture's colours, while the ten at each
                // end return to the system's, so that windows and dialogs show in their usual
                // colours.
                std::copy(currentPalette.begin() + 10, currentPalette.begin() + 246,
                          systemPalette.begin() + 10);
                lastResult = palette->SetEntries(0, 0, 256, systemPalette.data());
                if (lastResult != DD_OK)
                    Throw("Returning palette entries to defaults failed.\n", lastResult);
            }
            // With flipping surfaces, GDI may be drawing to the one not on show; this brings its
            // surface to the front so that dialogs can be seen.
            if (isPrimary) {
                lastResult = directDraw->FlipToGDISurface();
                if (lastResult != DD_OK)
                    Throw("Flipping to GDI surface failed.\n", lastResult);
            }
        }
        return TRUE;
    }
    paused = 0;
    if (fullScreen && primaryPalettised && palette) {
        lastResult = palette->SetEntries(0, 0, 256, currentPalette.data());
        if (lastResult != DD_OK)
            Throw("Setting palette entries during unpause failed.\n", lastResult);
    }
    return TRUE;
}

void CD3DView::FocusLost() {
    ReleaseCursorClip();
}

void CD3DView::ReleaseCursorClip() {
    if (!cursorConfined)
        return;
    ::ClipCursor(nullptr);
    cursorConfined = 0;
}

// Counts a frame on each call and writes four lines, 20 pixels apart. The memory figures are those
// ReadTextureMemory last stored; they are not refreshed here.
BOOL CD3DView::DrawStatistics() {
    const DWORD now = timeGetTime();
    if (!statisticsStarted) {
        statisticsStarted = true;
        statisticsStart = now;
    }
    ++statisticsFrames;
    // Unsigned subtraction stays right when timeGetTime wraps round to 0.
    const DWORD elapsed = now - statisticsStart;
    if (elapsed >= 1000) {
        // The rate is averaged over the real interval: 30 frames in 1500 ms give 30 * 1000 / 1500
        // = 20. Until the first second has passed the overlay shows 0.
        framesPerSecond = float(statisticsFrames) * 1000.0f / float(elapsed);
        statisticsStart = now;
        statisticsFrames = 0;
    }
    if (!backBuffer)
        return FALSE;
    char line[64];
    constexpr DWORD kYellow = 0x0000FFFF, kBlack = 0;
    std::snprintf(line, sizeof line, "fps = %g", double(framesPerSecond));
    backBuffer->DrawText(0, 0, line, kYellow, kBlack);
    std::snprintf(line, sizeof line, "HW = %d", int(currentDriver.isHardware));
    backBuffer->DrawText(0, 20, line, kYellow, kBlack);
    std::snprintf(line, sizeof line, "total = %d", int(textureMemoryTotal));
    backBuffer->DrawText(0, 40, line, kYellow, kBlack);
    std::snprintf(line, sizeof line, "free = %d", int(textureMemoryFree));
    backBuffer->DrawText(0, 60, line, kYellow, kBlack);
    return TRUE;
}

// Throws if there is no DirectDraw object or the query fails. A card that reports no memory of its
// own is answered with the emulation layer's figure.
DWORD CD3DView::GetTotalVideoMemory() {
    DDCAPS hardware, emulation;
    lastResult = directDraw ? directDraw->GetCaps(&hardware, &emulation) : DDERR_INVALIDOBJECT;
    if (lastResult != DD_OK)
        Throw("Getting DD capabilities failed while checking total video memory.\n", lastResult);
    return hardware.dwVidMemTotal ? hardware.dwVidMemTotal : emulation.dwVidMemTotal;
}

DWORD CD3DView::GetFreeVideoMemory() {
    DDCAPS hardware, emulation;
    lastResult = directDraw ? directDraw->GetCaps(&hardware, &emulation) : DDERR_INVALIDOBJECT;
    if (lastResult != DD_OK)
        Throw("Getting DD capabilities failed while checking total video memory.\n", lastResult);
    // The choice rests on the total, not on the free amount, so a full card answers 0 instead of
    // slipping over to the emulation figure.
    return hardware.dwVidMemTotal ? hardware.dwVidMemFree : emulation.dwVidMemFree;
}
