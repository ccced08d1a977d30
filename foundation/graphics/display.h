// The display layer: the display device and its surfaces, the drawing target every software
// drawing routine writes into, the clip rectangle, the 16-bit pixel format with its shade
// tables, presenting changed rectangles of the back buffer, the terrain work surface and
// screenshots.
//
// Drawing target: 16-bit pixels at SurfaceDesc.lpSurface + y * SurfaceDesc.lPitch + 2 * x, for
// points inside ClipRect (left and top inclusive, right and bottom exclusive). Whatever was
// locked last is the target. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/graphics/d3dviewbase.h"
#include "platform/ddraw.h"
#include "platform/wintypes.h"

// Screen size: 640x480, 800x600 or 1024x768, chosen by the main window before the display is
// set up; the display only reads it.
extern LONG ScreenWidth;
extern LONG ScreenHeight;

// The device and its three surfaces; null before set-up and after shut-down.
extern CDisplayDevice* DirectDraw;
extern CDisplaySurface* PrimarySurface;
// System memory, screen width x (screen height + 1).
extern CDisplaySurface* BackBuffer;
// The terrain work surface: (screen width - 160) x (screen height + 1).
extern CDisplaySurface* WorkSurface;
// The single terrain view, only while DisplayFlags selects it.
extern CD3DViewBase* D3DView;

extern LONG BackLockCount;
extern LONG FrontLockCount;
extern LONG WorkLockCount;
extern DDSURFACEDESC SurfaceDesc;
extern RECT ClipRect;
extern RECT ScreenRect;
extern DWORD ScreenBitsPerPixel;

// Value 2 runs the display through the terrain view; value 1 is set when that view's back
// buffer lies in non-local video memory. Start-up clears it.
inline constexpr DWORD DisplayFlagNonLocal = 1;
inline constexpr DWORD DisplayFlagD3DView = 2;
extern DWORD DisplayFlags;
// "-safevideo": plain row copies only.
extern BOOL SafeVideo;
// Less than 24,000,000 bytes of physical memory: the small shade table.
extern BOOL LowMemoryMode;

// Red, green and blue (indices 0, 1, 2) of the screen's 16-bit pixels.
struct CPixelFormat {
    WORD mask[3] = {0, 0, 0};
    int shift[3] = {0, 0, 0};
    int width[3] = {0, 0, 0};

    // From 8-bit channels: (c >> (8 - width)) << shift, for each channel.
    WORD MakePixel(int r, int g, int b) const;
    // Back to 8-bit channels: ((p & mask) >> shift) << (8 - width).
    void SplitPixel(WORD p, int* r, int* g, int* b) const;
};
extern CPixelFormat PixelFormat;

// 17 rows (levels 0 to 16) of ShadeTableEntries pixels: row L holds each pixel with every
// channel times (16 - L) / 16. Indexed by the pixel, or by the pixel >> 3 in LowMemoryMode.
extern WORD* ShadeTable;
extern DWORD ShadeTableEntries;
// The channel masks of the full table's rows, each of contiguous bits: row L of pixel p is the
// sum of ((p & mask) x (16 - L) / 16, the fraction dropped) & mask over the three. All 0 for
// the small table, without a table, or for masks of other shapes.
extern WORD ShadeTableMasks[3];
// Row n (1..127), entry i (0..n): (i + 1) * 32 / (n + 1) to the nearest whole number.
extern BYTE SpanScaleTable[128][128];
// Every channel at 127 of 255: mixing a and b half and half is
// ((a >> 1) & HalfMask) + ((b >> 1) & HalfMask).
extern WORD HalfMask;
// Number of the next screenshot; 0 at program start.
extern LONG ScreenshotCounter;

// A function the main window calls regularly (the music's tick).
using WindowTickFunction = void (*)();

// What the engine asks of the main window: the display, the mouse pointer and the music. The
// defaults stand in until it exists.
class CDisplayWindowHooks {
public:
    virtual ~CDisplayWindowHooks() = default;
    virtual void* Handle() { return nullptr; }
    virtual const char* CommandLine() { return ""; }
    // The drawing-enabled flag: presenting does nothing and the pointer doesn't follow the
    // mouse while it is false.
    virtual bool IsDrawingEnabled() { return true; }
    // Remembers the cursor clip rectangle of the desktop.
    virtual void SaveCursorClip() {}
    // True while another window has the input focus (movies wait meanwhile).
    virtual bool IsInBackground() { return false; }
    // True while a mouse button pressed in the window is held (the pointer repeats it).
    virtual bool IsMouseButtonHeld() { return false; }
    // Puts a message into the window's queue.
    virtual void PostMessage(UINT /*message*/, DWORD /*wParam*/, LONG /*lParam*/) {}
    // The tooltip search: false when there is no root control; otherwise true with the help
    // text of the control under the point (empty when it has none).
    virtual bool TooltipTextAt(LONG /*x*/, LONG /*y*/, std::string* /*text*/) { return false; }

