// Network messages: the base class, every message class with its exact wire form, and the
// static prototypes that senders fill and the factory reads into. All values are
// little-endian; on the wire a message is its type byte followed by its payload.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "platform/wintypes.h"

// Where a message's bytes go and come from: a connection's output and input, or a plain
// buffer.
class CNetOut {
public:
    virtual void Put(const void* bytes, int n) = 0;

protected:
    ~CNetOut() = default;
};

class CNetIn {
public:
    // Reads exactly n bytes; false when fewer were there (the bytes found are consumed).
    virtual bool Get(void* dest, int n) = 0;

protected:
    ~CNetIn() = default;
};

// The highest player id a side can have.
inline constexpr int kMaxPlayerId = 31;

class CNetMessage {
public:
    CNetMessage() = default;
    explicit CNetMessage(BYTE t) : type(t) {}
    virtual ~CNetMessage() = default;

    // A new message of the same class with the type and payload of this one; sender and
    // destination are not copied.
    virtual std::unique_ptr<CNetMessage> Clone() const;
    // Puts GetSize() bytes, the type byte first.
    virtual void Write(CNetOut& out);
    // Reads the payload (the type byte has been read). False on a short read or when the
    // payload breaks the class's limits; the message is then unusable until Clear.
    virtual bool Read(CNetIn& in);
    // Bytes on the wire, type byte included.
    virtual int GetSize() const { return 1; }
    // Restores the payload's constructor defaults (the type stays).
    virtual void Clear() {}

    BYTE subKind = 0;     // local: 1..3 for unit orders, set by the factory
    WORD sender = 0;      // local: set by the receiving driver
    WORD destination = 0; // local: 0 every connection, else a player id
    BYTE type = 0;

protected:
    CNetMessage(const CNetMessage&) = default;
    CNetMessage& operator=(const CNetMessage&) = default;

    // Fixed layouts: GetSize() - 1 payload bytes in wire form.
    virtual void EncodePayload(BYTE*) const {}
    virtual bool DecodePayload(const BYTE*) { return true; }
    static constexpr int kMaxFixedSize = 159;

    template <class T>
    static std::unique_ptr<CNetMessage> CloneAs(const T& self) {
        auto copy = std::make_unique<T>(self);
        copy->subKind = 0;
        copy->sender = 0;
        copy->destination = 0;
        return copy;
    }
};

class CMsgWordParam : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 3; }
    void Clear() override { value = 0; }

    WORD value = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// Orders to a group of units: types 20 to 38.
class CMsgUnitOrder : public CNetMessage {
public:
    static constexpr int kMaxUnits = 253;

    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    void Write(CNetOut& out) override;
    bool Read(CNetIn& in) override;
    int GetSize() const override { return 10 + 2 * count; }
    void Clear() override;

    // Appends a unit id while fewer than 253 are held; a 254th id is ignored.
    void AddUnit(WORD id);
    BYTE ParamByte() const { return static_cast<BYTE>(param); }

    WORD cellX = 0;
    WORD cellY = 0;
    WORD target = 0;
    WORD param = 0; // u8 for spell orders, u16 item id for item orders
    BYTE count = 0;
    std::array<WORD, kMaxUnits> units{};
};

// Move of an item (type 34).
class CMsgFixed10 : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 10; }
    void Clear() override;

    WORD unitId = 0;
    BYTE source = 0;
    BYTE dest = 0;
    WORD param1 = 0;
    WORD param2 = 0;
    BYTE param3 = 1;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// The join request (type 2).
class CMsgJoin : public CNetMessage {
public:
    static constexpr int kNameSize = 32;

    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 45; }
    void Clear() override;
    // Copies at most 31 characters.
    void SetName(const char* text);

    LONG value1 = 0;
    LONG value2 = 0;
    char name[kNameSize] = {};

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// 158 payload bytes; no type uses it and it is never received.
class CMsgFixed159 : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 159; }
    void Clear() override;

    BYTE head[2] = {};
    std::array<WORD, 26> first{};
    std::array<WORD, 26> second{};
    std::array<WORD, 26> third{};

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgEvent : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 9; }
    void Clear() override;

    LONG value1 = 0;
    LONG value2 = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgInt : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 5; }
    void Clear() override { value = 0; }

    LONG value = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// A value and a text of at most 255 characters on the wire (the buffer keeps up to 1023).
