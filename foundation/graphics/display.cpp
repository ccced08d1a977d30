/*
 * Owns the display's surfaces and moves 16-bit pixels between them. InitDisplay gets a device and
 * a primary, either through the terrain view or directly, reads the pixel format, builds the
 * colour tables from it, and then makes the back buffer and the work surface. Drawing code locks a
 * surface and writes through SurfaceDesc, the one description of the current target, within
 * ClipRect. The Present functions take the back buffer to the primary with the mouse pointer drawn
 * in for the duration of the copy, and SaveScreenshot reads the primary back.
 */
#include "foundation/graphics/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/graphics/dib.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "platform/memstatus.h"
#include "platform/msgbox.h"
#include "platform/smallvector.h"

LONG ScreenWidth = 640;
LONG ScreenHeight = 480;

CDisplayDevice* DirectDraw = nullptr;
CDisplaySurface* PrimarySurface = nullptr;
CDisplaySurface* BackBuffer = nullptr;
CDisplaySurface* WorkSurface = nullptr;
CD3DViewBase* D3DView = nullptr;

// Only the back buffer's count nests; the front buffer's and the work surface's go between 0 and
// 1.
LONG BackLockCount = 0;
LONG FrontLockCount = 0;
LONG WorkLockCount = 0;
// Overwritten by whichever surface was locked last, so code that locks a second surface has to
// keep a copy of the first description.
DDSURFACEDESC SurfaceDesc;
RECT ClipRect = {0, 0, 0, 0};
RECT ScreenRect = {0, 0, 0, 0};
DWORD ScreenBitsPerPixel = 16;
DWORD DisplayFlags = 0;
BOOL SafeVideo = FALSE;
BOOL LowMemoryMode = FALSE;
CPixelFormat PixelFormat;
// Points into g_shade and changes with every rebuild; the index is level * ShadeTableEntries + the
// pixel's entry.
WORD* ShadeTable = nullptr;
DWORD ShadeTableEntries = 0;
WORD ShadeTableMasks[3] = {0, 0, 0};
BYTE SpanScaleTable[128][128];
WORD HalfMask = 0;
LONG ScreenshotCounter = 0;

namespace {

constexpr ULONGLONG kLowMemoryLimit = 24000000;
// Restores tried within one present before it gives up until the next.
constexpr int kRestoreTries = 3;
// Screenshot numbers tried before giving up.
constexpr int kScreenshotTries = 10000;

// Stands in when no hooks are set, so g_window is never null and is used without a test.
CDisplayWindowHooks g_defaultWindow;
CDisplayWindowHooks* g_window = &g_defaultWindow;
// Null: the mouse pointer.
CDisplayPointerHooks* g_pointer = nullptr;
TextColourRebuild g_textColours = &BuildColourRamps;

CDisplayPointerHooks& Pointer() {
    return g_pointer ? *g_pointer : MousePointer;
}

D3DViewFactory& ViewFactory() {
    static D3DViewFactory factory;
    return factory;
}

// What the layer owns: without the terrain view, the device and the primary surface too.
std::unique_ptr<CDisplayDevice> g_device;
std::unique_ptr<CDisplaySurface> g_primary;
std::unique_ptr<CDisplaySurface> g_back;
std::unique_ptr<CDisplaySurface> g_work;
std::unique_ptr<CD3DViewBase> g_view;
std::vector<WORD> g_shade;

// Lock state behind the counts, and the description of each surface's lock.
bool g_backLocked = false;
DDSURFACEDESC g_backDesc;
DDSURFACEDESC g_workDesc;

// A refused lock points the drawing target here.
std::vector<WORD> g_scratch;

// Gives drawing code a zeroed buffer of the screen's size to write into when a lock is refused, so
// callers that ignore the result still have a valid address and pitch. The extra row matches the
// back buffer: at 640 x 480 it holds 640 x 481 pixels with a pitch of 1280 bytes.
void TargetScratch() {
    const LONG w = std::max<LONG>(ScreenWidth, 1);
    const LONG h = std::max<LONG>(ScreenHeight, 1) + 1;
    g_scratch.assign(size_t(w) * size_t(h), WORD{0});
    SurfaceDesc.lpSurface = g_scratch.data();
    SurfaceDesc.lPitch = w * 2;
    SurfaceDesc.dwWidth = DWORD(w);
    SurfaceDesc.dwHeight = DWORD(h);
}

bool LockInto(CDisplaySurface* surface) {
    if (surface && surface->Lock(nullptr, &SurfaceDesc, DDLOCK_WAIT) == DD_OK)
        return true;
    TargetScratch();
    return false;
}

int LowestBit(WORD mask) {
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i))
            return i;
    return 0;
}

int HighestBit(WORD mask) {
    for (int i = 15; i >= 0; --i)
        if (mask & (1u << i))
            return i;
    return 0;
}

