/*
 * Runs the town screen: it loads the art and sounds for one visit, animates the figures, finds the
 * spot under the pointer and leads on to the shop, inn, school, map or menu. WM_DRAWFRAME brings
 * the time: Advance moves the frame counters by the steps due, Scene lists what they show in
 * painting order, and DrawChanges repaints only where this list differs from the one before. The
 * mouse handlers draw nothing themselves; they set the hot spot and the animation bits that the
 * next draw picks up. Activate must load the art before the first draw, and Deactivate frees it.
 * The step clock and the birds' wait are kept from visit to visit.
 */
#include "campaign/town/town.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "battle/battleview.h"
#include "campaign/state/campaign.h"
#include "campaign/talk/npctalk.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/sound/sound.h"
#include "foundation/text/texttable.h"
#include "frontend/panelcover.h"
#include "frontend/screenfiles.h"
#include "frontend/screensound.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr WPARAM kEscape = 27;
constexpr int kPriority = 128;
// The tips of the town.
constexpr const char* kTipsFile = "main\\text\\tips\\town.txt";

// Places of the fixed pictures, relative to the screen's corner.
constexpr POINT kLitShopAt{264, 264}, kLitSchoolAt{436, 300}, kLitInnAt{144, 332},
    kTavernAt{124, 312}, kSignAt{360, 232}, kGateAt{180, 148}, kStarsAt{340, 288},
    kFighterAt{516, 344}, kMageAt{452, 328}, kShopkeeperAt{276, 296}, kVaneAt{308, 64},
    kGuardsAt{184, 158};
// The random figures' places, by place number 1 to 5 (horse) or 1 to 4 (baba, dervish).
constexpr POINT kHorsePlaces[5] = {{104, 404}, {104, 404}, {256, 344}, {448, 400}, {140, 400}};
// Equal numbers of these two tables lie close together: place 1 is x 216 here and x 224 for the
// dervish. LoadArt therefore never gives both figures the same number.
constexpr POINT kBabaPlaces[4] = {{216, 364}, {308, 424}, {384, 424}, {580, 384}};
constexpr POINT kDervishPlaces[4] = {{224, 364}, {324, 424}, {392, 420}, {592, 388}};
// The gate's frames: 0 open .. 8 closed.
constexpr int kGateClosed = 8;
constexpr int kSignFrames = 10, kVaneFrames = 8, kStarFrames = 9;
// Steps the stars stay dark after a run.
constexpr int kStarsRest = 10;
// The frame at which a teacher pauses at the top.
constexpr int kTeacherTop = 10;

// Clocks and states that last for the whole run, not one visit.
DWORD g_stepTime = 0;
// A flag of its own is needed because 0 is a valid tick count and can't mean "not set".
bool g_stepClockSet = false;
DWORD g_birdsWait = 0;
bool g_birdsWaitSet = false;
int g_fighterDirection = 0;
int g_mageDirection = 0;
int g_starsRest = 0;

// A whole number 0 .. n - 1 from the run-time generator.
int U(int n) {
    // An empty or negative range gives 0, so a caller can't cause a division by zero.
    if (n <= 0)
        return 0;
    // The product is taken in 64 bits so that it can't overflow. With n = 5, a draw of 16384 gives
    // 2, while 32767 gives 5, which the last % n brings back to 0.
    return int((long long)crt_rand() * n / 32767 % n);
}

void UpdatePointer() {
    MousePointer.Update();
}

std::unique_ptr<CA16> ReadSet(const std::string& name) {
    UpdatePointer();
    return ReadScreenSprites(name);
}

std::unique_ptr<CBmp64k> ReadPicture(const std::string& name) {
    UpdatePointer();
    return ReadScreenPicture(name);
}

// A missing set counts as 0 frames: its animation then ends at its first step, and Scene leaves it
// out.
int Frames(const CA16* set) {
    return set ? int(set->FrameCount()) : 0;
}

void DrawPicture(const CBmp64k* p, LONG x, LONG y) {
    if (p)
        p->DrawRectTransparent(x, y, 0, 0, p->GetWidth(0), p->GetHeight(0));
}

// Where the overlay, drawn over the town alone, changes it: its drawn pixels that are not the
// town's own (the town black without its picture).
RECT OverlayChanges(const CBmp64k* town, const CBmp64k* overlay) {
    RECT out{0, 0, 0, 0};
    if (!overlay)
        return out;
    const LONG w = overlay->GetWidth(0), h = overlay->GetHeight(0);
    // Pixels can be compared by a common index only when both pictures have the same size. With a
    // town of another size the whole overlay counts as changed.
    const bool same = town && town->GetWidth(0) == w && town->GetHeight(0) == h;
    if (town && !same)
        return RECT{0, 0, w, h};
    bool any = false;
    for (LONG y = 0; y < h; ++y) {
        // Rows are kept bottom row first.
        const size_t row = size_t(h - 1 - y) * size_t(w);
        // The row offset is turned over so that y runs from the top: in a picture 480 high, y = 0
        // reads stored row 479.
        for (LONG x = 0; x < w; ++x) {
            const WORD o = overlay->Pixels()[row + size_t(x)];
            // A zero pixel is one the overlay doesn't draw. Without a town picture each other
            // pixel counts as a change.
            if (o == 0 || (town && town->Pixels()[row + size_t(x)] == o))
                continue;
            if (!any) {
                // Rows come from the top down, so top is fixed by the first hit and only the other
                // sides can grow. Hits at (5, 2) and then (3, 4) turn {5, 2, 6, 3} into {3, 2, 6,
                // 5}; right and bottom are exclusive.
                out = {x, y, x + 1, y + 1};
                any = true;
            } else {
                out.left = std::min(out.left, x);
                out.right = std::max(out.right, x + 1);
                out.bottom = y + 1;
            }
        }
    }
    return out;
}

