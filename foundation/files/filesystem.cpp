/*
 * Resolves relative game paths to a place in an open file and reads from there.
 * CFileSystem::OpenEntry asks the mounted archives first and the search directories next, and
 * returns a file pointer, offset and length that CResFile turns into a bounded read-only file. The
 * file system owns the underlying CFile objects: archive files stay open with their archive and
 * are shared by its readers, while a disk file lives until CResFile::Close hands it back through
 * ReleaseFile. Archives and search paths have to be added before the names that depend on them are
 * opened.
 */
#include "foundation/files/filesystem.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/diskpath.h"

namespace {

bool g_caseFolding = true;

// A function-local static is built on first use, so static objects in other files can call in
// before this file's own are initialised.
std::unique_ptr<CFileSystem>& Holder() {
    static std::unique_ptr<CFileSystem> fileSystem = std::make_unique<CFileSystem>();
    return fileSystem;
}

// Built with the other static objects, so that the start directory is the one the program
// was started in.
[[maybe_unused]] const bool g_builtAtStart = (Holder(), true);

bool IsPrintable(char c) {
    return c >= 0x20 && c <= 0x7e;
}

[[noreturn]] void ThrowFile(int cause, std::string_view name) {
    throw CFileException(cause, -1, std::string(name));
}

} // namespace

// --- Free functions

CFileSystem& TheFileSystem() {
    return *Holder();
}

// The argument must not be null, since TheFileSystem dereferences the holder. Keep the returned
// object alive while any CResFile opened through it is in use, because it owns the files they
// read.
std::unique_ptr<CFileSystem> ReplaceFileSystem(std::unique_ptr<CFileSystem> fileSystem) {
    std::swap(Holder(), fileSystem);
    return fileSystem;
}

std::string FoldPathCase(std::string_view path) {
    return g_caseFolding ? platform::FoldCase(path) : std::string(path);
}

int ToggleCaseFolding() {
    g_caseFolding = !g_caseFolding;
    return g_caseFolding ? 1 : 0;
}

bool IsCaseFoldingOn() {
    return g_caseFolding;
}

void MountArchive(const char* name) {
    TheFileSystem().MountArchive(FoldPathCase(name ? name : "").c_str());
}

void AddSearchPath(const char* dir) {
    TheFileSystem().AddSearchPath(FoldPathCase(dir ? dir : "").c_str());
}

// Marks only entries of archives already mounted, so call it after mounting. A list that can't be
// opened gives 0, the same as a successful close.
int LoadUpdateList(const char* listName) {
    std::FILE* list = std::fopen(platform::ToDiskPath(listName ? listName : "").c_str(), "r");
    if (!list)
        return 0;
    char line[255];
    while (std::fgets(line, sizeof line, list)) {
        // A blank line ends the list, as does one starting with a control or non-ASCII character.
        if (!IsPrintable(line[0]))
            break;
        line[std::strcspn(line, "\n")] = '\0';
        // Lists with CR LF line ends keep the CR where text mode doesn't translate it.
        line[std::strcspn(line, "\r")] = '\0';
        TheFileSystem().MarkOverridden(line);
    }
    return std::fclose(list);
}

WORD GetPathKind(const char* path) {
    const std::string_view p(path ? path : "");
    const platform::PathKind kind = platform::GetDiskPathKind(p);
    if (kind != platform::PathKind::absent)
        return static_cast<WORD>(kind);
    // A bare drive root such as "C:\" counts as a directory when the drive is listed, even if the
    // disk lookup doesn't know it.
    if (p.size() == 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p.substr(1) == ":\\" &&
        platform::GetLogicalDriveLetters().find(platform::FoldChar(p[0])) != std::string::npos)
        return 2;
    return 0;
}

const char* FileErrorText(const CFileException* e) {
    return CFileException::CauseText(e ? e->m_cause : CFileException::generic);
}

std::string JoinSearchPath(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    // "C:\" and "a.txt" give "C:\a.txt"; "C:\game" gets a separator and gives "C:\game\a.txt".
    if (!(joined.size() >= 2 && joined.compare(joined.size() - 2, 2, ":\\") == 0))
        joined += '\\';
    joined += name;
    return joined;
}

