/*
 * Turns messages into their little-endian wire bytes and back, and builds the item lists and unit
 * updates that are filled piece by piece before sending. Classes of fixed size supply only
 * EncodePayload and DecodePayload; the base Write and Read move those bytes through one stack
 * buffer. Classes with counted data override Write and Read, clamp or recompute their lengths when
 * sending and check a received count before filling an array. Write sends the type byte, but Read
 * starts after it, so the caller must already have consumed it and chosen the object. A failed
 * Read can leave fields half changed.
 */
#include "net/netmsg.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/endian.h"

namespace {

// Write cursor over a caller's buffer. It has no end check, so the buffer must hold the whole
// layout: each fixed class's GetSize must be exactly one more than the bytes its EncodePayload
// puts.
struct WireOut {
    BYTE* p;
    void U8(BYTE v) { *p++ = v; }
    void U16(WORD v) {
        PutLE16(p, v);
        p += 2;
    }
    void U32(DWORD v) {
        PutLE32(p, v);
        p += 4;
    }
    void I32(LONG v) { U32(static_cast<DWORD>(v)); }
    void Raw(const void* bytes, size_t n) {
        std::memcpy(p, bytes, n);
        p += n;
    }
};

// The mirror of WireOut, also without an end check. Callers first fill the buffer with one Get of
// the full size, so a short read is found before any field is decoded. The order of calls must
// match the encoder's exactly.
struct WireIn {
    const BYTE* p;
    BYTE U8() { return *p++; }
    WORD U16() {
        const WORD v = GetLE16(p);
        p += 2;
        return v;
    }
    DWORD U32() {
        const DWORD v = GetLE32(p);
        p += 4;
        return v;
    }
    LONG I32() { return static_cast<LONG>(U32()); }
    void Raw(void* dest, size_t n) {
        std::memcpy(dest, p, n);
        p += n;
    }
};

// Puts n 16-bit words in little-endian order, a chunk at a time.
void PutWords(CNetOut& out, const WORD* words, int n) {
    BYTE chunk[1024];
    while (n > 0) {
        const int k = std::min(n, static_cast<int>(sizeof chunk / 2));
        for (int i = 0; i < k; ++i)
            PutLE16(chunk + 2 * i, words[i]);
        out.Put(chunk, 2 * k);
        words += k;
        n -= k;
    }
}

// Fills words 512 at a time, so 1000 words arrive as reads of 1024 and 976 bytes. The caller must
// have checked n against the array's room, since nothing here does. On a short read the chunks
// already decoded stay in words.
bool GetWords(CNetIn& in, WORD* words, int n) {
    BYTE chunk[1024];
    while (n > 0) {
        const int k = std::min(n, static_cast<int>(sizeof chunk / 2));
        if (!in.Get(chunk, 2 * k))
            return false;
        for (int i = 0; i < k; ++i)
            words[i] = GetLE16(chunk + 2 * i);
        words += k;
        n -= k;
    }
    return true;
}

} // namespace

// --- CNetMessage

std::unique_ptr<CNetMessage> CNetMessage::Clone() const {
    // The base class has no payload, so the type is all there is to carry over. A derived class
    // that does not override Clone would lose its fields here.
    return std::unique_ptr<CNetMessage>(new CNetMessage(type));
}

// The buffer holds kMaxFixedSize bytes, so a class that relies on this version must have a GetSize
// of at most 159, type byte included. Larger or variable messages need their own Write and Read.
void CNetMessage::Write(CNetOut& out) {
    BYTE buf[kMaxFixedSize];
    const int size = GetSize();
    buf[0] = type;
    EncodePayload(buf + 1);
    out.Put(buf, size);
}

bool CNetMessage::Read(CNetIn& in) {
    const int n = GetSize() - 1;
    // A message that is only its type byte has a size of 1, so nothing is left to read and it
    // succeeds without touching the input.
    if (n <= 0)
        return true;
    BYTE buf[kMaxFixedSize];
    return in.Get(buf, n) && DecodePayload(buf);
}

// --- Fixed layouts

void CMsgWordParam::EncodePayload(BYTE* out) const {
    PutLE16(out, value);
}

bool CMsgWordParam::DecodePayload(const BYTE* in) {
    value = GetLE16(in);
    return true;
}

