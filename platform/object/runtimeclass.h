// Run-time class records: every class whose objects are saved by name carries one (name,
// object size, schema, the factory of a default object, the base class), so that a reader can
// make an object from a class name and check that it is of the class it expects.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/wintypes.h"

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* className;
    int objectSize;
    WORD schema;
    // Makes a default-constructed object; null for classes that can't be made by name.
    CObject* (*createObject)();
    const CRuntimeClass* baseClass;

    // A new default object of this class, or null when it has no factory.
    std::unique_ptr<CObject> CreateObject() const;
    // True when this class is the given one or derives from it.
    bool IsDerivedFrom(const CRuntimeClass& base) const {
        for (const CRuntimeClass* c = this; c; c = c->baseClass) {
            if (c == &base)
                return true;
        }
        return false;
    }
};

// The root of objects with a run-time class.
class CObject {
public:
    virtual ~CObject() = default;

    virtual const CRuntimeClass& GetRuntimeClass() const { return Class; }
    bool IsKindOf(const CRuntimeClass& c) const { return GetRuntimeClass().IsDerivedFrom(c); }
    // Writes or reads the object's record, by the archive's direction; nothing for the root.
    virtual void Serialize(CArchive& /*ar*/) {}

    static const CRuntimeClass Class;

    // What the archive storing the object gave it (archive.h): its reference index and the
    // number the archive's kind gives objects (a world archive's key); 0 for none yet. The
    // mark is the archive's while it carries its serial; an object is marked by one archive
    // at a time, and a copy is not marked.
    struct StoreMark {
        std::uint64_t archive = 0;
        DWORD index = 0;
        DWORD key = 0;
    };
    StoreMark& MarkFor(std::uint64_t archive) const {
        if (m_storeMark.archive != archive)
            m_storeMark = StoreMark{archive, 0, 0};
        return m_storeMark;
    }

protected:
    CObject() = default;
    CObject(const CObject&) {}
    CObject& operator=(const CObject&) { return *this; }

private:
    mutable StoreMark m_storeMark;
};

template <class T>
CObject* CreateObjectOf() {
    return new T();
}

// The record of T, derived from Base, with schema 1 unless given; T's default constructor is
// its factory. Use in a constant initialiser:
//   const CRuntimeClass Token::Class = RuntimeClassOf<Token, WorldObject>("Token");
template <class T, class Base>
constexpr CRuntimeClass RuntimeClassOf(const char* name, WORD schema = 1) {
    // The records' chain follows the classes' own, so that an object whose record derives
    // from X's is an X.
    static_assert(std::is_base_of_v<Base, T>);
    return CRuntimeClass{name, static_cast<int>(sizeof(T)), schema, &CreateObjectOf<T>,
                         &Base::Class};
}

// The classes a reader may make by name. Names are compared exactly.
class CRuntimeClassTable {
public:
    CRuntimeClassTable(std::initializer_list<const CRuntimeClass*> classes);

    // The class of that name, or null.
    const CRuntimeClass* Find(std::string_view name) const;
    const std::vector<const CRuntimeClass*>& Classes() const { return m_classes; }

private:
    std::vector<const CRuntimeClass*> m_classes;
};
