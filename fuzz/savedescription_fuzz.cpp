// A saved game's description read from any bytes, as the load and save dialogs read files
// players exchange: refused, or a text of at most 255 characters without a terminator inside,
// and the same whether read from the bytes at once or piece by piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "frontend/savedgames.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::string description;
    const bool read = ReadSavedDescription(bytes, &description);
    // The same bytes handed out a few at a time (a short read, as from a file).
    std::string pieces;
    const bool readInPieces = ReadSavedDescription(
        size,
        [&](uint64_t offset, void* buffer, size_t count) -> size_t {
            if (offset >= size)
                return 0;
            size_t n = count < size - offset ? count : size - offset;
            std::memcpy(buffer, data + offset, n);
            return n;
        },
        &pieces);
    Check(read == readInPieces);
    if (!read)
        return 0;
    Check(description == pieces);
    Check(description.size() < SavedDescriptionSize);
    Check(description.find('\0') == std::string::npos);
    Check(size >= 8 + SavedDescriptionSize);
    return 0;
}
