// The display device: memory surfaces with lock and unlock, a primary surface whose changed
// rectangles reach the screen through a video backend, pixel-format masks, display modes and
// the lost-surface state.
//
// Every surface lives in memory. Unlocking the primary hands the rectangles changed while it was
// locked (those named with MarkDirty, or the whole surface when none was named) to the backend,
// which shows them. The headless backend only keeps them; the SDL backend (its own library)
// uploads them to a window.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "platform/wintypes.h"

namespace platform::detail {
constexpr HRESULT DisplayError(DWORD n) {
    return static_cast<HRESULT>(0x88760000u + n);
}

// Storage on 64-byte boundaries: rows of pixels start on whole cache lines, which wide stores
// fill without splitting.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlign{64};
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
    template <class U>
    bool operator==(const CacheLineAllocator<U>&) const {
        return true;
    }
};
} // namespace platform::detail

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_INVALIDCAPS = platform::detail::DisplayError(100);
inline constexpr HRESULT DDERR_INVALIDMODE = platform::detail::DisplayError(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = platform::detail::DisplayError(130);
inline constexpr HRESULT DDERR_INVALIDRECT = platform::detail::DisplayError(150);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = platform::detail::DisplayError(212);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = platform::detail::DisplayError(230);
inline constexpr HRESULT DDERR_SURFACEBUSY = platform::detail::DisplayError(430);
inline constexpr HRESULT DDERR_SURFACELOST = platform::detail::DisplayError(450);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = platform::detail::DisplayError(564);
inline constexpr HRESULT DDERR_NOTLOCKED = platform::detail::DisplayError(584);
inline constexpr HRESULT DDERR_WRONGMODE = platform::detail::DisplayError(587);

inline constexpr DWORD DDSD_CAPS = 0x1;
inline constexpr DWORD DDSD_HEIGHT = 0x2;
inline constexpr DWORD DDSD_WIDTH = 0x4;
inline constexpr DWORD DDSD_PITCH = 0x8;
inline constexpr DWORD DDSD_LPSURFACE = 0x800;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;

inline constexpr DWORD DDSCL_FULLSCREEN = 0x1;
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

inline constexpr DWORD DDLOCK_WAIT = 0x1;

inline constexpr DWORD DDPF_RGB = 0x40;

struct DDPIXELFORMAT {
    DWORD dwFlags = 0;
    DWORD dwRGBBitCount = 0;
    DWORD dwRBitMask = 0;
    DWORD dwGBitMask = 0;
    DWORD dwBBitMask = 0;
    // With DDPF_ALPHAPIXELS.
    DWORD dwRGBAlphaBitMask = 0;
};

struct DDSURFACEDESC {
    DWORD dwSize = sizeof(DDSURFACEDESC);
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    LONG lPitch = 0;
    DWORD dwBackBufferCount = 0;
    void* lpSurface = nullptr;
    DWORD dwCaps = 0;
    DDPIXELFORMAT ddpfPixelFormat;
    // Bits of a depth surface's values.
    DWORD dwZBufferBitDepth = 0;
};

// A display mode: its size and pixel format.
struct DisplayMode {
    DWORD width = 0;
    DWORD height = 0;
    DDPIXELFORMAT format;
};

// The three 16-bit layouts and the 32-bit desktop layout.
DDPIXELFORMAT MakePixelFormat565();
DDPIXELFORMAT MakePixelFormat555();
DDPIXELFORMAT MakePixelFormat888();

// What shows the primary surface to a person (or to nobody).
class CVideoBackend {
public:
    virtual ~CVideoBackend() = default;

    // The format and size of the desktop a normal (not exclusive) primary surface lives on.
    virtual DDPIXELFORMAT DesktopFormat() const = 0;
    // The 16-bit layout the backend shows in its own modes.
    virtual DDPIXELFORMAT ModeFormat() const = 0;
    // Whether the exclusive mode width x height x bits exists.
    virtual bool HasMode(DWORD width, DWORD height, DWORD bits) const = 0;
    // A primary surface of that size and format is shown, full screen or in a window.
    virtual bool OpenScreen(DWORD width, DWORD height, const DDPIXELFORMAT& format,
                            bool fullScreen) = 0;
    // The pixels of the primary surface changed inside the rectangle.
    virtual void Show(const void* pixels, LONG pitch, const RECT& changed) = 0;
    // The rectangle of the primary surface (pixels, pitch) takes the rows of source (from the
    // rectangle's top-left pixel, sourcePitch bytes apart; they don't overlap it) and is shown.
    // This one copies the rows, then calls Show; a backend may do both in one pass.
    virtual void CopyAndShow(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                             const RECT& changed);
    // The pixels of the primary changed inside the rectangles (count of them, each inside the
    // surface), shown in one go: one update of the screen. This one shows each in turn.
    virtual void ShowRects(const void* pixels, LONG pitch, const RECT* rects, size_t count);
    // The rectangles of the primary take the rows of source, a picture laid over the whole
    // surface (its top-left pixel on the primary's, sourcePitch bytes a row, not overlapping the
    // primary), and are shown in one go. This one copies the rows, then calls ShowRects.
    virtual void CopyAndShowRects(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                                  const RECT* rects, size_t count);
    // The window the backend shows in, for the window layer (null when none).
    virtual void* NativeWindow() const { return nullptr; }
    // Extra bytes at the end of each surface row.
    virtual LONG PitchPadding() const { return 0; }
    // The window's caption, where there is a window.
    virtual void SetCaption(const char* text) { (void)text; }
    // The exclusive modes, in no order: by default the game's three sizes at 16 bits where
    // HasMode has them.
    virtual std::vector<DisplayMode> Modes() const;
};

class CDisplayDevice;

class CDisplaySurface {
public:
    ~CDisplaySurface();
    CDisplaySurface(const CDisplaySurface&) = delete;
    CDisplaySurface& operator=(const CDisplaySurface&) = delete;

    // Fills the description (size, pitch, pointer, format) and locks. A rectangle must lie
    // inside the surface; the pointer then points at its top-left pixel.
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags);
    HRESULT Unlock(void* surfaceData);
    HRESULT IsLost() const;
    // Contents after a restore are undefined (this one clears them).
    HRESULT Restore();
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) const;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) const;
    // Names a rectangle of the primary that the current lock changes.
    void MarkDirty(const RECT& rect);
    // What a lock of the rectangle, a copy of source's rows (from its top-left pixel, pitch
    // bytes apart) and an unlock do, with the same failures as Lock; a primary surface has its
    // backend copy and show in one go. Surfaces of 16 bits a pixel only. With onlyChanges the
    // rows at the rectangle's top and bottom that the surface holds as source has them are
    // left out, and a rectangle without a change is not shown, unless the screen may not show
    // what the surface holds (ShowAllAgain).
    HRESULT WriteRect(const RECT& rect, const void* source, LONG sourcePitch,
                      bool onlyChanges = false);
    // The same for several rectangles shown in one go (one update of the screen); source is a
    // picture laid over the whole surface (its top-left pixel on the surface's). A rectangle
    // outside the surface or empty fails the whole write.
    HRESULT WriteRects(const RECT* rects, size_t count, const void* source, LONG sourcePitch,
                       bool onlyChanges = false);
    // The screen may not show what the primary holds (its window was uncovered): writes show
    // their whole rectangles again until one has shown the whole surface. So it is from when
    // a primary is made or restored.
    void ShowAllAgain() { m_screenBehind = true; }

    DWORD Width() const { return m_width; }
    DWORD Height() const { return m_height; }
    LONG Pitch() const { return m_pitch; }
    DWORD Caps() const { return m_caps; }
    bool IsPrimary() const { return (m_caps & DDSCAPS_PRIMARYSURFACE) != 0; }
    bool IsLocked() const { return m_locked; }
    bool IsFullScreen() const { return m_fullScreen; }
    // The pixels, for tests and the backend; drawing goes through Lock.
    BYTE* Pixels() { return m_pixels.data(); }
    const BYTE* Pixels() const { return m_pixels.data(); }

