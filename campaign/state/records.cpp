// The campaign's documents and global-map pictures: their content, loaded and drawn.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"

namespace {

// The file whole, or false with the reason.
bool ReadWholeFile(const std::string& name, std::string* bytes, std::string* error) {
    // Opening reports failure by its result, while later calls may throw. Both end as false with a
    // reason in error, so callers need no handler of their own.
    try {
        CResFile file;
        CFileException e;
        if (!file.Open(name.c_str(), CFile::modeRead, &e)) {
            *error = name + " can't be opened";
            return false;
        }
        bytes->assign(file.GetLength(), '\0');
        // Read may deliver fewer bytes than the length promised. Cutting to its count keeps the
        // filler zeros of the line above out of the content.
        bytes->resize(file.Read(bytes->data(), static_cast<UINT>(bytes->size())));
        return true;
    } catch (const CFileException& e) {
        *error = name + " can't be read: " + e.what();
        return false;
    }
}

} // namespace

// --- Documents

CDocumentRecord::CDocumentRecord() = default;
CDocumentRecord::CDocumentRecord(int number, int kind) : number(number), kind(kind) {}
CDocumentRecord::CDocumentRecord(CDocumentRecord&&) noexcept = default;
CDocumentRecord& CDocumentRecord::operator=(CDocumentRecord&&) noexcept = default;
CDocumentRecord::~CDocumentRecord() = default;

void CDocumentRecord::LoadContent() {
    // The old content goes first, so a failed load leaves the record empty and never showing what
    // it held before.
    FreeContent();
    rect = kTextRect;
    firstLine = 0;
    char name[64];
    std::string error;
    if (kind == kText) {
        std::snprintf(name, sizeof name, "main\\text\\Docs\\%d.txt", number);
        if (!ReadWholeFile(name, &text, &error)) {
            CampaignLog("a document is missing: " + error);
            text.clear();
            return;
        }
        // Without a zero byte find gives npos, the largest size, and min keeps the whole text.
        // With one, "ab\0cd" is cut to its first 2 characters.
        text.resize(std::min(text.find('\0'), text.size()));
        // Without the font the lines stay empty: ScrollDown then finds no further page and Draw
        // leaves early.
        if (Font4)
            lines = Font4->WrapText(rect, text);
        return;
    }
    std::snprintf(name, sizeof name, "graphics\\interface\\Docs\\%d.bmp", number);
    try {
        CResFile file;
        if (file.Open(name, CFile::modeRead))
            picture = CBmp64k::Read(file, &error);
        else
            error = std::string(name) + " can't be opened";
    } catch (const CFileException& e) {
        error = std::string(name) + " can't be read: " + e.what();
    }
    // Failures to open, to read and to decode all meet here, each with its reason already in
    // error.
    if (!picture)
        CampaignLog("a document is missing: " + error);
}

void CDocumentRecord::FreeContent() {
    picture.reset();
    text.clear();
    lines.clear();
}

int CDocumentRecord::ScrollDown() {
    // Paging stops when the page shown holds the last line. Were a page 10 lines, 25 lines would
    // give the starts 0, 10 and 20, since 20 + 10 >= 25.
    if (firstLine + kPageLines >= static_cast<int>(lines.size()))
        return 0;
    firstLine += kPageLines;
    return 1;
}

int CDocumentRecord::ScrollUp() {
    if (firstLine == 0)
        return 0;
    firstLine = std::max(firstLine - kPageLines, 0);
    return 1;
}

void CDocumentRecord::Draw(int x, int y) const {
    if (kind == kText) {
        // The font reads a whole palette table, not a 16-entry ramp.
        if (!Font4 || !FontPaletteBrown)
            return;
        // Only the position moves. The size stays that of rect, which LoadContent wrapped the
        // lines to, so the line breaks still fit.
        const RECT moved = {rect.left + x, rect.top + y, rect.right + x, rect.bottom + y};
        Font4->DrawLinesInRect(moved, firstLine, firstLine + kPageLines, lines,
                               FontPaletteBrown->Table(), 0);
        return;
    }
    if (picture)
        picture->DrawOwn(rect.left + x, rect.top + y, 0, 0, FALSE);
}

// --- Global-map pictures

CMapPictureRecord::CMapPictureRecord() = default;
CMapPictureRecord::CMapPictureRecord(CMapPictureRecord&&) noexcept = default;
CMapPictureRecord& CMapPictureRecord::operator=(CMapPictureRecord&&) noexcept = default;
CMapPictureRecord::~CMapPictureRecord() = default;

void CMapPictureRecord::LoadPicture() {
    FreePicture();
    std::string error;
    // The set stays local until it is read in full. On an error it is dropped here, and picture
    // stays null, which Draw takes as nothing to show.
    auto set = std::make_unique<CSprite256>();
    try {
        CResFile file;
        if (!file.Open(fileName.c_str(), CFile::modeRead))
            error = fileName + " can't be opened";
        else if (!set->Read(file, &error))
            error = fileName + ": " + error;
    } catch (const CFileException& e) {
        error = fileName + " can't be read: " + e.what();
    }
    // An empty error is the sign of success, so each failing path above has to fill it.
    if (!error.empty()) {
        CampaignLog("a map picture is missing: " + error);
        return;
    }
    set->BuildPalette(1, 1, 0);
    picture = std::move(set);
}

void CMapPictureRecord::FreePicture() {
    picture.reset();
}

void CMapPictureRecord::Draw(int x, int y) const {
    if (picture)
        picture->DrawOwn(x + xOffset, y + yOffset, 0, 0, FALSE);
}
