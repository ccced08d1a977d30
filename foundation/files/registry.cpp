/*
 * Keeps a tree of named sections and values in one flat node table. A section's value and size are
 * the index and count of its children, which lie side by side; a leaf with data uses them for its
 * offset and length in the data block or archive file. Read and AttachArchive fill the table and
 * have Validate check it before any lookup or edit relies on it. New nodes are appended at the
 * table's end, so MakeSectionLast first rebuilds the table to put the growing section's run there,
 * which makes node references taken earlier stale. Deleting only marks nodes and counts their
 * bytes; rebuilding drops the nodes and CompactData reclaims the bytes.
 */
#include "foundation/files/registry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/diskpath.h"
#include "platform/endian.h"

namespace {

// Deeper trees than this are refused when read; real files nest a few levels.
constexpr int kMaxDepth = 64;
constexpr size_t kHeaderBytes = 24;

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// AttachArchive copies this text into the archive error, so it can also reach users of MountError.
[[noreturn]] void Corrupt(const char* what) {
    throw CRegException(std::string("corrupt registry file: ") + what);
}

// Name comparison of an unsorted section: at most 15 characters, ASCII case ignored.
bool NameMatchesNoCase(const char* stored, std::string_view name) {
    // The shorter name counts as padded with NULs, so "abc" doesn't match a stored "abcd". A query
    // of more than 15 characters matches on its first 15, the part SetName would have stored.
    for (size_t i = 0; i < RegNameMax; ++i) {
        const char a = platform::FoldChar(stored[i]);
        const char b = platform::FoldChar(i < name.size() ? name[i] : '\0');
        if (a != b)
            return false;
        if (a == '\0')
            return true;
    }
    return true;
}

// Orders by unsigned bytes with case significant. Sorting and binary search must both use this
// order, and both names need a NUL because nothing else ends the loop.
int CompareNames(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

std::string_view BaseName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    return fileName.substr(0, fileName.find('.'));
}

} // namespace

// A name just decoded from a file may fill all sixteen bytes without a NUL, so the length is
// bounded by the field.
std::string_view RegNode::Name() const {
    const void* nul = std::memchr(name, 0, sizeof name);
    return {name, nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) : sizeof name};
}

// Clearing the whole field first guarantees the closing NUL and leaves no old bytes to be written
// to a file. Returns true when the name was cut.
bool RegNode::SetName(std::string_view n) {
    std::memset(name, 0, sizeof name);
    const size_t len = std::min(n.size(), RegNameMax);
    std::memcpy(name, n.data(), len);
    return n.size() > RegNameMax;
}

// Each number is written little-endian whatever the machine, so the struct's own memory layout
// never reaches the file.
void EncodeRegNode(const RegNode& node, BYTE out[RegNodeBytes]) {
    PutLE32(out, node.reserved);
    PutLE32(out + 4, node.value);
    PutLE32(out + 8, node.size);
    PutLE32(out + 12, node.flags);
    std::memcpy(out + 16, node.name, 16);
}

// The name is copied as it stands and may lack its NUL until Validate has checked it.
RegNode DecodeRegNode(const BYTE in[RegNodeBytes]) {
    RegNode node;
    node.reserved = GetLE32(in);
    node.value = GetLE32(in + 4);
    node.size = GetLE32(in + 8);
    node.flags = GetLE32(in + 12);
    std::memcpy(node.name, in + 16, 16);
    return node;
}

CRegistry::CRegistry() {
    m_root.reserved = RegSignature;
    m_root.flags = RegSection;
    m_nodes.reserve(4);
    // The vector's size is the capacity of the data block; m_dataSize says how much of it is used.
    m_data.resize(32);
}

CRegistry::~CRegistry() = default;

// Keeps the root's name and leaves any attached archive alone.
void CRegistry::Clear() {
    m_nodes.clear();
    m_data.clear();
    m_dataSize = 0;
    m_deadBytes = 0;
    m_root.value = 0;
    m_root.size = 0;
    m_root.flags = RegSection;
    ResetLastSection();
}

// The base name becomes the first component FindPath expects: an archive "heroes.res" answers to
// paths that start with "heroes\".
void CRegistry::SetRootName(std::string_view fileName) {
    m_root.SetName(BaseName(fileName));
}

