// Cursor files: a cursor's ".16a" or ".256" set read from any bytes; a bad file ends the
// program through the fatal exit, a good one becomes the pointer's picture.
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/graphics/cursor.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzzfiles::UseGameFiles(), true);
    (void)ready;
    if (size < 3)
        return 0;
    const bool alpha = data[0] & 1;
    const char* name =
        alpha ? "graphics\\cursors\\fuzz\\sprites.16a" : "graphics\\cursors\\fuzz.256";
    fuzzfiles::Put(name, std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
    std::unique_ptr<CGameCursor> cursor;
    try {
        cursor = std::make_unique<CGameCursor>(name, data[1] % 40, data[2] % 40, 100);
    } catch (const fuzzfiles::Fatal&) {
        return 0;
    }
    fuzzfiles::Check(cursor->Sprite() != nullptr && cursor->FrameCount() >= 0);
    cursor->Select();
    cursor.reset();
    return 0;
}
