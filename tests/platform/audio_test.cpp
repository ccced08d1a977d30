/*
 * Drives the sound layer through its public calls against a null output device, so that a test can
 * ask for a number of frames and check the interleaved 16-bit stereo samples it gets back. The
 * fixture's Open installs the null backend, creates a device and keeps a pointer to that backend,
 * so it must run before Make, which creates buffers on the device, and before Render. Make fills a
 * new buffer through Write, which locks, copies and unlocks. Teardown drops the device and then
 * the backend factory, since the factory would outlive the test. One test leaves this
 * single-threaded path and mixes on a second thread while voices change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/audio_null.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The block size is one frame over all channels, and the byte rate follows from it: 2 channels of
// 16 bits at 22050 Hz give 4 bytes a frame and 88200 bytes a second. Nothing is checked here, so
// the tests can also build formats the device has to refuse, such as 3 channels or 24 bits.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    const WORD block = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits, 0};
}

// A buffer made without one of the control flags refuses the matching setter with
// DSERR_CONTROLUNAVAIL, so Make asks for all three unless told otherwise.
constexpr DWORD kAllControls =
    DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

class AudioTest : public testing::Test {
protected:
    // The default rate is that of most of the test data, so one output frame is one frame of the
    // source and no resampling blurs the expected values. The assertions here end only this
    // helper, not the test that calls it.
    void Open(DWORD outputRate = 22050) {
        platform::NullAudioOptions options;
        options.outputRate = outputRate;
        // The options must be in place before DirectSoundCreate, which opens the device with them;
        // the backend pointer is fetched after that.
        platform::UseNullAudio(options);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device), DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
        backend = platform::CurrentNullAudio();
        ASSERT_NE(backend, nullptr);
    }
    // The device goes first, then the factory. Clearing the factory keeps one test's options from
    // reaching the next.
    void TearDown() override {
        device.reset();
        platform::SetAudioBackendFactory(nullptr);
    }

    // Gives a buffer exactly as large as the bytes and already filled with them. It returns a
    // value, so it can't use the fatal ASSERT forms; a failed creation is recorded as a failure
    // and an empty pointer comes back.
    std::unique_ptr<CAudioBuffer> Make(const WAVEFORMATEX& f, const std::vector<BYTE>& bytes,
                                       DWORD flags = kAllControls) {
        DSBUFFERDESC desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = static_cast<DWORD>(bytes.size());
        desc.lpwfxFormat = &f;
        std::unique_ptr<CAudioBuffer> b;
        EXPECT_EQ(device->CreateSoundBuffer(desc, &b), DS_OK);
        // Without this return the Write below would go through a null pointer.
        if (!b)
            return b;
        Write(*b, 0, bytes);
        return b;
    }
    // A lock that runs past the end of the buffer comes back as two regions, the second at the
    // buffer's start, so the bytes are split after the first n1. In a 16-byte buffer, 8 bytes from
    // offset 12 land as 4 and 4.
    static void Write(CAudioBuffer& b, DWORD offset, const std::vector<BYTE>& bytes) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b.Lock(offset, static_cast<DWORD>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes.data(), n1);
        // With no wrap the second pointer may be null, which memcpy must not be given even for
        // zero bytes.
        if (n2)
            std::memcpy(p2, bytes.data() + n1, n2);
        ASSERT_EQ(b.Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Copies the samples in the machine's byte order, two bytes each. Stereo data works too if the
    // caller interleaves left and right.
    static std::vector<BYTE> Mono16(const std::vector<std::int16_t>& s) {
        std::vector<BYTE> out(s.size() * 2);
        std::memcpy(out.data(), s.data(), out.size());
        return out;
    }
    // A constant signal gives the same output at any play position, so a test can look at the gain
    // alone.
    static std::vector<BYTE> Constant16(std::int16_t v, size_t frames, int channels = 1) {
        return Mono16(std::vector<std::int16_t>(frames * channels, v));
    }

    std::unique_ptr<CAudioDevice> device;
    // Not owned by the fixture; set by Open, so it stays null in a test that creates its device by
    // hand.
    platform::CNullAudioBackend* backend = nullptr;
};

// Worked out apart from the mixer's own gain function, to check its curve too. The unit is a
// hundredth of a decibel: -2000 gives 0.1 and -600 about 0.501. From -10000 down the result is
// exact silence instead of the tiny 0.00001 of the formula.
double Gain(LONG hundredths) {
    return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

TEST_F(AudioTest, KnownInputAtKnownGainAndPan) {
    Open();
    struct Case {
        LONG volume, pan;
    };
    // The cases take in both ends of volume and pan, a value one step above silence, and the
    // smallest step away from full volume.
    const Case cases[] = {{0, 0},     {-600, 0},   {-600, 2000}, {-600, -2000}, {0, -10000},
                          {0, 10000}, {-10000, 0}, {-2000, 500}, {-9999, 0},    {-1, -1}};
    auto buffer = Make(Pcm(1, 22050, 16), Constant16(10000, 64));
    for (const Case& c : cases) {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        // Stop keeps the position, so each case rewinds. That leaves 64 frames ahead of it, and
        // the 32 rendered never reach the end of the one-shot.
        ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(buffer->Play(0), DS_OK);
        const auto out = backend->Render(32);
        // Pan attenuates the other side: right of centre lowers the left, and so on.
        const double left = 10000 * Gain(c.volume + std::min<LONG>(0, -c.pan));
        // Attenuations in decibels add where gains would multiply. Volume -600 with pan 2000 puts
        // the left at -2600, about 501 out of 10000, and the right at -600, about 5012.
        const double right = 10000 * Gain(c.volume + std::min<LONG>(0, c.pan));
        for (int i = 0; i < 32; ++i) {
            ASSERT_NEAR(out[2 * i], left, 1.0) << c.volume << " " << c.pan;
            ASSERT_NEAR(out[2 * i + 1], right, 1.0) << c.volume << " " << c.pan;
        }
        buffer->Stop();
    }
}

// Each sample of the output is the source's times its gain to the nearest whole number (not
// cut toward zero), on both sides and for both signs.
TEST_F(AudioTest, TheOutputRoundsToTheNearest) {
    Open();
    std::vector<std::int16_t> samples;
    // Steps of 7 give 858 values from -3001 to 2998, so the products fall on many different
    // fractions, on both sides of zero.
    for (int v = -3001; v <= 3001; v += 7)
        samples.push_back(std::int16_t(v));
    auto buffer = Make(Pcm(1, 22050, 16), Mono16(samples));
    for (const LONG volume : {-600L, -1234L, -7L}) {
        ASSERT_EQ(buffer->SetVolume(volume), DS_OK);
        ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
        ASSERT_EQ(buffer->Play(0), DS_OK);
        const auto out = backend->Render(DWORD(samples.size()));
        // The mixer's own gain is used here, in float, so that a small difference between two
        // curves can't eat into the bound of one half.
        const float gain = platform::AttenuationToGain(volume);
        for (size_t i = 0; i < samples.size(); ++i) {
            const float exact = float(samples[i]) * gain;
            // At -600 the sample 9 becomes about 4.51: rounded it is 5, which passes, while
            // cutting to 4 would be off by 0.51 and fail.
            ASSERT_LE(std::fabs(float(out[2 * i]) - exact), 0.5f) << volume << " " << samples[i];
            ASSERT_EQ(out[2 * i + 1], out[2 * i]);
        }
        buffer->Stop();
    }
}

TEST_F(AudioTest, EightBitAndStereoSourcesKeepTheirSides) {
    Open();
    // 8-bit: 0xC0 is +64 steps above the middle, 0x40 64 below.
    auto eight = Make(Pcm(2, 22050, 8), std::vector<BYTE>(64, 0));
    std::vector<BYTE> frames;
    for (int i = 0; i < 32; ++i) {
        frames.push_back(0xC0);
        frames.push_back(0x40);
    }
    // Replaces all 64 bytes, 32 frames of two channels. 8-bit samples are unsigned around 128, so
    // the zeros the buffer was made with would play as the lowest level, not as silence.
    Write(*eight, 0, frames);
    eight->Play(0);
    auto out = backend->Render(16);
    for (int i = 0; i < 16; ++i) {
        // 0xC0 is 192, less 128 leaves 64, and times 256 that is 16384 on the 16-bit scale.
        EXPECT_EQ(out[2 * i], 64 * 256);
        EXPECT_EQ(out[2 * i + 1], -64 * 256);
    }
    // Half of its 32 frames are still to play and would add to the next render.
    eight->Stop();

    auto stereo = Make(Pcm(2, 22050, 16), Mono16({1000, -2000, 1000, -2000, 1000, -2000}));
    // Pan on a stereo source scales each side by itself. The right stays at its own -2000 and
    // takes nothing of the left's 1000.
    stereo->SetPan(10000); // left side silent
    stereo->Play(DSBPLAY_LOOPING);
    out = backend->Render(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[2 * i], 0);
        EXPECT_EQ(out[2 * i + 1], -2000);
    }
}

// Sums within range must come out exact, and sums beyond it must stop at the limit instead of
// wrapping.
TEST_F(AudioTest, VoicesAddUpAndTheSumIsClamped) {
    Open();
    auto a = Make(Pcm(1, 22050, 16), Constant16(1200, 64));
    auto b = Make(Pcm(1, 22050, 16), Constant16(-200, 64));
    a->Play(0);
    b->Play(0);
    auto out = backend->Render(8);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1000);
    a->Stop();
    b->Stop();

    auto c = Make(Pcm(1, 22050, 16), Constant16(30000, 64));
    auto d = Make(Pcm(1, 22050, 16), Constant16(30000, 64));
    auto e = Make(Pcm(1, 22050, 16), Constant16(-32768, 64));
    c->Play(0);
    d->Play(0);
    out = backend->Render(4);
    // 60000 cut to 16 bits would wrap to -5536, a loud click with the wrong sign. The voice made
    // from -32768 exists by now but isn't playing, so it adds nothing.
    EXPECT_EQ(out[0], 32767);
    c->Stop();
    d->Stop();
    e->Play(0);
    auto f = Make(Pcm(1, 22050, 16), Constant16(-32768, 64));
    f->Play(0);
    out = backend->Render(4);
    // Index 3 is the right side of the second frame. The sum of -65536 would wrap to 0 without the
    // clamp.
    EXPECT_EQ(out[3], -32768);
}

// At half the output's rate each frame of the data plays, then the midpoint to the next (the
// first for a loop, itself at a one-shot's end), each times its side's gain, the voices'
// sums rounded: exactly so, however many frames are asked for at a time.
TEST_F(AudioTest, AtHalfTheOutputRateEachFrameThenTheMidpoint) {
    Open(44100);
    struct Voice {
        int channels;
        bool looping;
        LONG volume, pan;
        std::vector<std::int16_t> samples;
        std::unique_ptr<CAudioBuffer> buffer;
    };
    // A fixed seed makes the same data on every run, so a failure can be repeated. Unsigned
    // overflow in the generator is well defined.
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, are shifted down to cover the whole signed range.
        return static_cast<std::int16_t>(static_cast<int>(seed >> 16) - 32768);
    };
    Voice voices[] = {{1, true, -700, 300, {}, nullptr}, {2, false, -250, -1800, {}, nullptr}};
    // At two output frames per source frame, the loop wraps at output frame 2006 and the one-shot
    // ends at 1034. The 2495 frames rendered in all pass both points.
    const size_t frames[] = {1003, 517};
    for (size_t v = 0; v < 2; ++v) {
        voices[v].samples.resize(frames[v] * voices[v].channels);
        for (std::int16_t& x : voices[v].samples)
            x = random();
        voices[v].buffer = Make(Pcm(WORD(voices[v].channels), 22050, 16), Mono16(voices[v].samples));
        ASSERT_EQ(voices[v].buffer->SetVolume(voices[v].volume), DS_OK);
        ASSERT_EQ(voices[v].buffer->SetPan(voices[v].pan), DS_OK);
    }
    for (Voice& v : voices)
        ASSERT_EQ(v.buffer->Play(v.looping ? DSBPLAY_LOOPING : 0), DS_OK);
    std::vector<std::int16_t> out;
    // Odd lengths end a call between a frame and its midpoint: after 37 frames the next call
    // starts on a midpoint. The mixer has to carry half steps from call to call for the joined
    // output to match.
    for (const DWORD length : {37u, 1u, 500u, 2u, 255u, 1700u}) {
        const auto chunk = backend->Render(length);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    for (size_t i = 0; i < out.size() / 2; ++i) {
        float sum[2] = {0.0f, 0.0f};
        for (const Voice& v : voices) {
            const size_t total = v.samples.size() / v.channels;
            size_t frame = i / 2;
            if (v.looping)
                frame %= total;
            else if (frame >= total)
                continue;
            // For the loop, output frame 2005 lies between source frames 1002 and 0. For the
            // one-shot, output frame 1033 lies between frame 516 and itself, so the last sample is
            // held.
            const size_t next = frame + 1 < total ? frame + 1 : (v.looping ? 0 : frame);
            const float gains[2] = {platform::AttenuationToGain(v.volume + std::min<LONG>(0, -v.pan)),
                                    platform::AttenuationToGain(v.volume + std::min<LONG>(0, v.pan))};
            for (int side = 0; side < 2; ++side) {
                // A mono source feeds its one channel to both sides; only the gains differ.
                const int c = v.channels == 1 ? 0 : side;
                const float s0 = v.samples[frame * v.channels + c];
                const float s1 = v.samples[next * v.channels + c];
                const float s = i % 2 == 0 ? s0 : s0 + (s1 - s0) * 0.5f;
                sum[side] += s * gains[side];
            }
        }
        for (int side = 0; side < 2; ++side) {
            // The float sum is clamped first, so the rounded value always fits 16 bits. Rounding
            // happens once on the sum of the voices, since rounding each voice alone could end one
            // off.
            const auto expected =
                static_cast<std::int16_t>(std::lrintf(std::clamp(sum[side], -32768.0f, 32767.0f)));
            ASSERT_EQ(out[2 * i + side], expected) << "frame " << i << " side " << side;
        }
    }
}

// Frequency of a tone from its rising zero crossings over the rendered output (left side).
double MeasureHz(const std::vector<std::int16_t>& out, DWORD rate) {
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < out.size() / 2; ++i) {
        // Going from below zero to zero or above counts a crossing once, even where a sample is
        // exactly zero.
        if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    }
    // One crossing marks no full period and would make the divisor below zero.
    if (crossings < 2)
        return 0;
    // Crossings enclose one period fewer than their number. Three of them at frames 100, 200 and
    // 300 at 44100 Hz make 2 * 44100 / 200 = 441 Hz.
    return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

TEST_F(AudioTest, ResamplingKeepsTheToneFrequency) {
    struct Case {
        DWORD outputRate;
        DWORD fileRate;
        double toneHz;
        DWORD playRate; // 0: the file's
        double expectHz;
    };
    // The expected pitch moves with the play rate over the file's rate: 33075 over 22050 is 1.5,
    // so 1000 Hz becomes 1500. The output rate must not change it.
    const Case cases[] = {
        {44100, 22050, 1000, 0, 1000},     {48000, 22050, 440, 0, 440},
        {22050, 11025, 700, 0, 700},       {22050, 22050, 1000, 11025, 500},
        {44100, 22050, 1000, 33075, 1500}, {48000, 44100, 3000, 0, 3000},
    };
    for (const Case& c : cases) {
        // The output rate is set when a device is created, so each case needs a new one, and the
        // last is let go first.
        device.reset();
        Open(c.outputRate);
        // Each tone is a whole number of cycles per second, so the loop joins without a jump. The
        // 33075 case needs this, since one second of output uses one and a half of data.
        const DWORD frames = c.fileRate; // one second of tone
        std::vector<std::int16_t> tone(frames);
        for (DWORD i = 0; i < frames; ++i)
            tone[i] = static_cast<std::int16_t>(
                std::lround(12000 * std::sin(2 * kPi * c.toneHz * i / c.fileRate)));
        auto b = Make(Pcm(1, c.fileRate, 16), Mono16(tone));
        // Zero goes back to the file's own rate, and GetFrequency then reports that rate, not
        // zero.
        ASSERT_EQ(b->SetFrequency(c.playRate), DS_OK);
        DWORD freq = 0;
        b->GetFrequency(&freq);
        EXPECT_EQ(freq, c.playRate ? c.playRate : c.fileRate);
        b->Play(DSBPLAY_LOOPING);
        const auto out = backend->Render(c.outputRate);
        const double hz = MeasureHz(out, c.outputRate);
        // Crossings are located only to whole frames, hence the margin of one percent.
        EXPECT_NEAR(hz, c.expectHz, c.expectHz * 0.01) << c.outputRate << " " << c.fileRate;
    }
}

TEST_F(AudioTest, OneShotEndsAndRewindsLoopRepeats) {
    Open();
    std::vector<std::int16_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = static_cast<std::int16_t>(100 * (i + 1));
    auto once = Make(Pcm(1, 22050, 16), Mono16(ramp));
    once->Play(0);
    DWORD status = 0;
    once->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // Asks for 50 frames more than there are; the rest has to be silence, not a repeat or old
    // data.
    auto out = backend->Render(150);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[2 * i], ramp[i]);
    for (int i = 100; i < 150; ++i)
        ASSERT_EQ(out[2 * i], 0);
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Starting from 1 shows that the call really writes the zero.
    DWORD play = 1, write = 1;
    once->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);

    auto loop = Make(Pcm(1, 22050, 16), Mono16(ramp));
    // Positions are in bytes: frame 40 of 2 bytes each.
    loop->SetCurrentPosition(2 * 40);
    loop->Play(DSBPLAY_LOOPING);
    loop->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    out = backend->Render(250);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(out[2 * i], ramp[(40 + i) % 100]) << i;
    loop->GetCurrentPosition(&play, nullptr);
    // 40 + 250 is 290, which wraps to frame 90, byte 180.
    EXPECT_EQ(play, 2u * ((40 + 250) % 100));
    // Stopping keeps the position.
    loop->Stop();
    loop->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2u * ((40 + 250) % 100));
}

TEST_F(AudioTest, DuplicatesShareDataButNotTheirState) {
    Open();
    auto original = Make(Pcm(1, 22050, 16), Constant16(500, 50));
    std::unique_ptr<CAudioBuffer> copy;
    ASSERT_EQ(device->DuplicateSoundBuffer(*original, &copy), DS_OK);
    // Written after the duplication, so it reaches the copy only if both use the same memory.
    Write(*original, 0, Constant16(800, 50));
    copy->SetVolume(-10000);
    original->Play(0);
    copy->Play(0);
    auto out = backend->Render(10);
    EXPECT_EQ(out[0], 800); // the copy is silent, the original plays the new data
    original->Stop();
    copy->SetVolume(0);
    copy->SetCurrentPosition(0);
    // The original is stopped, so this comes from the copy alone, still running since its own
    // Play. Both at once would give 1600.
    out = backend->Render(10);
    EXPECT_EQ(out[0], 800);
    DWORD status = 0;
    original->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // The copy's data lives on after the original is gone.
    original.reset();
    copy->SetCurrentPosition(0);
    copy->Play(0);
    out = backend->Render(4);
    EXPECT_EQ(out[0], 800);
}

// Values just outside each range are refused, and values inside it are taken and read back.
TEST_F(AudioTest, ParametersAreChecked) {
    Open();
    auto b = Make(Pcm(1, 22050, 16), Constant16(0, 100));
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-300), DS_OK);
    LONG v = 0;
    b->GetVolume(&v);
    EXPECT_EQ(v, -300);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10000), DS_OK);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
    // The buffer holds 200 bytes, so 199 is the last offset inside it and 200 is already too far.
    EXPECT_EQ(b->SetCurrentPosition(200), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFormat(nullptr), DSERR_INVALIDCALL);

    auto plain = Make(Pcm(1, 22050, 16), Constant16(0, 10), DSBCAPS_STATIC);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    // Even centre, which would change nothing, is refused without the control flag.
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);

    struct Bad {
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expect;
    };
    WAVEFORMATEX adpcm = Pcm(1, 22050, 16);
    adpcm.wFormatTag = 2;
    WAVEFORMATEX badBlock = Pcm(2, 22050, 16);
    // Two channels of 16 bits need 4 bytes a frame, so this contradicts the rest of the format.
    badBlock.nBlockAlign = 2;
    // The sizes in the format cases are whole frames, for example 120 bytes for frames of 6 or 3,
    // so only the format can be at fault. The last two have a good format and a bad size: a single
    // frame, and none.
    const Bad bad[] = {
        {adpcm, 100, DSERR_BADFORMAT},
        {Pcm(3, 22050, 16), 120, DSERR_BADFORMAT},
        {Pcm(1, 22050, 24), 120, DSERR_BADFORMAT},
        {Pcm(1, 50, 16), 100, DSERR_BADFORMAT},
        {badBlock, 100, DSERR_BADFORMAT},
        {Pcm(1, 22050, 16), 2, DSERR_INVALIDPARAM},
        {Pcm(2, 22050, 16), 0, DSERR_INVALIDPARAM},
    };
    for (const Bad& c : bad) {
        DSBUFFERDESC desc;
        desc.dwFlags = kAllControls;
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = &c.format;
        std::unique_ptr<CAudioBuffer> out;
        EXPECT_EQ(device->CreateSoundBuffer(desc, &out), c.expect);
        EXPECT_FALSE(out);
    }
}

TEST_F(AudioTest, LockWrapsIntoTwoRegions) {
    Open();
    std::vector<std::int16_t> zero(8, 0);
    auto b = Make(Pcm(1, 22050, 16), Mono16(zero));
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 12 + 8 runs past the 16 bytes: 4 fit before the end and 4 go on from the start.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    ASSERT_NE(p2, nullptr);
    // A second lock waits for the first to end.
    void* q = nullptr;
    DWORD m = 0;
    EXPECT_EQ(b->Lock(0, 2, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    const std::int16_t a[2] = {111, 222}, c[2] = {333, 444};
    std::memcpy(p1, a, 4);
    std::memcpy(p2, c, 4);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    b->Play(DSBPLAY_LOOPING);
    const auto out = backend->Render(8);
    // The second region is the start of the buffer, so its two samples play first and those of the
    // first region play last.
    const std::int16_t expect[8] = {333, 444, 0, 0, 0, 0, 111, 222};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * i], expect[i]);
    // Tried only after the unlock, so the refusal is for the range and not for an open lock.
    // Offset 16 is just past the end, and 17 bytes are more than the buffer holds.
    EXPECT_EQ(b->Lock(16, 2, &q, &m, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 17, &q, &m, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // The two refused locks left nothing locked.
    EXPECT_EQ(b->Unlock(q, m, nullptr, 0), DSERR_INVALIDCALL);
}

TEST_F(AudioTest, PrimaryBufferTakesWhatTheDeviceTakes) {
    // Sets itself up without Open, because the first creation has to happen before a cooperative
    // level is set.
    platform::NullAudioOptions options;
    options.acceptFormat = [](const WAVEFORMATEX& f) { return f.wBitsPerSample == 8; };
    platform::UseNullAudio(options);
    ASSERT_EQ(DirectSoundCreate(nullptr, &device), DS_OK);
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    std::unique_ptr<CAudioBuffer> primary;
    EXPECT_EQ(device->CreateSoundBuffer(desc, &primary), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(desc, &primary), DS_OK);
    const WAVEFORMATEX stereo16 = Pcm(2, 22050, 16);
    const WAVEFORMATEX stereo8 = Pcm(2, 22050, 8);
    EXPECT_EQ(primary->SetFormat(&stereo16), DSERR_BADFORMAT);
    EXPECT_EQ(primary->SetFormat(&stereo8), DS_OK);
    // Zeroed first, so the comparison holds only if the call fills it in.
    WAVEFORMATEX got{};
    primary->GetFormat(&got);
    EXPECT_EQ(got, stereo8);
    EXPECT_EQ(primary->Play(0), DSERR_INVALIDCALL);
}

TEST_F(AudioTest, NoDeviceIsAnError) {
    // Two different failures: no backend at all gives DSERR_NODRIVER, while a backend whose device
    // can't be opened passes on its own error. Neither leaves a device behind.
    platform::SetAudioBackendFactory(nullptr);
    std::unique_ptr<CAudioDevice> d;
    EXPECT_EQ(DirectSoundCreate(nullptr, &d), DSERR_NODRIVER);
    EXPECT_FALSE(d);
    platform::NullAudioOptions options;
    options.present = false;
    options.openError = DSERR_ALLOCATED;
    platform::UseNullAudio(options);
    EXPECT_EQ(DirectSoundCreate(nullptr, &d), DSERR_ALLOCATED);
    EXPECT_FALSE(d);
    EXPECT_EQ(platform::CurrentNullAudio(), nullptr);
}

// The spaces at the ends of the texts are part of what is compared, and not all texts have them.
// An unknown code gets a fallback text.
TEST(AudioErrors, TextsOfTheResultCodes) {
    EXPECT_STREQ(DirectSoundErrorText(DS_OK), "The request completed successfully. ");
    EXPECT_STREQ(DirectSoundErrorText(DSERR_NODRIVER), "No sound driver is available for use. ");
    EXPECT_STREQ(DirectSoundErrorText(DSERR_NOAGGREGATION),
                 "The object does not support aggregation.");
    EXPECT_STREQ(DirectSoundErrorText(DSERR_BADFORMAT),
                 "The specified wave format is not supported. ");
    EXPECT_STREQ(DirectSoundErrorText(12345), " Unknown Error.");
}

TEST_F(AudioTest, GameThreadAndMixerThreadShareVoices) {
    Open(44100);
    std::vector<std::unique_ptr<CAudioBuffer>> buffers;
    for (int i = 0; i < 8; ++i)
        buffers.push_back(Make(Pcm(1, 22050, 16), Constant16(100, 2000)));
    std::atomic<bool> done{false};
    // Mixes directly, without the null backend's Render, into 512 frames of two samples each. What
    // comes out depends on timing, so it isn't compared.
    std::thread mixer([&] {
        std::vector<std::int16_t> out(2 * 512);
        while (!done)
            device->Mixer()->Mix(out.data(), 512);
    });
    for (int round = 0; round < 2000; ++round) {
        CAudioBuffer& b = *buffers[round % buffers.size()];
        // The round stays below 2000, so the volume runs from 0 to -1999 and is always in range.
        b.SetVolume(-(round % 5000));
        b.SetPan(round % 2 ? 3000 : -3000);
        b.Play(round % 3 ? 0 : DSBPLAY_LOOPING);
        if (round % 7 == 0)
            b.Stop();
        // The new buffer is made before the assignment destroys the old one. From here on b refers
        // to a destroyed object, so nothing may use it after this block.
        if (round % 97 == 0) {
            // Released while the mixer may be working on it.
            buffers[round % buffers.size()] = Make(Pcm(1, 22050, 16), Constant16(7, 500));
        }
    }
    // The thread uses the device and must have ended before the fixture lets it go.
    done = true;
    mixer.join();
    // Voices of destroyed buffers must no longer be counted, so there are at most 8.
    EXPECT_LE(device->Mixer()->ActiveCount(), buffers.size());
}

} // namespace
