#include "platform/video_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/smallvector.h"
#include "platform/widen.h"

namespace platform {
namespace {

SdlPresents g_presents;

class CSdlVideo : public CVideoBackend {
public:
    explicit CSdlVideo(bool format555) : m_format555(format555) {}
    ~CSdlVideo() override {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    DDPIXELFORMAT DesktopFormat() const override { return ModeFormat(); }
    DDPIXELFORMAT ModeFormat() const override {
        return m_format555 ? MakePixelFormat555() : MakePixelFormat565();
    }
    bool HasMode(DWORD width, DWORD height, DWORD bits) const override {
        return bits == 16 && ((width == 640 && height == 480) || (width == 800 && height == 600) ||
                              (width == 1024 && height == 768));
    }

    bool OpenScreen(DWORD width, DWORD height, const DDPIXELFORMAT& format,
                    bool fullScreen) override {
        const int w = int(width), h = int(height);
        if (!m_window) {
            // A borderless window, full screen or not, as the game's own window is.
            m_window = SDL_CreateWindow(
                m_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                SDL_WINDOW_BORDERLESS | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0));
            if (!m_window)
                return Fail("SDL_CreateWindow");
            m_renderer = SDL_CreateRenderer(m_window, -1, 0);
            if (!m_renderer)
                return Fail("SDL_CreateRenderer");
        } else if (fullScreen) {
            SDL_DisplayMode mode{};
            mode.w = w;
            mode.h = h;
            SDL_SetWindowDisplayMode(m_window, &mode);
            if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0 &&
                SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
                return Fail("SDL_SetWindowFullscreen");
        } else {
            SDL_SetWindowFullscreen(m_window, 0);
            SDL_SetWindowSize(m_window, w, h);
        }
        const Uint32 pixelFormat = format.dwRGBBitCount == 32    ? SDL_PIXELFORMAT_RGB888
                                   : format.dwRBitMask == 0x7C00 ? SDL_PIXELFORMAT_RGB555
                                                                 : SDL_PIXELFORMAT_RGB565;
        if (!m_texture || w != m_width || h != m_height || pixelFormat != m_pixelFormat) {
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            m_texture =
                SDL_CreateTexture(m_renderer, pixelFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!m_texture)
                return Fail("SDL_CreateTexture");
            m_width = w;
            m_height = h;
            m_pixelFormat = pixelFormat;
        }
        SDL_RenderSetLogicalSize(m_renderer, w, h);
        SDL_ShowWindow(m_window);
        m_surfaceBehind = true;
        return true;
    }

    void SetCaption(const char* text) override {
        m_caption = text ? text : "";
        if (m_window)
            SDL_SetWindowTitle(m_window, m_caption.c_str());
    }

    // Only what changed costs: where the window shows the screen unscaled, the rectangle goes
    // straight into the window's own surface (widened to its 32 bits; under X11 an image in
    // memory shared with the server) and only its rows are sent to the screen; otherwise (a
    // window scaled to a full screen of another size) the rectangle is uploaded to the texture,
    // which the renderer draws whole (a software renderer keeps its picture, so there only the
    // rectangle is drawn).
    void Show(const void* pixels, LONG pitch, const RECT& changed) override {
        ShowRects(pixels, pitch, &changed, 1);
    }
    // The same, with the copy into the primary's pixels made in the same pass as the widening.
    void CopyAndShow(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                     const RECT& changed) override {
        // The rows of source lie from the rectangle's top-left pixel.
        const Rects r(&changed, 1);
        Present(Source{source, sourcePitch, changed.left, changed.top}, pixels, pitch, r);
    }
    // Several rectangles in one update of the window (under X11 one round trip to the server),
    // or in one present of the renderer.
    void ShowRects(const void* pixels, LONG pitch, const RECT* rects, size_t count) override {
        // Read only: without a source nothing is copied into them.
        Present(Source{}, const_cast<void*>(pixels), pitch, Rects(rects, count));
    }
    void CopyAndShowRects(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                          const RECT* rects, size_t count) override {
        Present(Source{source, sourcePitch, 0, 0}, pixels, pitch, Rects(rects, count));
    }

