// A picture control: one picture (a portrait, an emblem) in one of a few framing styles. The
// control owns its picture.
#pragma once

#include <memory>

#include "shell/visualobject.h"

class CGameBitmap;

class CBoundControl : public CVisualObject {
public:
    // Draw modes; any other value draws the picture opaque without the background.
    static constexpr DWORD Transparent = 1; // zero pixels show the parent's background
    static constexpr DWORD BlackBox = 2;    // the same over a black box
    static constexpr DWORD Opaque = 0;

    CBoundControl();
    CBoundControl(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                  std::unique_ptr<CGameBitmap> picture, DWORD drawMode);
    CBoundControl(LONG id, const RECT& rect, std::unique_ptr<CGameBitmap> picture, DWORD drawMode);
    ~CBoundControl() override;

    // Takes the new picture and hands the old one back to the caller, who deletes or keeps it.
    std::unique_ptr<CGameBitmap> SetPicture(std::unique_ptr<CGameBitmap> picture);
    const CGameBitmap* Picture() const { return m_picture.get(); }
    DWORD DrawMode() const { return m_drawMode; }

    void Draw() override;

private:
    std::unique_ptr<CGameBitmap> m_picture;
    DWORD m_drawMode = 0;
};
