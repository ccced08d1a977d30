// The lock file that keeps a character on the server from being played twice at once: the
// file "lockflag" in the character's folder inside the server's folder of characters.
#pragma once

#include <filesystem>
#include <string_view>

// Whether a character name can name a folder: 1 to 64 characters out of letters, digits,
// blanks, '_', '-' and '.', neither "." nor holding "..".
bool IsUsableCharacterName(std::string_view name);

// Deletes the lock file of the named character inside the folder. Nothing is deleted for an
// empty folder, a name that IsUsableCharacterName refuses, a character folder that is a link
// (it could lead to another character's folder or out of the folder), or a lock that is not
// a plain file. True when the lock file was deleted.
bool DeleteCharacterLock(const std::filesystem::path& folder, std::string_view name);