// --- CFileSystem

CFileSystem::CFileSystem(const char* startDir) {
    m_searchPaths.push_back(startDir ? std::string(startDir) : platform::GetCurrentDirectoryPath());
}

CFileSystem::~CFileSystem() {
    for (auto& archive : m_archives)
        archive->CloseArchive();
}

// Tries each search path in order and keeps the first copy that opens. The archive goes to the end
// of the list, so those mounted earlier win when names repeat.
void CFileSystem::MountArchive(const char* foldedName) {
    const std::string_view name(foldedName ? foldedName : "");
    m_mountError.clear();
    if (platform::IsSafeRelativePath(name)) {
        for (const std::string& dir : m_searchPaths) {
            const std::string path = JoinSearchPath(dir, name);
            if (path.size() > MaxMountPathLength)
                continue;
            auto archive = std::make_unique<CRegistry>();
            try {
                archive->OpenArchive(path.c_str());
            } catch (const CFileException& e) {
                // Remembers the first copy that exists but can't be used; the text has to be taken
                // now, as the archive object dies with this round. A later good copy clears it.
                if (m_mountError.empty() && e.m_cause != CFileException::fileNotFound)
                    m_mountError = archive->ArchiveError();
                continue;
            }
            m_archives.push_back(std::move(archive));
            m_mountError.clear();
            return;
        }
    }
    if (m_mountError.empty())
        m_mountError = "not found";
    ThrowFile(CFileException::fileNotFound, name);
}

void CFileSystem::AddSearchPath(const char* dir) {
    const std::string folded = FoldPathCase(dir ? dir : "");
    if (folded.size() > MaxPathLength || GetPathKind(folded.c_str()) != 2)
        ThrowFile(CFileException::badPath, folded);
    m_searchPaths.push_back(folded);
}

// Flags the first archive that holds the path and stops there, which is enough because OpenEntry
// stops asking archives at the first flagged entry.
void CFileSystem::MarkOverridden(const char* path) {
    for (auto& archive : m_archives) {
        const RegRef ref = archive->FindEntry(path);
        if (ref != RegNone) {
            archive->Node(ref).flags |= RegOverridden;
            return;
        }
    }
}

// The caller owns the returned record but not the file it points to.
std::unique_ptr<ResEntry> CFileSystem::OpenEntry(const char* path) {
    const std::string folded = FoldPathCase(path ? path : "");
    if (folded.size() > MaxPathLength || !platform::IsSafeRelativePath(folded))
        ThrowFile(CFileException::badPath, folded);

    for (auto& archive : m_archives) {
        ResEntry entry;
        const ArchiveLookup found = archive->FindArchiveEntry(folded.c_str(), &entry);
        if (found == ArchiveLookup::found)
            return std::make_unique<ResEntry>(entry);
        // The disk copy replaces the entry in this archive and in every later one.
        if (found == ArchiveLookup::overridden)
            break;
    }

    auto file = std::make_unique<CFile>();
    for (const std::string& dir : m_searchPaths) {
        const std::string joined = JoinSearchPath(dir, folded);
        if (joined.size() > MaxPathLength)
            continue;
        CFileException error;
        if (file->Open(joined.c_str(), CFile::modeRead, &error)) {
            // The raw pointer stays valid after the move below, which passes ownership of the
            // CFile but doesn't relocate it.
            auto entry = std::make_unique<ResEntry>(ResEntry{file.get(), 0, file->GetLength()});
            m_openFiles.push_back(std::move(file));
            return entry;
        }
        // A missing file or directory means trying the next path. Other causes are raised, so that
        // a locked copy isn't silently replaced by one from a later directory.
        if (error.m_cause != CFileException::fileNotFound &&
            error.m_cause != CFileException::badPath)
            throw error;
    }
    return nullptr;
}

// An archive's own file isn't in this list, so passing one does nothing and the archive stays open
// for its other readers.
void CFileSystem::ReleaseFile(CFile* file) {
    for (auto it = m_openFiles.begin(); it != m_openFiles.end(); ++it) {
        if (it->get() == file) {
            m_openFiles.erase(it);
            return;
        }
    }
}

// --- CResFile

CResFile::CResFile() = default;

