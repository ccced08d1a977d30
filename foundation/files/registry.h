// Registry trees: the one container format behind registry files (.reg) and resource
// archives (.res), and the in-memory tree of sections and typed keys.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/wintypes.h"

inline constexpr DWORD RegSignature = 0x31415926;
inline constexpr DWORD RegNoOffset = 0xFFFFFFFF;
inline constexpr size_t RegNameMax = 15;

// Node flags.
inline constexpr DWORD RegSection = 0x1;
inline constexpr DWORD RegTypeMask = 0xE;
inline constexpr DWORD RegSorted = 0x10;
inline constexpr DWORD RegNameCut = 0x10000000;
inline constexpr DWORD RegOverridden = 0x20000000;
inline constexpr DWORD RegDeleted = 0x40000000;
inline constexpr DWORD RegTableFollows = 0x80000000;

enum RegType : int {
    RegTypeString = 0,
    RegTypeInt = 1,
    RegTypeDouble = 2,
    RegTypeIntArray = 3,
    RegTypeStringList = 4,
    RegTypeDoubleArray = 5,
};

// The 32-byte record of every node, in file order of its fields.
struct RegNode {
    DWORD reserved = 0;
    DWORD value = 0;
    DWORD size = 0;
    DWORD flags = 0;
    char name[16] = {};

    bool IsSection() const { return (flags & RegSection) != 0; }
    bool IsDeleted() const { return (flags & RegDeleted) != 0; }
    bool IsLive() const { return !IsDeleted(); }
    int Type() const { return static_cast<int>((flags & RegTypeMask) >> 1); }
    // Leaves whose value lives in the data block.
    bool HasData() const { return !IsSection() && Type() != RegTypeInt && Type() != RegTypeDouble; }
    std::string_view Name() const;
    // Stores the name cut to 15 characters; returns true when it was cut.
    bool SetName(std::string_view name);
};
inline constexpr size_t RegNodeBytes = 32;

void EncodeRegNode(const RegNode& node, BYTE out[RegNodeBytes]);
RegNode DecodeRegNode(const BYTE in[RegNodeBytes]);

class CRegException : public std::exception {
public:
    explicit CRegException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

// Where an archive entry's bytes lie.
struct ResEntry {
    CFile* file = nullptr;
    DWORD offset = 0;
    DWORD length = 0;
};

enum class ArchiveLookup { notFound, overridden, found };

// A node reference: an index into the node table, or the root.
using RegRef = long;
inline constexpr RegRef RegRoot = -1;
inline constexpr RegRef RegNone = -2;

class CRegistry {
public:
    // An empty tree, ready to be read into or built in memory.
    CRegistry();
    // Loads a registry file by name through the file system; raises CRegException.
    explicit CRegistry(const char* fileName);
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    CRegistry(CRegistry&&) noexcept = default;
    CRegistry& operator=(CRegistry&&) noexcept = default;

    void Open(const char* fileName);
    void Close() { Clear(); }

    // --- Typed access by section and key (names of up to 15 significant characters). A
    // missing section and a missing key are the same to the getters. A key of another type
    // raises CRegException; setters check before they change anything.

    int GetInt(const char* section, const char* key, int def) const;
    double GetDouble(const char* section, const char* key, double def) const;
    // Any value as text, at most bufSize bytes with the NUL; returns the text's length.
    UINT GetValueText(const char* section, const char* key, const char* def, char* buf,
                      UINT bufSize) const;
    std::string GetString(const char* section, const char* key, const char* def) const;
    // TRUE with the array filled; FALSE, the array untouched, when the key is missing.
    BOOL GetByteArray(const char* section, const char* key, std::vector<BYTE>& out) const;
    BOOL GetWordArray(const char* section, const char* key, std::vector<WORD>& out) const;
    BOOL GetDWordArray(const char* section, const char* key, std::vector<DWORD>& out) const;
    BOOL GetIntArray(const char* section, const char* key, std::vector<int>& out) const;
    BOOL GetStringArray(const char* section, const char* key, std::vector<std::string>& out) const;
    BOOL GetDoubleArray(const char* section, const char* key, std::vector<double>& out) const;
    BOOL GetRect(const char* section, const char* key, CRect& out) const;
    // Section names, each with its NUL, then a final NUL; returns the bytes used by the names.
    UINT GetSectionNames(char* buf, UINT bufSize) const;
    void GetSectionNameArray(std::vector<std::string>& out) const;

    void SetString(const char* section, const char* key, const char* value);
    void SetInt(const char* section, const char* key, int value);
    void SetDouble(const char* section, const char* key, double value);
    int SetByteArray(const char* section, const char* key, const std::vector<BYTE>& values);
    int SetWordArray(const char* section, const char* key, const std::vector<WORD>& values);
    int SetDWordArray(const char* section, const char* key, const std::vector<DWORD>& values);
    int SetIntArray(const char* section, const char* key, const std::vector<int>& values);
    void SetStringList(const char* section, const char* key,
                       const std::vector<std::string>& values);
    int SetDoubleArray(const char* section, const char* key, const std::vector<double>& values);

