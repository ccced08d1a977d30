/*
 * Streams a movie's PCM through a looping buffer that holds one second of sound. Feed queues the
 * new bytes, has CountPlayed measure how far the cursor has come, copies what Room allows and pads
 * the rest with silence. m_played and m_written are running byte totals, and their remainder by
 * m_size is the place in the ring. When no buffer could be made, Feed, Pause and Resume return at
 * once.
 */
#include "foundation/movie/moviesound.h"

#include <algorithm>
#include <cstring>

#include "foundation/sound/sound.h"

CMovieSound::CMovieSound(const platform::MovieInfo& info) {
    CAudioDevice* device = SoundDevice();
    if (!device || info.soundRate == 0)
        return;
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = info.soundChannels;
    format.nSamplesPerSec = info.soundRate;
    format.wBitsPerSample = info.soundBits;
    format.nBlockAlign = static_cast<WORD>(info.soundChannels * info.soundBits / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (!IsPlayablePcm(format))
        return;
    m_block = format.nBlockAlign;
    m_silence = info.soundBits == 8 ? 0x80 : 0;
    // One second of sound: 22050 Hz in 16-bit stereo gives blocks of 4 bytes and a buffer of
    // 88200.
    m_size = format.nAvgBytesPerSec;
    DSBUFFERDESC desc;
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = m_size;
    desc.lpwfxFormat = &format;
    if (device->CreateSoundBuffer(desc, &m_buffer) != DS_OK)
        m_buffer.reset();
}

CMovieSound::~CMovieSound() {
    if (m_buffer)
        m_buffer->Stop();
}

void CMovieSound::CountPlayed() {
    if (!m_started)
        return;
    DWORD cursor = 0;
    if (m_buffer->GetCurrentPosition(&cursor, nullptr) != DS_OK)
        return;
    // Adding m_size first keeps the difference positive when the cursor has wrapped: from 88000 to
    // 200 in a buffer of 88200 is 400 bytes. A whole lap between two calls can't be seen, so calls
    // must come less than a second of playing apart.
    m_played += (cursor + m_size - m_lastCursor) % m_size;
    m_lastCursor = cursor;
    // The cursor ran past what was written: what follows starts where it is.
    m_written = std::max(m_written, m_played);
}

void CMovieSound::Write(const BYTE* bytes, DWORD count, bool advance) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (m_buffer->Lock(static_cast<DWORD>(m_written % m_size), count, &p1, &n1, &p2, &n2, 0) !=
        DS_OK)
        return;
    if (bytes) {
        std::memcpy(p1, bytes, n1);
        if (p2)
            std::memcpy(p2, bytes + n1, n2);
    } else {
        std::memset(p1, m_silence, n1);
        if (p2)
            std::memset(p2, m_silence, n2);
    }
    m_buffer->Unlock(p1, n1, p2, n2);
    if (advance)
        m_written += count;
}

DWORD CMovieSound::Room() const {
    // A block stays free so that writes never reach the sample being played.
    const ULONGLONG ahead = m_written - m_played;
    if (ahead + m_block >= m_size)
        return 0;
    const DWORD room = static_cast<DWORD>(m_size - m_block - ahead);
    return room - room % m_block;
}

void CMovieSound::Feed(const std::vector<BYTE>& pcm) {
    if (!m_buffer)
        return;
    m_waiting.insert(m_waiting.end(), pcm.begin(), pcm.end());
    // Must come before Room, which subtracts m_played from m_written unsigned and relies on
    // m_written not being the smaller.
    CountPlayed();
    DWORD count = static_cast<DWORD>(std::min<size_t>(Room(), m_waiting.size()));
    count -= count % m_block;
    if (count) {
        const std::vector<BYTE> bytes(m_waiting.begin(), m_waiting.begin() + count);
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + count);
        Write(bytes.data(), count, true);
    }
    // Silence after the data: a stream that runs dry is quiet rather than repeating itself.
    if (const DWORD rest = Room())
        Write(nullptr, rest, false);
    // Data must already be in the buffer here; while paused, the start is put off to a later Feed.
    if (!m_started && !m_paused && m_written > 0) {
        m_started = true;
        m_buffer->SetCurrentPosition(0);
        m_lastCursor = 0;
        m_buffer->Play(DSBPLAY_LOOPING);
    }
}

void CMovieSound::Pause() {
    if (!m_buffer || m_paused)
        return;
    CountPlayed();
    m_paused = true;
    if (m_started)
        m_buffer->Stop();
}

void CMovieSound::Resume() {
    if (!m_buffer || !m_paused)
        return;
    m_paused = false;
    if (m_started)
        m_buffer->Play(DSBPLAY_LOOPING);
}
