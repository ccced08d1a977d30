// Work over all loaded art: the colour tables again after a change of light, and an estimate of
// the memory the art takes. Main thread only.
#pragma once

// Rebuilds every loaded colour table for the current light (LightTint): the unit palettes are
// dropped (rebuilt on next use), the human palettes and player colour ramps, the terrain
// palette, the sets of loaded object sprite files and structures, of loaded projectiles with
// their own .256 palette, and the sack sprites. The loading pump runs between the steps.
void ReconvertSpritePalettes();

// Bytes: the data of the loaded sprite sets and pictures plus fixed allowances.
long long EstimateArtMemory();
