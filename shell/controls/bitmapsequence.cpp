/*
 * Steps through pictures held in one vector, keeping an index and a borrowed pointer to the
 * current one. LoadAll, Next, Prev and Cycle all move through Show, which sets the two together.
 */
#include "shell/controls/bitmapsequence.h"

#include "foundation/core/loadpump.h"

void CBitmapSequence::LoadAll(const std::vector<std::string>& names) {
    FreeFrames();
    if (names.empty())
        return;
    m_frames.reserve(names.size());
    for (const std::string& name : names) {
        m_frames.push_back(std::make_unique<CBmp64k>(name.c_str()));
        // The pointer keeps moving during the load.
        PumpLoading();
    }
    Show(0);
}

void CBitmapSequence::FreeFrames() {
    m_frames.clear();
    // The pointer borrows from the vector, so it must go when the frames do.
    m_currentFrame = nullptr;
    m_currentIndex = -1;
}

const CBmp64k* CBitmapSequence::Show(LONG index) {
    // There is no range check: each caller makes sure the index lies within the vector.
    m_currentIndex = index;
    m_currentFrame = m_frames[size_t(index)].get();
    return m_currentFrame;
}

const CBmp64k* CBitmapSequence::Next() {
    if (m_frames.empty() || m_currentIndex >= Count() - 1)
        return nullptr;
    return Show(m_currentIndex + 1);
}

const CBmp64k* CBitmapSequence::Prev() {
    if (m_currentIndex <= 0)
        return nullptr;
    return Show(m_currentIndex - 1);
}

const CBmp64k* CBitmapSequence::Cycle() {
    if (m_frames.empty())
        return nullptr;
    // The loop leaves out the last frame; a sequence of one frame stays on it.
    const LONG loop = Count() - 1;
    // Four frames loop 0, 1, 2, 0; from frame 3, (3 + 1) % 3 continues at 1.
    return Show(loop > 0 ? (m_currentIndex + 1) % loop : 0);
}

void CBitmapSequence::Draw(LONG x, LONG y) const {
    if (m_currentFrame)
        m_currentFrame->DrawOwn(x, y, 0, 0, FALSE);
}