class CMsgText : public CNetMessage {
public:
    static constexpr int kBufferSize = 1024;
    static constexpr int kMaxWireLength = 255;

    CMsgText();
    explicit CMsgText(const char* text);
    CMsgText(const CMsgText& other);
    CMsgText& operator=(const CMsgText& other);
    // A chat message (type 145) holding the text.
    static std::unique_ptr<CMsgText> CreateChat(const char* text);

    std::unique_ptr<CNetMessage> Clone() const override;
    // Sends at most 255 characters: a longer text is cut.
    void Write(CNetOut& out) override;
    bool Read(CNetIn& in) override;
    int GetSize() const override { return length + 7; }
    void Clear() override;

    void SetText(const char* text);
    const char* Text() const { return text; }

    // The value of a player record (type 150): u16 player id, u8 display index, u8 flags.
    WORD InfoPlayerId() const { return static_cast<WORD>(value); }
    BYTE InfoDisplayIndex() const { return static_cast<BYTE>(value >> 16); }
    BYTE InfoFlags() const { return static_cast<BYTE>(static_cast<DWORD>(value) >> 24); }
    void SetInfo(WORD playerId, BYTE displayIndex, BYTE flags);

    LONG value = 0;
    BYTE length = 0;
    char text[kBufferSize] = {};
};

class CMsgUnitCommand : public CNetMessage {
public:
    CMsgUnitCommand() : CNetMessage(107) {}
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 5; }
    void Clear() override;

    WORD unitId = 0;
    BYTE value1 = 0;
    BYTE value2 = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgObjectPlace : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 9; }
    void Clear() override;

    WORD objectId = 0;
    BYTE facing = 0;
    BYTE pose = 0;
    WORD x = 0;
    WORD y = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// Source and target are an object id, or a cell as x in the low and y in the high byte.
class CMsgProjectile : public CNetMessage {
public:
    CMsgProjectile() : CNetMessage(134) {}
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 8; }
    void Clear() override;

    WORD source = 0;
    BYTE spell = 0;
    WORD target = 0;
    WORD param = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgObjectName : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 4; }
    void Clear() override;

    WORD objectId = 0;
    BYTE effectType = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgMapBlock : public CNetMessage {
public:
    CMsgMapBlock() : CNetMessage(135) {}
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 19; }
    void Clear() override;

    BYTE effectType = 0;
    BYTE left = 0;
    BYTE top = 0;
    BYTE width = 0;
    BYTE height = 0;
    BYTE on = 0;
    std::array<BYTE, 12> mask{};

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgRangedAttack : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 9; }
    void Clear() override;

    WORD unitId = 0;
    BYTE facing = 0;
    BYTE duration = 0;
    WORD target = 0;
    WORD last = 0; // sent as 0

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// A length and that many bytes; no type uses it.
class CMsgBytes : public CNetMessage {
public:
    static constexpr int kRoom = 65536;

    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    void Write(CNetOut& out) override;
    bool Read(CNetIn& in) override;
    int GetSize() const override;
    void Clear() override { length = 0; }

    LONG length = 0;
    std::array<BYTE, kRoom> data{};
};

class CMsgWordArray : public CNetMessage {
public:
    static constexpr int kRoom = 65536;

    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    void Write(CNetOut& out) override;
    bool Read(CNetIn& in) override;
    int GetSize() const override;
    void Clear() override { count = 0; }

    LONG count = 0;
    std::array<WORD, kRoom> words{};
};

// One item record inside an item list: a 7-byte header and its attributes.
struct ItemRecordView {
    WORD typeId = 0;
    WORD count = 0;
    BYTE flags = 0;
    BYTE attrCount = 0;
    BYTE attrBytes = 0;
    const BYTE* attrs = nullptr; // attrBytes bytes
};

