// The world's random numbers: one generator owned by the world, the run-time library's
// sequence (15-bit draws, 0..32767), shared by the world's rules and the AI. Nothing else
// draws from it. Tests seed it, or put a source of their own behind it to script the draws.
//
// The two ways of scaling a draw have different names so that no call can take one for the
// other: the world's Random(n) gives 0..n, the AI's Below(k) gives 0..k-1.
#pragma once

#include "platform/crtrand.h"

// Where the draws come from when not from the generator's own sequence.
class CRandomSource {
public:
    // 0..32767.
    virtual int Draw() = 0;

protected:
    ~CRandomSource() = default;
};

class CWorldRandom {
public:
    static constexpr int kMaxDraw = CRunTimeRandom::kMax;

    // The divisor the AI scales a draw by.
    static constexpr int kDivisor = kMaxDraw + 1;

    // Seeds the sequence with the millisecond clock.
    void RandomSeed();
    // Seeds the sequence with the calendar time in seconds (the AI controller does at its
    // construction): two seedings within one second give the same sequence.
    void SeedFromCalendar();
    void Seed(UINT seed) { m_sequence.Seed(seed); }
    // Draws from the source instead of the sequence until set back to null.
    void SetSource(CRandomSource* source) { m_source = source; }

    // One draw, 0..32767.
    int Draw() { return m_source ? m_source->Draw() : m_sequence.Next(); }
    // draw / 32767: 0.0 to 1.0 inclusive.
    double RandomUnit() { return Draw() / static_cast<double>(kMaxDraw); }
    // 0..n (n >= 0); 0 without a draw when n is 0.
    int Random(int n);
    // 1..n: Random(n - 1) + 1.
    int Random1(int n) { return Random(n - 1) + 1; }
    // The AI's choice among k (k >= 0): draw x k / 32768, 0..k-1 (0 for k of 0 or 1; one
    // draw all the same).
    int Below(int k);

private:
    CRunTimeRandom m_sequence;
    CRandomSource* m_source = nullptr;
};
