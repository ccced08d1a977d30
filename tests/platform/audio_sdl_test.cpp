// The SDL backend with SDL's dummy driver (no real device is touched).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_sdl.h"

namespace {

TEST(SdlAudio, DummyDriverPlaysThroughTheMixer) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::UseSdlAudio();
    std::unique_ptr<CAudioDevice> device;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device), DS_OK);
    EXPECT_GT(device->OutputRate(), 0u);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);

    // A tenth of a second: the audio thread plays it to its end on its own.
    const WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = 4410;
    desc.lpwfxFormat = &f;
    std::unique_ptr<CAudioBuffer> buffer;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), DS_OK);
    ASSERT_EQ(buffer->Play(0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        buffer->GetStatus(&status);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    device.reset();
    // Buffers outlive their device harmlessly.
    EXPECT_EQ(buffer->Play(0), DS_OK);
    buffer.reset();
    platform::SetAudioBackendFactory(nullptr);
}

TEST(SdlAudio, RefusalMeansNoDriver) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    platform::UseSdlAudio();
    std::unique_ptr<CAudioDevice> device;
    EXPECT_EQ(DirectSoundCreate(nullptr, &device), DSERR_NODRIVER);
    EXPECT_FALSE(device);
    platform::SetAudioBackendFactory(nullptr);
}

} // namespace