    void* NativeWindow() const override { return m_window; }

private:
    // Where the rows of the rectangles come from: a picture whose pixel (x, y) lies on the
    // screen's; none when the screen's pixels hold them already.
    struct Source {
        const void* pixels = nullptr;
        LONG pitch = 0;
        LONG x = 0;
        LONG y = 0;
        explicit operator bool() const { return pixels != nullptr; }
        const BYTE* Of(const SDL_Rect& r) const {
            return static_cast<const BYTE*>(pixels) + ptrdiff_t(r.y - y) * pitch +
                   ptrdiff_t(r.x - x) * 2;
        }
    };

    // The rectangles with pixels, as SDL takes them.
    class Rects : public SmallVector<SDL_Rect, 8> {
    public:
        Rects(const RECT* rects, size_t count) {
            reserve(count);
            for (size_t i = 0; i < count; ++i)
                if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top)
                    push_back(SDL_Rect{rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                                       rects[i].bottom - rects[i].top});
        }
        explicit Rects(const SDL_Rect& r) { push_back(r); }
    };

    // Shows the rectangles of the primary's pixels; with a source, their rows are first copied
    // there from it.
    void Present(const Source& source, void* pixels, LONG pitch, const Rects& rects) {
        if (!m_texture || rects.size() == 0)
            return;
        if (m_infoOf != m_renderer) {
            SDL_RendererInfo info{};
            m_software = SDL_GetRendererInfo(m_renderer, &info) == 0 &&
                         (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            m_infoOf = m_renderer;
        }
        if (ShowOnSurface(source, pixels, pitch, rects)) {
            m_textureBehind = true;
        } else {
            const int bytes = SDL_BYTESPERPIXEL(m_pixelFormat);
            if (source)
                for (const SDL_Rect& r : rects)
                    CopyRows(source.Of(r), source.pitch, PixelAt(pixels, pitch, r, bytes), pitch,
                             r);
            // The texture missed what went straight to the surface: it takes the whole screen.
            if (m_textureBehind)
                SDL_UpdateTexture(m_texture, nullptr, pixels, int(pitch));
            else
                for (const SDL_Rect& r : rects)
                    SDL_UpdateTexture(m_texture, &r, PixelAt(pixels, pitch, r, bytes), int(pitch));
            int w = 0, h = 0;
            if (m_software && !m_textureBehind &&
                SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0 && w == m_width &&
                h == m_height) {
                for (const SDL_Rect& r : rects)
                    SDL_RenderCopy(m_renderer, m_texture, &r, &r);
            } else {
                SDL_RenderClear(m_renderer);
                SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
            }
            m_textureBehind = false;
            SDL_RenderPresent(m_renderer);
            ++g_presents.rendererPresents;
            // The window now shows the renderer's picture, which the surface doesn't hold.
            m_surfaceBehind = true;
        }
        SDL_PumpEvents();
    }

    // The rectangles of the 16-bit screen into the window's surface, when the window has the
    // screen's size and its surface 32 (or the same 16) bits a pixel, and one update of the
    // window for all of them; the source's rows go into the screen's pixels in the same pass. A
    // surface new since the last present (the window was made or changed size) or behind the
    // window (the renderer drew there since) takes the whole screen. False, with nothing
    // written, when the surface can't be used.
    bool ShowOnSurface(const Source& source, void* pixels, LONG pitch, const Rects& rects) {
        // A window scaled to another size keeps the renderer, without a surface of its size.
        int windowW = 0, windowH = 0;
        SDL_GetWindowSizeInPixels(m_window, &windowW, &windowH);
        if (windowW != m_width || windowH != m_height)
            return false;
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface || surface->w != m_width || surface->h != m_height || SDL_MUSTLOCK(surface))
            return false;
        // A screen of 16 bits a pixel onto a surface of the same or of 32 bits.
        if (m_pixelFormat != SDL_PIXELFORMAT_RGB565 && m_pixelFormat != SDL_PIXELFORMAT_RGB555)
            return false;
        const Uint32 format = surface->format->format;
        const bool same = format == m_pixelFormat;
        const bool widen = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (!same && !widen)
            return false;
        if (m_surfaceBehind || surface != m_surface || surface->pixels != m_surfacePixels) {
            // The whole screen from the screen's pixels, once the rectangles are in them.
            if (source)
                for (const SDL_Rect& r : rects)
                    CopyRows(source.Of(r), source.pitch, PixelAt(pixels, pitch, r, 2), pitch, r);
            m_surface = surface;
            m_surfacePixels = surface->pixels;
            m_surfaceBehind = false;
            return Update(surface, same, Source{}, pixels, pitch,
                          Rects(SDL_Rect{0, 0, m_width, m_height}));
        }
        return Update(surface, same, source, pixels, pitch, rects);
    }