// Decodes a record's attributes the way the game's items write them: attribute 1 carries a
// u32, every other attribute one byte. Calls fn(id, value) for each; false when the
// attributes do not decode to exactly attrCount entries filling attrBytes.
template <class Fn>
bool ForEachItemAttribute(const ItemRecordView& r, Fn fn) {
    int pos = 0;
    for (int i = 0; i < r.attrCount; ++i) {
        if (pos + 2 > r.attrBytes)
            return false;
        const BYTE id = r.attrs[pos];
        if (id == 1) {
            if (pos + 5 > r.attrBytes)
                return false;
            const BYTE* v = r.attrs + pos + 1;
            fn(id, static_cast<DWORD>(v[0] | (v[1] << 8) | (v[2] << 16)) |
                       (static_cast<DWORD>(v[3]) << 24));
            pos += 5;
        } else {
            fn(id, static_cast<DWORD>(r.attrs[pos + 1]));
            pos += 2;
        }
    }
    return pos == r.attrBytes;
}

// Item records of a unit, a sack or a shop (type 118).
class CMsgItemList : public CNetMessage {
public:
    static constexpr int kRoom = 16384;
    static constexpr int kRecordHeader = 7;

    CMsgItemList() : CNetMessage(118) {}
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    void Write(CNetOut& out) override;
    bool Read(CNetIn& in) override;
    int GetSize() const override { return (records ? buildLength : 0) + 10; }
    void Clear() override;

    // Starts filling: owner and kind set, no records.
    void Reset(WORD ownerId, BYTE listKind);
    // Starts a record at the end of the data (type id, count, flags and attributes 0) and
    // returns its offset, or -1 when no room is left.
    int AddEntry();
    void SetEntry(int record, WORD typeId, WORD itemCount);
    BYTE EntryFlags(int record) const;
    void SetEntryFlags(int record, BYTE flags);
    // Append an attribute to the last record: 2, 3, 5 or 4 bytes. False (nothing added) when
    // the record is not the last one or the data or the record's byte count would overflow.
    bool AddByteAttr(BYTE id, BYTE value, int record);
    bool AddWordAttr(BYTE id, WORD value, int record);
    bool AddDwordAttr(BYTE id, DWORD value, int record);
    bool AddPairAttr(BYTE id, BYTE first, BYTE second, int record);

    // Walks the records (of a list received or being built): start with offset 0; false at
    // the end.
    bool NextRecord(int& offset, ItemRecordView& out) const;

    WORD owner = 0;
    BYTE kind = 0;
    WORD records = 0;
    WORD sentLength = 0;
    WORD buildLength = 0;
    std::array<BYTE, kRoom> data{};

private:
    bool AddAttr(int record, const BYTE* bytes, int n);
};

class CMsgBuilding : public CNetMessage {
public:
    CMsgBuilding() : CNetMessage(130) {}
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 11; }
    void Clear() override;

    WORD buildingId = 0;
    BYTE owner = 0;
    BYTE cellX = 0;
    BYTE cellY = 0;
    BYTE width = 0;
    BYTE height = 0;
    BYTE typeCode = 0;
    WORD hitPoints = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// The item type ids a unit visibly wears (type 156).
class CMsgItem : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 27; }
    void Clear() override;

    WORD unitId = 0;
    WORD weapon = 0;
    WORD shield = 0;
    std::array<WORD, 10> slots{}; // body slots 3 to 12

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

class CMsgDamage : public CNetMessage {
public:
    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    int GetSize() const override { return 5; }
    void Clear() override;

    WORD unitId = 0;
    WORD hitPoints = 0;

protected:
    void EncodePayload(BYTE* out) const override;
    bool DecodePayload(const BYTE* in) override;
};

// Field sizes of a unit update by mask bit, bit 0 first.
inline constexpr std::array<BYTE, 32> UnitFieldSizes = {2, 2, 4, 1, 1, 4, 1, 0, 2, 2, 2,
                                                        1, 4, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                                        4, 0, 1, 1, 1, 1, 1, 4, 3, 12};

