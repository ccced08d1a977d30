/*
 * Shows the game's option values in a panel of switches, lists and a speed slider, and writes them
 * back when the player accepts. CreateChildren loads each control from the current values and
 * StoreOptions later finds the controls again by their ids, so the children must exist before
 * anything is stored. The values live in three places: the global GameOptions, the global display
 * flags, and the main window with its battle view. Changing a control here alters no option until
 * CMD_OK arrives at the active dialog.
 */
#include "frontend/optionsdialog.h"

#include <cstdint>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/text/font.h"
#include "frontend/textdialog.h"
#include "shell/battleviewbase.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/slider.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// Dialog text lines.
constexpr int kOkLine = 0;
constexpr int kCancelLine = 1;
constexpr int kTitleLine = 150;

// Where the options live: the window's speed, the battle view's options, the display's detail
// flags (null where there is no window or view).
struct Targets {
    // These stay null without a window or view; Read then gives 0 and Write drops the value. The
    // three display flags are globals and so have an address from the start.
    int* speed = nullptr;
    int* formation = nullptr;
    int* wimpy = nullptr;
    int* allHitPoints = nullptr;
    int* flyingHitPoints = nullptr;
    int* shadows = &::Shadows;
    int* lighting = &::Lighting;
    int* animation = &::Animation;
};

// The pointers lead into the live window and battle view, so they last no longer than those
// objects. Both callers fetch a fresh set for one call and keep none of it.
Targets TargetsOf(CMainWindow* w) {
    Targets t;
    if (!w)
        return t;
    t.speed = &w->GameSpeed;
    // The window can exist without a battle view; then the speed can be reached but the four view
    // options stay null.
    if (CBattleViewBase* view = w->BattleView) {
        t.formation = &view->FormationMode;
        t.wimpy = &view->WimpyMode;
        t.allHitPoints = &view->ShowAllHitPoints;
        t.flyingHitPoints = &view->ShowFlyingHP;
    }
    return t;
}

// The value of an option that is not there reads 0.
int Read(const int* option) {
    return option ? *option : 0;
}
void Write(int* option, int value) {
    if (option)
        *option = value;
}

// Controls take their value as raw state bytes, here one 32-bit integer in the machine's byte
// order. Copying it into a byte array avoids casting pointers between types.
void LoadValue(CVisualObject* control, std::int32_t value) {
    BYTE slot[4];
    std::memcpy(slot, &value, sizeof slot);
    control->LoadState(slot);
}

// A slider's state is two 32-bit integers in this order: position in bytes 0 to 3, range in bytes
// 4 to 7.
void LoadSlider(CSlider* slider, std::int32_t position, std::int32_t range) {
    const std::int32_t values[2] = {position, range};
    BYTE slot[8];
    std::memcpy(slot, values, sizeof slot);
    slider->LoadState(slot);
}

// Makes a switch with one text row. Any nonzero value is loaded as 1, so a flag holding 4 shows as
// on.
CChoiceSwitch* Switch(LONG id, const RECT& rect, const char* text, const char* tooltip, int value) {
    auto* s = new CChoiceSwitch(id, rect.left, rect.top, rect.right, rect.bottom, Font1,
                                TextRampWhite, tooltip);
    s->AddString(text);
    LoadValue(s, value ? 1 : 0);
    return s;
}

// Makes a list of three rows whose row index is the option's value. A value outside 0 to 2 selects
// row 0, so 3 and -1 both show the first row.
CChoiceList* List(LONG id, const RECT& rect, const int (&lines)[3], int tooltipLine, int value) {
    auto* list = new CChoiceList(id, rect.left, rect.top, rect.right, rect.bottom, Font1,
                                 TextRampWhite, DialogText(tooltipLine));
    for (int line : lines)
        list->AddString(DialogText(line));
    LoadValue(list, value >= 0 && value <= 2 ? value : 0);
    return list;
}

