#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

template <int Bits>
float SampleAt(const BYTE* p) {
    if constexpr (Bits == 8) {
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    } else {
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    }
}

// The frames from `pos` on that start before `end`, at `step` a frame: those a voice plays
// before it reaches its end (all of `most` for a voice that does not move).
inline DWORD FramesBefore(std::uint64_t pos, std::uint64_t end, std::uint64_t step, DWORD most) {
    if (step == 0)
        return most;
    const std::uint64_t left = (end - pos + step - 1) / step;
    return left < most ? static_cast<DWORD>(left) : most;
}

#if defined(__SSE2__) || defined(__x86_64__)
// Four 16-bit samples from p, as floats (exactly).
inline __m128 Load4(const BYTE* p) {
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16));
}

// The half-rate run of a 16-bit voice, four output floats at a time: from the data's frame
// `index` on, each frame and then the midpoint to the next, times the gains, added into
// `out`; `pairs` frames of the data (each making two output frames), the frame after the last
// of them within the data. The same products and sums, in the same order, as a frame at a
// time: every lane is one output sample's own operations.
template <int Channels>
void AddHalfRate16(const BYTE* data, DWORD pairs, float gl, float gr, float* out) {
    const __m128 half = _mm_set1_ps(0.5f);
    if constexpr (Channels == 1) {
        const __m128 left = _mm_set1_ps(gl);
        const __m128 right = _mm_set1_ps(gr);
        for (DWORD k = 0; k < pairs; k += 4, data += 8, out += 16) {
            const __m128 s = Load4(data);
            const __m128 m = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(Load4(data + 2), s), half));
            __m128 sl = _mm_mul_ps(s, left);
            __m128 sr = _mm_mul_ps(s, right);
            __m128 ml = _mm_mul_ps(m, left);
            __m128 mr = _mm_mul_ps(m, right);
            // Rows of samples to rows of output frames: s*gl, s*gr, m*gl, m*gr a frame.
            _MM_TRANSPOSE4_PS(sl, sr, ml, mr);
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), sl));
            _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), sr));
            _mm_storeu_ps(out + 8, _mm_add_ps(_mm_loadu_ps(out + 8), ml));
            _mm_storeu_ps(out + 12, _mm_add_ps(_mm_loadu_ps(out + 12), mr));
        }
    } else {
        const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
        for (DWORD k = 0; k < pairs; k += 2, data += 8, out += 8) {
            const __m128 a = Load4(data);
            const __m128 m = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(Load4(data + 4), a), half));
            const __m128 as = _mm_mul_ps(a, gains);
            const __m128 ms = _mm_mul_ps(m, gains);
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_movelh_ps(as, ms)));
            _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_movehl_ps(ms, as)));
        }
    }
}
#endif

