/*
 * Turns a text description of a map, one statement per line, into a map object plus the options
 * for writing it. Names in the text are checked against rule tables and art catalogues, which
 * MapNames::Load must have filled first. ReadMapDescription cuts the text into lines, Tokenize and
 * Statement split a line into keyword, arguments and options, and Reader::Read hands it to the
 * reader for that keyword. Statements build on one shared map, so their order counts: "size"
 * creates it, and players, item sets and magic records must come before the lines that refer to
 * them by number. A broken rule throws a Refusal, which ends the reading and becomes the error
 * text with its line number.
 */
#include "tools/mapwriter/mapdescription.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/files/registry.h"
#include "platform/file.h"

namespace {

// --- Names

// The last row of any table (row 0 included) whose name is exactly name; -1 when none.
template <class Table>
int RowNamed(const Table& table, std::string_view name) {
    // Rows without a name are passed over, so looking up an empty name gives -1. ItemCodeOf relies
    // on this to refuse equipment that is given no material.
    for (int i = table.Count() - 1; i >= 0; --i)
        if (!table[i].name.empty() && table[i].name == name)
            return i;
    return -1;
}

// Returns an empty text both for an empty file and for one that won't open; only *error tells the
// two apart. On success *error is left untouched.
std::string ReadText(const std::string& path, std::string* error) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
        *error = "can't open " + path;
        return {};
    }
    std::string text(file.GetLength(), '\0');
    // Cut to the count that was really read, so that a short read leaves no zero bytes at the end.
    text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
    return text;
}

// The entries a catalogue reader takes: sections <prefix>0 to <prefix><count - 1>, the count
// from [Global].
template <class F>
void EachEntry(const CRegistry& reg, const char* prefix, const char* countKey, F f) {
    const int count = reg.GetInt("Global", countKey, 0);
    for (int i = 0; i < count; ++i)
        f(i, std::string(prefix) + std::to_string(i));
}

// The IDs of a catalogue's entries.
std::set<int> CatalogueIds(const CRegistry& reg, const char* prefix, const char* countKey) {
    std::set<int> ids;
    EachEntry(reg, prefix, countKey, [&](int, const std::string& section) {
        // -1 marks an entry without an ID, which the test below drops. Entries that share an ID
        // leave a single element in the set.
        const int id = reg.GetInt(section.c_str(), "ID", -1);
        if (id >= 0)
            ids.insert(id);
    });
    return ids;
}

// --- Tokens

struct Token {
    // The token with its quote marks taken out: name="a b" becomes name=a b, with quoteAt 5.
    // Without that position a quoted "=" could not be told from the one that separates an option's
    // key.
    std::string text;
    // Where the first quoted part begins in the text; npos without quotes.
    size_t quoteAt = std::string::npos;
};

// Blank-separated tokens; quotes keep blanks; ";" outside quotes ends the line. False for a
// quote that is not closed.
bool Tokenize(std::string_view line, std::vector<Token>& out) {
    // The caller uses one vector for all its lines, so the tokens of the line before have to go.
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';')
            break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Token t;
        // A token runs on through quoted parts and ends only at a blank or ";" outside them, so
        // ab"c d"e is the one token abc de.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
               line[i] != ';') {
            if (line[i] == '"') {
                // There is no escape sign: the next quote always closes the part, so a quoted text
                // can't hold a quote mark itself.
                const size_t end = line.find('"', i + 1);
                if (end == std::string_view::npos)
                    return false;
                // Only the first quoted part is noted; that is enough to decide whether the first
                // "=" came before all quotes.
                if (t.quoteAt == std::string::npos)
                    t.quoteAt = t.text.size();
                t.text.append(line.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                t.text.push_back(line[i++]);
            }
        }
        // Pushed even when its text is empty: a bare pair of quotes counts as an argument, which
        // lets a statement pass an empty text.
        out.push_back(std::move(t));
    }
    return true;
}

// True only when the whole text is one decimal number that fits. "12a", "+5", "0x10" and a text
// with blanks all fail. After a failure v may still have been written, as with "12a", so callers
// must go by the result.
bool ParseInt(std::string_view s, long long& v) {
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

// The parts are views into s, so the string behind s must outlive them. There is at least one
// part: "" gives one empty part, and "a,,b" gives "a", "" and "b". Logic takes back() of the
// result on the strength of that.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t k = s.find(sep, start);
        // Without a further separator, npos as the length takes everything that is left.
        parts.push_back(s.substr(start, k == std::string_view::npos ? k : k - start));
        if (k == std::string_view::npos)
            return parts;
        start = k + 1;
    }
}

// A line's positional arguments and options.
class Statement {
public:
    // Token 0 is the keyword; the others become options or positional arguments, each kind keeping
    // its order. Options may stand anywhere among the arguments without shifting their positions.
    explicit Statement(std::vector<Token> tokens) {
        for (size_t i = 1; i < tokens.size(); ++i) {
            const Token& t = tokens[i];
            // An option's key is never quoted: key="quoted value" has its quote after "=".
            const size_t eq = t.text.find('=');
            // colour=3 is an option, as is name="x=y", whose first "=" comes before the quote. A
            // fully quoted "a=b" has quoteAt 0 and stays an argument, so titles and texts may
            // contain "=". A token that begins with "=" is an argument too.
            if (eq != std::string::npos && eq > 0 && eq < t.quoteAt)
                m_options.emplace_back(t.text.substr(0, eq), t.text.substr(eq + 1));
            else
                m_args.push_back(t.text);
        }
        if (!tokens.empty())
            m_keyword = tokens[0].text;
    }

    const std::string& Keyword() const { return m_keyword; }
    size_t ArgCount() const { return m_args.size(); }
    // i must be below ArgCount(); the index isn't checked here, so the readers test the count
    // first.
    const std::string& Arg(size_t i) const { return m_args[i]; }
    // The options of that key, in order.
    std::vector<std::string> Options(std::string_view key) const {
        std::vector<std::string> values;
        for (const auto& [k, v] : m_options)
            if (k == key)
                values.push_back(v);
        return values;
    }
    // When a key is repeated the last one wins. Options() is for the keys that may repeat: "if" in
    // a pattern and "entry" in a magic record.
    std::optional<std::string> Option(std::string_view key) const {
        std::vector<std::string> v = Options(key);
        if (v.empty())
            return std::nullopt;
        return v.back();
    }
    // Every option key is one of the allowed ones.
    std::string CheckOptions(std::initializer_list<std::string_view> allowed) const {
        // An empty result means that all keys are allowed; otherwise it is the refusal text for
        // the first one that is not.
        for (const auto& [k, v] : m_options)
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                return "unknown option " + k;
        return {};
    }
    // A positional word such as "computer" or "once".
    bool HasWord(std::string_view word) const {
        return std::find(m_args.begin(), m_args.end(), word) != m_args.end();
    }

private:
    std::string m_keyword;
    std::vector<std::string> m_args;
    std::vector<std::pair<std::string, std::string>> m_options;
};

