/*
 * Checks the effect player without sound hardware: a null backend accepts or refuses formats as a
 * test asks and renders on demand. The fixture writes two waves of constant level into a temporary
 * folder, 1000 and 2000, so a rendered value tells which effects are heard. A loaded CSound holds
 * one copy of its sound per channel, while the channel records are shared by all effects and
 * outlast them. Most tests therefore compare the record that Play returns, what that record points
 * to, and the samples that come out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/sound/sound.h"
#include "platform/audio_null.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tests/support/wave.h"

using testing_support::MakeWave;
using testing_support::Pcm16;
using testing_support::RiffWave;

namespace {

// A constant level makes the output independent of position and rate, because blending two equal
// samples gives the same value.
std::vector<BYTE> Tone16(size_t frames, std::int16_t value) {
    return Pcm16(std::vector<std::int16_t>(frames, value));
}

class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        // Half a second of a constant level at 22050 Hz.
        Put("sfx\\long.wav", MakeWave(1, 22050, 16, Tone16(11025, 1000)));
        Put("sfx\\other.wav", MakeWave(1, 22050, 16, Tone16(11025, 2000)));
    }
    // The load pump is global like the backend factory and the file system, so it is taken out
    // here even if a test stopped halfway.
    void TearDown() override {
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        SetSoundLoadPump(nullptr);
        ReplaceFileSystem(std::move(saved));
    }
    void Start(platform::NullAudioOptions options = {}) {
        platform::UseNullAudio(options);
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        backend = platform::CurrentNullAudio();
        ASSERT_NE(backend, nullptr);
    }
    // Takes names as the sound code spells them, with backslashes, and turns them into paths for
    // the temporary folder.
    void Put(const std::string& name, const std::vector<BYTE>& bytes) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        dir.Write(path, bytes);
    }
    // A null buffer or a failed GetStatus counts as not playing. The status is a set of bits, so
    // the playing bit is masked out of it.
    static bool Playing(const CAudioBuffer* b) {
        DWORD status = 0;
        return b && b->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
    platform::CNullAudioBackend* backend = nullptr;
};

TEST_F(SoundTest, StartsWithTheFirstFormatTheDeviceTakes) {
    struct Case {
        bool (*accept)(const WAVEFORMATEX&);
        HRESULT result;
        WORD channels, bits;
        DWORD rate;
    };
    // The first format tried that the predicate lets through wins: a mono-only device ends up with
    // 8 bits, not 16. When nothing is accepted, InitSound fails and the primary format reads
    // stereo, 16 bits, 22050 Hz, not what the case before left.
    const Case cases[] = {
        {[](const WAVEFORMATEX&) { return true; }, DS_OK, 2, 16, 22050},
        {[](const WAVEFORMATEX& f) { return f.wBitsPerSample == 8; }, DS_OK, 2, 8, 22050},
        {[](const WAVEFORMATEX& f) { return f.nChannels == 1; }, DS_OK, 1, 8, 22050},
        {[](const WAVEFORMATEX& f) { return f.nSamplesPerSec == 11025; }, DS_OK, 1, 8, 11025},
        {[](const WAVEFORMATEX&) { return false; }, DSERR_BADFORMAT, 2, 16, 22050},
    };
    for (const Case& c : cases) {
        platform::NullAudioOptions options;
        options.acceptFormat = c.accept;
        platform::UseNullAudio(options);
        EXPECT_EQ(InitSound(nullptr, 16, nullptr), c.result);
        EXPECT_EQ(SoundDevice() != nullptr, c.result == DS_OK);
        EXPECT_EQ(SoundChannelCount(), c.result == DS_OK ? 16 : 0);
        EXPECT_EQ(PrimarySoundFormat().nChannels, c.channels);
        EXPECT_EQ(PrimarySoundFormat().wBitsPerSample, c.bits);
        EXPECT_EQ(PrimarySoundFormat().nSamplesPerSec, c.rate);
        ShutdownSound();
    }
}

// Fills every channel with a looping copy at the given priorities, in table order.
void FillChannels(const std::vector<std::unique_ptr<CSound>>& sounds,
                  const std::vector<int>& priorities) {
    // Counts on all channels being free, because free ones are handed out from index 0 up; effect
    // i then sits on channel i. sounds must be at least as long as priorities.
    for (size_t i = 0; i < priorities.size(); ++i)
        ASSERT_EQ(sounds[i]->Play(0, 0, 1, priorities[i], 0), GetSoundChannel(static_cast<int>(i)));
}

TEST_F(SoundTest, PriorityTableStealsOnlyStrictlyLower) {
    Start();
    struct Case {
        std::vector<int> busy; // priorities of channels 0..15
        int request;
        int expect; // channel taken, or -1
    };
    std::vector<int> fives(16, 9);
    fives[3] = 5;
    fives[7] = 5;
    std::vector<int> all(16, 9);
    const Case cases[] = {
        {fives, 6, 3},   // the first of the two lowest
        {fives, 5, -1},  // equal priority: dropped
        {fives, 4, -1},  // higher: dropped
        {fives, 255, 3}, // still the lowest, not the first
        {all, 9, -1},    {all, 10, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CSound>> sounds;
        // Sixteen effects fill the channels and the last makes the request. They are separate
        // because a single effect would run out of its 16 copies and be refused for that reason
        // instead.
        for (int i = 0; i < 17; ++i)
            sounds.push_back(std::make_unique<CSound>(i % 2 ? "sfx\\long.wav" : "sfx\\other.wav"));
        FillChannels(sounds, c.busy);
        CSoundChannel* before = c.expect >= 0 ? GetSoundChannel(c.expect) : nullptr;
        // Fetched before Play, which points the record at the new effect's buffer. The stolen copy
        // must then be stopped and rewound, so that its own effect can use it again.
        CAudioBuffer* stolen = before ? before->buffer : nullptr;
        CSoundChannel* got = sounds[16]->Play(0, 0, 0, c.request, 0);
        if (c.expect < 0) {
            EXPECT_EQ(got, nullptr) << c.request;
        } else {
            ASSERT_EQ(got, GetSoundChannel(c.expect)) << c.request;
            EXPECT_EQ(got->sound, sounds[16].get());
            EXPECT_EQ(got->priority, c.request);
            EXPECT_FALSE(Playing(stolen));
            DWORD pos = 1;
            stolen->GetCurrentPosition(&pos, nullptr);
            EXPECT_EQ(pos, 0u);
        }
        StopAllSoundChannels();
    }
}

TEST_F(SoundTest, AllCopiesBusyDropsTheRequestEvenWithFreeChannels) {
    Start();
    CSound sound("sfx\\long.wav");
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(sound.Play(0, 0, 1, 10, 0), nullptr) << i;
    // Free two channel records while their copies keep playing.
    GetSoundChannel(2)->Clear();
    GetSoundChannel(9)->Clear();
    // Two records are free and 255 is above every priority in use, but all 16 copies are still
    // playing, so there is none left to start.
    EXPECT_EQ(sound.Play(0, 0, 0, 255, 0), nullptr);
    // Another effect takes the free record.
    CSound other("sfx\\other.wav");
    EXPECT_EQ(other.Play(0, 0, 0, 1, 0), GetSoundChannel(2));
}

TEST_F(SoundTest, VolumePanAndFrequencyAreHeldToTheirRanges) {
    Start();
    CSound sound("sfx\\long.wav");
    struct Case {
        int volume, pan;
        DWORD frequency;
        LONG expectVolume, expectPan;
        DWORD expectFrequency;
    };
    // Volume is held to -10000..0, pan to -10000..10000 and frequency to 100..100000. The row
    // {250, 20000, 50} therefore reads back as 0, 10000 and 100.
    const Case cases[] = {
        {-20000, 0, 0, -10000, 0, 22050},
        {-10000, 0, 0, -10000, 0, 22050},
        {-700, -3000, 11025, -700, -3000, 11025},
        {-700, 0, 0, -700, 0, 22050}, // frequency 0 goes back to the file's rate
        {250, 20000, 50, 0, 10000, 100},
        {0, -20000, 500000, 0, -10000, 100000},
    };
    for (const Case& c : cases) {
        CSoundChannel* ch = sound.Play(c.volume, c.pan, 0, 50, c.frequency);
        ASSERT_NE(ch, nullptr);
        LONG v = 1, p = 1;
        DWORD f = 0;
        ch->buffer->GetVolume(&v);
        ch->buffer->GetPan(&p);
        ch->buffer->GetFrequency(&f);
        EXPECT_EQ(v, c.expectVolume) << c.volume;
        EXPECT_EQ(ch->GetVolume(), c.expectVolume);
        EXPECT_EQ(p, c.expectPan) << c.pan;
        EXPECT_EQ(f, c.expectFrequency) << c.frequency;
        // Keep using the same copy: stop it so that it is free again.
        ch->Stop();
    }
    // What is heard follows the clamped volume: -10000 is silence.
    sound.Play(-20000, 0, 0, 50, 0);
    auto out = backend->Render(100);
    for (std::int16_t s : out)
        ASSERT_EQ(s, 0);
    StopAllSoundChannels();
    sound.Play(0, 0, 0, 50, 0);
    out = backend->Render(100);
    // Full volume and centre pan pass a sample through unchanged.
    EXPECT_EQ(out[0], 1000);
}

TEST_F(SoundTest, DeletingAPlayingEffectFreesItsChannelsOnly) {
    Start();
    auto a = std::make_unique<CSound>("sfx\\long.wav");
    CSound b("sfx\\other.wav");
    CSoundChannel* a1 = a->Play(0, 0, 1, 10, 0);
    CSoundChannel* b1 = b.Play(0, 0, 1, 10, 0);
    // The two sounds of a lie on either side of b's in the channel table, so freeing them has to
    // go by owner and must pass over the record between them.
    CSoundChannel* a2 = a->Play(0, 0, 1, 10, 0);
    ASSERT_TRUE(a1 && b1 && a2);
    EXPECT_EQ(a->IsPlaying(), a1);
    a.reset();
    EXPECT_EQ(a1->buffer, nullptr);
    EXPECT_EQ(a1->sound, nullptr);
    EXPECT_EQ(a2->buffer, nullptr);
    EXPECT_EQ(b.IsPlaying(), b1);
    EXPECT_EQ(b1->sound, &b);
    // Only b is heard now.
    const auto out = backend->Render(10);
    EXPECT_EQ(out[0], 2000);
    // The freed records are taken first.
    CSound c("sfx\\long.wav");
    EXPECT_EQ(c.Play(0, 0, 0, 1, 0), a1);
}

TEST_F(SoundTest, ChunksBetweenFormatAndDataAreSkipped) {
    Start();
    std::vector<std::int16_t> samples = {100, 200, 300, 400, 500, 600};
    Put("sfx\\list.wav", RiffWave({{"fmt ", testing_support::FormatBody(1, 1, 22050, 16)},
                                   {"LIST", std::vector<BYTE>(26, 'x')},
                                   {"odd ", std::vector<BYTE>(3, 'y')}, // padded to 4
                                   {"data", Pcm16(samples)}}));
    // A format chunk longer than 16 bytes (with cbSize) is fine too.
    auto longFormat = testing_support::FormatBody(1, 1, 22050, 16);
    longFormat.push_back(0);
    longFormat.push_back(0);
    Put("sfx\\fmt18.wav", RiffWave({{"fmt ", longFormat}, {"data", Pcm16(samples)}}));
    for (const char* name : {"sfx\\list.wav", "sfx\\fmt18.wav"}) {
        CSound sound(name);
        ASSERT_NE(sound.Play(0, 0, 0, 1, 0), nullptr) << name;
        EXPECT_EQ(sound.copies.size(), 16u);
        // Six 16-bit mono samples make 12 bytes; a larger size would mean that bytes of another
        // chunk were taken as sound.
        EXPECT_EQ(sound.copies[0]->Size(), 12u);
        const auto out = backend->Render(8);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(out[2 * i], samples[i]) << name << " " << i;
        // Output is stereo, so out[12] is the left side of frame 6, the first one after the six
        // samples.
        EXPECT_EQ(out[12], 0);
    }
}

TEST_F(SoundTest, FilesThatAreNotPlayableWavesStayUnloaded) {
    Start();
    const auto fmt = testing_support::FormatBody(1, 1, 22050, 16);
    const auto data = Pcm16({1, 2, 3, 4});
    std::vector<BYTE> truncated = MakeWave(1, 22050, 16, data);
    truncated.resize(30);
    std::vector<BYTE> notWave = MakeWave(1, 22050, 16, data);
    std::memcpy(&notWave[8], "AVI ", 4);
    // Each entry has to be refused on its own account. The format chunk cut to 14 bytes, for one,
    // ends just before the bits per sample, and the single data byte is less than one 16-bit
    // frame.
    const std::vector<std::vector<BYTE>> bad = {
        {},
        {'R', 'I', 'F', 'F'},
        truncated,
        notWave,
        RiffWave({{"data", data}}), // no format
        RiffWave({{"fmt ", fmt}}),  // no data
        RiffWave({{"fmt ", std::vector<BYTE>(fmt.begin(), fmt.begin() + 14)}, {"data", data}}),
        RiffWave({{"fmt ", testing_support::FormatBody(2, 1, 22050, 16)}, {"data", data}}),
        RiffWave({{"fmt ", testing_support::FormatBody(1, 1, 22050, 24)}, {"data", data}}),
        RiffWave({{"fmt ", testing_support::FormatBody(1, 3, 22050, 16)}, {"data", data}}),
        RiffWave({{"fmt ", testing_support::FormatBody(1, 1, 99, 16)}, {"data", data}}),
        RiffWave({{"fmt ", testing_support::FormatBody(1, 1, 400000, 16)}, {"data", data}}),
        RiffWave({{"fmt ", fmt}, {"data", {}}}),  // no samples
        RiffWave({{"fmt ", fmt}, {"data", {7}}}), // half a sample
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string name = "sfx\\bad" + std::to_string(i) + ".wav";
        Put(name, bad[i]);
        CSound sound(name);
        sound.Load();
        EXPECT_FALSE(sound.loaded) << i;
        // An effect that is not loaded is loaded by Play, so this tries the bad file a second time
        // and must still give no channel.
        EXPECT_EQ(sound.Play(0, 0, 0, 1, 0), nullptr) << i;
        EXPECT_EQ(sound.IsPlaying(), nullptr);
    }
    CSound missing("sfx\\missing.wav");
    EXPECT_EQ(missing.Play(0, 0, 0, 1, 0), nullptr);
    // A data size past the end of the file is cut to what is there.
    std::vector<BYTE> longData = MakeWave(1, 22050, 16, Pcm16({5, 6, 7, 8}));
    // Offset 40 holds the size of the data chunk in this 44-byte header.
    PutLE32(&longData[40], 1000000);
    Put("sfx\\cut.wav", longData);
    CSound cut("sfx\\cut.wav");
    ASSERT_NE(cut.Play(0, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(cut.copies[0]->Size(), 8u);
}

TEST_F(SoundTest, VolumeCurves) {
    struct Case {
        int value, range, result;
    };
    // Slider position for an attenuation.
    const Case sqrtCases[] = {
        {0, 100, 100},      {-100, 100, 0},   {-25, 100, 50},
        {-700, 5000, 3130}, {-5000, 5000, 0}, {-1250, 5000, 2500},
    };
    // The expected values follow range - sqrt(-value * range) with the root cut to an integer: for
    // -700 and 5000 the root of 3500000 is 1870, which gives 3130.
    for (const Case& c : sqrtCases)
        EXPECT_EQ(AttenuateSqrt(c.value, c.range), c.result) << c.value << "/" << c.range;
    // Attenuation for a slider position.
    const Case squareCases[] = {
        {100, 100, 0},      {0, 100, -100},      {50, 100, -25},
        {3130, 5000, -699}, {2500, 5000, -1250}, {5000, 5000, 0},
    };
    // The way back is -(range - value)^2 / range. For 3130 the difference is 1870, and 3496900 /
    // 5000 is cut to 699, which is why -700 comes back as -699.
    for (const Case& c : squareCases)
        EXPECT_EQ(AttenuateSquare(c.value, c.range), c.result) << c.value << "/" << c.range;
    // Inverse to each other up to the truncation.
    for (int v = -5000; v <= 0; v += 37)
        EXPECT_NEAR(AttenuateSquare(AttenuateSqrt(v, 5000), 5000), v, 5) << v;
}

TEST_F(SoundTest, NoDeviceKeepsEveryCallHarmless) {
    platform::SetAudioBackendFactory(nullptr);
    std::string shown;
    // The hook takes the place of the message box, so the test can read the text and no window
    // waits for a click. The earlier hook is put back right after the call.
    auto old = platform::SetMessageBoxHook([&shown](const char* text, const char*, UINT) {
        shown = text;
        return IDOK;
    });
    EXPECT_EQ(StartSoundSystem(nullptr), DSERR_NODRIVER);
    platform::SetMessageBoxHook(old);
    EXPECT_EQ(shown, "Error Initializing Sound: \n No sound driver is available for use. ");
    EXPECT_EQ(SoundDevice(), nullptr);
    EXPECT_EQ(SoundChannelCount(), 0);

    CSound sound("sfx\\long.wav");
    sound.Load();
    EXPECT_FALSE(sound.loaded);
    EXPECT_EQ(sound.Play(0, 0, 1, 255, 0), nullptr);
    EXPECT_EQ(sound.IsPlaying(), nullptr);
    EXPECT_EQ(AllocSoundChannel(255), nullptr);
    EXPECT_EQ(GetSoundChannel(0), nullptr);
    StopAllSoundChannels();
    sound.Unload();
    // TearDown calls ShutdownSound once more, so it has to accept repeated calls with nothing
    // started.
    ShutdownSound();
}

TEST_F(SoundTest, EndedSoundsFreeTheirChannel) {
    Start();
    Put("sfx\\short.wav", MakeWave(1, 22050, 16, Tone16(50, 300)));
    CSound sound("sfx\\short.wav");
    CSoundChannel* ch = sound.Play(0, 0, 0, 200, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(sound.IsPlaying(), ch);
    backend->Render(60);
    EXPECT_EQ(sound.IsPlaying(), nullptr);
    // The record still names it but counts as free: the next request of any effect takes it.
    EXPECT_EQ(ch->sound, &sound);
    CSound other("sfx\\long.wav");
    // Priority 1 against the 200 of the ended sound: the old priority no longer counts once the
    // copy has stopped.
    EXPECT_EQ(other.Play(0, 0, 1, 1, 0), ch);
    EXPECT_EQ(ch->sound, &other);
    // The ended copy plays from its start again, on the next channel.
    EXPECT_EQ(sound.Play(0, 0, 0, 0, 0), GetSoundChannel(1));
    const auto out = backend->Render(1);
    // The sum shows both at once: the ended copy has started over, and the other effect has kept
    // its channel.
    EXPECT_EQ(out[0], 300 + 1000);
}

TEST_F(SoundTest, StoppingAllChannelsKeepsTheEffects) {
    Start();
    CSound a("sfx\\long.wav");
    CSound b("sfx\\other.wav");
    a.Play(0, 0, 1, 10, 0);
    b.Play(0, 0, 1, 10, 0);
    backend->Render(100);
    StopAllSoundChannels();
    EXPECT_EQ(a.IsPlaying(), nullptr);
    EXPECT_EQ(b.IsPlaying(), nullptr);
    EXPECT_TRUE(a.loaded);
    for (int i = 0; i < SoundChannelCount(); ++i)
        EXPECT_EQ(GetSoundChannel(i)->buffer, nullptr);
    auto out = backend->Render(10);
    EXPECT_EQ(out[0], 0);
    // Rewound: a plays from its start.
    ASSERT_NE(a.Play(0, 0, 0, 10, 0), nullptr);
    out = backend->Render(10);
    EXPECT_EQ(out[0], 1000);
}

TEST_F(SoundTest, StartingAgainReloadsTheEffects) {
    Start();
    CSound a("sfx\\long.wav");
    ASSERT_NE(a.Play(0, 0, 1, 10, 0), nullptr);
    platform::NullAudioOptions options;
    options.outputRate = 44100;
    platform::UseNullAudio(options);
    // Starts anew without a ShutdownSound before it. The CSound survives but its copies from the
    // old device do not, so the next Play has to load them again, now 8 to match the new channel
    // count.
    ASSERT_EQ(InitSound(nullptr, 8, nullptr), DS_OK);
    EXPECT_FALSE(a.loaded);
    EXPECT_EQ(a.IsPlaying(), nullptr);
    ASSERT_NE(a.Play(0, 0, 1, 10, 0), nullptr);
    EXPECT_EQ(a.copies.size(), 8u);
    // backend was set by Start and still names the first null backend, so the current one is asked
    // for here.
    const auto out = platform::CurrentNullAudio()->Render(4);
    EXPECT_EQ(out[0], 1000);
}

int g_pumps = 0;

TEST_F(SoundTest, LongLoadsCallThePumpBetweenPieces) {
    Start();
    // 200000 bytes: four pieces of at most 65536.
    Put("sfx\\big.wav", MakeWave(1, 22050, 16, Tone16(100000, 77)));
    g_pumps = 0;
    SetSoundLoadPump([] { ++g_pumps; });
    CSound big("sfx\\big.wav");
    big.Load();
    EXPECT_TRUE(big.loaded);
    // 200000 is 3 * 65536 + 3392, and the pump runs once for the last, short piece too.
    EXPECT_EQ(g_pumps, 4);
}

TEST_F(SoundTest, ShutdownDuringALoadLeavesTheEffectUnloaded) {
    Start();
    Put("sfx\\big.wav", MakeWave(1, 22050, 16, Tone16(100000, 77)));
    // The device disappears between two pieces of the file. Load has to notice this when the pump
    // returns, or it would go on to make copies on a device that is gone.
    SetSoundLoadPump([] { ShutdownSound(); });
    CSound big("sfx\\big.wav");
    big.Load();
    EXPECT_FALSE(big.loaded);
    EXPECT_TRUE(big.copies.empty());
}

} // namespace
