/*
 * Keeps the device, the primary buffer, the channel table and a list of the living CSound objects
 * in one shared state. CSound::Play loads the effect if needed, picks a silent copy, gets a
 * channel from AllocSoundChannel and notes the copy there. The channel only borrows that copy, so
 * Unload clears the channel records before it releases the copies. A sound that ends by itself
 * leaves its record in place until the channel is allocated again. Shut-down unloads the effects
 * but leaves the objects, which can load again once InitSound has run.
 */
#include "foundation/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/core/loadpump.h"
#include "foundation/files/filesystem.h"
#include "foundation/sound/wave.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/msgbox.h"

namespace {

constexpr WAVEFORMATEX kStereo16 = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
constexpr WAVEFORMATEX kPrimaryFormats[] = {
    kStereo16,
    {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0},
    {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0},
    {WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0},
};

// Never destroyed, so that effects deleted while static objects go away still find it.
struct SoundState {
    std::unique_ptr<CAudioDevice> device;
    std::unique_ptr<CAudioBuffer> primary;
    WAVEFORMATEX primaryFormat = kStereo16;
    void* window = nullptr;
    std::vector<CSoundChannel> channels;
    std::vector<CSound*> effects; // every effect that exists
};

// Built on the first call, so a CSound that is itself a static object can register whatever the
// order in which source files are initialised.
SoundState& State() {
    static SoundState* state = new SoundState;
    return *state;
}

} // namespace

// --- Channels

HRESULT CSoundChannel::Play(int loop) {
    if (!buffer)
        return DSERR_INVALIDCALL;
    return buffer->Play(loop ? DSBPLAY_LOOPING : 0);
}

void CSoundChannel::Stop() {
    if (!buffer)
        return;
    buffer->Stop();
    buffer->SetCurrentPosition(0);
}

LONG CSoundChannel::GetVolume() const {
    LONG volume = 0;
    if (buffer)
        buffer->GetVolume(&volume);
    return volume;
}

// Drops the record without stopping the buffer; for a channel that may still sound, call Stop
// first, while the pointer is there.
void CSoundChannel::Clear() {
    priority = 0;
    buffer = nullptr;
    sound = nullptr;
}

namespace {

// A null buffer and a failed status query both count as not playing.
bool IsBufferPlaying(const CAudioBuffer* buffer) {
    DWORD status = 0;
    return buffer && buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

} // namespace

// Takes the first silent channel whatever its old priority. Otherwise it takes the lowest priority
// strictly below the wanted one, the earliest on a tie: with 5, 3, 3 all playing, a request of 5
// gets the second channel and a request of 3 gets null.
CSoundChannel* AllocSoundChannel(int priority) {
    SoundState& s = State();
    for (CSoundChannel& c : s.channels) {
        if (!IsBufferPlaying(c.buffer)) {
            c.Clear();
            return &c;
        }
    }
    // The same clamp that Play applies to the stored byte, so a request of 300 counts as 255 and
    // can't displace another 255.
    const int wanted = std::clamp(priority, 0, 255);
    CSoundChannel* lowest = nullptr;
    for (CSoundChannel& c : s.channels)
        if (c.priority < wanted && (!lowest || c.priority < lowest->priority))
            lowest = &c;
    if (!lowest)
        return nullptr;
    lowest->Stop();
    lowest->Clear();
    return lowest;
}

void StopAllSoundChannels() {
    for (CSoundChannel& c : State().channels) {
        c.Stop();
        c.Clear();
    }
}

// --- Start and stop

HRESULT InitSound(void* window, int channelCount, const void* device) {
    crt_srand(timeGetTime());
    SoundState& s = State();
    // Runs before the count is checked, so a call with a bad channelCount also ends a running
    // system.
    if (s.device)
        ShutdownSound();
    if (channelCount < 1 || channelCount > 256)
        return DSERR_INVALIDPARAM;
    s.window = window;
    HRESULT hr = DirectSoundCreate(device, &s.device);
    if (hr != DS_OK) {
        s.device.reset();
        return hr;
    }
    hr = s.device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE);
    if (hr != DS_OK) {
        ShutdownSound();
        return hr;
    }
    s.channels.assign(static_cast<size_t>(channelCount), CSoundChannel{});