private:
    friend class CDisplayDevice;
    // DD_OK when a write from source may go ahead (see WriteRect), else why not.
    HRESULT CanWrite(const void* source) const;
    // A rectangle with pixels, all of them inside the surface.
    bool Inside(const CRect& r) const;
    CDisplaySurface(CDisplayDevice* device, DWORD caps, DWORD width, DWORD height,
                    const DDPIXELFORMAT& format, LONG pitch, bool fullScreen);

    CDisplayDevice* m_device;
    DWORD m_caps;
    DWORD m_width;
    DWORD m_height;
    DDPIXELFORMAT m_format;
    LONG m_pitch;
    bool m_fullScreen;
    bool m_inMode = false;
    bool m_locked = false;
    bool m_lost = false;
    bool m_anyDirty = false;
    CRect m_dirty;
    // A primary whose screen may not show what it holds (see ShowAllAgain).
    bool m_screenBehind = true;
    std::vector<BYTE, platform::detail::CacheLineAllocator<BYTE>> m_pixels;
};

class CDisplayDevice {
public:
    // The device shows its screen through the backend; a normal primary surface has the
    // window's size.
    CDisplayDevice(std::unique_ptr<CVideoBackend> backend, DWORD windowWidth, DWORD windowHeight);
    ~CDisplayDevice();
    CDisplayDevice(const CDisplayDevice&) = delete;
    CDisplayDevice& operator=(const CDisplayDevice&) = delete;

