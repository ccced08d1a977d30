// PPM images: a file is read whole or refused, and an accepted image holds all its pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/graphics/dxerror.h"
#include "foundation/graphics/pixmap.h"

// Loads the input as a PPM through a memory stream and aborts if a refused load leaves a width or
// pixels behind, or an accepted one isn't exactly 24-bit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    // Empty input goes to the loader as a null stream.
    std::FILE* f = size ? ::fmemopen(copy.data(), size, "rb") : nullptr;
    CPixMap map;
    try {
        map.LoadPPM(f);
    } catch (const CDirectXException&) {
        if (f)
            std::fclose(f);
        if (map.Width() != 0 || !map.Pixels().empty())
            std::abort();
        return 0;
    }
    std::fclose(f);
    const size_t pixels = size_t(map.Width()) * size_t(map.Height());
    if (map.Pixels().size() != pixels * 3 || map.BitsPerPixel() != 24)
        std::abort();
    DWORD sum = 0;
    // The bound is inclusive, so a 2 x 2 image is also asked for index 4, one past its last pixel.
    for (size_t i = 0; i <= pixels; ++i)
        sum += map.GetPixelRGBA(DWORD(i));
    (void)sum;
    return 0;
}