    DSBUFFERDESC desc;
    desc.dwSize = 20;
    // A primary buffer gets its format from SetFormat below, not from this description.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    hr = s.device->CreateSoundBuffer(desc, &s.primary);
    if (hr != DS_OK) {
        ShutdownSound();
        return hr;
    }
    for (const WAVEFORMATEX& f : kPrimaryFormats) {
        hr = s.primary->SetFormat(&f);
        if (hr == DS_OK) {
            s.primaryFormat = f;
            return DS_OK;
        }
    }
    // No format was taken; hr still holds the error of the last attempt.
    ShutdownSound();
    return hr;
}

// Also cleans up after a start that failed halfway. Channels are stopped while their buffers still
// exist, and the effects release their copies before the device goes.
void ShutdownSound() {
    SoundState& s = State();
    StopAllSoundChannels();
    for (CSound* effect : s.effects)
        effect->Unload();
    s.primary.reset();
    s.device.reset();
    s.channels.clear();
    s.primaryFormat = kStereo16;
}

HRESULT StartSoundSystem(void* window) {
    const HRESULT hr = InitSound(window, 16, nullptr);
    if (hr != DS_OK) {
        char text[512];
        std::snprintf(text, sizeof text, "Error Initializing Sound: \n %s",
                      DirectSoundErrorText(hr));
        MessageBox(window, text, "Tarvel", MB_OK);
    }
    return hr;
}

CAudioDevice* SoundDevice() {
    return State().device.get();
}

const WAVEFORMATEX& PrimarySoundFormat() {
    return State().primaryFormat;
}

int SoundChannelCount() {
    return static_cast<int>(State().channels.size());
}

// The pointer goes into the channel table and is valid only until InitSound or ShutdownSound
// replaces or empties it.
CSoundChannel* GetSoundChannel(int index) {
    SoundState& s = State();
    if (index < 0 || static_cast<size_t>(index) >= s.channels.size())
        return nullptr;
    return &s.channels[static_cast<size_t>(index)];
}

void SetSoundLoadPump(void (*pump)()) {
    SetLoadingPump(pump);
}

// --- Volume curves

int AttenuateSqrt(int volume, int range) {
    if (range <= 0)
        return 0;
    // A volume above 0 counts as 0, which keeps the root real.
    const double v = std::min(volume, 0);
    // With range 100, volume 0 gives 100, -25 gives 100 - 50 = 50 and -100 gives 0; below -range
    // the result is negative.
    return range + static_cast<int>(-range * std::sqrt(-v / range));
}

int AttenuateSquare(int position, int range) {
    if (range <= 0)
        return 0;
    // The inverse curve: with range 100, position 50 gives t = -0.5 and so -25, position 100 gives
    // 0 and position 0 gives -100.
    const double t = static_cast<double>(position - range) / range;
    return static_cast<int>(range * -(t * t));
}

// --- Effects

CSound::CSound() : CSound(std::string()) {}

CSound::CSound(std::string fileName) : name(std::move(fileName)) {
    // The list holds plain addresses, through which ShutdownSound reaches each effect; the
    // destructor takes this one out again.
    State().effects.push_back(this);
}

CSound::~CSound() {
    if (loaded) {
        for (auto& copy : copies)
            if (IsBufferPlaying(copy.get()))
                copy->Stop();
    }
    Unload();
    std::vector<CSound*>& effects = State().effects;
    effects.erase(std::remove(effects.begin(), effects.end(), this), effects.end());
}

// Finds the records by comparing buffer addresses, so it must run while the copies still exist.
void CSound::ForgetChannels() {
    for (CSoundChannel& c : State().channels) {
        if (!c.buffer)
            continue;
        for (const auto& copy : copies) {
            if (c.buffer == copy.get()) {
                c.Clear();
                break;
            }
        }
    }
}

// The name stays, so the next Play can load the file again.
void CSound::Unload() {
    ForgetChannels();
    copies.clear();
    loaded = FALSE;
}