void CMsgFixed10::Clear() {
    unitId = 0;
    source = dest = 0;
    param1 = param2 = 0;
    // Unlike the other fields, param3 starts at 1, matching its initializer in the class, so a
    // cleared message equals a new one.
    param3 = 1;
}

void CMsgFixed10::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(unitId);
    w.U8(source);
    w.U8(dest);
    w.U16(param1);
    w.U16(param2);
    w.U8(param3);
}

bool CMsgFixed10::DecodePayload(const BYTE* in) {
    WireIn r{in};
    unitId = r.U16();
    source = r.U8();
    dest = r.U8();
    param1 = r.U16();
    param2 = r.U16();
    param3 = r.U8();
    return true;
}

void CMsgJoin::Clear() {
    value1 = value2 = 0;
    std::memset(name, 0, sizeof name);
}

void CMsgJoin::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text)
        std::strncpy(name, text, kNameSize - 1);
}

void CMsgJoin::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.I32(value1);
    w.I32(value2);
    // Four reserved bytes between the values and the name. They count towards the size: 1 + 4 + 4
    // + 4 + 32 = 45. The decoder skips them without looking at their value.
    w.U32(0);
    char padded[kNameSize] = {};
    // Copies only up to the first zero and at most 31 characters into a zeroed buffer. The name
    // therefore goes out terminated even if the public array was filled to its end, and leftover
    // bytes behind the terminator are not sent.
    std::memcpy(padded, name, strnlen(name, kNameSize - 1));
    w.Raw(padded, kNameSize);
}

bool CMsgJoin::DecodePayload(const BYTE* in) {
    WireIn r{in};
    value1 = r.I32();
    value2 = r.I32();
    r.U32(); // reserved
    r.Raw(name, kNameSize);
    // The name must end within its 32 bytes.
    return std::memchr(name, 0, kNameSize) != nullptr;
}

void CMsgFixed159::Clear() {
    head[0] = head[1] = 0;
    first.fill(0);
    second.fill(0);
    third.fill(0);
}

void CMsgFixed159::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.Raw(head, 2);
    // The arrays follow each other whole, not interleaved: head at payload offset 0, first at 2,
    // second at 54, third at 106, ending at 158.
    for (const auto* a : {&first, &second, &third})
        for (WORD v : *a)
            w.U16(v);
}

bool CMsgFixed159::DecodePayload(const BYTE* in) {
    WireIn r{in};
    r.Raw(head, 2);
    for (auto* a : {&first, &second, &third})
        for (WORD& v : *a)
            v = r.U16();
    return true;
}

void CMsgEvent::Clear() {
    value1 = value2 = 0;
}

void CMsgEvent::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.I32(value1);
    w.I32(value2);
}

bool CMsgEvent::DecodePayload(const BYTE* in) {
    WireIn r{in};
    value1 = r.I32();
    value2 = r.I32();
    return true;
}

void CMsgInt::EncodePayload(BYTE* out) const {
    PutLE32(out, static_cast<DWORD>(value));
}

bool CMsgInt::DecodePayload(const BYTE* in) {
    value = static_cast<LONG>(GetLE32(in));
    return true;
}

void CMsgUnitCommand::Clear() {
    unitId = 0;
    value1 = value2 = 0;
}

void CMsgUnitCommand::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(unitId);
    w.U8(value1);
    w.U8(value2);
}

bool CMsgUnitCommand::DecodePayload(const BYTE* in) {
    WireIn r{in};
    unitId = r.U16();
    value1 = r.U8();
    value2 = r.U8();
    return true;
}

void CMsgObjectPlace::Clear() {
    objectId = 0;
    facing = pose = 0;
    x = y = 0;
}

void CMsgObjectPlace::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(objectId);
    w.U8(facing);
    w.U8(pose);
    w.U16(x);
    w.U16(y);
}

bool CMsgObjectPlace::DecodePayload(const BYTE* in) {
    WireIn r{in};
    objectId = r.U16();
    facing = r.U8();
    pose = r.U8();
    x = r.U16();
    y = r.U16();
    return true;
}

void CMsgProjectile::Clear() {
    source = 0;
    spell = 0;
    target = 0;
    param = 0;
}

// The one-byte spell puts target at the odd offset 3. Writing field by field keeps the payload at
// 7 bytes, where a copy of the struct would bring in padding.
void CMsgProjectile::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(source);
    w.U8(spell);
    w.U16(target);
    w.U16(param);
}