// --- Reading and writing

void CRegistry::Read(CFile* file, DWORD offset) {
    // The remembered section is an index into the table about to be replaced.
    ResetLastSection();
    if (offset != RegNoOffset)
        file->Seek(static_cast<LONG>(offset), CFile::begin);
    const DWORD length = file->GetLength();
    const DWORD position = file->GetPosition();
    // Bytes left from here to the end of the file. Each length field is compared with it before
    // memory is allocated or read for that field.
    ULONGLONG remaining = length > position ? length - position : 0;

    try {
        BYTE header[kHeaderBytes];
        const UINT got = file->Read(header, kHeaderBytes);
        if (got < 4 || GetLE32(header) != RegSignature)
            throw CRegException("bad signature");
        if (got < kHeaderBytes)
            Corrupt("truncated header");
        m_root.reserved = RegSignature;
        m_root.value = GetLE32(header + 4);
        m_root.size = GetLE32(header + 8);
        m_root.flags = GetLE32(header + 12);
        const ULONGLONG count = GetLE32(header + 16);
        m_deadBytes = GetLE32(header + 20);
        remaining -= kHeaderBytes;

        // The 4 is the data size field after the table. Checking in 64 bits before allocating
        // keeps a damaged count from wrapping or asking for gigabytes.
        if (count * RegNodeBytes + 4 > remaining)
            Corrupt("node table runs past the end of the file");
        std::vector<BYTE> table(count * RegNodeBytes);
        if (!table.empty() &&
            file->Read(table.data(), static_cast<UINT>(table.size())) != table.size())
            Corrupt("short node table");
        m_nodes.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_nodes[i] = DecodeRegNode(table.data() + i * RegNodeBytes);
        remaining -= count * RegNodeBytes;

        BYTE sizeField[4];
        if (file->Read(sizeField, 4) != 4)
            Corrupt("missing data size");
        remaining -= 4;
        const DWORD dataSize = GetLE32(sizeField);
        if (dataSize > remaining)
            Corrupt("data block runs past the end of the file");
        // At least one byte is kept, so data() is a usable address even for an empty block.
        m_data.assign(std::max<DWORD>(dataSize, 1), 0);
        m_dataSize = dataSize;
        if (dataSize > 0 && file->Read(m_data.data(), dataSize) != dataSize)
            Corrupt("short data block");
        if (m_deadBytes > dataSize)
            Corrupt("more dead bytes than data");
        Validate(false, dataSize);
    } catch (const CRegException&) {
        // A refused file leaves an empty registry instead of a partly filled one.
        Clear();
        throw;
    }
}

void CRegistry::Write(CFile* file, DWORD offset) {
    // Sorting lets later readers use binary search, but it also moves nodes in memory, so
    // references held across a Write are stale.
    SortAll(RegRoot);
    if (offset != RegNoOffset)
        file->Seek(static_cast<LONG>(offset), CFile::begin);
    // Header, node table and data size go out in one write. Deleted nodes and their bytes are
    // included, which is why the dead byte count is stored too.
    std::vector<BYTE> out(kHeaderBytes + m_nodes.size() * RegNodeBytes + 4);
    PutLE32(out.data(), RegSignature);
    PutLE32(out.data() + 4, m_root.value);
    PutLE32(out.data() + 8, m_root.size);
    PutLE32(out.data() + 12, m_root.flags);
    PutLE32(out.data() + 16, static_cast<DWORD>(m_nodes.size()));
    PutLE32(out.data() + 20, m_deadBytes);
    BYTE* p = out.data() + kHeaderBytes;
    for (const RegNode& node : m_nodes) {
        EncodeRegNode(node, p);
        p += RegNodeBytes;
    }
    PutLE32(p, m_dataSize);
    file->Write(out.data(), static_cast<UINT>(out.size()));
    if (m_dataSize > 0)
        file->Write(m_data.data(), m_dataSize);
}

// Reads a 16-byte root name at the current position, then the registry itself: directly after the
// name when offset is RegNoOffset, otherwise at the offset.
void CRegistry::ReadNamed(CFile* file, DWORD offset) {
    char name[16] = {};
    if (file->Read(name, 16) != 16)
        Corrupt("truncated root name");
    name[RegNameMax] = '\0';
    m_root.SetName(name);
    Read(file, offset);
}

