/*
 * Opens movies behind the decoder interface. The installed factory builds the decoder, or ffmpeg's
 * opener does when that factory is empty, and the info the decoder reports must pass the size,
 * length, rate and sound limits before the caller gets it. A memory block can serve as the byte
 * source.
 */
#include "platform/movie/moviedecoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/movie/ffmpegmovie.h"

namespace platform {

namespace {

class CMemoryMovieSource : public CMovieSource {
public:
    CMemoryMovieSource(const void* bytes, size_t size)
        : m_bytes(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size) {}

    size_t Read(void* buffer, size_t count) override {
        // m_position never passes the size, so the subtraction can't wrap: with 10 bytes, position
        // 8 and count 4, n is 2.
        const size_t n = std::min(count, m_bytes.size() - m_position);
        if (n)
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    bool Seek(ULONGLONG position) override {
        // Compared in 64 bits before the cast narrows it. The size itself is a valid position,
        // where Read returns 0.
        if (position > m_bytes.size())
            return false;
        m_position = static_cast<size_t>(position);
        return true;
    }
    ULONGLONG Size() const override { return m_bytes.size(); }

private:
    std::vector<BYTE> m_bytes;
    size_t m_position = 0;
};

MovieDecoderFactory& Factory() {
    // Never deleted, so the factory stays usable while other statics are destroyed at exit.
    static auto* factory = new MovieDecoderFactory;
    return *factory;
}

} // namespace

std::unique_ptr<CMovieSource> MakeMemoryMovieSource(const void* bytes, size_t size) {
    return std::make_unique<CMemoryMovieSource>(bytes, size);
}

const char* CheckMovieInfo(const MovieInfo& info) {
    if (info.width <= 0 || info.height <= 0 || info.width > kMaxMovieWidth ||
        info.height > kMaxMovieHeight)
        return "the frame size is out of range";
    if (info.frameCount <= 0)
        return "the movie holds no frame";
    if (info.frameCount > kMaxMovieFrames)
        return "the movie holds too many frames";
    // Rates below one frame per second fail, as 1/2 does; 30000/1001 divides to 29 and passes.
    if (info.rateNumerator <= 0 || info.rateDenominator <= 0 ||
        info.rateNumerator < info.rateDenominator ||
        info.rateNumerator / info.rateDenominator > kMaxMovieFramesPerSecond)
        return "the frame rate is out of range";
    // With a rate of 0 the channels and bits are not looked at.
    if (info.soundRate != 0 &&
        (info.soundRate < 100 || info.soundRate > 100000 || info.soundChannels < 1 ||
         info.soundChannels > 2 || (info.soundBits != 8 && info.soundBits != 16)))
        return "the sound format is out of range";
    return nullptr;
}

MovieDecoderFactory SetMovieDecoderFactory(MovieDecoderFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<CMovieDecoder> OpenMovieDecoder(const std::string& name,
                                                std::unique_ptr<CMovieSource> source,
                                                std::string* error) {
    std::string reason;
    // The reason is gathered locally because the caller's error may be null.
    std::unique_ptr<CMovieDecoder> decoder =
        Factory() ? Factory()(name, std::move(source), &reason)
                  : OpenFfmpegMovie(name, std::move(source), &reason);
    if (decoder) {
        // The limits are checked here too, so a decoder from a replaced factory has to keep them.
        if (const char* bad = CheckMovieInfo(decoder->Info())) {
            reason = bad;
            decoder.reset();
        }
    }
    if (!decoder && error)
        *error = reason.empty() ? "the movie can't be read" : reason;
    return decoder;
}

} // namespace platform
