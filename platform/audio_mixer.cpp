#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform {

namespace {

// A mixed sample, clamped, to the nearest whole number (ties to even, as lrintf in the default
// rounding mode), without a call into the maths library per sample.
inline std::int16_t ToSample(float s) {
    s = std::clamp(s, -32768.0f, 32767.0f);
#if defined(__x86_64__) || defined(__SSE__)
    return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(s)));
#else
    return static_cast<std::int16_t>(std::lrintf(s));
#endif
}

template <int Bits>
float SampleAt(const BYTE* p) {
    if constexpr (Bits == 8) {
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    } else {
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    }
}

// Adds frames of one voice into the accumulator; returns false when the voice ended.
template <int Bits, int Channels>
bool MixVoice(AudioVoice& v, float* acc, DWORD frames, DWORD outputRate) {
    constexpr int kFrameBytes = Bits / 8 * Channels;
    constexpr int kSampleBytes = Bits / 8;
    const AudioData& d = *v.data;
    const BYTE* bytes = d.bytes.data();
    const DWORD total = d.frames;
    const std::uint64_t end = static_cast<std::uint64_t>(total) << 32;
    const std::uint64_t step = (static_cast<std::uint64_t>(v.Rate()) << 32) / outputRate;
    const float gl = v.gainLeft;
    const float gr = v.gainRight;
    constexpr float kFraction = 1.0f / 4294967296.0f;

    std::uint64_t pos = v.position;
    for (DWORD i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!v.looping) {
                v.playing = false;
                v.position = 0;
                return false;
            }
            pos %= end;
        }
        const DWORD index = static_cast<DWORD>(pos >> 32);
        DWORD next = index + 1;
        if (next >= total)
            next = v.looping ? 0 : index;
        const float t = static_cast<float>(pos & 0xFFFFFFFFu) * kFraction;
        const BYTE* a = bytes + static_cast<size_t>(index) * kFrameBytes;
        const BYTE* b = bytes + static_cast<size_t>(next) * kFrameBytes;
        if constexpr (Channels == 1) {
            const float s0 = SampleAt<Bits>(a);
            const float s = s0 + (SampleAt<Bits>(b) - s0) * t;
            acc[2 * i] += s * gl;
            acc[2 * i + 1] += s * gr;
        } else {
            const float l0 = SampleAt<Bits>(a);
            const float r0 = SampleAt<Bits>(a + kSampleBytes);
            const float l = l0 + (SampleAt<Bits>(b) - l0) * t;
            const float r = r0 + (SampleAt<Bits>(b + kSampleBytes) - r0) * t;
            acc[2 * i] += l * gl;
            acc[2 * i + 1] += r * gr;
        }
        pos += step;
    }
    if (pos >= end && !v.looping) {
        v.playing = false;
        v.position = 0;
        return false;
    }
    v.position = pos;
    return true;
}

bool MixAny(AudioVoice& v, float* acc, DWORD frames, DWORD outputRate) {
    const WAVEFORMATEX& f = v.data->format;
    if (f.wBitsPerSample == 8)
        return f.nChannels == 1 ? MixVoice<8, 1>(v, acc, frames, outputRate)
                                : MixVoice<8, 2>(v, acc, frames, outputRate);
    return f.nChannels == 1 ? MixVoice<16, 1>(v, acc, frames, outputRate)
                            : MixVoice<16, 2>(v, acc, frames, outputRate);
}

} // namespace

float AttenuationToGain(LONG hundredthsOfDecibel) {
    if (hundredthsOfDecibel <= -10000)
        return 0.0f;
    if (hundredthsOfDecibel >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDecibel / 2000.0));
}

void AudioVoice::UpdateGains() {
    gainLeft = AttenuationToGain(volume + std::min<LONG>(0, -pan));
    gainRight = AttenuationToGain(volume + std::min<LONG>(0, pan));
}

CAudioMixer::CAudioMixer(DWORD outputRate) : m_rate(outputRate ? outputRate : 22050) {
    m_active.reserve(64);
}

void CAudioMixer::Activate(const std::shared_ptr<AudioVoice>& voice) {
    if (voice->active)
        return;
    voice->active = true;
    m_active.push_back(voice);
    if (m_active.size() == 1)
        m_voiceStarted.notify_all();
}

bool CAudioMixer::WaitForVoice() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_voiceStarted.wait(lock, [this] { return m_released || !m_active.empty(); });
    return !m_released;
}

void CAudioMixer::Release() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
    }
    m_voiceStarted.notify_all();
}

void CAudioMixer::Deactivate(AudioVoice* voice) {
    if (!voice->active)
        return;
    voice->active = false;
    for (size_t i = 0; i < m_active.size(); ++i) {
        if (m_active[i].get() == voice) {
            m_active[i] = std::move(m_active.back());
            m_active.pop_back();
            return;
        }
    }
}

void CAudioMixer::Mix(std::int16_t* out, DWORD frames) {
    while (frames > 0) {
        const DWORD n = std::min(frames, kChunkFrames);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            MixChunk(out, n);
        }
        out += 2 * n;
        frames -= n;
    }
}

void CAudioMixer::MixChunk(std::int16_t* out, DWORD frames) {
    float* acc = m_accum.data();
    std::fill(acc, acc + 2 * frames, 0.0f);
    for (size_t i = 0; i < m_active.size();) {
        AudioVoice& v = *m_active[i];
        if (v.playing && v.data && v.data->frames > 0 && MixAny(v, acc, frames, m_rate)) {
            ++i;
            continue;
        }
        // Ended (or stopped without leaving the list): the game thread still owns the voice.
        v.active = false;
        m_active[i] = std::move(m_active.back());
        m_active.pop_back();
    }
    for (DWORD i = 0; i < 2 * frames; ++i)
        out[i] = ToSample(acc[i]);
}

} // namespace platform