// Thrown by the statement readers with the reason; caught per line.
struct Refusal {
    // Shown to the user after "line N: ". The first refusal ends the whole description, so a
    // reader may throw with its record half filled or the map partly changed: none of it is handed
    // out.
    std::string reason;
};

// Both bounds are allowed values. They are long long so that a full 32-bit range such as 0 to
// 0xFFFFFFFF can be given, and the callers' casts to BYTE, WORD or DWORD lose nothing because the
// range was tested here first.
long long Number(std::string_view s, long long lo, long long hi, std::string_view what) {
    long long v = 0;
    if (!ParseInt(s, v) || v < lo || v > hi)
        throw Refusal{std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                      std::to_string(hi) + ", not \"" + std::string(s) + "\""};
    return v;
}

// --- The description's state

constexpr std::array<std::string_view, 8> kGroundClasses = {"grass", "earth", "water", "sand",
                                                            "rock",  "snow",  "swamp", "road"};
// The position of "water" in kGroundClasses; the two must change together.
constexpr int kWater = 2;

// Depends on the cell alone, so the same description gives the same tiles each time, and
// repainting a cell with the same class changes nothing. The arithmetic is unsigned because it is
// meant to wrap.
unsigned CellHash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// A tile of the class's first sheet group: the sheet and the tile vary by cell. Water keeps
// to tiles 0 to 3 of its group, which the world map reads as water.
WORD TileWordOf(int cls, int x, int y) {
    // The word holds the class from bit 8 up, the sheet in bits 4 and 5 and the tile in the low
    // bits. Water (class 2) with sheet 1 and tile 3 gives 512 + 16 + 3 = 531.
    const unsigned h = CellHash(x, y);
    const unsigned sheet = (h >> 4) & 3;
    const unsigned tile = cls == kWater ? h & 3 : h & 7;
    return static_cast<WORD>((static_cast<unsigned>(cls) * 4) << 6 | sheet << 4 | tile);
}

// The world map takes tile words whose bits 8 and 9 hold binary 10 as water.
bool IsDry(WORD tile) {
    // Only the low two bits of the class are seen here, so class 6 (swamp) counts as wet just as
    // class 2 does: 6 << 8 is 1536, and 1536 >> 8 & 3 is 2.
    return ((tile >> 8) & 3) != 2;
}

// Builds one map from statements given in the order of the text; Finish then moves the map out, so
// a Reader serves a single description. It keeps only a reference to the names, which must outlive
// it.
class Reader {
public:
    explicit Reader(const MapNames& names) : m_names(names) {}

    void Read(const Statement& s);
    MapDescription Finish();

private:
    // The way the readers get at the map. It refuses while there is none, and Finish goes through
    // it too, so a description without any statement is refused rather than giving an empty map.
    CMapFile& Map() {
        if (!m_map)
            throw Refusal{"\"size\" must come first"};
        return *m_map;
    }
    // Cells count from 0, so on a map 64 wide x runs from 0 to 63. Anything outside is refused,
    // not clipped.
    int Coordinate(const std::string& s, bool vertical) {
        const int side = vertical ? Map().height : Map().width;
        return static_cast<int>(Number(s, 0, side - 1, vertical ? "y" : "x"));
    }
    // Both corners belong to the rectangle: 2 2 4 3 covers 3 by 2 cells, and equal corners give
    // one cell. The first argument to read is first, as the shape may follow other words.
    void Rect(const Statement& s, size_t first, int& x0, int& y0, int& x1, int& y1) {
        if (s.ArgCount() < first + 4)
            throw Refusal{"a rectangle needs x0 y0 x1 y1"};
        x0 = Coordinate(s.Arg(first), false);
        y0 = Coordinate(s.Arg(first + 1), true);
        x1 = Coordinate(s.Arg(first + 2), false);
        y1 = Coordinate(s.Arg(first + 3), true);
        if (x1 < x0 || y1 < y0)
            throw Refusal{"a rectangle runs from its top-left to its bottom-right cell"};
    }
    // Counts the positional arguments only; options don't add to n.
    void Args(const Statement& s, size_t n, std::string_view usage) {
        if (s.ArgCount() != n)
            throw Refusal{"usage: " + std::string(usage)};
    }
    // The cells within halfwidth of a line from (x0, y0) to (x1, y1), arguments from first on.
    template <class F>
    void Line(const Statement& s, size_t first, F f) {
        // Reads five arguments from first on without counting them, so the caller has to check the
        // count before.
        const int x0 = Coordinate(s.Arg(first), false), y0 = Coordinate(s.Arg(first + 1), true);
        const int x1 = Coordinate(s.Arg(first + 2), false);
        const int y1 = Coordinate(s.Arg(first + 3), true);
        const int half = static_cast<int>(Number(s.Arg(first + 4), 0, 16, "half width"));
        // One step per cell along the longer axis, so neither coordinate moves more than one cell
        // at a time and the line has no gaps. From (0, 0) to (4, 2) there are 4 steps, and y runs
        // 0, 0, 1, 1, 2.
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int k = 0; k <= steps; ++k) {
            // Equal end points give 0 steps; the test keeps that single pass from dividing by
            // zero.
            const int x = steps ? x0 + (x1 - x0) * k / steps : x0;
            const int y = steps ? y0 + (y1 - y0) * k / steps : y0;
            // Stamps a square of 2 * half + 1 cells a side, cut off at the map's edges.
            // Neighbouring squares overlap, so f meets the same cell several times and must give
            // the same result when repeated.
            EachCell(std::max(0, x - half), std::max(0, y - half),
                     std::min(Map().width - 1, x + half), std::min(Map().height - 1, y + half), f);
        }
    }
    // Goes row by row with both ends included, and does nothing when an end lies before its start.
    // The bounds must already be inside the map: Rect and Coordinate refuse others, and Line
    // clips.
    template <class F>
    void EachCell(int x0, int y0, int x1, int y1, F f) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                f(x, y, Map().CellIndex(x, y));
    }
    // The range applies only to a value that was given. The default is returned as it is and may
    // lie outside it.
    long long OptionNumber(const Statement& s, std::string_view key, long long def, long long lo,
                           long long hi) {
        const std::optional<std::string> v = s.Option(key);
        return v ? Number(*v, lo, hi, key) : def;
    }

    void Size(const Statement& s);
    void Ground(const Statement& s);
    void Height(const Statement& s);
    void Object(const Statement& s);
    void Player(const Statement& s);
    void Relation(const Statement& s);
    void Structure(const Statement& s);
    void Magic(const Statement& s);
    void ItemSet(const Statement& s);
    void Item(const Statement& s);
    void Unit(const Statement& s);
    void Logic(const Statement& s, bool check);
    void Pattern(const Statement& s);

    const MapNames& m_names;
    std::unique_ptr<CMapFile> m_map;
    // Filled by "version" and "display" and returned beside the map. Some readers consult the
    // version while reading, so it matters which one is in force at their line.
    MapWriteOptions m_options;
    // Set by the first "player" statement, which replaces the players the map already has; later
    // ones add to the list.
    bool m_playersGiven = false;
    bool m_descriptionGiven = false;
};

