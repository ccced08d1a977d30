/*
 * Checks the effect catalogue, the voice sets, the music tracks and the mixer, using a null audio
 * backend whose output the tests render on request. SfxTest points the file system at a temporary
 * folder, starts 16 channels and compiles small catalogues from text; BuiltSoundsTest reuses that
 * start with the game's folder and archives. Catalogue, voice sets, file system and sound system
 * are global, so the fixture undoes them after a test. The last test runs the same voices through
 * CAudioMixer and a plain reference mixer and demands equal samples, positions and playing flags.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "foundation/sound/wave.h"
#include "platform/audio_mixer.h"
#include "platform/audio_null.h"
#include "tests/support/tempdir.h"
#include "tests/support/wave.h"

namespace {

const char* const kVoiceSets[8] = {"mf_hero", "mf_merc", "m_mage", "m_peasant",
                                   "ff_hero", "ff_merc", "f_mage", "f_peasant"};

// Takes 0 to 7 and does not check it. The order must match kVoiceSets, since the tests use one
// index for both: 5 gives &MercenaryVoices[1] here and the folder ff_merc there.
CVoiceSet* VoiceSet(int i) {
    CVoiceSet* sets[8] = {&HeroVoices[0], &MercenaryVoices[0], &MageVoices[0], &PeasantVoices[0],
                          &HeroVoices[1], &MercenaryVoices[1], &MageVoices[1], &PeasantVoices[1]};
    return sets[i];
}

class SfxTest : public testing::Test {
protected:
    // The order matters: the null backend has to be chosen before InitSound creates the device,
    // and it can be fetched only after that. The file system replaced here is kept for TearDown.
    void Start(const std::string& root) {
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(root.c_str()));
        platform::UseNullAudio();
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        backend = platform::CurrentNullAudio();
    }
    // Effects are freed while the sound system is still up, and the file system goes back last.
    // saved stays null in a test that never called Start, and then there is nothing to put back.
    void TearDown() override {
        FreeSfxCatalogue();
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        if (saved)
            ReplaceFileSystem(std::move(saved));
    }
    // A catalogue in text form, compiled into sfx\sfx.reg on disk.
    void WriteCatalogue(const std::string& text) {
        dir.MakeDir("sfx");
        const std::string source = dir.Write("sfx.reg.txt", text);
        // The text file is only the source and lies outside sfx; ImportText writes the registry
        // that LoadSfxCatalogue reads.
        CRegistry reg;
        reg.ImportText(source.c_str(), (dir / "sfx/sfx.reg").c_str());
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
    platform::CNullAudioBackend* backend = nullptr;
};

TEST_F(SfxTest, MissingKeysLeaveHoles) {
    Start(dir.Path());
    // Sfx2 is missing inside the count, Sfx3 names a file that is never written, and Sfx4 lies
    // past SfxCount. The size is 4 because effect numbers index the vector directly and entry 0
    // stays empty.
    WriteCatalogue("[Global]\nSfxCount=3\n\n[Sfx]\nSfx1=one\nSfx3=three\nSfx4=four\n");
    dir.Write("sfx/one.wav",
              testing_support::MakeWave(1, 22050, 16, testing_support::Pcm16({5, 5})));
    LoadSfxCatalogue();
    ASSERT_EQ(SfxCatalogue.size(), 4u);
    EXPECT_EQ(GetSfx(0), nullptr);
    ASSERT_NE(GetSfx(1), nullptr);
    EXPECT_EQ(GetSfx(1)->name, "sfx\\one.wav");
    EXPECT_EQ(GetSfx(2), nullptr);
    ASSERT_NE(GetSfx(3), nullptr);
    EXPECT_EQ(GetSfx(3)->name, "sfx\\three.wav");
    EXPECT_EQ(GetSfx(4), nullptr); // beyond SfxCount
    EXPECT_EQ(GetSfx(-1), nullptr);
    // Effects load on their first play; a missing file stays silent.
    EXPECT_FALSE(GetSfx(1)->loaded);
    EXPECT_NE(GetSfx(1)->Play(0, 0, 0, 220, 0), nullptr);
    EXPECT_EQ(GetSfx(3)->Play(0, 0, 0, 220, 0), nullptr);
    // The voice sets exist even where their folders don't.
    EXPECT_EQ(HeroVoices[0].Get(CVoiceSet::Idle)->name, "sfx\\mf_hero\\idle.wav");
    EXPECT_EQ(PeasantVoices[1].Get(CVoiceSet::Select2)->name, "sfx\\f_peasant\\select2.wav");
    EXPECT_EQ(MageVoices[0].Get(CVoiceSet::Command3)->name, "sfx\\m_mage\\command3.wav");
    EXPECT_EQ(MercenaryVoices[1].Get(CVoiceSet::Die)->name, "sfx\\ff_merc\\die.wav");
    EXPECT_EQ(HeroVoices[0].Get(CVoiceSet::Idle)->Play(0, 0, 0, 100, 0), nullptr);
    EXPECT_EQ(HeroVoices[0].Get(CVoiceSet::SlotCount), nullptr);
}

TEST_F(SfxTest, CountsOutsideTheRangeGiveNoEffects) {
    Start(dir.Path());
    struct Case {
        const char* count;
        size_t size;
    };
    // The vector needs SfxCount + 1 entries, so 2 gives 3. With 2147483647 that sum would overflow
    // an int. A refused count leaves the vector empty, not partly filled, and the voice sets are
    // made all the same.
    const Case cases[] = {{"-1", 0}, {"0", 0}, {"-2", 0}, {"5000", 0}, {"2147483647", 0}, {"2", 3}};
    for (const Case& c : cases) {
        WriteCatalogue(std::string("[Global]\nSfxCount=") + c.count +
                       "\n\n[Sfx]\nSfx1=a\nSfx2=b\n");
        LoadSfxCatalogue();
        EXPECT_EQ(SfxCatalogue.size(), c.size) << c.count;
        EXPECT_EQ(GetSfx(1) != nullptr, c.size > 0) << c.count;
        EXPECT_NE(HeroVoices[1].Get(CVoiceSet::Select1), nullptr);
    }
}

TEST_F(SfxTest, ReloadingFreesTheOldEffectsFirst) {
    Start(dir.Path());
    WriteCatalogue("[Global]\nSfxCount=1\n\n[Sfx]\nSfx1=loop\n");
    dir.Write("sfx/loop.wav",
              testing_support::MakeWave(1, 22050, 16, testing_support::Pcm16({900, 900, 900})));
    LoadSfxCatalogue();
    CSoundChannel* ch = GetSfx(1)->Play(0, 0, 1, 50, 0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(backend->Render(1)[0], 900);
    LoadSfxCatalogue();
    // The old effect is gone with its channel; the new one has not played yet.
    EXPECT_EQ(ch->buffer, nullptr);
    // ch points to a channel record and not into the effect, so it can still be read after the
    // reload has destroyed the CSound that played on it.
    EXPECT_EQ(ch->sound, nullptr);
    EXPECT_EQ(backend->Render(1)[0], 0);
    ASSERT_NE(GetSfx(1), nullptr);
    EXPECT_FALSE(GetSfx(1)->loaded);
    FreeSfxCatalogue();
    EXPECT_TRUE(SfxCatalogue.empty());
    EXPECT_EQ(HeroVoices[0].Get(CVoiceSet::Select1), nullptr);
}

TEST_F(SfxTest, ABadCatalogueRaises) {
    Start(dir.Path());
    // First there is no sfx.reg at all, then one whose bytes are no registry, and last a
    // well-formed one whose SfxCount is a word. Each has to raise and not pass for an empty
    // catalogue.
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
    dir.Write("sfx/sfx.reg", std::string("not a registry file at all"));
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
    WriteCatalogue("[Global]\nSfxCount=many\n");
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
}

// The mixer as it mixed one frame at a time, kept to check that the mixer's runs add the same
// sums: each frame's position checked against the end, each voice added however quiet.
namespace frame_by_frame {

template <int Bits>
float SampleAt(const BYTE* p) {
    // Brings both widths to the 16-bit range. 8-bit wave samples are unsigned with silence at 128,
    // so 0 becomes -32768 and 255 becomes 32512. 16-bit ones are put together low byte first,
    // which needs no alignment.
    if constexpr (Bits == 8)
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    else
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
}

// Adds up to the given number of frames of one voice to acc, left and right in turn, and returns
// whether the voice goes on. A voice that ends is marked stopped and rewound, and what it added
// before its end stays in acc.
template <int Bits, int Channels>
bool MixVoice(platform::AudioVoice& v, float* acc, DWORD frames, DWORD outputRate) {
    constexpr int kFrameBytes = Bits / 8 * Channels;
    constexpr int kSampleBytes = Bits / 8;
    const BYTE* bytes = v.data->bytes.data();
    const DWORD total = v.data->frames;
    const std::uint64_t end = static_cast<std::uint64_t>(total) << 32;
    // Positions are 32.32 fixed point, the frame index in the high half and the fraction in the
    // low half. A sound at 11025 Hz on a 44100 Hz output has a step of 0x40000000, a quarter of a
    // frame.
    const std::uint64_t step = (static_cast<std::uint64_t>(v.Rate()) << 32) / outputRate;
    std::uint64_t pos = v.position;
    for (DWORD i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!v.looping) {
                v.playing = false;
                v.position = 0;
                return false;
            }
            // The remainder keeps the overshoot, fraction included, and lands inside the sound
            // even if one step spans it more than once.
            pos %= end;
        }
        const DWORD index = static_cast<DWORD>(pos >> 32);
        // The neighbour to blend towards. After the last frame a looping voice blends into frame 0
        // and an ending one repeats its last frame, so b stays inside the data either way.
        DWORD next = index + 1;
        if (next >= total)
            next = v.looping ? 0 : index;
        const float t = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        const BYTE* a = bytes + static_cast<size_t>(index) * kFrameBytes;
        const BYTE* b = bytes + static_cast<size_t>(next) * kFrameBytes;
        if constexpr (Channels == 1) {
            const float s0 = SampleAt<Bits>(a);
            const float s = s0 + (SampleAt<Bits>(b) - s0) * t;
            acc[2 * i] += s * v.gainLeft;
            acc[2 * i + 1] += s * v.gainRight;
        } else {
            const float l0 = SampleAt<Bits>(a);
            const float r0 = SampleAt<Bits>(a + kSampleBytes);
            acc[2 * i] += (l0 + (SampleAt<Bits>(b) - l0) * t) * v.gainLeft;
            acc[2 * i + 1] += (r0 + (SampleAt<Bits>(b + kSampleBytes) - r0) * t) * v.gainRight;
        }
        pos += step;
    }
    // Ends the voice in the call that plays its last frame, not in the next one. A looping voice
    // may be stored with a position at or past the end; the check in the loop wraps it next time.
    if (pos >= end && !v.looping) {
        v.playing = false;
        v.position = 0;
        return false;
    }
    v.position = pos;
    return true;
}

// Ended voices are taken out of active, so the caller's list shrinks. The order of the list
// counts, because float sums depend on the order of adding and the outputs are compared exactly.
void Mix(std::vector<std::shared_ptr<platform::AudioVoice>>& active, std::int16_t* out,
         DWORD frames, DWORD rate) {
    float acc[2 * platform::CAudioMixer::kChunkFrames];
    while (frames > 0) {
        const DWORD n = std::min(frames, platform::CAudioMixer::kChunkFrames);
        std::fill(acc, acc + 2 * n, 0.0f);
        for (size_t i = 0; i < active.size();) {
            platform::AudioVoice& v = *active[i];
            const WAVEFORMATEX& f = v.data->format;
            // playing is tested first, so a stopped voice is dropped unmixed. Anything but 8 bits
            // counts as 16 here, and anything but one channel as two.
            const bool on =
                v.playing &&
                (f.wBitsPerSample == 8 ? (f.nChannels == 1 ? MixVoice<8, 1>(v, acc, n, rate)
                                                           : MixVoice<8, 2>(v, acc, n, rate))
                                       : (f.nChannels == 1 ? MixVoice<16, 1>(v, acc, n, rate)
                                                           : MixVoice<16, 2>(v, acc, n, rate)));
            if (on) {
                ++i;
                continue;
            }
            // Fills the gap with the last voice and leaves i alone, so the voice moved here is
            // mixed next and none is skipped.
            active[i] = std::move(active.back());
            active.pop_back();
        }
        // Only the finished sum is clamped, so loud voices can cancel out first: 30000 + 10000 -
        // 15000 gives 25000, where clamping on the way would give 17767.
        for (DWORD i = 0; i < 2 * n; ++i)
            out[i] =
                static_cast<std::int16_t>(std::lrintf(std::clamp(acc[i], -32768.0f, 32767.0f)));
        out += 2 * n;
        frames -= n;
    }
}

} // namespace frame_by_frame

// The built sample data set.
class BuiltSoundsTest : public SfxTest {
protected:
    // Start comes first because it replaces the file system; the archives are mounted after that.
    void SetUp() override {
        Start(testing_support::GameDir());
        MountArchive("sfx.res");
        MountArchive("music.res");
    }
};

TEST_F(BuiltSoundsTest, EveryEffectTheGameUsesLoads) {
    LoadSfxCatalogue();
    std::vector<int> used = {1, 2, 4, 7, 14, 15, 16, 50, 60, 61, 62, 70, 90, 100};
    for (int kind = 1; kind <= 60; ++kind)
        used.push_back(500 + kind);
    for (int n : used) {
        CSound* s = GetSfx(n);
        ASSERT_NE(s, nullptr) << n;
        s->Load();
        EXPECT_TRUE(s->loaded) << n << " " << s->name;
        EXPECT_EQ(s->copies.size(), 16u);
    }
    // The loops loop, the click is short.
    EXPECT_NE(GetSfx(50)->Play(-700, 0, 1, 100, 0), nullptr);
    EXPECT_NE(GetSfx(90)->Play(-700, 0, 1, 100, 0), nullptr);
    // Four seconds of output at 22050 Hz. Effect 50 must still be playing after them, while effect
    // 1 below must be over within a fifth of a second, 4410 frames.
    backend->Render(22050 * 4);
    EXPECT_NE(GetSfx(50)->IsPlaying(), nullptr);
    EXPECT_NE(GetSfx(1)->Play(0, 0, 0, 220, 0), nullptr);
    backend->Render(22050 / 5);
    EXPECT_EQ(GetSfx(1)->IsPlaying(), nullptr);
}

TEST_F(BuiltSoundsTest, EveryVoiceSetHasItsElevenSounds) {
    LoadSfxCatalogue();
    for (int v = 0; v < 8; ++v) {
        for (int slot = 0; slot < CVoiceSet::SlotCount; ++slot) {
            CSound* s = VoiceSet(v)->Get(slot);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->name.rfind(std::string("sfx\\") + kVoiceSets[v] + "\\", 0), 0u) << s->name;
            s->Load();
            EXPECT_TRUE(s->loaded) << s->name;
        }
    }
    // The sound dialog's speech test: the male mercenary's second selection sound.
    EXPECT_NE(MercenaryVoices[0].Get(CVoiceSet::Select2)->Play(-700, 0, 0, 220, 0), nullptr);
}

TEST_F(BuiltSoundsTest, EveryPlaylistTrackStreams) {
    const char* tracks[] = {"menu",    "shop",   "inn", "schoolm", "schoolw", "Town", "map",
                            "inn_ssi", "chrgen", "B00", "B01",     "B02",     "B03",  "B04",
                            "B05",     "B06",    "B07", "B08",     "B09",     "B10",  "B11"};
    int shortTracks = 0;
    for (const char* t : tracks) {
        const std::string name = std::string("music\\") + t + ".wav";
        CResFile file;
        ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << name;
        WaveInfo wave;
        ASSERT_TRUE(ReadWaveHeader(file, &wave)) << name;
        EXPECT_EQ(wave.format, PrimarySoundFormat()) << name;
        // 44 bytes are 12 for the RIFF head, 24 for a plain format chunk and 8 for the head of the
        // data chunk, so no other chunk comes before the samples.
        EXPECT_EQ(wave.dataOffset, 44u) << name;
        EXPECT_GT(wave.dataSize, 0u);
        if (wave.dataSize < CMusicPlayer::kBufferSize / 2)
            ++shortTracks;
    }
    EXPECT_GE(shortTracks, 1);
    // The battle playlist runs through its short track and on.
    std::vector<std::string> battle;
    for (int i = 0; i < 12; ++i)
        battle.push_back("music\\B" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".wav");
    CMusicPlayer player(CMusicPlayer::kBufferSize);
    player.SetOrder(0);
    player.SetPlaylist(battle);
    player.PlayTrack(4);
    player.Resume();
    std::vector<int> seen;
    // Starts one step early, so the first Tick in the loop falls exactly on NextTick().
    DWORD now = player.NextTick() - 100;
    for (int step = 0; step < 150; ++step) {
        // 2205 frames are 100 ms at 22050 Hz, in step with now, so the player's clock and the
        // sound played agree. The 150 steps make 15 seconds.
        backend->Render(2205);
        now += 100;
        player.Tick(now);
        // Notes a track only when it changes, so 4, 5, 6, 7 at the end means that none was skipped
        // or returned to.
        if (seen.empty() || seen.back() != player.GetCurrentTrack())
            seen.push_back(player.GetCurrentTrack());
    }
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(seen, (std::vector<int>{4, 5, 6, 7}));
}

// The school's sounds and its music, at volumes and pans from full to silent, at their own rate
// and others, looping or ending, several at once: the mixer's output is the same, sample for
// sample, as mixing them one frame at a time gives.
TEST_F(BuiltSoundsTest, TheMixerAddsRealSoundsAsFrameByFrameMixingDoes) {
    // Reads all the sample data into memory. The checks are EXPECT because a failing ASSERT
    // returns without a value, which this lambda can't do.
    const auto load = [](const std::string& name) {
        auto data = std::make_shared<platform::AudioData>();
        CResFile file;
        EXPECT_TRUE(file.Open(name.c_str(), CFile::modeRead)) << name;
        WaveInfo wave;
        EXPECT_TRUE(ReadWaveHeader(file, &wave)) << name;
        data->format = wave.format;
        data->bytes.resize(wave.dataSize);
        file.Seek(LONG(wave.dataOffset), CFile::begin);
        EXPECT_EQ(file.Read(data->bytes.data(), wave.dataSize), wave.dataSize) << name;
        data->frames = wave.dataSize / wave.format.nBlockAlign;
        return data;
    };
    const std::shared_ptr<platform::AudioData> sounds[] = {
        load("SFX\\Town\\School\\Fight1.wav"), load("SFX\\Town\\School\\Command1.wav"),
        load("SFX\\Town\\School\\Rotate.wav"), load("SFX\\Out.wav"), load("music\\schoolm.wav")};
    const struct Voice {
        int sound;
        LONG volume, pan;
        DWORD frequency; // 0 the sound's own
        bool looping;
        DWORD startFrame;
    } voices[] = {
        {0, 0, 0, 0, true, 0},
        {0, -700, 2500, 0, true, 1000},
        {1, -1200, -10000, 0, false, 0},
        {2, -10000, 0, 0, false, 0},
        {3, -300, 10000, 11025, false, 5},
        {4, -1500, -600, 0, true, 0},
        {4, -10000, 3000, 0, true, 77},
        {1, 0, 0, 44100, false, 0},
        {2, -2000, 900, 30000, true, 0},
        {3, -10000, -10000, 8000, false, 0},
    };
    // Sets of voices played together, by index into the table.
    const std::vector<std::vector<int>> sets = {{0},
                                                {1},
                                                {2},
                                                {3},
                                                {4},
                                                {5},
                                                {6},
                                                {7},
                                                {8},
                                                {9},
                                                {0, 2, 5},
                                                {3, 6, 9},
                                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    // Samples at the ends of the range (the sum clamped), over every case.
    size_t clamped = 0;
    for (const DWORD rate : {44100u, 22050u})
        for (const auto& set : sets) {
            platform::CAudioMixer mixer(rate);
            // The mixer's voices, the reference's in the same order, and the reference's list.
            std::vector<std::shared_ptr<platform::AudioVoice>> mixed, played, reference;
            for (int i : set) {
                const Voice& c = voices[i];
                auto v = std::make_shared<platform::AudioVoice>();
                v->data = sounds[c.sound];
                v->playing = true;
                v->looping = c.looping;
                v->position = std::uint64_t(c.startFrame) << 32;
                v->frequency = c.frequency;
                v->volume = c.volume;
                v->pan = c.pan;
                // Has to follow volume and pan, because the reference mixer reads only the two
                // gains.
                v->UpdateGains();
                // Copied before the first mix, so both voices start alike and then move separately
                // while sharing the sample data. played keeps each copy even after reference has
                // dropped it, so the positions of ended voices can still be compared.
                played.push_back(std::make_shared<platform::AudioVoice>(*v));
                reference.push_back(played.back());
                mixed.push_back(v);
                std::lock_guard<std::mutex> lock(mixer.Lock());
                mixer.Activate(v);
            }
            // Four seconds in the SDL backend's periods and in odd pieces.
            for (const DWORD frames :
                 {2048u, 2048u, 300u, 7u, 1u, 4000u, 2048u, 20000u, 2048u, 2048u, 100000u, 2048u}) {
                // The fill values differ, so a sample that neither mixer writes shows up as a
                // difference.
                std::vector<std::int16_t> got(2 * frames, 1), want(2 * frames, 2);
                mixer.Mix(got.data(), frames);
                frame_by_frame::Mix(reference, want.data(), frames, rate);
                ASSERT_EQ(got, want) << "rate " << rate << ", set " << set.front() << " of "
                                     << set.size() << ", " << frames << " frames";
                clamped += size_t(std::count_if(want.begin(), want.end(), [](std::int16_t v) {
                    return v == 32767 || v == -32768;
                }));
                // A voice must leave the mixer's list in the same call in which it leaves the
                // reference's.
                ASSERT_EQ(mixer.ActiveCount(), reference.size());
                for (size_t i = 0; i < mixed.size(); ++i)
                    EXPECT_TRUE(mixed[i]->position == played[i]->position &&
                                mixed[i]->playing == played[i]->playing)
                        << "voice " << set[i];
            }
        }
    // Without a clamped sample the runs would say nothing about sums beyond the 16-bit range.
    EXPECT_GT(clamped, 0u);
}

} // namespace
