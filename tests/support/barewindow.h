// A bare SDL program to measure the game at rest against, and the processor time of a process:
// shared by bench/idle_bench and the play-through's --idle.
//
// BareWindow: a 640 x 480 window shown once and then waiting for events (redrawn only when
// exposed). PresentingWindow: the same window presenting `rate` times a second as SDL's renderer
// presents a change (a 32 x 32 rectangle of a 16-bit streaming texture updated, the texture
// drawn whole by the renderer and presented), as often as the animated pointer changes its
// picture; the reference the game's rests are measured against (the game's own windowed
// presents put only the rectangle onto the window's surface). PresentingArea: the same window
// presenting its whole 640 x 480 area `rate` times a second, as a moving picture does: each time
// its picture moved up a row (one memmove of the window's surface) and a new bottom row, the whole
// surface shown as the game's windowed presents show theirs (SDL_UpdateWindowSurfaceRects); the
// reference the rolling credits are measured against.
#pragma once

#include <SDL.h>
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline int BareWindow() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (!window)
        return 1;
    auto show = [window] {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window)) {
            SDL_FillRect(surface, nullptr, 0);
            SDL_UpdateWindowSurface(window);
        }
    };
    show();
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT)
            break;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            show();
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

inline int PresentingWindow(int rate) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || rate <= 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, SDL_WINDOW_BORDERLESS);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                        SDL_TEXTUREACCESS_STREAMING, 640, 480)
                                    : nullptr;
    if (!texture)
        return 1;
    std::vector<Uint16> whole(640 * 480, 0), cursor(32 * 32, 0);
    SDL_UpdateTexture(texture, nullptr, whole.data(), 640 * 2);
    const Uint32 period = Uint32(std::max(1000 / rate, 1));
    Uint32 next = SDL_GetTicks();
    Uint16 colour = 0;
    for (bool running = true; running;) {
        const Uint32 now = SDL_GetTicks();
        if (Sint32(now - next) >= 0) {
            next += period;
            colour = Uint16(colour + 2047);
            std::fill(cursor.begin(), cursor.end(), colour);
            const SDL_Rect r{300, 200, 32, 32};
            SDL_UpdateTexture(texture, &r, cursor.data(), 32 * 2);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            continue;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(next - now)) && event.type == SDL_QUIT)
            running = false;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

inline int PresentingArea(int rate) {
    // The window's own surface, shared with the X server, as the game's (no texture drawn whole).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || rate <= 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, SDL_WINDOW_BORDERLESS);
    if (!window || !SDL_GetWindowSurface(window))
        return 1;
    const Uint32 period = Uint32(std::max(1000 / rate, 1));
    Uint32 next = SDL_GetTicks();
    Uint32 row = 0;
    for (bool running = true; running;) {
        const Uint32 now = SDL_GetTicks();
        if (Sint32(now - next) >= 0) {
            next += period;
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (!surface || SDL_LockSurface(surface) != 0)
                break;
            auto* pixels = static_cast<Uint8*>(surface->pixels);
            const int pitch = surface->pitch;
            const int bytes = surface->w * surface->format->BytesPerPixel;
            std::memmove(pixels, pixels + pitch, size_t(pitch) * size_t(surface->h - 1));
            // The new row: dashes that change from row to row.
            Uint8* last = pixels + ptrdiff_t(pitch) * (surface->h - 1);
            for (int x = 0; x < bytes; ++x)
                last[x] = Uint8(((x / 8 + int(row)) & 3) == 0 ? 0xC0 : 0);
            ++row;
            SDL_UnlockSurface(surface);
            const SDL_Rect whole{0, 0, surface->w, surface->h};
            SDL_UpdateWindowSurfaceRects(window, &whole, 1);
            continue;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(next - now)) && event.type == SDL_QUIT)
            running = false;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Processor time of a process, all its threads, in milliseconds; -1 when it is gone. The
// scheduler's nanosecond counts of its threads where the kernel keeps them, else the process's
// user and system ticks.
inline double ProcessCpuMs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    if (DIR* tasks = ::opendir((dir + "/task").c_str())) {
        double ns = 0;
        bool any = false;
        while (const dirent* e = ::readdir(tasks)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream in(dir + "/task/" + e->d_name + "/schedstat");
            double run = 0;
            if (in >> run) {
                ns += run;
                any = true;
            }
        }
        ::closedir(tasks);
        if (any)
            return ns / 1e6;
    }
    std::ifstream in(dir + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return -1;
    // The fields after the command's name in brackets, which may hold blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace testing_support
