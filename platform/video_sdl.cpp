#include "platform/video_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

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
        return true;
    }

    void SetCaption(const char* text) override {
        m_caption = text ? text : "";
        if (m_window)
            SDL_SetWindowTitle(m_window, m_caption.c_str());
    }

    void Show(const void* pixels, LONG pitch, const RECT& changed) override {
        if (!m_texture)
            return;
        const SDL_Rect r{changed.left, changed.top, changed.right - changed.left,
                         changed.bottom - changed.top};
        const int bytes = SDL_BYTESPERPIXEL(m_pixelFormat);
        const BYTE* first = static_cast<const BYTE*>(pixels) + size_t(changed.top) * size_t(pitch) +
                            size_t(changed.left) * size_t(bytes);
        SDL_UpdateTexture(m_texture, &r, first, int(pitch));
        SDL_RenderClear(m_renderer);
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
        SDL_PumpEvents();
    }

    void* NativeWindow() const override { return m_window; }

private:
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
};

} // namespace

std::unique_ptr<CVideoBackend> MakeSdlVideo(bool format555) {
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
