/*
 * Collects files into a tree in memory and lays that tree out as one archive. AddFile and
 * AddFolder both end in the same insertion code, which checks every path component and refuses
 * clashes, so the tree holds only storable, distinct names. Build relies on that: it flattens the
 * tree into a node table, gives each file its offset and copies the bytes in behind the table.
 * WriteFile calls Build first and touches the disk only when it succeeds. A failed add can leave
 * earlier additions in the tree.
 */
#include "tools/mkres/reswriter.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/files/registry.h"
#include "platform/endian.h"

namespace fs = std::filesystem;

std::string CResWriter::CheckName(std::string_view name) {
    if (name.empty())
        return "empty name";
    if (name.size() > RegNameMax)
        return "name longer than 15 characters";
    for (char c : name) {
        // Blanks are refused too, as 0x20 lies below the range. A byte above 0x7e fails whether
        // char is signed (it is then negative) or not.
        if (c < 0x21 || c > 0x7e)
            return "name holds a character other than printable ASCII";
        if (c == '\\' || c == '/')
            return "name holds a path separator";
    }
    if (name == "." || name == "..")
        return "name is a directory reference";
    return {};
}

// Walks the path one component at a time, making directories as needed, and stores the data under
// the last one. For "units/units.reg" the first pass enters or makes "units", the second stores
// "units.reg" there. A leading, trailing or doubled separator yields an empty component and is
// refused.
bool CResWriter::AddFile(std::string_view path, std::vector<BYTE> data, std::string* error) {
    Dir* dir = &m_root;
    size_t start = 0;
    while (true) {
        const size_t sep = path.find_first_of("\\/", start);
        const std::string_view part = path.substr(
            start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        const std::string why = CheckName(part);
        if (!why.empty()) {
            *error = std::string(path) + ": " + why;
            return false;
        }
        const std::string key(part);
        if (sep == std::string_view::npos) {
            // Files and directories of one parent share a single name space, so both maps are
            // searched; Build's merge counts on no name being in both.
            if (dir->dirs.count(key) || dir->files.count(key)) {
                *error = std::string(path) + ": stored twice";
                return false;
            }
            dir->files.emplace(key, std::move(data));
            return true;
        }
        if (dir->files.count(key)) {
            *error = std::string(path) + ": a file and a directory of one name";
            return false;
        }
        // The lookup inserts a null pointer for a new name, which is filled at once, so no null
        // directory stays in the tree.
        auto& sub = dir->dirs[key];
        if (!sub)
            sub = std::make_unique<Dir>();
        dir = sub.get();
        start = sep + 1;
    }
}

bool CResWriter::AddFolder(const std::string& diskDir, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(diskDir, ec)) {
        *error = diskDir + ": not a directory";
        return false;
    }
    return AddFolderTo(diskDir, "", error);
}

bool CResWriter::AddFolderTo(const std::string& diskDir, const std::string& inside,
                             std::string* error) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // Errors end the loop through ec instead of an exception, and the test after it reports them.
    // The whole listing is read before any recursion starts.
    for (fs::directory_iterator it(diskDir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        *error = diskDir + ": " + ec.message();
        return false;
    }
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // Only ASCII letters change. Disk files "A.txt" and "a.txt" therefore clash and the second
        // is refused, while folders that differ only in case are merged.
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        const std::string path = inside.empty() ? name : inside + "\\" + name;
        if (entry.is_directory(ec)) {
            // Checked before descending, so a bad folder name fails even when the folder is empty.
            // An empty folder with a good name leaves no node, since only AddFile makes
            // directories.
            const std::string why = CheckName(name);
            if (!why.empty()) {
                *error = entry.path().string() + ": " + why;
                return false;
            }
            if (!AddFolderTo(entry.path().string(), path, error))
                return false;
        } else if (entry.is_regular_file(ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<BYTE> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            // A file that couldn't be opened has its fail bit set without the end-of-file bit, and
            // is caught here rather than stored as empty.
            if (!in.good() && !in.eof()) {
                *error = entry.path().string() + ": can't read";
                return false;
            }
            // AddFile's message begins with the archive path. The text after its last ": " is the
            // bare reason, and the disk path is put before it instead.
            if (!AddFile(path, std::move(data), error)) {
                *error = entry.path().string() + ": " + error->substr(error->rfind(": ") + 2);
                return false;
            }
        } else {
            *error = entry.path().string() + ": neither a file nor a directory";
            return false;
        }
    }
    return true;
}