// Builds everything in a local list and hands it over only at the end, so a failure on the way
// leaves copies untouched and the next Play tries again.
void CSound::Load() {
    SoundState& s = State();
    if (!s.device || loaded)
        return;
    CResFile file;
    if (!file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite))
        return;
    WaveInfo wave;
    if (!ReadWaveHeader(file, &wave) || wave.dataSize == 0)
        return;

    DSBUFFERDESC desc;
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                   DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = wave.dataSize;
    desc.lpwfxFormat = &wave.format;
    // One copy per channel, so a single effect can fill the whole table.
    std::vector<std::unique_ptr<CAudioBuffer>> made(s.channels.size());
    if (made.empty())
        return;
    if (s.device->CreateSoundBuffer(desc, &made[0]) != DS_OK) {
        // Second try in hardware memory when a software buffer is refused.
        desc.dwFlags = (desc.dwFlags & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE;
        if (s.device->CreateSoundBuffer(desc, &made[0]) != DS_OK)
            return;
    }

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // A lock of the whole buffer from offset 0 doesn't wrap, so p1 covers all the data and the
    // loop below writes there only.
    if (made[0]->Lock(0, wave.dataSize, &p1, &n1, &p2, &n2, 0) != DS_OK)
        return;
    bool complete = true;
    try {
        file.Seek(static_cast<LONG>(wave.dataOffset), CFile::begin);
        BYTE* target = static_cast<BYTE*>(p1);
        for (DWORD done = 0; done < wave.dataSize;) {
            // 150000 bytes are read as 65536, 65536 and 18928, with the pump run after each piece.
            const UINT piece = std::min(kLoadPiece, wave.dataSize - done);
            if (file.Read(target + done, piece) != piece) {
                complete = false;
                break;
            }
            done += piece;
            PumpLoading();
        }
    } catch (const CFileException&) {
        complete = false;
    }
    // Reached after a failed read too, so the lock is always released before the buffer is
    // dropped.
    made[0]->Unlock(p1, n1, p2, n2);
    // The pump may have run anything, the sound system's shut-down included.
    if (!complete || !s.device || s.channels.size() != made.size() ||
        made[0]->Size() != wave.dataSize)
        return;

    // Duplicates share the sample memory of the first buffer but have their own position, volume,
    // pan and frequency.
    for (size_t i = 1; i < made.size(); ++i)
        if (s.device->DuplicateSoundBuffer(*made[0], &made[i]) != DS_OK)
            return;
    copies = std::move(made);
    loaded = TRUE;
}

// The first play of an effect reads its file inside this call and runs the loading pump meanwhile.
CSoundChannel* CSound::Play(int volume, int pan, int loop, int priority, DWORD frequency) {
    if (!State().device)
        return nullptr;
    if (!loaded)
        Load();
    if (!loaded || copies.empty())
        return nullptr;

    CAudioBuffer* copy = nullptr;
    for (auto& c : copies) {
        if (!IsBufferPlaying(c.get())) {
            copy = c.get();
            break;
        }
    }
    // Checked before a channel is asked for, so a request without a free copy doesn't cut off
    // another sound.
    if (!copy)
        return nullptr;
    CSoundChannel* channel = AllocSoundChannel(priority);
    if (!channel)
        return nullptr;
    channel->buffer = copy;
    channel->sound = this;
    channel->priority = static_cast<BYTE>(std::clamp(priority, 0, 255));

    copy->SetVolume(std::clamp<LONG>(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
    copy->SetPan(std::clamp<LONG>(pan, DSBPAN_LEFT, DSBPAN_RIGHT));
    // Always set, so that a copy played at another rate before goes back to the file's own.
    copy->SetFrequency(frequency == 0 ? DSBFREQUENCY_ORIGINAL
                                      : std::clamp(frequency, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX));
    channel->Play(loop);
    return channel;
}

// With several copies playing, the answer is the first in copy order, not necessarily the latest
// started.
CSoundChannel* CSound::IsPlaying() {
    if (!State().device || !loaded)
        return nullptr;
    for (const auto& copy : copies) {
        if (!IsBufferPlaying(copy.get()))
            continue;
        for (CSoundChannel& c : State().channels)
            if (c.buffer == copy.get())
                return &c;
    }
    return nullptr;
}
