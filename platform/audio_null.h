// The null sound backend: nothing is heard; the mixer runs only when a test asks for output,
// one step at a time, and the test reads the samples that came out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"

namespace platform {

struct NullAudioOptions {
    // False: opening fails with openError, as on a machine without a sound device.
    bool present = true;
    HRESULT openError = DSERR_NODRIVER;
    DWORD outputRate = 22050;
    // Which primary formats the device takes; empty takes every playable one.
    std::function<bool(const WAVEFORMATEX&)> acceptFormat;
};

class CNullAudioBackend : public CAudioBackend {
public:
    explicit CNullAudioBackend(NullAudioOptions options);
    ~CNullAudioBackend() override;

    HRESULT Open(DWORD* outputRate) override;
    void Start(std::shared_ptr<CAudioMixer> mixer) override;
    void Close() override;
    bool AcceptsFormat(const WAVEFORMATEX& format) const override;

    // Mixes frames of output: interleaved 16-bit stereo, left first. Empty before Start.
    std::vector<std::int16_t> Render(DWORD frames);
    DWORD OutputRate() const { return m_options.outputRate; }

private:
    NullAudioOptions m_options;
    std::shared_ptr<CAudioMixer> m_mixer;
};

// Makes new devices use a null backend with these options.
void UseNullAudio(NullAudioOptions options = {});
// The null backend of the device that is open now, or null.
CNullAudioBackend* CurrentNullAudio();

} // namespace platform