// Rows of 16-bit pixels; the caller has clipped.
void CopyRows(const BYTE* src, LONG srcPitch, BYTE* dst, LONG dstPitch, LONG width, LONG rows) {
    const size_t bytes = size_t(width) * 2;
    const BYTE* srcEnd = src + ptrdiff_t(rows - 1) * srcPitch + bytes;
    const BYTE* dstEnd = dst + ptrdiff_t(rows - 1) * dstPitch + bytes;
    // The spans from first to last byte are compared, not the single rows. Two areas side by side
    // in one surface therefore count as overlapping; they take the memmove loop, which gives the
    // same pixels.
    const bool apart = srcEnd <= dst || dstEnd <= src;
    if (width % 32 == 0 && !SafeVideo && apart) {
        // Whole 64-byte blocks between surfaces that don't overlap: the library's widest copy.
        for (LONG y = 0; y < rows; ++y)
            std::memcpy(dst + ptrdiff_t(y) * dstPitch, src + ptrdiff_t(y) * srcPitch, bytes);
        return;
    }
    for (LONG y = 0; y < rows; ++y)
        std::memmove(dst + ptrdiff_t(y) * dstPitch, src + ptrdiff_t(y) * srcPitch, bytes);
}

void ReleaseSurfaces() {
    if (g_back && g_backLocked)
        g_back->Unlock(nullptr);
    g_work.reset();
    g_back.reset();
    g_primary.reset();
    WorkSurface = BackBuffer = PrimarySurface = nullptr;
    BackLockCount = FrontLockCount = WorkLockCount = 0;
    g_backLocked = false;
}

bool CreateOffscreen(LONG width, LONG height, std::unique_ptr<CDisplaySurface>* surface) {
    if (!DirectDraw || width <= 0 || height <= 0)
        return false;
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwHeight = DWORD(height);
    desc.dwWidth = DWORD(width);
    desc.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    return DirectDraw->CreateSurface(desc, surface) == DD_OK && *surface;
}

bool CreatePrimary() {
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS;
    desc.dwBackBufferCount = 0;
    desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (DirectDraw->CreateSurface(desc, &g_primary) != DD_OK || !g_primary)
        return false;
    PrimarySurface = g_primary.get();
    return true;
}

void ReleasePrimary() {
    // The primary may be released while locked, on a mode change for instance; the count must go
    // back to 0 or the new primary would look locked already.
    if (FrontLockCount && PrimarySurface)
        PrimarySurface->Unlock(nullptr);
    FrontLockCount = 0;
    g_primary.reset();
    PrimarySurface = nullptr;
}

// Brings a lost primary back. A full-screen game takes its mode again first; a game in a
// window stays in its window. False when it stays lost.
bool RestorePrimary() {
    for (int i = 0; i < kRestoreTries; ++i) {
        // The results of the calls below are not looked at; this test decides. After the third
        // Restore the loop has ended, hence the last test behind it.
        if (PrimarySurface->IsLost() != DDERR_SURFACELOST)
            return true;
        if (PrimarySurface->IsFullScreen()) {
            DirectDraw->SetCooperativeLevel(g_window->Handle(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
            DirectDraw->SetDisplayMode(DWORD(ScreenWidth), DWORD(ScreenHeight), 16);
        }
        PrimarySurface->Restore();
    }
    return PrimarySurface->IsLost() != DDERR_SURFACELOST;
}

// Copies the view-sized rectangle r of a wrap-around image whose top-left corner is (ox, oy)
// to the same place of the destination, clipped against ClipRect.
void CopyTorusRect(const BYTE* src, LONG srcPitch, BYTE* dst, LONG dstPitch, LONG ox, LONG oy,
                   LONG vw, LONG vh, const CRect& r) {
    // Split the view rectangle where the source wraps.
    const LONG splitX = vw - ox;
    const LONG splitY = vh - oy;
    // With vw 480 and ox 32 the split lies at 448: a rectangle from 0 to 480 becomes 0 to 448,
    // read from source column 32 on, and 448 to 480, read from column (448 + 32) % 480 = 0. The
    // clamp gives one of the two pieces zero width when the rectangle lies on one side of the
    // split.
    const LONG xs[3] = {r.left, std::clamp(splitX, r.left, r.right), r.right};
    const LONG ys[3] = {r.top, std::clamp(splitY, r.top, r.bottom), r.bottom};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const LONG w = xs[i + 1] - xs[i];
            const LONG h = ys[j + 1] - ys[j];
            if (w <= 0 || h <= 0)
                continue;
            const LONG sx = (xs[i] + ox) % vw;
            const LONG sy = (ys[j] + oy) % vh;
            CopySurfaceRect(src, sx, sy, dst, xs[i], ys[j], w, h, srcPitch, dstPitch);
        }
    }
}

// The remainder keeps the sign of the value in C++, so a negative one is moved up: -32 with size
// 480 gives 448. The size must be positive.
LONG Wrap(LONGLONG value, LONG size) {
    const LONGLONG m = value % size;
    return LONG(m < 0 ? m + size : m);
}

} // namespace

// Hooks

CDisplayWindowHooks* SetDisplayWindowHooks(CDisplayWindowHooks* hooks) {
    CDisplayWindowHooks* old = g_window == &g_defaultWindow ? nullptr : g_window;
    g_window = hooks ? hooks : &g_defaultWindow;
    return old;
}

