#include "platform/audio_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <memory>

#include "platform/audio.h"

namespace platform {

namespace {

class CSdlAudioBackend : public CAudioBackend {
public:
    ~CSdlAudioBackend() override { Close(); }

    HRESULT Open(DWORD* outputRate) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "Sound: %s\n", SDL_GetError());
            return DSERR_NODRIVER;
        }
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // 46 ms a period: while sounds play the device's thread wakes 21 times a second, and a
        // sound starts at most that much after it is played. While none plays the thread sleeps
        // in the callback (the mixer's WaitForVoice) until one starts.
        want.samples = 2048;
        want.callback = &CSdlAudioBackend::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (m_device == 0) {
            std::fprintf(stderr, "Sound: %s\n", SDL_GetError());
            Close();
            return DSERR_NODRIVER;
        }
        if (outputRate)
            *outputRate = static_cast<DWORD>(have.freq);
        return DS_OK;
    }

    void Start(std::shared_ptr<CAudioMixer> mixer) override {
        m_mixer = std::move(mixer);
        if (m_device)
            SDL_PauseAudioDevice(m_device, 0);
    }

    void Close() override {
        // The callback may sleep waiting for a voice, holding SDL's lock of the device that
        // closing it takes: wake it for good first.
        if (m_mixer)
            m_mixer->Release();
        if (m_device) {
            // Returns once the callback has finished for good.
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
        if (m_initialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_initialised = false;
        }
        m_mixer.reset();
    }

private:
    static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<CSdlAudioBackend*>(userdata);
        const DWORD frames = static_cast<DWORD>(len) / 4;
        if (self->m_mixer) {
            self->m_mixer->WaitForVoice();
            self->m_mixer->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
        } else
            SDL_memset(stream, 0, static_cast<size_t>(len));
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    std::shared_ptr<CAudioMixer> m_mixer;
};

} // namespace

void UseSdlAudio() {
    SetAudioBackendFactory(
        []() -> std::unique_ptr<CAudioBackend> { return std::make_unique<CSdlAudioBackend>(); });
}

} // namespace platform