void Reader::Read(const Statement& s) {
    const std::string& k = s.Keyword();
    // "version" may stand before "size" because it touches only the options. Statements that test
    // the version need it set before them.
    if (k != "size" && k != "version" && !m_map)
        throw Refusal{"\"size\" must come first"};
    if (k == "version") {
        Args(s, 1, "version <number>");
        m_options.version = static_cast<DWORD>(Number(s.Arg(0), 0, MapNewestVersion, "version"));
    } else if (k == "size") {
        Size(s);
    } else if (k == "title") {
        Args(s, 1, "title <text>");
        // A text as long as MapTitleSize is already refused, so it stays at least one byte
        // shorter. The length is in bytes, not in letters.
        if (s.Arg(0).size() >= MapTitleSize)
            throw Refusal{"the title has at most 63 characters"};
        Map().title = s.Arg(0);
    } else if (k == "description") {
        Args(s, 1, "description <text>");
        std::string& d = Map().description;
        // The first statement replaces the text and each later one adds a line to it. The joining
        // newlines count towards the limit, which is tested on the whole text.
        d = m_descriptionGiven ? d + "\n" + s.Arg(0) : s.Arg(0);
        m_descriptionGiven = true;
        if (d.size() >= MapDescriptionSize)
            throw Refusal{"the description has at most 511 characters"};
    } else if (k == "slots") {
        if (s.ArgCount() < 1 || s.ArgCount() > 2)
            throw Refusal{"usage: slots <slots> [<second word>]"};
        Map().slots = static_cast<DWORD>(Number(s.Arg(0), 1, 16, "slots"));
        // Without a second word the first is used for both, so "slots 4" stores 4 twice.
        // Map().slots must therefore be set first.
        Map().slots2 = s.ArgCount() > 1
                           ? static_cast<DWORD>(Number(s.Arg(1), 0, 0xFFFF, "second slot word"))
                           : Map().slots;
    } else if (k == "light") {
        Args(s, 3, "light <sun angle> <darkness> <contrast>");
        char* end = nullptr;
        const double angle = std::strtod(s.Arg(0).c_str(), &end);
        // strtod stops at the first character it can't use: end at the start means no number at
        // all, and anything left at end means trailing text.
        if (end == s.Arg(0).c_str() || *end != '\0' || std::abs(angle) > 1.6)
            throw Refusal{"the sun angle is in radians, -1.6 to 1.6"};
        Map().sunAngle = static_cast<float>(angle);
        Map().darkness = static_cast<DWORD>(Number(s.Arg(1), 0, 255, "darkness"));
        Map().contrast = static_cast<DWORD>(Number(s.Arg(2), 0, 255, "contrast"));
    } else if (k == "display") {
        Args(s, 2, "display <word 2> <word 5>");
        Map().displayWord2 = static_cast<DWORD>(Number(s.Arg(0), 0, 0xFFFFFFFF, "word 2"));
        // Unlike word 2, this one is kept with the write options instead of in the map.
        m_options.displayWord5 = static_cast<DWORD>(Number(s.Arg(1), 0, 0xFFFFFFFF, "word 5"));
    } else if (k == "ground") {
        Ground(s);
    } else if (k == "height") {
        Height(s);
    } else if (k == "object") {
        Object(s);
    } else if (k == "clear") {
        auto clear = [this](int, int, size_t i) { Map().obstacles[i] = 0; };
        // The line form has the word "line", four coordinates and the half width, six in all; Line
        // then starts at argument 1.
        if (s.ArgCount() == 6 && s.Arg(0) == "line") {
            Line(s, 1, clear);
        } else {
            Args(s, 4, "clear x0 y0 x1 y1 | clear line x0 y0 x1 y1 halfwidth");
            int x0, y0, x1, y1;
            Rect(s, 0, x0, y0, x1, y1);
            EachCell(x0, y0, x1, y1, clear);
        }
    } else if (k == "player") {
        Player(s);
    } else if (k == "relation") {
        Relation(s);
    } else if (k == "structure") {
        Structure(s);
    } else if (k == "magic") {
        Magic(s);
    } else if (k == "itemset") {
        ItemSet(s);
    } else if (k == "item") {
        Item(s);
    } else if (k == "unit") {
        Unit(s);
    } else if (k == "instant" || k == "check") {
        Logic(s, k == "check");
    } else if (k == "pattern") {
        Pattern(s);
    } else {
        throw Refusal{"unknown statement \"" + k + "\""};
    }
}

void Reader::Size(const Statement& s) {
    Args(s, 2, "size <width> <height>");
    // A second "size" would make a new map and lose everything read so far.
    if (m_map)
        throw Refusal{"the size is given once"};
    const int w = static_cast<int>(Number(s.Arg(0), 1, MapMaxSide, "width"));
    const int h = static_cast<int>(Number(s.Arg(1), 1, MapMaxSide, "height"));
    m_map = std::make_unique<CMapFile>(w, h, WORD{0}, BYTE{0});
    // The whole map starts as class 0, grass, with the usual variation between cells, so a
    // description needs "ground" only for what differs.
    EachCell(0, 0, w - 1, h - 1,
             [&](int x, int y, size_t i) { m_map->tiles[i] = TileWordOf(0, x, y); });
}

