// A movie's companion script: a registry file beside the movie (its name up to the first '.',
// trimmed, then ".reg") with the start offsets, palette fadings and pannings.
//
//   [Common]      startx, starty, nFadings, nPanaramings
//   [Fading<n>]   startframe, endframe, startfade, endfade (1.0 the movie's palette, 0.0 black)
//   [Panaraming<n>] startframe, endframe, stepx, stepy (pixels per frame)
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

struct CMovieFading {
    LONG startFrame = 0;
    LONG endFrame = 0;
    float startFade = 0;
    float endFade = 0;
};

struct CMoviePanning {
    LONG startFrame = 0;
    LONG endFrame = 0;
    LONG stepX = 0;
    LONG stepY = 0;
};

// Counts above this are refused (the script gives no sections of that kind).
inline constexpr int kMaxMovieScriptSections = 1000;

struct CMovieScript {
    std::string name;
    std::vector<CMovieFading> fadings;
    size_t nextFading = 0;
    std::vector<CMoviePanning> pannings;
    size_t nextPanning = 0;
    LONG startX = 0;
    LONG startY = 0;

    // The script's file name for a movie: "video4\logos\velkor.smk" gives
    // "video4\logos\velkor.reg".
    static std::string ScriptName(const std::string& movieName);
    // Reads the movie's script. A missing script is an empty one; a script that can't be read,
    // a negative or too large count and a section the count names but the file lacks are
    // logged, and what is left is used.
    void Read(const std::string& movieName);
    void Free() { *this = CMovieScript(); }
};
