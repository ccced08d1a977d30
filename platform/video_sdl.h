// The SDL video backend: the primary surface shown in a real window, full screen or not: the
// changed rectangles put onto the window's own surface where the window shows the screen
// unscaled, else uploaded to a 16-bit streaming texture that a renderer draws scaled. Only this
// library includes SDL.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ddraw.h"

namespace platform {

// What the SDL video backends handed to SDL since the process started: the updates of
// rectangles of the window's surface (the last one's rectangles and the rectangle round them)
// and the presents of the renderer, which draw the whole screen. For the tests.
struct SdlPresents {
    long surfaceUpdates = 0;
    RECT lastSurfaceRect{};
    std::vector<RECT> lastSurfaceRects;
    long rendererPresents = 0;
};
SdlPresents SdlPresentsSoFar();

// Null when SDL's video can't be started.
std::unique_ptr<CVideoBackend> MakeSdlVideo(bool format555 = false);
// Makes the next display devices show through SDL.
void UseSdlVideo(bool format555 = false);

// When the display goes away under the game (its X server ended, the connection broke), the
// hook runs, a line says so on stderr and the process ends with code 1 at once: no exit handler
// or static destructor runs, since SDL would wait on the dead connection. The hook must not use
// SDL. The SDL video backend starts watching when it starts.
void SetDisplayLostHook(std::function<void()> hook);
void WatchForLostDisplay();

} // namespace platform
