// BMP files through CPixMap: a file is read whole or refused, and an accepted image holds all
// its pixels at the depth it reports.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/graphics/dxerror.h"
#include "foundation/graphics/pixmap.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles(), true);
    (void)ready;
    fuzzfiles::Put("picture.bmp", std::string_view(reinterpret_cast<const char*>(data), size));
    const fuzzfiles::InScratch here;
    CPixMap map;
    try {
        map.Load("picture.bmp");
    } catch (const CDirectXException&) {
        fuzzfiles::Check(map.Width() == 0 && map.Pixels().empty());
        return 0;
    }
    const size_t pixels = size_t(map.Width()) * size_t(map.Height());
    const int bits = map.BitsPerPixel();
    fuzzfiles::Check(bits == 8 || bits == 16 || bits == 24 || bits == 32);
    fuzzfiles::Check(map.Pixels().size() >= pixels * size_t(bits / 8));
    DWORD sum = 0;
    for (size_t i = 0; i <= pixels; ++i)
        sum += map.GetPixelRGBA(DWORD(i));
    (void)sum;
    return 0;
}
