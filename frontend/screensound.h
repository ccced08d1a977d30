// How the front-end screens play their interface sounds: at the effects volume, centred,
// priority 128, at the file's own frequency. A sound that is missing stays silent.
#pragma once

#include <memory>

#include "foundation/sound/sound.h"

// Plays the sound once unless a copy of it is playing already.
void PlayScreenSound(const std::unique_ptr<CSound>& sound);
// Stops (and so rewinds) a playing copy, then plays the sound once: a click that may repeat.
void RestartScreenSound(const std::unique_ptr<CSound>& sound);
