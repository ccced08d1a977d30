#include "platform/audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::mutex g_factoryLock;
platform::AudioBackendFactory g_factory;

struct ErrorText {
    HRESULT code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {DS_OK, "The request completed successfully. "},
    {DSERR_UNSUPPORTED, "The function called is not supported at this time. "},
    {DSERR_GENERIC, "An undetermined error occurred inside the DirectSound subsystem. "},
    {DSERR_NOAGGREGATION, "The object does not support aggregation."},
    {DSERR_OUTOFMEMORY, "The DirectSound subsystem could not allocate sufficient memory to "
                        "complete the caller's request. "},
    {DSERR_INVALIDPARAM, "An invalid parameter was passed to the returning function. "},
    {DSERR_ALLOCATED, "The request failed because resources, such as a priority level, were "
                      "already in use by another caller. "},
    {DSERR_CONTROLUNAVAIL, "The control (volume, pan, and so forth) requested by the caller is "
                           "not available. "},
    {DSERR_INVALIDCALL, "This function is not valid for the current state of this object. "},
    {DSERR_PRIOLEVELNEEDED, "The caller does not have the priority level required for the "
                            "function to succeed. "},
    {DSERR_BADFORMAT, "The specified wave format is not supported. "},
    {DSERR_NODRIVER, "No sound driver is available for use. "},
    {DSERR_ALREADYINITIALIZED, "The object is already initialized. "},
    {DSERR_BUFFERLOST, "The buffer memory has been lost and must be restored. "},
    {DSERR_OTHERAPPHASPRIO, "This value is obsolete and is not used. "},
    {DSERR_UNINITIALIZED, "The IDirectSound::Initialize method has not been called or has not "
                          "been called successfully before other methods were called. "},
};

DWORD FrameBytes(const WAVEFORMATEX& f) {
    return static_cast<DWORD>(f.nChannels) * (f.wBitsPerSample / 8);
}

} // namespace

const char* DirectSoundErrorText(HRESULT code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return " Unknown Error.";
}

bool IsPlayablePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           f.nBlockAlign == FrameBytes(f) && f.nAvgBytesPerSec == f.nSamplesPerSec * FrameBytes(f);
}

platform::AudioBackendFactory platform::SetAudioBackendFactory(AudioBackendFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    std::swap(factory, g_factory);
    return factory;
}

// --- Device

HRESULT DirectSoundCreate(const void*, std::unique_ptr<CAudioDevice>* device) {
    if (!device)
        return DSERR_INVALIDPARAM;
    device->reset();
    platform::AudioBackendFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    if (!factory)
        return DSERR_NODRIVER;
    std::unique_ptr<platform::CAudioBackend> backend = factory();
    if (!backend)
        return DSERR_NODRIVER;
    DWORD rate = 0;
    const HRESULT hr = backend->Open(&rate);
    if (hr != DS_OK)
        return hr;
    std::unique_ptr<CAudioDevice> d(new CAudioDevice());
    d->m_mixer = std::make_shared<platform::CAudioMixer>(rate);
    d->m_backend = std::move(backend);
    d->m_backend->Start(d->m_mixer);
    *device = std::move(d);
    return DS_OK;
}

CAudioDevice::~CAudioDevice() {
    if (m_backend)
        m_backend->Close();
}

HRESULT CAudioDevice::SetCooperativeLevel(void*, DWORD level) {
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    m_level = level;
    return DS_OK;
}