    // --- Text form
    // Compiles a text file into this tree and writes it as a registry file (".reg" added when
    // the name has no '.'). A failed import leaves no output file.
    void ImportText(const char* textFile, const char* regFile);
    // Builds the tree from text form (the root name is kept); raises CRegException and leaves
    // an empty tree when the text can't be compiled.
    void CompileText(std::string text);
    // Writes the tree as text; a name that exists gets "-" put before it until it is free.
    void ExportText(const char* fileName);
    [[noreturn]] void FailImport(const std::string& message);

    // --- File forms

    // Reads a registry file at offset (or at the current position for RegNoOffset). A file
    // that is short, or whose counts, indexes, runs or names do not hold together, raises
    // CRegException and leaves the tree empty.
    void Read(CFile* file, DWORD offset = RegNoOffset);
    // Sorts the tree and writes it in the registry layout. The file is not truncated.
    void Write(CFile* file, DWORD offset = RegNoOffset);
    // A 16-byte root name at the current position, then Read.
    void ReadNamed(CFile* file, DWORD offset = RegNoOffset);

    // Opens an archive by name (".res" added when the name has no '.'). Raises
    // CFileException when it can't be opened or is not a valid archive.
    void OpenArchive(const char* name);
    // The same over a file already open; takes ownership of it.
    void AttachArchive(std::unique_ptr<CFile> file, std::string_view fileName);
    void CloseArchive();
    bool IsArchive() const { return m_archive != nullptr; }
    // What was wrong with the archive the last open refused; empty after one that worked.
    const std::string& ArchiveError() const { return m_archiveError; }

    ArchiveLookup FindArchiveEntry(const char* path, ResEntry* entry) const;

    // --- Tree

    const char* RootName() const { return m_root.name; }
    void SetRootName(std::string_view fileName); // base name of a file name
    const RegNode& Root() const { return m_root; }
    size_t NodeCount() const { return m_nodes.size(); }
    const RegNode& Node(RegRef ref) const { return ref == RegRoot ? m_root : m_nodes[ref]; }
    RegNode& Node(RegRef ref) { return ref == RegRoot ? m_root : m_nodes[ref]; }
    RegRef ChildRef(RegRef section, DWORD i) const { return Node(section).value + i; }

    RegRef FindPath(const char* path) const;
    RegRef FindEntry(const char* path) const;
    RegRef FindPathOrThrow(const char* path) const;
    RegRef FindChild(RegRef section, std::string_view name) const;
    RegRef FindComponent(RegRef section, const char** cursor) const;

    RegRef InsertChild(RegRef* section, std::string_view name);
    RegRef InsertChildByPath(const char* path, std::string_view name);
    RegRef AddSection(const char* path, std::string_view name);
    RegRef MakeSectionLast(RegRef section);
    void CompactNodes();
    void MarkDeleted(RegRef node);
    // May compact the block, which rebuilds the node table: node references taken before
    // the call are stale after it.
    DWORD AllocData(DWORD n);
    void CompactData();
    void SortAll(RegRef section = RegRoot);
    void ResetLastSection() { m_lastSection = RegNone; }
    std::string MakeKeyPath(std::string_view section, std::string_view key) const;

    static int CompareNodeNames(const RegNode& a, const RegNode& b);
    static int CompareDataRuns(const RegNode& a, const RegNode& b);

    // --- Data block
    BYTE* Data() { return m_data.data(); }
    const BYTE* Data() const { return m_data.data(); }
    DWORD DataSize() const { return m_dataSize; }
    DWORD DataCapacity() const { return static_cast<DWORD>(m_data.size()); }
    DWORD DeadBytes() const { return m_deadBytes; }
    void AddDeadBytes(DWORD n) { m_deadBytes += n; }

    // Frees the node table and the data block, leaving an empty tree.
    void Clear();

private:
    RegRef FindKey(const char* section, const char* key) const;
    RegRef CreateKey(const char* section, const char* key, int type);
    // Finds or creates the key, checking its type first; raises with wrongType.
    RegRef PrepareKey(const char* section, const char* key, int type, const char* wrongType);
    void StoreData(const char* section, const char* key, RegRef ref, const BYTE* bytes,
                   DWORD length, bool keepLongerRun);
    template <typename T>
    BOOL GetIntegers(const char* section, const char* key, std::vector<T>& out,
                     bool emptyStringAllowed) const;
    template <typename T>
    int SetIntegers(const char* section, const char* key, const std::vector<T>& values);
    void ImportSections(const std::string& text);
    void ImportKeys(const std::string& text);
    void Validate(bool archive, ULONGLONG limit) const;
    void ReadArchiveHeader(const char* name);

    RegNode m_root;
    std::vector<RegNode> m_nodes;
    RegRef m_lastSection = RegNone;
    DWORD m_deadBytes = 0;
    std::vector<BYTE> m_data; // size() is the capacity
    DWORD m_dataSize = 0;

    std::unique_ptr<CFile> m_archive;
    DWORD m_tableOffset = 0;
    std::string m_archiveError;
};