void Reader::Ground(const Statement& s) {
    if (s.ArgCount() < 1)
        throw Refusal{"usage: ground <class> [rect|disc|line ...]"};
    const auto it = std::find(kGroundClasses.begin(), kGroundClasses.end(), s.Arg(0));
    if (it == kGroundClasses.end())
        throw Refusal{"unknown ground class \"" + s.Arg(0) + "\""};
    const int cls = static_cast<int>(it - kGroundClasses.begin());
    CMapFile& map = Map();
    // A cell painted wet loses its object. With the test in Object this keeps objects off wet
    // cells whichever of the two statements comes first. Painting a dry class leaves objects where
    // they are.
    auto paint = [&](int x, int y, size_t i) {
        map.tiles[i] = TileWordOf(cls, x, y);
        if (!IsDry(map.tiles[i]))
            map.obstacles[i] = 0;
    };
    if (s.ArgCount() == 1) {
        EachCell(0, 0, map.width - 1, map.height - 1, paint);
    } else if (s.Arg(1) == "rect") {
        Args(s, 6, "ground <class> rect x0 y0 x1 y1");
        int x0, y0, x1, y1;
        Rect(s, 2, x0, y0, x1, y1);
        EachCell(x0, y0, x1, y1, paint);
    } else if (s.Arg(1) == "disc") {
        Args(s, 5, "ground <class> disc cx cy r");
        const int cx = Coordinate(s.Arg(2), false), cy = Coordinate(s.Arg(3), true);
        const int r = static_cast<int>(Number(s.Arg(4), 0, MapMaxSide, "radius"));
        // Visits the whole map and compares squared distances, so a disc that reaches over the
        // edge is simply cut off. Radius 0 paints the centre alone; radius 1 paints the centre and
        // its four direct neighbours.
        EachCell(0, 0, map.width - 1, map.height - 1, [&](int x, int y, size_t i) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                paint(x, y, i);
        });
    } else if (s.Arg(1) == "line") {
        Args(s, 7, "ground <class> line x0 y0 x1 y1 halfwidth");
        Line(s, 2, paint);
    } else {
        throw Refusal{"a ground shape is rect, disc or line"};
    }
}

void Reader::Height(const Statement& s) {
    CMapFile& map = Map();
    if (s.ArgCount() == 1) {
        // Altitudes are signed values kept in bytes: -1 is stored as 255. This form sets every
        // cell and so wipes out earlier hills.
        const BYTE h = static_cast<BYTE>(Number(s.Arg(0), -128, 127, "height"));
        std::fill(map.altitudes.begin(), map.altitudes.end(), h);
        return;
    }
    if (s.ArgCount() != 5 || s.Arg(0) != "hill")
        throw Refusal{"usage: height <h> | height hill cx cy radius peak"};
    const int cx = Coordinate(s.Arg(1), false), cy = Coordinate(s.Arg(2), true);
    const int r = static_cast<int>(Number(s.Arg(3), 1, MapMaxSide, "radius"));
    const int peak = static_cast<int>(Number(s.Arg(4), -255, 255, "peak"));
    EachCell(0, 0, map.width - 1, map.height - 1, [&](int x, int y, size_t i) {
        const double d = std::hypot(x - cx, y - cy);
        if (d >= r)
            return;
        // Half a cosine wave: the full peak at the centre, half of it at half the radius, nothing
        // at the radius. With peak 40 and radius 10, distance 0 gives 40 and distance 5 gives 20.
        // A negative peak digs a hollow.
        const double bump = peak * (1 + std::cos(std::numbers::pi * d / r)) / 2;
        // The stored byte must be read as signed before adding, or -1 would count as 255. The bump
        // is added to what is there, so overlapping hills pile up.
        const int h =
            static_cast<signed char>(map.altitudes[i]) + static_cast<int>(std::lround(bump));
        // Without the clamp a sum past the range would wrap: 100 + 40 = 140 would be stored as
        // -116 instead of 127.
        map.altitudes[i] = static_cast<BYTE>(static_cast<signed char>(std::clamp(h, -128, 127)));
    });
}

void Reader::Object(const Statement& s) {
    if (s.ArgCount() < 3)
        throw Refusal{"usage: object <name> x y | rect ... | scatter ..."};
    const auto it = m_names.objects.find(s.Arg(0));
    if (it == m_names.objects.end())
        throw Refusal{"no map object is called \"" + s.Arg(0) + "\""};
    // One more than the catalogue number, because 0 in obstacles means an empty cell: entry 0 is
    // stored as 1.
    const BYTE value = static_cast<BYTE>(it->second + 1);
    CMapFile& map = Map();
    // False on wet ground, and each form takes that differently: a rectangle skips the cell,
    // scatter tries another, and a single object is refused.
    auto place = [&](size_t i) {
        if (!IsDry(map.tiles[i]))
            return false;
        map.obstacles[i] = value;
        return true;
    };
    if (s.Arg(1) == "rect") {
        if (s.CheckOptions({"every"}) != "")
            throw Refusal{s.CheckOptions({"every"})};
        int x0, y0, x1, y1;
        Rect(s, 2, x0, y0, x1, y1);
        const int every = static_cast<int>(OptionNumber(s, "every", 1, 1, MapMaxSide));
        // Spacing is counted from the rectangle's own corner, not from the map's: x from 2 to 8
        // with every=3 fills columns 2, 5 and 8.
        EachCell(x0, y0, x1, y1, [&](int x, int y, size_t i) {
            if ((x - x0) % every == 0 && (y - y0) % every == 0)
                place(i);
        });
    } else if (s.Arg(1) == "scatter") {
        Args(s, 8, "object <name> scatter x0 y0 x1 y1 count seed");
        int x0, y0, x1, y1;
        Rect(s, 2, x0, y0, x1, y1);
        const int count = static_cast<int>(Number(s.Arg(6), 0, 65536, "count"));
        unsigned seed = static_cast<unsigned>(Number(s.Arg(7), 0, 0x7FFFFFFF, "seed"));
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        int placed = 0;
        // The limit of 20 tries per wanted object ends the loop when the rectangle is full or wet.
        // Fewer objects than asked for may then stand there, and that is not refused.
        for (int tries = 0; placed < count && tries < count * 20; ++tries) {
            // A linear congruential generator that relies on unsigned wrapping. The same seed
            // gives the same sequence of cells. The low bits of such a generator repeat after few
            // steps, hence the shift by 8 before the remainder.
            seed = seed * 1103515245u + 12345u;
            const int x = x0 + static_cast<int>((seed >> 8) % static_cast<unsigned>(w));
            seed = seed * 1103515245u + 12345u;
            const int y = y0 + static_cast<int>((seed >> 8) % static_cast<unsigned>(h));
            const size_t i = map.CellIndex(x, y);
            // Only empty cells are taken, so scatter never replaces an earlier object and each
            // success is a new cell. The outcome therefore also depends on the statements before
            // it.
            if (map.obstacles[i] == 0 && place(i))
                ++placed;
        }
    } else {
        Args(s, 3, "object <name> x y");
        const size_t i = map.CellIndex(Coordinate(s.Arg(1), false), Coordinate(s.Arg(2), true));
        if (!place(i))
            throw Refusal{"a map object stands on dry ground"};
    }
}

