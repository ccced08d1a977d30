// The archive stream: typed values stored into or loaded from a file through a buffer, in the
// class library's archive layout (little-endian). Objects with class records come with the
// save format; this layer knows primitives, strings and counts.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/file.h"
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
    ~CArchive();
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

private:
    void FillBuffer();
    [[noreturn]] void Fail(int cause) const;
    void CheckStoring() const;
    void CheckLoading() const;

    CFile* m_file;
    bool m_loading;
    bool m_closed = false;
    std::vector<BYTE> m_buffer;
    size_t m_pos = 0; // next byte to read or write
    size_t m_end = 0; // loading: bytes valid in the buffer
};

// A string list: a count, then each string.
void StoreStrings(CArchive& ar, const std::vector<std::string>& strings);
void LoadStrings(CArchive& ar, std::vector<std::string>& strings);
