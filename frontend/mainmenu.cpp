/*
 * Runs the main menu, a backdrop with picture buttons that are found through a mask bitmap. Mouse
 * messages go through HitTest, which works out the button under the pointer and the picture to
 * light but draws nothing. The next WM_DRAWFRAME compares that picture with the one drawn last and
 * repaints just the area that differs. Releasing the mouse on an enabled button posts its command
 * to the main window and deactivates the menu. The pictures are loaded by Activate and freed by
 * Deactivate, and drawing is skipped without them.
 */
#include "frontend/mainmenu.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/core/gameglobals.h"
#include "foundation/core/loadpump.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sound.h"
#include "frontend/savedgames.h"
#include "platform/diskpath.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/controls/uisound.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kFolder = "main\\graphics\\MainMenu\\";
constexpr const char* kClickSound = "SFX\\ChrGen\\Ok.wav";
constexpr int kClickPriority = 128;

struct ButtonPlace {
    CRect normal; // x, y, width, height from the menu's top-left corner
    CRect pressed;
    UINT command;
};

// CRect takes corners, not sizes: Box(112, 64, 212, 136) gives left 112, top 64, right 324, bottom
// 200.
CRect Box(LONG x, LONG y, LONG w, LONG h) {
    return CRect(x, y, x + w, y + h);
}

// A button's position in this table is also its number in the mask, in the picture file names and
// in the bits of m_disabled, so reordering the rows means changing those too. The pressed picture
// has its own rectangle because its place and size can differ from the normal one.
const ButtonPlace kButtons[CMainMenuScreen::ButtonCount] = {
    {Box(112, 64, 212, 136), Box(116, 64, 208, 138), 1061},   // single player
    {Box(84, 88, 236, 148), Box(88, 88, 236, 152), 1062},     // multiplayer
    {Box(84, 236, 236, 152), Box(88, 236, 236, 152), 1083},   // cut-scenes
    {Box(112, 276, 212, 136), Box(116, 272, 208, 140), 1064}, // credits
    {Box(320, 60, 212, 140), Box(320, 64, 212, 140), 1048},   // load game
    {Box(324, 88, 236, 148), Box(324, 88, 232, 152), 1058},   // dedicated server
    {Box(324, 236, 236, 152), Box(324, 236, 236, 152), 1065}, // hall of fame
    {Box(324, 276, 208, 136), Box(320, 272, 212, 140), WM_CLOSE},
};

std::string PictureName(const char* name) {
    return std::string(kFolder) + name;
}

} // namespace

CMainMenuScreen::CMainMenuScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CMainMenuScreen::CreateChildren();
}

CMainMenuScreen::~CMainMenuScreen() {
    FreePictures();
    StopUiSound(m_click);
}

UINT CMainMenuScreen::CommandOf(int button) {
    return button >= 0 && button < ButtonCount ? kButtons[button].command : 0;
}

// Button n has the mask value FirstMaskValue + n * MaskStep. Values below the first, between two
// steps or past the last button give -1.
int CMainMenuScreen::ButtonOfMaskValue(BYTE value) {
    if (value < FirstMaskValue || (value - FirstMaskValue) % MaskStep != 0)
        return -1;
    const int button = (value - FirstMaskValue) / MaskStep;
    return button < ButtonCount ? button : -1;
}

void CMainMenuScreen::CreateChildren() {
    for (int i = 0; i < ButtonCount; ++i) {
        // The table counts from the menu's corner; shifted by m_rect, the rectangles can be used
        // directly for drawing on the screen.
        CRect normal = kButtons[i].normal, pressed = kButtons[i].pressed;
        normal.OffsetRect(m_rect.left, m_rect.top);
        pressed.OffsetRect(m_rect.left, m_rect.top);
        m_normalRects[size_t(i)] = normal;
        m_pressedRects[size_t(i)] = pressed;
    }
    m_disabled = 0;
    // The check keeps a repeated call from adding a second focus button.
    if (!FindChild(FocusButtonId)) {
        auto* focus =
            new CTextButton(FocusButtonId, CRect(), "", nullptr, 0, FocusButtonCommand, 0);
        // It has nothing to show: hidden, it never draws its frame over the menu.
        focus->SetFlags(VoHidden, TRUE);
        AddChild(focus);
    }
}

