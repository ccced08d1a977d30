#include "campaign/school/schoolscreen.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/infowindow.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/talk/npctalk.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/core/gameglobals.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/lentinfo.h"
#include "frontend/screenfiles.h"
#include "frontend/screensound.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/controls/tipspanel.h"
#include "shell/controls/uisound.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/stepareas.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr UINT kPreviousHero = 1044;
constexpr UINT kNextHero = 1045;
constexpr UINT kSchoolPrice = MsgSchoolPrice;
constexpr UINT kRescroll = 1032;
constexpr WPARAM kEscape = 27;
constexpr int kTeachLine = 231;
constexpr int kLeaveLine = 232;
constexpr int kFighterTipLine = 170;
constexpr int kMageTipLine = 175;
constexpr int kSpeechPriority = 128;
constexpr DWORD kStepPeriod = 83;
constexpr DWORD kTurnWait = 200;
constexpr DWORD kHintRest = 500;
constexpr DWORD kHintStep = 300;
// Every step of the teachers' clock changes nothing while both stand still; the school then
// looks again this long after a draw if no other clock falls due sooner.
constexpr int kEveryStepQuiet = 1 << 20;
constexpr DWORD kQuietWait = 60000;

constexpr const char* kTraining = "graphics\\interface\\training\\";
constexpr const char* kHallSoundFiles[CSchoolScreen::HallSounds] = {
    "SFX\\Town\\School\\Command1.wav",
    "SFX\\Town\\School\\Command2.wav",
    "SFX\\Town\\School\\Command3.wav",
    "SFX\\Town\\School\\Fight1.wav",
    "SFX\\Town\\School\\Fight2.wav",
    "SFX\\Town\\School\\Enter.wav",
    "SFX\\Out.wav",
    "SFX\\Town\\School\\teach.wav",
    "SFX\\Town\\School\\Rotate.wav"};
constexpr const char* kSkillSoundFiles[10] = {
    "SFX\\ChrGen\\Skill\\FSword.wav", "SFX\\ChrGen\\Skill\\FAxe.wav",
    "SFX\\ChrGen\\Skill\\FPike.wav",  "SFX\\ChrGen\\Skill\\FClub.wav",
    "SFX\\ChrGen\\Skill\\FBow.wav",   "SFX\\ChrGen\\Skill\\MFire.wav",
    "SFX\\ChrGen\\Skill\\MWater.wav", "SFX\\ChrGen\\Skill\\MEarth.wav",
    "SFX\\ChrGen\\Skill\\MAir.wav",   "SFX\\ChrGen\\Skill\\MAstral.wav"};

// A column of the pillar: its art folder, mask value and rectangle (on the screen).
struct Column {
    const char* folder;
    int mask;
    RECT rect;
};
constexpr Column kFighterColumns[CSchoolScreen::Columns] = {{"sword", 255, {200, 196, 280, 228}},
                                                            {"axe", 158, {200, 216, 280, 252}},
                                                            {"pike", 135, {200, 272, 280, 288}},
                                                            {"club", 210, {200, 248, 280, 276}},
                                                            {"bow", 55, {200, 288, 280, 308}}};
constexpr Column kMageColumns[CSchoolScreen::Columns] = {{"fire", 135, {264, 232, 284, 260}},
                                                         {"water", 55, {192, 240, 216, 260}},
                                                         {"earth", 210, {228, 272, 256, 298}},
                                                         {"air", 255, {224, 200, 252, 224}},
                                                         {"astral", 158, {224, 236, 256, 262}}};
constexpr RECT kFighterMaskRect = {192, 192, 284, 312};
constexpr RECT kMageMaskRect = {188, 188, 288, 308};

std::unique_ptr<CBmp64k> Picture(const std::string& name) {
    return ReadScreenPicture(name);
}

void DrawWhole(const CBmp64k* picture, LONG x, LONG y) {
    if (picture)
        picture->DrawOwn(x, y, 0, 0, FALSE);
}

void DrawIn(const CBmp64k* picture, LONG x, LONG y, LONG w, LONG h) {
    if (picture)
        picture->DrawRect(x, y, 0, 0, std::min(w, picture->GetWidth(0)),
                          std::min(h, picture->GetHeight(0)));
}

std::string Number(int value) {
    std::string s = std::to_string(value);
    InsertThousandsSeparators(s);
    return s;
}

const WORD* Gold() {
    return FontPaletteGold ? FontPaletteGold->Table() : nullptr;
}
const WORD* Yellow() {
    return FontPaletteYellow ? FontPaletteYellow->Table() : nullptr;
}

DWORD RandomBelow(DWORD n) {
    return n ? DWORD(std::rand()) % n : 0;
}

} // namespace

void InstallSchoolScreen(CScreenFactory& factory) {
    factory.school = [](LONG id, const RECT& rect) -> CPanel* {
        return new CSchoolScreen(id, rect);
    };
    if (!SchoolTalk())
        SchoolTalk() = [](const std::string& talkName) {
            CMainWindow* w = GetMainWindow();
            ShowNpcTalk(w ? dynamic_cast<CBattleView*>(w->BattleView) : nullptr, talkName.c_str());
        };
    CampaignScreens().resetSchoolRemarks = [] {
        CMainWindow* w = GetMainWindow();
        if (auto* school = w ? dynamic_cast<CSchoolScreen*>(w->SchoolScreen) : nullptr)
            school->ResetRemarkFlags();
    };
}

