// The view's creation: the display device, the mode and driver tables and the choice between
// them, the buffers, the screen palette, the Z-buffer, the device, its texture formats, the
// viewport, the render state; and the release of all of it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/graphics/display.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "view3d/d3dview.h"

// Static, so the frame counters are shared by all views and outlive each of them.
DWORD CD3DView::statisticsFrames = 0;
DWORD CD3DView::statisticsStart = 0;
bool CD3DView::statisticsStarted = false;
float CD3DView::framesPerSecond = 0.0f;

namespace {

[[noreturn]] void Throw(const char* text, HRESULT result) {
    throw new CDirectXException(text, result);
}

// For refusals decided here, where no DirectX call has failed and there is no result code to give.
[[noreturn]] void Throw(const char* text) {
    throw new CDirectXException(text);
}

// A depth flag as a mask: NoneFound meets nothing.
DWORD FlagMask(int flag) {
    return flag == NoneFound ? 0 : DWORD(flag);
}

// Cuts a long name to fit and always ends it with a zero; a null name becomes an empty one.
void CopyName(char* out, size_t size, const char* in) {
    std::snprintf(out, size, "%s", in ? in : "");
}

} // namespace

int BitDepthToFlag(int bits) {
    // A depth of zero or less is passed as 0, and a depth without a flag comes back as NoneFound,
    // which FlagMask turns into an empty mask.
    const DWORD flag = platform::d3d::DepthFlag(bits > 0 ? DWORD(bits) : 0);
    return flag ? int(flag) : NoneFound;
}