bool CMsgProjectile::DecodePayload(const BYTE* in) {
    WireIn r{in};
    source = r.U16();
    spell = r.U8();
    target = r.U16();
    param = r.U16();
    return true;
}

void CMsgObjectName::Clear() {
    objectId = 0;
    effectType = 0;
}

void CMsgObjectName::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(objectId);
    w.U8(effectType);
}

bool CMsgObjectName::DecodePayload(const BYTE* in) {
    WireIn r{in};
    objectId = r.U16();
    effectType = r.U8();
    return true;
}

void CMsgMapBlock::Clear() {
    effectType = left = top = width = height = on = 0;
    mask.fill(0);
}

void CMsgMapBlock::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U8(effectType);
    w.U8(left);
    w.U8(top);
    w.U8(width);
    w.U8(height);
    w.U8(on);
    w.Raw(mask.data(), mask.size());
}

bool CMsgMapBlock::DecodePayload(const BYTE* in) {
    WireIn r{in};
    effectType = r.U8();
    left = r.U8();
    top = r.U8();
    width = r.U8();
    height = r.U8();
    on = r.U8();
    r.Raw(mask.data(), mask.size());
    return true;
}

void CMsgRangedAttack::Clear() {
    unitId = 0;
    facing = duration = 0;
    target = last = 0;
}

void CMsgRangedAttack::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(unitId);
    w.U8(facing);
    w.U8(duration);
    w.U16(target);
    w.U16(last);
}

bool CMsgRangedAttack::DecodePayload(const BYTE* in) {
    WireIn r{in};
    unitId = r.U16();
    facing = r.U8();
    duration = r.U8();
    target = r.U16();
    last = r.U16();
    return true;
}

void CMsgBuilding::Clear() {
    buildingId = 0;
    owner = cellX = cellY = width = height = typeCode = 0;
    hitPoints = 0;
}

void CMsgBuilding::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(buildingId);
    w.U8(owner);
    w.U8(cellX);
    w.U8(cellY);
    w.U8(width);
    w.U8(height);
    w.U8(typeCode);
    w.U16(hitPoints);
}

// Takes every value as it comes and so cannot fail. The range of owner is left to
// CheckMessageFields, declared in net/msgtypes.h, which has to run after the read.
bool CMsgBuilding::DecodePayload(const BYTE* in) {
    WireIn r{in};
    buildingId = r.U16();
    owner = r.U8();
    cellX = r.U8();
    cellY = r.U8();
    width = r.U8();
    height = r.U8();
    typeCode = r.U8();
    hitPoints = r.U16();
    return true;
}

void CMsgItem::Clear() {
    unitId = weapon = shield = 0;
    slots.fill(0);
}

void CMsgItem::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(unitId);
    w.U16(weapon);
    w.U16(shield);
    for (WORD v : slots)
        w.U16(v);
}

bool CMsgItem::DecodePayload(const BYTE* in) {
    WireIn r{in};
    unitId = r.U16();
    weapon = r.U16();
    shield = r.U16();
    for (WORD& v : slots)
        v = r.U16();
    return true;
}

void CMsgDamage::Clear() {
    unitId = hitPoints = 0;
}

void CMsgDamage::EncodePayload(BYTE* out) const {
    WireOut w{out};
    w.U16(unitId);
    w.U16(hitPoints);
}

bool CMsgDamage::DecodePayload(const BYTE* in) {
    WireIn r{in};
    unitId = r.U16();
    hitPoints = r.U16();
    return true;
}

// --- CMsgUnitOrder

void CMsgUnitOrder::Clear() {
    // The ids in units stay behind; only the first count entries mean anything, so setting count
    // to 0 empties the group.
    cellX = cellY = target = param = 0;
    count = 0;
}

void CMsgUnitOrder::AddUnit(WORD id) {
    if (count < kMaxUnits)
        units[count++] = id;
}

void CMsgUnitOrder::Write(CNetOut& out) {
    // count is public and a byte can say 254 or 255, so it is cut to the 253 entries that units
    // holds. This must come before the header is built, or the count sent would not match the ids
    // that follow.
    count = std::min<BYTE>(count, kMaxUnits);
    BYTE head[10];
    WireOut w{head};
    w.U8(type);
    w.U16(cellX);
    w.U16(cellY);
    w.U16(target);
    w.U16(param);
    w.U8(count);
    out.Put(head, sizeof head);
    PutWords(out, units.data(), count);
}

