/*
 * Checks a character name, resolves its folder on disk and deletes the lock file there; a refusal
 * or file system error comes back as false.
 */
#include "world/core/characterlock.h"

#include <algorithm>

namespace {

constexpr size_t kMaxNameLength = 64;

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '_' || c == '-' || c == '.';
}

} // namespace

bool IsUsableCharacterName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name == "." ||
        name.find("..") != std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

bool DeleteCharacterLock(const std::filesystem::path& folder, std::string_view name) {
    namespace fs = std::filesystem;
    if (folder.empty() || !IsUsableCharacterName(name))
        return false;
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error)
        return false;
    const fs::path characterFolder = fs::canonical(root / fs::path(name), error);
    // canonical resolves links, so a linked character folder gives a path other than root plus
    // name and is refused. Root is resolved beforehand, so links above it do no harm.
    if (error || characterFolder != root / fs::path(name))
        return false;
    const fs::path lock = characterFolder / "lockflag";
    // symlink_status does not follow a link, so a linked lock is refused.
    if (!fs::is_regular_file(fs::symlink_status(lock, error)))
        return false;
    return fs::remove(lock, error);
}
