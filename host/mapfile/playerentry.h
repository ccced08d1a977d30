// CPlayer: one side of a battle as the map file and the battle client know it: its player
// index, colour, gold, name, flag word and a relation word towards every player index. The map
// parser makes one from every player record of a map; the battle client keeps one per player.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"

// Relation bits of a player's word towards another, as the battle client reads them.
inline constexpr WORD PlayerRelationHostile = 0x01;
inline constexpr WORD PlayerRelationMuted = 0x04;
inline constexpr WORD PlayerRelationSharesSight = 0x08;
// The own player's word towards itself.
inline constexpr WORD PlayerRelationSelf = 10;
// The flag word: 0 a side a human plays; PlayerFlagComputer a side the computer plays;
// PlayerFlagFriendly a side the computer plays as a friend of the humans (the map's computer
// word as it stands; the battle client keeps bit 0 alone).
inline constexpr int PlayerFlagComputer = 0x01;
inline constexpr int PlayerFlagFriendly = 0x02;

class CPlayer : public CObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }

    // The name holds at most this many characters.
    static constexpr size_t MaxNameLength = 31;
    // Relation words a new entry has.
    static constexpr size_t DefaultRelationCount = 32;

    // Gold 0, flags 0, 32 relation words of 0; index, colour and name are the caller's to set
    // (-1, 0 and empty until then).
    CPlayer();
    // Named "NoName".
    CPlayer(int index, int colour);
    CPlayer(const CPlayer& other) = default;
    CPlayer& operator=(const CPlayer& other) = default;
    ~CPlayer() override;

    const char* Name() const { return m_name.c_str(); }
    // Keeps at most MaxNameLength characters, up to the first zero.
    void SetName(std::string_view name);
    // Any word but 0 is a side the computer plays.
    bool IsComputer() const { return flags != 0; }
    // The word towards player i, 0 for an index the table does not reach.
    WORD RelationTo(size_t i) const { return i < relations.size() ? relations[i] : 0; }
    // The diagnostic dump: the class name.
    std::string Dump() const;

    int index = -1;
    int colour = 0;
    int gold = 0;
    int flags = 0;
    std::vector<WORD> relations;

private:
    std::string m_name;
};
