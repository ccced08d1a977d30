// The movement record's saved image: one list of fields and offsets that writing and reading
// both walk.
#include "world/objects/unitmovestate.h"

#include <cstring>
#include <type_traits>

#include "platform/endian.h"
#include "world/objects/token.h"

namespace {

// visit(offset, field) for every field of the image, in offset order. The followed token is
// the key it is saved under.
template <class State, class Key, class Visit>
void VisitImage(State& s, Key& followedKey, Visit&& visit) {
    // Offsets count bytes in the saved image and each field takes its own width, so changing an
    // offset or a field's type breaks existing saves. The record may be const for writing or
    // mutable for reading.
    visit(0, s.facing);
    visit(1, s.targetFacing);
    visit(2, s.kept2);
    visit(4, s.kept4);
    visit(5, s.blockMask);
    visit(6, s.nextCell);
    visit(8, s.sightRange);
    visit(9, s.dynamicPlans);
    visit(10, s.turnRate);
    // Bytes 11 to 111 belong to no field; the jump keeps the later offsets in place.
    visit(112, s.stepStartCell);
    visit(114, s.kept114);
    visit(116, s.lastGoal);
    visit(118, s.destination);
    visit(120, s.dynamicAge);
    visit(124, followedKey);
    visit(128, s.reservedNext);
    visit(130, s.entered);
    visit(134, s.left);
    visit(138, s.staticLength);
    visit(140, s.targetCellAtPlan);
    visit(144, s.arrived);
    visit(148, s.targetCellAtDynamicPlan);
    visit(150, s.cellAtDynamicPlan);
    visit(152, s.noPath);
    visit(156, s.stepMark);
    visit(157, s.turnCalls);
    visit(160, s.turning);
    visit(164, s.turnSteps);
    visit(166, s.reservedCell);
    visit(168, s.stepSpeed);
    visit(170, s.stepsPerCell);
    visit(172, s.stepCount);
    visit(174, s.stepDirection);
    visit(176, s.stepX);
    visit(177, s.stepY);
}

// Integers little-endian in their own width; byte arrays as they are.
template <class T>
void Put(BYTE* at, const T& v) {
    // This test must come before the size tests: the four-byte arrays have the size of a DWORD and
    // would otherwise match the 32-bit branch.
    if constexpr (!std::is_integral_v<T>)
        std::memcpy(at, v.data(), v.size());
    else if constexpr (sizeof(T) == 4)
        PutLE32(at, static_cast<DWORD>(v));
    else if constexpr (sizeof(T) == 2)
        PutLE16(at, static_cast<WORD>(v));
    else
        *at = static_cast<BYTE>(v);
}

template <class T>
void Get(const BYTE* at, T& v) {
    // The branches mirror Put, so both sides agree on every width. The cast back to the field's
    // type restores signs: a stepX of -3 is saved as 253 and read as -3.
    if constexpr (!std::is_integral_v<T>)
        std::memcpy(v.data(), at, v.size());
    else if constexpr (sizeof(T) == 4)
        v = static_cast<T>(GetLE32(at));
    else if constexpr (sizeof(T) == 2)
        v = static_cast<T>(GetLE16(at));
    else
        v = static_cast<T>(*at);
}

} // namespace

// The key written is the caller's argument; savedFollowedKey plays no part in it.
MoveStateImage UnitMoveState::ToImage(DWORD followedKey) const {
    MoveStateImage image{};
    VisitImage(*this, followedKey,
               [&](std::size_t offset, const auto& field) { Put(image.data() + offset, field); });
    return image;
}

// Any token followed before is dropped, so the record follows nothing until Relink has run.
void UnitMoveState::FromImage(const MoveStateImage& image) {
    VisitImage(*this, savedFollowedKey,
               [&](std::size_t offset, auto& field) { Get(image.data() + offset, field); });
    followed.Reset();
}

// Needs FromImage first, and a lookup that can already find the loaded tokens. An unknown key
// leaves the followed token as it is.
void UnitMoveState::Relink(const std::function<Token*(DWORD)>& tokenOfKey) {
    if (savedFollowedKey == 0)
        return;
    if (Token* token = tokenOfKey(savedFollowedKey))
        followed = token;
}

// When the angle equals the target facing, out is left unwritten, so callers must check the result
// before using it.
bool UnitMoveState::PendingTurnSteps(BYTE& out, BYTE angle) const {
    if (angle == targetFacing)
        return false;
    out = turnSteps;
    return true;
}
