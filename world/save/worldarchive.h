// The archive a world is saved through: the stream with its object references, plus what the
// world's records need on top: one walk per record for both directions (Io and friends write
// when storing and read when loading), 32-bit keys in place of the addresses of objects that
// are not written as references, and the links of loaded objects kept until they are relinked.
//
// Keys: storing gives every object a key the first time it is named (in the order the records
// name them, so two equal worlds write equal files); loading enters the key each object wrote
// for itself and looks keys up. A key that names nothing, or an object of another kind, reads
// as null and is said on the console.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "world/core/lists.h"
#include "world/map/location.h"

class CWorldMap;
class Token;
class World;
struct DamageRecord;
struct DefenceRecord;
struct ModifierRecord;
struct MapCellEntry;

// The most elements a saved list, path or table may hold.
inline constexpr DWORD kMaxSavedCount = 65536;

// Little-endian fields of a fixed-size record image: the one walk of a record both writes
// (storing) and reads (loading); padding is written as 0 and skipped when read.
class ImageIo {
public:
    ImageIo(std::span<BYTE> image, bool storing) : m_image(image), m_storing(storing) {}

    // A field of 1, 2 or 4 bytes; a const one can only be stored, so that a record is
    // written without a copy of it.
    template <class T>
        requires(std::is_integral_v<std::remove_const_t<T>> &&
                 !std::is_same_v<std::remove_const_t<T>, bool> && sizeof(T) <= 4)
    void Io(T& v) {
        Field(v);
    }
    void Pad(std::size_t n) {
        if (m_pos + n > m_image.size())
            Overrun();
        if (m_storing)
            std::memset(m_image.data() + m_pos, 0, n);
        m_pos += n;
    }
    // A run of n bytes that lies in memory as in the image (a little-endian machine): copied
    // whole, in place of its fields one by one.
    void Run(void* p, std::size_t n) {
        if (m_pos + n > m_image.size())
            Overrun();
        if (m_storing)
            std::memcpy(m_image.data() + m_pos, p, n);
        else
            std::memcpy(p, m_image.data() + m_pos, n);
        m_pos += n;
    }
    // The walk must cover the image exactly. Inline, so that a walk's image stays in
    // registers and its offsets fold to constants.
    void Finish() const {
        if (m_pos != m_image.size())
            Unfilled();
    }

private:
    template <class T>
    void Field(T& v);
    [[noreturn]] static void Overrun();
    [[noreturn]] static void Unfilled();
    [[noreturn]] static void ReadIntoConst();

    std::span<BYTE> m_image;
    bool m_storing;
    std::size_t m_pos = 0;
};

template <class T>
inline void ImageIo::Field(T& v) {
    if (m_pos + sizeof(T) > m_image.size())
        Overrun();
    BYTE* at = m_image.data() + m_pos;
    using U = std::make_unsigned_t<std::remove_const_t<T>>;
    if (m_storing) {
        const U bits = static_cast<U>(v);
        if constexpr (std::endian::native == std::endian::little) {
            // One store of the value as it lies in memory.
            std::memcpy(at, &bits, sizeof(T));
        } else {
            for (std::size_t i = 0; i < sizeof(T); ++i)
                at[i] = static_cast<BYTE>(bits >> (8 * i));
        }
    } else if constexpr (std::is_const_v<T>) {
        ReadIntoConst();
    } else {
        U bits = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&bits, at, sizeof(T)); // one load, where the bytes would be put together
        } else {
            for (std::size_t i = 0; i < sizeof(T); ++i)
                bits = static_cast<U>(bits | static_cast<U>(at[i]) << (8 * i));
        }
        v = static_cast<T>(bits);
    }
    m_pos += sizeof(T);
}

// The walks of the fixed records (damage 24 bytes, defence 22, modifier 64): field by field,
// or with kRuns the runs of fields that lie in memory as in the file copied whole. Both give
// the same bytes and values; the archive's records take the runs.
template <bool kRuns>
void WalkRecord(ImageIo& io, DamageRecord& r);
template <bool kRuns>
void WalkRecord(ImageIo& io, DefenceRecord& r);
template <bool kRuns>
void WalkRecord(ImageIo& io, ModifierRecord& r);