std::function<void(const std::string&)>& SchoolTalk() {
    static std::function<void(const std::string&)> talk;
    return talk;
}

// --- CTeacherPanel

CTeacherPanel::CTeacherPanel(CSchoolScreen* school)
    : CVisualObject(Id, PanelRect.left, PanelRect.top, PanelRect.right, PanelRect.bottom),
      m_school(school) {
    m_flags |= VoFocusable;
}

CTeacherPanel::~CTeacherPanel() {
    StopRemark();
}

void CTeacherPanel::LoadPictures() {
    FreePictures();
    const std::string b = std::string(kTraining) + "buttons\\";
    m_on[0] = Picture(b + "b1on.bmp");
    m_on[1] = Picture(b + "b2on.bmp");
    m_off[0] = Picture(b + "b1off.bmp");
    m_off[1] = Picture(b + "b2off.bmp");
    m_area = Picture(std::string(kTraining) + "ButtonsArea.bmp");
    m_pressed = m_highlighted = -1;
}

void CTeacherPanel::FreePictures() {
    for (auto& p : m_on)
        p.reset();
    for (auto& p : m_off)
        p.reset();
    m_area.reset();
}

void CTeacherPanel::PlayRemark(const std::string& file) {
    StopRemark();
    m_remark = std::make_unique<CSound>(file);
    m_remark->Play(SoundSettings.SoundSpeechPos, 0, 0, kSpeechPriority, 0);
}

void CTeacherPanel::StopRemark() {
    StopUiSound(m_remark);
}

int CTeacherPanel::HitTest(LONG x, LONG y) const {
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    for (int i = 0; i < 2; ++i) {
        CRect r(i == 0 ? TeachRect : LeaveRect);
        r.OffsetRect(origin.left, origin.top);
        if (r.PtInRect(CPoint(x, y)))
            return i;
    }
    return -1;
}

LRESULT CTeacherPanel::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const bool held = (flags & MK_LBUTTON) != 0;
    m_highlighted = hit >= 0 && (!held || hit == m_pressed) ? hit : -1;
    return 0;
}

LRESULT CTeacherPanel::OnLButtonDown(WPARAM, LONG x, LONG y) {
    m_pressed = HitTest(x, y);
    m_highlighted = m_pressed;
    if (m_pressed == 1 && m_school)
        m_school->PlayHallSound(CSchoolScreen::Out);
    return 1;
}

LRESULT CTeacherPanel::OnLButtonUp(WPARAM flags, LONG x, LONG y) {
    const int hit = HitTest(x, y);
    const int pressed = m_pressed;
    m_pressed = -1;
    OnMouseMove(flags & ~WPARAM(MK_LBUTTON), x, y);
    if (pressed < 0 || hit != pressed || !m_school)
        return 1;
    if (hit == 0)
        m_school->Teach();
    else
        m_school->Leave();
    return 1;
}

void CTeacherPanel::Draw() {
    if (!m_school || !m_school->IsShown())
        return;
    m_school->UpdateMoney();
    const CRect origin = Parent() ? Parent()->ScreenRect() : CRect();
    LockBackBuffer();
    DrawWhole(m_area.get(), origin.left + 480, origin.top);
    for (int i = 0; i < 2; ++i) {
        CRect r(i == 0 ? TeachRect : LeaveRect);
        r.OffsetRect(origin.left, origin.top);
        const bool down = i == m_pressed && i == m_highlighted;
        DrawIn((down ? m_on : m_off)[size_t(i)].get(), r.left, r.top, r.Width(), r.Height());
        const WORD* colours = i == m_highlighted ? Yellow() : Gold();
        if (Font4) {
            Font4->DrawText((r.left + r.right) / 2, r.top + r.Height() / 4 + 8 + (down ? 1 : 0),
                            TextLine(i == 0 ? kTeachLine : kLeaveLine), TextCentre | TextVCentre,
                            colours);
            const std::string value =
                i == 0 ? Number(m_school->Cost()) : Number(m_school->MoneyAfter());
            Font4->DrawText((r.left + r.right) / 2, r.top + 3 * r.Height() / 4 + (down ? 1 : 0),
                            value.c_str(), TextCentre | TextVCentre, colours);
        }
    }
    UnlockBackBuffer();
}

// --- CSchoolScreen

int CSchoolScreen::SkillCodeOfColumn(int column) {
    static constexpr int kCodes[Columns] = {1, 2, 4, 3, 5};
    return column >= 0 && column < Columns ? kCodes[column] : -1;
}

int CSchoolScreen::RemarkBand(int value) {
    return value <= 20 ? 0 : value <= 50 ? 1 : 2;
}

std::string CSchoolScreen::RemarkFile(int code, int band, bool mage) {
    char name[64];
    std::snprintf(name, sizeof name, "Speech\\training\\npc%ds%dl%d.wav", mage ? 34 : 33, code,
                  band + 1);
    return name;
}

CSchoolScreen::CSchoolScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    ResetRemarkFlags();
    CSchoolScreen::CreateChildren();
}

CSchoolScreen::~CSchoolScreen() {
    // The information window is the column's: it must not go with the children.
    if (m_info)
        RemoveChild(m_info);
    m_info = nullptr;
    FreeArt();
}

void CSchoolScreen::CreateChildren() {
    if (!m_teacher) {
        m_teacher = new CTeacherPanel(this);
        AddChild(m_teacher);
    }
}

