/*
 * Turns one semicolon-separated line into a table row and moves rows to and from a binary archive.
 * ParseRow sizes the row by its semicolons, ParseLine cuts the line into fields, and ParseField
 * converts one field, so a row class can override a single column without repeating the split. The
 * conversions work on string views and report no errors: unreadable text becomes 0.
 */
#include "world/staticdata/tableline.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/archive.h"

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C locale as an object, so number reading ignores the process's locale.
locale_t CLocale() {
    // Created on the first call and kept for the life of the process. It is null if creation
    // fails, and LeadingNumber then falls back to the process's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

std::string_view TrimLeadingBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    return text.substr(i);
}

std::string_view TrimBlanks(std::string_view text) {
    text = TrimLeadingBlanks(text);
    size_t n = text.size();
    while (n > 0 && IsCSpace(text[n - 1]))
        --n;
    return text.substr(0, n);
}

int32_t LeadingInteger(std::string_view text) {
    text = TrimLeadingBlanks(text);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    // One past the largest positive value, which is the magnitude of the smallest negative one, so
    // "-2147483648" reads exactly. Clamping at every digit keeps v * 10 far inside 64 bits however
    // long the number is.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min(v * 10 + (text[i] - '0'), limit);
    if (negative)
        return static_cast<int32_t>(-v);
    return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

double LeadingNumber(std::string_view text) {
    // The C functions need a terminating null, which a view into the middle of a line lacks.
    const std::string s(TrimLeadingBlanks(text));
    const locale_t c = CLocale();
    return c ? strtod_l(s.c_str(), nullptr, c) : std::strtod(s.c_str(), nullptr);
}

uint32_t BitString(std::string_view text) {
    uint32_t bits = 0;
    // The first character is the lowest bit: "101" gives 5. Stopping at 32 keeps the shift within
    // the width of the type.
    for (size_t i = 0; i < text.size() && i < 32; ++i)
        if (text[i] == '1')
            bits |= uint32_t{1} << i;
    return bits;
}

int32_t TableLine::Value(int column) const {
    if (column < 1 || static_cast<size_t>(column) > values.size())
        return -1;
    return values[static_cast<size_t>(column - 1)];
}

void TableLine::ParseLine(std::string_view line, int columnCount, double* doubles,
                          const LineContext& context) {
    // Sized before the loop, which hands out pointers into the vector.
    values.resize(static_cast<size_t>(columnCount < 0 ? 0 : columnCount), 0);
    // The line is read as if it ended with one more ";".
    size_t pos = 0;
    // A position equal to the line's size still yields one empty field. With two columns on a new
    // row, "a;5;" gives 5 and -1, while "a;5" gives 5 and 0.
    for (int c = 0; c <= columnCount && pos <= line.size(); ++c) {
        const size_t semi = line.find(';', pos);
        const size_t end = semi == std::string_view::npos ? line.size() : semi;
        const std::string_view field = line.substr(pos, end - pos);
        pos = end + 1;
        if (c == 0) {
            ParseField(field, 0, nullptr, nullptr, context);
        } else if (doubles) {
            ParseField(field, c, nullptr, &doubles[c - 1], context);
        } else if (field.empty()) {
            // Handled here, so overrides of ParseField get no empty text for integer columns.
            values[static_cast<size_t>(c - 1)] = -1;
        } else {
            ParseField(field, c, &values[static_cast<size_t>(c - 1)], nullptr, context);
        }
    }
}

void TableLine::ParseField(std::string_view text, int column, int32_t* value, double* number,
                           const LineContext&) {
    if (column == 0)
        name = std::string(text);
    else if (number)
        *number = LeadingNumber(text);
    else if (value)
        *value = text.empty() ? -1 : LeadingInteger(text);
}

void TableLine::ParseRow(std::string_view line, const LineContext& context) {
    int fields = 0;
    for (char ch : line)
        fields += ch == ';';
    ParseLine(line, fields, nullptr, context);
}

void TableLine::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << name;
        ar.WriteCount(static_cast<DWORD>(values.size()));
        for (int32_t v : values)
            ar << static_cast<LONG>(v);
        return;
    }
    ar >> name;
    const DWORD n = ar.ReadCount();
    // Read aside, so an exception midway leaves the old values in place, though the name is
    // already replaced.
    std::vector<int32_t> read;
    // Grows as values arrive: a count that the file can't back fails at its end.
    for (DWORD i = 0; i < n; ++i) {
        LONG v;
        ar >> v;
        read.push_back(v);
    }
    values = std::move(read);
}
