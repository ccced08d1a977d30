// The streamed music player: long wave files from the music archive, streamed through one
// looping buffer that is refilled half by half. A playlist, a play order (shuffled or in list
// order), gapless changes from track to track, fades, and a single-track mode in which one
// track repeats (the music of a screen).
//
// There is no thread and no timer: the tick runs when the main window's tick slot calls
// MusicTickCallback (the mouse pointer's update does, once per frame and between the pieces of
// long loads). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sound/wave.h"
#include "platform/audio.h"
#include "platform/wintypes.h"

class CResFile;

using MusicTickFunction = void (*)();
// How the player reaches the main window's tick slot: called with MusicTickCallback when the
// tick is installed and with null when it is removed. Unbound (null), the tick goes straight
// into the slot of the main window's hooks (CDisplayWindowHooks::SetTickSlot), which the mouse
// pointer's update calls.
void BindMusicTickSlot(std::function<void(MusicTickFunction)> setSlot);
// Receives the position notices while they are enabled (the main window posts them as message
// 1126 with the track in wParam and the seconds in lParam).
void SetMusicNoticeHook(std::function<void(int track, DWORD seconds)> hook);

class CMusicPlayer {
public:
    // Streaming buffer sizes of the start-up (the smaller one in low-memory mode).
    static constexpr DWORD kBufferSize = 704512;
    static constexpr DWORD kLowMemoryBufferSize = 352256;

    // Creates the streaming buffer in the primary format. Without a sound device, or when the
    // buffer can't be made, every operation does nothing (state 5).
    explicit CMusicPlayer(DWORD bufferSize);
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    // Stops, takes the names and loads a random one of them (not playing yet). An empty list
    // only stops.
    void SetPlaylist(const std::vector<std::string>& names);
    // Rebuilds the order, loads the track from its start into the first half and puts the play
    // cursor at 0 (not playing yet). A track that can't be read is skipped for the next one.
    void PlayTrack(int track);
    // Plays when the player's music switch is on and a track is loaded.
    void Resume();
    // Single-track mode: starts the pending track at the music volume and plays on. Otherwise
    // stops the stream.
    void Stop();
    void SetOrder(int shuffle);
    // Fades out over at most time milliseconds, and never longer than the heard track lasts,
    // down to an attenuation of depth. A fade of no time switches at once.
    void StartFade(DWORD time, int depth);
    // Single-track mode: the current track fades out within 2 seconds, then track repeats.
    void FadeToTrack(int track);
    void FadeToTrackByName(const char* name);

    // 5 no buffer, 4 no track loaded, 3 stopped, 2 fading, 1 playing.
    WORD GetState() const;
    LONG GetVolume() const;
    // Held to -10000..0.
    void SetVolume(LONG volume);
    void EnableNotify(int on) { m_notify = on != 0; }
    void SetFading(int on) { m_fading = on != 0; }
    const std::vector<std::string>& GetPlaylist() const { return m_playlist; }
    // "" outside the playlist.
    const std::string& GetTrackName(int i) const;
    int GetTrackCount() const { return static_cast<int>(m_playlist.size()); }
    // The playlist index of the heard track.
    int GetCurrentTrack() const;
    DWORD GetPlayCursor() const;
    DWORD GetSecondsPlayed() const;

    // One tick at time now (milliseconds): refills the half that is not playing when the cursor
    // has moved on, follows track changes, steps a fade and sends the position notice.
    void Tick(DWORD now);
    // The function the tick slot holds: ticks the current player at the clock's time.
    static void MusicTickCallback();
    static CMusicPlayer* Current();