// Every section's run lies in the table, every node is reached once, every value lies in its
// block: the readers and editors below rely on it.
void CRegistry::Validate(bool archive, ULONGLONG limit) const {
    const size_t count = m_nodes.size();
    // Each node may be reached once. That rules out shared children and cycles, and so also
    // guarantees that the loop ends.
    std::vector<BYTE> seen(count, 0);
    std::vector<std::pair<DWORD, DWORD>> runs;
    std::vector<std::pair<RegRef, int>> stack{{RegRoot, 0}};
    while (!stack.empty()) {
        const auto [ref, depth] = stack.back();
        stack.pop_back();
        const RegNode& node = Node(ref);
        if (ref == RegRoot || node.IsSection()) {
            // MarkDeleted, SortAll and MakeSectionLast recurse once per level, so the limit bounds
            // their stack use.
            if (depth > kMaxDepth)
                Corrupt("tree too deep");
            // In 32 bits a start of 0xFFFFFFFF and a size of 1 would wrap to 0 and pass.
            if (ULONGLONG(node.value) + node.size > count)
                Corrupt("child run outside the node table");
            for (DWORD i = 0; i < node.size; ++i) {
                const size_t child = size_t(node.value) + i;
                if (seen[child])
                    Corrupt("node reached twice");
                seen[child] = 1;
                // CompareNames stops only at a difference or a NUL.
                if (!std::memchr(m_nodes[child].name, 0, sizeof m_nodes[child].name))
                    Corrupt("unterminated name");
                stack.emplace_back(static_cast<RegRef>(child), depth + 1);
            }
            continue;
        }
        // Archive values are file offsets, so only their bounds are checked; the contents are
        // opaque here and two entries may share bytes.
        if (archive) {
            if (ULONGLONG(node.value) + node.size > limit)
                Corrupt("entry outside the archive");
            continue;
        }
        if (!node.HasData())
            continue;
        if (ULONGLONG(node.value) + node.size > limit)
            Corrupt("value outside the data block");
        if (node.IsDeleted())
            continue; // never read again
        const BYTE* data = m_data.data() + node.value;
        switch (node.Type()) {
        case RegTypeString:
            if (node.size == 0 || !std::memchr(data, 0, node.size))
                Corrupt("unterminated string");
            break;
        case RegTypeStringList: {
            if (node.size < 4)
                Corrupt("short string list");
            // A count followed by that many NUL-terminated strings. With a count of 2 and the
            // bytes "ab", NUL, "c", NUL, the scan goes from 4 to 7 to 9, so the value needs at
            // least 9 bytes.
            DWORD strings = GetLE32(data);
            size_t at = 4;
            for (; strings > 0; --strings) {
                const void* nul = std::memchr(data + at, 0, node.size - at);
                if (!nul)
                    Corrupt("string list shorter than its count");
                at = static_cast<const BYTE*>(nul) - data + 1;
            }
            break;
        }
        case RegTypeIntArray:
            if (node.size % 4 != 0)
                Corrupt("int array of odd length");
            break;
        case RegTypeDoubleArray:
            if (node.size % 8 != 0)
                Corrupt("double array of odd length");
            break;
        default:
            break;
        }
        // Empty values are left out: one whose offset falls inside another value's range would be
        // reported as an overlap though it holds nothing.
        if (node.size > 0)
            runs.emplace_back(node.value, node.size);
    }
    // Once sorted by offset, only neighbours need comparing. Runs (0, 8) and (8, 4) pass; (0, 8)
    // and (6, 4) fail because 8 > 6. CompactData depends on this, as it slides the values down one
    // after another.
    std::sort(runs.begin(), runs.end());
    for (size_t i = 1; i < runs.size(); ++i)
        if (ULONGLONG(runs[i - 1].first) + runs[i - 1].second > runs[i].first)
            Corrupt("values overlap");
}

// --- Archives