    // The tick slot: the music player installs its tick here (see BindMusicTickSlot) and the
    // mouse pointer's update calls it. Null when nothing is installed.
    void SetTickSlot(WindowTickFunction tick) { m_tick = tick; }
    WindowTickFunction TickSlot() const { return m_tick; }

private:
    WindowTickFunction m_tick = nullptr;
};

// What the display asks of the software mouse pointer around every present.
class CDisplayPointerHooks {
public:
    virtual ~CDisplayPointerHooks() = default;
    // Draws the pointer (and its overlays) into the back buffer where they meet the rectangle.
    virtual void DrawIntoBackBuffer(const RECT* /*rects*/, size_t /*count*/) {}
    // Puts back the back-buffer pixels DrawIntoBackBuffer covered.
    virtual void RestoreBackBuffer(const RECT* /*rects*/, size_t /*count*/) {}
};

// Null restores the defaults; each returns the hooks it replaced (null for a default). The
// default pointer hooks are the mouse pointer (foundation/graphics/pointer.h).
CDisplayWindowHooks* SetDisplayWindowHooks(CDisplayWindowHooks* hooks);
CDisplayPointerHooks* SetDisplayPointerHooks(CDisplayPointerHooks* hooks);
// The hooks in use.
CDisplayWindowHooks& DisplayWindow();
// Called after the shade tables are rebuilt for a new pixel format; the text colours
// (BuildColourRamps, foundation/text/font.h) by default. Null restores that default.
using TextColourRebuild = void (*)();
TextColourRebuild SetTextColourRebuild(TextColourRebuild rebuild);

// Set-up and modes; 1 on success, 0 on failure.
BOOL InitDisplay();
BOOL SetFullscreenMode();
BOOL SetWindowedMode();
// Reads the primary surface's format and rebuilds the tables; returns the red mask (0: the
// primary is not 16-bit).
DWORD InitPixelFormat();
void BuildShadeTables();
void ShutdownDisplay();
void FreeBlendTable();
BOOL IsDisplayReady();

// 1 when the surface is locked after the call. A refused lock leaves a scratch target, so
// drawing goes nowhere rather than anywhere.
BOOL LockBackBuffer();
void UnlockBackBuffer();
LONG GetBackBufferLockCount();
BOOL LockFrontBuffer();
void UnlockFrontBuffer();
BOOL LockWorkSurface();
void UnlockWorkSurface();

void SetClipRect(const RECT* rect);
void SetClipRectLTRB(LONG left, LONG top, LONG right, LONG bottom);
void GetClipRect(RECT* rect);

// Copies width x height 16-bit pixels from src (pitch in bytes) at (sx, sy) to dst at (dx, dy),
// clipped against ClipRect in destination coordinates.
void CopySurfaceRect(const void* src, LONG sx, LONG sy, void* dst, LONG dx, LONG dy, LONG width,
                     LONG height, LONG srcPitch, LONG dstPitch);
// Copies the target's rectangle at (x, y), clipped against ClipRect, into a block stored bottom
// row first: target (x + c, y + r) goes to pixels[(blockHeight - 1 - r) * blockStride + c].
// Pixels outside the block are not written.
void CopySurfaceToPixels(LONG x, LONG y, LONG width, LONG height, LONG blockStride,
                         LONG blockHeight, WORD* pixels);

// Copies the rectangle of the back buffer (cut to the screen) to the screen, with the pointer.
// Only the rows from the first to the last that differ from what the screen shows are shown,
// and a rectangle that holds no change shows nothing. Never called while the caller holds a
// back-buffer lock.
void PresentRect(const RECT* rect);
// The same for several rectangles in one present: the screen gets them in one update (under
// X11 one round trip), and what lies between them is neither compared nor shown.
void PresentRects(const RECT* rects, size_t count);
void PresentArea(LONG left, LONG top, LONG right, LONG bottom);
void PresentScreen();
// The whole screen shown again, changed or not (its window was uncovered).
void RepaintScreen();

// The work surface holds the terrain as a wrap-around image of viewWidth x viewHeight pixels
// whose top-left corner is at (32 * originX, 32 * originY); copies it to the back buffer at
// (0, 0), within ClipRect.
void CopyWorkRectToBackBuffer(LONG originX, LONG originY, LONG viewWidth, LONG viewHeight);
// The same into the terrain view's surface. With spans (one per 32-pixel column of the view),
// a span of 0xFFFFFFFF skips its column and any other copies rows low 16 bits up to high 16
// bits (wrapping at the view height) of that column only.
void CopyWorkRectTo3DSurface(LONG originX, LONG originY, LONG viewWidth, LONG viewHeight,
                             const DWORD* spans = nullptr, LONG spanCount = 0);
// The terrain view's rendered picture (its rectangle from (0, 0)) into the work surface at
// (0, 0), the terrain cache of a frame drawn by the view.
void Copy3DSurfaceToWork(LONG viewWidth, LONG viewHeight);

// Writes the screen as "Tarvel%04d.bmp" in the current directory, with the first number from
// ScreenshotCounter on that names no file yet. 1 when written.
BOOL SaveScreenshot();
