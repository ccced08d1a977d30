/*
 * Splits a checksum list into lines and turns each non-empty one into a digest and a file name,
 * giving up at the first bad line.
 */
#include "patcher/manifest.h"

#include <cctype>
#include <set>

namespace {

bool ParseLine(std::string_view line, CManifestEntry* entry) {
    // 67 is 64 digits, two separators and at least one character of name, so the positions read
    // below exist.
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
        return false;
    entry->digest.clear();
    for (char c : line.substr(0, 64)) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isxdigit(byte))
            return false;
        // Lower case matches what CSha256::Hex writes, so digests compare as plain strings.
        entry->digest += static_cast<char>(std::tolower(byte));
    }
    entry->name = std::string(line.substr(66));
    return true;
}

} // namespace

bool ParseManifest(std::string_view text, std::vector<CManifestEntry>* entries, int* badLine) {
    entries->clear();
    std::set<std::string, std::less<>> names;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // After a last line without a newline, end + 1 would wrap to 0 and the loop would never
        // end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        CManifestEntry entry;
        if (!ParseLine(line, &entry) || !names.insert(entry.name).second) {
            entries->clear();
            *badLine = number;
            return false;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}
