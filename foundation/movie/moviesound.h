// A movie's sound: one looping stream buffer of the sound device (about a second long) that
// the player keeps filled with the PCM the decoder gives, ahead of the play cursor. Without a
// sound device, or for a movie without sound, it does nothing. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/movie/moviedecoder.h"

class CMovieSound {
public:
    explicit CMovieSound(const platform::MovieInfo& info);
    ~CMovieSound();
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    bool HasBuffer() const { return m_buffer != nullptr; }
    // Queues sound (whole sample frames of the movie's format) and writes what fits; the
    // stream starts with the first data.
    void Feed(const std::vector<BYTE>& pcm);
    // Stops the stream where it is, and goes on from there.
    void Pause();
    void Resume();
    // Bytes written ahead of the play cursor, and waiting to be written.
    DWORD Ahead() const { return static_cast<DWORD>(m_written - m_played); }
    size_t Waiting() const { return m_waiting.size(); }

private:
    void CountPlayed();
    // Writes at the write position; null bytes write silence. Only data moves the position.
    void Write(const BYTE* bytes, DWORD count, bool advance);
    DWORD Room() const;

    std::unique_ptr<CAudioBuffer> m_buffer;
    DWORD m_size = 0;
    DWORD m_block = 1;
    BYTE m_silence = 0;
    DWORD m_lastCursor = 0;
    ULONGLONG m_played = 0;
    ULONGLONG m_written = 0;
    bool m_started = false;
    bool m_paused = false;
    std::deque<BYTE> m_waiting;
};
