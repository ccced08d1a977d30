// Bitmap files: whatever the reader accepts lies inside the file, and writes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/graphics/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, size);
    CDib dib;
    std::string error;
    if (!dib.ReadChecked(file, &error)) {
        if (!dib.IsEmpty() || error.empty())
            std::abort();
        return 0;
    }
    if (dib.ImageSize() && !dib.Bits())
        std::abort();
    if (dib.Palette().size() != dib.ColourCount())
        std::abort();
    // Touch every byte the image claims.
    unsigned sum = 0;
    for (DWORD i = 0; i < dib.ImageSize(); ++i)
        sum += dib.Bits()[i];
    (void)sum;

    CMemFile out;
    if (!dib.Write(out))
        std::abort();
    out.SeekToBegin();
    CDib again;
    if (!again.ReadChecked(out, &error) || again.Info() != dib.Info() ||
        again.ImageSize() != dib.ImageSize() ||
        std::memcmp(again.Bits(), dib.Bits(), dib.ImageSize()) != 0)
        std::abort();
    return 0;
}
