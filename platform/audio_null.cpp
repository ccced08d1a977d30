/*
 * Runs the mixer only inside Render, on the caller's thread, so output advances by exactly the
 * frames asked for. Start keeps the mixer and publishes the backend in one global slot, which
 * CurrentNullAudio reads and Close clears.
 */
#include "platform/audio_null.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<CNullAudioBackend*> g_current{nullptr};
}

CNullAudioBackend::CNullAudioBackend(NullAudioOptions options) : m_options(std::move(options)) {}

CNullAudioBackend::~CNullAudioBackend() {
    // Keeps the slot from pointing to a destroyed backend when the owner never called Close.
    Close();
}

HRESULT CNullAudioBackend::Open(DWORD* outputRate) {
    if (!m_options.present)
        return m_options.openError;
    if (outputRate)
        *outputRate = m_options.outputRate;
    return DS_OK;
}

void CNullAudioBackend::Start(std::shared_ptr<CAudioMixer> mixer) {
    m_mixer = std::move(mixer);
    g_current = this;
}

void CNullAudioBackend::Close() {
    CNullAudioBackend* self = this;
    // Clears the slot only if it still holds this backend, so closing an older one leaves a newer
    // one registered.
    g_current.compare_exchange_strong(self, nullptr);
    m_mixer.reset();
}

bool CNullAudioBackend::AcceptsFormat(const WAVEFORMATEX& format) const {
    return !m_options.acceptFormat || m_options.acceptFormat(format);
}

std::vector<std::int16_t> CNullAudioBackend::Render(DWORD frames) {
    std::vector<std::int16_t> out;
    if (!m_mixer)
        return out;
    // Two samples a frame: 256 frames give 512 values.
    out.resize(2 * static_cast<size_t>(frames));
    m_mixer->Mix(out.data(), frames);
    return out;
}

void UseNullAudio(NullAudioOptions options) {
    SetAudioBackendFactory([options]() -> std::unique_ptr<CAudioBackend> {
        return std::make_unique<CNullAudioBackend>(options);
    });
}

CNullAudioBackend* CurrentNullAudio() {
    return g_current;
}

} // namespace platform
