// The settings store in place of the system registry: keys by path under a few roots, each
// holding named values (text, 32-bit numbers, bytes). It lives in one text file in the user's
// config folder ($TARVEL_CONFIG_DIR, else $XDG_CONFIG_HOME/tarvel, else ~/.config/tarvel), kept
// in memory and read again when the file changes, and written atomically (aside, synced, then
// renamed) under a lock, so the game and the patch installer can share it. Key and value names
// ignore ASCII case. A file that can't be read or parsed is moved aside (registry.txt.bad) with
// a line on stderr, and the store starts empty; when it can't be moved aside (or the program
// asked for it to be left alone), nothing is written.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t(0x80000000));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t(0x80000002));

inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegOpenKeyEx(HKEY parent, const char* subKey, DWORD options, DWORD access, HKEY* result);
LSTATUS RegCreateKeyEx(HKEY parent, const char* subKey, HKEY* result, DWORD* disposition = nullptr);
LSTATUS RegCloseKey(HKEY key);
// With data null only the size is given; a size too small gives ERROR_MORE_DATA and the size
// needed. Text comes with its terminating NUL.
LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size);
// Text is stored up to its first NUL.
LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValue(HKEY key, const char* name);
// Deletes a key that has no sub-keys.
LSTATUS RegDeleteKey(HKEY parent, const char* subKey);

namespace platform {
std::string SettingsStorePath();
// Whether a settings file that can't be read or parsed is moved aside (the default) or left as
// it is, the store empty and never written (the patch installer, which must not replace
// settings it could not read).
void SetUnreadableSettingsMovedAside(bool moveAside);
// What is wrong with the settings file when it is kept from being written ("can't be read
// (...)", "is a folder, ...", a parse error); empty when it is absent or usable.
std::string SettingsFileProblem();
// Reads a settings text as the store reads its file (false, with the reason, when it can't),
// and checks that what it holds writes out and reads back the same (aborting when not). For
// tests, tools and the fuzz target.
bool CheckSettingsText(const std::string& text, size_t* keys, std::string* error);
} // namespace platform
