/*
 * Plays a movie into a display surface, one frame per due call of Step. A step applies the
 * script's entries for the frame, decodes picture and palette, scales the palette during a fade,
 * queues the sound, blits and only then moves the frame number and the panning on. Frame times are
 * reckoned from a base time and base frame, which opening and coming back from the background set
 * anew. The surface must be set before opening, because Open builds the blitter from its flags.
 */
#include "foundation/movie/smackplayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/movie/movielog.h"
#include "foundation/movie/moviesound.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/msgbox.h"

namespace {

// A movie read through the file system, bounded to its archive entry.
class CResMovieSource : public platform::CMovieSource {
public:
    bool Open(const char* name) {
        try {
            return m_file.Open(name, CFile::modeRead) != FALSE;
        } catch (const CFileException&) {
            return false;
        }
    }
    size_t Read(void* buffer, size_t count) override {
        try {
            // The cap of 1 GiB keeps the count inside a UINT, so a larger request comes back
            // short. A read that throws gives 0 bytes.
            return m_file.Read(buffer, static_cast<UINT>(std::min<size_t>(count, 1u << 30)));
        } catch (const CFileException&) {
            return 0;
        }
    }
    bool Seek(ULONGLONG position) override {
        if (position > Size())
            return false;
        try {
            m_file.Seek(static_cast<LONG>(position), CFile::begin);
            return true;
        } catch (const CFileException&) {
            return false;
        }
    }
    ULONGLONG Size() const override { return m_file.GetLength(); }

private:
    CResFile m_file;
};

// Cuts the fraction off and holds the result in a byte: 200 at 0.5 gives 100, at 1.5 it gives 255
// rather than 300.
BYTE Scale(BYTE value, float factor) {
    const float v = value * factor;
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<BYTE>(v);
}

} // namespace

CSmackPlayer::CSmackPlayer() = default;

CSmackPlayer::~CSmackPlayer() {
    surface = nullptr;
    Close();
}

DWORD CSmackPlayer::SetTargetSurface(CDisplaySurface* target) {
    surface = target;
    blitFlags = 0;
    m_formatRefused = false;
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    if (!target || target->GetPixelFormat(&format) != DD_OK)
        return blitFlags;
    if (format.dwRGBBitCount == 8)
        blitFlags = MovieBlit8;
    else if (format.dwRBitMask == 0xF800 && format.dwGBitMask == 0x07E0 &&
             format.dwBBitMask == 0x001F)
        blitFlags = MovieBlit565;
    else if (format.dwRBitMask == 0x7C00 && format.dwGBitMask == 0x03E0 &&
             format.dwBBitMask == 0x001F)
        blitFlags = MovieBlit555;
    else {
        MessageBox(nullptr, "Unsupported pixel format.", "Smacker Error", MB_OK | MB_ICONERROR);
        m_formatRefused = true;
    }
    return blitFlags;
}

void CSmackPlayer::SetTargetSize(LONG w, LONG h) {
    width = w;
    height = h;
}

BOOL CSmackPlayer::OpenWithScript(const char* name, LONG w, LONG h) {
    script.Free();
    width = w;
    height = h;
    script.Read(name ? name : "");
    startX = script.startX;
    startY = script.startY;
    if (!Open(name))
        return FALSE;
    // Set after Open, which halves srcX and srcY when it doubles pixels; the script's offsets
    // therefore count movie pixels and are taken unhalved.
    srcX = startX;
    srcY = startY;
    return TRUE;
}

