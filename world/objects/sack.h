// Sack: items and gold lying on one cell of the map. It owns its item list and has an object
// id from the moment it is made until it is deleted; the token's value is its worth.
#pragma once

#include <memory>

#include "world/lists/itemlist.h"
#include "world/objects/token.h"

class Sack : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    // For loading: no id (the saved one is read into it) and no contents yet.
    Sack() = default;
    // An empty sack, or one holding the list (taken over; an empty one for null), at the
    // location: a new object id; a location off its cell's centre is held inside the map's
    // border and centred.
    Sack(World& world, const CLocation& location,
         std::unique_ptr<ItemList> contents = std::make_unique<ItemList>());
    // Gives the id back and deletes the contents.
    ~Sack() override;

    // The gold and one price per stack of the contents (whatever its count).
    int UpdateValue();

    int gold = 0;
    std::unique_ptr<ItemList> contents;
};
