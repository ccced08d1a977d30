// Which code each kind of sprite drawing uses: the one the running processor draws a sample
// fastest with. The widest code is not always the fastest (masked stores can cost more than
// they save), so each kind is timed with every code the processor has, over frames shaped like
// the game's figures (a third of the square drawn, one to three runs a row) drawn into a
// scratch target of its own, and takes the code of the least time. Each code draws the same
// pixels, so the choice changes nothing but the time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/graphics/blit.h"
#include "foundation/graphics/blitwide.h"
#include "foundation/graphics/display.h"

namespace {

constexpr int kSide = 64;
constexpr int kFrames = 4;
// A screen's size: where the frames land decides what stays in the caches.
constexpr LONG kTargetWidth = 1024;
constexpr LONG kTargetHeight = 768;
// Draws of one pass, and passes of each code; a kind's time is its code's fastest pass.
constexpr int kDraws = 48;
constexpr int kPasses = 7;

// Row y of a figure leaning a little to one side or the other: a body, a head, arms and legs
// apart from it.
void FigureRow(int n, int y, bool (&opaque)[kSide]) {
    const double lean = (n % 5 - 2) * 0.08;
    for (int x = 0; x < kSide; ++x) {
        const double cx = 32 + lean * (y - 32);
        const double dx = x - cx;
        const double dy = y - 34;
        const bool body = (dx * dx) / (14.0 * 14) + (dy * dy) / (20.0 * 20) <= 1.0;
        const bool head = dx * dx + (y - 9) * (y - 9) <= 64;
        const bool arm = y > 20 && y < 26 && std::abs(dx) < 28 && std::abs(dx) > 16;
        const bool leg = y >= 50 && (std::abs(dx - 7) < 4 || std::abs(dx + 7) < 4);
        opaque[x] = body || head || arm || leg;
    }
}

// The figure in the 8-bit run-length encoding (skips of pixels and literal runs, at most 63
// each), or in the 16-bit one (data words of every opacity).
std::vector<BYTE> Figure(int n, bool words = false) {
    std::vector<BYTE> data;
    const auto word = [&data](unsigned w) {
        data.push_back(BYTE(w));
        data.push_back(BYTE(w >> 8));
    };
    for (int y = 0; y < kSide; ++y) {
        bool opaque[kSide];
        FigureRow(n, y, opaque);
        for (int x = 0; x < kSide;) {
            int end = x;
            while (end < kSide && opaque[end] == opaque[x] && end - x < 63)
                ++end;
            const int n = end - x;
            if (words && opaque[x]) {
                word(unsigned(n));
                for (int i = 0; i < n; ++i)
                    word(unsigned((x + i * 7 + y * 3) % 256 << 1 | (x + i + y) % 16 << 9));
            } else if (words) {
                word(0x8000u | unsigned(n));
            } else if (opaque[x]) {
                data.push_back(BYTE(n));
                for (int i = 0; i < n; ++i)
                    data.push_back(BYTE(1 + (x + i * 7 + y * 3) % 255));
            } else {
                data.push_back(BYTE(0x80 | n));
            }
            x = end;
        }
    }
    return data;
}

// Everything the passes draw, and the drawing target they replace while they run.
struct Sample {
    std::vector<std::vector<BYTE>> frames;
    std::vector<std::vector<BYTE>> wordFrames;
    std::vector<WORD> wordTable = std::vector<WORD>(16 * 256);
    // The 17 rows of a full shade table of 5-6-5 pixels, which 16-bit frames read.
    std::vector<WORD> shadeRows = std::vector<WORD>(17 * 65536);
    std::vector<ColouredFrame> coloured;
    std::vector<FrameSpans> spans;
    std::vector<WORD> table = std::vector<WORD>(256);
    std::vector<WORD> shade = std::vector<WORD>(65536);
    std::vector<WORD> target = std::vector<WORD>(size_t(kTargetWidth) * kTargetHeight);
    DDSURFACEDESC savedDesc = SurfaceDesc;
    RECT savedClip = ClipRect;

