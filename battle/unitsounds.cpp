// What a unit sets off besides its picture: sounds and voices placed by its position (volume
// and pan from the view's centre) with their rate limits, the missiles and spells it launches
// at their release moments, and its effect points rebuilt every tick from its effects.
#include <algorithm>
#include <cmath>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/effectshape.h"
#include "battle/projectile.h"
#include "battle/unitlooks.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/sfx.h"
#include "platform/clock.h"
#include "platform/crtrand.h"

namespace {

// Rate limits in milliseconds.
constexpr DWORD kHitLimit = 1500;
constexpr DWORD kVoiceLimit = 3000;
constexpr DWORD kSelectLimit = 2000;
constexpr DWORD kNoLimit = 0;
// Spell and missile sounds are this plus the spell.
constexpr int kCastSoundBase = 500;
// Entries of the catalogue's sound list.
constexpr size_t kAttackSound = 0;
constexpr size_t kPlainHitSound = 1;

// Missiles fly this many 256ths of a cell a tick; spells by their kind.
constexpr int kMissileSpeed = 200;
constexpr int kSpellFireArrow = 10;
constexpr int kSpellFireBall = 12;
constexpr int kFireBallSpeed = 384;
constexpr int kSpellHandOverA = 20;
constexpr int kSpellHandOverB = 30;
constexpr int kSpellLightning = 34;
constexpr int kSpellChainLightning = 36;
constexpr int kLightningTicks = 13;
constexpr int kSpellAtTarget = SpellLaunchAtOnce;
constexpr int kAtTargetTicks = 21;

enum class Volume { Effects, Voices };

int Setting(Volume v) {
    return v == Volume::Effects ? SoundSettings.SoundSfxPos : SoundSettings.SoundSpeechPos;
}

UnitSoundOutput& SoundOutput() {
    static UnitSoundOutput output;
    return output;
}

ProjectileLauncher& Launcher() {
    static ProjectileLauncher launcher;
    return launcher;
}

int Distance(int dx, int dy) {
    return static_cast<int>(std::sqrt(double(dx) * dx + double(dy) * dy));
}

} // namespace

UnitSoundOutput SetUnitSoundOutput(UnitSoundOutput output) {
    std::swap(SoundOutput(), output);
    return output;
}

ProjectileLauncher SetProjectileLauncher(ProjectileLauncher launcher) {
    std::swap(Launcher(), launcher);
    return launcher;
}

// --- Sounds

namespace {

// The unit's voice set: mage, hero, mercenary or peasant, male or female.
const CVoiceSet& VoicesOf(const CUnit& u) {
    const int sex = (u.unitFlags & UnitFlagFemale) ? 1 : 0;
    if (u.unitFlags & UnitFlagMage)
        return MageVoices[sex];
    if (u.unitFlags & UnitFlagComposedHuman)
        return HeroVoices[sex];
    if (u.wornItems[0])
        return MercenaryVoices[sex];
    return PeasantVoices[sex];
}

bool SpeaksAsPeasant(const CUnit& u) {
    return !(u.unitFlags & (UnitFlagMage | UnitFlagComposedHuman)) && !u.wornItems[0];
}

// Entry i of the kind's sound list; 0 when there is none.
int CatalogueSound(const CUnit& u, size_t i) {
    const CUnitDesc* e = u.Desc();
    return e && i < e->sounds.size() ? static_cast<int>(e->sounds[i]) : 0;
}

// Plays the sound at the unit's host position, unless a limit is given and less than that has
// passed since the unit's last limited sound.
void PlayAt(CUnit& u, CSound* sound, DWORD limit, Volume setting) {
    if (!sound)
        return;
    if (limit != kNoLimit) {
        const DWORD now = timeGetTime();
        if (now - u.lastVoiceTime < limit)
            return;
        u.lastVoiceTime = now;
    }
    int volume = 0, pan = 0;
    if (u.view)
        u.view->SoundPanAt(u.posX, u.posY, &volume, &pan);
    const int priority = (10000 - std::abs(volume)) / 100;
    if (SoundOutput())
        SoundOutput()(*sound, volume + Setting(setting), pan, priority);
    else
        sound->Play(volume + Setting(setting), pan, 0, priority, 0);
}

void PlayVoice(CUnit& u, int slot, DWORD limit) {
    PlayAt(u, VoicesOf(u).Get(slot), limit, Volume::Voices);
}

} // namespace

