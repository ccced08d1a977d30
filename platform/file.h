// Files: the platform file class the game reads and writes through, over POSIX.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

// Carries three separate facts about a failed file call: the portable cause, the system's error
// number and the file's name. The text from what() depends on the cause alone, so a handler that
// wants the number or the name must read the fields.
class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    // With no arguments the object means "no error": cause none, system error -1, no name.
    explicit CFileException(int cause = none, LONG osError = -1, std::string fileName = {});

    // The English sentence for a cause; "An unspecified error occurred." for unknown ones.
    static const char* CauseText(int cause);
    static int OsErrorToCause(int err);
    [[noreturn]] static void ThrowOsError(int err, const std::string& fileName = {});

    const char* what() const noexcept override { return CauseText(m_cause); }

    int m_cause;
    LONG m_lOsError;
    std::string m_strFileName;
};

class CFile {
public:
    // The low bits choose the access and bits 4 to 6 hold one sharing value, not separate flags:
    // shareDenyRead (0x30) has the bits of shareExclusive and shareDenyWrite together, so compare
    // after masking with 0x70. modeRead is 0 and can't be tested with &. For example, modeCreate |
    // modeReadWrite | shareDenyWrite is 0x1022.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    // Descriptor 0 is a valid one in POSIX, so "no file" has to be -1.
    static constexpr int hFileNull = -1;

    CFile();
    // Opens or raises CFileException.
    CFile(const char* fileName, UINT openFlags);
    virtual ~CFile();
    // A copy would leave two objects holding one descriptor, so copying is barred.
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Sharing modes are accepted and not enforced.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual LONG Seek(LONG offset, UINT from);
    // Goes through the virtual Seek, so it also works on a CMemFile.
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual DWORD GetLength() const;
    virtual DWORD GetPosition() const;
    virtual void SetLength(DWORD newLength);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual void Flush();
    virtual void Close();
    virtual void Abort();
    virtual void LockRange(DWORD position, DWORD count);
    virtual void UnlockRange(DWORD position, DWORD count);
    virtual CFile* Duplicate() const;
    virtual std::string GetFileName() const;
    virtual std::string GetFilePath() const { return m_strFileName; }

    bool IsOpen() const { return m_hFile != hFileNull; }

    int m_hFile = hFileNull;
    BOOL m_bCloseOnDelete = FALSE;
    std::string m_strFileName;

protected:
    [[noreturn]] void ThrowCause(int cause) const;

private:
    void SetLock(int type, DWORD position, DWORD count);
};

// A file held in memory, growing as it is written.
class CMemFile : public CFile {
public:
    CMemFile() = default;
    // The position stays 0, so reading starts at the first of the given bytes.
    explicit CMemFile(std::vector<BYTE> data) : m_data(std::move(data)) {}
    CMemFile(const void* data, size_t size);

    BOOL Open(const char*, UINT, CFileException* error = nullptr) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetLength() const override { return static_cast<DWORD>(m_data.size()); }
    DWORD GetPosition() const override { return m_pos; }
    void SetLength(DWORD newLength) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override {}
    // Closing keeps the bytes and the position, so Data and TakeData still work afterwards.
    void Close() override {}
    void Abort() override {}
    void LockRange(DWORD, DWORD) override {}
    void UnlockRange(DWORD, DWORD) override {}
    CFile* Duplicate() const override;

    // The reference shows the live buffer: later writes change it, and it must not outlive the
    // file.
    const std::vector<BYTE>& Data() const { return m_data; }
    // The bytes, moved out: the file is left empty.
    std::vector<BYTE> TakeData() {
        // The position goes back too, or it would point past the end of the emptied buffer.
        m_pos = 0;
        return std::move(m_data);
    }

private:
    std::vector<BYTE> m_data;
    DWORD m_pos = 0;
};
