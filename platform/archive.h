// The archive stream: typed values stored into or loaded from a file through a buffer, in the
// class library's archive layout (little-endian): primitives, strings, counts, and object
// references with their class records (archiveobjects.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/object/runtimeclass.h"
#include "platform/wintypes.h"

class CArchiveException : public std::exception {
public:
    enum Cause {
        none = 0,
        generic = 1,
        readOnly = 2,  // a store into a loading archive
        endOfFile = 3, // the stream ended inside a value
        writeOnly = 4, // a load from a storing archive
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none, std::string fileName = {});

    // The English sentence for a cause.
    static const char* CauseText(int cause);
    const char* what() const noexcept override { return CauseText(m_cause); }

    int m_cause;
    std::string m_strFileName;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };
    static constexpr UINT DefaultBufferSize = 4096;

    // The file stays the caller's; it must outlive the archive.
    CArchive(CFile* file, UINT mode, UINT bufferSize = DefaultBufferSize);
    // Drops what a storing archive still buffers: call Close to write it.
    virtual ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_loading; }
    BOOL IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_file; }

    // Up to count bytes; fewer only at the end of the file.
    UINT Read(void* buffer, UINT count);
    // Through the buffer: a call that fits in it only copies.
    void Write(const void* buffer, UINT count) {
        if (m_writing && count <= m_size - m_pos) {
            std::memcpy(m_buffer.get() + m_pos, buffer, count);
            m_pos += count;
            return;
        }
        WriteThrough(buffer, count);
    }
    // The next count bytes of a storing archive's buffer, for the caller to fill at once
    // before anything else is written: a record written in place, without a copy. count must
    // be no larger than the buffer.
    BYTE* WriteInPlace(UINT count) {
        if (!m_writing || count > m_size - m_pos)
            MakeRoomFor(count);
        BYTE* at = m_buffer.get() + m_pos;
        m_pos += count;
        return at;
    }
    // The next count bytes of a loading archive, to be read (never written) before anything
    // else is read: in place in the buffer when they lie there whole, else read exactly into
    // spare (count bytes).
    BYTE* ReadInPlace(UINT count, BYTE* spare) {
        if (m_reading && count <= m_end - m_pos) {
            BYTE* at = m_buffer.get() + m_pos;
            m_pos += count;
            return at;
        }
        ReadExact(spare, count);
        return spare;
    }
    // Exactly count bytes or CArchiveException endOfFile.
    void ReadExact(void* buffer, UINT count) {
        if (m_reading && count <= m_end - m_pos) {
            std::memcpy(buffer, m_buffer.get() + m_pos, count);
            m_pos += count;
            return;
        }
        if (Read(buffer, count) != count)
            Fail(CArchiveException::endOfFile);
    }

    // The first time a storing archive's buffer fills, it takes a buffer of this size in its
    // place (keeping what it holds) instead of writing it: a few records cost a small buffer,
    // many go to the file in large pieces. A size no larger than the buffer's changes nothing.
    void SetStoreBufferLimit(UINT size) { m_growTo = size; }

    // Writes the buffer to the file (storing archives).
    void Flush();
    // Flushes a storing archive; the archive can't be used afterwards.
    void Close();
    // Forgets the buffer without writing it.
    void Abort();

    // Fixed-size values, little-endian.
    CArchive& operator<<(BYTE v) { return StoreLE(v); }
    CArchive& operator<<(WORD v) { return StoreLE(v); }
    CArchive& operator<<(LONG v) { return StoreLE(v); }
    CArchive& operator<<(DWORD v) { return StoreLE(v); }
    CArchive& operator<<(short v) { return StoreLE(v); }
    CArchive& operator<<(char v) { return StoreLE(v); }
    CArchive& operator<<(signed char v) { return StoreLE(v); }
    CArchive& operator<<(LONGLONG v) { return StoreLE(v); }
    CArchive& operator<<(ULONGLONG v) { return StoreLE(v); }
    CArchive& operator<<(float v) { return StoreLE(v); }
    CArchive& operator<<(double v) { return StoreLE(v); }
    CArchive& operator<<(bool v) { return StoreLE(static_cast<BYTE>(v)); }
    // Length in one, three or seven bytes, then the characters without a terminator.
    CArchive& operator<<(const std::string& s);

    CArchive& operator>>(BYTE& v) { return LoadLE(v); }
    CArchive& operator>>(WORD& v) { return LoadLE(v); }
    CArchive& operator>>(LONG& v) { return LoadLE(v); }
    CArchive& operator>>(DWORD& v) { return LoadLE(v); }
    CArchive& operator>>(short& v) { return LoadLE(v); }
    CArchive& operator>>(char& v) { return LoadLE(v); }
    CArchive& operator>>(signed char& v) { return LoadLE(v); }
    CArchive& operator>>(LONGLONG& v) { return LoadLE(v); }
    CArchive& operator>>(ULONGLONG& v) { return LoadLE(v); }
    CArchive& operator>>(float& v) { return LoadLE(v); }
    CArchive& operator>>(double& v) { return LoadLE(v); }
    CArchive& operator>>(bool& v) {
        BYTE b = 0;
        LoadLE(b);
        v = b != 0;
        return *this;
    }
    CArchive& operator>>(std::string& s);

    // A count: u16 below 0xFFFF, else 0xFFFF then u32.
    void WriteCount(DWORD count);
    DWORD ReadCount();

    // Object references. Classes and objects share one index sequence from 1. A reference is
    // a u16 tag: 0 null; 0xFFFF a class not seen yet (u16 schema, u16 name length, the name),
    // then the object's record; 0x8000 | n the seen class n, then the record; n < 0x7FFF an
    // object written before. An index of 0x7FFF or more is the tag 0x7FFF and a u32 (bit 31
    // set for a class).
    //
    // Writes a reference: the object's record (its Serialize) the first time, its index after.
    void WriteObject(const CObject* object);

    // What a reference read: null; an object read before (owned stays null); or a new object
    // made by its class's factory and filled by its Serialize, handed to the caller in owned.
    struct LoadedObject {
        CObject* object = nullptr;
        std::unique_ptr<CObject> owned;
    };
    // Reads a reference to an object of the class or one derived from it. A class the table
    // does not know, or one that is not of that kind, is badClass; another schema badSchema;
    // an index that names nothing read before, or a class where an object is due, badIndex;
    // references nested deeper than kMaxObjectDepth generic.
    LoadedObject ReadObject(const CRuntimeClass& expected);

    // The classes ReadObject may make by name (loading archives need one).
    void SetClassTable(const CRuntimeClassTable* table) { m_classes = table; }
    // Called on every object ReadObject makes, before its Serialize.
    void SetCreateHook(std::function<void(CObject&)> hook) { m_onCreate = std::move(hook); }
    // Room for this many objects and classes read, made at once (a hint: more still fit).
    void ReserveObjects(std::size_t count) { m_loaded.reserve(count + 1); }

    static constexpr int kMaxObjectDepth = 64;
    // The longest class name a record may carry.
    static constexpr WORD kMaxClassName = 64;

    [[noreturn]] void Fail(int cause) const;