// Adds frames of one voice into the accumulator; returns false when the voice ended. The
// frames go in runs up to the data's end, each added as one frame at a time would add it (the
// same operations in the same order, so the same sums); a voice that both gains silence only
// moves on, since what it would add is zero.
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
    const bool silent = gl == 0.0f && gr == 0.0f;
    constexpr float kFraction = 1.0f / 4294967296.0f;
    constexpr std::uint64_t kHalfRate = std::uint64_t(1) << 31;
    // The last frame's successor: the first when looping, else itself.
    const DWORD lastNext = v.looping ? 0 : total - 1;

    std::uint64_t pos = v.position;
    for (DWORD i = 0; i < frames;) {
        if (pos >= end) {
            if (!v.looping) {
                v.playing = false;
                v.position = 0;
                return false;
            }
            pos %= end;
        }
        const DWORD run = FramesBefore(pos, end, step, frames - i);
        if (silent) {
            pos += step * run;
            i += run;
            continue;
        }
        float* a0 = acc + 2 * i;
        // One frame at `pos` into a0[2 * j], a0[2 * j + 1].
        const auto one = [&](DWORD j) {
            const DWORD index = static_cast<DWORD>(pos >> 32);
            const DWORD fraction = static_cast<DWORD>(pos & 0xFFFFFFFFu);
            const BYTE* a = bytes + static_cast<size_t>(index) * kFrameBytes;
            // On a frame of the data (every frame at its own rate, every other at twice it)
            // the interpolation gives the frame itself: s0 + (s1 - s0) * 0 is s0, exactly.
            if (fraction == 0) {
                if constexpr (Channels == 1) {
                    const float s = SampleAt<Bits>(a);
                    a0[2 * j] += s * gl;
                    a0[2 * j + 1] += s * gr;
                } else {
                    a0[2 * j] += SampleAt<Bits>(a) * gl;
                    a0[2 * j + 1] += SampleAt<Bits>(a + kSampleBytes) * gr;
                }
                return;
            }
            const DWORD next = index + 1 < total ? index + 1 : lastNext;
            const float t = static_cast<float>(fraction) * kFraction;
            const BYTE* b = bytes + static_cast<size_t>(next) * kFrameBytes;
            if constexpr (Channels == 1) {
                const float s0 = SampleAt<Bits>(a);
                const float s = s0 + (SampleAt<Bits>(b) - s0) * t;
                a0[2 * j] += s * gl;
                a0[2 * j + 1] += s * gr;
            } else {
                const float l0 = SampleAt<Bits>(a);
                const float r0 = SampleAt<Bits>(a + kSampleBytes);
                const float l = l0 + (SampleAt<Bits>(b) - l0) * t;
                const float r = r0 + (SampleAt<Bits>(b + kSampleBytes) - r0) * t;
                a0[2 * j] += l * gl;
                a0[2 * j + 1] += r * gr;
            }
        };
        for (DWORD j = 0; j < run;) {
            // At half the output's rate (22050 Hz sounds on 44100), two frames at a time from a
            // frame of the data: the frame itself, then the midpoint to the next (t is 0.5
            // exactly, so the same sums as one() gives).
#if defined(__SSE2__) || defined(__x86_64__)
            // Whole groups of data frames (four mono, two stereo) whose successors lie in the
            // data, four output floats at a time.
            if constexpr (Bits == 16) {
                constexpr DWORD kGroup = Channels == 1 ? 4 : 2;
                if (step == kHalfRate && (pos & 0xFFFFFFFFu) == 0) {
                    const DWORD index = static_cast<DWORD>(pos >> 32);
                    const DWORD byData = index + kGroup < total ? (total - 1 - index) : 0;
                    const DWORD pairs = std::min((run - j) / 2, byData) / kGroup * kGroup;
                    if (pairs > 0) {
                        AddHalfRate16<Channels>(bytes + static_cast<size_t>(index) * kFrameBytes,
                                                pairs, gl, gr, a0 + 2 * j);
                        j += 2 * pairs;
                        pos += 2 * kHalfRate * pairs;
                    }
                }
            }
#endif
            if (step == kHalfRate)
                for (DWORD index = static_cast<DWORD>(pos >> 32);
                     j + 1 < run && (pos & 0xFFFFFFFFu) == 0 && index + 1 < total;
                     j += 2, pos += 2 * kHalfRate, ++index) {
                    const BYTE* a = bytes + static_cast<size_t>(index) * kFrameBytes;
                    const BYTE* b = a + kFrameBytes;
                    if constexpr (Channels == 1) {
                        const float s0 = SampleAt<Bits>(a);
                        const float s = s0 + (SampleAt<Bits>(b) - s0) * 0.5f;
                        a0[2 * j] += s0 * gl;
                        a0[2 * j + 1] += s0 * gr;
                        a0[2 * j + 2] += s * gl;
                        a0[2 * j + 3] += s * gr;
                    } else {
                        const float l0 = SampleAt<Bits>(a);
                        const float r0 = SampleAt<Bits>(a + kSampleBytes);
                        a0[2 * j] += l0 * gl;
                        a0[2 * j + 1] += r0 * gr;
                        a0[2 * j + 2] += (l0 + (SampleAt<Bits>(b) - l0) * 0.5f) * gl;
                        a0[2 * j + 3] += (r0 + (SampleAt<Bits>(b + kSampleBytes) - r0) * 0.5f) * gr;
                    }
                }
            if (j < run) {
                one(j++);
                pos += step;
            }
        }
        i += run;
    }
    if (pos >= end && !v.looping) {
        v.playing = false;
        v.position = 0;
        return false;
    }
    v.position = pos;
    return true;
}

// A sum rounded to the nearest 16-bit sample (ties to even, as lrintf in the default rounding
// mode), clamped to the range first.
inline std::int16_t ToSample(float sum) {
    const float s = std::clamp(sum, -32768.0f, 32767.0f);
#if defined(__SSE2__) || defined(__x86_64__)
    return static_cast<std::int16_t>(_mm_cvt_ss2si(_mm_set_ss(s)));
#else
    return static_cast<std::int16_t>(std::lrintf(s));
#endif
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
    // Whether any voice added anything: else the output is silence, without converting zeros.
    bool heard = false;
    for (size_t i = 0; i < m_active.size();) {
        AudioVoice& v = *m_active[i];
        const bool audible = v.gainLeft != 0.0f || v.gainRight != 0.0f;
        if (v.playing && v.data && v.data->frames > 0 && MixAny(v, acc, frames, m_rate)) {
            heard = heard || audible;
            ++i;
            continue;
        }
        heard = heard || audible;
        // Ended (or stopped without leaving the list): the game thread still owns the voice.
        v.active = false;
        m_active[i] = std::move(m_active.back());
        m_active.pop_back();
    }
    if (!heard) {
        std::memset(out, 0, sizeof(std::int16_t) * 2 * frames);
        return;
    }
    DWORD i = 0;
#if defined(__SSE2__) || defined(__x86_64__)
    // Eight samples at a time: the same clamp, and the same rounding (the current mode's, as
    // lrintf), of the same sums.
    const __m128 lowest = _mm_set1_ps(-32768.0f);
    const __m128 highest = _mm_set1_ps(32767.0f);
    for (; i + 8 <= 2 * frames; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i), lowest), highest);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i + 4), lowest), highest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < 2 * frames; ++i)
        out[i] = ToSample(acc[i]);
}

} // namespace platform