HRESULT CAudioDevice::CreateSoundBuffer(const DSBUFFERDESC& desc,
                                        std::unique_ptr<CAudioBuffer>* buffer) {
    if (!buffer)
        return DSERR_INVALIDPARAM;
    buffer->reset();
    if (m_level == 0)
        return DSERR_PRIOLEVELNEEDED;
    std::unique_ptr<CAudioBuffer> b(new CAudioBuffer());
    b->m_mixer = m_mixer;
    b->m_flags = desc.dwFlags;
    if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat)
            return DSERR_INVALIDPARAM;
        platform::CAudioBackend* backend = m_backend.get();
        b->m_acceptFormat = [backend](const WAVEFORMATEX& f) { return backend->AcceptsFormat(f); };
        // Until a format is set the device mixes 8-bit mono at 22050 samples per second.
        b->m_primaryFormat = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
        *buffer = std::move(b);
        return DS_OK;
    }
    if (!desc.lpwfxFormat)
        return DSERR_INVALIDPARAM;
    if (!IsPlayablePcm(*desc.lpwfxFormat))
        return DSERR_BADFORMAT;
    const DWORD frameBytes = desc.lpwfxFormat->nBlockAlign;
    if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX ||
        desc.dwBufferBytes < frameBytes)
        return DSERR_INVALIDPARAM;
    auto data = std::make_shared<platform::AudioData>();
    try {
        data->bytes.assign(desc.dwBufferBytes,
                           desc.lpwfxFormat->wBitsPerSample == 8 ? BYTE{0x80} : BYTE{0});
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    data->format = *desc.lpwfxFormat;
    data->format.cbSize = 0;
    data->frames = desc.dwBufferBytes / frameBytes;
    b->m_size = desc.dwBufferBytes;
    b->m_voice = std::make_shared<platform::AudioVoice>();
    b->m_voice->data = std::move(data);
    *buffer = std::move(b);
    return DS_OK;
}

HRESULT CAudioDevice::DuplicateSoundBuffer(const CAudioBuffer& original,
                                           std::unique_ptr<CAudioBuffer>* duplicate) {
    if (!duplicate)
        return DSERR_INVALIDPARAM;
    duplicate->reset();
    if (original.IsPrimary() || !original.m_voice || original.m_mixer != m_mixer)
        return DSERR_INVALIDCALL;
    std::unique_ptr<CAudioBuffer> b(new CAudioBuffer());
    b->m_mixer = m_mixer;
    b->m_flags = original.m_flags;
    b->m_size = original.m_size;
    b->m_voice = std::make_shared<platform::AudioVoice>();
    b->m_voice->data = original.m_voice->data;
    *duplicate = std::move(b);
    return DS_OK;
}

// --- Buffers

CAudioBuffer::~CAudioBuffer() {
    if (m_voice) {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        m_voice->playing = false;
        m_mixer->Deactivate(m_voice.get());
    }
}

HRESULT CAudioBuffer::Play(DWORD flags) {
    if (!m_voice)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->looping = (flags & DSBPLAY_LOOPING) != 0;
    m_voice->playing = true;
    m_voice->UpdateGains();
    m_mixer->Activate(m_voice);
    return DS_OK;
}

HRESULT CAudioBuffer::Stop() {
    if (!m_voice)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->playing = false;
    m_mixer->Deactivate(m_voice.get());
    return DS_OK;
}

