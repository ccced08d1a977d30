// The movie decoder on ffmpeg's libraries: NUT files with one palettised video stream (PNG or
// raw 8-bit frames) and at most one PCM sound stream, read through a movie source. The only
// code of the game that includes ffmpeg.
#pragma once

#include <memory>
#include <string>

#include "platform/movie/moviedecoder.h"

namespace platform {

// Null with the reason in *error for a file that is not such a movie, holds no frame, or
// breaks the limits of CheckMovieInfo. Frames are counted when the movie opens, so a
// truncated file plays the frames it still holds.
std::unique_ptr<CMovieDecoder>
OpenFfmpegMovie(const std::string& name, std::unique_ptr<CMovieSource> source, std::string* error);

} // namespace platform
