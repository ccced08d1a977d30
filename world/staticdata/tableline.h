// A row of a static table and the table that holds rows of one class.
//
// A row is a name (column 0) and signed 32-bit values in columns 1 to n (see columns.h),
// parsed from one line of a semicolon-separated file and stored in Data.bin. Numbers are read
// in the C locale whatever the process's locale is.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class SpellLine;
template <class Row>
class StaticTable;

// What a line parser may look up: the Spells table for the spell columns of units.
struct LineContext {
    const StaticTable<SpellLine>* spells = nullptr;
};

class TableLine {
public:
    TableLine() = default;
    virtual ~TableLine() = default;
    TableLine(const TableLine&) = default;
    TableLine& operator=(const TableLine&) = default;

    // The value of a column (1 upward); -1 when the row holds no such column.
    int32_t Value(int column) const;
    bool HasValues() const { return !values.empty(); }

    // Fills the name and columns 1 to columnCount from one line: a field per ";", the name
    // untrimmed, an empty field -1, missing fields 0, fields past the count ignored. With
    // doubles every value field goes to doubles[column - 1] instead.
    void ParseLine(std::string_view line, int columnCount, double* doubles = nullptr,
                   const LineContext& context = {});
    // One field; column 0 is the name. Rows with special columns override it.
    virtual void ParseField(std::string_view text, int column, int32_t* value, double* number,
                            const LineContext& context);
    // The row class's whole line: ParseLine with its column count and its own additions.
    virtual void ParseRow(std::string_view line, const LineContext& context);
    // Stores or loads the row in Data.bin's layout.
    virtual void Serialize(CArchive& ar);

    std::string name;
    std::vector<int32_t> values; // column k at values[k - 1]
};

// Reads a row's values one column after the other; a column holding -1 (or one the row
// lacks) leaves the target as it is. The position moves on either way.
class TableLineCursor {
public:
    explicit TableLineCursor(const TableLine& row, int firstColumn = 1)
        : m_row(row), m_column(firstColumn) {}

    template <class T>
    TableLineCursor& Read(T& target) {
        const int32_t v = m_row.Value(m_column++);
        if (v != -1)
            target = static_cast<T>(v);
        return *this;
    }
    TableLineCursor& Skip(int columns = 1) {
        m_column += columns;
        return *this;
    }
    int NextColumn() const { return m_column; }

private:
    const TableLine& m_row;
    int m_column;
};

// A table of rows of one class, indexed by row number.
template <class Row>
class StaticTable {
public:
    size_t size() const { return m_rows.size(); }
    int Count() const { return static_cast<int>(m_rows.size()); }
    Row& operator[](int i) { return m_rows[static_cast<size_t>(i)]; }
    const Row& operator[](int i) const { return m_rows[static_cast<size_t>(i)]; }
    // The row, or null outside the table.
    const Row* At(int i) const {
        return i >= 0 && i < Count() ? &m_rows[static_cast<size_t>(i)] : nullptr;
    }
    // Grows with default rows or drops rows from the end.
    void Resize(int n) { m_rows.resize(static_cast<size_t>(n < 0 ? 0 : n)); }
    void Clear() { m_rows.clear(); }
    Row& Append() { return m_rows.emplace_back(); }
    // The highest row from the last down to 1 whose name equals name exactly; 0 when none.
    int FindByName(std::string_view name) const;

    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

private:
    std::vector<Row> m_rows;
};

// The highest index from the last element down to 1 whose record's name equals name
// exactly (case-sensitive); 0 when none. Index 0 is never compared, and an empty name
// (which reserved rows have) matches nothing.
template <class Table>
int FindLastMatch(const Table& table, std::string_view name) {
    if (name.empty())
        return 0;
    for (int i = static_cast<int>(std::size(table)) - 1; i >= 1; --i)
        if (table[i].name == name)
            return i;
    return 0;
}

template <class Row>
int StaticTable<Row>::FindByName(std::string_view name) const {
    return FindLastMatch(*this, name);
}

// Number reading of the line parser, in the C locale. Leading blanks are skipped and a sign
// is allowed; text that does not begin with a number gives 0. Integers saturate at the
// 32-bit limits.
int32_t LeadingInteger(std::string_view text);
double LeadingNumber(std::string_view text);
// Bit i set when character i of the text (at most 32) is '1'.
uint32_t BitString(std::string_view text);
// Text with blanks (spaces and tabs) cut from both ends, or from the front.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
