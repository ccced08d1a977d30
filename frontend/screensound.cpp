/*
 * Starts interface sounds through one guarded call; a restart stops the playing channel first,
 * because the plain start refuses a sound that is still playing.
 */
#include "frontend/screensound.h"

#include "foundation/core/gameglobals.h"

namespace {

constexpr int kPriority = 128;

} // namespace

void PlayScreenSound(const std::unique_ptr<CSound>& sound) {
    if (!sound || sound->IsPlaying())
        return;
    sound->Play(SoundSettings.SoundSfxPos, 0, 0, kPriority, 0);
}

void RestartScreenSound(const std::unique_ptr<CSound>& sound) {
    if (!sound)
        return;
    if (CSoundChannel* channel = sound->IsPlaying())
        channel->Stop();
    PlayScreenSound(sound);
}