bool CResWriter::Build(std::vector<BYTE>* out, std::string* error) const {
    // Runs in breadth-first order: the root's children first, then each directory's.
    struct Pending {
        const Dir* dir;
        size_t nodeIndex; // where the directory's own node lies; unused for the root
    };
    std::vector<RegNode> nodes;
    std::vector<const std::vector<BYTE>*> contents; // per node, null for directories
    RegNode root;
    std::deque<Pending> queue{{&m_root, 0}};
    bool isRoot = true;
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        // The children of a directory are appended in one go, so a start index and a count
        // describe them. With a folder "a" holding "x", and a file "b", the table is a, b, x: the
        // root gets start 0 and count 2, "a" gets start 2 and count 1.
        const DWORD first = static_cast<DWORD>(nodes.size());
        // Both maps are sorted; merge them so the run is sorted by name bytes.
        auto d = p.dir->dirs.begin();
        auto f = p.dir->files.begin();
        while (d != p.dir->dirs.end() || f != p.dir->files.end()) {
            RegNode node;
            const bool takeDir =
                f == p.dir->files.end() || (d != p.dir->dirs.end() && d->first < f->first);
            if (takeDir) {
                node.SetName(d->first);
                node.flags = RegSection | RegSorted;
                // Must come before the node is pushed: nodes.size() is then the index this node is
                // about to get.
                queue.push_back({d->second.get(), nodes.size()});
                contents.push_back(nullptr);
                ++d;
            } else {
                node.SetName(f->first);
                // A size beyond 32 bits would be cut here, but the total below adds the full size
                // and fails the build.
                node.size = static_cast<DWORD>(f->second.size());
                contents.push_back(&f->second);
                ++f;
            }
            nodes.push_back(node);
        }
        // Taken only after the children are in, because push_back may move the nodes and would
        // leave an earlier reference dangling.
        RegNode& owner = isRoot ? root : nodes[p.nodeIndex];
        owner.value = first;
        owner.size = static_cast<DWORD>(nodes.size()) - first;
        isRoot = false;
    }

    // The table begins at byte 24, after six 32-bit header words, and the file contents follow it.
    // The sum is 64 bits wide so that passing 4 GB can be seen.
    const ULONGLONG tableEnd = 24 + ULONGLONG(nodes.size()) * RegNodeBytes;
    ULONGLONG total = tableEnd;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (contents[i]) {
            // Contents lie back to back in node order with no padding. An empty file gets the
            // offset where the next one starts.
            nodes[i].value = static_cast<DWORD>(total);
            total += contents[i]->size();
            if (total > 0xFFFFFFFFull) {
                *error = "archive larger than 4 GB";
                return false;
            }
        }
    }

    out->assign(static_cast<size_t>(total), 0);
    BYTE* b = out->data();
    PutLE32(b, RegSignature);
    PutLE32(b + 4, root.value);
    PutLE32(b + 8, root.size);
    PutLE32(b + 12, RegSection | RegSorted | RegTableFollows);
    PutLE32(b + 16, 24);
    PutLE32(b + 20, static_cast<DWORD>(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EncodeRegNode(nodes[i], b + 24 + i * RegNodeBytes);
        if (contents[i] && !contents[i]->empty())
            std::copy(contents[i]->begin(), contents[i]->end(), b + nodes[i].value);
    }
    return true;
}

bool CResWriter::WriteFile(const std::string& path, std::string* error) const {
    std::vector<BYTE> bytes;
    if (!Build(&bytes, error))
        return false;
    // The temporary file lies in the target's own folder, so the rename doesn't have to cross file
    // systems.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last bytes, so the stream is tested only afterwards; a failed open
        // or write shows up in the same test.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            *error = path + ": can't write";
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing archive in one step; until then the old one is untouched.
    fs::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        *error = path + ": " + ec.message();
        return false;
    }
    return true;
}