    // State, for the options screen and tests.
    CAudioBuffer* Buffer() const { return m_buffer.get(); }
    DWORD BufferSize() const { return m_bufferSize; }
    DWORD TickPeriod() const { return m_tickPeriod; }
    DWORD NextTick() const { return m_nextTick; }
    bool IsTickInstalled() const { return m_tickInstalled; }
    // Milliseconds from now until the tick falls due (0 when it is due), NoTickDue when no tick
    // is installed.
    DWORD TickDueIn(DWORD now) const;
    static constexpr DWORD NoTickDue = 0xFFFFFFFF;
    bool IsSingleTrack() const { return m_singleTrack; }
    int PendingTrack() const { return m_pendingTrack; }
    DWORD FadeTime() const { return m_fadeTime; }
    DWORD MsPlayed() const { return m_msPlayed; }
    const std::vector<DWORD>& Order() const { return m_order; }
    // Where the next track's data begins in the buffer; the buffer size when nothing is pending.
    DWORD Boundary() const;

private:
    struct TrackStart {
        ULONGLONG at;           // bytes played when the new track starts
        int position;           // its place in the order
        bool newFormat = false; // the buffer is made again for it there
    };

    bool MakeBuffer(const WAVEFORMATEX& format);
    void SetTickPeriod();
    void InstallTick();
    void RemoveTick();
    bool OpenStream(int orderIndex, bool mayChangeFormat);
    void CloseStream();
    bool OpenFirstPlayable(int orderIndex);
    void StartTrack(int track, bool singleTrack);
    // Loads the stream from a place in the order into the first half and plays on from there
    // (when playing); the buffer is made again when the track has another format.
    void LoadFrom(int orderIndex);
    void FillHalf(BYTE* target);
    DWORD ReadCursor();
    void WriteHalf(DWORD offset, ULONGLONG start);
    void Halt();
    LONG FadeVolume(LONG volume, DWORD period) const;
    void Log(const std::string& track, const char* what) const;
    // A track plays or waits for its buffer.
    bool HasTrack() const { return m_loaded || m_formatChangeAhead; }

    DWORD m_nextTick = 0;
    bool m_stopped = true;
    bool m_loaded = false;
    bool m_fading = false;
    bool m_singleTrack = false;
    int m_pendingTrack = 0;
    bool m_shuffle = true;
    bool m_fillInSecondHalf = false;
    bool m_fillInFirstHalf = true;
    std::vector<DWORD> m_order;
    std::vector<std::string> m_playlist;
    DWORD m_bufferSize = 0;
    int m_position = 0;
    DWORD m_tickPeriod = 100;
    DWORD m_fadeTime = 0;
    int m_fadeDepth = 0;
    bool m_notify = false;
    bool m_boundaryFilled = false;
    DWORD m_msPlayed = 0;
    LONG m_fadeStartVolume = 0;
    DWORD m_outsideData = 0;
    std::unique_ptr<CResFile> m_stream;
    std::vector<BYTE> m_staging;
    WAVEFORMATEX m_format{};
    std::unique_ptr<CAudioBuffer> m_buffer;
    bool m_tickInstalled = false;

    // The stream: its place in the order, and whether it has given any data yet.
    int m_streamPosition = 0;
    bool m_streamGaveData = false;
    // The track that follows has another format: the refills give silence until it starts.
    bool m_formatChangeAhead = false;
    bool m_streamFormatDiffers = false; // why the last OpenStream refused
    // Bytes heard since the last PlayTrack, and the cursor they were counted to.
    ULONGLONG m_played = 0;
    DWORD m_lastCursor = 0;
    // End of the data written so far, in the same count.
    ULONGLONG m_written = 0;
    // Track starts not yet heard, oldest first; those found by the refill running now are
    // offsets within its half.
    std::vector<TrackStart> m_pending;
    std::vector<TrackStart> m_filled;
    // No track gave data: the stream goes silent from this count on and then stops.
    bool m_exhausted = false;
    ULONGLONG m_silentFrom = 0;
    static constexpr DWORD kNoSilence = 0xFFFFFFFF;
    DWORD m_silenceInHalf = kNoSilence; // where the last refill went silent
};
