// What the front end's full screens read from the game's folders while they are shown: their
// pictures and texts. A file that is missing or can't be read leaves its picture out or its
// text empty and says so in one line of the screen log; the screen goes on without it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CA16;
class CBmp256;
class CBmp64k;

// Lines about files the screens could not use. The default writes them to stderr.
using ScreenLogHook = std::function<void(const std::string& line)>;
// An empty hook restores the default; returns the hook it replaced.
ScreenLogHook SetScreenLog(ScreenLogHook hook);
void ScreenLog(const std::string& line);

// A 24-bit BMP as a 16-bit picture, or null.
std::unique_ptr<CBmp64k> ReadScreenPicture(const std::string& name);
// An 8-bit BMP with a one-level colour table built from its palette, or null.
std::unique_ptr<CBmp256> ReadScreenPicture256(const std::string& name);
// A 16-bit sprite set with its opacity palette, or null.
std::unique_ptr<CA16> ReadScreenSprites(const std::string& name);
// A text file's lines (ended by CR LF or a bare LF; a last line without its end is kept);
// empty when the file can't be read.
std::vector<std::string> ReadScreenText(const std::string& name);