HRESULT CAudioBuffer::GetStatus(DWORD* status) const {
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    if (!m_voice)
        return DS_OK;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    if (m_voice->playing)
        *status = DSBSTATUS_PLAYING | (m_voice->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT CAudioBuffer::GetCurrentPosition(DWORD* play, DWORD* write) const {
    if (!m_voice)
        return DSERR_INVALIDCALL;
    DWORD frame;
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        frame = static_cast<DWORD>(m_voice->position >> 32);
    }
    const platform::AudioData& d = *m_voice->data;
    if (frame >= d.frames)
        frame = 0;
    const DWORD bytes = frame * d.format.nBlockAlign;
    if (play)
        *play = bytes;
    if (write)
        *write = bytes;
    return DS_OK;
}

HRESULT CAudioBuffer::SetCurrentPosition(DWORD position) {
    if (!m_voice)
        return DSERR_INVALIDCALL;
    const platform::AudioData& d = *m_voice->data;
    if (position >= m_size)
        return DSERR_INVALIDPARAM;
    const DWORD frame = std::min(position / d.format.nBlockAlign, d.frames - 1);
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->position = static_cast<std::uint64_t>(frame) << 32;
    return DS_OK;
}

HRESULT CAudioBuffer::GetVolume(LONG* volume) const {
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!m_voice || !(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    *volume = m_voice->volume;
    return DS_OK;
}

HRESULT CAudioBuffer::SetVolume(LONG volume) {
    if (!m_voice || !(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->volume = volume;
    m_voice->UpdateGains();
    return DS_OK;
}

HRESULT CAudioBuffer::GetPan(LONG* pan) const {
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!m_voice || !(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    *pan = m_voice->pan;
    return DS_OK;
}

HRESULT CAudioBuffer::SetPan(LONG pan) {
    if (!m_voice || !(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->pan = pan;
    m_voice->UpdateGains();
    return DS_OK;
}

HRESULT CAudioBuffer::GetFrequency(DWORD* frequency) const {
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!m_voice || !(m_flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    *frequency = m_voice->Rate();
    return DS_OK;
}

HRESULT CAudioBuffer::SetFrequency(DWORD frequency) {
    if (!m_voice || !(m_flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL &&
        (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_mixer->Lock());
    m_voice->frequency = frequency;
    return DS_OK;
}

HRESULT CAudioBuffer::GetFormat(WAVEFORMATEX* format) const {
    if (!format)
        return DSERR_INVALIDPARAM;
    *format = m_voice ? m_voice->data->format : m_primaryFormat;
    return DS_OK;
}

HRESULT CAudioBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!IsPrimary())
        return DSERR_INVALIDCALL;
    if (!format)
        return DSERR_INVALIDPARAM;
    if (!IsPlayablePcm(*format))
        return DSERR_BADFORMAT;
    if (m_acceptFormat && !m_acceptFormat(*format))
        return DSERR_BADFORMAT;
    m_primaryFormat = *format;
    m_primaryFormat.cbSize = 0;
    return DS_OK;
}

HRESULT CAudioBuffer::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2,
                           DWORD* bytes2, DWORD flags) {
    if (!m_voice)
        return DSERR_INVALIDCALL;
    if (!ptr1 || !bytes1)
        return DSERR_INVALIDPARAM;
    if (m_locked)
        return DSERR_INVALIDCALL;
    if (flags & DSBLOCK_FROMWRITECURSOR)
        GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = m_size;
    if (offset >= m_size || bytes == 0 || bytes > m_size)
        return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, m_size - offset);
    const DWORD second = bytes - first;
    if (second > 0 && !ptr2)
        return DSERR_INVALIDPARAM;
    try {
        if (m_lockBytes.size() < bytes)
            m_lockBytes.resize(bytes);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    {
        // The caller writes into a copy, so the mixer never reads bytes while they change.
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        const BYTE* data = m_voice->data->bytes.data();
        std::memcpy(m_lockBytes.data(), data + offset, first);
        if (second)
            std::memcpy(m_lockBytes.data() + first, data, second);
    }
    m_locked = true;
    m_lockOffset = offset;
    m_lockLength = bytes;
    *ptr1 = m_lockBytes.data();
    *bytes1 = first;
    if (ptr2)
        *ptr2 = second ? m_lockBytes.data() + first : nullptr;
    if (bytes2)
        *bytes2 = second;
    return DS_OK;
}

HRESULT CAudioBuffer::Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) {
    if (!m_voice || !m_locked)
        return DSERR_INVALIDCALL;
    const DWORD first = std::min(m_lockLength, m_size - m_lockOffset);
    const DWORD second = m_lockLength - first;
    if (ptr1 != m_lockBytes.data() || bytes1 > first ||
        (ptr2 && (ptr2 != m_lockBytes.data() + first || bytes2 > second)))
        return DSERR_INVALIDPARAM;
    {
        std::lock_guard<std::mutex> lock(m_mixer->Lock());
        BYTE* data = m_voice->data->bytes.data();
        std::memcpy(data + m_lockOffset, m_lockBytes.data(), bytes1);
        if (ptr2 && bytes2)
            std::memcpy(data, m_lockBytes.data() + first, bytes2);
    }
    m_locked = false;
    // A lock of the whole buffer fills it once (an effect being loaded): don't keep a second
    // copy of its data. Stream buffers lock halves again and again and keep theirs.
    if (m_lockLength == m_size)
        std::vector<BYTE>().swap(m_lockBytes);
    return DS_OK;
}