void StopIfPlaying(const std::unique_ptr<CSound>& sound) {
    if (sound)
        if (CSoundChannel* channel = sound->IsPlaying())
            channel->Stop();
}

CCampaign& Campaign() {
    return TheCampaign();
}

// Null when there is no main window or when its view is of another type. The talk window accepts a
// null view.
CBattleView* View() {
    CMainWindow* w = GetMainWindow();
    return w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr;
}

} // namespace

CTownScreen::CTownScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CTownScreen::CreateChildren();
}

CTownScreen::~CTownScreen() {
    m_active = false;
    FreeArt();
    FreeSounds();
}

void CTownScreen::CreateChildren() {
    // The button has no area, so it can't be clicked. The check keeps a repeated call from adding
    // a second one.
    if (!FindChild(EnterButtonId))
        AddChild(new CTextButton(EnterButtonId, CRect(0, 0, 0, 0), "", nullptr, 0, CMD_OK, 0));
}

int CTownScreen::HotSpotOfIndex(int index) {
    switch (index) {
    case 144:
        return TownShop;
    case 128:
        return TownInn;
    case 192:
        return TownSchool;
    case 160:
        return TownGate;
    case 176:
        return TownExit;
    default:
        return TownNone;
    }
}

int CTownScreen::TooltipLine(int hotSpot) {
    switch (hotSpot) {
    case TownShop:
        return 233;
    case TownInn:
        return 236;
    case TownSchool:
        return 234;
    case TownGate:
        return 237;
    case TownExit:
        return 235;
    default:
        return -1;
    }
}

// Takes a point in screen coordinates. With the screen's corner at (100, 50), the point (110, 70)
// reads column 10 of row 20 in the mask. Without a mask no place is hot.
int CTownScreen::HitTest(LONG x, LONG y) const {
    const CRect s = ScreenRect();
    if (!m_mask || !s.PtInRect(CPoint(x, y)))
        return TownNone;
    const LONG mx = x - s.left, my = y - s.top;
    // The mask may be smaller than the screen's rectangle; points beyond it hit nothing.
    if (mx >= m_mask->GetWidth(0) || my >= m_mask->GetHeight(0))
        return TownNone;
    // Mask rows are read top row first, unlike the rows of the 16-bit pictures in OverlayChanges.
    return HotSpotOfIndex(m_mask->Pixels()[size_t(my) * size_t(m_mask->GetWidth(0)) + size_t(mx)]);
}

bool CTownScreen::MissionTaken() const {
    return Campaign().FirstTaken() != -1;
}

void CTownScreen::LoadArt() {
    FreeArt();
    const std::string town = "graphics\\interface\\town\\";
    const std::string birds = "graphics\\interface\\TownBirds\\";
    m_town = ReadPicture(town + "townmain.bmp");
    UpdatePointer();
    m_mask = ReadScreenPicture256(town + "townmask.bmp");
    m_overlay = ReadPicture("graphics\\interface\\Town\\Town_add.bmp");
    // Needs both pictures loaded. It is worked out once per load, so drawing the birds doesn't
    // have to compare the pictures again.
    m_overlayChanges = OverlayChanges(m_town.get(), m_overlay.get());
    char name[128];
    for (int i = 0; i < 9; ++i) {
        std::snprintf(name, sizeof name, "%sBirds%d\\sprites.16a", birds.c_str(), i + 1);
        m_birds[size_t(i)] = ReadSet(name);
    }
    m_guards = ReadSet(birds + "Guards\\sprites.16a");

    // Places are drawn anew at each load. They count from 1, as the folder names do, so the tables
    // are read at place - 1; place 3 of the horse is {256, 344}.
    const int horsePlace = U(5) + 1;
    const int babaPlace = U(4) + 1;
    int dervishPlace = U(4) + 1;
    // Drawn again until the two differ, or the dervish and the baba would stand almost on top of
    // each other.
    while (dervishPlace == babaPlace)
        dervishPlace = U(4) + 1;
    m_horseAt = kHorsePlaces[horsePlace - 1];
    m_babaAt = kBabaPlaces[babaPlace - 1];
    m_dervishAt = kDervishPlaces[dervishPlace - 1];
    for (int i = 0; i < 2; ++i) {
        std::snprintf(name, sizeof name, "%sBABA%d\\A%d\\sprites.16a", birds.c_str(), babaPlace,
                      i + 1);
        m_babaSets[size_t(i)] = ReadSet(name);
    }
    for (int i = 0; i < 3; ++i) {
        // The folder goes by the place, so the set loaded here must use the same number that chose
        // m_horseAt.
        std::snprintf(name, sizeof name, "%sHORSE%d\\A%d\\sprites.16a", birds.c_str(), horsePlace,
                      i + 1);
        m_horseSets[size_t(i)] = ReadSet(name);
    }
    std::snprintf(name, sizeof name, "%sDERVISH%d\\sprites.16a", birds.c_str(), dervishPlace);
    m_dervish = ReadSet(name);
    m_tavern = ReadSet("graphics\\interface\\townbirds\\tavern\\sprites.16a");
    m_litInn = ReadPicture(town + "Tavern_l.bmp");
    for (int i = 0; i < kSignFrames; ++i) {
        std::snprintf(name, sizeof name, "%ssign\\V%.2d.bmp", town.c_str(), i);
        m_signFrames[size_t(i)] = ReadPicture(name);
    }
    // The bound is included: the gate has nine frames, T00 to T08.
    for (int i = 0; i <= kGateClosed; ++i) {
        std::snprintf(name, sizeof name, "%sdoor\\T%.2d.bmp", town.c_str(), i);
        m_gateFrames[size_t(i)] = ReadPicture(name);
    }
    for (int i = 0; i < kStarFrames; ++i) {
        std::snprintf(name, sizeof name, "%sstars\\S%.2d.bmp", town.c_str(), i);
        m_starFrames[size_t(i)] = ReadPicture(name);
    }
    m_litSchool = ReadPicture(town + "Trener_l.bmp");
    m_fighter = ReadSet("graphics\\interface\\townbirds\\fighter\\sprites.16a");
    m_mage = ReadSet("graphics\\interface\\townbirds\\mage\\sprites.16a");
    m_shopkeeper = ReadSet("graphics\\interface\\townbirds\\shopie\\sprites.16a");
    m_litShop = ReadPicture(town + "Shop_l.bmp");
    for (int i = 0; i < kVaneFrames; ++i) {
        std::snprintf(name, sizeof name, "%sfluger\\F%.2d.bmp", town.c_str(), i);
        m_vaneFrames[size_t(i)] = ReadPicture(name);
    }

    // At rest: the sign at V00, the gate at T08, the stars at S00, the weathervane at F00.
    m_tavernFrame = -1;
    // The counters start one before their resting frame because the single step below raises them
    // by one. Starting at -1 also passes by the tests for frame 0 that would play a sound.
    m_signFrame = -1;
    // One beyond the last frame, 9: whether the step closes, opens or only clamps the gate, it
    // comes out at 8.
    m_gateFrame = kGateClosed + 1;
    m_starsFrame = -1;
    m_fighterFrame = 0;
    m_mageFrame = 0;
    m_shopkeeperFrame = -1;
    m_vaneFrame = -1;
    m_guardsDirection = 0;
    m_anim = TownAnimShopkeeper | TownAnimTavern | TownAnimStars | TownAnimSign | TownAnimVane;
    // This step is what points m_sign, m_gate, m_stars and m_vane at their pictures; until then
    // they are null and not drawn.
    StepAnimations();
    // The sign, the stars and the weathervane have only reached frame 0, so their bits are still
    // set and would start a full run.
    m_anim = 0;
    m_tavernFrame = m_shopkeeperFrame = 0;
    // For these two, -1 means standing still. Scene shows frame 0 then, and StepAnimations leaves
    // them alone until StartTimedFigures sets the frame to 0.
    m_babaFrame = m_horseFrame = -1;
    m_dervishFrame = -1;
}

