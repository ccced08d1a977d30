// The compressor's statistics files: a file is taken or refused as a whole, and a model built
// from it packs any bytes into codes that unpack to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/compressor.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTrafficCompressor model;
    CMemFile file(data, size);
    bool loaded = false;
    try {
        loaded = model.LoadCounts(file);
    } catch (const CFileException&) {
        return 0;
    }
    if (!loaded) {
        if (model.HasTree())
            std::abort();
        return 0;
    }
    if (size != size_t(CTrafficCompressor::kStatsFileSize) || !model.HasTree())
        std::abort();
    // Pack the file's own first bytes and every byte value.
    std::vector<BYTE> sample(data, data + std::min<size_t>(size, 300));
    for (int v = 0; v < 256; ++v)
        sample.push_back(BYTE(v));
    std::vector<BYTE> packed(sample.size() * 4 + 8);
    const int bits =
        model.Encode(sample.data(), int(sample.size()), packed.data(), int(packed.size()));
    if (bits <= 0)
        std::abort();
    std::vector<BYTE> back(sample.size());
    const int n =
        model.Decode(packed.data(), int(packed.size()), bits, back.data(), int(back.size()));
    if (n != int(sample.size()) || std::memcmp(back.data(), sample.data(), back.size()) != 0)
        std::abort();
    return 0;
}