void CUnit::PlayCastSound() {
    PlayAt(*this, GetSfx(kCastSoundBase + spellId), kNoLimit, Volume::Effects);
}

void CUnit::PlayAttackSound() {
    if (const int n = CatalogueSound(*this, kAttackSound))
        PlayAt(*this, GetSfx(n), kNoLimit, Volume::Effects);
}

void CUnit::PlayHitSound(int severity) {
    if (severity <= 0) {
        if (const int n = CatalogueSound(*this, kPlainHitSound))
            PlayAt(*this, GetSfx(n), kNoLimit, Volume::Effects);
        return;
    }
    severity = std::min(severity, 3);
    const DWORD limit = severity < 3 ? kHitLimit : kNoLimit;
    if (unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) {
        PlayVoice(*this, CVoiceSet::Easy + severity - 1, limit);
        return;
    }
    if (const int n = CatalogueSound(*this, static_cast<size_t>(severity) + 1))
        PlayAt(*this, GetSfx(n), limit, Volume::Voices);
}

void CUnit::PlayCommandVoice() {
    const int r = crt_rand() / 8192;
    if (r == 3 && !SpeaksAsPeasant(*this))
        PlayVoice(*this, CVoiceSet::Defend, kVoiceLimit);
    else
        PlayVoice(*this, CVoiceSet::Command1 + r % 3, kVoiceLimit);
}

void CUnit::PlayDefendVoice() {
    PlayVoice(*this, CVoiceSet::Defend, kVoiceLimit);
}

void CUnit::PlayRetreatVoice() {
    PlayVoice(*this, CVoiceSet::Retreat, kVoiceLimit);
}

void CUnit::PlaySelectVoice() {
    PlayVoice(*this, crt_rand() / 16384 == 0 ? CVoiceSet::Select1 : CVoiceSet::Select2,
              kSelectLimit);
}

void CUnit::PlayIdleVoice() {
    PlayVoice(*this, CVoiceSet::Idle, kVoiceLimit);
}

void CUnit::PlayAcknowledgement(int answer) {
    switch (answer) {
    case CBattleView::AnswerCommand:
        PlayCommandVoice();
        break;
    case CBattleView::AnswerDefend:
        PlayDefendVoice();
        break;
    case CBattleView::AnswerRetreat:
        PlayRetreatVoice();
        break;
    case CBattleView::AnswerIdle:
        PlayIdleVoice();
        break;
    default:
        break;
    }
}

// --- Launches

namespace {

// The release point's offset pair of the unit's stored direction, in pixels; false without
// a full list.
bool ShootOffset(const CUnit& u, const CUnitDesc& e, int& ox, int& oy) {
    const size_t i = static_cast<size_t>((u.direction - 8) & 14);
    if (e.shootOffsets.size() < i + 2)
        return false;
    ox = static_cast<int>(e.shootOffsets[i]);
    oy = static_cast<int>(e.shootOffsets[i + 1]);
    return true;
}

// A new projectile in the view's projectile map, under its running key.
void Launch(CBattleView* view, const ProjectileLaunch& l) {
    if (Launcher()) {
        Launcher()(l);
        return;
    }
    if (!view)
        return;
    auto p = std::make_unique<CProjectile>();
    p->view = view;
    p->Launch(l.kind, l.x, l.y, l.owner, l.ticks);
    p->height = l.height;
    p->direction = l.direction;
    p->commandDirection = static_cast<signed char>(l.commandDirection);
    p->targetId = l.targetId;
    p->targetX = l.targetX;
    p->targetY = l.targetY;
    p->targetHeight = l.targetHeight;
    p->targetList = l.targetList;
    p->stepCounter = 0;
    p->ComputeScreenPos();
    view->AddProjectile(std::move(p));
}

} // namespace