BOOL CSmackPlayer::Open(const char* name) {
    CloseMovie();
    const std::string movie = name ? name : "";
    if (m_formatRefused) {
        MovieLog(movie, "the screen's pixel format is not supported");
        return FALSE;
    }
    auto source = std::make_unique<CResMovieSource>();
    if (!source->Open(movie.c_str())) {
        MovieLog(movie, "the file was not found");
        return FALSE;
    }
    std::string error;
    m_decoder = platform::OpenMovieDecoder(movie, std::move(source), &error);
    if (!m_decoder) {
        MovieLog(movie, error);
        return FALSE;
    }
    const platform::MovieInfo& info = m_decoder->Info();
    m_buffer.assign(static_cast<size_t>(info.width) * info.height, 0);
    // One dimension is enough: a 320 x 240 movie in a 640 x 400 area is doubled, since 640 <= 640.
    // Positions and sizes are then halved to movie pixels, here to 320 x 200, and doubled tells
    // CloseMovie to multiply them back.
    if (2 * info.width <= width || 2 * info.height <= height) {
        m_blit = std::make_unique<CMovieBlit>(blitFlags | MovieBlitDouble);
        srcX = static_cast<LONG>(static_cast<DWORD>(srcX) >> 1);
        srcY = static_cast<LONG>(static_cast<DWORD>(srcY) >> 1);
        width = static_cast<LONG>(static_cast<DWORD>(width) >> 1);
        height = static_cast<LONG>(static_cast<DWORD>(height) >> 1);
        destX /= 2;
        destY /= 2;
        doubled = TRUE;
    } else {
        m_blit = std::make_unique<CMovieBlit>(blitFlags | MovieBlitNormal);
        doubled = FALSE;
    }
    m_sound = std::make_unique<CMovieSound>(info);
    m_frame = 0;
    m_drawn = 0;
    m_paused = false;
    StartFrameTiming();
    return TRUE;
}

SIZE CSmackPlayer::GetMovieSize() const {
    if (!m_decoder)
        return SIZE{0, 0};
    return SIZE{m_decoder->Info().width, m_decoder->Info().height};
}

void CSmackPlayer::CloseMovie() {
    m_sound.reset();
    m_decoder.reset();
    m_blit.reset();
    m_buffer.clear();
    m_pcm.clear();
    // Clearing doubled keeps a second call, as when the destructor follows Close, from multiplying
    // again.
    if (doubled) {
        srcX *= 2;
        srcY *= 2;
        width *= 2;
        height *= 2;
        destX *= 2;
        destY *= 2;
        doubled = FALSE;
    }
}

void CSmackPlayer::Close() {
    CloseMovie();
    script.Free();
}

void CSmackPlayer::SetPalette(const BYTE* colours) {
    std::memcpy(palette, colours, sizeof palette);
}

void CSmackPlayer::StartFrameTiming() {
    m_baseTime = timeGetTime();
    m_baseFrame = m_frame;
}

