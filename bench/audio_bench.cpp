// Mixing speed: sixteen effect voices and the music stream, mixed for one second of output,
// against the one second of real time they last. The goal is below 1% of one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_null.h"

namespace {

constexpr DWORD kOutputRate = 44100;

std::unique_ptr<CAudioBuffer> MakeBuffer(CAudioDevice& device, const WAVEFORMATEX& f, DWORD bytes,
                                         double hz) {
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    std::unique_ptr<CAudioBuffer> b;
    device.CreateSoundBuffer(desc, &b);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
    auto* out = static_cast<BYTE*>(p1);
    const DWORD frames = bytes / f.nBlockAlign;
    for (DWORD i = 0; i < frames; ++i) {
        const double v = std::sin(2 * 3.14159265358979 * hz * i / f.nSamplesPerSec);
        for (int c = 0; c < f.nChannels; ++c) {
            BYTE* p = out + i * f.nBlockAlign + c * (f.wBitsPerSample / 8);
            if (f.wBitsPerSample == 8) {
                *p = static_cast<BYTE>(128 + 100 * v);
            } else {
                const auto s = static_cast<std::int16_t>(12000 * v);
                std::memcpy(p, &s, 2);
            }
        }
    }
    b->Unlock(p1, n1, p2, n2);
    return b;
}

void BM_MixSixteenVoicesAndMusic(benchmark::State& state) {
    platform::NullAudioOptions options;
    options.outputRate = kOutputRate;
    platform::UseNullAudio(options);
    std::unique_ptr<CAudioDevice> device;
    if (DirectSoundCreate(nullptr, &device) != DS_OK) {
        state.SkipWithError("no device");
        return;
    }
    device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    std::vector<std::unique_ptr<CAudioBuffer>> voices;
    const WAVEFORMATEX mono16 = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const WAVEFORMATEX mono8 = {WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
    const WAVEFORMATEX stereo16 = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    for (int i = 0; i < 16; ++i) {
        const WAVEFORMATEX& f = i % 4 == 3 ? mono8 : mono16;
        auto b = MakeBuffer(*device, f, f.nAvgBytesPerSec / 2, 200 + 50 * i);
        b->SetVolume(-100 * i);
        b->SetPan(-8000 + 1000 * i);
        if (i % 5 == 0)
            b->SetFrequency(f.nSamplesPerSec + 1000 * i);
        b->Play(DSBPLAY_LOOPING);
        voices.push_back(std::move(b));
    }
    // The music stream: a looping stereo buffer of the usual size.
    auto music = MakeBuffer(*device, stereo16, 704512, 330);
    music->SetVolume(-700);
    music->Play(DSBPLAY_LOOPING);

    std::vector<std::int16_t> out(2 * 1024);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // One second of output in the backend's usual pieces.
        for (DWORD done = 0; done < kOutputRate; done += 1024)
            device->Mixer()->Mix(out.data(), std::min<DWORD>(1024, kOutputRate - done));
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Share of one core that mixing in real time takes: time spent per second of sound.
    state.counters["core_share_percent"] = 100.0 * seconds / state.iterations();
}
BENCHMARK(BM_MixSixteenVoicesAndMusic)->Unit(benchmark::kMillisecond);

// A screen's sounds at rest: the music stream and one looping effect (the school's drill), one
// second of output in the SDL backend's periods (2048 frames); with the music at silence
// (range(0) 1), whose voice plays on without being heard.
void BM_MixMusicAndOneLoop(benchmark::State& state) {
    platform::NullAudioOptions options;
    options.outputRate = kOutputRate;
    platform::UseNullAudio(options);
    std::unique_ptr<CAudioDevice> device;
    if (DirectSoundCreate(nullptr, &device) != DS_OK) {
        state.SkipWithError("no device");
        return;
    }
    device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    const WAVEFORMATEX mono16 = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const WAVEFORMATEX stereo16 = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    auto drill = MakeBuffer(*device, mono16, 39690, 220);
    drill->SetVolume(-700);
    drill->Play(DSBPLAY_LOOPING);
    auto music = MakeBuffer(*device, stereo16, 704512, 330);
    music->SetVolume(state.range(0) ? -10000 : -700);
    music->Play(DSBPLAY_LOOPING);

    std::vector<std::int16_t> out(2 * 2048);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (DWORD done = 0; done < kOutputRate; done += 2048)
            device->Mixer()->Mix(out.data(), std::min<DWORD>(2048, kOutputRate - done));
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Milliseconds of one core a second of sound takes.
    state.counters["ms_per_second"] = 1000.0 * seconds / state.iterations();
}
BENCHMARK(BM_MixMusicAndOneLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
