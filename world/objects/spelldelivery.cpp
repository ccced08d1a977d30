/*
 * Turns a SpellShot into a spell effect object and adds it to the world's list. The shot's effect
 * is wrapped in a PointEffect on a unit or an AreaEffect at a location, and for a missile that
 * object is wrapped again in a SpellTransport. Each wrapper takes ownership of what it holds.
 */
#include "world/objects/spelldelivery.h"

#include <algorithm>

#include "world/objects/effect.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/world.h"

void SpellEffectDelivery::Deliver(SpellShot shot) {
    if (!shot.effect)
        return;
    std::unique_ptr<SpellEffect> made;
    if (shot.point) {
        if (!shot.target)
            return;
        auto point = std::make_unique<PointEffect>(std::move(shot.effect), *shot.target);
        point->blame = shot.blame;
        made = std::move(point);
    } else {
        auto area = std::make_unique<AreaEffect>(m_world, std::move(shot.effect), shot.location,
                                                 shot.radius);
        // Clamped before narrowing, so a long lifetime stops at 32767 instead of turning negative.
        area->lifetime = static_cast<short>(std::clamp(shot.lifetime, 0, 0x7FFF));
        area->SetMode(shot.mode);
        area->direction = static_cast<BYTE>(shot.direction & 7);
        made = std::move(area);
    }
    const auto stamp = [&](SpellEffect& e) {
        e.caster = shot.caster;
        e.kind = static_cast<BYTE>(shot.spellId);
        e.typeCode = static_cast<WORD>(shot.typeCode);
    };
    // Must come before the missile step, which moves the object into its transport; the transport
    // then gets the same stamp.
    stamp(*made);
    if (shot.missile) {
        auto transport = std::make_unique<SpellTransport>(std::move(made), shot.origin, shot.speed);
        // Bolts reach their target after a fixed flight.
        if (shot.carrierLifetime > 0)
            transport->countdown = static_cast<short>(std::min(shot.carrierLifetime, 0x7FFF));
        stamp(*transport);
        made = std::move(transport);
    }
    m_world.SpellEffects().Add(std::move(made));
}
