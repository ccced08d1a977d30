// The game's single-byte code pages: Windows-1252 (western) and Windows-1251 (Cyrillic).
#pragma once

namespace platform {

inline constexpr int CodePageWestern = 1252;
inline constexpr int CodePageCyrillic = 1251;

// The character a byte stands for; 0 where the code page leaves the byte undefined.
char32_t CodePageToUnicode(int codePage, unsigned char byte);
// The byte of a character; -1 when the code page has none.
int UnicodeToCodePage(int codePage, char32_t character);

} // namespace platform