void CTownScreen::FreeArt() {
    // The bounds are found by the address of their set. They must go with the sets, as a set
    // loaded later could get an old address and be given the wrong bounds.
    m_drawnBounds.clear();
    m_town.reset();
    m_mask.reset();
    m_overlay.reset();
    for (auto& s : m_birds)
        s.reset();
    m_guards.reset();
    for (auto& s : m_babaSets)
        s.reset();
    for (auto& s : m_horseSets)
        s.reset();
    m_baba = m_horse = nullptr;
    m_dervish.reset();
    m_tavern.reset();
    m_litInn.reset();
    for (auto* frames : {&m_signFrames})
        for (auto& f : *frames)
            f.reset();
    for (auto& f : m_gateFrames)
        f.reset();
    for (auto& f : m_starFrames)
        f.reset();
    for (auto& f : m_vaneFrames)
        f.reset();
    // These only point into the frame arrays emptied above and must not be left pointing at freed
    // pictures.
    m_sign = m_gate = m_stars = m_vane = nullptr;
    m_litSchool.reset();
    m_fighter.reset();
    m_mage.reset();
    m_shopkeeper.reset();
    m_litShop.reset();
}

void CTownScreen::CreateSounds() {
    FreeSounds();
    // Stands in the order of the sound slots, since the loop below uses one index for both. A null
    // entry loads nothing; StepAnimations loads the gate's and the guards' sounds when they are
    // needed, as each has two files.
    const char* files[SoundCount] = {
        "SFX\\Town\\Crowd.wav",  nullptr,
        nullptr,                 "SFX\\Town\\Birds1.wav",
        "SFX\\Town\\Birds2.wav", "SFX\\Town\\Flugel.wav",
        "SFX\\Town\\Flag.wav",   "SFX\\Town\\Point.wav",
        "SFX\\Town\\Shop\\enter.wav", "SFX\\Town\\School\\Point.wav",
        "SFX\\Town\\Stars.wav",  "SFX\\Town\\Horse2.wav",
        "SFX\\Town\\Horse3.wav", "SFX\\Town\\Horse1.wav",
    };
    for (size_t i = 0; i < m_sounds.size(); ++i)
        if (files[i])
            LoadUiSound(m_sounds[i], files[i]);
}

void CTownScreen::FreeSounds() {
    for (auto& s : m_sounds)
        StopUiSound(s);
}

