/*
 * Reads a window's size and pixels straight from the X server, so tests can check what is really
 * on screen. Both functions get the X handles through SDL and fail softly when the window is null
 * or not on X11.
 */
#include "tests/foundation/xwindowpixels.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

bool XWindowSize(SDL_Window* window, int* width, int* height) {
    SDL_SysWMinfo info;
    // SDL compares this version before it fills the struct, so it has to be set first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

std::vector<uint32_t> XWindowPixels(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    Display* display = info.info.x11.display;
    // The region must lie inside a visible window, or the X server answers with an error.
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // The channels by the visual's masks, whatever their places.
            auto channel = [p](unsigned long mask) {
                // An empty mask would keep the loop below from ending.
                if (mask == 0)
                    return 0u;
                unsigned long v = p & mask;
                // Moves the field down to bit 0 and scales it to 0..255: with mask 0xF800, a pixel
                // of 0x8000 gives 16 * 255 / 31 = 131.
                while ((mask & 1) == 0) {
                    mask >>= 1;
                    v >>= 1;
                }
                return unsigned(v * 255 / mask);
            };
            pixels.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                             channel(image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

} // namespace testing_support
