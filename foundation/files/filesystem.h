// The file system: game files opened by relative name through mounted resource archives
// first, in mount order, then the disk search paths; names in the update list come from disk.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/file.h"

// Longest folded or joined path (without its NUL), and longest joined archive path.
inline constexpr size_t MaxPathLength = 1023;
inline constexpr size_t MaxMountPathLength = 299;

class CFileSystem {
public:
    // The start directory (the current one when null) becomes the first search path.
    explicit CFileSystem(const char* startDir = nullptr);
    ~CFileSystem();
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    void MountArchive(const char* foldedName);
    // Why the last MountArchive failed: "not found", or what is wrong with the first copy
    // that could not be used (as "corrupt registry file: values overlap"); empty after one
    // that worked.
    const std::string& MountError() const { return m_mountError; }
    void AddSearchPath(const char* dir);
    void MarkOverridden(const char* path);
    // The entry's place, or null. Raises CFileException when a disk copy exists but can't be
    // opened, and badPath for a name that is absolute, holds "..", or is too long.
    std::unique_ptr<ResEntry> OpenEntry(const char* path);
    void ReleaseFile(CFile* file);

    const std::vector<std::string>& SearchPaths() const { return m_searchPaths; }
    size_t ArchiveCount() const { return m_archives.size(); }
    const CRegistry& Archive(size_t i) const { return *m_archives[i]; }
    size_t OpenFileCount() const { return m_openFiles.size(); }

private:
    std::vector<std::unique_ptr<CRegistry>> m_archives;
    std::vector<std::string> m_searchPaths;
    std::vector<std::unique_ptr<CFile>> m_openFiles;
    std::string m_mountError;
};

// The global file system, made while static objects are built.
CFileSystem& TheFileSystem();
// Puts another file system in its place (start-up from elsewhere, tests); returns the old one.
std::unique_ptr<CFileSystem> ReplaceFileSystem(std::unique_ptr<CFileSystem> fileSystem);

// Free functions: each folds its argument, then calls the global file system.
void MountArchive(const char* name);
void AddSearchPath(const char* dir);
int LoadUpdateList(const char* listName);
std::string FoldPathCase(std::string_view path);
int ToggleCaseFolding();
bool IsCaseFoldingOn();
// 0 absent, 1 file, 2 directory.
WORD GetPathKind(const char* path);
const char* FileErrorText(const CFileException* e);
// Directory and name joined as the file system does: no second separator after a drive root.
std::string JoinSearchPath(std::string_view dir, std::string_view name);

// An archive entry or a disk file, read-only and bounded to the entry.
class CResFile : public CFile {
public:
    CResFile();
    // Opens or raises CFileException accessDenied.
    CResFile(const char* name, UINT flags);
    ~CResFile() override;

    BOOL Open(const char* name, UINT flags, CFileException* error = nullptr) override;
    LONG Seek(LONG offset, UINT from) override;
    UINT Read(void* buffer, UINT count) override;
    DWORD GetLength() const override;
    DWORD GetPosition() const override;
    void Write(const void* buffer, UINT count) override;
    void SetLength(DWORD newLength) override;
    void LockRange(DWORD position, DWORD count) override;
    void UnlockRange(DWORD position, DWORD count) override;
    CFile* Duplicate() const override;
    void Abort() override {}
    void Flush() override {}
    void Close() override;

private:
    CFile* m_pFile = nullptr;
    DWORD m_nOffset = 0;
    DWORD m_nLength = 0;
    DWORD m_nPos = 0;
};