void CTownScreen::Activate() {
    // Tooltips stay off while the screen is built and come back at the end of this method.
    MousePointer.SetTooltipsEnabled(false);
    LoadArt();
    CreateSounds();
    m_anim = 0;
    m_gateOpen = false;
    m_guardForward = false;
    Campaign().SendAddHeroes(View());
    // A panel left from before is deleted and then forgotten by the cover, so that no pointer to
    // the deleted child remains.
    if (m_tipsCover.Panel()) {
        DeleteChildById(TipsId);
        SetTips(nullptr);
    }
    if (GameOptions.TipsMode) {
        std::string text;
        if (ReadGameText(kTipsFile, &text)) {
            SetTips(new CTipsPanel(TipsId, TipsRect, text.c_str()));
            AddChild(m_tipsCover.Panel());
        } else {
            ScreenLog(std::string(kTipsFile) + ": can't be read");
        }
    }
    const DWORD now = GetTickCount();
    m_birdsTime = now;
    m_guardsDirection = 0;
    // The guards start at the last frame, the end that direction 1 leads to. The max keeps an
    // empty set at 0, not -1.
    m_guardsFrame = std::max(0, Frames(m_guards.get()) - 1);
    m_dervishFrame = 0;
    m_anim |= TownAnimDervish;
    m_babaTime = now;
    // The first wait is 2000 to 3999 milliseconds.
    m_babaWait = 2000 + DWORD(U(2000));
    m_babaFrame = -1;
    // Set now so that the figure already stands in its place before its first run;
    // StartTimedFigures chooses the set for each run.
    m_baba = m_babaSets[0].get();
    m_horseTime = now;
    m_horseWait = 2000 + DWORD(U(2000));
    m_horseFrame = -1;
    m_horseSet = 0;
    m_horse = m_horseSets[0].get();
    m_hotSpot = TownNone;
    // Makes the first draw of this visit advance, even in the same millisecond as the last draw of
    // the one before.
    m_advanced = false;
    m_redraw.Invalidate();
    LockBackBuffer();
    // The screen goes black at once, so the former screen doesn't stay visible until the town's
    // first draw.
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
    CPanel::Activate();
    // Has to come before Redraw, because Draw does nothing while the flag is off.
    m_active = true;
    Redraw();
    if (const auto& crowd = m_sounds[SoundCrowd]; crowd && !crowd->IsPlaying())
        crowd->Play(SoundSettings.SoundSfxPos, 0, 1, kPriority, 0);
    MousePointer.SetTooltipsEnabled(true);
}

void CTownScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    // Cleared before the art is freed, so that neither Draw nor GetText works on a screen being
    // taken down.
    m_active = false;
    if (m_tipsCover.Panel()) {
        DeleteChildById(TipsId);
        SetTips(nullptr);
    }
    FreeArt();
    FreeSounds();
    CPanel::Deactivate(result);
}

void CTownScreen::Close() {
    HandleMessage(CMD_OK, 0, 0);
}

const char* CTownScreen::GetText() const {
    if (!m_active)
        return nullptr;
    const int line = TooltipLine(HitTest(MousePointer.X(), MousePointer.Y()));
    // The text table may be shorter than these line numbers; the tooltip is then left out. A spot
    // without a tooltip gives -1 and ends here too.
    if (line < 0 || size_t(line) >= TextLineCount())
        return nullptr;
    return TextLine(line);
}

LRESULT CTownScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Swallowed so that neither Return nor a cancel can end the town. The ways out are its hot
    // spots.
    if ((message == WM_KEYDOWN && wParam == VK_RETURN) || message == CMD_CANCEL)
        return 1;
    // At rest the town draws when its figures may step, or when something came; under a
    // dialog it draws nothing and draws whole once the dialog has gone.
    m_redraw.Note(message);
    if (message == WM_DRAWFRAME && m_active) {
        CMainWindow* w = GetMainWindow();
        const DWORD now = GetTickCount();
        if (!w || w->ScreenFlags != 0) {
            m_redraw.Invalidate();
        } else if (const bool clocks = m_redraw.OnlyClocksDue(); m_redraw.Take(now)) {
            // A step of the figures draws and presents what it changed, nothing else; anything
            // that came draws the town whole.
            if (!clocks)
                m_scene.Forget();
            // The next due time is asked for only after this call, since drawing moves the clocks
            // that NextStepAt reads.
            DrawAtRest(now);
            m_redraw.DueAtTick(NextStepAt());
        }
    }
    if (message == CMD_CLOSETIPS && m_tipsCover.Panel()) {
        DeleteChildById(TipsId);
        SetTips(nullptr);
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

LRESULT CTownScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    m_hotSpot = HitTest(x, y);
    // Each move sends the guards towards their last frame, unless the gate case below turns them
    // round. StepAnimations sets the direction to 0 at either end.
    m_guardsDirection = 1;
    bool shopOn = false, schoolOn = false;
    switch (m_hotSpot) {
    case TownNone:
        SelectGameCursor(CursorDefault);
        break;
    case TownShop:
        // Only the values 96 to 99 pass, so about 4 moves in 100 set the shopkeeper going.
        if (!(m_anim & TownAnimShopkeeper) && crt_rand() % 100 > 95)
            m_anim |= TownAnimShopkeeper;
        // The flag holds whether the previous move was over the shop already, so the sound starts
        // on entering and not again with each move inside.
        if (!m_shopSoundOn) {
            StopIfPlaying(m_sounds[SoundSchool]);
            PlayScreenSound(m_sounds[SoundShop]);
        }
        shopOn = true;
        break;
    case TownSchool:
        m_anim |= TownAnimTeachers;
        if (!m_schoolSoundOn) {
            StopIfPlaying(m_sounds[SoundShop]);
            PlayScreenSound(m_sounds[SoundSchool]);
        }
        schoolOn = true;
        break;
    case TownInn:
        m_anim |= TownAnimTavern;
        break;
    case TownExit:
        m_anim |= TownAnimStars;
        break;
    case TownGate:
        // Without a mission the guards come out before the shut gate; with one they keep back, as
        // the gate will open.
        m_guardsDirection = MissionTaken() ? 1 : -1;
        break;
    default:
        break;
    }
    // Both flags are replaced on each move, so leaving a building clears its flag and the next
    // visit sounds again.
    m_shopSoundOn = shopOn;
    m_schoolSoundOn = schoolOn;
    return 0;
}