void CMainMenuScreen::LoadPictures() {
    FreePictures();
    m_mask = std::make_unique<CBmp256>(PictureName("MenuMask.bmp").c_str());
    PumpLoading();
    m_background = std::make_unique<CBmp64k>(PictureName("menu_.bmp").c_str());
    PumpLoading();
    for (int i = 0; i < ButtonCount; ++i) {
        char name[32];
        // File numbers start at 1: button 0 uses button1p.bmp for pressed and button1.bmp for
        // normal.
        std::snprintf(name, sizeof name, "button%dp.bmp", i + 1);
        m_pressedPictures[size_t(i)] = std::make_unique<CBmp64k>(PictureName(name).c_str());
        PumpLoading();
        std::snprintf(name, sizeof name, "button%d.bmp", i + 1);
        m_normal[size_t(i)] = std::make_unique<CBmp64k>(PictureName(name).c_str());
        PumpLoading();
    }
    m_lit = nullptr;
}

// m_lit and m_drawnLit point into pictures owned by the arrays, so they are cleared before their
// targets are destroyed.
void CMainMenuScreen::FreePictures() {
    m_lit = nullptr;
    m_drawnLit = nullptr;
    for (auto& picture : m_normal)
        picture.reset();
    for (auto& picture : m_pressedPictures)
        picture.reset();
    m_background.reset();
    m_mask.reset();
}

void CMainMenuScreen::Activate() {
    LoadPictures();
    LoadUiSound(m_click, kClickSound);
    MousePointer.SetTooltipsEnabled(false);
    m_hovered = m_shown = m_pressed = -1;
    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
    // The menu is drawn whole by the next draw message (or a redraw while it is shown).
    m_wholeDue = true;
    m_drawnLit = nullptr;
    CPanel::Activate();
    MousePointer.SetTooltipsEnabled(true);
}

void CMainMenuScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    FreePictures();
    StopUiSound(m_click);
    CPanel::Deactivate(result);
    // Sent: the main window takes the menu off before the command posted arrives.
    if (MainWindowHandle)
        ::SendMessage(MainWindowHandle, CMD_DIALOGDONE,
                      reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)), 0);
}

void CMainMenuScreen::Choose(UINT command) {
    m_pressed = -1;
    Deactivate(command);
}

void CMainMenuScreen::DrawBackdrop() const {
    if (!IsDisplayReady())
        return;
    // Works while the menu's own pictures are freed too: a temporary copy is loaded, and this
    // pointer keeps it alive until the drawing is done.
    std::unique_ptr<CBmp64k> loaded;
    const CBmp64k* picture = m_background.get();
    if (!picture) {
        loaded = std::make_unique<CBmp64k>(PictureName("menu_.bmp").c_str());
        picture = loaded.get();
    }
    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    picture->DrawOwn(m_rect.left, m_rect.top, 0, 0, FALSE);
    UnlockBackBuffer();
}

bool CMainMenuScreen::Drawable() const {
    if (!m_background || TestFlags(VoHidden))
        return false;
    const CMainWindow* w = GetMainWindow();
    // The flags must equal ScreenMainMenu exactly, so the menu stays undrawn while another
    // screen's flag is set as well. Without a main window it may draw.
    return !w || w->ScreenFlags == ScreenMainMenu;
}

void CMainMenuScreen::Draw() {
    if (!Drawable())
        return;
    LockBackBuffer();
    m_background->DrawOwn(m_rect.left, m_rect.top, 0, 0, FALSE);
    if (m_lit)
        m_lit->DrawOwn(m_litRect.left, m_litRect.top, 0, 0, FALSE);
    UnlockBackBuffer();
    m_drawnLit = m_lit;
    m_drawnRect = m_litRect;
    m_wholeDue = false;
}

// Redraws the backdrop and the lit picture clipped to the area, which wipes the previously lit
// picture without touching the rest. The caller's clip rectangle is put back afterwards.
void CMainMenuScreen::DrawArea(const RECT& area) {
    CRect clip;
    if (!clip.IntersectRect(area, ::ScreenRect))
        return;
    RECT saved;
    GetClipRect(&saved);
    SetClipRect(&clip);
    LockBackBuffer();
    m_background->DrawOwn(m_rect.left, m_rect.top, 0, 0, FALSE);
    if (m_lit)
        m_lit->DrawOwn(m_litRect.left, m_litRect.top, 0, 0, FALSE);
    UnlockBackBuffer();
    SetClipRect(&saved);
    m_drawnLit = m_lit;
    m_drawnRect = m_litRect;
}

