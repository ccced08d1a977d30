/*
 * Turns the start of an open wave file into a WaveInfo by walking its chunks. ReadWaveHeader is
 * the outside entry; it hands over to ParseHeader, which fetches bytes by absolute offset through
 * ReadAt, and turns a CFileException into false. The caller's info is written only after the last
 * check has passed, so a failure leaves it as it was.
 */
#include "foundation/sound/wave.h"

#include <cstring>

#include "platform/endian.h"

namespace {

bool ReadAt(CFile& file, DWORD offset, void* buffer, UINT count) {
    if (file.Seek(static_cast<LONG>(offset), CFile::begin) != static_cast<LONG>(offset))
        return false;
    return file.Read(buffer, count) == count;
}

bool ParseHeader(CFile& file, WaveInfo* info) {
    const DWORD length = file.GetLength();
    // Offsets go through Seek as a signed LONG, so a length above 0x7FFFFFFF could not be
    // addressed.
    if (length < 12 || length > 0x7FFFFFFF)
        return false;
    BYTE riff[12];
    if (!ReadAt(file, 0, riff, sizeof riff))
        return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    bool haveFormat = false;
    bool haveData = false;
    WAVEFORMATEX format{};
    DWORD dataOffset = 0;
    DWORD dataSize = 0;
    // 64 bits, because a chunk size near 4 GB added to pos would wrap a DWORD and send the walk
    // backwards.
    ULONGLONG pos = 12;
    while (pos + 8 <= length && !(haveFormat && haveData)) {
        BYTE header[8];
        if (!ReadAt(file, static_cast<DWORD>(pos), header, sizeof header))
            return false;
        const DWORD size = GetLE32(header + 4);
        const ULONGLONG body = pos + 8;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            BYTE f[16];
            if (size < 16 || body + 16 > length || !ReadAt(file, static_cast<DWORD>(body), f, 16))
                return false;
            format.wFormatTag = GetLE16(f);
            format.nChannels = GetLE16(f + 2);
            format.nSamplesPerSec = GetLE32(f + 4);
            format.wBitsPerSample = GetLE16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !haveData) {
            dataOffset = static_cast<DWORD>(body);
            // The loop condition gives body <= length, so this cannot go below zero.
            const ULONGLONG room = length - body;
            dataSize = static_cast<DWORD>(size < room ? size : room);
            haveData = true;
        }
        // A chunk of 5 bytes moves pos on by 6.
        pos = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return false;
    if (format.wFormatTag != WAVE_FORMAT_PCM || (format.nChannels != 1 && format.nChannels != 2) ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
        format.nSamplesPerSec < 100 || format.nSamplesPerSec > 100000)
        return false;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    info->format = format;
    info->dataOffset = dataOffset;
    // Drops a partial last frame: 1003 bytes of 16-bit stereo (block 4) become 1000.
    info->dataSize = dataSize - dataSize % format.nBlockAlign;
    return true;
}

} // namespace

bool ReadWaveHeader(CFile& file, WaveInfo* info) {
    if (!info)
        return false;
    try {
        return ParseHeader(file, info);
    } catch (const CFileException&) {
        return false;
    }
}