void Reader::Player(const Statement& s) {
    if (std::string why = s.CheckOptions({"colour", "gold"}); !why.empty())
        throw Refusal{why};
    if (s.ArgCount() < 1 || s.ArgCount() > 2 ||
        (s.ArgCount() == 2 && s.Arg(1) != "computer" && s.Arg(1) != "friendly"))
        throw Refusal{"usage: player <name> [colour=c] [gold=g] [computer | friendly]"};
    CMapFile& map = Map();
    if (!m_playersGiven)
        map.players.clear();
    m_playersGiven = true;
    if (s.Arg(0).size() > CPlayer::MaxNameLength)
        throw Refusal{"a player name has at most 31 characters"};
    if (map.players.size() >= 16)
        throw Refusal{"a map has at most 16 players"};
    // Players are numbered from 1 in the order given. Those numbers are what "relation" and a
    // unit's owner refer to.
    auto p = std::make_unique<CPlayer>(static_cast<int>(map.players.size()) + 1,
                                       static_cast<int>(OptionNumber(s, "colour", 0, 0, 15)));
    p->SetName(s.Arg(0));
    p->gold = static_cast<int>(OptionNumber(s, "gold", 0, 0, 0x7FFFFFFF));
    p->flags = s.HasWord("computer")   ? PlayerFlagComputer
               : s.HasWord("friendly") ? PlayerFlagFriendly
                                       : 0;
    map.players.push_back(std::move(p));
}

void Reader::Relation(const Statement& s) {
    Args(s, 3, "relation <player> <towards player> <word>");
    CMapFile& map = Map();
    // The first player must already be listed; with no players the range is 1 to 0 and every
    // number is refused. The second may be any from 1 to 16, so a relation can point to a player
    // who comes later. Only this one direction is set.
    const long long a = Number(s.Arg(0), 1, static_cast<long long>(map.players.size()), "player");
    const long long b = Number(s.Arg(1), 1, 16, "player");
    map.players[static_cast<size_t>(a - 1)]->relations[static_cast<size_t>(b - 1)] =
        static_cast<WORD>(Number(s.Arg(2), 0, 0xFFFF, "relation word"));
}

void Reader::Structure(const Statement& s) {
    if (std::string why = s.CheckOptions({"owner", "value", "number", "size"}); !why.empty())
        throw Refusal{why};
    Args(s, 3, "structure <building> x y [owner=n] [value=v] [number=n] [size=w,h]");
    const int kind = m_names.tables.buildings.FindByName(s.Arg(0));
    // Row 0 or below counts as not found, here as in the other lookups by name.
    if (kind <= 0)
        throw Refusal{"no building is called \"" + s.Arg(0) + "\""};
    if (!m_names.structureArt.contains(kind))
        throw Refusal{"building kind " + std::to_string(kind) + " has no picture"};
    CMapFile& map = Map();
    auto st = std::make_unique<MapStructure>();
    st->cellX = static_cast<WORD>(Coordinate(s.Arg(1), false));
    st->cellY = static_cast<WORD>(Coordinate(s.Arg(2), true));
    st->kind = static_cast<WORD>(kind);
    st->value = static_cast<WORD>(OptionNumber(s, "value", 1, 0, 0xFFFF));
    st->owner = static_cast<WORD>(OptionNumber(s, "owner", 0, 0, 16));
    // The default is the structure's place in the list, counted from 1; a number that is given is
    // taken as it is.
    st->number = static_cast<int>(OptionNumber(
        s, "number", static_cast<long long>(map.structures.size()) + 1, -32768, 32767));
    if (const std::optional<std::string> size = s.Option("size")) {
        // The two extra words are set for this one kind only; for all others a size is refused
        // rather than ignored.
        if (static_cast<DWORD>(kind) != MapStructureKindExtra)
            throw Refusal{"only building kind 33 takes a size"};
        const std::vector<std::string_view> wh = Split(*size, ',');
        if (wh.size() != 2)
            throw Refusal{"size=w,h"};
        st->extra1 = static_cast<WORD>(Number(wh[0], 1, 255, "width"));
        st->extra2 = static_cast<WORD>(Number(wh[1], 1, 255, "height"));
    }
    map.structures.push_back(std::move(st));
}

void Reader::Magic(const Statement& s) {
    if (std::string why = s.CheckOptions(
            {"cell", "selector", "value", "damage", "spell", "power", "first", "entry"});
        !why.empty())
        throw Refusal{why};
    if (s.ArgCount() != 0)
        throw Refusal{"magic takes options only"};
    MapMagicRecord m;
    if (const std::optional<std::string> cell = s.Option("cell")) {
        const std::vector<std::string_view> xy = Split(*cell, ',');
        if (xy.size() != 2)
            throw Refusal{"cell=x,y"};
        // Stored in whole cells, unlike the positions of item sets and units, which are in 1/256
        // of a cell.
        m.cellX = static_cast<DWORD>(Coordinate(std::string(xy[0]), false));
        m.cellY = static_cast<DWORD>(Coordinate(std::string(xy[1]), true));
    }
    m.selector = static_cast<WORD>(OptionNumber(s, "selector", 0, 0, 0xFFFF));
    m.value = static_cast<DWORD>(OptionNumber(s, "value", 0, 0, 0xFFFFFFFF));
    if (const std::optional<std::string> damage = s.Option("damage")) {
        const std::vector<std::string_view> range = Split(*damage, ',');
        // damage and value fill the same word, so only one of them may be given.
        if (range.size() != 2 || s.Option("value"))
            throw Refusal{"damage=lo,hi gives the value word"};
        // The low bound goes into the lower half of the word and the high bound into the upper:
        // damage=3,8 gives 3 + 8 * 65536 = 524291.
        m.value = static_cast<DWORD>(Number(range[0], 0, 255, "damage") |
                                     Number(range[1], 0, 255, "damage") << 16);
    }
    if (const std::optional<std::string> spell = s.Option("spell")) {
        // A spell is given by row number or by name. The number is tried first, so a name made
        // only of digits is read as a row. Both ways end in the same range test, which leaves out
        // row 0.
        long long id = 0;
        if (!ParseInt(*spell, id))
            id = m_names.tables.spells.FindByName(*spell);
        if (id <= 0 || id >= m_names.tables.spells.Count())
            throw Refusal{"no spell is called \"" + *spell + "\""};
        m.spell = static_cast<WORD>(id);
    }
    m.power = static_cast<WORD>(OptionNumber(s, "power", 0, 0, 0xFFFF));
    m.firstWord = static_cast<DWORD>(OptionNumber(s, "first", 0, 0, 0xFFFFFFFF));
    for (const std::string& entry : s.Options("entry")) {
        const std::vector<std::string_view> kv = Split(entry, ':');
        if (kv.size() != 2)
            throw Refusal{"entry=<modifier>:<value>"};
        long long id = 0;
        if (!ParseInt(kv[0], id))
            id = RowNamed(m_names.tables.magic, kv[0]);
        if (id <= 0 || id >= m_names.tables.magic.Count())
            throw Refusal{"no magic modifier is called \"" + std::string(kv[0]) + "\""};
        MapMagicEntry e;
        e.modifier = static_cast<WORD>(id);
        // Signed values keep their bit pattern in the unsigned word: -1 becomes 0xFFFFFFFF.
        e.value = static_cast<DWORD>(Number(kv[1], -0x80000000LL, 0x7FFFFFFF, "entry value"));
        m.entries.push_back(e);
    }
    Map().magic.push_back(std::move(m));
}

