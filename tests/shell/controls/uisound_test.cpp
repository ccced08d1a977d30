/*
 * Checks that one slot holds one interface sound at a time. The fixture writes two wave files to a
 * temporary folder, makes that folder the game's file system and starts the sound system on the
 * null audio backend. The test then plays the first sound, loads the second into the same slot and
 * looks at the channel records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/files/filesystem.h"
#include "foundation/sound/sound.h"
#include "platform/audio_null.h"
#include "shell/controls/uisound.h"
#include "tests/support/tempdir.h"
#include "tests/support/wave.h"

namespace {

class UiSoundTest : public testing::Test {
protected:
    void SetUp() override {
        // 22050 samples at 22050 Hz last one second, so the first sound is still playing when its
        // status is read.
        for (const char* name : {"sfx/first.wav", "sfx/second.wav"})
            dir.Write(name, testing_support::MakeWave(
                                1, 22050, 16,
                                testing_support::Pcm16(std::vector<std::int16_t>(22050, 1000))));
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        platform::UseNullAudio({});
        ASSERT_EQ(InitSound(nullptr, 16, nullptr), DS_OK);
    }
    void TearDown() override {
        // Sound shuts down first, while its backend and files are still in place.
        ShutdownSound();
        platform::SetAudioBackendFactory(nullptr);
        ReplaceFileSystem(std::move(saved));
    }
    // Channels whose records name a buffer or a sound.
    static int UsedChannels() {
        int used = 0;
        // Either pointer counts, so a record only half cleared still shows as used.
        for (int i = 0; i < SoundChannelCount(); ++i)
            if (GetSoundChannel(i)->buffer || GetSoundChannel(i)->sound)
                ++used;
        return used;
    }

    testing_support::TempDir dir;
    std::unique_ptr<CFileSystem> saved;
};

TEST_F(UiSoundTest, LoadingStopsThePlayingSoundAndFreesItsChannel) {
    std::unique_ptr<CSound> slot;
    StopUiSound(slot);
    EXPECT_EQ(slot, nullptr);

    CSound* first = LoadUiSound(slot, "sfx\\first.wav");
    ASSERT_EQ(first, slot.get());
    EXPECT_EQ(first->name, "sfx\\first.wav");
    // Loading only names the sound at first; Play still succeeds from this state.
    EXPECT_FALSE(first->loaded);
    CSoundChannel* channel = first->Play(0, 0, 1, 100, 0);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(first->IsPlaying(), channel);
    CAudioBuffer* playing = channel->buffer;
    DWORD status = 0;
    ASSERT_EQ(playing->GetStatus(&status), DS_OK);
    ASSERT_TRUE(status & DSBSTATUS_PLAYING);
    EXPECT_EQ(UsedChannels(), 1);

    // The slot owns the new sound from here, so the test reads the kept channel record and no
    // longer touches first.
    CSound* second = LoadUiSound(slot, "sfx\\second.wav");
    EXPECT_EQ(second, slot.get());
    EXPECT_EQ(second->name, "sfx\\second.wav");
    EXPECT_FALSE(second->loaded);
    // The first sound's channel is free again: nothing names its buffers.
    EXPECT_EQ(channel->buffer, nullptr);
    EXPECT_EQ(UsedChannels(), 0);

    StopUiSound(slot);
    EXPECT_EQ(slot, nullptr);
}

} // namespace