DWORD CSmackPlayer::TimeToNextFrame() const {
    if (!m_decoder)
        return 0;
    const platform::MovieInfo& info = m_decoder->Info();
    // Counted from the base each time, so rounding doesn't add up: at 15 frames a second, frames
    // 1, 2 and 3 are due 66, 133 and 200 ms after it.
    const auto due =
        static_cast<DWORD>(m_baseTime + static_cast<ULONGLONG>(m_frame - m_baseFrame) * 1000 *
                                            static_cast<ULONGLONG>(info.rateDenominator) /
                                            static_cast<ULONGLONG>(info.rateNumerator));
    // The signed difference stays right when the millisecond clock wraps past 32 bits. A late
    // frame gives 0, so a player that is behind shows the overdue frames one after another instead
    // of dropping them.
    const auto left = static_cast<LONG>(due - timeGetTime());
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool CSmackPlayer::IsDue() const {
    return TimeToNextFrame() == 0;
}

void CSmackPlayer::HoldSourceInBuffer() {
    if (!m_decoder)
        return;
    const platform::MovieInfo& info = m_decoder->Info();
    // A 640-pixel movie shown 320 wide lets srcX run from 0 to 320; an area wider than the movie
    // holds it at 0.
    srcX = std::clamp(srcX, LONG{0}, std::max(LONG{0}, info.width - width));
    srcY = std::clamp(srcY, LONG{0}, std::max(LONG{0}, info.height - height));
}

void CSmackPlayer::ApplyScript() {
    // Just the next entry is looked at, and it must match the frame exactly, so start frames have
    // to rise strictly from entry to entry; one that is already past would hold up those after it.
    if (script.nextFading < script.fadings.size() &&
        script.fadings[script.nextFading].startFrame == m_frame) {
        const CMovieFading& f = script.fadings[script.nextFading++];
        fading = TRUE;
        fadeEnd = f.endFade;
        const LONG frames = f.endFrame - f.startFrame;
        if (frames > 0) {
            fadeFramesLeft = frames;
            fadeFactor = f.startFade;
            // From 1.0 to 0.0 over frames 10 to 20 the step is -0.1. ApplyPalette adds it before
            // use, so frame 10 is shown at 0.9 and frame 19 at 0.0.
            fadeStep = (f.endFade - f.startFade) / static_cast<float>(frames);
        } else {
            // A fade of no frames (or running backwards) gives its end factor at once.
            fadeFramesLeft = 1;
            fadeFactor = f.endFade;
            fadeStep = 0;
        }
    }
    if (script.nextPanning < script.pannings.size()) {
        const CMoviePanning& p = script.pannings[script.nextPanning];
        // Step adds the pan after drawing: with frames 5 to 8 the picture moves after 5, 6 and 7
        // and stands still at 8. The next panning is looked at from frame 9 on.
        if (p.startFrame == m_frame) {
            panX = p.stepX;
            panY = p.stepY;
        } else if (p.endFrame == m_frame) {
            panX = 0;
            panY = 0;
            ++script.nextPanning;
        }
    }
}

void CSmackPlayer::ApplyPalette(bool newPalette) {
    if (fading) {
        // The last frame of a fade lands on its end factor exactly.
        fadeFactor = fadeFramesLeft == 1 ? fadeEnd : fadeFactor + fadeStep;
        // Scaling starts from the movie's own palette each time, so rounding losses don't pile up
        // over the fade.
        for (int i = 0; i < 768; ++i)
            palette[i] = Scale(m_moviePalette[i], fadeFactor);
        if (--fadeFramesLeft <= 0)
            fading = FALSE;
        m_blit->SetPalette(palette);
    } else if (newPalette) {
        m_blit->SetPalette(m_moviePalette);
    }
}

BOOL CSmackPlayer::Blit() {
    if (!surface)
        return FALSE;
    DDSURFACEDESC desc;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT) != DD_OK)
        return FALSE;
    const platform::MovieInfo& info = m_decoder->Info();
    const CRect drawn = m_blit->Blit(
        static_cast<BYTE*>(desc.lpSurface), desc.lPitch, static_cast<LONG>(desc.dwWidth),
        static_cast<LONG>(desc.dwHeight), destX, destY, m_buffer.data(), info.width, info.width,
        info.height, srcX, srcY, width, height);
    if (!drawn.IsRectEmpty())
        surface->MarkDirty(drawn);
    return surface->Unlock(desc.lpSurface) == DD_OK;
}

BOOL CSmackPlayer::Step(DWORD wait) {
    if (!m_decoder)
        return FALSE;
    if (wait & MovieStepWait) {
        while (DWORD left = TimeToNextFrame())
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
    } else if (!IsDue()) {
        return TRUE;
    }
    // While another window has the input focus the movie waits where it is.
    if (DisplayWindow().IsInBackground()) {
        if (!m_paused && m_sound)
            m_sound->Pause();
        m_paused = true;
        return TRUE;
    }
    if (m_paused) {
        m_paused = false;
        // A new base makes the current frame due now; with the old one, ten seconds away at 15
        // frames a second would leave 150 frames to rush through.
        StartFrameTiming();
        m_sound->Resume();
    }
    ApplyScript();
    bool newPalette = false;
    if (!m_decoder->DecodeFrame(m_buffer.data(), m_decoder->Info().width, m_moviePalette,
                                &newPalette)) {
        MovieLog(script.name,
                 m_decoder->Error().empty() ? "the movie ends early" : m_decoder->Error());
        return FALSE;
    }
    ApplyPalette(newPalette);
    m_decoder->TakeSound(&m_pcm);
    m_sound->Feed(m_pcm);
    m_pcm.clear();
    // Needed before the blit, because the script's start offsets and the public position fields
    // are taken unchecked.
    HoldSourceInBuffer();
    if (!Blit())
        return FALSE;
    ++m_drawn;
    if (m_frame >= m_decoder->Info().frameCount - 1)
        return FALSE;
    ++m_frame;
    srcX += panX;
    srcY += panY;
    HoldSourceInBuffer();
    return TRUE;
}
