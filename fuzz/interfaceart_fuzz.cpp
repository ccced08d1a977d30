// The interface pictures: one picture of each kind (24-bit and 8-bit BMP, ".256" and ".16a"
// sets) read from any bytes, the rest from the sample graphics.res; a bad file ends the
// program through the fatal exit, a good one loads with the others. The first byte chooses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const pictures[] = {
        "graphics\\interface\\crystalr.bmp",
        "graphics\\interface\\test256.bmp",
        "graphics\\backpack\\sprites.256",
        "graphics\\interface\\money\\money.16a",
    };
    static const std::vector<std::string> originals = [] {
        fuzzfiles::UseGameFiles({"graphics.res"});
        std::vector<std::string> bytes;
        for (const char* p : pictures)
            bytes.push_back(fuzzfiles::Original(p));
        return bytes;
    }();
    if (size == 0)
        return 0;
    for (size_t i = 0; i < 4; ++i)
        fuzzfiles::Put(pictures[i], originals[i]);
    fuzzfiles::Put(pictures[data[0] % 4],
                   std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        LoadInterfaceArt();
    } catch (const fuzzfiles::Fatal&) {
    }
    FreeInterfaceArt();
    return 0;
}
