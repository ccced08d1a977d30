// The mission description's text: sections of lines, read as key lines ("Key=value") or data
// lines ("Name;count;x;y;word;") as each reader needs.
//
// A line of at least 2 characters that begins with "[" opens a section named by the line
// without its first and last character; lines before the first section are ignored; inside a
// section lines shorter than 2 characters and lines that begin with ";" are skipped. A later
// section of a name replaces the earlier one.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "world/staticdata/tableline.h"

class MissionSection {
public:
    // The value of line i (from 0): the text after its first "=", leading blanks removed; ""
    // when i is out of range or the line has no "=".
    std::string GetValue(int i) const;
    // The value of the first line that begins with the key (case-sensitive: "Name" also
    // matches "Names="), or "".
    std::string Lookup(std::string_view key) const;
    // The decimal value of Lookup, held to an int; 0 when it does not begin with a number.
    int LookupInt(std::string_view key) const;

    std::string name;
    std::vector<std::string> lines;
};

// A data line: a name and up to four fields, separated by ";". An empty field reads -1, a
// field missing at the end of the line 0, a field that does not begin with a number 0, and
// numbers saturate; fields after the fourth are ignored.
class MissionTableLine : public TableLine {
public:
    static constexpr int kFields = 4;

    MissionTableLine() = default;
    explicit MissionTableLine(std::string_view line) { ParseLine(line, kFields); }
    // Field n, 1 to 4.
    int Field(int n) const { return Value(n); }
};

// Whether a line is one of a section's data lines: unless it holds a "{" with an "=" before it
// (so key lines without braces are rows too, with a name and no fields).
bool IsMissionDataLine(std::string_view line);

using MissionSections = std::map<std::string, MissionSection, std::less<>>;

// The sections of a description's text, added to the map (replacing those of the same name).
// False when the text opens no section.
bool ReadMissionSections(std::string_view text, MissionSections& sections);

// A patrol path's line "x;y": true with the cell when the ";" comes after at least one
// character. The numbers saturate.
bool ReadPatrolPoint(std::string_view line, int* x, int* y);
