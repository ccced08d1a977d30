// Wave files: a header that is accepted describes data inside the file in a playable format,
// and that data loads into a sound buffer and mixes without leaving it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/sound/wave.h"
#include "platform/audio.h"
#include "platform/audio_null.h"

namespace {

// Reads a wave header from the input, checks what it claims against the real size, then copies the
// samples into a sound buffer and mixes them on a null audio device. The device is created once
// and shared by later inputs; the null output has to be chosen before DirectSoundCreate.
CAudioDevice& Device() {
    static std::unique_ptr<CAudioDevice> device = [] {
        platform::NullAudioOptions options;
        options.outputRate = 44100;
        platform::UseNullAudio(options);
        std::unique_ptr<CAudioDevice> d;
        if (DirectSoundCreate(nullptr, &d) != DS_OK)
            std::abort();
        d->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
        return d;
    }();
    return *device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, size);
    WaveInfo info;
    if (!ReadWaveHeader(file, &info))
        return 0;
    // The offset is tested first so that size - dataOffset can't wrap: with 100 bytes and offset
    // 44, at most 56 bytes of data pass.
    if (!IsPlayablePcm(info.format) || info.dataOffset > size ||
        info.dataSize > size - info.dataOffset || info.dataSize % info.format.nBlockAlign != 0)
        std::abort();
    // Also rules out empty data, which the % info.dataSize below relies on.
    if (info.dataSize < DSBSIZE_MIN)
        return 0;

    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = info.dataSize;
    desc.lpwfxFormat = &info.format;
    std::unique_ptr<CAudioBuffer> buffer;
    if (Device().CreateSoundBuffer(desc, &buffer) != DS_OK)
        std::abort();
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // A lock of the whole buffer from 0 doesn't wrap, so the first region takes all the data.
    if (buffer->Lock(0, info.dataSize, &p1, &n1, &p2, &n2, 0) != DS_OK)
        std::abort();
    std::memcpy(p1, data + info.dataOffset, n1);
    buffer->Unlock(p1, n1, p2, n2);
    // Rate, pan and volume from the first sample bytes.
    const BYTE* s = data + info.dataOffset;
    buffer->SetFrequency(DSBFREQUENCY_MIN + (s[0] * 997u) % (DSBFREQUENCY_MAX - DSBFREQUENCY_MIN));
    // Bytes 0 to 255 give pans from -10000 to 9890 and, below, volumes from 0 down to -9945, all
    // within DirectSound's limits.
    buffer->SetPan(static_cast<LONG>(s[1 % info.dataSize]) * 78 - 10000);
    buffer->SetVolume(-static_cast<LONG>(s[2 % info.dataSize]) * 39);
    buffer->Play((s[3 % info.dataSize] & 1) ? DSBPLAY_LOOPING : 0);
    platform::CurrentNullAudio()->Render(300);
    return 0;
}