class CWorldArchive : public CArchive {
public:
    // A world's records pass through the file in pieces of this size.
    static constexpr UINT kBufferSize = 64 * 1024;
    // A save larger than that goes to the file in pieces of this size (the buffer grows once):
    // the file system takes a large write for much less than the same bytes in small ones.
    static constexpr UINT kStoreBufferSize = 1024 * 1024;

    // Reads make their objects in the world and know its classes.
    CWorldArchive(CFile* file, UINT mode, World& world);

    // The world archive behind an archive that a world object is serialised through; any
    // other archive is a generic archive error.
    static CWorldArchive& Of(CArchive& ar) {
        if (typeid(ar) == typeid(CWorldArchive))
            return static_cast<CWorldArchive&>(ar);
        return OfAnother(ar);
    }

    World& GetWorld() const { return m_world; }

    // One field, by the direction.
    template <class T>
    void Io(T& v) {
        if (IsStoring())
            *this << v;
        else
            *this >> v;
    }
    // A value written as another type of the format (an i16 count, a u8 flag, ...).
    template <class Wire, class T>
    void IoAs(T& v) {
        Wire w = static_cast<Wire>(v);
        Io(w);
        if (IsLoading())
            v = static_cast<T>(w);
    }
    // A count-prefixed array of values of the type (a path, a diary's columns); loading
    // refuses more than the limit.
    template <class Wire, class Container>
    void IoArray(Container& values, DWORD limit = kMaxSavedCount);
    // A count in the archive's form, bounded when read.
    DWORD IoCount(DWORD count, DWORD limit = kMaxSavedCount);

    // A fixed image of N bytes, the fields in the walk's order (walk(ImageIo&), the one list of
    // them for both directions), written or read in place in the archive's buffer. The walk
    // must cover the image exactly and touch nothing else of the archive; a loaded record's
    // checks follow the image.
    template <std::size_t N, class Walk>
    void IoImage(Walk&& walk);

    // The location's 12 bytes as a part of a larger image: Fields gives them (storing: the
    // map's key given now), WalkLocation walks them, SetLocation puts read ones in place (a
    // loaded location's map is the key's, set by RelinkLocations).
    struct LocationFields {
        BYTE x = 0;
        BYTE y = 0;
        WORD packed = 0;
        BYTE subX = 0;
        BYTE subY = 0;
        DWORD map = 0;
    };
    static constexpr std::size_t kLocationImageSize = 12;
    LocationFields Fields(const CLocation& location) {
        if (IsLoading())
            return {};
        return {location.X(),    location.Y(),    location.Packed(),
                location.SubX(), location.SubY(), KeyOf(location.Map())};
    }
    [[gnu::always_inline]] static void WalkLocation(ImageIo& io, LocationFields& f) {
        io.Io(f.x);
        io.Io(f.y);
        io.Io(f.packed);
        io.Io(f.subX);
        io.Io(f.subY);
        io.Pad(2);
        io.Io(f.map);
    }
    void SetLocation(CLocation& location, const LocationFields& f, Token* owner) {
        // The packed cell always follows x and y.
        location.SetFine(static_cast<WORD>(f.x * 256 + f.subX), static_cast<WORD>(f.y * 256 + f.subY));
        if (location.Map()) // a new token has none
            location.SetMap(nullptr);
        if (owner)
            LinksOf(*owner).map = f.map;
    }

    // The raw records.
    void Record(DamageRecord& r);
    void Record(DefenceRecord& r);
    void Record(ModifierRecord& r);

