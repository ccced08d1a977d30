// The word compression's reader: any bytes unpack or are refused, and what unpacks packs and
// unpacks again to the same words.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/savegame/wordpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto words = DecompressWords(std::span<const BYTE>(data, size), 1u << 20);
    if (!words)
        return 0;
    const auto packed = CompressWords(*words);
    if (packed.size() > CompressedBound(words->size()))
        __builtin_trap();
    const auto again = DecompressWords(packed, words->size());
    if (!again || *again != *words)
        __builtin_trap();
    return 0;
}