bool CMsgUnitOrder::Read(CNetIn& in) {
    BYTE head[9];
    if (!in.Get(head, sizeof head))
        return false;
    WireIn r{head};
    cellX = r.U16();
    cellY = r.U16();
    target = r.U16();
    param = r.U16();
    count = r.U8();
    // Rejects 254 and 255 before any id is read, as they would run past the end of units.
    if (count > kMaxUnits)
        return false;
    return GetWords(in, units.data(), count);
}

// --- CMsgText

CMsgText::CMsgText() : CNetMessage(145) {}

CMsgText::CMsgText(const char* t) : CNetMessage(145) {
    SetText(t);
}

CMsgText::CMsgText(const CMsgText& other) : CNetMessage(other.type) {
    *this = other;
}

// Copies the sender but leaves destination and subKind as they were. In a copy-constructed
// message, which comes through here, those two keep their defaults of 0.
CMsgText& CMsgText::operator=(const CMsgText& other) {
    if (this != &other) {
        type = other.type;
        sender = other.sender;
        value = other.value;
        length = other.length;
        std::memcpy(text, other.text, sizeof text);
    }
    return *this;
}

std::unique_ptr<CMsgText> CMsgText::CreateChat(const char* t) {
    auto msg = std::make_unique<CMsgText>(t);
    msg->type = 145;
    return msg;
}

std::unique_ptr<CNetMessage> CMsgText::Clone() const {
    // Goes through the class's own copy constructor instead of CloneAs, which would reset the
    // sender to 0.
    auto copy = std::make_unique<CMsgText>(*this); // the sender goes with a text
    copy->destination = 0;
    return copy;
}

void CMsgText::SetText(const char* t) {
    // Clearing the whole buffer and copying at most 1023 characters guarantees a terminator. A
    // 300-character text is kept whole in the buffer, while length is capped at 255, the part that
    // will be sent.
    std::memset(text, 0, sizeof text);
    if (t)
        std::strncpy(text, t, kBufferSize - 1);
    length = static_cast<BYTE>(std::min<size_t>(std::strlen(text), kMaxWireLength));
}

// Packs the three fields the Info accessors take apart again: player 17, display index 3 and flags
// 2 give 0x02030011. The casts to DWORD let flags of 0x80 and above shift into the top bit without
// overflowing a signed int.
void CMsgText::SetInfo(WORD playerId, BYTE displayIndex, BYTE flags) {
    value = static_cast<LONG>(playerId | (static_cast<DWORD>(displayIndex) << 16) |
                              (static_cast<DWORD>(flags) << 24));
}

void CMsgText::Clear() {
    value = 0;
    length = 0;
    text[0] = 0;
}

void CMsgText::Write(CNetOut& out) {
    text[kBufferSize - 1] = 0;
    // Recomputed because text is public and may have been changed without SetText. Until then
    // GetSize, which uses length, can be out of date.
    length = static_cast<BYTE>(std::min<size_t>(std::strlen(text), kMaxWireLength));
    BYTE head[6];
    WireOut w{head};
    w.U8(type);
    w.I32(value);
    w.U8(length);
    out.Put(head, sizeof head);
    out.Put(text, length);
    // The terminator is sent separately, since a cut text has an ordinary character at
    // text[length]. Head, text and zero add up to length + 7 bytes.
    const BYTE zero = 0;
    out.Put(&zero, 1);
}

bool CMsgText::Read(CNetIn& in) {
    BYTE head[5];
    if (!in.Get(head, sizeof head))
        return false;
    WireIn r{head};
    value = r.I32();
    length = r.U8();
    // Reads the terminator along with the text. length is a byte, so this is at most 256 bytes and
    // fits the 1024-byte buffer.
    if (!in.Get(text, length + 1))
        return false;
    // The text must end at its length.
    return text[length] == 0;
}

// --- CMsgBytes and CMsgWordArray

int CMsgBytes::GetSize() const {
    return std::clamp<LONG>(length, 0, kRoom) + 5;
}

void CMsgBytes::Write(CNetOut& out) {
    length = std::clamp<LONG>(length, 0, kRoom);
    BYTE head[5];
    WireOut w{head};
    w.U8(type);
    w.I32(length);
    out.Put(head, sizeof head);
    out.Put(data.data(), length);
}

