// Interface sound slots: a screen keeps each of its sounds in a slot that owns it, and replaces
// or silences it with these.
#pragma once

#include <memory>
#include <string>

#include "foundation/sound/sound.h"

// Stops the slot's sound where it plays (rewound, its channel freed), deletes it and empties the
// slot. Nothing for an empty slot.
void StopUiSound(std::unique_ptr<CSound>& slot);
// StopUiSound, then a new sound of the file in the slot (loaded when first played).
CSound* LoadUiSound(std::unique_ptr<CSound>& slot, const std::string& fileName);
