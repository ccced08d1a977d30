// The player's data folder: files the game keeps for the player between runs (the hall of
// fame), apart from the installation folder, which may be read-only.
#pragma once

#include <string>

namespace platform {

// $TARVEL_DATA_DIR, else $XDG_DATA_HOME/tarvel, else ~/.local/share/tarvel (the current folder's
// ".local/share/tarvel" without a home). The folder may not exist yet.
std::string UserDataDir();
// Makes the folder and those above it (0700); false when it is not a folder afterwards.
bool MakeUserDataDir();

} // namespace platform