    // DDSCL_NORMAL, or DDSCL_EXCLUSIVE with DDSCL_FULLSCREEN.
    HRESULT SetCooperativeLevel(void* window, DWORD flags);
    // Needs the exclusive level; only 16 bits a pixel. The primary surface is lost.
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits);
    // Back to the desktop's mode; the primary surface is lost.
    HRESULT RestoreDisplayMode();
    // A primary (DDSCAPS_PRIMARYSURFACE; at most one) or an off-screen memory surface
    // (DDSCAPS_OFFSCREENPLAIN with DDSD_WIDTH and DDSD_HEIGHT) in the current format.
    HRESULT CreateSurface(const DDSURFACEDESC& desc, std::unique_ptr<CDisplaySurface>* surface);

    // A normal primary surface takes the new size; the one there is lost.
    void SetWindowSize(DWORD width, DWORD height);
    DWORD WindowWidth() const { return m_windowWidth; }
    DWORD WindowHeight() const { return m_windowHeight; }
    // The format of the mode in force (the desktop's when none is set).
    DDPIXELFORMAT DisplayFormat() const { return CurrentFormat(); }

    bool IsExclusive() const { return m_exclusive; }
    bool IsModeSet() const { return m_modeSet; }
    DWORD ModeWidth() const { return m_modeWidth; }
    DWORD ModeHeight() const { return m_modeHeight; }
    CVideoBackend& Backend() { return *m_backend; }

    // Fault switches, for the paths real screens take rarely.
    // Surfaces report lost until restored: the primary and the video-memory ones, and with
    // systemMemoryToo also those in system memory.
    void LoseSurfaces(bool systemMemoryToo = true);
    // The next n restores fail.
    void FailRestores(int n) { m_failRestores = n; }
    // Locks fail with the code while it is set; DD_OK clears it.
    void SetLockFault(HRESULT code) { m_lockFault = code; }

private:
    friend class CDisplaySurface;
    void Forget(CDisplaySurface* surface);
    DDPIXELFORMAT CurrentFormat() const;
    void LosePrimary();

    std::unique_ptr<CVideoBackend> m_backend;
    DWORD m_windowWidth;
    DWORD m_windowHeight;
    bool m_levelSet = false;
    bool m_exclusive = false;
    bool m_modeSet = false;
    DWORD m_modeWidth = 0;
    DWORD m_modeHeight = 0;
    int m_failRestores = 0;
    HRESULT m_lockFault = DD_OK;
    std::vector<CDisplaySurface*> m_surfaces;
};

// Makes the device of the default display with the backend chosen by the factory.
HRESULT DirectDrawCreate(DWORD windowWidth, DWORD windowHeight,
                         std::unique_ptr<CDisplayDevice>* device);

namespace platform {

using VideoBackendFactory = std::function<std::unique_ptr<CVideoBackend>()>;
// Chooses the backend of the devices made from now on; an empty factory restores the
// headless default. Returns the factory it replaced.
VideoBackendFactory SetVideoBackendFactory(VideoBackendFactory factory);

struct HeadlessVideoOptions {
    DWORD desktopBits = 16;   // 16 or 32
    bool format555 = false;   // 16-bit layout of the desktop and of the modes
    bool failOpen = false;    // every OpenScreen fails
    bool onlyDesktop = false; // no exclusive mode exists
    LONG pitchPadding = 0;    // extra bytes at the end of each surface row
};

// A backend that shows nothing and remembers what it was asked.
class CHeadlessVideo : public CVideoBackend {
public:
    explicit CHeadlessVideo(HeadlessVideoOptions options = {}) : m_options(options) {}

    DDPIXELFORMAT DesktopFormat() const override;
    DDPIXELFORMAT ModeFormat() const override;
    bool HasMode(DWORD width, DWORD height, DWORD bits) const override;
    bool OpenScreen(DWORD width, DWORD height, const DDPIXELFORMAT& format,
                    bool fullScreen) override;
    void Show(const void* pixels, LONG pitch, const RECT& changed) override;
    void ShowRects(const void* pixels, LONG pitch, const RECT* rects, size_t count) override;
    LONG PitchPadding() const override { return m_options.pitchPadding; }

    int OpenCount() const { return m_openCount; }
    bool FullScreen() const { return m_fullScreen; }
    DWORD ShownWidth() const { return m_width; }
    DWORD ShownHeight() const { return m_height; }
    // The updates of the screen: a show of one rectangle or of several in one go.
    int ShowCount() const { return m_showCount; }
    // The last update's rectangle (the one round them for several) and its rectangles.
    const CRect& LastShown() const { return m_lastShown; }
    const std::vector<CRect>& LastShownRects() const { return m_lastShownRects; }
    // The pixels of every show's rectangles, added up.
    LONGLONG ShownPixels() const { return m_shownPixels; }

private:
    HeadlessVideoOptions m_options;
    int m_openCount = 0;
    bool m_fullScreen = false;
    DWORD m_width = 0;
    DWORD m_height = 0;
    int m_showCount = 0;
    CRect m_lastShown;
    std::vector<CRect> m_lastShownRects;
    LONGLONG m_shownPixels = 0;
};

// Makes the next devices headless with these options.
void UseHeadlessVideo(HeadlessVideoOptions options = {});

} // namespace platform
