// A movie decoder with scripted frames for the player's tests, and the factory that hands it
// out while a ScriptedMovies object lives. Frame f's pixel (x, y) is ScriptedPixel(x, y, f);
// its palette is ScriptedPalette(k) where k counts the palette changes so far.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/moviedecoder.h"

namespace testing_support {

inline BYTE ScriptedPixel(LONG x, LONG y, LONG frame) {
    return static_cast<BYTE>(x + 2 * y + frame);
}

inline std::vector<BYTE> ScriptedPalette(int change) {
    std::vector<BYTE> p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<BYTE>(i);
        p[3 * i + 1] = static_cast<BYTE>(i + 40 * change);
        p[3 * i + 2] = static_cast<BYTE>(255 - i);
    }
    return p;
}

struct ScriptedMovie {
    LONG width = 320;
    LONG height = 240;
    LONG frames = 10;
    LONG framesPerSecond = 100;
    // Frames that bring a new palette (besides the first).
    std::vector<LONG> paletteChanges;
    // The frame whose decoding fails, or -1.
    LONG failAt = -1;
};

class CScriptedDecoder : public platform::CMovieDecoder {
public:
    CScriptedDecoder(ScriptedMovie movie, std::function<void(LONG)> onFrame)
        : m_movie(std::move(movie)), m_onFrame(std::move(onFrame)) {
        m_info.width = m_movie.width;
        m_info.height = m_movie.height;
        m_info.frameCount = m_movie.frames;
        m_info.rateNumerator = m_movie.framesPerSecond;
        m_info.rateDenominator = 1;
    }
    const platform::MovieInfo& Info() const override { return m_info; }
    bool DecodeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) override {
        if (m_next >= m_movie.frames || m_next == m_movie.failAt) {
            m_error = "scripted end";
            return false;
        }
        const LONG f = m_next++;
        for (LONG y = 0; y < m_movie.height; ++y)
            for (LONG x = 0; x < m_movie.width; ++x)
                pixels[y * pitch + x] = ScriptedPixel(x, y, f);
        int changes = 0;
        bool changed = f == 0;
        for (LONG c : m_movie.paletteChanges) {
            changes += c <= f;
            changed = changed || c == f;
        }
        std::memcpy(palette, ScriptedPalette(changes).data(), 768);
        *newPalette = changed;
        if (m_onFrame)
            m_onFrame(f);
        return true;
    }
    void TakeSound(std::vector<BYTE>*) override {}
    const std::string& Error() const override { return m_error; }

private:
    ScriptedMovie m_movie;
    std::function<void(LONG)> m_onFrame;
    platform::MovieInfo m_info;
    LONG m_next = 0;
    std::string m_error;
};

// While it lives, every movie opens as a scripted one: the one named in `movies`, else
// `fallback` (unless onlyNamed). Records the names opened and the frames decoded.
class ScriptedMovies {
public:
    ScriptedMovies() {
        m_previous = platform::SetMovieDecoderFactory(
            [this](const std::string& name, std::unique_ptr<platform::CMovieSource>,
                   std::string* error) -> std::unique_ptr<platform::CMovieDecoder> {
                const auto it = movies.find(name);
                if (it == movies.end() && onlyNamed) {
                    *error = "not scripted";
                    return nullptr;
                }
                opened.push_back(name);
                return std::make_unique<CScriptedDecoder>(
                    it == movies.end() ? fallback : it->second, [this, name](LONG frame) {
                        ++decoded[name];
                        if (onFrame)
                            onFrame(name, frame);
                    });
            });
    }
    ~ScriptedMovies() { platform::SetMovieDecoderFactory(std::move(m_previous)); }
    ScriptedMovies(const ScriptedMovies&) = delete;
    ScriptedMovies& operator=(const ScriptedMovies&) = delete;

    std::map<std::string, ScriptedMovie> movies;
    ScriptedMovie fallback;
    bool onlyNamed = false;
    std::vector<std::string> opened;
    std::map<std::string, int> decoded;
    std::function<void(const std::string& name, LONG frame)> onFrame;

private:
    platform::MovieDecoderFactory m_previous;
};

} // namespace testing_support