LRESULT CMainMenuScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // m_lastDraw records what this message drew: 0 nothing, 1 an area, 2 the whole menu.
    if (message == WM_DRAWFRAME) {
        m_lastDraw = 0;
        if (IsActive() && Drawable()) {
            if (m_wholeDue) {
                Redraw();
                m_lastDraw = 2;
            } else if (m_lit != m_drawnLit || (m_lit && !(m_litRect == m_drawnRect))) {
                // The area must cover both the old picture and the new one. With the menu at (0,
                // 0), going from button 0, (112, 64)-(324, 200), to button 1, (84, 88)-(320, 236),
                // repaints (84, 64)-(324, 236).
                CRect area;
                area.UnionRect(m_drawnLit ? m_drawnRect : CRect(), m_lit ? m_litRect : CRect());
                DrawArea(area);
                ::PresentRect(&area);
                m_lastDraw = 1;
            }
        }
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

void CMainMenuScreen::HitTest(WPARAM keys, LONG x, LONG y) {
    if (!m_rect.PtInRect(CPoint(x, y)))
        return;
    m_lit = nullptr;
    m_hovered = -1;
    if (m_mask) {
        const LONG column = x - m_rect.left, row = y - m_rect.top;
        const LONG width = m_mask->GetWidth(0), height = m_mask->GetHeight(0);
        // A mask smaller than the menu holds no button outside it.
        if (column < width && row < height)
            m_hovered =
                ButtonOfMaskValue(m_mask->Pixels()[size_t(row) * size_t(width) + size_t(column)]);
    }
    // The first button met while the mouse button is held becomes the pressed one and stays so
    // until release. With button 2 pressed, moving onto button 3 sets m_shown to -1 and lights
    // nothing; moving back lights button 2 again.
    if (keys == MK_LBUTTON) {
        if (m_pressed < 0)
            m_pressed = m_shown = m_hovered;
        else
            m_shown = m_hovered == m_pressed ? m_pressed : -1;
    } else if (m_pressed < 0) {
        m_shown = m_hovered;
    }
    if (m_pressed >= 0) {
        if (m_hovered == m_pressed) {
            m_lit = m_pressedPictures[size_t(m_pressed)].get();
            m_litRect = m_pressedRects[size_t(m_pressed)];
            m_shown = m_pressed;
        }
    } else if (m_shown >= 0) {
        m_lit = m_normal[size_t(m_shown)].get();
        m_litRect = m_normalRects[size_t(m_shown)];
    }
    // A disabled button is still hovered and can be pressed, but it shows no picture; OnLButtonUp
    // tests the same bit before choosing.
    if (m_hovered >= 0 && (m_disabled >> m_hovered) & 1)
        m_lit = nullptr;
}

LRESULT CMainMenuScreen::OnMouseMove(WPARAM keys, LONG x, LONG y) {
    HitTest(keys, x, y);
    return 0;
}

LRESULT CMainMenuScreen::OnLButtonDown(WPARAM keys, LONG x, LONG y) {
    HitTest(keys, x, y);
    if (m_pressed >= 0 && m_click && !m_click->IsPlaying())
        m_click->Play(SoundSettings.SoundSfxPos, 0, 0, kClickPriority, 0);
    return 1;
}

LRESULT CMainMenuScreen::OnLButtonUp(WPARAM keys, LONG x, LONG y) {
    // Read before the HitTest below, which changes m_shown. After a drag off the pressed button
    // m_shown is -1, so nothing is chosen.
    const bool chosen = m_shown >= 0 && !((m_disabled >> m_shown) & 1);
    const UINT command = chosen ? CommandOf(m_shown) : 0;
    if (chosen)
        PostToMainWindow(command, 0, 0);
    m_pressed = -1;
    HitTest(keys, x, y);
    if (chosen) {
        // Must come before Deactivate, which frees the pictures this draws.
        Redraw();
        Deactivate(command);
    }
    return 1;
}

// Looks through the current folder and stops at the first regular file with a saved game's name.
// The error-code overloads make an unreadable folder end in false instead of an exception.
bool SaveGamesExist() {
    std::error_code error;
    std::filesystem::directory_iterator it(platform::GetCurrentDirectoryPath(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind;
        if (IsSaveFileName(it->path().filename().string()) && it->is_regular_file(kind))
            return true;
    }
    return false;
}