void CSchoolScreen::ResetRemarkFlags() {
    m_remarks.fill(1);
}

CUnit* CSchoolScreen::Hero() const {
    return m_view && m_heroId ? AsUnit(m_view->ObjectAt(m_heroId)) : nullptr;
}

void CSchoolScreen::PlayHallSound(int index, bool loop) {
    const auto& sound = m_hallSounds[size_t(index)];
    if (!sound || sound->IsPlaying())
        return;
    sound->Play(SoundSettings.SoundSfxPos, 0, loop ? 1 : 0, 128, 0);
}

void CSchoolScreen::StopHallSound(int index) {
    if (const auto& sound = m_hallSounds[size_t(index)])
        if (CSoundChannel* channel = sound->IsPlaying())
            channel->Stop();
}

void CSchoolScreen::DeleteTips() {
    if (!m_tips)
        return;
    CTipsPanel* tips = m_tips;
    m_tips = nullptr;
    RemoveChild(tips);
    delete tips;
}

void CSchoolScreen::ReturnInfoWindow() {
    ::ReturnInfoWindow(*this, m_info);
}

void CSchoolScreen::SelectHero() {
    ThePartyList().Rebuild(*m_view);
    const auto& heroes = ThePartyList().heroes;
    if (m_heroIndex < 0 || m_heroIndex >= int(heroes.size())) {
        m_heroId = 0;
        return;
    }
    CUnit* hero = heroes[size_t(m_heroIndex)];
    m_heroId = hero->id;
    m_view->HandleMessage(MsgCancelCommand, 0, 0);
    hero->SetSelected(1);
    m_view->CountPlayerObjects();
    hero->unitFlags |= UnitFlagPortraitStale;
}

void CSchoolScreen::FreeArt() {
    m_hall.reset();
    m_border.reset();
    for (TeacherArt* t : {&m_mage, &m_fighter}) {
        for (auto& p : t->turn)
            p.reset();
        t->idle.FreeFrames();
        t->mask.reset();
    }
    for (auto& p : m_flash)
        p.reset();
    for (auto* art : {&m_fighterArt, &m_mageArt})
        for (ColumnArt& a : *art)
            a = ColumnArt();
    for (auto& p : m_pillarFrames)
        p.reset();
    for (auto& s : m_skillSounds)
        StopUiSound(s);
    for (auto& s : m_hallSounds)
        StopUiSound(s);
}

void CSchoolScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    CMainWindow* window = GetMainWindow();
    m_view = window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
    if (m_view)
        ThePartyList().Rebuild(*m_view);
    m_info = window ? dynamic_cast<CInfoWindow*>(window->InfoWindow) : nullptr;
    LendInfoWindow(*this, m_info, m_view);
    DeleteTips();
    if (GameOptions.TipsMode) {
        std::string tip;
        ReadGameText("main\\text\\tips\\training.txt", &tip);
        m_tips = new CTipsPanel(TipsId, TipsRect, tip.c_str());
        AddChild(m_tips);
    }
    m_heroIndex = ThePartyList().FindMainHero();
    m_heroId = 0;
    if (m_view)
        SelectHero();
    const CUnit* hero = Hero();
    m_heroMage = hero && (hero->unitFlags & UnitFlagMage);

    m_fighterStates.fill(-1);
    m_mageStates.fill(-1);
    FreeArt();
    const std::string t = kTraining;
    m_hall = Picture(t + "TrnHall.bmp");
    m_border = Picture("graphics\\interface\\inn\\RUOver.bmp");
    char name[96];
    for (bool mage : {true, false}) {
        TeacherArt& teacher = mage ? m_mage : m_fighter;
        const char* who = mage ? "mage" : "fighter";
        teacher.turnFrames = mage ? MageTurnFrames : FighterTurnFrames;
        for (int i = 0; i < teacher.turnFrames; ++i) {
            std::snprintf(name, sizeof name, "movies\\training\\%s\\tr%.4d.bmp", who, i);
            teacher.turn[size_t(i)] = Picture(name);
        }
        std::vector<std::string> idle;
        for (int i = 1; i <= (mage ? 11 : 9); ++i) {
            std::snprintf(name, sizeof name, "movies\\training\\%s\\m%.4d.bmp", who, i);
            idle.emplace_back(name);
        }
        teacher.idle.LoadAll(idle);
        teacher.mask = ReadScreenPicture256(t + "column\\" + who + "\\mask.bmp");
        teacher.turnIndex = 0;
        teacher.idleState = 0;
        teacher.freeSince = timeGetTime();
        teacher.idleDelay = 3000 + RandomBelow(3277);
        auto& art = mage ? m_mageArt : m_fighterArt;
        const Column* columns = mage ? kMageColumns : kFighterColumns;
        for (int c = 0; c < Columns; ++c) {
            const std::string folder = t + "column\\" + who + "\\" + columns[c].folder + "\\";
            art[size_t(c)].on = Picture(folder + "on.bmp");
            art[size_t(c)].shine = Picture(folder + "shine.bmp");
            art[size_t(c)].shineOn = Picture(folder + "shine_on.bmp");
        }
    }
    for (int i = 0; i < 9; ++i) {
        std::snprintf(name, sizeof name, "%sdiamond\\on%.4d.bmp", kTraining, i);
        m_flash[size_t(i)] = Picture(name);
    }
    for (int i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "%scolumn\\rt%.4d.bmp", kTraining, i);
        m_pillarFrames[size_t(i)] = Picture(name);
    }
    for (size_t i = 0; i < m_skillSounds.size(); ++i)
        LoadUiSound(m_skillSounds[i], kSkillSoundFiles[i]);
    for (size_t i = 0; i < m_hallSounds.size(); ++i)
        LoadUiSound(m_hallSounds[i], kHallSoundFiles[i]);
    m_teacher->LoadPictures();

    m_pillar = m_heroMage ? MageSide : FighterSide;
    m_pillarDirection = 0;
    m_animations = m_heroMage ? MageTurn : FighterTurn;
    m_busy = false;
    m_classCheck = true;
    m_chosenCode = -1;
    m_cost = 0;
    m_flashStep = 0;
    m_flashIndex = 0;
    UpdateMoney();

    if (IsDisplayReady() && LockBackBuffer()) {
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        PresentScreen();
    }
    CPanel::Activate();
    SelectGameCursor(CursorDefault);

    const DWORD now = timeGetTime();
    m_turnStamp = now - 300;
    m_lastStep = now;
    m_drillStart = now;
    m_pauseStart = now - 1000000;
    m_pauseLength = 3500 + RandomBelow(1000);
    m_drilling = false;
    m_firstCommand = true;
    m_drillLength = 40000 + RandomBelow(40000);
    m_lastPointed = m_lastHintStep = now;
    m_hintPosition = 0;
    m_covered = false;
    m_drawing = true;
    m_redraw.Invalidate();

    if (m_info)
        m_info->HandleMessage(kRescroll, 0, 0);
    Redraw();
    PlayHallSound(Enter);
    MousePointer.SetTooltipsEnabled(true);

    // One mission of the school's queue is handed over per visit.
    CCampaign& campaign = TheCampaign();
    if (!campaign.schoolMissions.empty()) {
        const int mission = campaign.schoolMissions.front();
        campaign.schoolMissions.erase(campaign.schoolMissions.begin());
        if (SchoolTalk())
            SchoolTalk()("training\\npc34m" + std::to_string(mission));
        campaign.TakeMission(mission);
    }
}

void CSchoolScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    Redraw();
    m_drawing = false;
    FreeArt();
    m_teacher->FreePictures();
    m_teacher->StopRemark();
    DeleteTips();
    ReturnInfoWindow();
    m_heroId = 0;
    CPanel::Deactivate(result);
}

void CSchoolScreen::UpdateMoney() {
    const CPlayer* own = m_view ? m_view->OwnPlayer() : nullptr;
    m_money = own ? own->gold : 0;
    m_moneyAfter = m_money - m_cost;
    m_costText = std::to_string(m_cost);
    m_moneyAfterText = std::to_string(m_moneyAfter);
}

void CSchoolScreen::SendSelection(bool force) {
    const auto& states = m_heroMage ? m_mageStates : m_fighterStates;
    int chosen = -1;
    for (int c = 0; c < Columns && chosen < 0; ++c)
        if (states[size_t(c)] == StateChosen || states[size_t(c)] == (StateChosen | StatePointed))
            chosen = c;
    if (chosen < 0) {
        m_chosenCode = -1;
        m_cost = 0;
        return;
    }
    const int code = SkillCodeOfColumn(chosen);
    if (!force && code == m_chosenCode)
        return;
    m_chosenCode = code;
    if (m_view && m_heroId)
        m_view->SendEvent64(m_heroId, code);
}

bool CSchoolScreen::Teach() {
    UpdateMoney();
    CUnit* hero = Hero();
    if (m_moneyAfter < 0 || m_cost <= 0 || m_chosenCode < 1 || !hero || !m_view)
        return false;
    m_flashStep = 1;
    m_flashIndex = 0;
    m_view->SendEvent61(m_heroId, m_chosenCode);
    const int band = RemarkBand(hero->skills[size_t(m_chosenCode - 1)]);
    const size_t remark = size_t(6 * (m_chosenCode - 1) + 2 * band + (m_heroMage ? 1 : 0));
    if (m_remarks[remark]) {
        m_teacher->PlayRemark(RemarkFile(m_chosenCode, band, m_heroMage));
        m_remarks[remark] = 0;
    }
    if (const auto& teach = m_hallSounds[Teach_])
        teach->Play(SoundSettings.SoundSfxPos, 0, 0, 128, 0);
    SendSelection(true);
    return true;
}

void CSchoolScreen::Leave() {
    HandleMessage(CMD_OK, 0, 0);
    PostToMainWindow(CommandTown, 0, 0);
}

void CSchoolScreen::SwitchHero(int step) {
    if (!m_view)
        return;
    const int count = int(ThePartyList().heroes.size());
    if (count == 0)
        return;
    const bool wasMage = m_heroMage;
    m_heroIndex = m_heroIndex + step;
    if (m_heroIndex < 0)
        m_heroIndex = count - 1;
    if (m_heroIndex >= count)
        m_heroIndex = 0;
    SelectHero();
    const CUnit* hero = Hero();
    m_turnStamp = timeGetTime();
    m_fighterStates.fill(-1);
    m_mageStates.fill(-1);
    m_chosenCode = -1;
    m_cost = 0;
    if (hero && bool(hero->unitFlags & UnitFlagMage) != wasMage)
        m_classCheck = true;
}