void Reader::ItemSet(const Statement& s) {
    if (std::string why = s.CheckOptions({"gold"}); !why.empty())
        throw Refusal{why};
    MapItemSet set;
    if (s.ArgCount() == 3 && s.Arg(0) == "ground") {
        // The middle of the cell in 1/256 steps: cell 3 gives 3 * 256 + 128 = 896.
        set.x = static_cast<DWORD>(Coordinate(s.Arg(1), false) * 256 + 128);
        set.y = static_cast<DWORD>(Coordinate(s.Arg(2), true) * 256 + 128);
        set.gold = static_cast<DWORD>(OptionNumber(s, "gold", 0, 0, 0x7FFFFFFF));
        // Judged by the version in force at this line, so a "version" statement has to come before
        // it.
        if (set.gold != 0 && m_options.version < MapVersionItemSetGold)
            throw Refusal{"gold on the ground needs version 989"};
    } else if (s.ArgCount() != 1 || s.Arg(0) != "carried" || s.Option("gold")) {
        throw Refusal{"usage: itemset ground x y [gold=g] | itemset carried"};
    }
    Map().itemSets.push_back(std::move(set));
}

void Reader::Item(const Statement& s) {
    if (std::string why = s.CheckOptions({"material", "shape", "magic"}); !why.empty())
        throw Refusal{why};
    if (s.ArgCount() < 1 || s.ArgCount() > 2 || (s.ArgCount() == 2 && s.Arg(1) != "worn"))
        throw Refusal{"usage: item <name> [material=m] [shape=s] [worn] [magic=n]"};
    CMapFile& map = Map();
    // Items don't name their set; they go to the latest one, so the order of the lines decides
    // what belongs where.
    if (map.itemSets.empty())
        throw Refusal{"an item belongs to the item set before it"};
    const int code = ItemCodeOf(m_names.tables, s.Arg(0), s.Option("material").value_or(""),
                                s.Option("shape").value_or(""));
    if (code < 0)
        throw Refusal{"no item \"" + s.Arg(0) + "\" of that material and shape"};
    MapItemSet& set = map.itemSets.back();
    // Must come before the next two statements: they write to the last elements of worn and magic,
    // which have to be this item's.
    set.AppendMember(static_cast<DWORD>(code));
    set.worn.back() = s.HasWord("worn") ? 1 : 0;
    // Counted from 1 among the magic records read so far, so the record must come before the item.
    // 0 is the default when no record is named.
    set.magic.back() = static_cast<DWORD>(
        OptionNumber(s, "magic", 0, 0, static_cast<long long>(map.magic.size())));
}

void Reader::Unit(const Statement& s) {
    if (std::string why =
            s.CheckOptions({"owner", "group", "number", "items", "hp", "mana", "body", "mind",
                            "spirit", "reaction", "defence", "absorption", "face", "flags"});
        !why.empty())
        throw Refusal{why};
    Args(s, 3, "unit <template> x y owner=n [options]");
    CMapFile& map = Map();
    auto u = std::make_unique<MapUnit>();
    const int unitRow = m_names.tables.units.FindByName(s.Arg(0));
    // The units table goes first; humans are searched only when it has no such name, so a name in
    // both means the unit.
    const int humanRow = unitRow > 0 ? 0 : m_names.tables.humans.FindByName(s.Arg(0));
    if (unitRow > 0) {
        const UnitLine& row = m_names.tables.units[unitRow];
        u->type = static_cast<short>(row.Value(UnitColumn::TypeCode));
        u->subtype = static_cast<WORD>(row.Value(UnitColumn::SubCode));
        if (s.Option("face"))
            throw Refusal{"only humans have a face"};
    } else if (humanRow > 0) {
        const HumanLine& row = m_names.tables.humans[humanRow];
        u->type = static_cast<short>(row.Value(HumanColumn::TypeCode));
        // For a human the subtype is the face from the options, where a unit takes it from its
        // table row.
        u->subtype = static_cast<WORD>(OptionNumber(s, "face", 0, 0, 63));
        if (m_options.version >= MapVersionUnitTemplate)
            u->templateId = static_cast<DWORD>(row.Value(HumanColumn::Kind));
    } else {
        throw Refusal{"no unit or human is called \"" + s.Arg(0) + "\""};
    }
    // type comes from the row just chosen, so this test has to follow both branches.
    if (!m_names.unitArt.contains(u->type))
        throw Refusal{"unit kind " + std::to_string(u->type) + " has no picture"};
    u->x = static_cast<DWORD>(Coordinate(s.Arg(1), false) * 256 + 128);
    u->y = static_cast<DWORD>(Coordinate(s.Arg(2), true) * 256 + 128);
    // Tested by hand because OptionNumber would return the default 0 unchecked, although owners
    // start at 1. The range below ends at the players read so far, so players must come before
    // units.
    if (!s.Option("owner"))
        throw Refusal{"a unit needs its owner"};
    u->owner = static_cast<DWORD>(
        OptionNumber(s, "owner", 0, 1, static_cast<long long>(map.players.size())));
    u->group = static_cast<DWORD>(OptionNumber(s, "group", 0, 0, 0xFFFF));
    u->number = static_cast<short>(
        OptionNumber(s, "number", static_cast<long long>(map.units.size()) + 1, 1, 10000));
    // The text counts item sets from 1 and the map from 0: items=1 gives 0, and a unit without the
    // option gets -1.
    u->itemSet = static_cast<int>(
                     OptionNumber(s, "items", 0, 0, static_cast<long long>(map.itemSets.size()))) -
                 1;
    // -1 is both the default and the lowest value accepted, so it can also be written out.
    u->hitPoints = static_cast<short>(OptionNumber(s, "hp", -1, -1, 32767));
    u->mana = static_cast<short>(OptionNumber(s, "mana", -1, -1, 32767));
    u->body = static_cast<BYTE>(OptionNumber(s, "body", 0, 0, 255));
    u->mind = static_cast<BYTE>(OptionNumber(s, "mind", 0, 0, 255));
    u->spirit = static_cast<BYTE>(OptionNumber(s, "spirit", 0, 0, 255));
    u->reaction = static_cast<BYTE>(OptionNumber(s, "reaction", 0, 0, 255));
    u->defence = static_cast<BYTE>(OptionNumber(s, "defence", 0, 0, 255));
    u->absorption = static_cast<BYTE>(OptionNumber(s, "absorption", 0, 0, 255));
    if (u->absorption != 0 && m_options.version < MapVersionUnitAbsorption)
        throw Refusal{"absorption needs version 985"};
    u->flags = static_cast<DWORD>(OptionNumber(s, "flags", 0, 0, 0xFFFFFFFF));
    map.units.push_back(std::move(u));
}

