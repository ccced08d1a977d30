// The movie decoder over any bytes: it opens or refuses them, then gives every frame and its
// sound, never more than the size and frame count it reported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie/moviedecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto decoder =
        platform::OpenMovieDecoder("fuzz", platform::MakeMemoryMovieSource(data, size), &error);
    if (!decoder)
        return 0;
    const platform::MovieInfo& info = decoder->Info();
    std::vector<BYTE> pixels(static_cast<size_t>(info.width) * info.height);
    std::vector<BYTE> palette(768);
    std::vector<BYTE> sound;
    bool changed = false;
    LONG frames = 0;
    while (decoder->DecodeFrame(pixels.data(), info.width, palette.data(), &changed)) {
        if (++frames > info.frameCount)
            __builtin_trap();
        decoder->TakeSound(&sound);
        sound.clear();
    }
    return 0;
}
