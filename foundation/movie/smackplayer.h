// The movie player: plays one movie (logos, intros, cut-scenes) frame by frame into a display
// surface, with the companion script's palette fadings and pannings (foundation/movie/
// moviescript.h). It decodes into a buffer of the movie's size, converts to the surface's
// 16-bit format while blitting, doubles pixels when the target area is at least twice the
// movie's width or height, and streams the movie's sound. Frames follow the movie's frame rate
// on the game clock. Main thread only.
//
// The caller sets the surface, the target size and destX, destY, opens, calls Step until it
// returns 0, and closes (the destructor closes too).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/movie/movieblit.h"
#include "foundation/movie/moviescript.h"
#include "platform/movie/moviedecoder.h"
#include "platform/wintypes.h"

class CDisplaySurface;
class CMovieSound;

// Step's wait flag: sleep until the frame is due instead of returning at once.
inline constexpr DWORD MovieStepWait = 1;

class CSmackPlayer {
public:
    CSmackPlayer();
    ~CSmackPlayer();
    CSmackPlayer(const CSmackPlayer&) = delete;
    CSmackPlayer& operator=(const CSmackPlayer&) = delete;

    // Stores the target and takes the blit flags from its pixel format: 0 for 8 bits a pixel,
    // MovieBlit565 or MovieBlit555 by the masks; any other format shows "Unsupported pixel
    // format." and gives 0 (no movie opens on it then). Returns the flags.
    DWORD SetTargetSurface(CDisplaySurface* target);
    // The size of the blitted area.
    void SetTargetSize(LONG w, LONG h);
    // Reads the script and opens the movie through the file system into an area of w x h;
    // 1 on success, 0 (logged) when the movie can't be opened.
    BOOL OpenWithScript(const char* name, LONG w, LONG h);
    // The movie's size; (0, 0) without a movie.
    SIZE GetMovieSize() const;
    // Plays the next frame when it is due (with MovieStepWait it sleeps until then). 1 while
    // the movie goes on (also when nothing was due, or another window has the input focus); 0 after
    // the last frame, when a frame can't be decoded, or when the surface can't be locked.
    BOOL Step(DWORD wait);
    // Milliseconds until the next frame is due (0 when it is, or without a movie).
    DWORD TimeToNextFrame() const;
    // Closes the movie and frees the script; the doubled positions and sizes go back.
    void Close();

    // The palette copy that nothing calls (kept for the player's completeness).
    void SetPalette(const BYTE* palette);

    // State, for the shell and tests.
    LONG CurrentFrame() const { return m_frame; }
    LONG FrameCount() const { return m_decoder ? m_decoder->Info().frameCount : 0; }
    const BYTE* FadedPalette() const { return palette; }
    const std::vector<BYTE>& DecodeBuffer() const { return m_buffer; }
    // Frames drawn since the movie opened.
    LONG FramesDrawn() const { return m_drawn; }
    // The movie waits for the window to come back to the foreground.
    bool IsPaused() const { return m_paused; }

    DWORD blitFlags = 0;
    CMovieScript script;
    LONG startX = 0;
    LONG startY = 0;
    BOOL fading = FALSE;
    BYTE palette[768] = {};
    float fadeFactor = 1.0f;
    float fadeStep = 0;
    LONG fadeFramesLeft = 0;
    float fadeEnd = 1.0f;
    LONG srcX = 0;
    LONG srcY = 0;
    LONG width = 0;
    LONG height = 0;
    LONG destX = 0;
    LONG destY = 0;
    LONG panX = 0;
    LONG panY = 0;
    BOOL doubled = FALSE;
    void* window = nullptr;
    CDisplaySurface* surface = nullptr;

private:
    BOOL Open(const char* name);
    void CloseMovie();
    bool IsDue() const;
    // Keeps the source area inside the decode buffer.
    void HoldSourceInBuffer();
    void StartFrameTiming();
    void ApplyScript();
    void ApplyPalette(bool newPalette);
    BOOL Blit();

    std::unique_ptr<platform::CMovieDecoder> m_decoder;
    std::unique_ptr<CMovieBlit> m_blit;
    std::unique_ptr<CMovieSound> m_sound;
    std::vector<BYTE> m_buffer;
    BYTE m_moviePalette[768] = {};
    LONG m_frame = 0;
    LONG m_drawn = 0;
    bool m_paused = false;
    // The target's format has no blit: nothing opens.
    bool m_formatRefused = false;
    // Frame m_baseFrame was due at m_baseTime (milliseconds of the game clock).
    DWORD m_baseTime = 0;
    LONG m_baseFrame = 0;
    std::vector<BYTE> m_pcm;
};
