/*
 * Gives the catalogue readers a replaceable log, frame sequence expansion, registry reads with
 * limits and raw reads from game files. A value that spoils one entry is thrown as
 * CatalogueBadEntry, which ReadCatalogueEntry catches and logs, so the caller goes on with the
 * next section. File failures are thrown as CFileException, which that function doesn't catch.
 */
#include "foundation/catalogues/catalogue.h"

#include <algorithm>
#include <cstdio>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "platform/file.h"

namespace {

// A static inside the function is built on first use, so logging also works while other globals
// are still being constructed.
CatalogueLogHook& Hook() {
    static CatalogueLogHook hook;
    return hook;
}

} // namespace

CatalogueLogHook SetCatalogueLogHook(CatalogueLogHook hook) {
    // The old hook is handed back so that a caller can put it back later.
    CatalogueLogHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void CatalogueLog(const std::string& line) {
    if (Hook())
        Hook()(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

bool BuildFrameSequence(const std::vector<DWORD>& times, const std::vector<DWORD>& frames,
                        std::vector<DWORD>& sequence) {
    sequence.clear();
    const size_t pairs = std::min(times.size(), frames.size());
    for (size_t i = 0; i < pairs; ++i) {
        // The sequence never grows past the limit, so this can't wrap, and comparing with the room
        // left avoids adding a huge time to the size. With 4000 frames stored the room is 96: a
        // time of 96 fits, while 200 adds 96 frames and returns false.
        const size_t room = MaxFrameSequence - sequence.size();
        if (times[i] > room) {
            sequence.insert(sequence.end(), room, frames[i]);
            return false;
        }
        sequence.insert(sequence.end(), times[i], frames[i]);
    }
    return true;
}

std::vector<DWORD> ReadArrayOrParent(const CRegistry& reg, const char* section,
                                     const char* fallback, const char* key) {
    std::vector<DWORD> values;
    if (reg.GetDWordArray(section, key, values) && !values.empty())
        return values;
    // Drops whatever the first try left, so that only the fallback's values can be returned.
    values.clear();
    if (fallback && !reg.GetDWordArray(fallback, key, values))
        values.clear();
    return values;
}

std::string PathFolder(const std::string& path) {
    const size_t cut = path.rfind('\\');
    // The separator is left out: "a\\b\\c.bmp" gives "a\\b".
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void ReadGameFileBytes(const char* name, DWORD offset, BYTE* out, size_t count) {
    CResFile file;
    CFileException error;
    if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite, &error))
        throw CFileException(error.m_cause != CFileException::none ? error.m_cause
                                                                   : CFileException::fileNotFound,
                             -1, name);
    // Adding in 64 bits keeps offset + count from wrapping. Testing the length first means that a
    // short file is refused before out is written.
    if (ULONGLONG(file.GetLength()) < ULONGLONG(offset) + count)
        throw CFileException(CFileException::endOfFile, -1, name);
    file.Seek(LONG(offset), CFile::begin);
    if (file.Read(out, UINT(count)) != count)
        throw CFileException(CFileException::endOfFile, -1, name);
}

int ReadCatalogueCount(const CRegistry& reg, const char* logName, const char* key, int limit) {
    // A missing key reads as 0 and gives an empty catalogue without a log line.
    const int count = reg.GetInt("Global", key, 0);
    if (count < 0) {
        CatalogueLog(std::string(logName) + ": " + key + " " + std::to_string(count) +
                     " is negative; nothing of it is read");
        return 0;
    }
    if (count > limit) {
        CatalogueLog(std::string(logName) + ": " + key + " " + std::to_string(count) +
                     " is more than " + std::to_string(limit) + "; only " + std::to_string(limit) +
                     " are read");
        return limit;
    }
    return count;
}

std::string ReadCatalogueText(const CRegistry& reg, const char* section, const char* key,
                              const char* def, size_t max) {
    std::string text = reg.GetString(section, key, def);
    // A text of exactly max characters is accepted.
    if (text.size() > max)
        throw CatalogueBadEntry{std::string("\"") + key + "\" is longer than " +
                                std::to_string(max) + " characters"};
    return text;
}

void CheckCatalogueId(int id) {
    // -1 is also the default the readers pass for a missing key, so an ID written as -1 is
    // reported as missing.
    if (id == -1)
        throw CatalogueBadEntry{"it has no \"ID\""};
    if (id < 0 || id > MaxCatalogueId)
        throw CatalogueBadEntry{"\"ID\" " + std::to_string(id) + " is outside 0.." +
                                std::to_string(MaxCatalogueId)};
}
