// What the host's request handlers share with their tests: the checks of a save name, the
// training price and the count in front of a cheat command's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file name a save request may write: a plain name of letters, digits, '_', '-' and '.',
// ending in ".sav" (in any case), at most kMaxSaveNameLength characters, in the save folder
// (the game's folder). Anything else (a drive, a root, a folder of either separator, a
// parent folder, a control character) gives none.
inline constexpr size_t kMaxSaveNameLength = 64;
std::optional<std::string> SaveFileName(const std::string& requested);

// What training a skill at its present value costs: 200 x 1.1^value, truncated (held to the
// largest int).
int TrainingPrice(int skillValue);

// The count in front of a command's name: when the text holds a blank after its first
// character and the number the text before it begins with is above 0 ("3x" is 3), that
// number (held to the largest int) and the text after the blank; otherwise 1 and the text
// unchanged.
int ParseLeadingCount(std::string& text);

// The text without the bytes a client may not pass on to others: the control bytes (below the
// blank, and 127), which move a terminal's cursor or begin its escape sequences. Bytes from 128
// up are letters of the game's code page and stay, as they do in login names.
std::string PrintableText(std::string_view text);
// Whether a player name shows as one: no control byte, and not blanks alone (an empty name is
// refused on its own).
bool IsShowableName(std::string_view name);
