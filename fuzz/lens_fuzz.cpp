// Lens files: whatever loads applies to a small target without leaving it.
#include <cstdint>
#include <vector>

#include "foundation/graphics/lens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CLensTable lens(20, 16);
    CMemFile file(data, size);
    try {
        lens.Load(file);
    } catch (const CFileException&) {
        return 0;
    }
    std::vector<WORD> pixels(48 * 48);
    lens.Apply(pixels.data(), 48, RECT{4, 4, 44, 44}, 20, 20);
    lens.Apply(pixels.data(), 48, RECT{0, 0, 48, 48}, 0, 47);
    return 0;
}
