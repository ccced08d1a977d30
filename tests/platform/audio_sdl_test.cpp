// The SDL backend with SDL's dummy driver (no real device is touched).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

// The times SDL's audio thread of this process went to sleep and woke (its context switches),
// or -1 when there is no such thread.
long AudioThreadSwitches() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) != 0)
            continue;
        std::ifstream status(task.path() / "status");
        long switches = 0;
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::stol(line.substr(line.find(':') + 1));
        return switches;
    }
    return -1;
}

bool PlaysToItsEnd(CAudioBuffer& buffer) {
    if (buffer.Play(0) != DS_OK)
        return false;
    DWORD status = DSBSTATUS_PLAYING;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        buffer.GetStatus(&status);
    }
    return (status & DSBSTATUS_PLAYING) == 0;
}

TEST(SdlAudio, TheThreadSleepsWhileNothingPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::UseSdlAudio();
    std::unique_ptr<CAudioDevice> device;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    const WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_STATIC;
    desc.dwBufferBytes = 2205; // 50 ms
    desc.lpwfxFormat = &f;
    std::unique_ptr<CAudioBuffer> buffer;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), DS_OK);

    // Silence, then a sound, then silence again: the device's period is 46 ms, so a thread
    // that woke for each would switch some 13 times in each rest of 600 ms.
    for (int round = 0; round < 2; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long before = AudioThreadSwitches();
        ASSERT_GE(before, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_LE(AudioThreadSwitches() - before, 2) << "round " << round;
        // A sound played after the rest starts and plays to its end.
        const auto played = std::chrono::steady_clock::now();
        EXPECT_TRUE(PlaysToItsEnd(*buffer)) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - played, std::chrono::seconds(1));
    }
    // Closing wakes the sleeping thread for good.
    device.reset();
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