// A switch's or list's value, a slider's position.
int ValueOf(const CVisualObject* dialog, LONG id) {
    // A missing child gives a null pointer, which both casts pass through as null, so the result
    // is 0, just as for a child of another type.
    const CVisualObject* child = dialog->FindChild(id);
    if (const auto* group = dynamic_cast<const CChoiceGroup*>(child))
        return static_cast<int>(group->Value());
    if (const auto* slider = dynamic_cast<const CSlider*>(child))
        return static_cast<int>(slider->Position());
    return 0;
}

} // namespace

COptionsScreen::COptionsScreen(LONG id, LONG left, LONG top, LONG right, LONG bottom)
    : CDialogBase(id, left, top, right, bottom) {}

void COptionsScreen::CreateChildren() {
    // A second call would add every control again under the same ids, so it returns at once.
    if (m_built)
        return;
    m_built = true;
    const CGameOptions& o = GameOptions;
    const Targets t = TargetsOf(GetMainWindow());
    const WORD* white = TextRampWhite;

    AddChild(new CLabel(TitleId, CRect(40, 20, 448, 40), DialogText(kTitleLine), Font1, white,
                        TextCentre));
    auto* speedLabel =
        new CLabel(SpeedLabelId, CRect(40, 56, 232, 80), DialogText(50), Font1, white, TextCentre);
    AddChild(speedLabel);
    auto* speed = new CSlider(SpeedId, 40, 84, 232, 108, DialogText(51));
    // Without a main window the slider starts at position 0.
    LoadSlider(speed, Read(t.speed), SpeedRange);
    // The host's speed is the server's to set in a network game.
    if (SessionMode == SessionClient || SessionMode == SessionHostAndPlay)
        speed->SetFlags(VoEnabled, FALSE);
    speed->SetLinkedControl(speedLabel);
    AddChild(speed);

    auto* timeFlow = Switch(TimeFlowId, CRect(40, 120, 232, 144), DialogText(55), DialogText(54),
                            o.ShowTimeFlow);
    auto* smoothing =
        Switch(SmoothingId, CRect(40, 148, 232, 172), DialogText(53), DialogText(52), o.Smoothing);
    auto* shadows = Switch(ShadowsId, CRect(40, 176, 232, 200), PatchTextLine(52),
                           PatchTextLine(52), Read(t.shadows));
    auto* lighting = Switch(LightingId, CRect(40, 204, 232, 228), PatchTextLine(53),
                            PatchTextLine(53), Read(t.lighting));
    auto* animation = Switch(AnimationId, CRect(40, 232, 232, 256), PatchTextLine(54),
                             PatchTextLine(54), Read(t.animation));
    auto* allHitPoints = Switch(AllHitPointsId, CRect(256, 56, 472, 80), DialogText(57),
                                DialogText(56), Read(t.allHitPoints));
    auto* flying = Switch(FlyingHitPointsId, CRect(256, 84, 472, 108), DialogText(78),
                          DialogText(78), Read(t.flyingHitPoints));
    auto* tips =
        Switch(TipsId, CRect(256, 112, 472, 136), DialogText(156), DialogText(156), o.TipsMode);
    for (CVisualObject* s :
         {static_cast<CVisualObject*>(timeFlow), static_cast<CVisualObject*>(smoothing),
          static_cast<CVisualObject*>(shadows), static_cast<CVisualObject*>(lighting),
          static_cast<CVisualObject*>(animation), static_cast<CVisualObject*>(allHitPoints),
          static_cast<CVisualObject*>(flying), static_cast<CVisualObject*>(tips)})
        AddChild(s);

    AddChild(new CLabel(AutoCastingLabelId, CRect(256, 152, 448, 176), DialogText(159), Font1,
                        white, 0));
    // The three text lines stand for the values 0, 1 and 2 in that order; reordering them would
    // change what a stored value means.
    auto* autoCasting =
        List(AutoCastingId, CRect(256, 180, 448, 252), {160, 161, 162}, 164, o.AutoCasting);
    AddChild(autoCasting);
    AddChild(
        new CLabel(FormationLabelId, CRect(40, 264, 232, 288), DialogText(58), Font1, white, 0));
    auto* formation =
        List(FormationId, CRect(40, 288, 232, 360), {60, 61, 62}, 59, Read(t.formation));
    AddChild(formation);
    AddChild(new CLabel(WimpyLabelId, CRect(256, 264, 424, 288), DialogText(63), Font1, white, 0));
    auto* wimpy = List(WimpyId, CRect(256, 288, 424, 360), {65, 66, 67}, 64, Read(t.wimpy));
    AddChild(wimpy);

    // The buttons 8 pixels below the lists, at w/7..3w/7 and 4w/7..6w/7.
    const LONG w = m_rect.Width();
    // The division drops the remainder: a panel 512 wide puts OK at 73 to 219 and Cancel at 292 to
    // 438.
    auto* ok = new CTextButton(OkId, CRect(w / 7, 368, 3 * w / 7, 392), DialogText(kOkLine), Font1,
                               0, CMD_OK, 0);
    auto* cancel = new CTextButton(CancelId, CRect(4 * w / 7, 368, 6 * w / 7, 392),
                                   DialogText(kCancelLine), Font1, 0, CMD_CANCEL, 0);
    AddChild(ok);
    AddChild(cancel);

    // Keyboard neighbours.
    timeFlow->LinkUp(speed);
    smoothing->LinkUp(timeFlow);
    shadows->LinkUp(smoothing);
    lighting->LinkUp(shadows);
    animation->LinkUp(lighting);
    flying->LinkUp(allHitPoints);
    tips->LinkUp(flying);
    wimpy->LinkUp(tips);
    allHitPoints->LinkLeft(speed);
    autoCasting->LinkLeft(timeFlow);
    autoCasting->LinkLeft(smoothing);
    autoCasting->LinkLeft(flying);
    wimpy->LinkLeft(formation);
    cancel->LinkLeft(ok);
}