void CSchoolScreen::UpdateColumn(std::array<int, Columns>& states, int column, int click) {
    for (int c = 0; c < Columns; ++c) {
        int& s = states[size_t(c)];
        if (c == column || s <= 0 || click != 1)
            continue;
        s &= ~StateChosen;
        if (s == 0)
            s = -1;
    }
    int& s = states[size_t(column)];
    if (s == -1)
        s = click;
    else if (s & StateChosen)
        s &= ~click;
    else
        s |= click;
    s |= StatePointed;
}

void CSchoolScreen::TrackPointer(LONG x, LONG y, bool click) {
    for (auto* states : {&m_fighterStates, &m_mageStates})
        for (int& s : *states)
            if (s > 0) {
                s &= ~StatePointed;
                if (s == 0)
                    s = -1;
            }
    const bool fighter = m_pillar == FighterSide;
    if (!fighter && m_pillar != MageSide)
        return;
    const TeacherArt& side = fighter ? m_fighter : m_mage;
    const RECT& mr = fighter ? kFighterMaskRect : kMageMaskRect;
    const CRect origin = ScreenRect();
    const LONG mx = x - origin.left - mr.left, my = y - origin.top - mr.top;
    const LONG w = mr.right - mr.left, h = mr.bottom - mr.top;
    if (!side.mask || mx < 0 || my < 0 || mx >= w || my >= h || mx >= side.mask->GetWidth(0) ||
        my >= side.mask->GetHeight(0))
        return;
    const int value = side.mask->Pixels()[size_t(my) * size_t(side.mask->GetWidth(0)) + size_t(mx)];
    const Column* columns = fighter ? kFighterColumns : kMageColumns;
    for (int c = 0; c < Columns; ++c) {
        if (columns[c].mask != value)
            continue;
        UpdateColumn(fighter ? m_fighterStates : m_mageStates, c, click ? 1 : 0);
        m_lastPointed = timeGetTime();
        m_hintPosition = SkillCodeOfColumn(c) % Columns;
        if (click)
            PlayScreenSound(m_skillSounds[size_t((fighter ? 0 : 5) + c)]);
    }
    if (value != 0)
        SendSelection(false);
}

LRESULT CSchoolScreen::OnMouseMove(WPARAM flags, LONG x, LONG y) {
    SelectGameCursor(CursorDefault);
    if (!m_teacher->ScreenRect().PtInRect(CPoint(x, y)))
        m_teacher->OnMouseMove(flags, x, y);
    if (!m_busy && m_drawing)
        TrackPointer(x, y, false);
    return 0;
}

LRESULT CSchoolScreen::OnLButtonDown(WPARAM, LONG x, LONG y) {
    if (!m_busy && m_drawing)
        TrackPointer(x, y, true);
    return 1;
}

LRESULT CSchoolScreen::OnKeyDown(WPARAM key) {
    if (key == kEscape) {
        Leave();
        return 1;
    }
    return CPanel::OnKeyDown(key);
}

const char* CSchoolScreen::GetText() const {
    if (!m_drawing)
        return nullptr;
    const auto& states = m_heroMage ? m_mageStates : m_fighterStates;
    for (int c = 0; c < Columns; ++c)
        if (states[size_t(c)] > 0 && (states[size_t(c)] & StatePointed))
            return TextLine((m_heroMage ? kMageTipLine : kFighterTipLine) + SkillCodeOfColumn(c));
    return nullptr;
}