protected:
    // Called on every object ReadObject makes (of the class given), before its Serialize: the
    // create hook's, unless a derived archive has its own.
    virtual void Created(CObject& object, const CRuntimeClass& cls);

    // The object's mark for this archive, or null when this archive keeps what it gave
    // objects in tables: the first storing archive alive on a thread marks the objects it
    // stores, archives made while it lives use tables.
    CObject::StoreMark* MarkOf(const CObject& object) const {
        return m_markSerial != 0 ? &object.MarkFor(m_markSerial) : nullptr;
    }

private:
    template <class T>
    CArchive& StoreLE(T v) {
        const auto bits = std::bit_cast<BitsOf<T>>(v);
        BYTE b[sizeof(T)];
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(b, &bits, sizeof b);
        } else {
            for (size_t i = 0; i < sizeof(T); ++i)
                b[i] = static_cast<BYTE>(bits >> (8 * i));
        }
        Write(b, sizeof b);
        return *this;
    }
    template <class T>
    CArchive& LoadLE(T& v) {
        BYTE b[sizeof(T)];
        ReadExact(b, sizeof b);
        BitsOf<T> bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<BitsOf<T>>(bits | static_cast<BitsOf<T>>(b[i]) << (8 * i));
        v = std::bit_cast<T>(bits);
        return *this;
    }
    template <class T>
    using BitsOf = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

    void WriteThrough(const void* buffer, UINT count);
    // The buffer full: a larger one when it may grow, else written to the file.
    void MakeRoom();
    void MakeRoomFor(UINT count);
    void FillBuffer();
    void WriteIndexTag(DWORD index, bool isClass);
    const CRuntimeClass& ReadClassRecord();
    void CheckStoring() const {
        if (m_loading || m_closed)
            FailStoring();
    }
    [[noreturn]] void FailStoring() const;
    void CheckLoading() const;

    CFile* m_file;
    bool m_loading;
    bool m_closed = false;
    // Open for the one direction: the buffer's fast paths are taken only then.
    bool m_reading;
    bool m_writing;
    std::unique_ptr<BYTE[]> m_buffer;
    size_t m_size;
    size_t m_pos = 0; // next byte to read or write
    size_t m_end = 0; // loading: bytes valid in the buffer
    size_t m_growTo = 0; // storing: the size the buffer grows to when it first fills

    // Object references: the next index, the indexes written (objects and classes by
    // address), the entries read (index 0 unused; an entry is an object or a class).
    DWORD m_nextIndex = 1;
    std::uint64_t m_markSerial = 0;
    std::unordered_map<const void*, DWORD> m_stored; // objects, when not marking
    std::vector<std::pair<const CRuntimeClass*, DWORD>> m_storedClasses;
    // The classes written last, by a hash of their address: the list above, searched less.
    std::array<std::pair<const CRuntimeClass*, DWORD>, 16> m_classCache{};
    struct LoadEntry {
        CObject* object = nullptr;
        const CRuntimeClass* cls = nullptr;
    };
    std::vector<LoadEntry> m_loaded{LoadEntry{}};
    const CRuntimeClassTable* m_classes = nullptr;
    std::function<void(CObject&)> m_onCreate;
    int m_depth = 0;
};

// A string list: a count, then each string.
void StoreStrings(CArchive& ar, const std::vector<std::string>& strings);
void LoadStrings(CArchive& ar, std::vector<std::string>& strings);