LRESULT CTownScreen::OnLButtonDown(WPARAM, LONG x, LONG y) {
    UINT command = 0;
    switch (HitTest(x, y)) {
    case TownShop:
        command = CommandShop;
        break;
    case TownInn:
        command = CommandInn;
        break;
    case TownSchool:
        command = CommandSchool;
        break;
    case TownGate:
        // Without a mission the gate only starts a talk over the town, and the screen stays open.
        if (!MissionTaken()) {
            ShowNpcTalk(View(), GateTalk);
            return 1;
        }
        command = CommandGlobalMap;
        break;
    case TownExit:
        // The menu is asked for without closing the town, unlike the places that share the end of
        // this method.
        PostToMainWindow(CommandTownMenu, 0, 0);
        return 1;
    default:
        return 1;
    }
    // Only the cases that chose a command get here, the others having returned, so a command of 0
    // is never posted.
    Close();
    PostToMainWindow(command, 0, 0);
    return 1;
}

LRESULT CTownScreen::OnKeyDown(WPARAM key) {
    if (key == VK_RETURN || key == kEscape)
        return 1;
    return CPanel::OnKeyDown(key);
}

// Moves each figure by one step. A bit in m_anim keeps a run going, and most runs clear their own
// bit when they end. Advance calls this for each step due, and LoadArt calls it once to set the
// resting pictures.
void CTownScreen::StepAnimations() {
    const DWORD now = GetTickCount();
    if (m_anim & TownAnimShopkeeper) {
        // Past the last frame the figure returns to frame 0, its rest, and the run ends.
        if (++m_shopkeeperFrame >= Frames(m_shopkeeper.get())) {
            m_shopkeeperFrame = 0;
            m_anim &= ~TownAnimShopkeeper;
        }
    }
    if (m_anim & TownAnimTavern) {
        // The start of a run is known by frame 0: the inn's sound plays once then, after the
        // shop's and the school's have been stopped.
        if (m_tavernFrame == 0) {
            StopIfPlaying(m_sounds[SoundShop]);
            StopIfPlaying(m_sounds[SoundSchool]);
            PlayScreenSound(m_sounds[SoundInn]);
        }
        if (++m_tavernFrame >= Frames(m_tavern.get())) {
            m_tavernFrame = 0;
            m_anim &= ~TownAnimTavern;
        }
    }
    if (m_anim & TownAnimTeachers) {
        // A teacher at frame 0 has about 4 chances in 100 per step to set out, then rises one
        // frame a step to 10. There he waits with the same chance to turn back, and on reaching 0
        // he stops and clears the bit. The direction is tested before the frame moves, so he turns
        // at 0 and 10 exactly.
        auto step = [this](int& frame, int& direction) {
            if (frame <= 0 && direction == 0)
                direction = crt_rand() % 100 > 95 ? 1 : 0;
            else if (frame == kTeacherTop)
                direction = crt_rand() % 100 > 95 ? -1 : 0;
            else if (frame == 0 && direction == -1) {
                direction = 0;
                m_anim &= ~TownAnimTeachers;
            }
            frame += direction;
        };
        step(m_fighterFrame, g_fighterDirection);
        step(m_mageFrame, g_mageDirection);
    }
    // The gate: shut while no mission is taken; else it opens under the pointer.
    if (!MissionTaken()) {
        // Set at once rather than step by step, whatever the gate showed before.
        m_gateFrame = kGateClosed;
    } else if (HitTest(MousePointer.X(), MousePointer.Y()) == TownGate) {
        // The flag makes the sound play once per opening, while the frame goes down by one each
        // step, 8 to 0 in eight steps. If the pointer leaves halfway, closing goes on from the
        // frame reached.
        if (!m_gateOpen) {
            if (CSound* s = LoadUiSound(m_sounds[SoundGate], "SFX\\Town\\GateUp.wav"))
                s->Play(SoundSettings.SoundSfxPos, 0, 0, kPriority, 0);
            m_gateOpen = true;
        }
        if (m_gateFrame > 0)
            --m_gateFrame;
    } else {
        if (m_gateOpen) {
            if (CSound* s = LoadUiSound(m_sounds[SoundGate], "SFX\\Town\\GateDn.wav"))
                s->Play(SoundSettings.SoundSfxPos, 0, 0, kPriority, 0);
            m_gateOpen = false;
        }
        if (m_gateFrame < kGateClosed)
            ++m_gateFrame;
    }
    // Keeps the index within the nine pictures, also for the 9 that LoadArt starts from.
    m_gateFrame = std::clamp(m_gateFrame, 0, kGateClosed);
    m_gate = m_gateFrames[size_t(m_gateFrame)].get();
    if (m_anim & TownAnimStars) {
        if (m_starsFrame == 0)
            PlayScreenSound(m_sounds[SoundStars]);
        // After frame 8 the stars go dark, but the counter runs on: the steps at 9 to 18 raise
        // g_starsRest from 1 to 10, and the tenth sets both back to 0. The rest counts only steps
        // taken with the bit set, that is, while the pointer keeps asking for the stars.
        ++m_starsFrame;
        if (m_starsFrame >= 0 && m_starsFrame < kStarFrames) {
            m_stars = m_starFrames[size_t(m_starsFrame)].get();
        } else {
            if (++g_starsRest >= kStarsRest)
                g_starsRest = m_starsFrame = 0;
            m_stars = nullptr;
            m_anim &= ~TownAnimStars;
        }
    }
    if (m_anim & TownAnimSign) {
        // The sound belongs to the moment the sign leaves its resting frame, not to each step of
        // the run.
        if (m_signFrame == 0)
            PlayScreenSound(m_sounds[SoundSign]);
        if (++m_signFrame >= kSignFrames) {
            m_signFrame = 0;
            m_anim &= ~TownAnimSign;
        }
        m_sign = m_signFrames[size_t(std::max(m_signFrame, 0))].get();
    }
    if (m_anim & TownAnimVane) {
        if (m_vaneFrame == 0)
            PlayScreenSound(m_sounds[SoundVane]);
        if (++m_vaneFrame >= kVaneFrames) {
            m_vaneFrame = 0;
            m_anim &= ~TownAnimVane;
        }
        m_vane = m_vaneFrames[size_t(std::max(m_vaneFrame, 0))].get();
    }
    // These counters have no upper limit here. Advance decides when a flock is past its last
    // frame, and Scene skips such a frame.
    if (m_anim & TownAnimBirds)
        for (int& f : m_birdFrames)
            ++f;
    if (m_anim & TownAnimDervish) {
        const int n = Frames(m_dervish.get());
        // The dervish turns without end; his bit stays set for the visit. Without his set the
        // frame is -1, which Scene doesn't draw.
        m_dervishFrame = n > 0 ? (m_dervishFrame + 1) % n : -1;
    }
    if ((m_anim & TownAnimBaba) && m_babaFrame != -1) {
        // Renewed at each step of the run, so the wait for the next one counts from the end of
        // this one and not from its start.
        m_babaTime = now;
        if (++m_babaFrame >= Frames(m_baba)) {
            m_babaFrame = -1;
            m_anim &= ~TownAnimBaba;
        }
    }
    if ((m_anim & TownAnimHorse) && m_horseFrame != -1) {
        m_horseTime = now;
        if (++m_horseFrame >= Frames(m_horse)) {
            m_horseFrame = -1;
            m_anim &= ~TownAnimHorse;
        }
    }
    // The guards walk out before the shut gate and back.
    m_guardsFrame += m_guardsDirection;
    // m_guardForward remembers the way last sounded, so each change of direction plays its sound
    // once and the steps that follow stay quiet.
    if (m_guardsDirection == 1 && !m_guardForward) {
        if (CSound* s = LoadUiSound(m_sounds[SoundGuards], "SFX\\Town\\Guard2.wav"))
            s->Play(SoundSettings.SoundSfxPos, 0, 0, kPriority, 0);
        m_guardForward = true;
    } else if (m_guardsDirection == -1 && m_guardForward) {
        if (CSound* s = LoadUiSound(m_sounds[SoundGuards], "SFX\\Town\\Guard1.wav"))
            s->Play(SoundSettings.SoundSfxPos, 0, 0, kPriority, 0);
        m_guardForward = false;
    }
    const int guards = Frames(m_guards.get());
    if (m_guardsFrame < 0 || m_guardsFrame >= guards) {
        // At either end the guards are held at the last valid frame, and their sound stops with
        // them. An empty set gives frame 0.
        m_guardsFrame = m_guardsFrame < 0 ? 0 : std::max(0, guards - 1);
        m_guardsDirection = 0;
        StopUiSound(m_sounds[SoundGuards]);
    }
}