LRESULT CSchoolScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    m_redraw.Note(message);
    switch (message) {
    case WM_DRAWFRAME: {
        // At rest the school draws when one of its clocks falls due, or when something came;
        // under a dialog it draws nothing and draws whole once the dialog has gone.
        CMainWindow* window = GetMainWindow();
        if (!IsActive() || (window && (window->ScreenFlags & ScreenModal))) {
            // The quiet steps up to now count; from here on the draws stop, and the first after
            // them takes one step, as when each step drew.
            if (m_drawing && !m_covered) {
                TakeQuietSteps(timeGetTime());
                m_covered = true;
            }
            m_redraw.Invalidate();
        } else {
            const bool onlySteps = m_redraw.OnlyClocksDue();
            if (m_redraw.Take(timeGetTime())) {
                if (onlySteps && m_drawing && !TestFlags(VoHidden))
                    DrawSteps();
                else
                    Redraw();
                m_redraw.DueAt(NextStepAt());
            }
        }
        break;
    }
    case kPreviousHero:
        SwitchHero(-1);
        break;
    case kNextHero:
        SwitchHero(1);
        break;
    case kSchoolPrice:
        m_cost = static_cast<int>(static_cast<LONG>(wParam));
        UpdateMoney();
        break;
    case CMD_CLOSETIPS:
        DeleteTips();
        break;
    default:
        break;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

// --- Animation

void CSchoolScreen::StartDrill(DWORD now) {
    PlayHallSound(Command2);
    PlayHallSound(m_pillar == FighterSide ? Fight1 : Fight2, true);
    m_drillStart = now;
    m_drilling = true;
    m_pauseLength = 3500 + RandomBelow(1000);
}

void CSchoolScreen::StopDrill(DWORD now) {
    StopHallSound(Fight1);
    StopHallSound(Fight2);
    m_pauseStart = now;
    m_drilling = false;
    m_firstCommand = false;
    m_drillLength = 40000 + RandomBelow(40000);
}

void CSchoolScreen::UpdateAmbience(DWORD now) {
    if (m_pillar == 1 && m_pillarDirection > 0) {
        StopDrill(now);
        return;
    }
    if (m_pillar == MageSide - 1 && m_pillarDirection < 0) {
        StopDrill(now);
        return;
    }
    if ((m_pillar == 1 && m_pillarDirection < 0) ||
        (m_pillar == MageSide - 1 && m_pillarDirection > 0)) {
        StartDrill(now);
        return;
    }
    if (m_pillar != FighterSide && m_pillar != MageSide)
        return;
    if (m_drilling) {
        if (now - m_drillStart > m_drillLength) {
            StopDrill(now);
            PlayHallSound(Command3);
        }
        return;
    }
    if (now - m_pauseStart > 1500 && !m_firstCommand) {
        PlayHallSound(Command1);
        m_firstCommand = true;
    }
    if (now - m_pauseStart > m_pauseLength)
        StartDrill(now);
}

void CSchoolScreen::StepIdle(TeacherArt& t, bool mage, unsigned idleFlag, unsigned turnFlag) {
    const bool turning = (m_animations & turnFlag) != 0;
    if (t.idleState == 1 && !turning) {
        if (!t.idle.Next()) {
            t.idleState = -(20 + int(RandomBelow(20)));
            if (mage && t.idle.Count() > 8)
                while (t.idle.CurrentIndex() > 7 && t.idle.Prev()) {
                }
        }
        return;
    }
    if (t.idleState < 0 && !turning) {
        if (++t.idleState == 0)
            t.idleState = 2;
        return;
    }
    // Backwards to the start (at once while a turn waits).
    if (!t.idle.Prev()) {
        t.idleState = 0;
        m_animations &= ~idleFlag;
        t.freeSince = timeGetTime();
        t.idleDelay = 3000 + RandomBelow(3277);
    }
}

void CSchoolScreen::TakeQuietSteps(DWORD now) {
    while (QuietStepsAhead() > 0 && now - m_lastStep > kStepPeriod + 1) {
        m_lastStep += kStepPeriod + 1;
        StepTeachers();
    }
}

void CSchoolScreen::StepAnimations(DWORD now) {
    // The teachers' quiet steps due before now, for which no pass was asked, each at its own
    // time; the first draw after a dialog takes one step at once, as it did.
    if (!m_covered)
        TakeQuietSteps(now);
    m_covered = false;
    if (m_classCheck) {
        const CUnit* hero = Hero();
        m_heroMage = hero && (hero->unitFlags & UnitFlagMage);
    }
    if (now - m_turnStamp > kTurnWait && !m_busy && m_classCheck) {
        TeacherArt& t = m_heroMage ? m_mage : m_fighter;
        if (t.turnIndex == 0) {
            m_animations |= m_heroMage ? MageTurn : FighterTurn;
            m_pillarDirection = 0;
            m_busy = (m_pillar != (m_heroMage ? MageSide : FighterSide));
            m_classCheck = false;
        } else {
            m_turnStamp = now;
        }
    }
    for (bool mage : {true, false}) {
        TeacherArt& t = mage ? m_mage : m_fighter;
        const unsigned turn = mage ? MageTurn : FighterTurn;
        const unsigned idle = mage ? MageIdle : FighterIdle;
        if (!(m_animations & (turn | idle)) && now - t.freeSince > t.idleDelay &&
            t.idle.Count() > 0) {
            m_animations |= idle;
            t.idleState = 1;
        }
    }
    if (m_flashStep) {
        m_flashIndex += m_flashStep;
        if (m_flashIndex > 7) {
            m_flashIndex = 8;
            m_flashStep = -1;
        } else if (m_flashIndex <= 0) {
            m_flashIndex = 0;
            m_flashStep = 0;
        }
    }
    if (m_busy) {
        const TeacherArt& t = m_heroMage ? m_mage : m_fighter;
        const unsigned turn = m_heroMage ? MageTurn : FighterTurn;
        if (t.turnIndex == 0 && !(m_animations & turn) &&
            m_pillar == (m_heroMage ? MageSide : FighterSide))
            m_busy = false;
    }
    if (now - m_lastStep <= kStepPeriod)
        return;
    m_lastStep = now;
    StepTeachers();
}

int CSchoolScreen::QuietStepsAhead() const {
    if (m_busy || m_pillarDirection != 0 || m_flashStep || m_classCheck)
        return 0;
    int ahead = kEveryStepQuiet;
    for (bool mage : {true, false}) {
        const TeacherArt& t = mage ? m_mage : m_fighter;
        const unsigned turn = mage ? MageTurn : FighterTurn;
        const unsigned idle = mage ? MageIdle : FighterIdle;
        if (m_animations & turn)
            return 0;
        // Waiting between its idle's forward and backward runs: its count goes up to 0 (then 2),
        // the step after it shows the first backward frame.
        if (m_animations & idle)
            ahead = std::min(ahead, t.idleState < 0 ? -t.idleState : 0);
    }
    return ahead;
}

void CSchoolScreen::StepTeachers() {
    for (bool mage : {true, false}) {
        TeacherArt& t = mage ? m_mage : m_fighter;
        const unsigned turn = mage ? MageTurn : FighterTurn;
        const unsigned idle = mage ? MageIdle : FighterIdle;
        if (m_animations & idle) {
            StepIdle(t, mage, idle, turn);
        } else if (m_animations & turn) {
            t.turnIndex = (t.turnIndex + 1) % t.turnFrames;
            if (t.turnIndex == 0)
                m_animations &= ~turn;
            const bool ownClass = mage == m_heroMage;
            if (mage && t.turnIndex >= 5 && m_pillar < MageSide && ownClass &&
                m_pillarDirection <= 0) {
                PlayHallSound(Rotate);
                m_pillarDirection = 1;
                m_chosenCode = -1;
                m_cost = 0;
            }
            if (!mage && t.turnIndex >= 6 && m_pillar > FighterSide && ownClass &&
                m_pillarDirection >= 0) {
                PlayHallSound(Rotate);
                m_pillarDirection = -1;
                m_chosenCode = -1;
                m_cost = 0;
            }
        }
    }
    m_pillar += m_pillarDirection;
    if (m_pillar >= MageSide && m_pillarDirection > 0) {
        m_pillar = MageSide;
        m_pillarDirection = 0;
    } else if (m_pillar <= FighterSide && m_pillarDirection < 0) {
        m_pillar = FighterSide;
        m_pillarDirection = 0;
    }
}

void CSchoolScreen::StepHint(DWORD now, DWORD lastDraw, bool hinted) {
    m_hintShown = nullptr;
    if (!m_tips || m_busy || (m_pillar != FighterSide && m_pillar != MageSide))
        return;
    if (now - m_lastPointed < kHintRest)
        return;
    // A step that fell after the last draw, which lit the hint too, and before now: no pass was
    // asked for it (it shows nothing until the next draw), so it is taken at its time and this
    // draw shows it, as the draw after it did.
    const DWORD due = m_lastHintStep + kHintStep + 1;
    if (hinted && static_cast<LONG>(due - lastDraw) > 0 && static_cast<LONG>(now - due) > 0) {
        m_hintPosition = (m_hintPosition + 1) % Columns;
        m_lastHintStep = due;
    }
    const bool fighter = m_pillar == FighterSide;
    const int column = fighter ? SkillCodeOfColumn(m_hintPosition) - 1 : m_hintPosition;
    const auto& art = fighter ? m_fighterArt : m_mageArt;
    const auto& states = fighter ? m_fighterStates : m_mageStates;
    const RECT& r = (fighter ? kFighterColumns : kMageColumns)[column].rect;
    const bool chosen = states[size_t(column)] > 0 && (states[size_t(column)] & StateChosen);
    const CRect s = ScreenRect();
    m_hintShown = chosen ? art[size_t(column)].shineOn.get() : art[size_t(column)].shine.get();
    m_hintColumn = column;
    m_hintRect = {s.left + r.left, s.top + r.top, s.left + r.right, s.top + r.bottom};
    if (now - m_lastHintStep > kHintStep) {
        m_hintPosition = (m_hintPosition + 1) % Columns;
        m_lastHintStep = now;
        m_hintStepped = true;
    }
}

DWORD CSchoolScreen::NextStepAt() const {
    const DWORD drawn = m_drawnAt;
    // The flash steps at every draw; the hint's step shows at the next one.
    if (m_flashStep || m_hintStepped)
        return drawn + 1;
    // The first of the clocks Draw looks at to fall due (each acts once past its wait): the
    // teachers' first step that changes what they show (the quiet ones before it are taken at
    // the next draw), none while both stand still.
    const int quiet = QuietStepsAhead();
    DWORD at = quiet == kEveryStepQuiet ? drawn + kQuietWait
                                        : m_lastStep + DWORD(quiet + 1) * (kStepPeriod + 1);
    const auto sooner = [&at](DWORD due) {
        if (static_cast<LONG>(due - at) < 0)
            at = due;
    };
    if (m_classCheck && !m_busy)
        sooner(m_turnStamp + kTurnWait + 1);
    for (const bool mage : {true, false}) {
        const TeacherArt& t = mage ? m_mage : m_fighter;
        const unsigned busy = mage ? (MageTurn | MageIdle) : (FighterTurn | FighterIdle);
        if (!(m_animations & busy) && t.idle.Count() > 0)
            sooner(t.freeSince + t.idleDelay + 1);
    }
    if (m_pillar == FighterSide || m_pillar == MageSide) {
        if (m_drilling) {
            sooner(m_drillStart + m_drillLength + 1);
        } else {
            if (!m_firstCommand)
                sooner(m_pauseStart + 1501);
            sooner(m_pauseStart + m_pauseLength + 1);
        }
        // The hint's next step shows at the draw after it, which the loop's pace puts no
        // sooner than RestDrawPace after it: that draw takes it (StepHint).
        if (m_tips && !m_busy)
            sooner(drawn - m_lastPointed < kHintRest ? m_lastPointed + kHintRest
                   : m_hintShown                     ? m_lastHintStep + kHintStep + 1 + RestDrawPace
                                                     : m_lastHintStep + kHintStep + 1);
    }
    return at;
}

void CSchoolScreen::StepAll() {
    const DWORD now = timeGetTime();
    const DWORD lastDraw = m_drawnAt;
    // The hint lit at the last draw, with no dialog since.
    const bool hinted = m_hintShown && !m_covered;
    m_drawnAt = now;
    m_hintStepped = false;
    if (m_drawing) {
        UpdateAmbience(now);
        StepAnimations(now);
    }
    m_hintShown = nullptr;
    if (m_drawing && !TestFlags(VoHidden))
        StepHint(now, lastDraw, hinted);
}

namespace {
const CBmp64k* TeacherPicture(const CBitmapSequence& idle, const CBmp64k* turn, bool idling) {
    if (idling && idle.CurrentFrame())
        return idle.CurrentFrame();
    return turn;
}
} // namespace

CSchoolScreen::Shown CSchoolScreen::ShownNow() const {
    Shown shown;
    shown.mage = TeacherPicture(m_mage.idle, m_mage.turn[size_t(m_mage.turnIndex)].get(),
                                (m_animations & MageIdle) != 0);
    shown.fighter =
        TeacherPicture(m_fighter.idle, m_fighter.turn[size_t(m_fighter.turnIndex)].get(),
                       (m_animations & FighterIdle) != 0);
    shown.pillar = m_pillarFrames[size_t(m_pillar)].get();
    shown.hint = m_hintShown;
    shown.hintRect = m_hintRect;
    shown.flash = m_flashStep ? m_flash[size_t(m_flashIndex)].get() : nullptr;
    shown.columns = !m_busy && (m_pillar == FighterSide || m_pillar == MageSide);
    shown.strip = m_info && m_info->ShownObject() ? InterfaceArt.humanBackL.get()
                                                  : InterfaceArt.textBackL.get();
    shown.cost = m_cost;
    shown.moneyAfter = m_moneyAfter;
    return shown;
}

int CSchoolScreen::TeacherFrame(bool mage) const {
    const TeacherArt& t = mage ? m_mage : m_fighter;
    if ((m_animations & (mage ? MageIdle : FighterIdle)) && t.idle.CurrentFrame())
        return 100 + t.idle.CurrentIndex();
    return t.turnIndex;
}

void CSchoolScreen::DrawSteps() {
    const Shown before = ShownNow();
    StepAll();
    UpdateMoney();
    const Shown after = ShownNow();
    m_stepsTaken = true;
    if (before.columns != after.columns || before.strip != after.strip ||
        before.cost != after.cost || before.moneyAfter != after.moneyAfter) {
        Redraw();
        m_stepsTaken = false;
        return;
    }
    const CRect screen = ScreenRect();
    const LONG x = screen.left, y = screen.top;
    CStepAreas areas;
    // A picture drawn whole at (left, top): where it was and where it is, when it changed.
    const auto changed = [&areas](const CBmp64k* was, const CBmp64k* is, LONG left, LONG top) {
        if (was == is)
            return;
        for (const CBmp64k* picture : {was, is})
            if (picture)
                areas.AddBox(left, top, picture->GetWidth(0), picture->GetHeight(0));
    };
    changed(before.mage, after.mage, x, y + 200);
    changed(before.fighter, after.fighter, x + 320, y + 200);
    changed(before.pillar, after.pillar, x + 168, y + 176);
    changed(before.flash, after.flash, x + 200, y + 60);
    if (before.hint != after.hint || CRect(before.hintRect) != CRect(after.hintRect)) {
        if (before.hint)
            areas.Add(before.hintRect);
        if (after.hint)
            areas.Add(after.hintRect);
    }
    areas.DrawAndPresent([this] { Draw(); });
    m_stepsTaken = false;
}

void CSchoolScreen::Draw() {
    if (!m_stepsTaken)
        StepAll();
    if (!m_drawing || TestFlags(VoHidden))
        return;
    const CRect s = ScreenRect();
    const LONG x = s.left, y = s.top;
    LockBackBuffer();
    DrawWhole(m_hall.get(), x, y);
    auto teacherPicture = [](const TeacherArt& t, bool idle) -> const CBmp64k* {
        if (idle && t.idle.CurrentFrame())
            return t.idle.CurrentFrame();
        return t.turn[size_t(t.turnIndex)].get();
    };
    DrawWhole(teacherPicture(m_mage, (m_animations & MageIdle) != 0), x, y + 200);
    DrawWhole(teacherPicture(m_fighter, (m_animations & FighterIdle) != 0), x + 320, y + 200);
    DrawWhole(m_pillarFrames[size_t(m_pillar)].get(), x + 168, y + 176);
    if (!m_busy && (m_pillar == FighterSide || m_pillar == MageSide)) {
        const bool fighter = m_pillar == FighterSide;
        const auto& art = fighter ? m_fighterArt : m_mageArt;
        const auto& states = fighter ? m_fighterStates : m_mageStates;
        const Column* columns = fighter ? kFighterColumns : kMageColumns;
        for (int c = 0; c < Columns; ++c) {
            const int state = states[size_t(c)];
            if (state <= 0)
                continue;
            const ColumnArt& a = art[size_t(c)];
            const CBmp64k* picture = state == 1   ? a.on.get()
                                     : state == 2 ? a.shine.get()
                                                  : a.shineOn.get();
            const RECT& r = columns[c].rect;
            DrawIn(picture, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    if (m_hintShown)
        DrawIn(m_hintShown, m_hintRect.left, m_hintRect.top, m_hintRect.right - m_hintRect.left,
               m_hintRect.bottom - m_hintRect.top);
    if (m_flashStep)
        DrawWhole(m_flash[size_t(m_flashIndex)].get(), x + 200, y + 60);
    const CBmp64k* left = m_info && m_info->ShownObject() ? InterfaceArt.humanBackL.get()
                                                          : InterfaceArt.textBackL.get();
    DrawIn(left, x + 464, y + 238, 16, 242);
    DrawIn(m_border.get(), x + 464, y, 16, 238);
    UnlockBackBuffer();
    // The controls over the hall that the clipping rectangle meets: a step's areas (DrawSteps)
    // draw only those they touch; a whole draw, all of them.
    DrawChildrenInClip();
}
