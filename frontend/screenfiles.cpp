/*
 * Loads pictures, sprite sets and text lines by file name, and turns a file error into a null
 * pointer or an empty list plus a log line, so callers test the result instead of catching. The
 * two picture readers share one template that opens, parses and reports; sprites and text follow
 * the same pattern on their own. Log lines go through a single hook kept for the whole process.
 */
#include "frontend/screenfiles.h"

#include <cstdio>
#include <exception>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"
#include "platform/file.h"
#include "shell/shellglobals.h"

namespace {

// Built on the first call, so a line logged during another file's static initialisation still
// finds a constructed hook.
ScreenLogHook& Hook() {
    static ScreenLogHook hook;
    return hook;
}

// Opens the game file; false (with the reason) when it is not there or can't be opened.
bool OpenGameFile(CResFile& file, const std::string& name, std::string* reason) {
    try {
        if (file.Open(name.c_str(), CFile::modeRead))
            return true;
        *reason = "no such file";
    } catch (const CFileException&) {
        *reason = "the file can't be opened";
    }
    return false;
}

template <typename Picture>
std::unique_ptr<Picture> ReadPicture(const std::string& name) {
    CResFile file;
    std::string reason;
    std::unique_ptr<Picture> picture;
    if (OpenGameFile(file, name, &reason)) {
        try {
            picture = Picture::Read(file, &reason);
        } catch (const CFileException&) {
            reason = "the file can't be read";
        }
    }
    if (!picture)
        ScreenLog("Picture " + name + " is not shown: " + reason);
    return picture;
}

} // namespace

ScreenLogHook SetScreenLog(ScreenLogHook hook) {
    // A moved-from std::function has an unspecified value, so the next line must assign it before
    // anything logs.
    ScreenLogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

void ScreenLog(const std::string& line) {
    if (Hook())
        Hook()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

std::unique_ptr<CBmp64k> ReadScreenPicture(const std::string& name) {
    return ReadPicture<CBmp64k>(name);
}

std::unique_ptr<CBmp256> ReadScreenPicture256(const std::string& name) {
    std::unique_ptr<CBmp256> picture = ReadPicture<CBmp256>(name);
    if (picture)
        picture->BuildPalette(1, CGamePalette::Plain, FALSE);
    return picture;
}

std::vector<std::string> ReadScreenText(const std::string& name) {
    std::string text;
    std::vector<std::string> lines;
    bool read = false;
    try {
        read = ReadGameText(name.c_str(), &text);
    } catch (const CFileException&) {
    }
    if (!read) {
        ScreenLog("Text " + name + " is not shown: the file can't be read");
        return lines;
    }
    size_t start = 0;
    // Each pass takes one line: "a\r\n\nb" gives "a", "" and "b". A final newline leaves start at
    // the text's size, which ends the loop without an extra empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t cut = end;
        // The test against start keeps an empty line from looking at the character before it.
        if (cut > start && text[cut - 1] == '\r')
            --cut;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

std::unique_ptr<CA16> ReadScreenSprites(const std::string& name) {
    auto set = std::make_unique<CA16>();
    std::string error;
    try {
        CResFile file;
        if (!file.Open(name.c_str(), CFile::modeRead)) {
            ScreenLog(name + ": can't be opened");
            return nullptr;
        }
        if (!set->Read(file, &error)) {
            ScreenLog(name + ": " + error);
            return nullptr;
        }
    } catch (const std::exception& e) {
        ScreenLog(name + ": " + e.what());
        return nullptr;
    }
    set->BuildPalette(16, CGamePalette::Opacity, FALSE);
    return set;
}