void CRegistry::OpenArchive(const char* name) {
    std::string fileName = name ? name : "";
    // Only a dot in the last component counts as an extension: "v1.0\heroes" still becomes
    // "v1.0\heroes.res".
    const size_t slash = fileName.find_last_of("\\/");
    if (fileName.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        fileName += ".res";
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (!file->Open(fileName.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        // Stored before throwing so that MountArchive can still ask for the reason.
        m_archiveError = std::string(error.what());
        throw error;
    }
    AttachArchive(std::move(file), fileName);
}

// Takes ownership of the file. The old archive is closed first, so a failure leaves no archive
// attached.
void CRegistry::AttachArchive(std::unique_ptr<CFile> file, std::string_view fileName) {
    CloseArchive();
    const std::string name(fileName);
    // Records the reason and builds the exception, leaving the throw to the caller.
    auto bad = [&](std::string why) {
        m_archiveError = std::move(why);
        return CFileException(CFileException::generic, -1, name);
    };
    SetRootName(fileName);
    const ULONGLONG length = file->GetLength();
    BYTE header[kHeaderBytes];
    file->Seek(0, CFile::begin);
    if (file->Read(header, kHeaderBytes) != kHeaderBytes || GetLE32(header) != RegSignature)
        throw bad("not a resource archive");
    m_root.reserved = RegSignature;
    m_root.value = GetLE32(header + 4);
    m_root.size = GetLE32(header + 8);
    m_root.flags = GetLE32(header + 12);
    // The table either follows the header directly or starts at the offset stored in the header,
    // depending on the flag.
    const DWORD tableOffset =
        (m_root.flags & RegTableFollows) ? kHeaderBytes : GetLE32(header + 16);
    const ULONGLONG count = GetLE32(header + 20);
    // The first test keeps the table from overlapping the header, the second from running past the
    // file.
    if (tableOffset < kHeaderBytes || tableOffset + count * RegNodeBytes > length) {
        Clear();
        throw bad("its entry table runs past the end of the file");
    }
    std::vector<BYTE> table(count * RegNodeBytes);
    file->Seek(static_cast<LONG>(tableOffset), CFile::begin);
    if (!table.empty() &&
        file->Read(table.data(), static_cast<UINT>(table.size())) != table.size()) {
        Clear();
        throw bad("its entry table can't be read");
    }
    m_nodes.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_nodes[i] = DecodeRegNode(table.data() + i * RegNodeBytes);
    try {
        Validate(true, length);
    } catch (const CRegException& e) {
        Clear();
        // Turned into a CFileException because MountArchive catches only that type and then tries
        // the next search path.
        throw bad(e.what());
    }
    // Archive contents stay in the file and are read through FindArchiveEntry, so no data block is
    // held in memory.
    m_data.clear();
    m_dataSize = 0;
    m_deadBytes = 0;
    m_tableOffset = tableOffset;
    ResetLastSection();
    // Attached last: without m_archive, FindArchiveEntry reports every name as not found.
    m_archive = std::move(file);
    m_archiveError.clear();
}

void CRegistry::CloseArchive() {
    // A registry without an archive keeps its nodes.
    if (!m_archive)
        return;
    m_nodes.clear();
    m_archive.reset();
}

// Fills in entry only when the result is found. The file pointer still belongs to this registry
// and dies with CloseArchive.
ArchiveLookup CRegistry::FindArchiveEntry(const char* path, ResEntry* entry) const {
    const RegRef ref = FindEntry(path);
    if (ref == RegNone || !m_archive)
        return ArchiveLookup::notFound;
    const RegNode& node = Node(ref);
    if (node.flags & RegOverridden)
        return ArchiveLookup::overridden;
    entry->file = m_archive.get();
    entry->offset = node.value;
    entry->length = node.size;
    return ArchiveLookup::found;
}

// --- Lookup

RegRef CRegistry::FindPath(const char* path) const {
    if (!path)
        return RegNone;
    const char* p = path;
    const char* end = p;
    while (*end && !IsSep(*end))
        ++end;
    const std::string_view first(p, static_cast<size_t>(end - p));
    // The first component must equal the root's name, case included, after being cut to the stored
    // length. A path of just that name returns the root.
    if (first.substr(0, RegNameMax) != m_root.Name())
        return RegNone;
    p = *end ? end + 1 : end;

    RegRef current = RegRoot;
    while (*p) {
        // Each further step needs a live section to look in, so a path that goes on below a value
        // fails here.
        const RegNode& node = Node(current);
        if (!node.IsSection() || node.IsDeleted())
            return RegNone;
        current = FindComponent(current, &p);
        if (current == RegNone)
            return RegNone;
    }
    return current;
}

RegRef CRegistry::FindEntry(const char* path) const {
    const RegRef ref = FindPath(path);
    if (ref == RegNone)
        return RegNone;
    const RegNode& node = Node(ref);
    // SortAll puts RegSorted on sections, so a sorted section isn't returned as a file.
    if (node.flags & (RegDeleted | RegSorted))
        return RegNone;
    return ref;
}

RegRef CRegistry::FindPathOrThrow(const char* path) const {
    const RegRef ref = FindPath(path);
    if (ref == RegNone)
        throw CFileException(CFileException::fileNotFound, -1, path ? path : "");
    const RegNode& node = Node(ref);
    // The path must lead to a section: a plain value raises badPath, a missing name fileNotFound.
    if (!(node.flags & (RegSection | RegDeleted)))
        throw CFileException(CFileException::badPath, -1, path);
    return ref;
}

// Moves the cursor past the component and its separator even when the child isn't found. A single
// trailing separator is therefore ignored.
RegRef CRegistry::FindComponent(RegRef section, const char** cursor) const {
    const char* p = *cursor;
    const char* end = p;
    while (*end && !IsSep(*end))
        ++end;
    *cursor = *end ? end + 1 : end;
    return FindChild(section, std::string_view(p, static_cast<size_t>(end - p)));
}

// Uses binary search in a sorted section, where case matters, and a linear scan in an unsorted
// one, where it doesn't. Deleted children are passed over in both.
RegRef CRegistry::FindChild(RegRef section, std::string_view name) const {
    if (section == RegNone)
        return RegNone;
    const RegNode& s = Node(section);
    if ((s.flags & RegSorted) && s.size > 0) {
        // Passing the name through SetName cuts it as stored names are cut, so an overlong name
        // still finds its node.
        RegNode key;
        key.SetName(name);
        size_t lo = s.value, hi = size_t(s.value) + s.size;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            const int c = CompareNames(m_nodes[mid].name, key.name);
            if (c == 0) {
                // Equal names side by side: take a live one.
                size_t first = mid;
                // InsertChild leaves a deleted node beside its replacement, and the search may
                // land on either; step back to the first equal name, then scan forward.
                while (first > s.value && CompareNames(m_nodes[first - 1].name, key.name) == 0)
                    --first;
                for (size_t i = first;
                     i < size_t(s.value) + s.size && CompareNames(m_nodes[i].name, key.name) == 0;
                     ++i)
                    if (m_nodes[i].IsLive())
                        return static_cast<RegRef>(i);
                return RegNone;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return RegNone;
    }
    for (DWORD i = 0; i < s.size; ++i) {
        const RegNode& child = m_nodes[size_t(s.value) + i];
        if (child.IsLive() && NameMatchesNoCase(child.name, name))
            return static_cast<RegRef>(s.value + i);
    }
    return RegNone;
}

// --- Changing the tree

RegRef CRegistry::InsertChild(RegRef* section, std::string_view name) {
    {
        const RegNode& s = Node(*section);
        // Appending works only when the section's run ends where the table ends: a run at 5 with 3
        // children in a table of 8 takes index 8 as its fourth. Otherwise the table is rebuilt and
        // the caller's section reference updated.
        if (m_lastSection != *section || size_t(s.value) + s.size != m_nodes.size())
            *section = MakeSectionLast(*section);
        if (*section == RegNone)
            return RegNone;
    }
    const RegRef existing = FindChild(*section, name);
    // A new child replaces the live one of the same name, whose bytes become dead.
    if (existing != RegNone)
        MarkDeleted(existing);
    RegNode node;
    if (node.SetName(name))
        node.flags = RegNameCut;
    m_nodes.push_back(node);
    // Looked up again because push_back may have moved the table.
    RegNode& s = Node(*section);
    ++s.size;
    // The new node stands last whatever its name, so binary search would no longer be valid.
    s.flags &= ~RegSorted;
    return static_cast<RegRef>(m_nodes.size() - 1);
}

// The returned reference holds until the table is next rebuilt or sorted.
RegRef CRegistry::InsertChildByPath(const char* path, std::string_view name) {
    RegRef section = FindPath(path);
    if (section == RegNone || !Node(section).IsSection() || Node(section).IsDeleted())
        return RegNone;
    return InsertChild(&section, name);
}

RegRef CRegistry::AddSection(const char* path, std::string_view name) {
    RegRef section = path ? FindPath(path) : RegRoot;
    if (section == RegNone || !Node(section).IsSection() || Node(section).IsDeleted())
        return RegNone;
    section = MakeSectionLast(section);
    const RegRef ref = InsertChild(&section, name);
    if (ref == RegNone)
        return RegNone;
    RegNode& node = m_nodes[ref];
    // An empty run at the table's end is valid for Validate. The first child inserted into the
    // section makes MakeSectionLast give it a proper place.
    node.value = static_cast<DWORD>(m_nodes.size());
    node.size = 0;
    node.flags |= RegSection;
    return ref;
}

// Rebuilds the whole table without deleted nodes and with this section's children at the end.
// Returns the section's new index, or RegNone when it is not a section or can't be reached through
// live nodes; other references are stale afterwards.
RegRef CRegistry::MakeSectionLast(RegRef section) {
    if (section == m_lastSection && section != RegNone)
        return section;
    if (section == RegNone || (section != RegRoot && !Node(section).IsSection()))
        return RegNone;

    // A section's old index and the old indices of its live children, in their new order.
    struct Plan {
        RegRef old;
        std::vector<RegRef> kids;
    };
    std::vector<Plan> order;
    Plan chosen{RegNone, {}};

    // Depth-first: each section's live leaves, then its live sub-sections.
    auto visit = [&](auto&& self, RegRef s) -> void {
        const RegNode& node = Node(s);
        Plan plan{s, {}};
        std::vector<RegRef> subs;
        for (DWORD i = 0; i < node.size; ++i) {
            const RegRef child = static_cast<RegRef>(node.value + i);
            const RegNode& c = m_nodes[child];
            if (c.IsDeleted())
                continue;
            (c.IsSection() ? subs : plan.kids).push_back(child);
        }
        plan.kids.insert(plan.kids.end(), subs.begin(), subs.end());
        // Held back so that its run can be placed after all others.
        if (s == section)
            chosen = std::move(plan);
        else
            order.push_back(std::move(plan));
        for (RegRef sub : subs)
            self(self, sub);
    };
    visit(visit, RegRoot);
    if (chosen.old == RegNone) {
        ResetLastSection();
        return RegNone;
    }
    order.push_back(std::move(chosen));

    // Runs are laid end to end: child counts of 2, 0 and 3 start at 0, 2 and 2 and make a table of
    // 5.
    std::vector<DWORD> start(order.size());
    size_t total = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        start[i] = static_cast<DWORD>(total);
        total += order[i].kids.size();
    }

    std::vector<RegNode> table(total);
    // Maps old indices to new ones; deleted nodes keep RegNone and so disappear.
    std::vector<RegRef> moved(m_nodes.size(), RegNone);
    for (size_t i = 0; i < order.size(); ++i) {
        for (size_t k = 0; k < order[i].kids.size(); ++k) {
            const RegRef old = order[i].kids[k];
            RegNode node = m_nodes[old];
            // Putting leaves before sub-sections breaks the name order.
            node.flags &= ~RegSorted;
            table[start[i] + k] = node;
            moved[old] = static_cast<RegRef>(start[i] + k);
        }
    }
    // A second pass, because a section's own node must have its final place before its run can be
    // stored in it. The root lives outside the table.
    for (size_t i = 0; i < order.size(); ++i) {
        const RegRef old = order[i].old;
        RegNode& node = old == RegRoot ? m_root : table[moved[old]];
        node.value = start[i];
        node.size = static_cast<DWORD>(order[i].kids.size());
        node.flags &= ~RegSorted;
    }
    m_nodes = std::move(table);
    m_lastSection = section == RegRoot ? RegRoot : moved[section];
    return m_lastSection;
}

void CRegistry::CompactNodes() {
    // Without the reset, MakeSectionLast would return at once when the root is already last, and
    // the deleted nodes would stay.
    ResetLastSection();
    MakeSectionLast(RegRoot);
}

void CRegistry::MarkDeleted(RegRef ref) {
    RegNode& node = Node(ref);
    // Stops a second call from counting the same bytes as dead twice.
    if (node.IsDeleted())
        return;
    node.flags |= RegDeleted;
    if (node.IsSection()) {
        const DWORD first = node.value, n = node.size;
        for (DWORD i = 0; i < n; ++i)
            MarkDeleted(static_cast<RegRef>(first + i));
    } else if (node.HasData()) {
        m_deadBytes += node.size;
    }
}

// Returns an offset, since the block can move when it grows. It may also compact, which rebuilds
// the node table, so node references must be looked up again after the call.
DWORD CRegistry::AllocData(DWORD n) {
    if (ULONGLONG(m_dataSize) + n >= m_data.size()) {
        // Compacts before growing when more than an eighth of the used bytes are dead: with 800
        // used, from 101 dead bytes on.
        if (m_dataSize / 8 < m_deadBytes)
            CompactData();
        if (ULONGLONG(m_dataSize) + n >= m_data.size()) {
            // The extra eighth spares a resize on every small addition: 800 bytes and a request
            // for 100 give 1000.
            const ULONGLONG capacity = ULONGLONG(m_data.size()) + n + m_data.size() / 8;
            if (capacity > 0x7FFFFFFF)
                throw std::bad_alloc();
            m_data.resize(static_cast<size_t>(capacity));
        }
    }
    const DWORD at = m_dataSize;
    m_dataSize += n;
    return at;
}

void CRegistry::CompactData() {
    ResetLastSection();
    m_deadBytes = 0;
    // Drops the deleted nodes first, so the values gathered below are all live.
    CompactNodes();
    std::vector<RegNode*> values;
    for (RegNode& node : m_nodes)
        if (node.HasData())
            values.push_back(&node);
    // Working upwards by offset, each value moves down or stays, so it never overwrites one still
    // to be moved. Values at 10 (4 bytes) and 20 (6 bytes) end at 0 and 4, leaving 10 bytes used.
    std::stable_sort(values.begin(), values.end(), [](const RegNode* a, const RegNode* b) {
        return CompareDataRuns(*a, *b) < 0;
    });
    DWORD at = 0;
    for (RegNode* node : values) {
        // memmove, because a value's old and new places can overlap.
        if (node->size > 0 && node->value != at)
            std::memmove(m_data.data() + at, m_data.data() + node->value, node->size);
        node->value = at;
        at += node->size;
    }
    m_dataSize = at;
}

void CRegistry::SortAll(RegRef section) {
    // Sorting moves section nodes within their runs: a remembered place is no longer right.
    ResetLastSection();
    RegNode& s = Node(section);
    const DWORD first = s.value, n = s.size;
    // Sub-sections are sorted first, while their indices still hold. Moving a section's node
    // afterwards is harmless, as it carries the start of its own run with it.
    for (DWORD i = 0; i < n; ++i) {
        const RegNode& child = m_nodes[first + i];
        if (child.IsSection() && child.IsLive())
            SortAll(static_cast<RegRef>(first + i));
    }
    if (n > 0) {
        std::stable_sort(
            m_nodes.begin() + first, m_nodes.begin() + first + n,
            [](const RegNode& a, const RegNode& b) { return CompareNodeNames(a, b) < 0; });
        Node(section).flags |= RegSorted;
    }
}

// Starts with the root's name because FindPath requires it, as in "material\Material3\Path".
std::string CRegistry::MakeKeyPath(std::string_view section, std::string_view key) const {
    std::string path(m_root.Name());
    path += '\\';
    path += section.substr(0, RegNameMax);
    path += '\\';
    path += key.substr(0, RegNameMax);
    return path;
}

int CRegistry::CompareNodeNames(const RegNode& a, const RegNode& b) {
    return CompareNames(a.name, b.name);
}

// Orders by offset, then by size, so an empty value comes before one with bytes at the same
// offset.
int CRegistry::CompareDataRuns(const RegNode& a, const RegNode& b) {
    if (a.value != b.value)
        return a.value < b.value ? -1 : 1;
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    return 0;
}
