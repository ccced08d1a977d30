// Sound placed by the view: the pan and distance attenuation of a sound at a map position, the
// water and fire loops that follow the water and burning cells around the view, and the
// occasional nature sounds of the map objects near it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/battleview.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "platform/clock.h"
#include "platform/crtrand.h"

namespace {

constexpr int kWaterLoopEffect = 50;
constexpr int kFireLoopEffect = 90;
constexpr int kTreeEffect = 60;
constexpr int kNatureEffect = 70;
constexpr int kAmbientPriority = 220;
// The cell mark of a burning cell.
constexpr DWORD kMarkBurning = 8;
// Map objects whose FireObject is this make the other nature sound; any value from 0 up is a
// tree.
constexpr int kOtherNatureObject = -2;
constexpr int kFullWeight = 10000;
constexpr int kAmbientPanLimit = 2000;
constexpr int kWaterFirst = 8;
constexpr int kWaterLast = 11;

// A loudness that falls with the distance: exp(d / 8) - 1 hundredths of a decibel down, at most
// silence.
int DistanceAttenuation(double cells) {
    const double a = (std::exp(cells / 8.0) - 1.0) * 100.0;
    return a >= -DSBVOLUME_MIN ? DSBVOLUME_MIN : -static_cast<int>(a);
}

// What one ambient loop hears over the window: the loudest cell and the weighted pans.
struct LoopSum {
    int loudest = DSBVOLUME_MIN;
    int panSum = 0;
    int count = 0;
    void Add(int weight, int pan) {
        loudest = std::max(loudest, weight - kFullWeight);
        panSum += pan * weight / kFullWeight;
        ++count;
    }
    int Pan() const { return count ? panSum / count : 0; }
};

// Starts, follows or stops one loop.
void UpdateLoop(int effect, const LoopSum& sum) {
    CSound* sound = GetSfx(effect);
    if (!sound)
        return;
    const int base = SoundSettings.SoundSfxPos;
    CSoundChannel* channel = sound->IsPlaying();
    if (!channel) {
        if (sum.count != 0)
            sound->Play(base + sum.loudest, sum.Pan(), 1, kAmbientPriority, 0);
        return;
    }
    if (sum.count == 0) {
        channel->Stop();
        return;
    }
    if (channel->buffer) {
        channel->buffer->SetVolume(std::clamp(base + sum.loudest, DSBVOLUME_MIN, DSBVOLUME_MAX));
        channel->buffer->SetPan(sum.Pan());
    }
}

void StopLoop(int effect) {
    if (CSound* sound = GetSfx(effect))
        if (CSoundChannel* channel = sound->IsPlaying())
            channel->Stop();
}

} // namespace

int AmbientWeight(int dx, int dy) {
    const int q = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) / 8;
    const double weight = kFullWeight - (std::exp(static_cast<double>(q)) - 1.0) * 100.0;
    return weight <= 0.0 ? 0 : static_cast<int>(weight);
}

void CBattleView::SoundPanAt(int x, int y, int* volume, int* pan) const {
    const double dx = x - (originX * 256.0 + viewWidth * 128.0);
    const double dy = y - (originY * 256.0 + viewHeight * 128.0);
    if (pan) {
        const double p = viewWidth > 0 ? dx * 4000.0 / (viewWidth * 256.0) : 0.0;
        *pan = static_cast<int>(std::clamp<double>(p, DSBPAN_LEFT, DSBPAN_RIGHT));
    }
    if (volume)
        *volume = DistanceAttenuation(std::sqrt(dx * dx + dy * dy) / 256.0);
}

CSoundChannel* CBattleView::PlaySoundAt(CSound* sound, int x, int y, int baseVolume) const {
    if (!sound)
        return nullptr;
    int volume = 0, pan = 0;
    SoundPanAt(x, y, &volume, &pan);
    return sound->Play(baseVolume + volume, pan, 0, (kFullWeight - std::abs(volume)) / 100, 0);
}

CSoundChannel* CBattleView::PlayEffectAt(int effect, int x, int y) const {
    return PlaySoundAt(GetSfx(effect), x, y, SoundSettings.SoundSfxPos);
}

void CBattleView::UpdateAmbientSound() {
    const DWORD now = timeGetTime();
    const bool moved = originX != ambientOriginX || originY != ambientOriginY;
    const bool due = nextAmbientTime < now;
    if (!moved && !due)
        return;
    if (moved) {
        ambientOriginX = originX;
        ambientOriginY = originY;
    }
    if (!m_terrain || viewWidth <= 0 || viewHeight <= 0)
        return;

    const int w = viewWidth, h = viewHeight;
    const int x0 = std::max(MapBorder, originX - w);
    const int x1 = std::min(m_terrain->width - MapBorder, originX + 2 * w);
    const int y0 = std::max(MapBorder, originY - h);
    const int y1 = std::min(m_terrain->height - MapBorder, originY + 2 * h);
    const int cx = originX + w / 2, cy = originY + h / 2;

    LoopSum water, fire;
    int trees = 0, natureCount = 0, naturePanSum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int pan =
                std::clamp((x - cx) * kAmbientPanLimit / w, -kAmbientPanLimit, kAmbientPanLimit);
            const int weight = AmbientWeight(x - cx, y - cy);
            const int terrain = TerrainClassOf(m_terrain->Tile(x, y));
            if (terrain >= kWaterFirst && terrain <= kWaterLast)
                water.Add(weight, pan);
            if (const DWORD* marks = cellMarks.Find(static_cast<WORD>(x | y << 8));
                marks && (*marks & kMarkBurning))
                fire.Add(weight, pan);
            if (!due)
                continue;
            const BYTE object = m_terrain->MapObject(x, y);
            const CObjectDesc* desc = object ? GetObjectDesc(object - 1) : nullptr;
            if (!desc)
                continue;
            if (desc->fireObject >= 0)
                ++trees;
            else if (desc->fireObject != kOtherNatureObject)
                continue;
            ++natureCount;
            naturePanSum += pan * weight / kFullWeight;
        }
    }
    UpdateLoop(kWaterLoopEffect, water);
    UpdateLoop(kFireLoopEffect, fire);

    if (natureCount == 0)
        return;
    const int naturePan = naturePanSum / natureCount;
    const int offset = std::min(natureCount * 1000 / 30, 1000) - 2000;
    int effect = kNatureEffect;
    // The divisor stays at least 1 for windows of more than 32767 objects.
    if (crt_rand() / std::max(1, CRunTimeRandom::kMax / natureCount) < trees)
        effect = kTreeEffect + crt_rand() / 16383;
    if (CSound* sound = GetSfx(effect))
        sound->Play(SoundSettings.SoundSfxPos + offset, naturePan, 0, kAmbientPriority, 0);
    nextAmbientTime = now + 10000 + static_cast<DWORD>(crt_rand() / 2);
}

void CBattleView::StopLoopSounds() {
    ambientOriginX = -1;
    ambientOriginY = -1;
    StopLoop(kFireLoopEffect);
    StopLoop(kWaterLoopEffect);
}
