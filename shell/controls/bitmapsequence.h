// An animation made of separate full-colour pictures (the inn's bartender, cauldron and candle,
// the school's training films), all loaded at once and stepped by the screen that shows it.
// Cycle loops over every frame but the last, which only Next reaches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/graphics/gamebitmap.h"

class CBitmapSequence {
public:
    CBitmapSequence() = default;
    CBitmapSequence(const CBitmapSequence&) = delete;
    CBitmapSequence& operator=(const CBitmapSequence&) = delete;

    // One frame per 24-bit BMP file, in order (a missing file ends the program); the loading pump
    // runs after each. Frames loaded before are freed first. Frame 0 becomes current.
    void LoadAll(const std::vector<std::string>& names);
    // No frames; nothing current.
    void FreeFrames();
    // The next frame; null at the last one (nothing changes).
    const CBmp64k* Next();
    // The previous frame; null at the first one (nothing changes).
    const CBmp64k* Prev();
    // The next frame of the loop over frames 0 .. count - 2; a single frame stays current.
    const CBmp64k* Cycle();
    // The current frame, whole, at (x, y).
    void Draw(LONG x, LONG y) const;

    LONG Count() const { return static_cast<LONG>(m_frames.size()); }
    LONG CurrentIndex() const { return m_currentIndex; }
    const CBmp64k* CurrentFrame() const { return m_currentFrame; }

private:
    const CBmp64k* Show(LONG index);

    std::vector<std::unique_ptr<CBmp64k>> m_frames;
    const CBmp64k* m_currentFrame = nullptr;
    LONG m_currentIndex = -1;
};
