/*
 * Empties or refills an owning sound slot; a channel still playing the old sound is stopped and
 * cleared before its deletion.
 */
#include "shell/controls/uisound.h"

void StopUiSound(std::unique_ptr<CSound>& slot) {
    if (!slot)
        return;
    if (CSoundChannel* channel = slot->IsPlaying()) {
        channel->Stop();
        channel->Clear();
    }
    slot.reset();
}

CSound* LoadUiSound(std::unique_ptr<CSound>& slot, const std::string& fileName) {
    StopUiSound(slot);
    slot = std::make_unique<CSound>(fileName);
    return slot.get();
}