bool CMsgBytes::Read(CNetIn& in) {
    BYTE head[4];
    if (!in.Get(head, sizeof head))
        return false;
    length = static_cast<LONG>(GetLE32(head));
    // The length is signed on the wire, so both ends are checked before it is used as a size for
    // data.
    if (length < 0 || length > kRoom)
        return false;
    return length == 0 || in.Get(data.data(), length);
}

int CMsgWordArray::GetSize() const {
    // count is clamped as in Write, so the size agrees with what would be sent even if the public
    // field is out of range. A full array takes 2 * 65536 + 5 = 131077 bytes.
    return 2 * std::clamp<LONG>(count, 0, kRoom) + 5;
}

void CMsgWordArray::Write(CNetOut& out) {
    count = std::clamp<LONG>(count, 0, kRoom);
    BYTE head[5];
    WireOut w{head};
    w.U8(type);
    w.I32(count);
    out.Put(head, sizeof head);
    PutWords(out, words.data(), count);
}

bool CMsgWordArray::Read(CNetIn& in) {
    BYTE head[4];
    if (!in.Get(head, sizeof head))
        return false;
    count = static_cast<LONG>(GetLE32(head));
    if (count < 0 || count > kRoom)
        return false;
    return GetWords(in, words.data(), count);
}

// --- CMsgItemList

void CMsgItemList::Clear() {
    Reset(0, 0);
}

void CMsgItemList::Reset(WORD ownerId, BYTE listKind) {
    owner = ownerId;
    kind = listKind;
    records = 0;
    sentLength = 0;
    buildLength = 0;
}

int CMsgItemList::AddEntry() {
    // The data room is what ends a list built here: 16384 bytes hold at most 2340 bare 7-byte
    // headers, far below the 16-bit record count.
    if (buildLength + kRecordHeader > kRoom || records == 0xFFFF)
        return -1;
    const int at = buildLength;
    std::memset(data.data() + at, 0, kRecordHeader);
    ++records;
    buildLength = static_cast<WORD>(buildLength + kRecordHeader);
    return at;
}

void CMsgItemList::SetEntry(int record, WORD typeId, WORD itemCount) {
    // record is a byte offset from AddEntry, not an index. The -1 of a full list is ignored here,
    // so callers may pass it on. An offset inside another record is not detected and would
    // overwrite its bytes.
    if (record < 0 || record + kRecordHeader > buildLength)
        return;
    PutLE16(data.data() + record, typeId);
    PutLE16(data.data() + record + 2, itemCount);
}

BYTE CMsgItemList::EntryFlags(int record) const {
    if (record < 0 || record + kRecordHeader > buildLength)
        return 0;
    return data[record + 4];
}

void CMsgItemList::SetEntryFlags(int record, BYTE flags) {
    if (record >= 0 && record + kRecordHeader <= buildLength)
        data[record + 4] = flags;
}

// Header byte 5 counts the attributes and byte 6 their bytes. With one 2-byte attribute in a
// record at 0, its end is 0 + 7 + 2 = 9, equal to buildLength; another 2-byte one makes the counts
// 2 and 4 and buildLength 11. Once AddEntry starts a record at 11, buildLength is 18 and the first
// record is refused.
bool CMsgItemList::AddAttr(int record, const BYTE* bytes, int n) {
    if (record < 0 || record + kRecordHeader > buildLength)
        return false;
    BYTE* rec = data.data() + record;
    // Only the last record can grow.
    if (record + kRecordHeader + rec[6] != buildLength)
        return false;
    if (rec[6] + n > 0xFF || rec[5] == 0xFF || buildLength + n > kRoom)
        return false;
    std::memcpy(data.data() + buildLength, bytes, n);
    buildLength = static_cast<WORD>(buildLength + n);
    rec[5] = static_cast<BYTE>(rec[5] + 1);
    rec[6] = static_cast<BYTE>(rec[6] + n);
    return true;
}

bool CMsgItemList::AddByteAttr(BYTE id, BYTE value, int record) {
    const BYTE b[2] = {id, value};
    return AddAttr(record, b, 2);
}