// Passes no error object, so the real cause is lost and accessDenied is raised whatever went
// wrong.
CResFile::CResFile(const char* name, UINT flags) {
    if (!Open(name, flags, nullptr))
        throw CFileException(CFileException::accessDenied, -1, m_strFileName);
}

CResFile::~CResFile() {
    Close();
}

BOOL CResFile::Open(const char* name, UINT flags, CFileException* error) {
    const std::string folded = FoldPathCase(name ? name : "");
    // Refused before Close, so a file already open here stays open and the error object isn't
    // filled in.
    if (flags & CFile::modeWrite)
        return FALSE;
    Close();
    m_strFileName = folded;
    m_hFile = hFileNull;

    std::unique_ptr<ResEntry> entry;
    try {
        entry = TheFileSystem().OpenEntry(folded.c_str());
    } catch (const CFileException& e) {
        if (error)
            *error = CFileException(e.m_cause, e.m_lOsError, folded);
        return FALSE;
    }
    if (!entry) {
        if (error)
            *error = CFileException(CFileException::fileNotFound, -1, folded);
        return FALSE;
    }
    m_pFile = entry->file;
    m_nOffset = entry->offset;
    m_nLength = entry->length;
    m_nPos = 0;
    m_hFile = m_pFile->m_hFile;
    // The handle belongs to the file system's CFile, not to this object.
    m_bCloseOnDelete = FALSE;
    if (error)
        *error = CFileException(CFileException::none, 0, folded);
    return TRUE;
}

LONG CResFile::Seek(LONG offset, UINT from) {
    if (!m_pFile)
        ThrowCause(CFileException::invalidFile);
    // 64 bits keep position plus offset from wrapping before the range check. The end itself is a
    // valid position; an unknown origin leaves the position as it was.
    std::int64_t target;
    switch (from) {
    case CFile::begin:
        target = offset;
        break;
    case CFile::current:
        target = std::int64_t(m_nPos) + offset;
        break;
    case CFile::end:
        target = std::int64_t(m_nLength) + offset;
        break;
    default:
        return static_cast<LONG>(m_nPos);
    }
    if (target < 0 || target > m_nLength)
        ThrowCause(CFileException::badSeek);
    m_nPos = static_cast<DWORD>(target);
    return static_cast<LONG>(m_nPos);
}

UINT CResFile::Read(void* buffer, UINT count) {
    if (!m_pFile)
        ThrowCause(CFileException::invalidFile);
    // Cuts the request at the entry's end, so a reader can't run into the next archive entry. With
    // length 50, position 40 and count 20, only 10 bytes are read.
    const DWORD left = m_nLength - m_nPos;
    if (count > left)
        count = left;
    // Seeks every time because other CResFile objects may have moved the same archive file since
    // the last read. An entry at offset 1000 read from position 40 seeks to 1040.
    m_pFile->Seek(static_cast<LONG>(m_nOffset + m_nPos), CFile::begin);
    if (count == 0)
        return 0;
    if (ULONGLONG(m_nPos) + count > m_nLength)
        ThrowCause(CFileException::endOfFile);
    m_nPos += count;
    return m_pFile->Read(buffer, count);
}

DWORD CResFile::GetLength() const {
    return m_nLength;
}
DWORD CResFile::GetPosition() const {
    return m_nPos;
}

void CResFile::Write(const void*, UINT) {
    ThrowCause(CFileException::accessDenied);
}
void CResFile::SetLength(DWORD) {
    ThrowCause(CFileException::accessDenied);
}
void CResFile::LockRange(DWORD, DWORD) {
    ThrowCause(CFileException::accessDenied);
}
void CResFile::UnlockRange(DWORD, DWORD) {
    ThrowCause(CFileException::accessDenied);
}
CFile* CResFile::Duplicate() const {
    ThrowCause(CFileException::accessDenied);
}

// Calling it again is harmless, since the pointer is null by then; both Open and the destructor
// rely on that.
void CResFile::Close() {
    if (m_pFile)
        TheFileSystem().ReleaseFile(m_pFile);
    m_pFile = nullptr;
    m_nOffset = m_nLength = m_nPos = 0;
    m_hFile = hFileNull;
}