// Looks for a switch as a complete word, with case counting. In -map"a b" -emulation, the first
// word is skipped for its quotes and the second matches -emulation.
bool HasArgument(const char* commandLine, const char* argument) {
    if (!commandLine || !argument || !*argument)
        return false;
    const std::string line(commandLine), wanted(argument);
    std::string word;
    bool quoted = false, inWord = false, hadQuote = false;
    // Runs one step past the end with a made-up space, so the last word is compared too. If a
    // quote was never closed, that space is just added to the word and nothing matches.
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        // The quote itself is not stored; it only decides whether the following spaces end the
        // word.
        if (c == '"') {
            quoted = !quoted;
            hadQuote = true;
            inWord = true;
            continue;
        }
        if (c == ' ' && !quoted) {
            // A word with a quoted part is a value (-map"name"), never a switch.
            if (inWord && !hadQuote && word == wanted)
                return true;
            word.clear();
            inWord = hadQuote = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    return false;
}

CD3DView::CD3DView() = default;

// ReleaseAll drops the DirectX objects; the texture records, which have to survive mode changes
// for LoadAllTextures, are cleared afterwards.
CD3DView::~CD3DView() {
    ReleaseAll();
    textures.Clear();
    materials.Clear();
}

// Takes ownership: the exception is deleted on return, so the caller must not touch it again.
void CD3DView::Report(CDirectXException* e) {
    std::unique_ptr<CDirectXException> owned(e);
    ::MessageBox(window, owned ? owned->message.c_str() : "", nullptr, MB_OK | MB_ICONERROR);
}

// Reads the switches, creates everything and then measures texture memory. If both switches are
// given, -systemmemory wins, and it implies emulation as well.
BOOL CD3DView::Init(void* windowHandle, const char* commandLine) {
    systemMemoryOnly = 0;
    emulationOnly = 0;
    if (HasArgument(commandLine, "-systemmemory"))
        systemMemoryOnly = 1;
    else if (HasArgument(commandLine, "-emulation"))
        emulationOnly = 1;
    // -systemmemory gives 1, from which CreateAll sets both options. -emulation gives 6, of which
    // CreateAll tests the 2.
    const DWORD flags = (systemMemoryOnly ? 1u : 0u) + (emulationOnly ? 6u : 0u);
    if (!CreateAll(flags, windowHandle))
        return FALSE;
    directDraw->SetCaption("Tarvel : Ashen Vow");
    // Measured after creation, so the free figure already allows for the buffers.
    ReadTextureMemory();
    return TRUE;
}

// Builds the view from nothing, each step resting on those before it: the desktop depth is needed
// by the driver list, both lists by the choice, and the choice by the surfaces. Any failure is
// reported, everything made so far is released, and FALSE is returned.
BOOL CD3DView::CreateAll(DWORD flags, void* windowHandle) {
    try {
        if (flags & 1)
            systemMemoryOnly = emulationOnly = 1;
        if (flags & 2)
            emulationOnly = 1;
        CreateDirectDraw(emulationOnly ? 4 : 0);
        ReadDesktopMode();
        EnumerateDisplayModes();
        CreateDirect3D();
        EnumerateDrivers();
        // Must be set before the cooperative level and the clipper, which both take this window.
        window = windowHandle;
        // Both are left open, so the view starts in a window if the display device is the primary
        // and the driver can draw at the desktop's depth, and in full screen otherwise.
        int driver = ChooseAutomatically, mode = ChooseAutomatically;
        VerifyDriverAndMode(&driver, &mode);
        ReadClientArea();
        const DriverRecord& d = drivers[size_t(driver)];
        if (mode == UseWindow) {
            SetCooperativeLevel(0);
            CreateBuffers(renderWidth, renderHeight, NoneFound, 0, d.isHardware);
            // Does not affect the window itself: it moves the mode kept for a later full screen to
            // one whose depth this driver supports.
            if (!(FlagMask(BitDepthToFlag(currentMode.bitsPerPixel)) & d.desc.dwDeviceRenderBitDepth))
                ChooseMode(&currentModeIndex, d.desc.dwDeviceRenderBitDepth);
        } else {
            const DisplayModeRecord m = displayModes[size_t(mode)];
            // The window's size is noted before the mode's size replaces it, so leaving full
            // screen has a size to go back to.
            savedWindowWidth = renderWidth;
            savedWindowHeight = renderHeight;
            renderWidth = m.width;
            renderHeight = m.height;
            SetCooperativeLevel(1);
            SetDisplayMode(m.width, m.height, m.bitsPerPixel);
            currentModeIndex = mode;
            CreateBuffers(m.width, m.height, m.bitsPerPixel, 1, d.isHardware);
        }
        CreateScreenPalette();
        CreateZBuffer(renderWidth, renderHeight, driver);
        CreateDevice(driver);
        LoadAllTextures();
        MarkUsableModes(driver);
        CreateViewport(renderWidth, renderHeight);
        SetRenderState();
        CreateStatisticsFont();
        // Set last, so nothing is presented from a half-built view.
        created = 1;
        renderingEnabled = 1;
        return TRUE;
    } catch (CDirectXException* e) {
        // Shown before ReleaseAll, which clears the window that the message box belongs to.
        Report(e);
        ReleaseAll();
        return FALSE;
    }
}

// Takes the first separate display device with 3D hardware, or else the default device. Flag 4
// skips the search, as emulation has no use for such a card.
void CD3DView::CreateDirectDraw(DWORD flags) {
    directDraw.reset();
    const DWORD w = DWORD(std::max<LONG>(ScreenWidth, 1)), h = DWORD(std::max<LONG>(ScreenHeight, 1));
    if (!(flags & 4)) {
        lastResult = DirectDrawEnumerate([&](const GUID* guid, const char*, const char*) -> BOOL {
            // The default device (no GUID) is passed over: a card of its own with 3D is wanted.
            if (!guid)
                return TRUE;
            std::shared_ptr<CDirectDraw> dd;
            // A device that cannot be opened is passed over, so one bad entry does not end the
            // search.
            if (DirectDrawCreate(guid, w, h, &dd) != DD_OK)
                return TRUE;
            DDCAPS hardware, emulation;
            // Returning FALSE stops the enumeration at the first match. A device that does not
            // match is let go when dd leaves scope.
            if (dd->GetCaps(&hardware, &emulation) == DD_OK && (hardware.dwCaps & DDCAPS_3D)) {
                directDraw = dd;
                // A device found here is not the desktop's, so the view can only run in full
                // screen; VerifyDriverAndMode refuses a window.
                isPrimary = 0;
                return FALSE;
            }
            return TRUE;
        });
        if (lastResult != DD_OK)
            Throw("DirectDrawEnumerate failed.\n", lastResult);
    }
    if (!directDraw) {
        isPrimary = 1;
        lastResult = DirectDrawCreate(nullptr, w, h, &directDraw);
        if (lastResult != DD_OK)
            Throw("DirectDrawCreate failed.\n", lastResult);
    }
    // Keeps the desktop's colours for Pause to put back; the working palette starts as a copy.
    directDraw->GetSystemPaletteEntries(0, 256, systemPalette.data());
    currentPalette = systemPalette;
}

// Has to run before any mode change, or it would record the program's own mode. The depth read
// here decides which drivers can draw in a window.
void CD3DView::ReadDesktopMode() {
    DDSURFACEDESC d;
    lastResult = directDraw->GetDisplayMode(&d);
    if (lastResult != DD_OK)
        Throw("Getting the current display mode failed.\n", lastResult);
    desktopWidth = int(d.dwWidth);
    desktopHeight = int(d.dwHeight);
    desktopBitsPerPixel = int(d.ddpfPixelFormat.dwRGBBitCount);
}

// Lists the modes up to 1024 x 768, at most 50 of them, sorts them and picks a starting mode.
void CD3DView::EnumerateDisplayModes() {
    displayModes.clear();
    lastResult = directDraw->EnumDisplayModes([this](const DDSURFACEDESC& d) {
        if (d.dwWidth > 1024 || d.dwHeight > 768)
            return DDENUMRET_OK;
        DisplayModeRecord r;
        r.desc = d;
        r.width = int(d.dwWidth);
        r.height = int(d.dwHeight);
        r.bitsPerPixel = int(d.ddpfPixelFormat.dwRGBBitCount);
        // Whether a mode can be used depends on the driver, so MarkUsableModes fills this in once
        // one is chosen.
        r.usable = 0;
        displayModes.push_back(r);
        return displayModes.size() >= 50 ? DDENUMRET_CANCEL : DDENUMRET_OK;
    });
    if (lastResult != DD_OK) {
        // Entries gathered before the failure are thrown away, so no one works with a partial
        // list.
        displayModes.clear();
        Throw("EnumDisplayModes failed.\n", lastResult);
    }
    // Deepest first, then widest, then tallest: 800 x 600 x 32 comes before 1024 x 768 x 16.
    // ChooseMode relies on this when it falls back to the first match. Modes equal in all three
    // keep the order DirectDraw gave them.
    std::stable_sort(displayModes.begin(), displayModes.end(),
                     [](const DisplayModeRecord& a, const DisplayModeRecord& b) {
                         if (a.bitsPerPixel != b.bitsPerPixel)
                             return a.bitsPerPixel > b.bitsPerPixel;
                         if (a.width != b.width)
                             return a.width > b.width;
                         return a.height > b.height;
                     });
    // Entry 0 stands unless 640 x 480 x 16 is found. An empty list has no entry 0, so the current
    // mode is then a blank record.
    currentModeIndex = 0;
    for (size_t i = 0; i < displayModes.size(); ++i)
        if (displayModes[i].width == 640 && displayModes[i].height == 480 &&
            displayModes[i].bitsPerPixel == 16)
            currentModeIndex = int(i);
    currentMode = displayModes.empty() ? DisplayModeRecord{} : displayModes[size_t(currentModeIndex)];
}

void CD3DView::CreateDirect3D() {
    lastResult = directDraw->QueryDirect3D(&direct3D);
    if (lastResult != DD_OK)
        Throw("Creation of IDirect3D failed.\n", lastResult);
}

// Records up to five Direct3D drivers with the abilities the rest of the class asks about.
void CD3DView::EnumerateDrivers() {
    drivers.clear();
    lastResult = direct3D->EnumDevices([this](const GUID* guid, const char* description,
                                              const char* name, const D3DDEVICEDESC* hardware,
                                              const D3DDEVICEDESC* emulation) {
        // A hardware description can be passed for a software driver too, but then without a
        // colour model, so the pointer alone proves nothing.
        const bool isHardware = hardware && hardware->dcmColorModel != 0;
        if (isHardware && emulationOnly)
            return D3DENUMRET_OK;
        DriverRecord r;
        CopyName(r.name, sizeof r.name, name);
        CopyName(r.description, sizeof r.description, description);
        if (isHardware)
            r.desc = *hardware;
        else if (emulation)
            r.desc = *emulation;
        if (guid)
            r.guid = *guid;
        r.isHardware = isHardware;
        // A driver counts as texturing only if it can do so with correct perspective; without
        // this, CreateDevice does not look for texture formats.
        r.doesTextures = (r.desc.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) != 0;
        r.doesZBuffer = r.desc.dwDeviceZBufferBitDepth != 0;
        // In a window the desktop's depth cannot be changed, so the driver must draw at that
        // depth, and on the primary device.
        r.canRenderWindowed =
            isPrimary && (r.desc.dwDeviceRenderBitDepth & FlagMask(BitDepthToFlag(desktopBitsPerPixel)));
        drivers.push_back(r);
        return drivers.size() >= 5 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
    });
    if (lastResult != DD_OK)
        Throw("Enumeration of drivers failed.\n", lastResult);
    currentDriverIndex = 0;
}

// Picks the best driver that draws at one of the given depths: hardware before software, and
// within the same kind a monochrome lighting model before one without it. Leaves NoneFound if none
// fits.
void CD3DView::ChooseDriver(int* driver, DWORD depthFlags) {
    int candidate = NoneFound;
    for (size_t i = 0; i < drivers.size(); ++i) {
        const DriverRecord& d = drivers[i];
        if (!(d.desc.dwDeviceRenderBitDepth & depthFlags))
            continue;
        if (candidate == NoneFound) {
            candidate = int(i);
            continue;
        }
        const DriverRecord& c = drivers[size_t(candidate)];
        // With software RGB, software mono and hardware RGB in that order, the candidate moves
        // from 0 to 1 to 2. An equal driver does not displace an earlier one.
        if ((d.isHardware && !c.isHardware) ||
            (d.isHardware == c.isHardware && (d.desc.dcmColorModel & D3DCOLOR_MONO) &&
             !(c.desc.dcmColorModel & D3DCOLOR_MONO)))
            candidate = int(i);
    }
    *driver = candidate;
}

// Prefers 640 x 480 x 16. Otherwise the first match is taken, which the sorting makes the deepest
// and largest: a driver limited to 32 bits gets the largest 32-bit mode. NoneFound if no depth
// matches.
void CD3DView::ChooseMode(int* mode, DWORD depthFlags) {
    int fallback = NoneFound;
    for (size_t i = 0; i < displayModes.size(); ++i) {
        const DisplayModeRecord& m = displayModes[i];
        if (!(FlagMask(BitDepthToFlag(m.bitsPerPixel)) & depthFlags))
            continue;
        if (fallback == NoneFound)
            fallback = int(i);
        if (m.width == 640 && m.height == 480 && m.bitsPerPixel == 16) {
            *mode = int(i);
            return;
        }
    }
    *mode = fallback;
}

// Turns a requested driver and mode into a pair that works together, changing both through the
// pointers, or throws. On return the driver is a valid index, and the mode is UseWindow or a valid
// index.
void CD3DView::VerifyDriverAndMode(int* driver, int* mode) {
    // Indexes that name no entry are chosen again.
    if (*driver != ChooseAutomatically && (*driver < 0 || size_t(*driver) >= drivers.size()))
        *driver = ChooseAutomatically;
    if (*mode != ChooseAutomatically && *mode != UseWindow &&
        (*mode < 0 || size_t(*mode) >= displayModes.size()))
        *mode = ChooseAutomatically;
    if (*mode == UseWindow && !isPrimary)
        Throw("Cannot render to a window when the DirectDraw device is not the primary.\n");
    const DWORD desktopFlag = FlagMask(BitDepthToFlag(desktopBitsPerPixel));
    if (*driver == ChooseAutomatically) {
        // The mode is fixed in this branch and the next, so the driver is chosen to suit its depth
        // and no further check is needed.
        if (*mode == UseWindow) {
            ChooseDriver(driver, desktopFlag);
            if (*driver == NoneFound)
                Throw("Cannot find a D3D device driver which is compatible with the current "
                      "display depth.\n");
            return;
        }
        if (*mode != ChooseAutomatically) {
            ChooseDriver(driver, FlagMask(BitDepthToFlag(displayModes[size_t(*mode)].bitsPerPixel)));
            if (*driver == NoneFound)
                Throw("Cannot find a D3D device driver which is compatible with the specified "
                      "fullscreen mode.\n");
            return;
        }
        // With nothing fixed, any depth the view could end up in will do: the desktop's, if a
        // window is possible, and that of every listed mode.
        DWORD mask = isPrimary ? desktopFlag : 0;
        for (const DisplayModeRecord& m : displayModes)
            mask |= FlagMask(BitDepthToFlag(m.bitsPerPixel));
        ChooseDriver(driver, mask);
        if (*driver == NoneFound)
            Throw("Cannot find a D3D device driver which is compatible with the current display "
                  "depth or any supported fullscreen mode.\n");
    }
    const DWORD depths = drivers[size_t(*driver)].desc.dwDeviceRenderBitDepth;
    // At most two passes: a mode the driver cannot draw becomes an automatic choice, and the
    // second pass returns or throws. With a 32-bit desktop and a 16-bit driver, UseWindow fails,
    // then ChooseMode finds 640 x 480 x 16 if it is listed.
    for (;;) {
        if (*mode == ChooseAutomatically) {
            // A window is preferred to full screen whenever both are possible.
            if (isPrimary && (desktopFlag & depths)) {
                *mode = UseWindow;
                return;
            }
            ChooseMode(mode, depths);
            if (*mode == NoneFound)
                Throw("The selected D3D device driver is not compatible with the current display "
                      "depth or any supported fullscreen modes.\n");
            return;
        }
        if (*mode == UseWindow) {
            if (desktopFlag & depths)
                return;
        } else if (FlagMask(BitDepthToFlag(displayModes[size_t(*mode)].bitsPerPixel)) & depths) {
            return;
        }
        *mode = ChooseAutomatically;
    }
}

// Must be called again after each change of driver. A driver index outside the list gives an empty
// mask, which marks every mode unusable.
void CD3DView::MarkUsableModes(int driver) {
    const DWORD depths =
        driver >= 0 && size_t(driver) < drivers.size() ? drivers[size_t(driver)].desc.dwDeviceRenderBitDepth : 0;
    for (DisplayModeRecord& m : displayModes)
        m.usable = (FlagMask(BitDepthToFlag(m.bitsPerPixel)) & depths) != 0;
    currentModeUsable = (FlagMask(BitDepthToFlag(currentMode.bitsPerPixel)) & depths) != 0;
}

// Sets the rendered size as well as the origin, so a caller with a size of its own, such as
// HandleResize, has to store it afterwards. fullScreen must already be right.
void CD3DView::ReadClientArea() {
    clientY = 0;
    if (fullScreen) {
        clientX = 0;
        renderWidth = currentMode.width;
        renderHeight = currentMode.height;
        return;
    }
    const POINT origin = directDraw->ClientOrigin();
    clientX = origin.x;
    clientY = origin.y;
    // The window renders 640 x 480 whatever its client area is.
    renderWidth = 640;
    renderHeight = 480;
}

// Exclusive level is what allows a mode change and flipping surfaces.
void CD3DView::SetCooperativeLevel(BOOL full) {
    modeChangeInProgress = 1;
    lastResult = directDraw->SetCooperativeLevel(
        window, full ? (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) : DDSCL_NORMAL);
    // Cleared before the result is tested, so a throw cannot leave the flag set.
    modeChangeInProgress = 0;
    if (lastResult != DD_OK)
        Throw(full ? "SetCooperativeLevel to fullscreen failed.\n"
                   : "SetCooperativeLevel to normal failed.\n",
              lastResult);
    // Changed only after success, so fullScreen tells the level DirectDraw really holds; the
    // release code decides by it whether the desktop must be restored.
    fullScreen = full;
}

void CD3DView::SetDisplayMode(int width, int height, int bitsPerPixel) {
    // Stored before the call, so after a failure these hold the mode asked for, not the one on
    // screen.
    currentMode.width = width;
    currentMode.height = height;
    currentMode.bitsPerPixel = bitsPerPixel;
    modeChangeInProgress = 1;
    lastResult = directDraw->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bitsPerPixel));
    modeChangeInProgress = 0;
    if (lastResult != DD_OK) {
        char text[96];
        std::snprintf(text, sizeof text, "SetDisplayMode to %dx%dx%d failed\n", width, height,
                      bitsPerPixel);
        Throw(text, lastResult);
    }
}

