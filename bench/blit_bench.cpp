// Sprite drawing speed: 2000 frames of 64 x 64 with transparent parts into a 1024 x 768 target,
// some across its edges. Goal: the plain run-length blit at least as fast as SDL2's own
// run-length colour-key blit of the same frames between 16-bit surfaces (the reference,
// measured in the same run).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/blit.h"
#include "foundation/display.h"
#include "tools/spritec/spritewriter.h"

namespace {

constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 768;
constexpr int kSide = 64;
constexpr int kFrames = 16;
constexpr int kSprites = 2000;
// SDL's colour key: a colour the palette never uses.
constexpr WORD kKey = 0xF81F;

struct Placement {
    int frame;
    LONG x, y;
};

// A figure: a body, a head, arms and legs apart from it; about a third of the square is drawn,
// in one to three runs a row.
spritec::Frame Figure(std::mt19937& rng, int n) {
    spritec::Frame f(kSide, kSide);
    const double lean = (n % 5 - 2) * 0.08;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double cx = 32 + lean * (y - 32);
            const double dx = x - cx, dy = y - 34;
            const bool body = (dx * dx) / (14.0 * 14) + (dy * dy) / (20.0 * 20) <= 1.0;
            const bool head = (x - cx) * (x - cx) + (y - 9) * (y - 9) <= 64;
            const bool arm = y > 20 && y < 26 && std::abs(dx) < 28 && std::abs(dx) > 16;
            const bool leg = y >= 50 && (std::abs(dx - 7) < 4 || std::abs(dx + 7) < 4);
            if (body || head || arm || leg)
                f.Set(x, y, BYTE(1 + rng() % 255));
        }
    }
    return f;
}

struct Scene {
    std::vector<std::vector<BYTE>> encoded;
    std::vector<spritec::Frame> frames;
    std::vector<WORD> table;
    std::vector<Placement> placements;
    std::vector<WORD> target;

    // SDL's copy of the same frames and target.
    std::vector<SDL_Surface*> sdlFrames;
    SDL_Surface* sdlTarget = nullptr;

    Scene() {
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        platform::UseHeadlessVideo();
        if (!InitDisplay())
            std::abort();
        std::mt19937 rng(1234);
        for (int i = 0; i < 256; ++i) {
            WORD p = WORD(rng());
            table.push_back(p == kKey ? WORD(p ^ 1) : p);
        }
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(Figure(rng, i));
            std::vector<BYTE> data;
            std::string error;
            if (!spritec::EncodeFrame(spritec::SetKind::Sprite256, frames.back(), &data, &error))
                std::abort();
            encoded.push_back(std::move(data));
        }
        // Most sprites wholly inside, some across each edge.
        for (int i = 0; i < kSprites; ++i)
            placements.push_back({int(rng() % kFrames), LONG(rng() % (kWidth + kSide)) - kSide / 2,
                                  LONG(rng() % (kHeight + kSide)) - kSide / 2});
        target.assign(size_t(kWidth) * kHeight, WORD{0x4208});

        sdlTarget = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 16, SDL_PIXELFORMAT_RGB565);
        if (!sdlTarget)
            std::abort();
        for (const spritec::Frame& f : frames) {
            SDL_Surface* s =
                SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 16, SDL_PIXELFORMAT_RGB565);
            if (!s)
                std::abort();
            for (int y = 0; y < kSide; ++y) {
                auto* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(s->pixels) + y * s->pitch);
                for (int x = 0; x < kSide; ++x)
                    row[x] = f.OpacityAt(x, y) ? table[f.IndexAt(x, y)] : kKey;
            }
            SDL_SetColorKey(s, SDL_TRUE, kKey);
            SDL_SetSurfaceRLE(s, 1);
            // The first blit encodes the runs; keep it out of the measurement.
            SDL_Rect r{0, 0, kSide, kSide};
            SDL_BlitSurface(s, nullptr, sdlTarget, &r);
            sdlFrames.push_back(s);
        }
    }

    void Target() {
        SurfaceDesc.lpSurface = target.data();
        SurfaceDesc.lPitch = kWidth * 2;
        SurfaceDesc.dwWidth = kWidth;
        SurfaceDesc.dwHeight = kHeight;
        SetClipRectLTRB(0, 0, kWidth, kHeight);
    }
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

enum Mix { kPlain, kMirrored, kShadow, kThirds };

void DrawScene(Scene& s, Mix mix) {
    for (int i = 0; i < kSprites; ++i) {
        const Placement& p = s.placements[size_t(i)];
        const BYTE* data = s.encoded[size_t(p.frame)].data();
        const Mix kind = mix == kThirds ? Mix(i % 3) : mix;
        if (kind == kPlain)
            DrawRleSprite(p.x, p.y, kSide, kSide, data, s.table.data());
        else if (kind == kMirrored)
            DrawRleSpriteMirrored(p.x, p.y, kSide, kSide, data, s.table.data());
        else
            DrawRleShadow(p.x, p.y, kSide, kSide, data, 8);
    }
}

void Run(benchmark::State& state, Mix mix) {
    Scene& s = Shared();
    s.Target();
    for (auto _ : state) {
        DrawScene(s, mix);
        benchmark::DoNotOptimize(s.target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void BM_SpritesPlain(benchmark::State& state) {
    Run(state, kPlain);
}
BENCHMARK(BM_SpritesPlain)->Unit(benchmark::kMicrosecond);

// The same with "-safevideo": plain code only, as on processors without AVX-512.
void BM_SpritesPlainSafeVideo(benchmark::State& state) {
    SafeVideo = TRUE;
    Run(state, kPlain);
    SafeVideo = FALSE;
}
BENCHMARK(BM_SpritesPlainSafeVideo)->Unit(benchmark::kMicrosecond);

void BM_SpritesMirrored(benchmark::State& state) {
    Run(state, kMirrored);
}
BENCHMARK(BM_SpritesMirrored)->Unit(benchmark::kMicrosecond);

void BM_SpritesShadow(benchmark::State& state) {
    Run(state, kShadow);
}
BENCHMARK(BM_SpritesShadow)->Unit(benchmark::kMicrosecond);

// The realistic mix: a third plain, a third mirrored, a third shadows.
void BM_SpritesMix(benchmark::State& state) {
    Run(state, kThirds);
}
BENCHMARK(BM_SpritesMix)->Unit(benchmark::kMicrosecond);

// Reference: the same frames at the same places with SDL's run-length colour-key blit.
void BM_SdlRleColourKey(benchmark::State& state) {
    Scene& s = Shared();
    for (auto _ : state) {
        for (const Placement& p : s.placements) {
            SDL_Rect r{p.x, p.y, kSide, kSide};
            SDL_BlitSurface(s.sdlFrames[size_t(p.frame)], nullptr, s.sdlTarget, &r);
        }
        benchmark::DoNotOptimize(s.sdlTarget->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_SdlRleColourKey)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