struct TypeName {
    std::string_view name;
    int type;
};

// Names for some type numbers only; Logic also takes the number itself, so a type needs no entry
// here to be used.
constexpr TypeName kInstantTypes[] = {
    {"drop", 65538}, {"outpost", 65539}, {"event", 2},     {"setvar", 3}, {"complete", 4},
    {"fail", 5},     {"order", 6},       {"relation", 10}, {"give", 12},  {"money", 23}};
constexpr TypeName kCheckTypes[] = {{"init", 65538}, {"groupsize", 1}, {"inrect", 2},
                                    {"near", 3},     {"alive", 5},     {"playerunits", 8},
                                    {"hasitem", 12}, {"sack", 14},     {"death", 18},
                                    {"copy", 19},    {"buildings", 20}};

void Reader::Logic(const Statement& s, bool check) {
    if (std::string why = s.CheckOptions({"enabled"}); !why.empty())
        throw Refusal{why};
    if (s.ArgCount() < 3)
        throw Refusal{"usage: instant|check <number> <type> <name> <argument>..."};
    if (!check && s.Option("enabled"))
        throw Refusal{"only checks have an enabled word"};
    MapLogicRecord r;
    r.number = static_cast<DWORD>(Number(s.Arg(0), 1, 5000, "record number"));
    // A number is taken as the type directly, without a look at the tables; anything else must be
    // one of the names.
    long long type = 0;
    if (!ParseInt(s.Arg(1), type)) {
        bool found = false;
        // The two tables differ in length and so in type; the spans give both branches of the
        // choice one common type.
        for (const TypeName& t : check ? std::span<const TypeName>(kCheckTypes)
                                       : std::span<const TypeName>(kInstantTypes))
            if (t.name == s.Arg(1)) {
                type = t.type;
                found = true;
            }
        if (!found)
            throw Refusal{"unknown type \"" + s.Arg(1) + "\""};
    }
    r.type = static_cast<int>(type);
    if (s.Arg(2).size() >= MapLogicRecord::TextSize)
        throw Refusal{"a logic record's name has at most 63 characters"};
    r.name = s.Arg(2);
    r.extra = static_cast<DWORD>(OptionNumber(s, "enabled", check ? 1 : 0, 0, 0xFFFFFFFF));
    // ArgCount() is at least 3 here, by the test above, so the unsigned subtraction can't wrap.
    if (s.ArgCount() - 3 > MapLogicRecord::ArgumentCount)
        throw Refusal{"a logic record has at most 10 arguments"};
    static constexpr TypeName kKinds[] = {
        {"group", 2}, {"player", 3}, {"unit", 4}, {"item", 8}, {"building", 9}};
    // An argument is a plain number or kind:value. unit:5 stores value 5 with kind 4 and the name
    // "unit"; a plain 5 stores kind 0 and an empty name.
    for (size_t i = 3; i < s.ArgCount(); ++i) {
        const std::vector<std::string_view> kv = Split(s.Arg(i), ':');
        std::string_view value = kv.back();
        DWORD kind = 0;
        if (kv.size() == 2) {
            const auto k = std::find_if(std::begin(kKinds), std::end(kKinds),
                                        [&](const TypeName& t) { return t.name == kv[0]; });
            if (k == std::end(kKinds))
                throw Refusal{"unknown argument kind \"" + std::string(kv[0]) + "\""};
            kind = static_cast<DWORD>(k->type);
        } else if (kv.size() != 1) {
            throw Refusal{"an argument is <kind>:<value> or a number"};
        }
        // The range spans signed and unsigned 32-bit numbers alike; -1 and 4294967295 end up as
        // the same word.
        r.values[i - 3] = static_cast<DWORD>(Number(value, -0x80000000LL, 0xFFFFFFFF, "argument"));
        r.kinds[i - 3] = kind;
        r.argumentNames[i - 3] = kv.size() == 2 ? std::string(kv[0]) : std::string();
    }
    (check ? Map().checks : Map().instants).push_back(std::move(r));
}

void Reader::Pattern(const Statement& s) {
    if (std::string why = s.CheckOptions({"if", "do"}); !why.empty())
        throw Refusal{why};
    if (s.ArgCount() > 1 || (s.ArgCount() == 1 && s.Arg(0) != "once"))
        throw Refusal{"usage: pattern if=a,op,b [if=...] do=i[,i...] [once]"};
    // The position in this list is the stored operator word, so the order must stay as it is.
    static constexpr std::string_view kOps[] = {"eq", "ne", "gt", "lt", "ge", "le"};
    MapPattern p;
    const std::vector<std::string> conditions = s.Options("if");
    if (conditions.size() > 3)
        throw Refusal{"a pattern has at most three conditions"};
    for (size_t c = 0; c < conditions.size(); ++c) {
        const std::vector<std::string_view> parts = Split(conditions[c], ',');
        if (parts.size() != 3)
            throw Refusal{"if=a,op,b"};
        const auto op = std::find(std::begin(kOps), std::end(kOps), parts[1]);
        if (op == std::end(kOps))
            throw Refusal{"unknown operator \"" + std::string(parts[1]) + "\""};
        // A condition takes two neighbouring words for its check numbers and one word in a
        // separate run for its operator. As the first condition, if=7,ge,3 stores 7 and 3 from
        // FirstCondition on and 4 at FirstOperator. The numbers are not looked up here, so the
        // checks may come later in the text.
        p.words[MapPattern::FirstCondition + 2 * c] =
            static_cast<DWORD>(Number(parts[0], 0, 5000, "check number"));
        p.words[MapPattern::FirstCondition + 2 * c + 1] =
            static_cast<DWORD>(Number(parts[2], 0, 5000, "check number"));
        p.words[MapPattern::FirstOperator + c] = static_cast<DWORD>(op - std::begin(kOps));
    }
    const std::optional<std::string> instants = s.Option("do");
    if (instants) {
        // Instants share a single comma list instead of repeated options. An empty list still
        // gives one empty part, which Number refuses.
        const std::vector<std::string_view> list = Split(*instants, ',');
        if (list.size() > 4)
            throw Refusal{"a pattern runs at most four instants"};
        for (size_t i = 0; i < list.size(); ++i)
            p.words[MapPattern::FirstInstant + i] =
                static_cast<DWORD>(Number(list[i], 1, 5000, "instant number"));
    }
    p.words[MapPattern::SelfDestruct] = s.HasWord("once") ? 1 : 0;
    Map().patterns.push_back(p);
}