    // Keys. Storing: the object's key (0 for null). Loading: Enter records what a key stands
    // for; Find gives the object of a key (null for 0, an unknown key or another kind, the
    // latter two said on the console with what was looked for).
    DWORD KeyOf(const CObject* object) {
        if (!object)
            return 0;
        if (CObject::StoreMark* mark = MarkOf(*object)) {
            if (mark->key == 0)
                mark->key = NewKey();
            return mark->key;
        }
        return TableKeyOf(object);
    }
    DWORD KeyOf(const CWorldMap* map) {
        if (map && map == m_lastMap)
            return m_lastMapKey;
        return MapKeyOf(map);
    }
    void Enter(DWORD key, CObject* object) {
        // Most keys have their slot already.
        if (key != 0 && key < m_objects.size() && object)
            m_objects[key] = object;
        else
            EnterSlow(key, object);
    }
    void EnterMap(DWORD key, CWorldMap* map);
    template <class T>
    T* Find(DWORD key, const char* what);
    CWorldMap* FindMap(DWORD key, const char* what);
    // A reference field set to the object of a key (Find); a key of 0 leaves it empty. Most
    // keys of a loaded world are 0, and their fields are empty already.
    template <class T>
    void Link(Ref<T>& field, DWORD key, const char* what) {
        if (key != 0)
            field = Find<T>(key, what);
        else if (field)
            field.Reset();
    }
    // Asks for the memory of the object a key names, if any (world/core/prefetch.h); a
    // relinking walk calls it for the keys a few records ahead.
    void PrefetchKey(DWORD key) const {
        if (key != 0 && key < m_objects.size())
            __builtin_prefetch(m_objects[key]);
    }
    // A key field: the object's key when storing; the key read when loading.
    template <class T>
    DWORD IoKey(const T* object) {
        DWORD key = IsStoring() ? KeyOf(object) : 0;
        Io(key);
        return key;
    }
    // The token's own key: written, or read and entered for it.
    void IoOwnKey(CObject& object);

    // Object references.
    template <class T>
    std::unique_ptr<T> ReadOwned();
    // A reference to an object the field owns: a loaded one is new (a reference to an object
    // read before would give it two owners, and is a badIndex error).
    template <class T>
    void IoOwned(std::unique_ptr<T>& field);
    // A list: an i32 count, then a reference per element. Loading empties it first.
    template <class T>
    void IoList(OwnerList<T>& list);

    // Links of loaded objects until they are relinked: a token's location map and up to four
    // other keys (a unit's target, spell in use, selected spell, last attacker).
    struct TokenLinks {
        DWORD map = 0;
        std::array<DWORD, 4> keys{};
    };
    TokenLinks& LinksOf(Token& token);
    const TokenLinks* FindLinks(const Token& token) const;
    // The location's map of every token read, the map its key stands for (before any of them
    // can be deleted).
    void RelinkLocations();
    // The cell entries read, with the keys of their ten slots.
    struct CellLinks {
        WORD cell = 0;
        std::array<DWORD, 10> keys{};
    };
    std::vector<CellLinks>& PendingCells() { return m_cells; }

    // A problem the archive reports on the world's console.
    void Report(const std::string& line) const;

protected:
    // A world object made by a read is bound to the world before its Serialize.
    void Created(CObject& object, const CRuntimeClass& cls) override;

private:
    static CWorldArchive& OfAnother(CArchive& ar);
    void EnterSlow(DWORD key, CObject* object);
    // Room in the key and link tables for a file of this many bytes.
    void ReserveFor(DWORD fileBytes);
    DWORD TableKeyOf(const CObject* object);
    DWORD MapKeyOf(const CWorldMap* map);
    CObject* FindObject(DWORD key, const char* what);
    // The entry of a non-zero key, or null, logged, when the file named a key it never gave.
    void ReportUnknown(DWORD key, const char* what) const;

    // Keys below this are looked up by index; a damaged file's larger ones in a map.
    static constexpr DWORD kIndexedKeys = 1u << 20;

    DWORD NewKey() { return m_nextKey++; }

    World& m_world;
    DWORD m_nextKey = 1;
    // Storing: the keys given, when the objects are not marked, and the maps'.
    std::unordered_map<const CObject*, DWORD> m_keys;
    std::vector<std::pair<const CWorldMap*, DWORD>> m_mapKeys;
    // The map named last (every token names its own), with its key.
    const CWorldMap* m_lastMap = nullptr;
    DWORD m_lastMapKey = 0;
    // Loading: the object of each key. Keys are given from 1 on, one per object named, so a
    // file's keys index a table as long as its objects.
    std::vector<CObject*> m_objects;
    std::unordered_map<DWORD, CObject*> m_farObjects;
    std::vector<std::pair<DWORD, CWorldMap*>> m_maps;
    // The tokens read, in order, with their links; a token's loadSlot is its place + 1.
    std::vector<std::pair<Token*, TokenLinks>> m_links;
    std::vector<CellLinks> m_cells;
};