void CTownScreen::StartTimedFigures(DWORD now) {
    // The unsigned difference stays right when the tick count wraps to 0.
    if (now - m_babaTime > m_babaWait) {
        m_babaTime = now;
        m_babaFrame = 0;
        // Later waits are longer than the first could be: 2000 to 6999 milliseconds.
        m_babaWait = 2000 + DWORD(U(5000));
        m_baba = m_babaSets[size_t(U(2))].get();
        m_anim |= TownAnimBaba;
    }
    if (now - m_horseTime > m_horseWait) {
        m_horseTime = now;
        m_horseFrame = 0;
        m_horseWait = 2000 + DWORD(U(5000));
        // The number is kept beside the pointer because PlayHooves chooses its beats by it.
        m_horseSet = U(3);
        m_horse = m_horseSets[size_t(m_horseSet)].get();
        m_anim |= TownAnimHorse;
    }
}

int CTownScreen::DervishFrames() const {
    return Frames(m_dervish.get());
}

DWORD CTownScreen::NextStepAt() const {
    // The first of the clocks Draw looks at to fall due (each steps once past its wait).
    DWORD at = g_stepTime + StepPeriod + 1;
    const auto sooner = [&at](DWORD start, DWORD wait) {
        // One is added because the figures start only when more than the wait has passed: from
        // 1000 with a wait of 2000, the first moment is 3001.
        const DWORD due = start + wait + 1;
        // The signed difference orders the times across the wrap of the tick count. A due time of
        // 5 against 4294967290 gives 11, so it counts as later.
        if (static_cast<LONG>(due - at) < 0)
            at = due;
    };
    sooner(m_babaTime, m_babaWait);
    sooner(m_horseTime, m_horseWait);
    // While birds fly, the step clock moves them; their own wait matters only for the next start.
    if (!(m_anim & TownAnimBirds))
        sooner(m_birdsTime, g_birdsWait);
    return at;
}

DWORD CTownScreen::StartBirds(DWORD now) {
    m_anim |= TownAnimBirds;
    // The nine bird sets form three groups of three. Group 1 with 2 flocks uses sets 3 and 4.
    m_birdGroup = U(3);
    m_flocks = U(3) + 1;
    PlayScreenSound(m_sounds[m_flocks == 1 ? SoundBirds1 : SoundBirds2]);
    m_birdsTime = now;
    m_birdFrames = {0, 0, 0};
    // The result is the wait before the next flight, 1000 to 2999 milliseconds, which Advance
    // keeps in g_birdsWait.
    return 1000 + DWORD(U(2000));
}

void CTownScreen::PlayHooves() {
    // The beats are tied to frames of each set: set 1 sounds at 8 and 14, for instance. A standing
    // horse has frame -1, which matches none.
    const int f = m_horseFrame;
    auto play = [this](Slot slot) { PlayScreenSound(m_sounds[slot]); };
    if (m_horseSet == 0 && f == 14)
        play(SoundHorse2);
    else if (m_horseSet == 1 && (f == 8 || f == 14))
        play(SoundHorse2);
    else if (m_horseSet == 2 && f == 1)
        play(SoundHorse1);
    else if (m_horseSet == 2 && f == 14)
        play(SoundHorse2);
}