CDisplayPointerHooks* SetDisplayPointerHooks(CDisplayPointerHooks* hooks) {
    CDisplayPointerHooks* old = g_pointer;
    g_pointer = hooks;
    return old;
}

CDisplayWindowHooks& DisplayWindow() {
    return *g_window;
}

TextColourRebuild SetTextColourRebuild(TextColourRebuild rebuild) {
    std::swap(rebuild, g_textColours);
    if (!g_textColours)
        g_textColours = &BuildColourRamps;
    return rebuild;
}

D3DViewFactory SetD3DViewFactory(D3DViewFactory factory) {
    std::swap(factory, ViewFactory());
    return factory;
}

std::unique_ptr<CD3DViewBase> CreateD3DView() {
    return ViewFactory() ? ViewFactory()() : nullptr;
}

namespace {
D3DViewLogHook& ViewLog() {
    static D3DViewLogHook hook;
    return hook;
}
} // namespace

D3DViewLogHook SetD3DViewLog(D3DViewLogHook hook) {
    std::swap(hook, ViewLog());
    return hook;
}

void D3DViewLog(const char* line) {
    if (ViewLog())
        ViewLog()(line ? line : "");
    else
        std::fprintf(stderr, "%s\n", line ? line : "");
}

// Pixel format

WORD CPixelFormat::MakePixel(int r, int g, int b) const {
    // A component is cut to its low 8 bits, not clamped: 256 becomes 0. With widths 5, 6, 5 and
    // shifts 11, 5, 0 the colour (255, 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00.
    const int c[3] = {r & 0xFF, g & 0xFF, b & 0xFF};
    unsigned p = 0;
    for (int i = 0; i < 3; ++i)
        p |= unsigned(c[i] >> (8 - width[i])) << shift[i];
    return WORD(p);
}

