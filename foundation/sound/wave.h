// Wave files: RIFF files with a PCM format chunk and a data chunk.
#pragma once

#include "platform/audio_mixer.h"
#include "platform/file.h"
#include "platform/wintypes.h"

struct WaveInfo {
    WAVEFORMATEX format{};
    DWORD dataOffset = 0; // file position of the first sample
    DWORD dataSize = 0;   // whole sample frames only, never past the end of the file
};

// Reads the header of a wave file from the start of the file: "RIFF", "WAVE", then the chunks
// in turn until both "fmt " and "data" were seen (others are skipped, with RIFF's pad byte after
// odd sizes). Takes PCM with 1 or 2 channels of 8 or 16 bits at 100 to 100000 samples per
// second; the block size and byte rate are recomputed from these. The data size is cut to what
// the file holds. Returns false for anything else and for read errors; the file position is then
// undefined.
bool ReadWaveHeader(CFile& file, WaveInfo* info);