void CTownScreen::Advance(DWORD now) {
    // A second draw in the same millisecond shows what the first showed.
    if (m_advanced && now == m_advancedAt)
        return;
    m_advanced = true;
    m_advancedAt = now;
    if (!g_stepClockSet) {
        g_stepTime = now;
        g_stepClockSet = true;
    }
    if (!g_birdsWaitSet) {
        g_birdsWait = 1000 + DWORD(U(2000));
        g_birdsWaitSet = true;
    }
    // Every step due since the last draw, so that the figures keep their pace at rest; the
    // hooves of a frame not drawn still sound.
    for (int steps = TakeSteps(g_stepTime, StepPeriod, now); steps > 0; --steps) {
        // Per step, the values 95 to 99 start the sign, 5 in 100, and below only 98 and 99 start
        // the weathervane, 2 in 100. A run already going is not disturbed, as its bit is set
        // anyway.
        if (U(100) > 94)
            m_anim |= TownAnimSign;
        if (U(100) > 97)
            m_anim |= TownAnimVane;
        StepAnimations();
        // The last step is left to the call at the end of this method. With 3 steps due, two sound
        // here and the third there.
        if (steps > 1)
            PlayHooves();
    }
    // Comes after the steps, so a figure that starts now is drawn at frame 0 before it moves on.
    StartTimedFigures(now);
    if (now - m_birdsTime > g_birdsWait && !(m_anim & TownAnimBirds))
        g_birdsWait = StartBirds(now);
    // The birds fly over the roofs: the overlay shows with them, and once more at the draw where
    // the last flock has flown.
    m_birdsShown = (m_anim & TownAnimBirds) != 0;
    if (m_birdsShown) {
        int finished = 0;
        for (int i = 0; i < m_flocks; ++i) {
            // A flock whose set is missing counts as flown, or the flight would never end.
            const CA16* set = m_birds[size_t(3 * m_birdGroup + i)].get();
            if (!set || m_birdFrames[size_t(i)] >= Frames(set))
                ++finished;
        }
        if (finished == m_flocks)
            m_anim &= ~TownAnimBirds;
        // Renewed at each advance while birds are shown, so the next wait starts when the flight
        // is over.
        m_birdsTime = now;
    }
    PlayHooves();
}

RECT CTownScreen::DrawnBounds(const CA16* set, int frame) const {
    // Measures the frames of a set only at the first request and keeps them. m_lastBounds first
    // tries the set found last time; the size test also covers a list that FreeArt has emptied
    // since.
    if (m_lastBounds >= m_drawnBounds.size() || m_drawnBounds[m_lastBounds].set != set) {
        m_lastBounds = 0;
        while (m_lastBounds < m_drawnBounds.size() && m_drawnBounds[m_lastBounds].set != set)
            ++m_lastBounds;
        if (m_lastBounds == m_drawnBounds.size()) {
            SetBounds bounds{set, {}};
            for (int f = 0; f < Frames(set); ++f)
                bounds.frames.push_back(set->DrawnBounds(f));
            // The search ended at the old size, which is the index the new entry gets. With three
            // sets known, a fourth is found at 3.
            m_drawnBounds.push_back(std::move(bounds));
        }
    }
    const std::vector<RECT>& frames = m_drawnBounds[m_lastBounds].frames;
    return frame >= 0 && size_t(frame) < frames.size() ? frames[size_t(frame)] : RECT{0, 0, 0, 0};
}

std::vector<CTownScreen::Thing> CTownScreen::Scene() const {
    const CRect s = ScreenRect();
    const LONG ox = s.left, oy = s.top;
    std::vector<Thing> scene;
    // A frame out of range adds nothing. This is how a flock that has flown its last frame
    // vanishes while others still fly.
    const auto set = [this, &scene](const CA16* a, LONG x, LONG y, int frame) {
        if (!a || frame < 0 || frame >= Frames(a))
            return;
        CRect r(DrawnBounds(a, frame));
        r.OffsetRect(x, y);
        scene.push_back({a, nullptr, frame, x, y, r, r});
    };
    // Each entry carries two rectangles: the one compared for changes and the one painted. They
    // differ for the overlay, which is painted whole but counts only where it alters the town.
    const auto picture = [&scene](const CBmp64k* p, LONG x, LONG y, const RECT* bounds = nullptr) {
        if (!p)
            return;
        CRect whole(0, 0, p->GetWidth(0), p->GetHeight(0));
        CRect r = bounds ? CRect(*bounds) : whole;
        whole.OffsetRect(x, y);
        r.OffsetRect(x, y);
        scene.push_back({nullptr, p, 0, x, y, r, whole});
    };
    // The town itself (black without its picture) under everything.
    scene.push_back({nullptr, m_town.get(), -1, ox, oy, s, s});
    // The overlay comes after the flocks, so its pixels cover the birds. The order of this list is
    // the painting order.
    if (m_birdsShown) {
        for (int i = 0; i < m_flocks; ++i)
            set(m_birds[size_t(3 * m_birdGroup + i)].get(), ox, oy, m_birdFrames[size_t(i)]);
        picture(m_overlay.get(), ox, oy, &m_overlayChanges);
    }
    if (m_hotSpot == TownShop)
        picture(m_litShop.get(), ox + kLitShopAt.x, oy + kLitShopAt.y);
    else if (m_hotSpot == TownSchool)
        picture(m_litSchool.get(), ox + kLitSchoolAt.x, oy + kLitSchoolAt.y);
    else if (m_hotSpot == TownInn)
        picture(m_litInn.get(), ox + kLitInnAt.x, oy + kLitInnAt.y);
    set(m_tavern.get(), ox + kTavernAt.x, oy + kTavernAt.y, m_tavernFrame);
    picture(m_sign, ox + kSignAt.x, oy + kSignAt.y);
    picture(m_gate, ox + kGateAt.x, oy + kGateAt.y);
    picture(m_stars, ox + kStarsAt.x, oy + kStarsAt.y);
    set(m_fighter.get(), ox + kFighterAt.x, oy + kFighterAt.y, m_fighterFrame);
    set(m_mage.get(), ox + kMageAt.x, oy + kMageAt.y, m_mageFrame);
    set(m_shopkeeper.get(), ox + kShopkeeperAt.x, oy + kShopkeeperAt.y, m_shopkeeperFrame);
    picture(m_vane, ox + kVaneAt.x, oy + kVaneAt.y);
    set(m_guards.get(), ox + kGuardsAt.x, oy + kGuardsAt.y, m_guardsFrame);
    set(m_horse, ox + m_horseAt.x, oy + m_horseAt.y, std::max(m_horseFrame, 0));
    set(m_baba, ox + m_babaAt.x, oy + m_babaAt.y, std::max(m_babaFrame, 0));
    set(m_dervish.get(), ox + m_dervishAt.x, oy + m_dervishAt.y, m_dervishFrame);
    return scene;
}

