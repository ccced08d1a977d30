/*
 * Plays a playlist of PCM wave files through one looping buffer whose halves are filled in turn.
 * Tick, called through a slot, watches the cursor; when it enters the half written last, FillHalf
 * reads the next half from the open files into m_staging and WriteHalf copies it over. Positions
 * such as m_played, m_written and those in m_pending are running byte counts since LoadFrom, so a
 * track change filled ahead takes effect only once the cursor has passed it. A track whose format
 * differs from the buffer's is started afresh on a new buffer.
 */
#include "foundation/sound/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/sound/sound.h"
#include "platform/clock.h"
#include "platform/crtrand.h"

namespace {

// MusicTickCallback is given no object, so it finds its player here: the last one built that got a
// buffer.
CMusicPlayer* g_current = nullptr;

std::function<void(MusicTickFunction)>& TickSlot() {
    static auto* slot = new std::function<void(MusicTickFunction)>;
    return *slot;
}

std::function<void(int, DWORD)>& NoticeHook() {
    static auto* hook = new std::function<void(int, DWORD)>;
    return *hook;
}

const std::string kNoName;

// Through the binding, or straight into the main window's tick slot.
void SetTickSlot(MusicTickFunction tick) {
    if (TickSlot())
        TickSlot()(tick);
    else
        DisplayWindow().SetTickSlot(tick);
}

} // namespace

void BindMusicTickSlot(std::function<void(MusicTickFunction)> setSlot) {
    TickSlot() = std::move(setSlot);
}

void SetMusicNoticeHook(std::function<void(int track, DWORD seconds)> hook) {
    NoticeHook() = std::move(hook);
}

// Rounding down to a multiple of 8 makes each half a multiple of 4, which is whole 16-bit stereo
// frames: 100003 becomes 100000 with halves of 50000.
CMusicPlayer::CMusicPlayer(DWORD bufferSize) : m_bufferSize(bufferSize - bufferSize % 8) {
    if (!SoundDevice() || m_bufferSize < 8)
        return;
    if (!MakeBuffer(PrimarySoundFormat()))
        return;
    m_staging.assign(m_bufferSize / 2, 0);
    m_boundaryFilled = false;
    g_current = this;
}

CMusicPlayer::~CMusicPlayer() {
    if (m_buffer)
        m_buffer->Stop();
    if (g_current == this) {
        RemoveTick();
        g_current = nullptr;
    }
    CloseStream();
    m_buffer.reset();
}

CMusicPlayer* CMusicPlayer::Current() {
    return g_current;
}

