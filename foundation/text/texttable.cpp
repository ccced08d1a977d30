/*
 * Keeps the game's texts as numbered lines. Loading a table copies its file into a buffer of its
 * own, cuts the copy into C strings in place and appends a pointer to each line to one shared
 * store; a table finds a line at its base plus the index, while TextLine reads the store directly.
 * The help text is held apart as one string. The tune map is built from the loaded tunes table,
 * and LoadItemNames needs the item-name table loaded before it runs.
 */
#include "foundation/text/texttable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/files/filesystem.h"
#include "platform/endian.h"
#include "platform/msgbox.h"

namespace {

// Declared before g_tables so that it is destroyed after them: the destructor of a loaded table
// still erases its lines from here.
std::vector<const char*> g_lineStore;
CTextTable g_tables[TextTableCount];

constexpr const char* kTableFiles[TextTableCount] = {
    "main\\text\\main.txt",     "main\\text\\heropicture.txt", "main\\text\\stats.txt",
    "main\\text\\spells.txt",   "main\\text\\spell.txt",       "main\\text\\dialogs.txt",
    "main\\text\\unitname.txt", "main\\text\\building.txt",    "main\\text\\itemname.txt",
    "main\\text\\sites.txt",    "main\\text\\npcnames.txt",    "main\\text\\cutscene.txt",
    "main\\text\\cutpaths.txt", "main\\text\\tunes.txt",       "patch\\patch.txt",
};

std::vector<char> ReadWhole(const char* fileName) {
    CResFile file;
    CFileException error;
    // Raised anew so that the exception carries the file name.
    if (!file.Open(fileName, CFile::modeRead, &error))
        throw CFileException(error.m_cause, error.m_lOsError, fileName ? fileName : "");
    std::vector<char> bytes(file.GetLength());
    // A read that returns fewer bytes than the length shrinks the vector to what came.
    bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
    return bytes;
}

} // namespace

std::string HelpText;
std::map<WORD, const char*> ItemNames;
std::map<std::string, std::string> TuneMap;

void CTextTable::Load(const char* fileName) {
    const std::vector<char> bytes = ReadWhole(fileName);
    LoadBytes(fileName, bytes.data(), bytes.size());
}

// A line end is overwritten with a zero byte, so "a\r\n\nb" gives the lines "a", "" and "b". A
// line end that closes the file adds no empty line after it.
void CTextTable::LoadBytes(const char* name, const char* bytes, size_t size) {
    Free();
    m_name = name ? name : "";
    m_size = size;
    m_buffer = std::make_unique<char[]>(m_size + 1);
    if (m_size > 0)
        std::memcpy(m_buffer.get(), bytes, m_size);
    m_buffer[m_size] = '\0';
    m_base = static_cast<int>(g_lineStore.size());
    m_count = 0;
    char* p = m_buffer.get();
    char* const end = p + m_size;
    while (p < end) {
        g_lineStore.push_back(p);
        ++m_count;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (p == end)
            break;
        const bool crlf = *p == '\r' && p + 1 < end && p[1] == '\n';
        *p = '\0';
        p += crlf ? 2 : 1;
    }
}

// Finds the lines by the buffer's address, which is also the first line's pointer; an empty file
// has no line and erases nothing. Erasing moves later entries down while the other tables keep
// their m_base, hence the reverse order.
void CTextTable::Free() {
    if (!m_buffer)
        return;
    const auto first = std::find(g_lineStore.begin(), g_lineStore.end(), m_buffer.get());
    if (first != g_lineStore.end()) {
        const auto last = first + std::min<std::ptrdiff_t>(m_count, g_lineStore.end() - first);
        g_lineStore.erase(first, last);
    }
    m_buffer.reset();
    m_size = 0;
    m_count = 0;
}

const char* CTextTable::GetText(int index) const {
    if (index < 0 || index >= m_count || size_t(m_base + index) >= g_lineStore.size()) {
#ifndef NDEBUG
        char message[512];
        std::snprintf(message, sizeof message, "Text line %d asked of %s, which has %d lines.",
                      index, m_name.empty() ? "an empty table" : m_name.c_str(), m_count);
        FatalExit(message);
#else
        return "";
#endif
    }
    return g_lineStore[m_base + index];
}

CTextTable& GameText(TextTableId id) {
    return g_tables[id];
}

const char* TextTableFile(TextTableId id) {
    return kTableFiles[id];
}

const char* TextLine(int n) {
    if (n < 0 || size_t(n) >= g_lineStore.size())
        return "";
    return g_lineStore[n];
}

size_t TextLineCount() {
    return g_lineStore.size();
}

void LoadFileToMemory(const char* fileName, std::string& text) {
    const std::vector<char> bytes = ReadWhole(fileName);
    // The text stops before the first zero byte.
    text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0')); // also when empty
}

void LoadGameTexts() {
    LoadFileToMemory("main\\text\\help.txt", HelpText);
    for (int i = 0; i < TextTableCount; ++i)
        g_tables[i].Load(kTableFiles[i]);
    BuildTuneMap();
}

void FreeGameTexts() {
    for (int i = TextTableCount - 1; i >= 0; --i)
        g_tables[i].Free();
}

// Entry i of the file, two bytes with the low one first, is the id named by line i; 7 bytes give 3
// ids. The map points into the table's buffer, so it has to be built again once that table is
// reloaded.
void LoadItemNames() {
    const std::vector<char> ids = ReadWhole("main\\text\\itemname.bin");
    const CTextTable& names = g_tables[TextItemName];
    ItemNames.clear();
    // An id past the end of the name table has no name to point at.
    const size_t count = std::min<size_t>(ids.size() / 2, static_cast<size_t>(names.Count()));
    for (size_t i = 0; i < count; ++i)
        ItemNames[GetLE16(ids.data() + 2 * i)] = names.GetText(static_cast<int>(i));
}

int BuildTuneMap() {
    const CTextTable& tunes = g_tables[TextTunes];
    TuneMap.clear();
    for (int i = 0; i < tunes.Count(); ++i) {
        const std::string line = tunes.GetText(i);
        // Cut at the first '=': "a=b=c" maps a to "b=c". Of two lines with the same name the later
        // one stays.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            TuneMap[""] = line;
        else
            TuneMap[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return tunes.Count();
}