MapDescription Reader::Finish() {
    CMapFile& map = Map();
    // The version that stands at the end counts here. It may have been set after units or magic
    // records were read, so their fields are gone over once more.
    const DWORD version = m_options.version;
    // What the version does not hold reads back as 0.
    for (auto& u : map.units) {
        if (version < MapVersionUnitTemplate)
            u->templateId = 0;
    }
    if (version < MapVersionMagicFirstWord)
        for (MapMagicRecord& m : map.magic)
            m.firstWord = 0;
    // Called once everything is in the map, as statements may come in many orders.
    LinkMapRecords(map);
    map.resultCode = MapParseOk;
    // Moves the map out, after which Map() refuses again; Finish can therefore be called only
    // once.
    return {std::move(m_map), m_options};
}

} // namespace

// *error must be empty on entry: the loop over the catalogues takes any text in it as a failed
// read. After a false return the names may be partly filled and should not be used.
bool MapNames::Load(const std::string& tablesDir, const std::string& artDir, std::string* error) {
    std::string lines;
    tables.SetConsole([&lines](const std::string& line) { lines += line + "\n"; });
    if (tables.ParseCsv(tablesDir) != 0) {
        *error = "the rule tables in " + tablesDir + " can't be read:\n" + lines;
        return false;
    }
    try {
        CRegistry objectsReg, structuresReg, unitsReg;
        struct {
            CRegistry& reg;
            const char* file;
        } catalogues[] = {{objectsReg, "/objects/objects.reg.txt"},
                          {structuresReg, "/structures/structures.reg.txt"},
                          {unitsReg, "/units/units.reg.txt"}};
        // The table holds references, so each pass fills one of the three registries above.
        for (auto& c : catalogues) {
            const std::string text = ReadText(artDir + c.file, error);
            if (!error->empty())
                return false;
            c.reg.CompileText(text);
        }
        // Objects are keyed by their text and map to the section number, not to an ID. Entries
        // without a text can't be named and are left out. emplace keeps the first of two equal
        // texts, whereas RowNamed takes the last.
        EachEntry(objectsReg, "Object", "ObjectCount", [&](int n, const std::string& section) {
            const std::string name = objectsReg.GetString(section.c_str(), "DescText", "");
            if (!name.empty())
                objects.emplace(name, n);
        });
        // For structures and units only the IDs matter: Structure and Unit use them to refuse
        // kinds that have no picture.
        structureArt = CatalogueIds(structuresReg, "Structure", "Count");
        unitArt = CatalogueIds(unitsReg, "Unit", "UnitCount");
    } catch (const CRegException& e) {
        *error = std::string("an art catalogue can't be read: ") + e.what();
        return false;
    }
    return true;
}

std::optional<MapDescription> ReadMapDescription(std::string_view text, const MapNames& names,
                                                 std::string* error) {
    Reader reader(names);
    size_t lineNumber = 0;
    std::vector<Token> tokens;
    try {
        for (std::string_view rest = text; !rest.empty();) {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Counted before the line is read, so messages number lines from 1. Blank and comment
            // lines count as well, though they never reach the reader.
            ++lineNumber;
            if (!Tokenize(line, tokens))
                throw Refusal{"a quote is not closed"};
            if (!tokens.empty())
                reader.Read(Statement(tokens));
        }
        ++lineNumber;
        return reader.Finish();
    } catch (const Refusal& r) {
        *error = "line " + std::to_string(lineNumber) + ": " + r.reason;
        return std::nullopt;
    }
}

// Packs an item into one number, or returns -1 when the name, material and shape don't go
// together. A magic item is looked for first, then weapons, shields and armour; the first table
// with the name decides, and a failed test there isn't followed by a search in the next.
int ItemCodeOf(const CStaticData& tables, std::string_view name, std::string_view material,
               std::string_view shape) {
    if (const int row = tables.magicItems.FindByName(name); row > 0) {
        if (!material.empty() || !shape.empty() || row >= MaxMagicItemRows)
            return -1;
        // Magic items use kind 14 and have the whole low byte for the row: row 5 gives 3584 + 5 =
        // 3589. They take neither material nor shape.
        return 14 << 8 | row;
    }
    const struct {
        const StaticTable<ItemLine>& table;
        int kind; // 0: the armour's body part
    } kinds[] = {{tables.weapons, 1}, {tables.shields, 2}, {tables.armors, 0}};
    for (const auto& k : kinds) {
        const int row = k.table.FindByName(name);
        if (row <= 0)
            continue;
        const int m = RowNamed(tables.materials, material);
        // A missing shape means row 0, while a missing material has no such default and fails the
        // test below.
        const int s = shape.empty() ? 0 : RowNamed(tables.shapes, shape);
        // Keeps each part within its field of the code: four bits for the material, three for the
        // shape, and the bits below the shape for the row.
        if (row >= MaxEquipmentRows || m < 0 || m > 15 || s < 0 || s > 7)
            return -1;
        const ItemLine& line = k.table[row];
        // A row has one mask per shape, in which bit m allows material m: a mask of 6, binary 110,
        // allows materials 1 and 2 only.
        if (static_cast<size_t>(s) >= line.masks.size() ||
            !(line.masks[static_cast<size_t>(s)] >> m & 1))
            return -1;
        const int kind = k.kind ? k.kind : line.Value(ItemColumn::BodyPart);
        // 14 is left out because it marks magic items; a body part from the table must not run
        // into it.
        if (kind < 1 || kind > 13)
            return -1;
        // Material from bit 12, kind from bit 8, shape from bit 5, row below. Material 2, kind 1,
        // shape 3 and row 4 give 8192 + 256 + 96 + 4 = 8548.
        return m << 12 | kind << 8 | s << 5 | row;
    }
    return -1;
}