bool CMsgItemList::AddWordAttr(BYTE id, WORD value, int record) {
    BYTE b[3] = {id};
    PutLE16(b + 1, value);
    return AddAttr(record, b, 3);
}

bool CMsgItemList::AddDwordAttr(BYTE id, DWORD value, int record) {
    BYTE b[5] = {id};
    PutLE32(b + 1, value);
    return AddAttr(record, b, 5);
}

bool CMsgItemList::AddPairAttr(BYTE id, BYTE first, BYTE second, int record) {
    // Four bytes with a fixed 0 between the two values, so second lies at offset 3 of the
    // attribute.
    const BYTE b[4] = {id, first, 0, second};
    return AddAttr(record, b, 4);
}

bool CMsgItemList::NextRecord(int& offset, ItemRecordView& out) const {
    const int end = records ? buildLength : 0;
    if (offset < 0 || offset + kRecordHeader > end)
        return false;
    const BYTE* rec = data.data() + offset;
    // The declared attribute bytes must also lie within the data. On failure offset stays where it
    // was, which lets Read tell a clean end from a broken record. out.attrs points into this
    // message's data and is valid only while that is unchanged.
    if (offset + kRecordHeader + rec[6] > end)
        return false;
    out.typeId = GetLE16(rec);
    out.count = GetLE16(rec + 2);
    out.flags = rec[4];
    out.attrCount = rec[5];
    out.attrBytes = rec[6];
    out.attrs = rec + kRecordHeader;
    offset += kRecordHeader + rec[6];
    return true;
}

void CMsgItemList::Write(CNetOut& out) {
    // The length goes out twice, and Read insists that both copies agree.
    sentLength = buildLength;
    BYTE head[10];
    WireOut w{head};
    w.U8(type);
    w.U16(owner);
    w.U8(kind);
    w.U16(records);
    w.U16(sentLength);
    w.U16(sentLength);
    out.Put(head, sizeof head);
    if (records)
        out.Put(data.data(), sentLength);
}

bool CMsgItemList::Read(CNetIn& in) {
    BYTE head[9];
    if (!in.Get(head, sizeof head))
        return false;
    WireIn r{head};
    owner = r.U16();
    kind = r.U8();
    records = r.U16();
    const WORD length = r.U16();
    const WORD again = r.U16();
    if (length != again || length > kRoom || (records == 0 && length != 0))
        return false;
    // buildLength must be set before the walk below, because NextRecord takes the end of the data
    // from it.
    sentLength = buildLength = length;
    if (records == 0)
        return true;
    if (!in.Get(data.data(), length))
        return false;
    // The records must fill the data exactly and number as many as the count says; each
    // record's attributes take 2 to 5 bytes apiece.
    int offset = 0;
    int n = 0;
    ItemRecordView rec;
    while (NextRecord(offset, rec)) {
        // Two attributes may take 4 to 10 bytes, and a record without attributes must have none.
        // This checks only the totals; single attributes are not decoded here.
        if (rec.attrBytes < 2 * rec.attrCount || rec.attrBytes > 5 * rec.attrCount)
            return false;
        ++n;
    }
    return offset == length && n == records;
}

// --- CMsgUnitUpdate

int UnitPayloadSize(DWORD mask) {
    int n = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (DWORD{1} << bit))
            n += UnitFieldSizes[bit];
    return n;
}

int UnitMaskWidth(DWORD mask) {
    if (mask < 0x100)
        return 1;
    if (mask < 0x10000)
        return 2;
    if (mask < 0x1000000)
        return 3;
    return 4;
}

namespace {
BYTE UpdateTypeForWidth(int w) {
    static const BYTE types[] = {110, 111, 112, 108};
    // w must be 1 to 4, as UnitMaskWidth returns. Width 4 maps to 108, outside the run of 110 to
    // 112, hence a table rather than a sum.
    return types[w - 1];
}

int WidthForUpdateType(BYTE type) {
    switch (type) {
    case 110:
        return 1;
    case 111:
        return 2;
    case 112:
        return 3;
    case 108:
        return 4;
    default:
        return 0;
    }
}
} // namespace

void CMsgUnitUpdate::Reset(WORD unit) {
    unitId = unit;
    m_mask = 0;
    m_valuesLength = 0;
    // Even an empty mask takes one byte on the wire, so an update without fields has a size of 4.
    m_maskWidth = 1;
}

