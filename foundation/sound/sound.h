// The sound system: sound effects, interface sounds and speech on a fixed table of channels.
// An effect (CSound) loads its wave file on first use into one buffer and duplicates it once
// per channel, so that it can sound several times at once; a request takes a free copy and a
// channel, and may take the channel of a playing sound of strictly lower priority.
//
// Main thread only. Without a sound device every operation does nothing and the game is silent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/wintypes.h"

class CSound;

// One entry of the channel table. Free when it has no buffer or its buffer no longer plays.
class CSoundChannel {
public:
    BYTE priority = 0;
    CAudioBuffer* buffer = nullptr; // a copy owned by `sound`
    CSound* sound = nullptr;

    // Plays the buffer from its position, looping when loop is non-zero.
    HRESULT Play(int loop);
    // Stops the buffer and rewinds it to 0; the record keeps its fields.
    void Stop();
    // The buffer's volume; 0 without a buffer.
    LONG GetVolume() const;
    void Clear();
};

// Starts sound with channelCount channels: opens the device, sets the primary format (the first
// of 22050 Hz 16-bit stereo, 8-bit stereo, 8-bit mono, 11025 Hz 8-bit mono that the device
// takes) and builds the channel table. Returns DS_OK or the device's error code. Starting again
// shuts the running system down first.
HRESULT InitSound(void* window, int channelCount, const void* device);
// Stops every channel, unloads every effect (they load again on their next play), closes the
// device and frees the channel table.
void ShutdownSound();
// The start-up's call: 16 channels on the default device; a failure is shown as
// "Error Initializing Sound: \n %s" with the error's text and the game goes on silent.
HRESULT StartSoundSystem(void* window);

// The channel a sound of this priority may have, cleared; null when there is none.
CSoundChannel* AllocSoundChannel(int priority);
// Stops, rewinds and clears every channel. The effects keep their buffers.
void StopAllSoundChannels();

// Slider position for an attenuation, and attenuation for a slider position, over 0..range.
int AttenuateSqrt(int volume, int range);
int AttenuateSquare(int position, int range);

// The running device and its primary format; null and 22050 Hz 16-bit stereo when stopped.
CAudioDevice* SoundDevice();
const WAVEFORMATEX& PrimarySoundFormat();
int SoundChannelCount();
CSoundChannel* GetSoundChannel(int index);

// Called between the pieces of a long effect load: the loading pump of foundation/core/loadpump.h,
// which every long load shares (this sets that one hook); null for none.
void SetSoundLoadPump(void (*pump)());

class CSound {
public:
    static constexpr DWORD kLoadPiece = 65536;

    CSound();
    explicit CSound(std::string fileName);
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Reads the wave file and makes the copies; a failure leaves the effect unloaded.
    void Load();
    // Plays a free copy: volume in hundredths of a decibel (held to -10000..0), pan -10000..10000,
    // looping when loop is non-zero, priority 0..255, frequency in hertz or 0 for the file's rate.
    // Returns the channel record, or null when nothing plays.
    CSoundChannel* Play(int volume, int pan, int loop, int priority, DWORD frequency);
    // The channel record of a playing copy, or null.
    CSoundChannel* IsPlaying();
    // Releases the copies; channel records that name one are cleared.
    void Unload();

    std::string name;
    BOOL loaded = FALSE;
    std::vector<std::unique_ptr<CAudioBuffer>> copies;

private:
    void ForgetChannels();
};
