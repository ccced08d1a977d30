// Wave files for tests: canonical PCM files, or with extra chunks and broken fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "platform/wintypes.h"

namespace testing_support {

struct WaveChunk {
    std::string id;
    std::vector<BYTE> body; // an odd size gets RIFF's pad byte
};

inline void AppendChunk(std::vector<BYTE>& out, const WaveChunk& c) {
    BYTE header[8];
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<BYTE>(i < static_cast<int>(c.id.size()) ? c.id[i] : ' ');
    PutLE32(header + 4, static_cast<DWORD>(c.body.size()));
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1)
        out.push_back(0);
}

inline std::vector<BYTE> FormatBody(WORD tag, WORD channels, DWORD rate, WORD bits) {
    std::vector<BYTE> f(16);
    const WORD block = static_cast<WORD>(channels * bits / 8);
    PutLE16(&f[0], tag);
    PutLE16(&f[2], channels);
    PutLE32(&f[4], rate);
    PutLE32(&f[8], rate * block);
    PutLE16(&f[12], block);
    PutLE16(&f[14], bits);
    return f;
}

// "RIFF" size "WAVE" followed by the chunks.
inline std::vector<BYTE> RiffWave(const std::vector<WaveChunk>& chunks) {
    std::vector<BYTE> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const WaveChunk& c : chunks)
        AppendChunk(out, c);
    PutLE32(&out[4], static_cast<DWORD>(out.size() - 8));
    return out;
}

// A canonical 44-byte-header wave file.
inline std::vector<BYTE> MakeWave(WORD channels, DWORD rate, WORD bits,
                                  const std::vector<BYTE>& data) {
    return RiffWave({{"fmt ", FormatBody(1, channels, rate, bits)}, {"data", data}});
}

// 16-bit samples as little-endian bytes.
inline std::vector<BYTE> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<BYTE> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        PutLE16(&out[2 * i], static_cast<WORD>(samples[i]));
    return out;
}

} // namespace testing_support
