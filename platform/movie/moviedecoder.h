// The movie decoder: a movie file's 8-bit frames with their 256-colour palettes, frame by frame,
// and its sound as PCM. The player sees only this interface; the real decoder (ffmpeg's
// libraries, platform/movie/ffmpegmovie.h) is installed by a factory that tests replace with a
// scripted one. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Where a movie's bytes come from (an archive entry, a memory block). Reads never go past the
// source's end.
class CMovieSource {
public:
    virtual ~CMovieSource() = default;
    // Up to count bytes at the position; the number read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // To an absolute position within 0..Size(); false (the position unchanged) outside.
    virtual bool Seek(ULONGLONG position) = 0;
    virtual ULONGLONG Size() const = 0;
};

// A source over bytes in memory (copied).
std::unique_ptr<CMovieSource> MakeMemoryMovieSource(const void* bytes, size_t size);

// What a movie holds. The sound is 16-bit or 8-bit PCM; a rate of 0 means no sound.
struct MovieInfo {
    LONG width = 0;
    LONG height = 0;
    LONG frameCount = 0;
    // Frames per second as a fraction.
    LONG rateNumerator = 0;
    LONG rateDenominator = 1;
    DWORD soundRate = 0;
    WORD soundChannels = 0;
    WORD soundBits = 0;
};

// The limits a movie must keep; anything beyond them is refused when it opens.
inline constexpr LONG kMaxMovieWidth = 2048;
inline constexpr LONG kMaxMovieHeight = 2048;
inline constexpr LONG kMaxMovieFrames = 100000;
inline constexpr LONG kMaxMovieFramesPerSecond = 120;
// Null with the reason when the info breaks one of them.
const char* CheckMovieInfo(const MovieInfo& info);

class CMovieDecoder {
public:
    virtual ~CMovieDecoder() = default;
    virtual const MovieInfo& Info() const = 0;
    // Decodes the next frame (the first at the start) into pixels (width x height bytes, rows
    // pitch bytes apart) and palette (256 RGB triples, 8 bits each); newPalette is set when
    // the palette differs from the previous frame's (always for the first). False when no
    // frame is left or the data is bad (Error() then says why); nothing is written then.
    virtual bool DecodeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) = 0;
    // Appends the sound decoded so far (whole sample frames) and forgets it.
    virtual void TakeSound(std::vector<BYTE>* pcm) = 0;
    // Why the last operation failed; empty when none did.
    virtual const std::string& Error() const = 0;
};

// Makes a decoder for a movie; null with the reason in *error when the movie can't be read.
using MovieDecoderFactory = std::function<std::unique_ptr<CMovieDecoder>(
    const std::string& name, std::unique_ptr<CMovieSource> source, std::string* error)>;

// The decoder of the movies opened from now on; empty restores the default (ffmpeg's). Returns
// the factory it replaced (empty for the default).
MovieDecoderFactory SetMovieDecoderFactory(MovieDecoderFactory factory);
// Through the installed factory. The name is only for messages.
std::unique_ptr<CMovieDecoder>
OpenMovieDecoder(const std::string& name, std::unique_ptr<CMovieSource> source, std::string* error);

} // namespace platform
