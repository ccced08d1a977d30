// The owner file beside a saved game: any bytes parse or are refused, and what parses builds
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/savegame/ownerfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> bytes(data, size);
    std::vector<ownerfile::Owner> owners;
    std::string error;
    if (!ownerfile::Parse(bytes, owners, &error)) {
        if (!owners.empty() || error.empty())
            __builtin_trap();
        return 0;
    }
    std::vector<BYTE> built;
    if (!ownerfile::Build(owners, built, &error) ||
        !std::equal(built.begin(), built.end(), bytes.begin(), bytes.end()))
        __builtin_trap();
    return 0;
}