void CUnit::LaunchMissile() {
    const CUnitDesc* e = Desc();
    const CGameObject* target = view ? view->ObjectAt(targetId) : nullptr;
    if (!e || !target)
        return;
    int ox = 0, oy = 0;
    ShootOffset(*this, *e, ox, oy);
    ProjectileLaunch p;
    p.kind = e->projectile;
    p.x = posX + (ox - e->centerX) * 8;
    p.y = posY + (oy - e->centerY) * 8;
    p.direction = p.commandDirection = direction;
    p.targetId = targetId;
    p.owner = owner;
    p.targetX = target->centreX;
    p.targetY = target->centreY;
    p.targetHeight = target->height;
    p.ticks = Distance(posX - target->posX, posY - target->posY) / kMissileSpeed;
    Launch(view, p);
}

void CUnit::LaunchSpell() {
    const CUnitDesc* e = Desc();
    if (!e)
        return;
    const CGameObject* target = nullptr;
    if (targetId != 0) {
        target = view ? view->ObjectAt(targetId) : nullptr;
        if (!target)
            return;
    }
    ProjectileLaunch p;
    p.kind = spellId;
    p.direction = p.commandDirection = direction;
    int ox = 0, oy = 0;
    if (spellId != kSpellAtTarget && ShootOffset(*this, *e, ox, oy)) {
        p.x = centreX + (ox - e->centerX) * 8;
        p.y = centreY + (oy - e->centerY) * 8;
    } else {
        p.x = centreX + (e->selectionX2 - e->selectionX1) / 2 - e->centerX;
        p.y = centreY + (e->selectionY2 - e->selectionY1) / 2 - e->centerY;
    }
    p.targetId = targetId;
    p.owner = owner;
    if (target) {
        p.targetX = target->centreX;
        p.targetY = target->centreY;
        p.targetHeight = target->height;
        p.commandDirection = DirectionTo(targetX, targetY);
    } else {
        p.targetX = targetX;
        p.targetY = targetY;
        p.targetHeight = targetHeight;
    }
    p.targetList = targetList;
    const int d = Distance(targetX - posX, targetY - posY);
    switch (spellId) {
    case kSpellFireArrow:
        p.ticks = d / kMissileSpeed;
        break;
    case kSpellFireBall:
        p.ticks = d / kFireBallSpeed;
        break;
    case kSpellHandOverA:
    case kSpellHandOverB:
        p.ticks = 1;
        break;
    case kSpellLightning:
    case kSpellChainLightning:
        p.ticks = kLightningTicks;
        break;
    case kSpellAtTarget:
        p.ticks = kAtTargetTicks;
        break;
    default:
        p.ticks = 0; // ends at its first tick
        break;
    }
    Launch(view, p);
    if (spellId == kSpellAtTarget) {
        // A copy appears at the target.
        ProjectileLaunch copy = p;
        copy.x = p.targetX + (e->selectionX2 - e->selectionX1) / 2 - e->centerX;
        copy.y = p.targetY + (e->selectionY2 - e->selectionY1) / 2 - e->centerY;
        copy.height = p.targetHeight;
        Launch(view, copy);
    }
}

// --- Effect points

void CUnit::UpdateEffects() {
    CEffectPointArray points;
    for (size_t i = 0; i < effects.size();) {
        const DWORD entry = effects[i];
        const DWORD count = entry & 0xFFFF;
        // A fresh shape of the effect at its count; sparks carry on from the current points.
        CEffectShape shape;
        AddUnitEffectShape(shape, static_cast<int>(entry >> 16), static_cast<WORD>(count),
                           GetWidthCells(), effectPoints);
        points.insert(points.end(), shape.points.begin(), shape.points.end());
        // An entry the host set lasts until the host ends it; the others count down and go
        // after their last tick.
        if (count == EffectLasting) {
            ++i;
        } else if (count <= 1) {
            effects.erase(effects.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            effects[i] = entry - 1;
            ++i;
        }
    }
    SortPointsByY(points);
    effectPoints = std::move(points);
}