DWORD CMusicPlayer::TickDueIn(DWORD now) const {
    if (!m_tickInstalled)
        return NoTickDue;
    const LONG left = static_cast<LONG>(m_nextTick - now);
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

void CMusicPlayer::MusicTickCallback() {
    if (g_current && g_current->m_tickInstalled)
        g_current->Tick(timeGetTime());
}

bool CMusicPlayer::MakeBuffer(const WAVEFORMATEX& format) {
    // The old buffer goes first, so after a failure the player has none; m_format changes only on
    // success.
    m_buffer.reset();
    CAudioDevice* device = SoundDevice();
    if (!device)
        return false;
    DSBUFFERDESC desc;
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = m_bufferSize;
    desc.lpwfxFormat = &format;
    std::unique_ptr<CAudioBuffer> buffer;
    if (device->CreateSoundBuffer(desc, &buffer) != DS_OK)
        return false;
    m_format = format;
    m_buffer = std::move(buffer);
    return true;
}

void CMusicPlayer::SetTickPeriod() {
    const DWORD rate = m_format.nAvgBytesPerSec;
    // Whole seconds are taken first: 400000 bytes at 176400 a second count as 2, and 2000 / 16 =
    // 125 is cut to 100. A buffer of less than a second gives 0, raised to 1.
    const DWORD period = rate ? (m_bufferSize / rate) * 1000 / 16 : 100;
    m_tickPeriod = std::clamp<DWORD>(period, 1, 100);
}

void CMusicPlayer::InstallTick() {
    m_tickInstalled = true;
    m_nextTick = timeGetTime() + m_tickPeriod;
    SetTickSlot(&CMusicPlayer::MusicTickCallback);
}

void CMusicPlayer::RemoveTick() {
    m_tickInstalled = false;
    SetTickSlot(nullptr);
}

void CMusicPlayer::Log(const std::string& track, const char* what) const {
    std::fprintf(stderr, "Music: %s %s\n", track.c_str(), what);
}

void CMusicPlayer::CloseStream() {
    m_stream.reset();
    m_loaded = false;
}

bool CMusicPlayer::OpenStream(int orderIndex, bool mayChangeFormat) {
    CloseStream();
    // Set even when opening fails, so that FillHalf can step on from a bad track to the one after
    // it.
    m_streamPosition = orderIndex;
    m_streamGaveData = false;
    m_streamFormatDiffers = false;
    if (orderIndex < 0 || static_cast<size_t>(orderIndex) >= m_order.size())
        return false;
    const std::string& name = m_playlist[m_order[static_cast<size_t>(orderIndex)]];
    auto file = std::make_unique<CResFile>();
    if (!file->Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
        Log(name, "can't be opened; skipped");
        return false;
    }
    WaveInfo wave;
    if (!ReadWaveHeader(*file, &wave)) {
        Log(name, "is not a PCM wave file; skipped");
        return false;
    }
    if (!(wave.format == m_format)) {
        // FillHalf passes false because the present buffer still holds sound to be heard;
        // LoadFrom, through OpenFirstPlayable, may replace it.
        if (!mayChangeFormat) {
            m_streamFormatDiffers = true; // it starts on a buffer of its own
            return false;
        }
        const LONG volume = GetVolume();
        if (!MakeBuffer(wave.format)) {
            Log(name, "has a format the sound device can't play");
            return false;
        }
        m_buffer->SetVolume(volume);
    }
    try {
        file->Seek(static_cast<LONG>(wave.dataOffset), CFile::begin);
    } catch (const CFileException&) {
        Log(name, "can't be read; skipped");
        return false;
    }
    // Bytes behind the sound data: a file of 1100 bytes with 1000 bytes of data at offset 44 gives
    // 56. The length minus this is where the data ends, 1044.
    m_outsideData = file->GetLength() - (wave.dataOffset + wave.dataSize);
    m_stream = std::move(file);
    m_loaded = true;
    SetTickPeriod();
    return true;
}

bool CMusicPlayer::OpenFirstPlayable(int orderIndex) {
    const int count = static_cast<int>(m_order.size());
    // Each track is tried at most once, round the end of the order: from 2 of 3 that is 2, 0, 1.
    // Losing the buffer in OpenStream ends the search.
    for (int k = 0; k < count; ++k) {
        if (OpenStream((orderIndex + k) % count, true))
            return true;
        if (!m_buffer)
            return false;
    }
    return false;
}

// Fills one half from as many tracks as it takes. If a track has 20000 bytes left for a half of
// 50000, the next one starts at 20000, and that offset goes to m_filled for WriteHalf to turn into
// a running position.
void CMusicPlayer::FillHalf(BYTE* target) {
    const DWORD half = m_bufferSize / 2;
    const BYTE silence = m_format.wBitsPerSample == 8 ? 0x80 : 0;
    const int count = static_cast<int>(m_order.size());
    DWORD left = half;
    int emptyRun = 0;
    m_filled.clear();
    m_silenceInHalf = kNoSilence;
    if (m_exhausted || m_formatChangeAhead || count == 0) {
        std::memset(target, silence, half);
        return;
    }
    while (left > 0) {
        if (m_loaded) {
            const DWORD end = m_stream->GetLength() - m_outsideData;
            const DWORD pos = m_stream->GetPosition();
            const DWORD chunk = std::min(end > pos ? end - pos : 0, left);
            if (chunk > 0) {
                UINT n = 0;
                try {
                    n = m_stream->Read(target + (half - left), chunk);
                } catch (const CFileException&) {
                    n = 0;
                }
                if (n > 0) {
                    left -= std::min<DWORD>(n, left);
                    m_streamGaveData = true;
                    emptyRun = 0;
                    continue;
                }
                Log(m_playlist[m_order[static_cast<size_t>(m_streamPosition)]],
                    "can't be read; skipped");
            }
        }
        // The open track ends inside this half (or could not be read).
        if (!m_streamGaveData && ++emptyRun >= count) {
            // emptyRun counts tracks in a row that gave nothing; once it reaches the playlist's
            // length, going on would loop forever.
            Log("playlist", "holds no sound; the music stops");
            std::memset(target + (half - left), silence, left);
            CloseStream();
            m_exhausted = true;
            m_silenceInHalf = half - left;
            return;
        }
        m_boundaryFilled = true;
        const int next = m_singleTrack ? m_streamPosition : (m_streamPosition + 1) % count;
        if (!OpenStream(next, false) && m_streamFormatDiffers) {
            // Silence up to where the next track starts on a buffer made for its format.
            std::memset(target + (half - left), silence, left);
            m_filled.push_back({half - left, next, true});
            m_formatChangeAhead = true;
            return;
        }
        // Recorded even when the open failed: the next round moves on and adds another entry at
        // the same offset, and the later one wins in Tick.
        m_filled.push_back({half - left, next});
        if (m_tickInstalled)
            InstallTick();
    }
}

DWORD CMusicPlayer::ReadCursor() {
    DWORD cursor = 0;
    m_buffer->GetCurrentPosition(&cursor, nullptr);
    if (cursor >= m_bufferSize)
        cursor = 0;
    // Adding the size first handles the wrap: from 90000 to 10000 in 100000 is 20000 bytes. A full
    // lap between two reads goes uncounted, so they must come closer together than that.
    m_played += (cursor + m_bufferSize - m_lastCursor) % m_bufferSize;
    m_lastCursor = cursor;
    return cursor;
}

// start is the running position at which the half's first byte will be heard. The bookkeeping goes
// on even when the lock fails, so later positions still fit.
void CMusicPlayer::WriteHalf(DWORD offset, ULONGLONG start) {
    const DWORD half = m_bufferSize / 2;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    if (m_buffer->Lock(offset, half, &p1, &n1, &p2, &n2, 0) == DS_OK) {
        std::memcpy(p1, m_staging.data(), n1);
        if (p2 && n2)
            std::memcpy(p2, m_staging.data() + n1, n2);
        m_buffer->Unlock(p1, n1, p2, n2);
    }
    for (const TrackStart& b : m_filled)
        m_pending.push_back({start + b.at, b.position, b.newFormat});
    m_filled.clear();
    if (m_silenceInHalf != kNoSilence)
        m_silentFrom = start + m_silenceInHalf;
    m_written = start + half;
}

void CMusicPlayer::Halt() {
    RemoveTick();
    m_stopped = true;
    m_fading = false;
    if (m_buffer)
        m_buffer->Stop();
}

void CMusicPlayer::SetPlaylist(const std::vector<std::string>& names) {
    if (!m_buffer)
        return;
    Stop();
    if (names.empty())
        return;
    m_playlist = names;
    m_order.resize(m_playlist.size());
    PlayTrack(crt_rand() % static_cast<int>(m_playlist.size()));
}

void CMusicPlayer::PlayTrack(int track) {
    StartTrack(track, false);
}

void CMusicPlayer::StartTrack(int track, bool singleTrack) {
    if (!m_buffer || m_playlist.empty())
        return;
    // SetOrder shuffles anew if asked and clears m_singleTrack, so the flag and the search for the
    // track's place must come after it.
    SetOrder(m_shuffle);
    // Set before the first half is filled, so that a short track repeats in it too.
    m_singleTrack = singleTrack;
    for (size_t p = 0; p < m_order.size(); ++p)
        if (static_cast<int>(m_order[p]) == track)
            m_position = static_cast<int>(p);
    if (m_position < 0 || static_cast<size_t>(m_position) >= m_order.size())
        m_position = 0;

    LoadFrom(m_position);
}

void CMusicPlayer::LoadFrom(int orderIndex) {
    m_position = orderIndex;
    m_pending.clear();
    m_exhausted = false;
    m_formatChangeAhead = false;
    m_fillInSecondHalf = false;
    m_fillInFirstHalf = true;
    m_boundaryFilled = false;
    m_msPlayed = 0;
    if (!OpenFirstPlayable(m_position)) {
        if (m_buffer)
            Halt();
        return;
    }
    // Tracks that failed to open were skipped, so the stream may stand further on than asked.
    m_position = m_streamPosition;
    FillHalf(m_staging.data());
    m_buffer->SetCurrentPosition(0);
    m_lastCursor = 0;
    m_played = 0;
    // Only the first half is written here; with m_fillInFirstHalf set, the first tick that finds
    // the cursor in it fills the second.
    WriteHalf(0, 0);
    m_boundaryFilled = false;
    // Tracks that gave nothing before the first sound are passed over at once.
    while (!m_pending.empty() && m_pending.front().at == 0) {
        m_position = m_pending.front().position;
        m_pending.erase(m_pending.begin());
    }
    if (m_exhausted && m_silentFrom == 0) {
        Halt();
        return;
    }
    if (!m_stopped)
        m_buffer->Play(DSBPLAY_LOOPING);
}

void CMusicPlayer::Resume() {
    if (!m_buffer || !SoundSettings.MusicEnabled || !HasTrack())
        return;
    SetTickPeriod();
    if (m_stopped)
        InstallTick();
    m_stopped = false;
    m_buffer->Play(DSBPLAY_LOOPING);
}

void CMusicPlayer::Stop() {
    if (!m_buffer || !HasTrack())
        return;
    // This is how a fade to another track ends: StartFade or Tick calls Stop, which loads
    // m_pendingTrack and puts the volume back instead of halting.
    if (m_singleTrack) {
        m_fading = false;
        StartTrack(m_pendingTrack, true);
        SetVolume(SoundSettings.SoundMusPos);
        return;
    }
    RemoveTick();
    m_stopped = true;
    m_fading = false;
    m_buffer->Stop();
}

void CMusicPlayer::SetOrder(int shuffle) {
    if (!m_buffer)
        return;
    m_shuffle = shuffle != 0;
    m_singleTrack = false;
    const size_t n = m_playlist.size();
    m_order.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_order[i] = static_cast<DWORD>(i);
    if (m_shuffle && n > 0) {
        for (size_t i = 0; i < n; ++i) {
            const size_t a = static_cast<size_t>(crt_rand()) % n;
            const size_t b = static_cast<size_t>(crt_rand()) % n;
            std::swap(m_order[a], m_order[b]);
        }
    }
}

void CMusicPlayer::StartFade(DWORD time, int depth) {
    if (!m_buffer || !HasTrack())
        return;
    m_fadeDepth = depth;
    m_fadeStartVolume = GetVolume();
    ReadCursor();
    // Bytes of the heard track still to come: up to the next track's start, or else what is
    // buffered and not yet heard plus what the open file still holds.
    ULONGLONG left;
    if (!m_pending.empty()) {
        const ULONGLONG at = m_pending.front().at;
        left = at > m_played ? at - m_played : 0;
    } else {
        const DWORD end = m_stream->GetLength() - m_outsideData;
        const DWORD pos = m_stream->GetPosition();
        left = (end > pos ? end - pos : 0) + (m_written > m_played ? m_written - m_played : 0);
    }
    const ULONGLONG rate = std::max<DWORD>(m_format.nAvgBytesPerSec, 1);
    // The fade is cut to what is left of the track: 88200 bytes at 176400 a second allow 500 ms of
    // a requested 2000.
    m_fadeTime = static_cast<DWORD>(std::min<ULONGLONG>(time, left * 1000 / rate));
    m_fading = true;
    if (m_fadeTime == 0 || m_fadeDepth <= 0)
        Stop();
}

// Gives the volume after one tick, in hundredths of a decibel. With depth 8000, 2000 ms, a tick of
// 100 and a start at 0 the step is 400; shape then makes the drop 367 at volume 0, 360 at -2000
// and 967 at -8000, so the fade is gentlest a quarter of the way down.
LONG CMusicPlayer::FadeVolume(LONG volume, DWORD period) const {
    if (m_fadeTime == 0 || m_fadeDepth <= 0)
        return DSBVOLUME_MIN;
    const DWORD depth = static_cast<DWORD>(m_fadeDepth);
    const DWORD step = static_cast<DWORD>(static_cast<ULONGLONG>(depth) * period / m_fadeTime);
    const double scaled =
        static_cast<double>(step) * (m_fadeDepth + m_fadeStartVolume) / m_fadeDepth;
    const double x = m_fadeDepth / 4 + volume;
    const double h = m_fadeDepth / 2;
    const double shape = 0.3 * (x * x * x * x) / (h * h * h * h) + 0.9;
    const double drop = std::clamp(shape * scaled, -20000.0, 20000.0);
    return volume - static_cast<LONG>(drop);
}

void CMusicPlayer::FadeToTrack(int track) {
    if (!m_buffer)
        return;
    // Set before StartFade, which may call Stop at once, and Stop needs both. While the fade runs,
    // FillHalf also repeats the present track instead of opening the next.
    m_singleTrack = true;
    m_pendingTrack = track;
    StartFade(2000, 8000);
}

void CMusicPlayer::FadeToTrackByName(const char* name) {
    if (!name)
        return;
    for (size_t i = 0; i < m_playlist.size(); ++i) {
        if (m_playlist[i] == name) {
            FadeToTrack(static_cast<int>(i));
            return;
        }
    }
}

WORD CMusicPlayer::GetState() const {
    if (!m_buffer)
        return 5;
    if (!HasTrack())
        return 4;
    if (m_stopped)
        return 3;
    if (m_fading)
        return 2;
    return 1;
}

LONG CMusicPlayer::GetVolume() const {
    LONG volume = 0;
    if (m_buffer)
        m_buffer->GetVolume(&volume);
    return volume;
}

void CMusicPlayer::SetVolume(LONG volume) {
    if (m_buffer)
        m_buffer->SetVolume(std::clamp<LONG>(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
}

const std::string& CMusicPlayer::GetTrackName(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= m_playlist.size())
        return kNoName;
    return m_playlist[static_cast<size_t>(i)];
}

int CMusicPlayer::GetCurrentTrack() const {
    if (m_position < 0 || static_cast<size_t>(m_position) >= m_order.size())
        return 0;
    return static_cast<int>(m_order[static_cast<size_t>(m_position)]);
}

DWORD CMusicPlayer::GetPlayCursor() const {
    DWORD cursor = 0;
    if (m_buffer)
        m_buffer->GetCurrentPosition(&cursor, nullptr);
    return cursor;
}

DWORD CMusicPlayer::GetSecondsPlayed() const {
    return m_buffer && HasTrack() ? m_msPlayed / 1000 : 0;
}

DWORD CMusicPlayer::Boundary() const {
    if (m_pending.empty() || m_bufferSize == 0)
        return m_bufferSize;
    const long long ahead =
        static_cast<long long>(m_pending.front().at) - static_cast<long long>(m_played);
    const long long size = m_bufferSize;
    // For a size of 100000, a cursor at 90000 and a start 30000 ahead this gives 20000. The second
    // remainder brings a negative sum, from a start already passed, back into the buffer.
    return static_cast<DWORD>(((m_lastCursor + ahead) % size + size) % size);
}

void CMusicPlayer::Tick(DWORD now) {
    if (!m_buffer)
        return;
    if (static_cast<LONG>(now - m_nextTick) < 0)
        return;
    // Adding to the due time rather than to now lets late ticks catch up, which keeps m_msPlayed,
    // counted per tick, close to real time.
    m_nextTick += m_tickPeriod;
    DWORD cursor = ReadCursor();
    const DWORD half = m_bufferSize / 2;
    m_msPlayed += m_tickPeriod;

    if (m_notify && NoticeHook())
        NoticeHook()(GetCurrentTrack(), GetSecondsPlayed());

    // Refill the half that is not playing once the cursor has entered the half written last.
    if ((cursor < half && m_fillInFirstHalf) || (cursor >= half && m_fillInSecondHalf)) {
        FillHalf(m_staging.data());
        // Reading files takes time, so the cursor is read again and the target half chosen from
        // its new place.
        cursor = ReadCursor();
        const DWORD offset = cursor < half ? half : 0;
        // Adds the bytes until the cursor gets to the half: at 10000 of 100000 the second half is
        // 40000 away, at 60000 the first is 40000 away across the wrap.
        const ULONGLONG start =
            m_played + (offset > cursor ? offset - cursor : m_bufferSize - cursor + offset);
        WriteHalf(offset, start);
        m_fillInSecondHalf = offset == half;
        m_fillInFirstHalf = offset == 0;
    }
    m_boundaryFilled = false;

    // Track changes the cursor has passed.
    size_t passed = 0;
    while (passed < m_pending.size() && m_pending[passed].at < m_played) {
        if (m_pending[passed].newFormat) {
            // LoadFrom clears m_pending and restarts the counts, so nothing below may go on with
            // the old ones.
            LoadFrom(m_pending[passed].position);
            return;
        }
        m_position = m_pending[passed].position;
        m_msPlayed = 0;
        ++passed;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(passed));

    // The end was found while filling ahead; sound already in the buffer plays out before the
    // halt.
    if (m_exhausted && m_played >= m_silentFrom) {
        Halt();
        return;
    }

    if (m_fading) {
        const LONG volume = GetVolume();
        // Past the depth, Stop ends the music or, in single-track mode, starts the pending track.
        if (volume < -m_fadeDepth || volume <= DSBVOLUME_MIN)
            Stop();
        else
            SetVolume(FadeVolume(volume, m_tickPeriod));
    }
}