    // The rectangles into the surface (from the source, whose rows go into the screen's pixels
    // in the same pass), then one update of the window.
    bool Update(SDL_Surface* surface, bool same, const Source& source, void* pixels, LONG pitch,
                const Rects& rects) {
        for (const SDL_Rect& r : rects) {
            BYTE* screen = PixelAt(pixels, pitch, r, 2);
            BYTE* target = PixelAt(surface->pixels, surface->pitch, r, same ? 2 : 4);
            const void* from = source ? source.Of(r) : screen;
            const LONG fromPitch = source ? source.pitch : pitch;
            if (same) {
                if (source)
                    CopyRows(from, fromPitch, screen, pitch, r);
                CopyRows(from, fromPitch, target, surface->pitch, r);
            } else {
                WidenPixels(from, fromPitch, target, surface->pitch, r.w, r.h,
                            m_pixelFormat == SDL_PIXELFORMAT_RGB555, source ? screen : nullptr,
                            pitch);
            }
        }
        if (SDL_UpdateWindowSurfaceRects(m_window, rects.begin(), int(rects.size())) != 0) {
            // Whatever reached the window, the renderer shows the whole screen from here.
            m_surfaceBehind = true;
            return false;
        }
        ++g_presents.surfaceUpdates;
        g_presents.lastSurfaceRects.clear();
        CRect round;
        for (const SDL_Rect& r : rects) {
            const RECT sent{r.x, r.y, r.x + r.w, r.y + r.h};
            g_presents.lastSurfaceRects.push_back(sent);
            round.UnionRect(round, sent);
        }
        g_presents.lastSurfaceRect = round;
        return true;
    }

    // Pixel (r.x, r.y) of rows pitch bytes apart.
    static BYTE* PixelAt(void* base, LONG pitch, const SDL_Rect& r, int pixelBytes) {
        return static_cast<BYTE*>(base) + size_t(r.y) * size_t(pitch) +
               size_t(r.x) * size_t(pixelBytes);
    }

    // The rectangle's rows of 16-bit pixels between places that don't overlap.
    static void CopyRows(const void* from, LONG fromPitch, BYTE* to, LONG toPitch,
                         const SDL_Rect& r) {
        for (int y = 0; y < r.h; ++y)
            std::memcpy(to + size_t(y) * size_t(toPitch),
                        static_cast<const BYTE*>(from) + size_t(y) * size_t(fromPitch),
                        size_t(r.w) * 2);
    }

    static bool Fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
        return false;
    }

    bool m_format555;
    std::string m_caption; // the game sets it from its texts
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0;
    int m_height = 0;
    Uint32 m_pixelFormat = 0;
    // Presents went straight to the window's surface since the texture was last uploaded.
    bool m_textureBehind = false;
    // Whether the renderer (the one named) draws in software.
    SDL_Renderer* m_infoOf = nullptr;
    bool m_software = false;
    // The window surface the last present went to.
    SDL_Surface* m_surface = nullptr;
    void* m_surfacePixels = nullptr;
    // The window may show something the surface doesn't hold (the renderer presented, the
    // screen was opened again): the next present on the surface takes the whole screen.
    bool m_surfaceBehind = true;
};

} // namespace

SdlPresents SdlPresentsSoFar() {
    return g_presents;
}

std::unique_ptr<CVideoBackend> MakeSdlVideo(bool format555) {
    // The window's surface is a picture of its own sent to the window (under X11 from memory
    // shared with the server), not a texture drawn whole by a renderer at each update: an
    // update then costs only its rectangle. The environment's SDL_FRAMEBUFFER_ACCELERATION
    // still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_InitSubSystem: %s\n", SDL_GetError());
        return nullptr;
    }
    WatchForLostDisplay();
    return std::make_unique<CSdlVideo>(format555);
}

void UseSdlVideo(bool format555) {
    SetVideoBackendFactory([format555] { return MakeSdlVideo(format555); });
}

} // namespace platform