// Unit-update field flags.
inline constexpr DWORD UnitHitPoints = 0x1;
inline constexpr DWORD UnitMana = 0x2;
inline constexpr DWORD UnitExperience = 0x4;
inline constexpr DWORD UnitDecay = 0x8;
inline constexpr DWORD UnitFacing = 0x10;
inline constexpr DWORD UnitPosition = 0x20;
inline constexpr DWORD UnitOwner = 0x40;
inline constexpr DWORD UnitEquipment = 0x80;
inline constexpr DWORD UnitAttack = 0x100;
inline constexpr DWORD UnitDamage = 0x200;
inline constexpr DWORD UnitDefence = 0x400;
inline constexpr DWORD UnitAbsorption = 0x800;
inline constexpr DWORD UnitMaxima = 0x1000;
inline constexpr DWORD UnitVision = 0x2000;
inline constexpr DWORD UnitTypeLevel = 0x4000;
inline constexpr DWORD UnitLoad = 0x8000;
inline constexpr DWORD UnitResistance1 = 0x10000; // to 0x100000
inline constexpr DWORD UnitSpeed = 0x200000;
inline constexpr DWORD UnitSpells = 0x400000;
inline constexpr DWORD UnitBag = 0x800000;
inline constexpr DWORD UnitSkill1 = 0x1000000; // to 0x10000000
inline constexpr DWORD UnitStats = 0x20000000;
inline constexpr DWORD UnitNpc = 0x40000000;
inline constexpr DWORD UnitName = 0x80000000;

// Bytes of values that a mask selects.
int UnitPayloadSize(DWORD mask);
// Bytes the mask takes on the wire: 1 below 0x100, 2 below 0x10000, 3 below 0x1000000, else 4.
int UnitMaskWidth(DWORD mask);

// Changed fields of a unit (types 108, 110, 111, 112 for mask widths 4, 1, 2, 3). Values are
// added in ascending flag order, each with its field's size, so that the mask always says
// what the values hold.
class CMsgUnitUpdate : public CNetMessage {
public:
    static constexpr int kValueRoom = 1024;

    std::unique_ptr<CNetMessage> Clone() const override { return CloneAs(*this); }
    // Sets the type from the mask width.
    void Write(CNetOut& out) override;
    // Takes the mask width from the type, which the factory has stored.
    bool Read(CNetIn& in) override;
    int GetSize() const override { return 3 + m_maskWidth + m_valuesLength; }
    void Clear() override { Reset(0); }

    // Starts a new update: mask 0, no values.
    void Reset(WORD unit);
    // Sets the flag and appends its value. False (nothing added) when the flag is not a single
    // bit above every flag already set, or its field has another size.
    bool AddByte(DWORD flag, BYTE value);
    bool AddWord(DWORD flag, WORD value);
    bool AddDword(DWORD flag, DWORD value);
    bool AddBytes(DWORD flag, const BYTE* bytes, int n);
    // A flag without a value (equipment, bag).
    bool AddFlag(DWORD flag);

    int MaskWidth() const { return UnitMaskWidth(m_mask); }
    int PayloadSize() const { return UnitPayloadSize(m_mask); }
    DWORD Mask() const { return m_mask; }
    int ValuesLength() const { return m_valuesLength; }
    const BYTE* Values() const { return m_values.data(); }
    bool Has(DWORD flag) const { return (m_mask & flag) == flag && flag != 0; }
    // The value of a set flag, or null when the flag is not set.
    const BYTE* Field(DWORD flag) const;
    BYTE FieldByte(DWORD flag) const;
    WORD FieldWord(DWORD flag) const;
    DWORD FieldDword(DWORD flag) const;

    WORD unitId = 0;

private:
    bool Append(DWORD flag, const BYTE* bytes, int n);

    LONG m_valuesLength = 0;
    LONG m_maskWidth = 1;
    DWORD m_mask = 0;
    std::array<BYTE, kValueRoom> m_values{};
};

// The one static prototype of a class.
template <class T>
T& Prototype() {
    static T proto;
    return proto;
}
