// The network record of an item: a header of type id, count, flags and the size of the
// attributes, then the attributes (an id byte and a value of 1, 2 or 4 bytes) that describe
// the item to the client.
#include "net/netmsg.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/staticdata/staticdata.h"

namespace {

// Attribute ids besides the modifier ids the effects write.
enum ItemAttribute : BYTE {
    kAttrPrice = 1,
    kAttrAttack = 12,
    kAttrDamageMin = 13,
    // A weapon's record can carry this id twice, once after the physical minimum and once after
    // the magic minimum, so only the order of the attributes tells the two spans apart.
    kAttrDamageSpan = 14,
    kAttrDefence = 15,
    kAttrAbsorption = 16,
    kAttrReach = 38,
    kAttrCastPower = 50,
    kAttrMagic = 51,
};

// Bits of the Users column: who may use the piece.
constexpr int kUsersFighters = 1;
constexpr int kUsersMages = 2;

// The attribute of a magic damage range of an element (1..5 give 44..48), 0 for any other.
BYTE MagicDamageAttribute(int element) {
    return element >= kElementFire && element <= kElementAstral
               ? static_cast<BYTE>(kModDamageFire + element - kElementFire)
               : 0;
}

} // namespace

// Fills the header, lets the item's own WriteDetails add the attributes and its flags, then merges
// in the owned and new bits. When the message gives no entry the result is false and the changed
// mark stays set, so a later record can still report the item as new.
bool Item::WriteNetRecord(CMsgItemList& message) {
    const int record = message.AddEntry();
    if (record < 0)
        return false;
    message.SetEntry(record, typeId, count);
    if (typeId != 0)
        WriteDetails(message, record);
    // Read back only now because WriteDetails stores flags of its own, which would overwrite bits
    // set earlier.
    BYTE flags = message.EntryFlags(record);
    if (Owner())
        flags |= kItemRecordOwned;
    else
        flags &= static_cast<BYTE>(~kItemRecordOwned);
    // The mark is used up by this record; the next one goes out without the new bit unless
    // something sets it again.
    if (changed) {
        flags |= kItemRecordNew;
        changed = 0;
    }
    message.SetEntryFlags(record, flags);
    return true;
}

// Adds its bits to the caller's flags instead of storing them, so the caller must still call
// SetEntryFlags afterwards. An item without effects leaves the message and the flags untouched.
void Item::WriteEffectAttributes(CMsgItemList& message, int record, BYTE& flags) const {
    if (effects.IsEmpty())
        return;
    flags |= kItemRecordMagic;
    message.AddByteAttr(kAttrMagic, 0, record);
    for (const Effect* e = effects.Head(); e; e = effects.NextAfter(e)) {
        // Only the low byte of the value travels: 300 would go out as 44.
        message.AddByteAttr(e->modifier, static_cast<BYTE>(e->effectValue), record);
        if (e->modifier == kModCastSpell) {
            flags |= kItemRecordCasts;
            message.AddByteAttr(kAttrCastPower, static_cast<BYTE>(e->Power()), record);
        } else if (e->modifier >= kModDamageFire && e->modifier <= kModDamageAstral) {
            // A magic damage range takes two attributes of the same id, the value first and its
            // span second.
            message.AddByteAttr(e->modifier, e->RangeSpan(), record);
        }
    }
}

void Item::WriteDetails(CMsgItemList& message, int record) const {
    BYTE flags = message.EntryFlags(record);
    // An item not for sale is described by a price of 0 and this one flag, without its effects.
    // The early return keeps the flag from being joined by the usual ones; WriteNetRecord still
    // adds the owned and new bits.
    if (Price() == kNotForSale) {
        message.AddDwordAttr(kAttrPrice, 0, record);
        message.SetEntryFlags(record, kItemRecordNotForSale);
        return;
    }
    message.AddDwordAttr(kAttrPrice, static_cast<DWORD>(Price()), record);
    flags |= itemKind == kItemBook ? 0x05 : 0x07;
    WriteEffectAttributes(message, record, flags);
    // A potion's effects are sent like any others but it is not marked magic. This has to follow
    // WriteEffectAttributes, which sets the bit.
    if (itemKind == kItemPotion)
        flags &= static_cast<BYTE>(~kItemRecordMagic);
    message.SetEntryFlags(record, flags);
}

namespace {

// Armour and shields: their price, who may use them, defence and absorption, then the magic.
void WriteGuard(const Item& item, const DefenceRecord& defence, CMsgItemList& message, int record) {
    message.AddDwordAttr(kAttrPrice, static_cast<DWORD>(item.Price()), record);
    // Starting from 0 loses nothing, as WriteNetRecord adds the owned and new bits after the
    // details.
    BYTE flags = 0;
    const int users = item.Column(ItemColumn::Users);
    if (users & kUsersFighters)
        flags |= kItemRecordFighters;
    if (users & kUsersMages)
        flags |= kItemRecordMages;
    // Defence is sent even when it is 0, absorption only above 0.
    message.AddByteAttr(kAttrDefence, static_cast<BYTE>(defence.defence), record);
    if (defence.absorption > 0)
        message.AddByteAttr(kAttrAbsorption, static_cast<BYTE>(defence.absorption), record);
    item.WriteEffectAttributes(message, record, flags);
    message.SetEntryFlags(record, flags);
}

} // namespace

void Armor::WriteDetails(CMsgItemList& message, int record) const {
    WriteGuard(*this, defence, message, record);
}

void Shield::WriteDetails(CMsgItemList& message, int record) const {
    WriteGuard(*this, defence, message, record);
}

void Weapon::WriteDetails(CMsgItemList& message, int record) const {
    message.AddDwordAttr(kAttrPrice, static_cast<DWORD>(Price()), record);
    BYTE flags = 0;
    const int users = Column(ItemColumn::Users);
    // Physical damage, attack, defence and reach go out only for a weapon fighters may use; one
    // for mages alone is described by its price, magic damage and effects.
    if (users & kUsersFighters) {
        flags |= kItemRecordFighters;
        message.AddByteAttr(kAttrDamageMin, damage.physicalMin, record);
        message.AddByteAttr(kAttrDamageSpan, damage.physicalSpan, record);
        if (damage.attack > 0)
            message.AddByteAttr(kAttrAttack, static_cast<BYTE>(damage.attack), record);
        if (defence.defence > 0)
            message.AddByteAttr(kAttrDefence, static_cast<BYTE>(defence.defence), record);
        // A bonus of 0 or 1 is left out, so an absent attribute covers both.
        if (reachBonus > 1)
            message.AddByteAttr(kAttrReach, reachBonus, record);
    }
    if (users & kUsersMages)
        flags |= kItemRecordMages;
    // A span of 0 stands for no magic damage, and then the minimum is not sent either.
    if (damage.magicSpan != 0) {
        message.AddByteAttr(MagicDamageAttribute(damage.magicElement), damage.magicMin, record);
        message.AddByteAttr(kAttrDamageSpan, damage.magicSpan, record);
    }
    WriteEffectAttributes(message, record, flags);
    // A weapon that casts still sends its spell and cast power, but without the casts flag.
    // Clearing it before WriteEffectAttributes would have no effect, since that call sets it.
    flags &= static_cast<BYTE>(~kItemRecordCasts);
    message.SetEntryFlags(record, flags);
}
