// The game's end when its display goes away. Xlib reports a broken connection to its I/O error
// handler and would then call exit(); the exit handlers and static destructors would shut SDL
// down over the dead connection, which waits for ever. Instead the game keeps what it must
// (the hook), says why and ends at once.
#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

#include "platform/video_sdl.h"

namespace platform {
namespace {

std::function<void()> g_lostHook;

[[noreturn]] void EndForLostDisplay() {
    static const char text[] = "The connection to the display was lost; the game ends.\n";
    ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    static bool hookRan = false; // the hook might reach the display again
    if (!hookRan) {
        hookRan = true;
        if (g_lostHook)
            g_lostHook();
    }
    ::_exit(1);
}

int OnX11ConnectionLost(Display*) {
    EndForLostDisplay();
}

} // namespace

void SetDisplayLostHook(std::function<void()> hook) {
    g_lostHook = std::move(hook);
}

void WatchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(OnX11ConnectionLost);
}

} // namespace platform
