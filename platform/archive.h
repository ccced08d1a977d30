// The archive stream: typed values stored into or loaded from a file through a buffer, in the
// class library's archive layout (little-endian): primitives, strings, counts, and object
// references with their class records (archiveobjects.cpp).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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
    void Write(const void* buffer, UINT count);
    // Exactly count bytes or CArchiveException endOfFile.
    void ReadExact(void* buffer, UINT count);

    // Writes the buffer to the file (storing archives).
    void Flush();
    // Flushes a storing archive; the archive can't be used afterwards.
    void Close();
    // Forgets the buffer without writing it.
    void Abort();

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(LONG v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(short v);
    CArchive& operator<<(char v);
    CArchive& operator<<(signed char v);
    CArchive& operator<<(LONGLONG v);
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(bool v);
    // Length in one, three or seven bytes, then the characters without a terminator.
    CArchive& operator<<(const std::string& s);

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(short& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(signed char& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(bool& v);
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

    static constexpr int kMaxObjectDepth = 64;
    // The longest class name a record may carry.
    static constexpr WORD kMaxClassName = 64;

    [[noreturn]] void Fail(int cause) const;

private:
    void FillBuffer();
    void WriteIndexTag(DWORD index, bool isClass);
    const CRuntimeClass& ReadClassRecord();
    void CheckStoring() const;
    void CheckLoading() const;

    CFile* m_file;
    bool m_loading;
    bool m_closed = false;
    std::vector<BYTE> m_buffer;
    size_t m_pos = 0; // next byte to read or write
    size_t m_end = 0; // loading: bytes valid in the buffer

    // Object references: the next index, the indexes written (objects and classes by
    // address), the entries read (index 0 unused; an entry is an object or a class).
    DWORD m_nextIndex = 1;
    std::unordered_map<const void*, DWORD> m_stored;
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
