// The SDL video backend: the primary surface shown in a real window, full screen or not,
// uploaded as a 16-bit streaming texture. Only this library includes SDL.
#pragma once

#include <memory>

#include "platform/ddraw.h"

namespace platform {

// Null when SDL's video can't be started.
std::unique_ptr<CVideoBackend> MakeSdlVideo(bool format555 = false);
// Makes the next display devices show through SDL.
void UseSdlVideo(bool format555 = false);

} // namespace platform
