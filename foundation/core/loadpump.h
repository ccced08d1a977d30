// The loading pump: called once per item of every long load (catalogue entries, pictures, pieces
// of a sound effect) so that the mouse pointer keeps moving and the streamed music stays fed.
// The software pointer installs its update here; until then nothing is called. Main thread only.
#pragma once

// Replaces the pump (null for none); returns the one it replaced.
using LoadingPump = void (*)();
LoadingPump SetLoadingPump(LoadingPump pump);
// Calls the pump when one is installed.
void PumpLoading();
