// Selection by click, box, Shift and groups.
#include <algorithm>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/graphics/display.h"
#include "shell/shellglobals.h"

namespace {

// Each side is held at 0 before multiplying. Otherwise a rectangle inverted both ways would give
// two negative sides and a positive area.
LONG Area(const RECT& r) {
    return std::max<LONG>(0, r.right - r.left) * std::max<LONG>(0, r.bottom - r.top);
}

// Rectangles that do not overlap give an inverted result: spans 0 to 10 and 20 to 30 yield left 20
// and right 10. Area turns that into 0, so pass the result through Area before relying on it.
RECT Intersection(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Rectangles that only touch along an edge share no area and do not meet.
bool Meets(const RECT& a, const RECT& b) {
    return Area(Intersection(a, b)) > 0;
}

// The box covers more than half of the entry's rectangle.
bool CoversHalf(const RECT& box, const RECT& entry) {
    // Doubling the overlap avoids the rounding of a halved area. Exactly half is not enough: 50 of
    // 100 gives 100 > 100, which fails. An entry with no area never passes.
    return 2 * Area(Intersection(box, entry)) > Area(entry);
}

// A structure whose description is not found counts as destructible, and so stays selectable by a
// click.
bool IsIndestructible(const CGameObject& o) {
    if (!o.IsStructure())
        return false;
    const CStructureSpriteFile* desc = GetStructureDesc(o.kind);
    return desc && desc->indestructible;
}

} // namespace

// Scales 10 pixels at a width of 640 to the current width, rounding down: 800 gives 12 and 1024
// gives 16.
int CBattleView::ClickThreshold() {
    return static_cast<int>(ScreenWidth * 10 / 640);
}

// With Shift the group joins the selection, without it the group replaces the selection.
// SetSelected is called only on objects whose state changes. Ungrouped objects carry -1, so n
// should be a real group number.
void CBattleView::SelectGroup(int n) {
    const bool add = ShiftDown != 0;
    m_objects.ForEach([&](WORD, std::unique_ptr<CGameObject>& o) {
        if (o->groupNumber == n) {
            if (!o->selected)
                o->SetSelected(1);
        } else if (!add && o->selected) {
            o->SetSelected(0);
        }
    });
    CountPlayerObjects();
}

// Does nothing while the selection holds foreign objects. Each object first leaves group n and
// then, if selected and own, enters it, so the group ends up as exactly the own part of the
// selection. An object has one group number, so joining n takes it out of any former group.
void CBattleView::AssignGroup(int n) {
    if (selectionFlags & SelectionForeign)
        return;
    m_objects.ForEach([&](WORD, std::unique_ptr<CGameObject>& o) {
        if (o->groupNumber == n)
            o->groupNumber = -1;
        if (o->selected && o->owner == m_ownPlayer) {
            o->groupNumber = n;
            o->dirty = 1;
        }
    });
    CountPlayerObjects();
}

// Unlike SelectGroup this ignores Shift: the selection becomes exactly the group. The view then
// moves so that the members' average position is at its centre.
void CBattleView::SelectGroupAndCentre(int n) {
    int count = 0, sumX = 0, sumY = 0;
    m_objects.ForEach([&](WORD, std::unique_ptr<CGameObject>& o) {
        const bool member = o->groupNumber == n;
        if ((o->selected != 0) != member)
            o->SetSelected(member ? 1 : 0);
        if (member) {
            ++count;
            // The low 8 bits of a position are a fraction and are dropped before summing: 0x2A80
            // counts as 42.
            sumX += o->posX >> 8;
            sumY += o->posY >> 8;
        }
    });
    CountPlayerObjects();
    // An empty group leaves the view where it is, and the test also prevents a division by zero.
    // Members at 40 and 50 in a view 20 wide give an origin of 45 - 10 = 35.
    if (count > 0)
        HandleMessage(MsgSetOrigin, static_cast<WPARAM>(sumX / count - viewWidth / 2),
                      static_cast<LPARAM>(sumY / count - viewHeight / 2));
}

void CBattleView::SelectAllUnits() {
    m_objects.ForEach([&](WORD, std::unique_ptr<CGameObject>& o) {
        const bool take = o->IsUnit() && o->owner == m_ownPlayer;
        if ((o->selected != 0) != take)
            o->SetSelected(take ? 1 : 0);
    });
    CountPlayerObjects();
}

// A box no larger than the threshold on both sides is a click, anything larger is a drag. A click
// needs only some overlap with an entry, a drag more than half of it. Even a click's box must have
// some area, or Meets finds nothing.
void CBattleView::SelectInBox(const RECT& box) {
    const int t = ClickThreshold();
    const bool click = box.right - box.left <= t && box.bottom - box.top <= t;
    const bool shift = ShiftDown != 0;
    auto ownUnit = [&](const CGameObject& o) {
        return o.owner == m_ownPlayer && !o.IsStructure();
    };

    // A plain drag that catches no own unit returns before anything is cleared, so the old
    // selection and the command mode both stay.
    if (!click && !shift) {
        const bool any = std::any_of(hitList.rbegin(), hitList.rend(), [&](const HitEntry& e) {
            const CGameObject* o = ObjectAt(e.id);
            return o && CoversHalf(box, e.rect) && ownUnit(*o);
        });
        if (!any)
            return;
    }
    if (!shift)
        m_objects.ForEach([](WORD, std::unique_ptr<CGameObject>& o) {
            if (o->selected)
                o->SetSelected(0);
        });
    const bool foreign = (selectionFlags & SelectionForeign) != 0;
    // The hit list is walked from its end, so where entries overlap a click takes the latest one
    // and stops there.
    for (auto e = hitList.rbegin(); e != hitList.rend(); ++e) {
        CGameObject* o = ObjectAt(e->id);
        if (!o || !(click ? Meets(box, e->rect) : CoversHalf(box, e->rect)))
            continue;
        if (!shift) {
            // A click may pick a structure or another player's object, but not an indestructible
            // structure. Such a structure still ends the search, leaving the selection empty. A
            // drag takes own non-structures only.
            if (click ? !IsIndestructible(*o) : ownUnit(*o))
                o->SetSelected(1);
        } else if (o->owner == m_ownPlayer && !foreign) {
            // Shift toggles, so a second Shift-click on an own object takes it out again. Nothing
            // is added while the selection holds foreign objects.
            o->SetSelected(o->selected ? 0 : 1);
        }
        if (click)
            break;
    }
    CountPlayerObjects();
    // With Alt, a selection of exactly one grouped object grows to its whole group. The count must
    // be fresh here, hence the recount just before. The test for 0 or more keeps SelectGroup from
    // matching every ungrouped object.
    if (AltDown && m_selectedCount == 1)
        if (const CGameObject* first = FirstSelected(); first && first->groupNumber >= 0)
            SelectGroup(first->groupNumber);
    commandMode = 0;
    EndQuickItemChoice();
    PassToPanel(BattlePanel::CommandPanel, MsgReleaseButton);
    if (!shift && m_selectedCount > 0 && (selectionFlags & SelectionUnits) &&
        !(selectionFlags & SelectionForeign))
        if (CGameObject* speaker = PickSpeaker())
            speaker->PlaySelectVoice();
}
