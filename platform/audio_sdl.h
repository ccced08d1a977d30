// The SDL sound backend: the mixer feeds an SDL audio device from SDL's audio thread.
#pragma once

namespace platform {

// Makes new sound devices play through SDL. When SDL has no audio device (or refuses to open
// one) creating the device fails with DSERR_NODRIVER and the game runs silent.
void UseSdlAudio();

} // namespace platform
