/*
 * Keeps the variables the shell shares with the rest of the program and gives small helpers over
 * them, the text tables, the game's files and the cursors. The helpers check what they depend on
 * before using it and fall back quietly: posting without a window gives FALSE, and a cursor that
 * is not loaded leaves the present one selected.
 */
#include "shell/shellglobals.h"

#include <iterator>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/text/texttable.h"
#include "shell/appservices.h"

HWND MainWindowHandle = nullptr;
int CtrlDown = 0;
int ShiftDown = 0;
int AltDown = 0;
int LeftButtonDown = 0;
int SessionMode = SessionSinglePlayer;
std::string VideoSetName;
int MoviesAvailable = 1;
int TraceMessages = 0;
int ClientErrorCode = 0;
int LastHeroSaveTime = 0;
int ExitStatus = 0;

namespace {
constexpr int kFirstErrorLine = 192;
constexpr int kLastMainError = 10;
} // namespace

const char* ClientErrorText(int code) {
    const int c = code & 0xFF;
    if (c <= kLastMainError)
        return TextLine(kFirstErrorLine + c);
    const CTextTable& patch = GameText(TextPatch);
    if (patch.IsLoaded() && c < patch.Count())
        return patch.GetText(c);
    return TextLine(kFirstErrorLine + kLastMainError);
}

BOOL PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!MainWindowHandle)
        return FALSE;
    return PostMessage(MainWindowHandle, message, wParam, lParam);
}

CAppServices& AppServices() {
    // Built on the first call, so code that runs before main can use it too.
    static CAppServices services;
    return services;
}

bool ReadGameText(const char* name, std::string* text) {
    CResFile file;
    if (!name || !file.Open(name, CFile::modeRead))
        return false;
    const DWORD length = file.GetLength();
    text->assign(length, '\0');
    // Cuts the text to the count Read returned, so a short read leaves no zero bytes at the end.
    text->resize(file.Read(text->data(), length));
    return true;
}

void SelectGameCursor(int id) {
    if (id >= 0 && id < static_cast<int>(std::size(GameCursors)) && GameCursors[id])
        GameCursors[id]->Select();
}

const char* PatchTextLine(int n) {
    const CTextTable& patch = GameText(TextPatch);
    const char* text = patch.IsLoaded() && n >= 0 && n < patch.Count() ? patch.GetText(n) : nullptr;
    return text ? text : "";
}