bool CMsgUnitUpdate::Append(DWORD flag, const BYTE* bytes, int n) {
    // For a single bit, being greater than the mask means lying above every bit already set. With
    // mask 0x5, flag 0x8 passes, while 0x2 (out of order) and 0x4 (a repeat) fail. Field depends
    // on this order to find values.
    if (!std::has_single_bit(flag) || flag <= m_mask)
        return false;
    const int bit = std::countr_zero(flag);
    if (UnitFieldSizes[bit] != n || m_valuesLength + n > kValueRoom)
        return false;
    if (n > 0)
        std::memcpy(m_values.data() + m_valuesLength, bytes, n);
    m_valuesLength += n;
    m_mask |= flag;
    m_maskWidth = UnitMaskWidth(m_mask);
    return true;
}

bool CMsgUnitUpdate::AddByte(DWORD flag, BYTE value) {
    return Append(flag, &value, 1);
}

bool CMsgUnitUpdate::AddWord(DWORD flag, WORD value) {
    BYTE b[2];
    PutLE16(b, value);
    return Append(flag, b, 2);
}

bool CMsgUnitUpdate::AddDword(DWORD flag, DWORD value) {
    BYTE b[4];
    PutLE32(b, value);
    return Append(flag, b, 4);
}

bool CMsgUnitUpdate::AddBytes(DWORD flag, const BYTE* bytes, int n) {
    return Append(flag, bytes, n);
}

bool CMsgUnitUpdate::AddFlag(DWORD flag) {
    // Succeeds only for flags whose field size is 0, bits 7 and 23; a flag that needs a value is
    // refused.
    return Append(flag, nullptr, 0);
}

const BYTE* CMsgUnitUpdate::Field(DWORD flag) const {
    if (!std::has_single_bit(flag) || !(m_mask & flag))
        return nullptr;
    // flag - 1 selects the lower bits, whose values come first. With mask 0x25, flag 0x20 leaves
    // 0x05, so its value starts at byte 6. A set flag of size 0 also gets a non-null pointer, but
    // no bytes belong to it.
    return m_values.data() + UnitPayloadSize(m_mask & (flag - 1));
}

BYTE CMsgUnitUpdate::FieldByte(DWORD flag) const {
    const BYTE* p = Field(flag);
    // The size test keeps a flag without a value from returning the next field's byte. An unset
    // flag also gives 0, so use Has to tell it from a stored 0.
    return p && UnitFieldSizes[std::countr_zero(flag)] >= 1 ? p[0] : 0;
}

WORD CMsgUnitUpdate::FieldWord(DWORD flag) const {
    const BYTE* p = Field(flag);
    return p && UnitFieldSizes[std::countr_zero(flag)] >= 2 ? GetLE16(p) : 0;
}

DWORD CMsgUnitUpdate::FieldDword(DWORD flag) const {
    const BYTE* p = Field(flag);
    return p && UnitFieldSizes[std::countr_zero(flag)] >= 4 ? GetLE32(p) : 0;
}

void CMsgUnitUpdate::Write(CNetOut& out) {
    m_maskWidth = MaskWidth();
    // The type follows from the mask at sending time, so a type set earlier is replaced. Mask
    // 0x105 needs 2 bytes and becomes type 111: a 5-byte head, then 2 + 4 + 2 bytes of values.
    type = UpdateTypeForWidth(m_maskWidth);
    BYTE head[7];
    WireOut w{head};
    w.U8(type);
    w.U16(unitId);
    w.U32(m_mask); // only the low W bytes are sent
    out.Put(head, 3 + m_maskWidth);
    out.Put(m_values.data(), m_valuesLength);
}

bool CMsgUnitUpdate::Read(CNetIn& in) {
    const int w = WidthForUpdateType(type);
    if (w == 0)
        return false;
    // Zeroed so that mask bytes a narrow type does not carry read as 0 in GetLE32, which takes all
    // four.
    BYTE head[6] = {};
    if (!in.Get(head, 2 + w))
        return false;
    unitId = GetLE16(head);
    m_mask = GetLE32(head + 2);
    m_maskWidth = w;
    // The values carry no length of their own; the mask determines it. Even a full mask asks for
    // only 66 bytes, so any received mask fits m_values.
    m_valuesLength = UnitPayloadSize(m_mask);
    return in.Get(m_values.data(), m_valuesLength);
}
