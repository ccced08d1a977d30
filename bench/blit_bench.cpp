// Sprite drawing speed: 2000 frames of 64 x 64 with transparent parts into a 1024 x 768 target,
// some across its edges, drawn through a sprite set as the game draws them (its frames' colours
// looked up at their first draw). Goal: each kind of sprite at least as fast as SDL2 doing the
// same work with its run-length colour-key blits between 16-bit surfaces (which convert the
// frames at their first blit), measured in the same run:
// - plain sprites against SDL's colour-key blit of the same frames;
// - mirrored sprites against SDL blitting frames flipped beforehand;
// - shadows (shade row 8, half the brightness) against SDL blending a black colour-keyed copy
//   of each frame at half alpha;
// - translucent sprites (half and half with the target) against SDL blending the frames at
//   half alpha;
// - a third of plain, mirrored and shadow sprites against SDL doing the same thirds.
// The plain and mirrored blits that look every colour up (a set's first draw of a frame, more
// tables than a set keeps) are measured too, against the same references.
// Our blitters run with each code the processor has (argument: 0 plain, as under "-safevideo",
// 1 AVX2, 2 AVX-512) and with the code chosen for each kind at start-up (3: what the game
// draws with; the label names the codes).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/graphics/blit.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/file.h"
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
    CSprite256 set;
    std::vector<WORD> table; // the set's colours
    std::vector<Placement> placements;
    std::vector<WORD> target;

    // SDL's copies of the same frames (as they are, flipped, and black at half alpha) and
    // target.
    std::vector<SDL_Surface*> sdlFrames;
    std::vector<SDL_Surface*> sdlFlipped;
    std::vector<SDL_Surface*> sdlShadows;
    std::vector<SDL_Surface*> sdlHalves;
    SDL_Surface* sdlTarget = nullptr;

    Scene() {
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        platform::UseHeadlessVideo();
        if (!InitDisplay())
            std::abort();
        std::mt19937 rng(1234);
        spritec::Palette palette;
        for (spritec::Rgb& c : palette) // never SDL's colour key: green is never 0
            c = {BYTE(rng()), BYTE(rng() | 0x10), BYTE(rng())};
        for (int i = 0; i < kFrames; ++i) {
            frames.push_back(Figure(rng, i));
            std::vector<BYTE> data;
            std::string error;
            if (!spritec::EncodeFrame(spritec::SetKind::Sprite256, frames.back(), &data, &error))
                std::abort();
            encoded.push_back(std::move(data));
        }
        std::vector<BYTE> file;
        std::string error;
        if (!spritec::BuildSpriteSet(spritec::SetKind::Sprite256, frames, &palette, &file, &error))
            std::abort();
        CMemFile mem(std::move(file));
        if (!set.Read(mem, &error))
            std::abort();
        set.BuildPalette(1, CGamePalette::Plain, FALSE);
        table.assign(set.Palette().Row(0), set.Palette().Row(0) + 256);
        // Most sprites wholly inside, some across each edge.
        for (int i = 0; i < kSprites; ++i)
            placements.push_back({int(rng() % kFrames), LONG(rng() % (kWidth + kSide)) - kSide / 2,
                                  LONG(rng() % (kHeight + kSide)) - kSide / 2});
        target.assign(size_t(kWidth) * kHeight, WORD{0x4208});

        sdlTarget = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 16, SDL_PIXELFORMAT_RGB565);
        if (!sdlTarget)
            std::abort();
        for (const spritec::Frame& f : frames) {
            sdlFrames.push_back(SdlFrame(f, [&](int x, int y) { return table[f.IndexAt(x, y)]; }));
            sdlFlipped.push_back(SdlFrame(
                f, [&](int x, int y) { return table[f.IndexAt(kSide - 1 - x, y)]; }, true));
            SDL_Surface* black = SdlFrame(f, [](int, int) { return WORD{0}; });
            SDL_SetSurfaceBlendMode(black, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(black, 128);
            sdlShadows.push_back(black);
            SDL_Surface* half =
                SdlFrame(f, [&](int x, int y) { return table[f.IndexAt(x, y)]; });
            SDL_SetSurfaceBlendMode(half, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(half, 128);
            sdlHalves.push_back(half);
        }
        // The first draw of a frame looks its colours up, SDL's first blit encodes its runs;
        // keep them out of the measurement.
        Target();
        for (int i = 0; i < kFrames; ++i)
            set.DrawOwn(0, 0, i, 0, FALSE);
        for (const auto* list : {&sdlFrames, &sdlFlipped, &sdlShadows, &sdlHalves})
            for (SDL_Surface* frame : *list) {
                SDL_Rect r{0, 0, kSide, kSide};
                SDL_BlitSurface(frame, nullptr, sdlTarget, &r);
            }
    }

    // A colour-keyed run-length surface of the frame's pixels (mirrored: of the frame flipped).
    template <class Colour>
    SDL_Surface* SdlFrame(const spritec::Frame& f, Colour colour, bool mirrored = false) {
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 16, SDL_PIXELFORMAT_RGB565);
        if (!s)
            std::abort();
        for (int y = 0; y < kSide; ++y) {
            auto* row = reinterpret_cast<WORD*>(static_cast<BYTE*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < kSide; ++x) {
                const int fx = mirrored ? kSide - 1 - x : x;
                row[x] = f.OpacityAt(fx, y) ? colour(x, y) : kKey;
            }
        }
        SDL_SetColorKey(s, SDL_TRUE, kKey);
        SDL_SetSurfaceRLE(s, 1);
        return s;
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

enum Mix { kPlain, kMirrored, kShadow, kThirds, kLookUpPlain, kLookUpMirrored, kTranslucent };

Mix KindOf(Mix mix, int i) {
    return mix == kThirds ? Mix(i % 3) : mix;
}

void DrawScene(Scene& s, Mix mix) {
    for (int i = 0; i < kSprites; ++i) {
        const Placement& p = s.placements[size_t(i)];
        const BYTE* data = s.encoded[size_t(p.frame)].data();
        const Mix kind = KindOf(mix, i);
        if (kind == kPlain || kind == kMirrored)
            s.set.DrawOwn(p.x, p.y, p.frame, 0, kind == kMirrored);
        else if (kind == kShadow)
            s.set.DrawShadow(p.x, p.y, p.frame, 8, FALSE);
        else if (kind == kTranslucent)
            s.set.DrawOwnTranslucent(p.x, p.y, p.frame, 0, FALSE);
        else if (kind == kLookUpPlain)
            DrawRleSprite(p.x, p.y, kSide, kSide, data, s.table.data());
        else
            DrawRleSpriteMirrored(p.x, p.y, kSide, kSide, data, s.table.data());
    }
}

constexpr int kChosen = 3;

const char* CodeName(BlitCode code) {
    return code == BlitCode::Plain ? "plain" : code == BlitCode::Avx2 ? "AVX2" : "AVX-512";
}

// The kinds a mix draws with, upright and mirrored.
std::vector<BlitKind> KindsOf(Mix mix) {
    switch (mix) {
    case kPlain:
        return {BlitKind::Copy};
    case kMirrored:
        return {BlitKind::CopyMirrored};
    case kShadow:
        return {BlitKind::Shadow};
    case kTranslucent:
        return {BlitKind::Translucent};
    case kLookUpPlain:
        return {BlitKind::LookUp};
    case kLookUpMirrored:
        return {BlitKind::LookUpMirrored};
    case kThirds:
        break;
    }
    return {BlitKind::Copy, BlitKind::CopyMirrored, BlitKind::Shadow};
}

// Our blitters with the code of the argument, or with the codes chosen at start-up.
void Run(benchmark::State& state, Mix mix) {
    const bool chosen = state.range(0) == kChosen;
    const auto code = BlitCode(chosen ? 0 : state.range(0));
    if (!ProcessorHasBlitCode(code)) {
        state.SkipWithError("the processor lacks this code");
        return;
    }
    Scene& s = Shared();
    s.Target();
    const std::optional<BlitCode> before =
        ForceBlitCode(chosen ? std::nullopt : std::optional<BlitCode>(code));
    if (chosen) {
        std::string label;
        for (const BlitKind kind : KindsOf(mix))
            label += std::string(label.empty() ? "" : " ") + CodeName(CurrentBlitCode(kind));
        state.SetLabel(label);
    }
    for (auto _ : state) {
        DrawScene(s, mix);
        benchmark::DoNotOptimize(s.target.data());
        benchmark::ClobberMemory();
    }
    ForceBlitCode(before);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

// SDL doing the same work.
void RunSdl(benchmark::State& state, Mix mix) {
    Scene& s = Shared();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i) {
            const Placement& p = s.placements[size_t(i)];
            const Mix kind = KindOf(mix, i);
            const auto& frames = kind == kShadow                                ? s.sdlShadows
                                 : kind == kTranslucent                         ? s.sdlHalves
                                 : kind == kMirrored || kind == kLookUpMirrored ? s.sdlFlipped
                                                                                : s.sdlFrames;
            SDL_Rect r{p.x, p.y, kSide, kSide};
            SDL_BlitSurface(frames[size_t(p.frame)], nullptr, s.sdlTarget, &r);
        }
        benchmark::DoNotOptimize(s.sdlTarget->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}

void Codes(benchmark::internal::Benchmark* b) {
    b->ArgName("code")->Arg(int(BlitCode::Plain))->Arg(int(BlitCode::Avx2));
    b->Arg(int(BlitCode::Avx512))->Arg(kChosen)->Unit(benchmark::kMicrosecond);
}

void BM_SpritesPlain(benchmark::State& state) {
    Run(state, kPlain);
}
BENCHMARK(BM_SpritesPlain)->Apply(Codes);

void BM_SdlPlain(benchmark::State& state) {
    RunSdl(state, kPlain);
}
BENCHMARK(BM_SdlPlain)->Unit(benchmark::kMicrosecond);

void BM_SpritesMirrored(benchmark::State& state) {
    Run(state, kMirrored);
}
BENCHMARK(BM_SpritesMirrored)->Apply(Codes);

void BM_SdlPreFlipped(benchmark::State& state) {
    RunSdl(state, kMirrored);
}
BENCHMARK(BM_SdlPreFlipped)->Unit(benchmark::kMicrosecond);

void BM_SpritesShadow(benchmark::State& state) {
    Run(state, kShadow);
}
BENCHMARK(BM_SpritesShadow)->Apply(Codes);

void BM_SdlHalfAlphaBlack(benchmark::State& state) {
    RunSdl(state, kShadow);
}
BENCHMARK(BM_SdlHalfAlphaBlack)->Unit(benchmark::kMicrosecond);

void BM_SpritesTranslucent(benchmark::State& state) {
    Run(state, kTranslucent);
}
BENCHMARK(BM_SpritesTranslucent)->Apply(Codes);

void BM_SdlHalfAlpha(benchmark::State& state) {
    RunSdl(state, kTranslucent);
}
BENCHMARK(BM_SdlHalfAlpha)->Unit(benchmark::kMicrosecond);

void BM_LookUpPlain(benchmark::State& state) {
    Run(state, kLookUpPlain);
}
BENCHMARK(BM_LookUpPlain)->Apply(Codes);

void BM_LookUpMirrored(benchmark::State& state) {
    Run(state, kLookUpMirrored);
}
BENCHMARK(BM_LookUpMirrored)->Apply(Codes);

// The realistic mix: a third plain, a third mirrored, a third shadows.
void BM_SpritesMix(benchmark::State& state) {
    Run(state, kThirds);
}
BENCHMARK(BM_SpritesMix)->Apply(Codes);

void BM_SdlMix(benchmark::State& state) {
    RunSdl(state, kThirds);
}
BENCHMARK(BM_SdlMix)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
