// The saved records of spell effects on the map and in flight. A loaded effect has no caster:
// the record does not keep one.
#include "world/objects/spelleffect.h"
#include "world/save/worldarchive.h"

void SpellEffect::Serialize(CArchive& archive) {
    Token::Serialize(archive);
    // The token part has moved by now. Of raises an archive error for an archive that is not a
    // world archive, before the fields of this class are touched.
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(finished);
    ar.Io(blame);
}

void SpellEffect::Relink(CWorldArchive& ar) {
    Token::Relink(ar);
}

void PointEffect::Serialize(CArchive& archive) {
    SpellEffect::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.IoOwned(effect);
    const DWORD targetKey = ar.IoKey(target.Get());
    // The target is looked up at once, not in Relink, so it is found only if that token entered
    // its key earlier in the file. Otherwise it reads as null and the console says so.
    if (ar.IsLoading())
        target = ar.Find<Token>(targetKey, "a point effect's target");
}

void PointEffect::Relink(CWorldArchive& ar) {
    SpellEffect::Relink(ar);
    // The record may hold a null effect, which has nothing to relink.
    if (effect)
        effect->Relink(ar);
}

void AreaEffect::Serialize(CArchive& archive) {
    SpellEffect::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.Io(placed);
    ar.Io(radius);
    ar.Io(direction);
    ar.Io(step);
    ar.Io(lifetime);
    ar.IoOwned(effect);
}

void AreaEffect::Relink(CWorldArchive& ar) {
    SpellEffect::Relink(ar);
    if (effect)
        effect->Relink(ar);
}

void SpellTransport::Serialize(CArchive& archive) {
    SpellEffect::Serialize(archive);
    CWorldArchive& ar = CWorldArchive::Of(archive);
    ar.IoOwned(carried);
    ar.IoOwned(secondCarried);
    // The countdown follows both carried objects in the record, null or not, so the three must
    // keep this order.
    ar.Io(countdown);
}

void SpellTransport::Relink(CWorldArchive& ar) {
    SpellEffect::Relink(ar);
    if (carried)
        carried->Relink(ar);
    if (secondCarried)
        secondCarried->Relink(ar);
}