void CTownScreen::Paint(const std::vector<Thing>& scene, const CRect& area) const {
    RECT saved;
    GetClipRect(&saved);
    CRect clip;
    // Returns before the clip is changed, so there is nothing to restore.
    if (!clip.IntersectRect(area, saved))
        return;
    SetClipRect(&clip);
    // All that meets the area is painted from the bottom up, even what did not change itself,
    // because sprites and transparent pictures let the things below show through.
    for (const Thing& t : scene) {
        CRect meet;
        if (!meet.IntersectRect(t.paint, clip))
            continue;
        if (t.set)
            t.set->DrawOwn(t.x, t.y, t.frame, 0, FALSE);
        else if (t.frame < 0 && t.picture)
            t.picture->DrawOwn(t.x, t.y, 0, 0, FALSE);
        else if (t.frame < 0)
            FillRect(t.paint.left, t.paint.top, t.paint.right, t.paint.bottom, 0);
        else
            DrawPicture(t.picture, t.x, t.y);
    }
    SetClipRect(&saved);
}

std::vector<CRect> CTownScreen::DrawChanges(DWORD now) {
    Advance(now);
    std::vector<Thing> scene = Scene();
    std::vector<SSceneItem> items;
    items.reserve(scene.size());
    // Two entries count as the same only with equal address, frame and rectangle. Pictures carry
    // frame 0 throughout, so a change of gate or sign shows by its address.
    for (const Thing& t : scene)
        items.push_back({t.set ? static_cast<const void*>(t.set) : t.picture, t.frame, t.rect});
    const CRect s = ScreenRect();
    std::vector<CRect> changed = m_scene.Take(std::move(items), s);
    if (changed.empty())
        return changed;
    // A full repaint is known by its single rectangle, equal to the screen. It skips the cutting
    // below, because the town must then also be painted under the panel.
    const bool whole = changed.size() == 1 && changed.front() == s;
    // What changes under the tips panel's cover does not show: left out.
    if (const CRect cover = m_tipsCover.Cover(); !whole && !cover.IsRectEmpty()) {
        std::vector<CRect> outside;
        outside.reserve(changed.size());
        for (const CRect& r : changed)
            AddOutside(outside, r, cover);
        changed.swap(outside);
    }
    // One lock spans the painting of all areas; the tips panel and the children are drawn after it
    // is released.
    LockBackBuffer();
    for (const CRect& r : changed)
        Paint(scene, r);
    UnlockBackBuffer();
    if (whole) {
        // A full repaint has covered the children too, so they are drawn again here. The method
        // ends here, as the tips panel is one of them and needs no second pass.
        CPanel::Draw();
        m_tipsCover.FindOnce();
        return changed;
    }
    // The tips panel lies over the town (its shadow over the town's pixels): drawn again where
    // a change meets it, clipped to the change.
    if (CVisualObject* tips = m_tipsCover.Panel()) {
        RECT saved;
        GetClipRect(&saved);
        for (const CRect& r : changed) {
            CRect clip;
            // Cut to the clip in force as well, so the panel never draws beyond what the caller
            // allowed.
            if (!clip.IntersectRect(r, tips->ScreenRect()) || !clip.IntersectRect(clip, saved))
                continue;
            SetClipRect(&clip);
            tips->Draw();
        }
        SetClipRect(&saved);
    }
    return changed;
}

void CTownScreen::SetTips(CVisualObject* tips) {
    m_tipsCover.Set(tips);
}

void CTownScreen::Draw() {
    if (!m_active || TestFlags(VoHidden))
        return;
    // With the remembered scene gone, the comparison finds the whole screen changed. Presenting is
    // left to the caller, while DrawAtRest presents its own areas.
    m_scene.Forget();
    DrawChanges(GetTickCount());
}

void CTownScreen::DrawAtRest(DWORD now) {
    if (!m_active || TestFlags(VoHidden))
        return;
    // What changed, in one present.
    CStepAreas areas;
    for (const CRect& r : DrawChanges(now))
        areas.Add(r);
    areas.Present();
}

void InstallTown() {
    CAppServices& services = AppServices();
    // Copied before the member is replaced, so the new installer can call the old one. Installers
    // thus form a chain in which the earlier run first and this one has the last word on
    // factory.town.
    auto before = services.installScreens;
    services.installScreens = [before](CScreenFactory& factory) {
        if (before)
            before(factory);
        factory.town = [](LONG id, const RECT& rect) -> CPanel* { return new CTownScreen(id, rect); };
    };
}
