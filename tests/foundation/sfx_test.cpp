#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "foundation/sound/wave.h"
#include "platform/audio_null.h"
#include "tests/support/tempdir.h"
#include "tests/support/wave.h"

namespace {

const char* const kVoiceSets[8] = {"mf_hero", "mf_merc", "m_mage", "m_peasant",
                                   "ff_hero", "ff_merc", "f_mage", "f_peasant"};

CVoiceSet* VoiceSet(int i) {
    CVoiceSet* sets[8] = {&HeroVoices[0], &MercenaryVoices[0], &MageVoices[0], &PeasantVoices[0],
                          &HeroVoices[1], &MercenaryVoices[1], &MageVoices[1], &PeasantVoices[1]};
    return sets[i];
}

class SfxTest : public testing::Test {
protected:
    void Start(const std::string& root) {
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(root.c_str()));
        platform::UseNullAudio();
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
        backend = platform::CurrentNullAudio();
    }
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
        CRegistry reg;
        reg.ImportText(source.c_str(), (dir / "sfx/sfx.reg").c_str());
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
    platform::CNullAudioBackend* backend = nullptr;
};

TEST_F(SfxTest, MissingKeysLeaveHoles) {
    Start(dir.Path());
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
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
    dir.Write("sfx/sfx.reg", std::string("not a registry file at all"));
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
    WriteCatalogue("[Global]\nSfxCount=many\n");
    EXPECT_THROW(LoadSfxCatalogue(), CRegException);
}

// The built sample data set.
class BuiltSoundsTest : public SfxTest {
protected:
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
    DWORD now = player.NextTick() - 100;
    for (int step = 0; step < 150; ++step) {
        backend->Render(2205);
        now += 100;
        player.Tick(now);
        if (seen.empty() || seen.back() != player.GetCurrentTrack())
            seen.push_back(player.GetCurrentTrack());
    }
    EXPECT_EQ(player.GetState(), 1);
    EXPECT_EQ(seen, (std::vector<int>{4, 5, 6, 7}));
}

} // namespace