    Sample() {
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = WORD(i * 0x0101 + 0x0841);
        for (size_t i = 0; i < shade.size(); ++i)
            shade[i] = WORD((i >> 1) & 0x7BEF);
        for (size_t i = 0; i < wordTable.size(); ++i)
            wordTable[i] = WORD(i * 0x0821);
        for (unsigned level = 0; level <= 16; ++level)
            for (unsigned p = 0; p < 65536; ++p) {
                unsigned out = 0;
                for (const unsigned m : {0xF800u, 0x07E0u, 0x001Fu})
                    out |= ((p & m) * (16 - level) / 16) & m;
                shadeRows[level * 65536 + p] = WORD(out);
            }
        for (int i = 0; i < kFrames; ++i) {
            wordFrames.push_back(Figure(i, true));
            frames.push_back(Figure(i));
            coloured.emplace_back();
            ColourFrame(kSide, kSide, frames.back().data(), table.data(), &coloured.back());
            spans.emplace_back();
            SpanFrame(kSide, kSide, frames.back().data(), &spans.back());
        }
        for (size_t i = 0; i < target.size(); ++i)
            target[i] = WORD(i * 0x9E37);
        SurfaceDesc.lpSurface = target.data();
        SurfaceDesc.lPitch = kTargetWidth * 2;
        SurfaceDesc.dwWidth = kTargetWidth;
        SurfaceDesc.dwHeight = kTargetHeight;
        ClipRect = {0, 0, kTargetWidth, kTargetHeight};
    }
    ~Sample() {
        SurfaceDesc = savedDesc;
        ClipRect = savedClip;
    }

    // One pass of the kind with the code's entry points: every draw inside the target.
    void Pass(const Blitters& b, BlitKind kind) const {
        const bool mirror = int(kind) % 2 == 1;
        const ShadowPlace upright{false, 0, 0, 0, 0};
        // The sample's row is the half row of 5-6-5 pixels, as its masks say.
        const ShadowRow row{shade.data(), false, false, {0xF800, 0x07E0, 0x001F}, 8};
        const ShadowRow rows{shadeRows.data(), false, false, {0xF800, 0x07E0, 0x001F}, 16};
        for (int i = 0; i < kDraws; ++i) {
            const LONG x = LONG(i * 389 % (kTargetWidth - kSide));
            const LONG y = LONG(i * 241 % (kTargetHeight - kSide));
            const BYTE* data = frames[size_t(i % kFrames)].data();
            switch (BlitKind(int(kind) & ~1)) {
            case BlitKind::LookUp:
                b.sprite(x, y, kSide, kSide, data, table.data(), mirror);
                break;
            case BlitKind::Translucent:
                // The sets blend their frames' looked-up colours.
                b.colouredTranslucent(x, y, coloured[size_t(i % kFrames)], 0x7BEF, mirror);
                break;
            case BlitKind::Word:
                b.word(x, y, kSide, kSide, wordFrames[size_t(i % kFrames)].data(), wordTable.data(),
                       rows, mirror);
                break;
            case BlitKind::Shadow:
                // The sets draw their shadows from spans.
                b.shadowSpans(x, y, spans[size_t(i % kFrames)], row, upright, mirror);
                break;
            default:
                b.coloured(x, y, coloured[size_t(i % kFrames)], mirror);
                break;
            }
        }
    }
};

} // namespace

BlitChoice MeasureBlitCodes() {
    BlitChoice choice{};
    std::vector<BlitCode> codes;
    for (const BlitCode code : {BlitCode::Plain, BlitCode::Avx2, BlitCode::Avx512})
        if (ProcessorHasBlitCode(code))
            codes.push_back(code);
    const Sample sample;
    using Clock = std::chrono::steady_clock;
    for (int k = 0; k < kBlitKinds; ++k) {
        const auto kind = BlitKind(k);
        double best[kBlitCodes];
        std::fill(best, best + kBlitCodes, HUGE_VAL);
        // The codes take turns, each pass starting with another, so that a slow moment of
        // the machine falls on one pass of one code, not on all of one code's.
        for (int pass = 0; pass < kPasses; ++pass) {
            for (size_t i = 0; i < codes.size(); ++i) {
                const BlitCode code = codes[(i + size_t(pass)) % codes.size()];
                const auto start = Clock::now();
                sample.Pass(BlittersOf(code), kind);
                const double ns =
                    std::chrono::duration<double, std::nano>(Clock::now() - start).count();
                best[int(code)] = std::min(best[int(code)], ns);
            }
        }
        choice.code[k] = codes.front();
        for (const BlitCode code : codes) {
            choice.nanoseconds[k][int(code)] = best[int(code)];
            if (best[int(code)] < best[int(choice.code[k])])
                choice.code[k] = code;
        }
    }
    return choice;
}

const BlitChoice& ChosenBlitCodes() {
    static const BlitChoice choice = MeasureBlitCodes();
    return choice;
}