// Used on the way out of full screen, before the level goes back to normal.
void CD3DView::RestoreDisplayMode() {
    modeChangeInProgress = 1;
    lastResult = directDraw->RestoreDisplayMode();
    modeChangeInProgress = 0;
    if (lastResult != DD_OK)
        Throw("RestoreDisplayMode failed.\n", lastResult);
}

// Adds the system-memory flag to the caller's own description when that option is on. The window's
// front buffer does not come through here, since it is the screen itself.
HRESULT CD3DView::MakeSurface(DDSURFACEDESC* description, std::shared_ptr<CDDSurface>* surfaceOut) {
    if (systemMemoryOnly)
        description->dwCaps |= DDSCAPS_SYSTEMMEMORY;
    lastResult = directDraw->CreateSurface(*description, surfaceOut);
    return lastResult;
}

// Stores the result in lastResult as well, so callers can throw with it; a missing surface counts
// as an error instead of being called.
HRESULT CD3DView::GetSurfaceDesc(DDSURFACEDESC* description, CDDSurface* surface) {
    *description = DDSURFACEDESC{};
    lastResult = surface ? surface->GetSurfaceDesc(description) : DDERR_INVALIDOBJECT;
    return lastResult;
}

// Makes the front and back buffers and the cursor's save area, for full screen or a window. The
// unnamed depth parameter is not used: the surfaces follow the display's format.
void CD3DView::CreateBuffers(int width, int height, int, BOOL full, BOOL hardware) {
    clipper.reset();
    backBuffer.reset();
    frontBuffer.reset();
    // Small sizes are raised to 50 and the result is stored, since the buffers may then be larger
    // than the picture.
    width = std::max(width, 50);
    height = std::max(height, 50);
    bufferWidth = width;
    bufferHeight = height;
    // Reports lastResult, so the failed call must have stored its result there first. The buffers
    // are dropped before the throw, so no half-made set stays behind.
    auto fail = [this](const char* text) {
        frontBuffer.reset();
        backBuffer.reset();
        clipper.reset();
        Throw(text, lastResult);
    };
    DDSURFACEDESC d;
    if (full) {
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE |
                   (hardware ? DDSCAPS_VIDEOMEMORY : 0);
        if (MakeSurface(&d, &frontBuffer) != DD_OK)
            fail("CreateSurface for fullscreen flipping surface failed.\n");
        // In full screen the back buffer comes with the front one as part of a flipping chain, so
        // it is fetched, not created.
        lastResult = frontBuffer->GetAttachedSurface(DDSCAPS_BACKBUFFER, &backBuffer);
        if (lastResult != DD_OK)
            fail("GetAttachedSurface for fullscreen flipping surface failed.\n");
        if (GetSurfaceDesc(&d, backBuffer.get()) != DD_OK)
            fail("GetSurfaceDesc for fullscreen flipping surface failed.\n");
        nonLocalBackBuffer = 0;
    } else {
        // The primary surface is the whole desktop, so no size is given; the window's share of it
        // is found through the client origin and the clipper.
        d.dwFlags = DDSD_CAPS;
        d.dwCaps = DDSCAPS_PRIMARYSURFACE;
        lastResult = directDraw->CreateSurface(d, &frontBuffer);
        if (lastResult != DD_OK)
            fail("CreateSurface for window front buffer failed.\n");
        DDCAPS hardwareCaps, emulationCaps;
        lastResult = directDraw->GetCaps(&hardwareCaps, &emulationCaps);
        if (lastResult != DD_OK)
            fail("GetCaps for IDirectDraw interface failed in CreateBuffers.\n");
        d = DDSURFACEDESC{};
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = DWORD(width);
        d.dwHeight = DWORD(height);
        d.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        // A card that can use non-local memory, such as AGP, gets its back buffer there. Otherwise
        // hardware drivers need video memory, and software drivers work faster on system memory.
        if (hardwareCaps.dwCaps2 & DDCAPS2_NONLOCALVIDMEM)
            d.dwCaps |= DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
        else
            d.dwCaps |= hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
        if (MakeSurface(&d, &backBuffer) != DD_OK)
            fail("CreateSurface for window back buffer failed.\n");
        if (GetSurfaceDesc(&d, backBuffer.get()) != DD_OK)
            fail("Failed to get surface description for back buffer.\n");
        // Where the buffer landed (-systemmemory keeps it out of video memory).
        nonLocalBackBuffer = (d.dwCaps & DDSCAPS_NONLOCALVIDMEM) != 0;
        // The front buffer covers the whole screen, so without the clipper a copy would paint over
        // other windows lying on top of this one.
        lastResult = directDraw->CreateClipper(0, &clipper);
        if (lastResult != DD_OK)
            fail("CreateClipper failed.\n");
        lastResult = clipper->SetHWnd(0, window);
        if (lastResult != DD_OK)
            fail("Attaching clipper to window failed.\n");
        lastResult = frontBuffer->SetClipper(clipper);
        if (lastResult != DD_OK)
            fail("Attaching clipper to front buffer failed.\n");
    }
    // In both branches d describes the back buffer by now. CreateDevice reads this flag and
    // refuses a hardware driver if the buffer is not in video memory.
    backBufferInVideo = (d.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
    // New surfaces hold whatever was in their memory, so they are blanked before they can be seen.
    ClearBuffers();
    // With no pixel format given, the surface takes the display's, which is what lets the cursor
    // code copy raw bytes to and from the back buffer.
    d = DDSURFACEDESC{};
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 64;
    d.dwHeight = 64;
    d.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (MakeSurface(&d, &cursorSave) != DD_OK) {
        cursorSave.reset();
        fail("Create cursor buffer failed.\n");
    }
    // The new area holds nothing yet; RestoreUnderCursor must not write it into the picture.
    cursorSaved = 0;
}

// Fills both buffers with 0. A buffer that does not exist is skipped, so this can be called during
// a teardown; a failure throws, and after one on the front buffer the back buffer is not touched.
void CD3DView::ClearBuffers() {
    DDBLTFX fx;
    fx.dwFillColor = 0;
    DDSURFACEDESC d;
    if (frontBuffer) {
        if (GetSurfaceDesc(&d, frontBuffer.get()) != DD_OK)
            Throw("Failure getting the surface description of the front buffer before clearing.\n",
                  lastResult);
        // The size comes from the surface, not from the rendered size, so parts of a larger buffer
        // outside the picture are blanked too.
        const RECT r{0, 0, LONG(d.dwWidth), LONG(d.dwHeight)};
        lastResult = frontBuffer->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        if (lastResult != DD_OK)
            Throw("Clearing the front buffer failed.\n", lastResult);
    }
    if (backBuffer) {
        if (GetSurfaceDesc(&d, backBuffer.get()) != DD_OK)
            Throw("Failure while getting the surface description of the back buffer before "
                  "clearing.\n",
                  lastResult);
        const RECT r{0, 0, LONG(d.dwWidth), LONG(d.dwHeight)};
        lastResult = backBuffer->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        if (lastResult != DD_OK)
            Throw("Clearing the back buffer failed.\n", lastResult);
    }
}

// Needed only on 8-bit displays; at other depths it just records that and returns. It has to
// follow CreateBuffers, since it reads the back buffer's format and attaches the palette to both
// buffers.
void CD3DView::CreateScreenPalette() {
    DDSURFACEDESC d;
    if (GetSurfaceDesc(&d, backBuffer.get()) != DD_OK)
        Throw("Failed to get surface description for back buffer for palettizing.\n", lastResult);
    primaryPalettised = (d.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0;
    if (!primaryPalettised)
        return;
    directDraw->GetSystemPaletteEntries(0, 256, currentPalette.data());
    for (int i = 0; i < 256; ++i) {
        // In a window the system's 20 colours, 0 to 9 and 246 to 255, stay untouched and 236 are
        // free. Full screen owns the palette and gives up only 0 and 255, leaving 254.
        const bool fixed = fullScreen ? (i == 0 || i == 255) : (i < 10 || i > 245);
        // PC_RESERVED marks an entry whose colour may change, so that other programs' colours are
        // not matched to it.
        currentPalette[size_t(i)].peFlags = fixed ? D3DPAL_READONLY : PC_RESERVED;
    }
    lastResult = directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_INITIALIZE, currentPalette.data(),
                                           &palette);
    if (lastResult != DD_OK)
        Throw("CreatePalette failed.\n", lastResult);
    // Both buffers get the same palette, so an index means the same colour before and after the
    // copy to the screen.
    lastResult = backBuffer->SetPalette(palette);
    if (lastResult != DD_OK)
        Throw("SetPalette failed on back buffer.\n", lastResult);
    lastResult = frontBuffer->SetPalette(palette);
    if (lastResult != DD_OK)
        Throw("SetPalette failed on front buffer.\n", lastResult);
    paletteCreated = 1;
}

// Makes a Z-buffer of the greatest depth the driver takes and attaches it to the back buffer. A
// driver without one is no error: zBuffer stays empty.
void CD3DView::CreateZBuffer(int width, int height, int driver) {
    zBuffer.reset();
    const DriverRecord& d = drivers[size_t(driver)];
    if (!d.doesZBuffer)
        return;
    const DWORD depths = d.desc.dwDeviceZBufferBitDepth;
    DWORD bits = 0;
    // Tried from deep to shallow: a driver offering 16 and 32 bits gets 32, for finer depth steps.
    if (depths & DDBD_32)
        bits = 32;
    else if (depths & DDBD_24)
        bits = 24;
    else if (depths & DDBD_16)
        bits = 16;
    else if (depths & DDBD_8)
        bits = 8;
    else
        Throw("Unsupported Z-buffer depth requested by device.\n");
    auto fail = [this](const char* text) {
        zBuffer.reset();
        Throw(text, lastResult);
    };
    DDSURFACEDESC z;
    z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    // The same lower limit as in CreateBuffers, because an attached Z-buffer must match the back
    // buffer's size.
    z.dwWidth = DWORD(std::max(width, 50));
    z.dwHeight = DWORD(std::max(height, 50));
    z.dwZBufferBitDepth = bits;
    // The system-memory option needs no test here: it also turns on emulation, which leaves only
    // software drivers in the list.
    z.dwCaps = DDSCAPS_ZBUFFER | (d.isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    lastResult = directDraw->CreateSurface(z, &zBuffer);
    if (lastResult != DD_OK)
        fail("CreateSurface for Z-buffer failed.\n");
    // Has to happen before CreateDevice, because the device takes up the Z-buffer it finds
    // attached to its target.
    lastResult = backBuffer->AddAttachedSurface(zBuffer);
    if (lastResult != DD_OK)
        fail("AddAttachedBuffer failed for Z-Buffer.\n");
    if (GetSurfaceDesc(&z, zBuffer.get()) != DD_OK)
        fail("Failed to get surface description of Z buffer.\n");
    zBufferInVideo = (z.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
    // The surface is checked for where it really landed, since a hardware device cannot use a
    // Z-buffer in system memory. lastResult is DD_OK here, so the throw carries only text.
    if (d.isHardware && !zBufferInVideo) {
        zBuffer.reset();
        Throw("Could not fit the Z-buffer in video memory for this hardware device.\n");
    }
}

// Creates the Direct3D device on the back buffer and makes the driver current. The back buffer
// must exist, with the Z-buffer already attached.
void CD3DView::CreateDevice(int driver) {
    device.reset();
    const DriverRecord& d = drivers[size_t(driver)];
    if (d.isHardware && !backBufferInVideo)
        Throw("Could not fit the rendering surfaces in video memory for this hardware device.\n");
    currentDriverIndex = driver;
    // A copy, so that SetRenderState, VertexLimit and the overlay need no look into the list.
    currentDriver = d;
    lastResult = backBuffer->QueryDevice(d.guid, &device);
    if (lastResult != DD_OK)
        Throw("Create D3D device failed.\n", lastResult);
    if (d.doesTextures) {
        try {
            EnumerateTextureFormats();
        } catch (CDirectXException*) {
            // A device without a usable texture format is not kept; the caller's handler releases
            // the rest.
            device.reset();
            throw;
        }
    }
}

// Lists the device's texture formats and picks one: a palettised format if there is one, otherwise
// the RGB format with the same bits per colour as the current mode.
void CD3DView::EnumerateTextureFormats() {
    currentTextureFormatIndex = -1;
    textureFormats.clear();
    lastResult = device->EnumTextureFormats([this](const DDSURFACEDESC& d) {
        const DDPIXELFORMAT& f = d.ddpfPixelFormat;
        TextureFormatRecord r;
        r.desc = d;
        if (f.dwFlags & DDPF_PALETTEINDEXED8) {
            r.palettised = 1;
            r.indexBits = 8;
        } else if (f.dwFlags & DDPF_PALETTEINDEXED4) {
            r.palettised = 1;
            r.indexBits = 4;
        } else if (f.dwFlags & DDPF_ALPHAPIXELS) {
            // Formats with alpha are left out of the list, so indexes count only the formats that
            // were kept.
            return D3DENUMRET_OK;
        } else {
            r.redBits = platform::d3d::MaskBits(f.dwRBitMask);
            r.greenBits = platform::d3d::MaskBits(f.dwGBitMask);
            r.blueBits = platform::d3d::MaskBits(f.dwBBitMask);
        }
        textureFormats.push_back(r);
        // The first format is a provisional choice, and each palettised one replaces it. RGB, then
        // 8-bit, then 4-bit ends on index 2, the 4-bit one.
        if (currentTextureFormatIndex == -1 || r.palettised)
            currentTextureFormatIndex = int(textureFormats.size()) - 1;
        return D3DENUMRET_OK;
    });
    if (lastResult == DD_OK && currentTextureFormatIndex >= 0 &&
        !textureFormats[size_t(currentTextureFormatIndex)].palettised) {
        const DDPIXELFORMAT& m = currentMode.desc.ddpfPixelFormat;
        const int r = platform::d3d::MaskBits(m.dwRBitMask), g = platform::d3d::MaskBits(m.dwGBitMask),
                  b = platform::d3d::MaskBits(m.dwBBitMask);
        // The provisional RGB choice is dropped and must be earned. If the mode has 5, 6 and 5
        // bits and the list holds 5-5-5 and 5-6-5, index 1 is taken; with no exact match it stays
        // -1 and the method throws.
        currentTextureFormatIndex = -1;
        for (size_t i = 0; i < textureFormats.size(); ++i)
            if (textureFormats[i].redBits == r && textureFormats[i].greenBits == g &&
                textureFormats[i].blueBits == b && !textureFormats[i].palettised) {
                currentTextureFormatIndex = int(i);
                break;
            }
    }
    if (lastResult != DD_OK || currentTextureFormatIndex == -1)
        Throw("Enumeration of texture formats failed.\n", lastResult);
    currentTextureFormat = textureFormats[size_t(currentTextureFormatIndex)];
}

// Creates a viewport covering the picture, adds it to the device and gives it its background.
// Needs an existing device; a failure drops the viewport and throws with lastResult.
BOOL CD3DView::CreateViewport(int width, int height) {
    auto fail = [this](const char* text) {
        viewport.reset();
        Throw(text, lastResult);
    };
    lastResult = direct3D->CreateViewport(&viewport);
    if (lastResult != DD_OK)
        fail("Creating the viewport failed.\n");
    lastResult = device->AddViewport(viewport);
    if (lastResult != DD_OK)
        fail("Adding the viewport to the device failed.\n");
    D3DVIEWPORT v;
    v.dwX = 0;
    v.dwY = 0;
    v.dwWidth = DWORD(std::max(width, 1));
    v.dwHeight = DWORD(std::max(height, 1));
    // Half the size is the scale for coordinates from -1 to 1 about the centre: at width 640 the
    // scale is 320, so x = 1 falls at 320 + 320 = 640, the right edge.
    v.dvScaleX = float(width) / 2.0f;
    v.dvScaleY = float(height) / 2.0f;
    v.dvMaxX = 1.0f;
    v.dvMaxY = 1.0f;
    v.dvMinZ = 0.0f;
    v.dvMaxZ = 0.0f;
    lastResult = viewport->SetViewport(v);
    if (lastResult != DD_OK)
        fail("Setting the viewport failed.\n");
    if (!SetUpBackground())
        fail("Setting the viewport's background failed.\n");
    return TRUE;
}

// Must run while the device still exists, so that the viewport can be taken off it. With nothing
// left to release it does no harm, which lets error handlers call it at any stage.
void CD3DView::ReleaseViewport() {
    ReleaseMaterials();
    if (viewport && device)
        device->DeleteViewport(viewport.get());
    viewport.reset();
}

namespace {

// Appends an instruction header and returns the position after it.
BYTE* Instruction(BYTE* p, BYTE opcode, BYTE size, WORD count) {
    // size is the length of one item and count the number of items that follow. The device steps
    // through the buffer by these, so they must agree exactly with what is written next.
    const D3DINSTRUCTION in{opcode, size, count};
    std::memcpy(p, &in, sizeof in);
    return p + sizeof in;
}

// Writes one 8-byte state, type then value, and returns the position for the next.
BYTE* State(BYTE* p, DWORD type, DWORD value) {
    D3DSTATE s;
    s.dtstStateType = type;
    s.dwArg[0] = value;
    std::memcpy(p, &s, sizeof s);
    return p + sizeof s;
}

BYTE* FloatState(BYTE* p, DWORD type, float value) {
    D3DSTATE s;
    s.dtstStateType = type;
    // Stored through the float member, so the bits go in unchanged; passing it as a DWORD would
    // cut 0.5 to 0.
    s.dvArg[0] = value;
    std::memcpy(p, &s, sizeof s);
    return p + sizeof s;
}

} // namespace

// Sends all of renderState to the device in one execute buffer. The states live in the device, so
// this has to be repeated after each new device. Without a viewport there is nothing to run it on,
// and it returns TRUE.
BOOL CD3DView::SetRenderState() {
    if (!viewport)
        return TRUE;
    // A 4-byte header and 14 states of 8 bytes, another header and 3 states, then the exit header:
    // 4 + 112 + 4 + 24 + 4 = 148. Adding a state means changing this sum and the count in its
    // header together.
    constexpr DWORD kSize = 4 + 14 * 8 + 4 + 3 * 8 + 4;
    static_assert(kSize == 148);
    D3DEXECUTEBUFFERDESC desc;
    desc.dwFlags = D3DDEB_BUFSIZE;
    desc.dwBufferSize = kSize;
    std::shared_ptr<CD3DExecuteBuffer> buffer;
    lastResult = device->CreateExecuteBuffer(desc, &buffer);
    if (lastResult != DD_OK)
        Throw("CreateExecuteBuffer failed in SetRenderState.\n", lastResult);
    lastResult = buffer->Lock(&desc);
    if (lastResult != DD_OK)
        Throw("Lock failed on execute buffer in SetRenderState.\n", lastResult);
    BYTE* start = static_cast<BYTE*>(desc.lpData);
    std::memset(start, 0, kSize);
    const TerrainRenderState& s = renderState;
    BYTE* p = Instruction(start, D3DOP_STATERENDER, sizeof(D3DSTATE), 14);
    p = State(p, D3DRENDERSTATE_SHADEMODE, s.shadeMode);
    p = State(p, D3DRENDERSTATE_TEXTUREPERSPECTIVE, s.perspective);
    // Depth testing needs both the setting and a driver with a Z-buffer, since CreateZBuffer makes
    // none for the others.
    p = State(p, D3DRENDERSTATE_ZENABLE, s.zBufferOn && currentDriver.doesZBuffer ? 1 : 0);
    p = State(p, D3DRENDERSTATE_ZWRITEENABLE, s.zBufferOn);
    // Equal depth passes, so of two surfaces at the same distance the one drawn later shows.
    p = State(p, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    p = State(p, D3DRENDERSTATE_TEXTUREMAG, s.textureFilter);
    p = State(p, D3DRENDERSTATE_TEXTUREMIN, s.textureFilter);
    p = State(p, D3DRENDERSTATE_TEXTUREMAPBLEND, s.textureBlend);
    p = State(p, D3DRENDERSTATE_FILLMODE, s.fillMode);
    p = State(p, D3DRENDERSTATE_DITHERENABLE, s.dithering);
    p = State(p, D3DRENDERSTATE_SPECULARENABLE, s.specular);
    p = State(p, D3DRENDERSTATE_ANTIALIAS, s.antialiasing);
    p = State(p, D3DRENDERSTATE_FOGENABLE, s.fogOn);
    p = State(p, D3DRENDERSTATE_FOGCOLOR, s.fogColour);
    // Fog mode and range belong to the lighting states, so they need an instruction of their own.
    p = Instruction(p, D3DOP_STATELIGHT, sizeof(D3DSTATE), 3);
    p = State(p, D3DLIGHTSTATE_FOGMODE, s.fogOn ? s.fogMode : D3DFOG_NONE);
    p = FloatState(p, D3DLIGHTSTATE_FOGSTART, s.fogStart);
    p = FloatState(p, D3DLIGHTSTATE_FOGEND, s.fogEnd);
    // Marks the end of the buffer; without it the device would read on past the last state.
    p = Instruction(p, D3DOP_EXIT, 0, 0);
    lastResult = buffer->Unlock();
    if (lastResult != DD_OK)
        Throw("Unlock failed on execute buffer in SetRenderState.\n", lastResult);
    D3DEXECUTEDATA data;
    // The buffer holds states only, so there are no vertices and the instructions begin at offset
    // 0.
    data.dwVertexCount = 0;
    data.dwInstructionOffset = 0;
    data.dwInstructionLength = kSize;
    buffer->SetExecuteData(data);
    // Execute is only allowed inside a scene, even though nothing is drawn here. SetRenderState
    // must therefore not be called while another scene is open.
    lastResult = device->BeginScene();
    if (lastResult != DD_OK)
        Throw("BeginScene failed in SetRenderState.\n", lastResult);
    lastResult = device->Execute(buffer.get(), viewport.get(), D3DEXECUTE_CLIPPED);
    if (lastResult != DD_OK) {
        // The scene is ended all the same, or no later scene could begin.
        const HRESULT failed = lastResult;
        device->EndScene();
        Throw("Execute failed in SetRenderState.\n", failed);
    }
    lastResult = device->EndScene();
    if (lastResult != DD_OK)
        Throw("EndScene failed in SetRenderState.\n", lastResult);
    return TRUE;
}

void CD3DView::CreateStatisticsFont() {
    // The layer's small font serves the overlay; nothing to make.
}

// DDSCAPS_TEXTURE restricts both figures to memory that can hold textures. The overlay shows them
// as stored here.
void CD3DView::ReadTextureMemory() {
    if (directDraw)
        directDraw->GetAvailableVidMem(DDSCAPS_TEXTURE, &textureMemoryTotal, &textureMemoryFree);
}

// Releases users before what they use: the device, then the surfaces and palette attached to the
// buffers, and the front buffer last, as in full screen it owns the back buffer. Viewport and
// textures must be gone before this.
void CD3DView::ReleaseSurfaces() {
    device.reset();
    zBuffer.reset();
    palette.reset();
    clipper.reset();
    cursorSave.reset();
    backBuffer.reset();
    frontBuffer.reset();
}

// Works from any stage of creation and may run twice, as it does when CreateAll fails and the view
// is then destroyed.
void CD3DView::ReleaseAll() {
    renderingEnabled = 0;
    window = nullptr;
    ReleaseViewport();
    ReleaseAllTextures();
    for (DWORD key : materials.Keys())
        materials.Get(key).material.reset();
    materials.Clear();
    ReleaseSurfaces();
    ReleaseCursorClip();
    // SetCooperativeLevel clears fullScreen on success, so a second call does not restore the
    // desktop again.
    if (fullScreen && directDraw) {
        try {
            RestoreDisplayMode();
            SetCooperativeLevel(0);
        } catch (CDirectXException* e) {
            delete e;
        }
    }
    // Direct3D was obtained from the DirectDraw object, so it is let go first.
    direct3D.reset();
    directDraw.reset();
    singleExecuteBuffer.reset();
    executeBuffers.clear();
}

CDisplayDevice* CD3DView::Device() {
    return directDraw ? directDraw->Device() : nullptr;
}

CDisplaySurface* CD3DView::FrontBuffer() {
    return frontBuffer ? frontBuffer->Screen() : nullptr;
}

// Null while there is no back buffer. Mode, window and driver changes replace the buffer, so ask
// again after them and do not keep the pointer.
CDisplaySurface* CD3DView::RenderTarget() {
    return backBuffer ? backBuffer->Screen() : nullptr;
}

// -1 means no format has been chosen; 8 or 4 is the index size of a palettised one.
int CD3DView::TextureIndexBits() const {
    return currentTextureFormatIndex < 0 ? -1 : currentTextureFormat.indexBits;
}

DDPIXELFORMAT CD3DView::TextureFormat() const {
    return currentTextureFormat.desc.ddpfPixelFormat;
}

// The number of vertices one execute buffer may use. A driver that states no limit gives 0 and is
// treated as 65535; 100000 is cut to 65535, the largest 16-bit index, and 1024 stays 1024.
DWORD CD3DView::VertexLimit() const {
    const DWORD n = currentDriver.desc.dwMaxVertexCount;
    return n == 0 || n > 65535 ? 65535 : n;
}

// Registers a factory that returns a new, empty view each time. The view has no surfaces until
// Init has succeeded.
void InstallD3DView() {
    SetD3DViewFactory([] { return std::make_unique<CD3DView>(); });
}
