// The server's data root: the setting "BaseDir" of the server's key in the settings store.
#pragma once

#include <string>

// The server's key below HKEY_LOCAL_MACHINE (beside the game's own settings).
inline constexpr const char* kServerSettingsKey = "SOFTWARE\\Velkor\\Tarvel\\Tarvel Server";
inline constexpr const char* kBaseDirValue = "BaseDir";

// The data root the host prefixes its paths with: "" (the game folder) without the setting;
// otherwise its text, at most 255 characters, with a "\" added when it does not end with a
// separator.
std::string ReadServerBaseDir();
