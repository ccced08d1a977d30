// Audio: the sound device the game plays through. Static buffers (with duplicates that share
// their data), a primary buffer that holds the output format, and looping stream buffers with a
// play cursor and region locks. Volumes are attenuations in hundredths of a decibel (0 full,
// -10000 silent), pans run from -10000 (left only) to 10000 (right only).
//
// A device mixes through a backend: a real one (the SDL library) or the null backend of the
// tests. Without a backend, or when the backend can't open, creating the device fails with
// DSERR_NODRIVER and the game runs silent.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/wintypes.h"

using HRESULT = LONG;

inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
inline constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
inline constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

// The text of a result code; " Unknown Error." for codes without one.
const char* DirectSoundErrorText(HRESULT code);

// Buffer description flags.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_STATIC = 0x00000002;
inline constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;

// Status bits.
inline constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
inline constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSSCL_EXCLUSIVE = 3;
inline constexpr DWORD DSSCL_WRITEPRIMARY = 4;

inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 100000;
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
    DWORD dwSize = 0; // not checked
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
};

// True for PCM, 1 or 2 channels, 8 or 16 bits, 100 to 100000 samples per second, with the block
// size and byte rate that these give.
bool IsPlayablePcm(const WAVEFORMATEX& format);

namespace platform {

// Where the mixed sound goes. Open picks the output rate; from Start on, the backend calls
// the mixer (from its own thread or, for the null backend, when asked) until Close returns.
class CAudioBackend {
public:
    virtual ~CAudioBackend() = default;
    virtual HRESULT Open(DWORD* outputRate) = 0;
    virtual void Start(std::shared_ptr<CAudioMixer> mixer) = 0;
    virtual void Close() = 0;
    // Whether the primary buffer may take this format.
    virtual bool AcceptsFormat(const WAVEFORMATEX&) const { return true; }
};

using AudioBackendFactory = std::function<std::unique_ptr<CAudioBackend>()>;
// The backend that devices are created with; empty means there is no sound device. Returns the
// factory it replaced.
AudioBackendFactory SetAudioBackendFactory(AudioBackendFactory factory);

} // namespace platform

class CAudioDevice;

class CAudioBuffer {
public:
    ~CAudioBuffer();
    CAudioBuffer(const CAudioBuffer&) = delete;
    CAudioBuffer& operator=(const CAudioBuffer&) = delete;

    // Plays from the current position; DSBPLAY_LOOPING repeats the buffer until stopped.
    HRESULT Play(DWORD flags);
    // Stops; the position stays where it is.
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status) const;
    // Bytes from the start of the buffer, on a sample frame.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) const;
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT GetVolume(LONG* volume) const;
    HRESULT SetVolume(LONG volume);
    HRESULT GetPan(LONG* pan) const;
    HRESULT SetPan(LONG pan);
    HRESULT GetFrequency(DWORD* frequency) const;
    // 0 (DSBFREQUENCY_ORIGINAL) goes back to the rate of the format.
    HRESULT SetFrequency(DWORD frequency);
    HRESULT GetFormat(WAVEFORMATEX* format) const;
    // Primary buffer only.
    HRESULT SetFormat(const WAVEFORMATEX* format);
    // Gives one or two regions (the second when the range wraps past the end) holding the
    // bytes from offset on; the writes land in the buffer at Unlock. One lock at a time.
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags);
    HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2);

    DWORD Size() const { return m_size; }
    DWORD Flags() const { return m_flags; }
    bool IsPrimary() const { return (m_flags & DSBCAPS_PRIMARYBUFFER) != 0; }

private:
    friend class CAudioDevice;
    CAudioBuffer() = default;

    std::shared_ptr<platform::CAudioMixer> m_mixer;
    std::shared_ptr<platform::AudioVoice> m_voice; // null for the primary buffer
    std::function<bool(const WAVEFORMATEX&)> m_acceptFormat;
    WAVEFORMATEX m_primaryFormat{};
    DWORD m_flags = 0;
    DWORD m_size = 0;

    std::vector<BYTE> m_lockBytes;
    DWORD m_lockOffset = 0;
    DWORD m_lockLength = 0;
    bool m_locked = false;
};

class CAudioDevice {
public:
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    HRESULT SetCooperativeLevel(void* window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC& desc, std::unique_ptr<CAudioBuffer>* buffer);
    // A buffer over the same data with its own position, volume, pan and frequency.
    HRESULT DuplicateSoundBuffer(const CAudioBuffer& original,
                                 std::unique_ptr<CAudioBuffer>* duplicate);

    DWORD OutputRate() const { return m_mixer->OutputRate(); }
    const std::shared_ptr<platform::CAudioMixer>& Mixer() const { return m_mixer; }

private:
    friend HRESULT DirectSoundCreate(const void*, std::unique_ptr<CAudioDevice>*);
    CAudioDevice() = default;

    std::unique_ptr<platform::CAudioBackend> m_backend;
    std::shared_ptr<platform::CAudioMixer> m_mixer;
    DWORD m_level = 0;
};

// Opens the sound device (the default one: there is only one) through the current backend.
HRESULT DirectSoundCreate(const void* deviceGuid, std::unique_ptr<CAudioDevice>* device);
