// The parts of the game that the folders above the shell build, installed into the shell's
// hooks before the application starts: the world host with the game's AI and mission loader,
// the battle view, the hero list's part of the sessions, the front end's and the campaign's game
// commands, screens and dialogs, the NPC catalogue, the monster prototypes, the level of spell
// items in the item tooltips, the campaign and the terrain view's maker. The program does this
// first thing in main; the program's own tests do the same.
#pragma once

void InstallGameParts();
