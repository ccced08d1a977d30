// What an SDL window on SDL's X11 driver shows, read back from the X server (XGetImage).
// Kept apart from the tests' sources, which the X headers' macros would collide with.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// The window's pixels from its top-left corner, width x height of them row by row, as
// 0x00RRGGBB; empty when the window is not an X11 one or the server gives no picture.
std::vector<uint32_t> XWindowPixels(SDL_Window* window, int width, int height);
// The size the X server gives the window; false when it is not an X11 one.
bool XWindowSize(SDL_Window* window, int* width, int* height);

} // namespace testing_support