// Flattened: each direction gets its own copy of the walk, with the image's offsets fixed. A
// stored image is filled in place in the archive's buffer.
template <std::size_t N, class Walk>
[[gnu::flatten]] void CWorldArchive::IoImage(Walk&& walk) {
    if (IsStoring()) {
        ImageIo io(std::span<BYTE>(WriteInPlace(static_cast<UINT>(N)), N), true);
        walk(io);
        io.Finish();
        return;
    }
    // Read in place (through a copy only where the image straddles two fills of the buffer).
    // The walk is called here, where flattening reaches it with every compiler (a walk inside
    // a nested call stays a call of its own with clang).
    BYTE spare[N];
    ImageIo io(std::span<BYTE>(ReadInPlace(static_cast<UINT>(N), spare), N), false);
    walk(io);
    io.Finish();
}

template <class Wire, class Container>
void CWorldArchive::IoArray(Container& values, DWORD limit) {
    const DWORD n = IoCount(static_cast<DWORD>(values.size()), limit);
    // Values that lie side by side as the file has them move in one piece.
    using Value = typename Container::value_type;
    if constexpr (std::is_same_v<Wire, Value> && std::is_integral_v<Value> &&
                  std::endian::native == std::endian::little &&
                  requires { values.data(); values.resize(n); }) {
        if (IsLoading()) {
            values.clear();
            values.resize(n);
        }
        if (n == 0) // an empty container's data() may be null
            return;
        if (IsStoring())
            Write(values.data(), static_cast<UINT>(n * sizeof(Value)));
        else
            ReadExact(values.data(), static_cast<UINT>(n * sizeof(Value)));
        return;
    }
    if (IsStoring()) {
        for (auto v : values) {
            Wire w = static_cast<Wire>(v);
            Io(w);
        }
        return;
    }
    values.clear();
    for (DWORD i = 0; i < n; ++i) {
        Wire w{};
        Io(w);
        values.push_back(static_cast<typename Container::value_type>(w));
    }
}

// The object as a T, or null when its class record is not T's or derived from it. The records
// follow the classes (RuntimeClassOf), which spares a dynamic_cast.
template <class T>
T* AsKind(CObject* object) {
    if (!object || !object->IsKindOf(T::Class))
        return nullptr;
    T* typed = static_cast<T*>(object);
    assert(dynamic_cast<T*>(object) == typed);
    return typed;
}

template <class T>
T* CWorldArchive::Find(DWORD key, const char* what) {
    CObject* object = FindObject(key, what);
    if (!object)
        return nullptr;
    T* typed = AsKind<T>(object);
    if (!typed)
        Report(std::string("Save: key ") + std::to_string(key) + " of " + what +
               " names another kind of object.");
    return typed;
}

template <class T>
std::unique_ptr<T> CWorldArchive::ReadOwned() {
    LoadedObject r = ReadObject(T::Class);
    if (r.object && !r.owned)
        Fail(CArchiveException::badIndex);
    // A new object's class was checked to be T's or derived from it before it was made, and
    // the class records follow the classes (RuntimeClassOf).
    T* typed = static_cast<T*>(r.owned.release());
    assert(!typed || dynamic_cast<T*>(static_cast<CObject*>(typed)) == typed);
    return std::unique_ptr<T>(typed);
}

template <class T>
void CWorldArchive::IoOwned(std::unique_ptr<T>& field) {
    if (IsStoring())
        WriteObject(field.get());
    else
        field = ReadOwned<T>();
}

template <class T>
void CWorldArchive::IoList(OwnerList<T>& list) {
    if (IsStoring()) {
        LONG n = list.Count();
        Io(n);
        // A save changes no list: its slots are read as they lie, holes skipped, without a
        // walk to bind and end.
        for (std::size_t i = 0; i < list.SlotCount(); ++i) {
            if (T* e = list.SlotAt(i))
                WriteObject(e);
        }
        return;
    }
    LONG n = 0;
    Io(n);
    if (n < 0 || static_cast<DWORD>(n) > kMaxSavedCount)
        Fail(CArchiveException::badIndex);
    list.Clear();
    for (LONG i = 0; i < n; ++i)
        list.OwnerList<T>::Add(ReadOwned<T>());
}