// Reads every control by id and writes its value to where the option lives. A control that cannot
// be found counts as 0.
void COptionsScreen::StoreOptions() {
    CGameOptions& o = GameOptions;
    CMainWindow* w = GetMainWindow();
    const Targets t = TargetsOf(w);
    // The speed is set through the window's own method; the pointer in Targets serves only to read
    // it.
    if (w)
        w->SetGameSpeed(ValueOf(this, SpeedId));
    o.TipsMode = ValueOf(this, TipsId) & 1;
    o.ShowTimeFlow = ValueOf(this, TimeFlowId) & 1;
    o.Smoothing = ValueOf(this, SmoothingId) & 1;
    Write(t.shadows, ValueOf(this, ShadowsId) & 1);
    // Read before lighting is written, because lighting depends on it: with animation 0 and the
    // lighting switch at 1, lighting is stored as 0.
    const int animation = ValueOf(this, AnimationId) & 1;
    Write(t.animation, animation);
    // Without animated terrain there is no lighting either.
    Write(t.lighting, animation ? ValueOf(this, LightingId) & 1 : 0);
    Write(t.allHitPoints, ValueOf(this, AllHitPointsId) & 1);
    Write(t.flyingHitPoints, ValueOf(this, FlyingHitPointsId) & 1);
    // Kept in locals because the battle view calls below need the same numbers again.
    const int formation = ValueOf(this, FormationId);
    const int wimpy = ValueOf(this, WimpyId);
    Write(t.formation, formation);
    Write(t.wimpy, wimpy);
    o.AutoCasting = ValueOf(this, AutoCastingId);
    // The view is told after the values are written. With no view, formation and wimpy choices are
    // dropped, while AutoCasting is still kept in GameOptions. The remainder holds each argument
    // below 3 and leaves the list values 0 to 2 unchanged.
    if (w && w->BattleView) {
        w->BattleView->SendEvent70c(formation % 3);
        w->BattleView->SendEvent70(wimpy % 3);
        w->BattleView->SendEvent70b(o.AutoCasting % 3);
    }
}

LRESULT COptionsScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Storing comes before the base class handles the message, so the controls are read before it
    // can act on OK. Any other command, Cancel included, passes on with nothing stored.
    if (message == CMD_OK && IsActive())
        StoreOptions();
    return CPanel::HandleMessage(message, wParam, lParam);
}