void CPixelFormat::SplitPixel(WORD p, int* r, int* g, int* b) const {
    int* out[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
        *out[i] = int(((p & mask[i]) >> shift[i]) << (8 - width[i])) & 0xFF;
}

void BuildShadeTables() {
    LowMemoryMode = TotalPhysicalMemory() < kLowMemoryLimit;
    ShadeTableEntries = LowMemoryMode ? 8192 : 65536;
    // Seventeen rows, one for each level from 0, unchanged, to 16, black. The large table takes 17
    // x 65536 x 2 = 2228224 bytes, the small one 278528.
    g_shade.assign(size_t(17) * ShadeTableEntries, WORD{0});
    ShadeTable = g_shade.data();

    const CPixelFormat& pf = PixelFormat;
    for (DWORD i = 0; i < ShadeTableEntries; ++i) {
        // The small table keeps the upper 13 bits; its blue sits mid-way in each step of 8.
        const unsigned p = LowMemoryMode ? (i << 3) | 4 : i;
        // In the small table entry i stands for the eight pixels from i * 8 to i * 8 + 7, so a
        // lookup has to drop the pixel's low three bits; entry 1 is worked out from pixel 12.
        unsigned c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = (p & pf.mask[k]) >> pf.shift[k];
        // Each channel is scaled by itself and rounded down: a red of 31 at level 8 becomes 31 * 8
        // / 16 = 15.
        for (unsigned level = 0; level <= 16; ++level) {
            const unsigned f = 16 - level;
            unsigned out = 0;
            for (int k = 0; k < 3; ++k)
                out |= (c[k] * f / 16) << pf.shift[k];
            ShadeTable[level * ShadeTableEntries + i] = WORD(out);
        }
    }
    // The rows as masks: (c << shift) x f / 16 keeps (c x f / 16) << shift in the mask's bits
    // when the mask is c's contiguous bits.
    bool contiguous = !LowMemoryMode;
    // With red in the mask 0xF800, 31 at level 8 gives 0xF800 * 8 / 16 = 0x7C00, and the mask
    // leaves 0x7800, which is 15 << 11, the table's own value. All three masks are 0 when a
    // channel has gaps or the small table is in use.
    for (int k = 0; k < 3; ++k)
        contiguous = contiguous && pf.mask[k] != 0 && pf.width[k] > 0 &&
                     pf.mask[k] == (((1u << pf.width[k]) - 1) << pf.shift[k]);
    for (int k = 0; k < 3; ++k)
        ShadeTableMasks[k] = contiguous ? pf.mask[k] : 0;

    std::memset(SpanScaleTable, 0, sizeof SpanScaleTable);
    // Entry [n][i] is (i + 1) * 32 / (n + 1) in 16.16 fixed point, rounded to nearest; 2097152 is
    // 32 << 16 and 32768 is one half. For n = 2 the entries are 11, 21 and 32, and entry [n][n] is
    // 32 in each of these rows. Row 0 and entries past n stay 0.
    for (unsigned n = 1; n < 128; ++n) {
        const unsigned step = 2097152u / (n + 1);
        for (unsigned i = 0; i <= n; ++i)
            SpanScaleTable[n][i] = BYTE((32768u + (i + 1) * step) >> 16);
    }

    // For a 5-6-5 pixel the channels give 15, 31 and 15, together 0x7BEF. Applied to a pixel
    // shifted right by one, this removes the bit a channel drops into its neighbour, which leaves
    // every channel halved.
    unsigned half = 0;
    for (int k = 0; k < 3; ++k)
        half |= unsigned(127 >> (8 - pf.width[k])) << pf.shift[k];
    HalfMask = WORD(half);
}

void FreeBlendTable() {
    g_shade.clear();
    g_shade.shrink_to_fit();
    ShadeTable = nullptr;
    ShadeTableEntries = 0;
    std::fill(std::begin(ShadeTableMasks), std::end(ShadeTableMasks), WORD{0});
}

DWORD InitPixelFormat() {
    DDPIXELFORMAT format;
    if (!PrimarySurface || PrimarySurface->GetPixelFormat(&format) != DD_OK)
        format = DDPIXELFORMAT{};
    // Only the low 16 bits are kept. A 32-bit mode with its red mask at 0xFF0000 therefore yields
    // 0, which tells InitDisplay that this mode can't be drawn in.
    PixelFormat.mask[0] = WORD(format.dwRBitMask);
    PixelFormat.mask[1] = WORD(format.dwGBitMask);
    PixelFormat.mask[2] = WORD(format.dwBBitMask);
    if (PixelFormat.mask[0] != 0) {
        for (int k = 0; k < 3; ++k) {
            PixelFormat.shift[k] = LowestBit(PixelFormat.mask[k]);
            PixelFormat.width[k] = HighestBit(PixelFormat.mask[k]) - PixelFormat.shift[k] + 1;
        }
        // The old table goes before the new one is allocated, so both are never held at once. The
        // text colours come last, when the new format and shade table are in place.
        FreeBlendTable();
        BuildShadeTables();
        g_textColours();
    }
    g_window->SaveCursorClip();
    return PixelFormat.mask[0];
}

// Set-up and modes

BOOL InitDisplay() {
    if (DirectDraw)
        ShutdownDisplay();
    ClipRect = ScreenRect = {0, 0, ScreenWidth, ScreenHeight};
    ScreenBitsPerPixel = 16;
    BackBuffer = nullptr;
    BackLockCount = FrontLockCount = 0;

    auto fail = [] {
        ShutdownDisplay();
        return FALSE;
    };
    // The work surface is 160 pixels narrower than the screen, so a width of 160 or less would
    // leave it no columns.
    if (ScreenWidth <= 160 || ScreenHeight <= 0)
        return FALSE;

    if (DisplayFlags & DisplayFlagD3DView) {
        g_view = CreateD3DView();
        // No view at all fails the whole set-up, while a view whose Init fails is dropped further
        // down and the plain device is used.
        if (!g_view)
            return fail();
        D3DView = g_view.get();
        if (!D3DView->Init(g_window->Handle(), g_window->CommandLine()) || !D3DView->Device() ||
            !D3DView->FrontBuffer()) {
            // A view that could not be made is never used: the display goes on without it.
            D3DViewLog("The three-dimensional terrain view could not be started; the game draws "
                       "without it.");
            g_view.reset();
            D3DView = nullptr;
            DisplayFlags &= ~(DisplayFlagD3DView | DisplayFlagNonLocal);
        } else {
            if (D3DView->NonLocalBackBuffer())
                DisplayFlags |= DisplayFlagNonLocal;
            // These remain the view's property; g_device and g_primary stay null, and the pointers
            // are read again after a mode change.
            DirectDraw = D3DView->Device();
            PrimarySurface = D3DView->FrontBuffer();
        }
    }
    // Tests the pointer, not the flag, so it also serves the case where the view was just given
    // up.
    if (!D3DView) {
        if (DirectDrawCreate(DWORD(ScreenWidth), DWORD(ScreenHeight), &g_device) != DD_OK)
            return fail();
        DirectDraw = g_device.get();
        if (DirectDraw->SetCooperativeLevel(g_window->Handle(), DDSCL_NORMAL) != DD_OK)
            return fail();
        if (!CreatePrimary())
            return fail();
    }

    // A zero red mask means the current mode has no 16-bit format to use, so the game tries its
    // own 16-bit mode before it gives up. SetFullscreenMode repeats InitPixelFormat, so the tables
    // are built from the new mode.
    if (InitPixelFormat() == 0 && !SetFullscreenMode()) {
        MessageBox(nullptr, "Unable to set video mode", "Tarvel", MB_OK | MB_ICONERROR);
        return fail();
    }

    if (!CreateOffscreen(ScreenWidth, ScreenHeight + 1, &g_back))
        return fail();
    BackBuffer = g_back.get();
    if (!CreateOffscreen(ScreenWidth - 160, ScreenHeight + 1, &g_work))
        return fail();
    WorkSurface = g_work.get();
    return TRUE;
}

BOOL SetFullscreenMode() {
    if (!DirectDraw)
        return FALSE;
    if (D3DView) {
        const BOOL ok = D3DView->SelectMode(DWORD(ScreenWidth), DWORD(ScreenHeight), 16);
        // SelectMode can replace the front buffer, so an old lock no longer counts and both
        // pointers are fetched again, even after a failure.
        FrontLockCount = 0;
        DirectDraw = D3DView->Device();
        PrimarySurface = D3DView->FrontBuffer();
        InitPixelFormat();
        return ok;
    }
    // The primary belongs to the old mode and is made anew after the switch. If a step fails in
    // between, PrimarySurface stays null and CanPresent holds back presenting.
    ReleasePrimary();
    if (DirectDraw->SetCooperativeLevel(g_window->Handle(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) !=
        DD_OK)
        return FALSE;
    if (DirectDraw->SetDisplayMode(DWORD(ScreenWidth), DWORD(ScreenHeight), 16) != DD_OK)
        return FALSE;
    if (!CreatePrimary())
        return FALSE;
    InitPixelFormat();
    return TRUE;
}

BOOL SetWindowedMode() {
    if (!DirectDraw || D3DView)
        return FALSE;
    ReleasePrimary();
    if (DirectDraw->SetCooperativeLevel(g_window->Handle(), DDSCL_NORMAL) != DD_OK)
        return FALSE;
    if (DirectDraw->RestoreDisplayMode() != DD_OK)
        return FALSE;
    if (!CreatePrimary())
        return FALSE;
    InitPixelFormat();
    return TRUE;
}

void ShutdownDisplay() {
    // Surfaces go before the view or device that made them. Clearing SurfaceDesc at the end keeps
    // it from pointing into a released surface.
    ReleaseSurfaces();
    if (g_view) {
        g_view.reset();
    }
    g_device.reset();
    D3DView = nullptr;
    DirectDraw = nullptr;
    SurfaceDesc = DDSURFACEDESC{};
}

BOOL IsDisplayReady() {
    return DirectDraw != nullptr;
}

// Locks

BOOL LockBackBuffer() {
    if (BackLockCount == 0) {
        // The count goes up even when the lock is refused, so each call needs its UnlockBackBuffer
        // whatever it returned. Inner calls don't try again; they report the outermost result.
        g_backLocked = LockInto(BackBuffer);
        if (g_backLocked)
            g_backDesc = SurfaceDesc;
    } else if (g_backLocked) {
        // Nested in an outer lock, after another surface was drawn into meanwhile (the work
        // surface's copy): the back buffer is the target again.
        SurfaceDesc = g_backDesc;
    }
    ++BackLockCount;
    return g_backLocked;
}

void UnlockBackBuffer() {
    if (BackLockCount <= 0)
        return;
    if (--BackLockCount == 0 && g_backLocked) {
        BackBuffer->Unlock(g_backDesc.lpSurface);
        g_backLocked = false;
    }
}

LONG GetBackBufferLockCount() {
    return BackLockCount;
}

BOOL LockFrontBuffer() {
    // A second call while the lock is held returns true without counting, and the first
    // UnlockFrontBuffer ends it for both. After a refusal the count stays 0 and SurfaceDesc
    // describes the scratch buffer.
    if (FrontLockCount == 0 && LockInto(PrimarySurface))
        FrontLockCount = 1;
    return FrontLockCount == 1;
}

void UnlockFrontBuffer() {
    if (FrontLockCount == 1) {
        PrimarySurface->Unlock(SurfaceDesc.lpSurface);
        FrontLockCount = 0;
    }
}

BOOL LockWorkSurface() {
    if (WorkLockCount == 0) {
        if (WorkSurface && WorkSurface->IsLost() == DDERR_SURFACELOST) {
            if (D3DView)
                D3DView->RestoreSurfaces();
            WorkSurface->Restore();
        }
        if (LockInto(WorkSurface)) {
            WorkLockCount = 1;
            g_workDesc = SurfaceDesc;
        }
    }
    return WorkLockCount == 1;
}

void UnlockWorkSurface() {
    if (WorkLockCount != 1)
        return;
    if (WorkSurface->IsLost() == DDERR_SURFACELOST)
        WorkSurface->Restore();
    WorkSurface->Unlock(g_workDesc.lpSurface);
    WorkLockCount = 0;
    // Drawing goes on into the back buffer when an outer lock still holds it, never into the
    // unlocked work surface.
    if (BackLockCount > 0 && g_backLocked)
        SurfaceDesc = g_backDesc;
}

// Clip rectangle

void SetClipRect(const RECT* rect) {
    if (rect)
        ClipRect = *rect;
}

void SetClipRectLTRB(LONG left, LONG top, LONG right, LONG bottom) {
    ClipRect = {left, top, right, bottom};
}

void GetClipRect(RECT* rect) {
    if (rect)
        *rect = ClipRect;
}

// Copies

void CopySurfaceRect(const void* src, LONG sx, LONG sy, void* dst, LONG dx, LONG dy, LONG width,
                     LONG height, LONG srcPitch, LONG dstPitch) {
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    // Worked in 64 bits so that position plus width can't overflow. Where the left or top edge is
    // cut, the source moves by the same amount: dx -10 and width 50 against a clip left of 0 copy
    // 40 pixels starting at sx + 10. The source rectangle itself is not checked, so the caller has
    // to keep it inside its surface.
    LONGLONG x0 = dx, y0 = dy, x1 = LONGLONG(dx) + width, y1 = LONGLONG(dy) + height;
    LONGLONG srcX = sx, srcY = sy;
    if (x0 < ClipRect.left) {
        srcX += ClipRect.left - x0;
        x0 = ClipRect.left;
    }
    if (y0 < ClipRect.top) {
        srcY += ClipRect.top - y0;
        y0 = ClipRect.top;
    }
    x1 = std::min<LONGLONG>(x1, ClipRect.right);
    y1 = std::min<LONGLONG>(y1, ClipRect.bottom);
    if (x1 <= x0 || y1 <= y0)
        return;
    const BYTE* s = static_cast<const BYTE*>(src) + srcY * srcPitch + srcX * 2;
    BYTE* d = static_cast<BYTE*>(dst) + y0 * dstPitch + x0 * 2;
    CopyRows(s, srcPitch, d, dstPitch, LONG(x1 - x0), LONG(y1 - y0));
}

void CopySurfaceToPixels(LONG x, LONG y, LONG width, LONG height, LONG blockStride,
                         LONG blockHeight, WORD* pixels) {
    // The source is the surface locked last, through SurfaceDesc, so a lock must be held.
    if (!pixels || !SurfaceDesc.lpSurface || blockStride <= 0 || blockHeight <= 0)
        return;
    // Block coordinates (c, r) that are inside the clip rectangle and inside the block.
    const LONGLONG c0 = std::max<LONGLONG>(0, LONGLONG(ClipRect.left) - x);
    const LONGLONG r0 = std::max<LONGLONG>(0, LONGLONG(ClipRect.top) - y);
    const LONGLONG c1 =
        std::min({LONGLONG(width), LONGLONG(ClipRect.right) - x, LONGLONG(blockStride)});
    const LONGLONG r1 =
        std::min({LONGLONG(height), LONGLONG(ClipRect.bottom) - y, LONGLONG(blockHeight)});
    if (c1 <= c0 || r1 <= r0)
        return;
    const BYTE* base = static_cast<const BYTE*>(SurfaceDesc.lpSurface);
    for (LONGLONG r = r0; r < r1; ++r) {
        const BYTE* row = base + (y + r) * SurfaceDesc.lPitch + (x + c0) * 2;
        // The block is stored bottom row first: with a blockHeight of 32, its top row on the
        // surface goes to row 31 of pixels. Places outside the clip rectangle keep what they held.
        WORD* out = pixels + (blockHeight - 1 - r) * blockStride + c0;
        std::memcpy(out, row, size_t(c1 - c0) * 2);
    }
}

// Presenting

namespace {

// What of the rectangles lies inside bounds; those with nothing there are left out.
platform::SmallVector<RECT, 8> Cut(const RECT* rects, size_t count, const RECT& bounds) {
    platform::SmallVector<RECT, 8> cut;
    cut.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        CRect r;
        if (r.IntersectRect(rects[i], bounds))
            cut.push_back(r);
    }
    return cut;
}

// Presents the rectangles, cut to the screen already, in one go. A single one may hold nothing
// (the pointer hooks are called all the same).
void PresentCut(const RECT* cut, size_t count) {
    if (!RestorePrimary())
        return;
    // The pointer is drawn over the back buffer, copied out with it and taken off again below. No
    // return may come between the two calls, or its picture would stay in the back buffer. A
    // primary that stays lost returns before the first, so nothing needs undoing.
    Pointer().DrawIntoBackBuffer(cut, count);
    // Only what both surfaces hold.
    const CRect both(0, 0, LONG(std::min(BackBuffer->Width(), PrimarySurface->Width())),
                     LONG(std::min(BackBuffer->Height(), PrimarySurface->Height())));
    const auto visible = Cut(cut, count, both);
    if (!visible.empty()) {
        const bool back = LockBackBuffer();
        const DDSURFACEDESC backDesc = g_backDesc;
        if (back && FrontLockCount == 0) {
            // Into the primary and onto the screen in one pass where the backend can.
            PrimarySurface->WriteRects(visible.data(), visible.size(), backDesc.lpSurface,
                                       backDesc.lPitch, true);
        } else {
            const bool front = LockFrontBuffer();
            if (back && front) {
                for (const CRect v : visible) {
                    PrimarySurface->MarkDirty(v);
                    const ptrdiff_t offset = ptrdiff_t(v.left) * 2;
                    CopyRows(static_cast<const BYTE*>(backDesc.lpSurface) +
                                 ptrdiff_t(v.top) * backDesc.lPitch + offset,
                             backDesc.lPitch,
                             static_cast<BYTE*>(SurfaceDesc.lpSurface) +
                                 ptrdiff_t(v.top) * SurfaceDesc.lPitch + offset,
                             SurfaceDesc.lPitch, v.Width(), v.Height());
                }
            }
            UnlockFrontBuffer();
            if (back)
                SurfaceDesc = backDesc;
        }
        UnlockBackBuffer();
    }
    Pointer().RestoreBackBuffer(cut, count);
}

bool CanPresent() {
    return g_window->IsDrawingEnabled() && PrimarySurface && BackBuffer;
}

} // namespace

void PresentRect(const RECT* rect) {
    if (!rect || !CanPresent())
        return;
    CRect r;
    r.IntersectRect(*rect, ScreenRect);
    PresentCut(&r, 1);
}

void PresentRects(const RECT* rects, size_t count) {
    if (!rects || !CanPresent())
        return;
    const auto cut = Cut(rects, count, ScreenRect);
    if (!cut.empty())
        PresentCut(cut.data(), cut.size());
}

void PresentArea(LONG left, LONG top, LONG right, LONG bottom) {
    const RECT r = {left, top, right, bottom};
    PresentRect(&r);
}

void PresentScreen() {
    PresentRect(&ScreenRect);
}

void RepaintScreen() {
    if (PrimarySurface)
        PrimarySurface->ShowAllAgain();
    PresentScreen();
}

void CopyWorkRectToBackBuffer(LONG originX, LONG originY, LONG viewWidth, LONG viewHeight) {
    if (!WorkSurface || !BackBuffer)
        return;
    const LONG vw = std::min(viewWidth, LONG(WorkSurface->Width()));
    const LONG vh = std::min(viewHeight, LONG(WorkSurface->Height()));
    if (vw <= 0 || vh <= 0)
        return;
    // Origins count steps of 32 pixels: originX 16 with a view 480 wide gives 512 % 480 = 32.
    const LONG ox = Wrap(LONGLONG(originX) * 32, vw);
    const LONG oy = Wrap(LONGLONG(originY) * 32, vh);

    const bool work = LockWorkSurface();
    const DDSURFACEDESC workDesc = g_workDesc;
    const bool back = LockBackBuffer();
    if (work && back) {
        const RECT saved = ClipRect;
        CRect clip;
        // CopySurfaceRect knows no limit but ClipRect, so it is narrowed to the back buffer for
        // the copy and put back after.
        clip.IntersectRect(ClipRect,
                           CRect(0, 0, LONG(BackBuffer->Width()), LONG(BackBuffer->Height())));
        ClipRect = clip;
        const void* src = workDesc.lpSurface;
        void* dst = g_backDesc.lpSurface;
        const LONG sp = workDesc.lPitch, dp = g_backDesc.lPitch;
        // Four pieces meet at source corner (ox, oy); they are copied in the order bottom right,
        // top left, top right, bottom left of the source. With ox 32, oy 0 and vw 480, the first
        // takes columns 32 to 480 to column 0, the last takes 0 to 32 to column 448, and the two
        // between have no height and return at once.
        CopySurfaceRect(src, ox, oy, dst, 0, 0, vw - ox, vh - oy, sp, dp);
        CopySurfaceRect(src, 0, 0, dst, vw - ox, vh - oy, ox, oy, sp, dp);
        CopySurfaceRect(src, ox, 0, dst, 0, vh - oy, vw - ox, oy, sp, dp);
        CopySurfaceRect(src, 0, oy, dst, vw - ox, 0, ox, vh - oy, sp, dp);
        ClipRect = saved;
    }
    UnlockBackBuffer();
    // UnlockWorkSurface has to come after this: it turns the target back to the back buffer when
    // an outer lock still holds that.
    if (work)
        SurfaceDesc = workDesc;
    UnlockWorkSurface();
}

void CopyWorkRectTo3DSurface(LONG originX, LONG originY, LONG viewWidth, LONG viewHeight,
                             const DWORD* spans, LONG spanCount) {
    if (!D3DView || !WorkSurface)
        return;
    CDisplaySurface* target = D3DView->RenderTarget();
    if (!target)
        return;
    if (target->IsLost() == DDERR_SURFACELOST)
        D3DView->RestoreSurfaces();
    const LONG vw = std::min(viewWidth, LONG(WorkSurface->Width()));
    const LONG vh = std::min(viewHeight, LONG(WorkSurface->Height()));
    if (vw <= 0 || vh <= 0)
        return;
    const LONG ox = Wrap(LONGLONG(originX) * 32, vw);
    const LONG oy = Wrap(LONGLONG(originY) * 32, vh);

    const bool work = LockWorkSurface();
    const DDSURFACEDESC workDesc = g_workDesc;
    DDSURFACEDESC targetDesc;
    if (work && target->Lock(nullptr, &targetDesc, DDLOCK_WAIT) == DD_OK) {
        const RECT saved = ClipRect;
        CRect clip;
        clip.IntersectRect(ClipRect, CRect(0, 0, LONG(target->Width()), LONG(target->Height())));
        ClipRect = clip;
        const BYTE* src = static_cast<const BYTE*>(workDesc.lpSurface);
        BYTE* dst = static_cast<BYTE*>(targetDesc.lpSurface);
        if (!spans) {
            CopyTorusRect(src, workDesc.lPitch, dst, targetDesc.lPitch, ox, oy, vw, vh,
                          CRect(0, 0, vw, vh));
        } else {
            // One entry per column of 32 pixels; entries past the view's right edge are ignored
            // and the last column is cut to it.
            for (LONG j = 0; j < spanCount && j * 32 < vw; ++j) {
                if (spans[j] == 0xFFFFFFFFu)
                    continue;
                const LONG left = j * 32, right = std::min(vw, left + 32);
                // The low half is the first row and the high half the row after the last.
                // 0x003C0190 means 400 to 60: as the start lies past the end, with vh 480 it
                // becomes the bands 400 to 480 and 0 to 60. Equal halves give an empty band.
                const LONG first = std::min<LONG>(LONG(spans[j] & 0xFFFF), vh);
                const LONG last = std::min<LONG>(LONG(spans[j] >> 16), vh);
                const CRect bands[2] = {first <= last ? CRect(left, first, right, last)
                                                      : CRect(left, first, right, vh),
                                        first <= last ? CRect() : CRect(left, 0, right, last)};
                for (const CRect& band : bands)
                    if (!band.IsRectEmpty())
                        CopyTorusRect(src, workDesc.lPitch, dst, targetDesc.lPitch, ox, oy, vw, vh,
                                      band);
            }
        }
        ClipRect = saved;
        target->Unlock(targetDesc.lpSurface);
    }
    if (work)
        SurfaceDesc = workDesc;
    UnlockWorkSurface();
}

void Copy3DSurfaceToWork(LONG viewWidth, LONG viewHeight) {
    if (!D3DView || !WorkSurface)
        return;
    CDisplaySurface* source = D3DView->RenderTarget();
    if (!source)
        return;
    if (source->IsLost() == DDERR_SURFACELOST)
        D3DView->RestoreSurfaces();
    // CopyRows doesn't clip, so the size is held to what both surfaces contain; ClipRect has no
    // effect here.
    const LONG vw = std::min({viewWidth, LONG(WorkSurface->Width()), LONG(source->Width())});
    const LONG vh = std::min({viewHeight, LONG(WorkSurface->Height()), LONG(source->Height())});
    if (vw <= 0 || vh <= 0)
        return;
    const bool work = LockWorkSurface();
    const DDSURFACEDESC workDesc = g_workDesc;
    DDSURFACEDESC sourceDesc;
    if (work && source->Lock(nullptr, &sourceDesc, DDLOCK_WAIT) == DD_OK) {
        // At another depth nothing is copied and the work surface keeps its picture, since
        // CopyRows counts two bytes to a pixel.
        if (sourceDesc.ddpfPixelFormat.dwRGBBitCount == 16)
            CopyRows(static_cast<const BYTE*>(sourceDesc.lpSurface), sourceDesc.lPitch,
                     static_cast<BYTE*>(workDesc.lpSurface), workDesc.lPitch, vw, vh);
        source->Unlock(sourceDesc.lpSurface);
    }
    if (work)
        SurfaceDesc = workDesc;
    UnlockWorkSurface();
}

// Screenshots

BOOL SaveScreenshot() {
    if (!PrimarySurface)
        return FALSE;
    const LONG width = std::min<LONG>(ScreenWidth, LONG(PrimarySurface->Width()));
    const LONG height = std::min<LONG>(ScreenHeight, LONG(PrimarySurface->Height()));
    if (width <= 0 || height <= 0)
        return FALSE;
    CDib dib(width, height, 24);
    std::vector<BYTE> bits(dib.ImageSize(), BYTE{0});
    dib.AttachBits(bits.data());
    const size_t rowBytes = size_t(CDib::RowBytes(width, 24));

    if (!LockFrontBuffer())
        return FALSE;
    const BYTE* screen = static_cast<const BYTE*>(SurfaceDesc.lpSurface);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* src = screen + ptrdiff_t(y) * SurfaceDesc.lPitch;
        // A positive height means the last row comes first in the file, so screen row 0 goes to
        // the end of the buffer.
        BYTE* out = bits.data() + size_t(height - 1 - y) * rowBytes;
        for (LONG x = 0; x < width; ++x) {
            WORD p;
            std::memcpy(&p, src + 2 * x, 2);
            int r, g, b;
            PixelFormat.SplitPixel(p, &r, &g, &b);
            out[3 * x] = BYTE(b);
            out[3 * x + 1] = BYTE(g);
            out[3 * x + 2] = BYTE(r);
        }
    }
    // The pixels are all in bits now, so the primary isn't held through the disk work and message
    // boxes.
    UnlockFrontBuffer();

    // The next number that names no file; an existing screenshot is never overwritten.
    for (int tries = 0; tries < kScreenshotTries; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "Tarvel%04d.bmp", int(ScreenshotCounter));
        // Raised before the tests, so a taken number is passed over for good and the next
        // screenshot goes on from there.
        ++ScreenshotCounter;
        if (platform::GetDiskPathKind(name) != platform::PathKind::absent)
            continue;
        // O_EXCL makes the open fail if the name appeared after the check above; that case moves
        // on to the next number like a name found there.
        const int fd = ::open(platform::ToDiskPath(name).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            MessageBox(nullptr, "write error", "Tarvel", MB_OK | MB_ICONERROR);
            return FALSE;
        }
        CFile file;
        file.m_hFile = fd;
        file.m_bCloseOnDelete = TRUE;
        file.m_strFileName = name;
        if (dib.Write(file))
            return TRUE;
        // The failed Write has shown its message already; the partial file is closed and then
        // removed.
        file.Close();
        ::unlink(platform::ToDiskPath(name).c_str());
        return FALSE;
    }
    return FALSE;
}
