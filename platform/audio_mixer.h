// The software mixer behind the sound device: voices over shared PCM data, resampled to the
// output rate with linear interpolation, each with a gain per side from its volume and pan.
// A voice at silence on both sides only moves on; a chunk in which no voice is heard is zeros.
//
// The backend calls Mix from its own thread; the game thread changes voices through the
// device's buffers. Both sides take the mixer's lock, and neither holds it for longer than one
// short mixing chunk or one copy. While no voice plays a backend's thread may sleep in
// WaitForVoice, which a voice's start (or Release) ends.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/wintypes.h"

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// The PCM wave format record (18 bytes in files).
struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;

    bool operator==(const WAVEFORMATEX&) const = default;
};

namespace platform {

// Sound data shared by a buffer and its duplicates.
struct AudioData {
    WAVEFORMATEX format{};
    std::vector<BYTE> bytes;
    DWORD frames = 0; // whole sample frames in bytes
};

// The playing state of one buffer; every field is guarded by the mixer's lock.
struct AudioVoice {
    std::shared_ptr<AudioData> data;
    bool playing = false;
    bool looping = false;
    bool active = false;        // in the mixer's list
    std::uint64_t position = 0; // in frames, 32.32 fixed point
    DWORD frequency = 0;        // samples per second; 0 is the data's own rate
    LONG volume = 0;
    LONG pan = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;

    // Recomputes the two gains from volume and pan: a pan attenuates the other side by its
    // amount, so -10000 leaves only the left side and 10000 only the right.
    void UpdateGains();
    DWORD Rate() const { return frequency ? frequency : data->format.nSamplesPerSec; }
};

// The amplitude factor of an attenuation; -10000 hundredths of a decibel and less is silence.
float AttenuationToGain(LONG hundredthsOfDecibel);

class CAudioMixer {
public:
    static constexpr DWORD kChunkFrames = 256;

    explicit CAudioMixer(DWORD outputRate);
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    DWORD OutputRate() const { return m_rate; }

    // Mixes frames of interleaved 16-bit stereo output (left, right) and moves every playing
    // voice on. A voice that is not looping stops at its end and goes back to position 0.
    void Mix(std::int16_t* out, DWORD frames);

    // Blocks while no voice plays, until one starts or the mixer is released; false once it is
    // released. A backend's thread calls it before each Mix so as not to wake for silence.
    bool WaitForVoice();
    // Ends every wait for good (the backend closes): WaitForVoice returns at once from then on.
    void Release();

    std::mutex& Lock() { return m_lock; }
    // With the lock held: puts a playing voice into the list (waking WaitForVoice), or takes
    // one out.
    void Activate(const std::shared_ptr<AudioVoice>& voice);
    void Deactivate(AudioVoice* voice);
    size_t ActiveCount() const { return m_active.size(); }

private:
    void MixChunk(std::int16_t* out, DWORD frames);

    std::mutex m_lock;
    std::condition_variable m_voiceStarted;
    bool m_released = false;
    const DWORD m_rate;
    std::vector<std::shared_ptr<AudioVoice>> m_active;
    std::array<float, 2 * kChunkFrames> m_accum{};
};

} // namespace platform
