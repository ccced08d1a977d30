// The object part of the archive: references, class records and the index tables.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/archive.h"

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;

// The index an archive's table gave the object, or 0.
DWORD IndexIn(const std::unordered_map<const void*, DWORD>& table, const CObject* object) {
    const auto found = table.find(object);
    return found == table.end() ? 0 : found->second;
}

} // namespace

inline void CArchive::WriteIndexTag(DWORD index, bool isClass) {
    if (index < kBigObjectTag) {
        *this << static_cast<WORD>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    CObject::StoreMark* mark = MarkOf(*object);
    const DWORD seen = mark ? mark->index : IndexIn(m_stored, object);
    if (seen != 0) {
        WriteIndexTag(seen, false);
        return;
    }
    const CRuntimeClass& cls = object->GetRuntimeClass();
    // Most objects are of a class written before: its slot in the cache says its index.
    auto& cached = m_classCache[(reinterpret_cast<std::uintptr_t>(&cls) >> 4) % m_classCache.size()];
    bool seenClass = cached.first == &cls;
    if (!seenClass) {
        const auto found = std::find_if(
            m_storedClasses.begin(), m_storedClasses.end(),
            [&cls](const std::pair<const CRuntimeClass*, DWORD>& c) { return c.first == &cls; });
        seenClass = found != m_storedClasses.end();
        if (!seenClass) {
            const std::string_view name = cls.className;
            if (name.size() > kMaxClassName)
                Fail(CArchiveException::badClass);
            *this << kNewClassTag << cls.schema << static_cast<WORD>(name.size());
            Write(name.data(), static_cast<UINT>(name.size()));
            m_storedClasses.emplace_back(&cls, m_nextIndex++);
        }
        cached = seenClass ? *found : m_storedClasses.back();
    }
    if (seenClass)
        WriteIndexTag(cached.second, true);
    if (mark)
        mark->index = m_nextIndex++;
    else
        m_stored.emplace(object, m_nextIndex++);
    // The archive never changes the object; Serialize is the one walk of both directions.
    const_cast<CObject*>(object)->Serialize(*this);
}

const CRuntimeClass& CArchive::ReadClassRecord() {
    WORD schema = 0;
    WORD length = 0;
    *this >> schema >> length;
    if (length > kMaxClassName)
        Fail(CArchiveException::badClass);
    std::string name(length, '\0');
    ReadExact(name.data(), length);
    const CRuntimeClass* cls = m_classes ? m_classes->Find(name) : nullptr;
    if (!cls)
        Fail(CArchiveException::badClass);
    if (cls->schema != schema)
        Fail(CArchiveException::badSchema);
    m_loaded.push_back(LoadEntry{nullptr, cls});
    return *cls;
}

void CArchive::Created(CObject& object, const CRuntimeClass&) {
    if (m_onCreate)
        m_onCreate(object);
}

CArchive::LoadedObject CArchive::ReadObject(const CRuntimeClass& expected) {
    if (!m_reading)
        CheckLoading();
    WORD tag = 0;
    *this >> tag;
    const CRuntimeClass* cls = nullptr;
    DWORD index = tag;
    bool isClass = false;
    if (tag == kNewClassTag) {
        cls = &ReadClassRecord();
    } else if (tag == kBigObjectTag) {
        DWORD big = 0;
        *this >> big;
        isClass = (big & kBigClassTag) != 0;
        index = big & ~kBigClassTag;
    } else if (tag & kClassTag) {
        isClass = true;
        index = tag & ~DWORD{kClassTag};
    } else if (tag == kNullTag) {
        return {};
    }

    if (!cls) {
        if (index == 0 || index >= m_loaded.size())
            Fail(CArchiveException::badIndex);
        const LoadEntry& entry = m_loaded[index];
        if (!isClass) {
            if (!entry.object)
                Fail(CArchiveException::badIndex);
            if (!entry.object->IsKindOf(expected))
                Fail(CArchiveException::badClass);
            return {entry.object, nullptr};
        }
        if (!entry.cls)
            Fail(CArchiveException::badIndex);
        cls = entry.cls;
    }

    // The kind is checked before anything is made, so a record of the wrong class is never read.
    if (!cls->IsDerivedFrom(expected))
        Fail(CArchiveException::badClass);
    std::unique_ptr<CObject> made = cls->CreateObject();
    if (!made)
        Fail(CArchiveException::badClass);
    if (m_depth >= kMaxObjectDepth)
        Fail(CArchiveException::generic);
    const size_t slot = m_loaded.size();
    m_loaded.push_back(LoadEntry{made.get(), nullptr});
    Created(*made, *cls);
    ++m_depth;
    try {
        made->Serialize(*this);
    } catch (...) {
        --m_depth;
        // Nothing may reach the object once it is gone.
        m_loaded[slot].object = nullptr;
        throw;
    }
    --m_depth;
    CObject* object = made.get();
    return {object, std::move(made)};
}
