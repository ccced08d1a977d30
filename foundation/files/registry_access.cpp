// Typed access to registry trees by section and key, and their ini-style text form.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "platform/diskpath.h"
#include "platform/endian.h"

namespace {

// Output is held to the 512-byte buffer, so a message longer than 511 characters is cut rather
// than overrun; a long file or section name in an error text can be shortened this way.
std::string Format(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// The fixed notation needs at most 309 digits before the point plus a sign, the point and six
// decimals, so the widest finite double fits the buffer. The six decimals are a limit on
// precision: 0.1234567 becomes "0.123457".
std::string DoubleText(double d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", d);
    return buf;
}

// A double is kept inside the node itself: the low 32 bits in value and the high 32 bits in size.
// For 1.0 that is value 0 and size 0x3FF00000, so size must not be read as a byte count for this
// type.
double DoubleOf(const RegNode& n) {
    const std::uint64_t bits = n.value | (std::uint64_t(n.size) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The run-time library's text-to-integer conversion, kept within 32 bits.
int ParseInt(const char* s) {
    errno = 0;
    // The parse stops at the first character that can't belong to the number, which lets callers
    // pass a pointer into a comma list. Text with no digits gives 0.
    long long v = std::strtoll(s, nullptr, 10);
    // Out-of-range text saturates instead of wrapping: "3000000000" becomes 2147483647.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Needs bufSize of at least 1, since bufSize - 1 would wrap at 0; GetValueText checks this first.
// "hello" into 4 bytes stores "hel" and a NUL and returns 3, the length after the cut.
UINT CopyCut(const char* text, size_t length, char* buf, UINT bufSize) {
    const size_t n = std::min<size_t>(length, bufSize - 1);
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return static_cast<UINT>(n);
}

constexpr const char* kNotInt = "not an int associated with specified key";
constexpr const char* kNotDouble = "not an double associated with specified key";
constexpr const char* kNotIntArray = "not an int array associated with specified key";
constexpr const char* kNotString = "not a string associated with specified key";
constexpr const char* kNotDoubleArray = "not an double array associated with specified key";

// Tabs, line ends, control characters and bytes above 0x7e fail this test, but a space passes.
// ImportKeys uses it to find where the next line's text begins.
bool IsPrintable(char c) {
    return c >= 0x20 && c <= 0x7e;
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The kinds Classify can give a value in the text form; ImportKeys picks the setter, and so the
// stored key type, from them.
enum class TextValue { string, integer, intArray, real, realArray };

// The type comes from the characters alone: "12" is an integer, "1,2" an int array, "1e5" a real
// and "1,2.5" a real array, because one fraction mark makes the whole list real. A minus sign is
// accepted only as the very first character. Text without a digit, including empty text, is a
// string.
TextValue Classify(const std::string& v) {
    size_t i = (!v.empty() && v[0] == '-') ? 1 : 0;
    bool digit = false, other = false, comma = false, fraction = false;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == ',')
            comma = comma || !other;
        else if (IsBlank(c))
            continue;
        else if (c == '.' || c == 'E' || c == 'e')
            fraction = true;
        else
            other = true;
    }
    if (!digit || other)
        return TextValue::string;
    if (fraction)
        return comma ? TextValue::realArray : TextValue::real;
    return comma ? TextValue::intArray : TextValue::integer;
}

// Element starts: the value's start and the place after each comma.
std::vector<size_t> ElementStarts(const std::string& v) {
    // "1,2,3" gives 0, 2 and 4. There is one more start than there are commas, so a trailing comma
    // yields a last element with no text, which the number parsers turn into 0.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == ',')
            starts.push_back(i + 1);
    return starts;
}

// A section header's name: from after "[" to "]", never past the line's end.
std::string HeaderName(const std::string& text, size_t open) {
    size_t end = open + 1;
    while (end < text.size() && text[end] != ']' && text[end] != '\r' && text[end] != '\n')
        ++end;
    return text.substr(open + 1, end - open - 1);
}

// The dash goes before the file name and not before the folder: "dir/a.ini" becomes "dir/-a.ini".
std::string WithDash(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, at) + "-" + name.substr(at);
}

} // namespace

// --- Opening

CRegistry::CRegistry(const char* fileName) : CRegistry() {
    // The delegated constructor has already completed the object, so if this raises, the
    // destructor still runs.
    Open(fileName);
}

// The tree is cleared only after the file has opened, so a name that can't be opened raises and
// leaves the present nodes and data as they were. Once Clear has run, the old contents are gone
// even if Read then fails.
void CRegistry::Open(const char* fileName) {
    ResetLastSection();
    CResFile file;
    CFileException error;
    if (!file.Open(fileName, CFile::modeRead, &error))
        throw CRegException(Format(" Could`t create registry file :%s", FileErrorText(&error)));
    Clear();
    SetRootName(fileName ? fileName : "");
    Read(&file, RegNoOffset);
}

// --- Getters

RegRef CRegistry::FindKey(const char* section, const char* key) const {
    const RegRef s = FindChild(RegRoot, section ? section : "");
    if (s == RegNone || !Node(s).IsSection())
        return RegNone;
    return FindChild(s, key ? key : "");
}

// The default covers only a missing key. A key of another type raises, so a wrongly typed entry
// isn't hidden behind def.
int CRegistry::GetInt(const char* section, const char* key, int def) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return def;
    const RegNode& n = Node(k);
    if (n.IsSection() || n.Type() != RegTypeInt)
        throw CRegException(kNotInt);
    return static_cast<int>(n.value);
}

// Integers aren't converted: text "k=5" is imported as an int and raises here, while "k=5.0" is
// stored as a double and can be read.
double CRegistry::GetDouble(const char* section, const char* key, double def) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return def;
    const RegNode& n = Node(k);
    if (n.IsSection() || n.Type() != RegTypeDouble)
        throw CRegException(kNotDouble);
    return DoubleOf(n);
}

// Chooses a text form by the key's type and cuts it to the buffer, with the returned length
// counting the text but not the NUL. Unlike the typed getters it accepts all the leaf types; only
// a section or an unknown type raises.
UINT CRegistry::GetValueText(const char* section, const char* key, const char* def, char* buf,
                             UINT bufSize) const {
    if (!buf || bufSize == 0)
        return 0;
    const RegRef k = FindKey(section, key);
    if (k == RegNone) {
        const char* text = def ? def : "";
        return CopyCut(text, std::strlen(text), buf, bufSize);
    }
    const RegNode& n = Node(k);
    const BYTE* data = m_data.data() + n.value;
    auto joined = [&](size_t count, auto elementText) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            const std::string element = elementText(i);
            // The 2 leaves room for a comma and the NUL, so a number is either written whole or
            // left out. With 10, 20, 30 and bufSize 8, "10,20," uses 6 characters; the third would
            // need 6 + 2 + 2 = 10, so the loop stops there and the comma stays.
            if (text.size() + element.size() + 2 > bufSize)
                break;
            text += element;
            if (i + 1 < count)
                text += ',';
        }
        return CopyCut(text.data(), text.size(), buf, bufSize);
    };
    // A section has no value type, so it is mapped to -1 and reaches the default case.
    switch (n.IsSection() ? -1 : n.Type()) {
    case RegTypeString: {
        const char* s = reinterpret_cast<const char*>(data);
        // The text ends at its NUL, not at n.size: SetString may leave a shorter text in a longer
        // run. The size is only the upper bound of the scan.
        return CopyCut(s, strnlen(s, n.size), buf, bufSize);
    }
    case RegTypeInt: {
        const std::string text = std::to_string(static_cast<int>(n.value));
        return CopyCut(text.data(), text.size(), buf, bufSize);
    }
    case RegTypeDouble: {
        const std::string text = DoubleText(DoubleOf(n));
        return CopyCut(text.data(), text.size(), buf, bufSize);
    }
    case RegTypeIntArray:
        return joined(n.size / 4, [&](size_t i) {
            return std::to_string(static_cast<int>(GetLE32(data + 4 * i)));
        });
    case RegTypeDoubleArray:
        return joined(n.size / 8, [&](size_t i) { return DoubleText(GetLEDouble(data + 8 * i)); });
    case RegTypeStringList: {
        // The strings as stored, NUL-separated: as text, the first string.
        if (bufSize < 2) {
            buf[0] = '\0';
            return 0;
        }
        // The first 4 bytes of the run are the string count, not text.
        const size_t stored = n.size >= 4 ? n.size - 4 : 0;
        const size_t count = std::min<size_t>(stored, bufSize - 2);
        std::memcpy(buf, data + 4, count);
        buf[count] = '\0';
        buf[bufSize - 2] = '\0';
        buf[bufSize - 1] = '\0';
        // The copied bytes hold further strings after the first NUL, but strlen stops there. For
        // "ab" and "cd" in a large enough buffer, 6 bytes are copied and 2 is returned.
        return static_cast<UINT>(std::strlen(buf));
    }
    default:
        throw CRegException("UNKNOWN TYPE. CANT CONVERT");
    }
}

// The fixed buffer limits the result to 2047 bytes; longer strings and joined arrays are cut as
// GetValueText describes.
std::string CRegistry::GetString(const char* section, const char* key, const char* def) const {
    char buf[2048];
    const UINT n = GetValueText(section, key, def, buf, sizeof buf);
    return std::string(buf, n);
}

// Shared by the four integer array getters. A single int reads as an array of one element, and
// elements are narrowed to T by dropping high bits, so a stored 300 comes back as 44 in a BYTE
// array. When it raises, out has not been touched.
template <typename T>
BOOL CRegistry::GetIntegers(const char* section, const char* key, std::vector<T>& out,
                            bool emptyStringAllowed) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return FALSE;
    const RegNode& n = Node(k);
    const int type = n.IsSection() ? -1 : n.Type();
    const BYTE* data = m_data.data() + n.value;
    if (type == RegTypeIntArray) {
        out.resize(n.size / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<T>(GetLE32(data + 4 * i));
    } else if (type == RegTypeInt) {
        // The text "k=5" has no comma and is imported as a plain int, so this branch lets a
        // one-element list be read as an array.
        out.assign(1, static_cast<T>(n.value));
    } else if (type == RegTypeString && emptyStringAllowed && n.size > 0 && data[0] == 0) {
        // An empty array is exported as "k=", which Classify takes for a string on import. Callers
        // that pass emptyStringAllowed get the empty array back; the byte and word getters raise
        // instead.
        out.clear();
    } else {
        throw CRegException(kNotIntArray);
    }
    return TRUE;
}

BOOL CRegistry::GetByteArray(const char* section, const char* key, std::vector<BYTE>& out) const {
    return GetIntegers(section, key, out, false);
}

BOOL CRegistry::GetWordArray(const char* section, const char* key, std::vector<WORD>& out) const {
    return GetIntegers(section, key, out, false);
}

BOOL CRegistry::GetDWordArray(const char* section, const char* key, std::vector<DWORD>& out) const {
    return GetIntegers(section, key, out, true);
}

BOOL CRegistry::GetIntArray(const char* section, const char* key, std::vector<int>& out) const {
    return GetIntegers(section, key, out, true);
}

BOOL CRegistry::GetStringArray(const char* section, const char* key,
                               std::vector<std::string>& out) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return FALSE;
    const RegNode& n = Node(k);
    const int type = n.IsSection() ? -1 : n.Type();
    const char* data = reinterpret_cast<const char*>(m_data.data() + n.value);
    if (type == RegTypeString) {
        // A key that appears once in the text form is stored as a plain string, so it is returned
        // as a list of one.
        out.assign(1, std::string(data, strnlen(data, n.size)));
    } else if (type == RegTypeStringList) {
        out.clear();
        const DWORD count = GetLE32(data);
        size_t at = 4;
        // The stored count ends the list, because SetStringList may leave old bytes behind it in a
        // longer run. The size check keeps a count that is too large from leading past the run.
        for (DWORD i = 0; i < count && at < n.size; ++i) {
            const size_t len = strnlen(data + at, n.size - at);
            out.emplace_back(data + at, len);
            at += len + 1;
        }
    } else {
        throw CRegException("not an string array or single string associated with specified key");
    }
    return TRUE;
}

BOOL CRegistry::GetDoubleArray(const char* section, const char* key,
                               std::vector<double>& out) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return FALSE;
    const RegNode& n = Node(k);
    if (n.IsSection() || n.Type() != RegTypeDoubleArray)
        throw CRegException(kNotDoubleArray);
    // The element count isn't stored; it follows from the run's size, which SetDoubleArray
    // therefore keeps exact.
    out.resize(n.size / 8);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = GetLEDouble(m_data.data() + n.value + 8 * i);
    return TRUE;
}

// The four ints are left, top, width and height, whereas the rectangle holds right and bottom
// edges: 10, 20, 30, 40 gives (10, 20, 40, 60).
BOOL CRegistry::GetRect(const char* section, const char* key, CRect& out) const {
    const RegRef k = FindKey(section, key);
    if (k == RegNone)
        return FALSE;
    const RegNode& n = Node(k);
    if (n.IsSection() || n.Type() != RegTypeIntArray || n.size != 16)
        throw CRegException(
            "not an int array with size 4 associated with specified key, cant make CRect from it");
    const BYTE* d = m_data.data() + n.value;
    const LONG x = static_cast<LONG>(GetLE32(d)), y = static_cast<LONG>(GetLE32(d + 4));
    const LONG w = static_cast<LONG>(GetLE32(d + 8)), h = static_cast<LONG>(GetLE32(d + 12));
    // The sums are made in 64 bits because adding two large 32-bit values would be signed
    // overflow.
    out.SetRect(x, y, static_cast<LONG>(std::int64_t(x) + w),
                static_cast<LONG>(std::int64_t(y) + h));
    return TRUE;
}

// Packs the names of the root's live children. "ab" and "cd" in 10 bytes give ab, NUL, cd, NUL,
// NUL and the result 6, which counts each name's NUL but not the final one.
UINT CRegistry::GetSectionNames(char* buf, UINT bufSize) const {
    if (!buf || bufSize == 0)
        return 0;
    if (bufSize < 2) {
        buf[0] = '\0';
        return 0;
    }
    UINT used = 0;
    for (DWORD i = 0; i < m_root.size; ++i) {
        const RegNode& n = m_nodes[size_t(m_root.value) + i];
        if (n.IsDeleted())
            continue;
        const std::string_view name = n.Name();
        // The 2 stands for this name's NUL and the final NUL, so a name that passes leaves a byte
        // for the closing NUL.
        if (used + name.size() + 2 > bufSize) {
            // Too small: the last name is cut and followed by two NULs.
            const size_t room = bufSize >= used + 2 ? bufSize - 2 - used : 0;
            // The room is taken as 0 when fewer than two bytes remain, since the unsigned
            // subtraction would wrap. With "ab", "cd" and bufSize 6, one byte is free: the buffer
            // holds ab, NUL, c, NUL, NUL and 4 is returned.
            std::memcpy(buf + used, name.data(), std::min(room, name.size()));
            buf[bufSize - 2] = '\0';
            buf[bufSize - 1] = '\0';
            return bufSize - 2;
        }
        std::memcpy(buf + used, name.data(), name.size());
        used += static_cast<UINT>(name.size());
        buf[used++] = '\0';
    }
    buf[used] = '\0';
    return used;
}

void CRegistry::GetSectionNameArray(std::vector<std::string>& out) const {
    out.clear();
    for (DWORD i = 0; i < m_root.size; ++i) {
        const RegNode& n = m_nodes[size_t(m_root.value) + i];
        // Deleted nodes keep their place in the root's range until the table is compacted, so they
        // have to be stepped over here.
        if (!n.IsDeleted())
            out.emplace_back(n.Name());
    }
}

// --- Setters

RegRef CRegistry::CreateKey(const char* section, const char* key, int type) {
    RegRef s = FindChild(RegRoot, section);
    if (s == RegNone || !Node(s).IsSection())
        s = AddSection(nullptr, section);
    // A section's children are consecutive nodes starting at its value, so the section is passed
    // through MakeSectionLast before it gains one. The returned reference replaces s; the earlier
    // one must not be used after this.
    s = MakeSectionLast(s);
    const RegRef k = InsertChild(&s, key);
    RegNode& n = Node(k);
    // The type occupies bits 1 to 3, under RegTypeMask: RegTypeIntArray, 3, is stored as 6.
    n.flags |= static_cast<DWORD>(type) << 1;
    if (n.HasData()) {
        n.value = m_dataSize; // an empty run at the end of the block
        n.size = 0;
    }
    return k;
}

// The type check comes before anything is created, so a setter that raises leaves the tree as it
// was. The result is valid only until the node table next changes.
RegRef CRegistry::PrepareKey(const char* section, const char* key, int type,
                             const char* wrongType) {
    section = section ? section : "";
    key = key ? key : "";
    const RegRef k = FindKey(section, key);
    if (k != RegNone) {
        if (Node(k).IsSection() || Node(k).Type() != type)
            throw CRegException(wrongType);
        return k;
    }
    return CreateKey(section, key, type);
}

// Writes a value into the key's present run when it fits and otherwise takes a new run. bytes is
// read after the allocation, so it must not point into the data block, which that call may pack.
void CRegistry::StoreData(const char* section, const char* key, RegRef ref, const BYTE* bytes,
                          DWORD length, bool keepLongerRun) {
    RegNode& n = Node(ref);
    if (length > n.size) {
        // Release the old run before the block may be packed, then find the key again:
        // packing rebuilds the node table.
        m_deadBytes += n.size;
        n.size = 0;
        // n must not be used after this call, which may rebuild the node table it refers to.
        const DWORD at = AllocData(length);
        ref = FindKey(section ? section : "", key ? key : "");
        RegNode& moved = Node(ref);
        moved.value = at;
        moved.size = length;
    } else {
        m_deadBytes += n.size - length;
        // Integer and double arrays take their element count from the size, so their runs must
        // shrink with the value. Strings end at a NUL and lists at their count, so they can keep
        // the room: "ab" stored over "abcdef" leaves a 7-byte run that a later 7-byte value fits
        // into.
        if (!keepLongerRun)
            n.size = length;
    }
    // An empty vector may give a null pointer, which memcpy must not receive even for a length of
    // 0.
    if (length > 0)
        std::memcpy(m_data.data() + Node(ref).value, bytes, length);
}

void CRegistry::SetString(const char* section, const char* key, const char* value) {
    const RegRef k = PrepareKey(section, key, RegTypeString, kNotString);
    const char* text = value ? value : "";
    // The length includes the NUL, so an empty string still takes one byte and readers find its
    // end inside the run.
    StoreData(section, key, k, reinterpret_cast<const BYTE*>(text),
              static_cast<DWORD>(std::strlen(text) + 1), true);
}

void CRegistry::SetInt(const char* section, const char* key, int value) {
    const RegRef k = PrepareKey(section, key, RegTypeInt, kNotInt);
    // The value sits in the node, so no data is allocated and k stays good after PrepareKey.
    Node(k).value = static_cast<DWORD>(value);
}

void CRegistry::SetDouble(const char* section, const char* key, double value) {
    const RegRef k = PrepareKey(section, key, RegTypeDouble, kNotDouble);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Both halves must be written together, as DoubleOf joins them again. HasData is false for
    // this type, which keeps size from being taken for a run length.
    Node(k).value = static_cast<DWORD>(bits);
    Node(k).size = static_cast<DWORD>(bits >> 32);
}

// Elements of all widths are stored as 4 little-endian bytes, so an array written through one
// integer setter can be read through another getter. BYTE and WORD values are zero-extended; an
// int of -1 becomes 0xFFFFFFFF.
template <typename T>
int CRegistry::SetIntegers(const char* section, const char* key, const std::vector<T>& values) {
    const RegRef k = PrepareKey(section, key, RegTypeIntArray, kNotIntArray);
    std::vector<BYTE> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        PutLE32(bytes.data() + 4 * i, static_cast<DWORD>(values[i]));
    StoreData(section, key, k, bytes.data(), static_cast<DWORD>(bytes.size()), false);
    return static_cast<int>(values.size());
}

int CRegistry::SetByteArray(const char* section, const char* key, const std::vector<BYTE>& v) {
    return SetIntegers(section, key, v);
}
int CRegistry::SetWordArray(const char* section, const char* key, const std::vector<WORD>& v) {
    return SetIntegers(section, key, v);
}
int CRegistry::SetDWordArray(const char* section, const char* key, const std::vector<DWORD>& v) {
    return SetIntegers(section, key, v);
}
int CRegistry::SetIntArray(const char* section, const char* key, const std::vector<int>& v) {
    return SetIntegers(section, key, v);
}

// The run is a 4-byte count followed by NUL-ended strings: "ab" and "c" take 4 + 3 + 2 = 9 bytes.
// An existing plain string key isn't turned into a list; its type differs, so the call raises.
void CRegistry::SetStringList(const char* section, const char* key,
                              const std::vector<std::string>& values) {
    const RegRef k = PrepareKey(section, key, RegTypeStringList, kNotString);
    std::vector<BYTE> bytes(4);
    PutLE32(bytes.data(), static_cast<DWORD>(values.size()));
    for (const std::string& s : values) {
        // A NUL inside a string would look like the end of an element, so the string is stored
        // only up to its first one.
        const size_t len = strnlen(s.c_str(), s.size());
        bytes.insert(bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
        bytes.push_back(0);
    }
    StoreData(section, key, k, bytes.data(), static_cast<DWORD>(bytes.size()), true);
}

int CRegistry::SetDoubleArray(const char* section, const char* key,
                              const std::vector<double>& values) {
    const RegRef k = PrepareKey(section, key, RegTypeDoubleArray, kNotDoubleArray);
    std::vector<BYTE> bytes(values.size() * 8);
    for (size_t i = 0; i < values.size(); ++i)
        PutLEDouble(bytes.data() + 8 * i, values[i]);
    StoreData(section, key, k, bytes.data(), static_cast<DWORD>(bytes.size()), false);
    return static_cast<int>(values.size());
}

// --- Text form

void CRegistry::FailImport(const std::string& message) {
    Clear();
    throw CRegException(message);
}

void CRegistry::ImportText(const char* textFile, const char* regFile) {
    std::string outName = regFile ? regFile : "";
    const size_t slash = outName.find_last_of("\\/");
    // The search starts after the last separator, so a dot in a folder name doesn't count:
    // "a.b/out" becomes "a.b/out.reg".
    if (outName.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        outName += ".reg";
    // Written aside and renamed on success, so a failed import leaves no output behind.
    const std::string tempName = outName + ".tmp";
    const std::string tempDisk = platform::ToDiskPath(tempName);

    CFile output;
    CFileException error;
    // This comes before Clear, so when the output can't be created the present tree survives.
    if (!output.Open(tempName.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
        throw CRegException(Format(" Could`t create registry file :%s", FileErrorText(&error)));

    Clear();
    ResetLastSection();
    // Has to precede CompileText, which carries the root name over into the tree it builds.
    SetRootName(outName);

    std::string text;
    {
        CFile input;
        if (!input.Open(textFile ? textFile : "", CFile::modeRead)) {
            // The file is closed before it is removed, because an open file can't be deleted on
            // some systems. FailImport doesn't return, so the code below runs only with an opened
            // input.
            output.Abort();
            std::remove(tempDisk.c_str());
            FailImport("could`t open ini file.");
        }
        text.resize(input.GetLength());
        // The second resize drops the tail if fewer bytes were read than the file's length
        // promised.
        text.resize(input.Read(text.data(), static_cast<UINT>(text.size())));
    }
    try {
        CompileText(text);
        Write(&output);
        output.SetLength(output.GetPosition());
        // Closing inside the try lets an error raised at this point take the same cleanup path as
        // a failed write.
        output.Close();
    } catch (const CRegException& e) {
        output.Abort();
        std::remove(tempDisk.c_str());
        FailImport(e.Message());
    } catch (const CFileException& e) {
        output.Abort();
        std::remove(tempDisk.c_str());
        FailImport(Format(" Could`t create registry file :%s", FileErrorText(&e)));
    }
    // Reached only after the output has been written and closed, so the final name is never given
    // to a partly written file.
    if (std::rename(tempDisk.c_str(), platform::ToDiskPath(outName).c_str()) != 0) {
        std::remove(tempDisk.c_str());
        CFileException e(CFileException::OsErrorToCause(errno));
        FailImport(Format(" Could`t create registry file :%s", FileErrorText(&e)));
    }
}

// Works in two passes over the text, first the section headers and then the keys. The text is
// taken by value because it is cut at its first NUL.
void CRegistry::CompileText(std::string text) {
    // A copy is needed, as Name gives a view into the root node that Clear is about to reset.
    const std::string rootName(m_root.Name());
    Clear();
    m_root.SetName(rootName);
    text.resize(strnlen(text.c_str(), text.size()));
    // Sets the block's capacity, not its used size. An int array of n one-digit elements is 2n - 1
    // characters of text and 4n bytes of data, which is exactly 2 * (2n - 1) + 2. Double arrays
    // can need more, and AllocData deals with that.
    m_data.assign(2 * text.size() + 2, 0);
    // A line yields at most one section or one key, so the number of lines is a fair estimate of
    // the nodes needed.
    m_nodes.reserve(std::count(text.begin(), text.end(), '\n') + 1);
    try {
        ImportSections(text);
        // No node references are held across this call: ImportKeys finds its sections again by
        // name. Sections without keys already exist at this point.
        CompactNodes();
        ImportKeys(text);
    } catch (const CRegException& e) {
        FailImport(e.Message());
    }
    // New keys start from an empty run and repeated strings grow in place, so the import gives up
    // no bytes of its own.
    m_deadBytes = 0;
}

void CRegistry::ImportSections(const std::string& text) {
    for (size_t p = 0; p < text.size(); ++p)
        if (text[p] == '[' && (p == 0 || text[p - 1] == '\n'))
            AddSection(nullptr, HeaderName(text, p));
}

// The outer loop finds headers and the inner one reads the lines below each until the next bracket
// that starts a line's text. Lines before the first header are ignored. Any malformed line raises,
// and CompileText then discards the whole tree.
void CRegistry::ImportKeys(const std::string& text) {
    const size_t end = text.size();
    for (size_t header = 0; header < end; ++header) {
        if (text[header] != '[' || (header > 0 && text[header - 1] != '\n'))
            continue;
        const std::string section = HeaderName(text, header);
        size_t q = text.find('\n', header);
        q = q == std::string::npos ? end : q + 1;
        while (q < end) {
            // Steps over line ends, empty lines and tabs. Spaces are printable, so leading ones
            // become part of the key.
            while (q < end && !IsPrintable(text[q]))
                ++q;
            if (q >= end || text[q] == '[')
                break;
            size_t lineEnd = q;
            while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n')
                ++lineEnd;
            if (text[q] == ';') {
                q = lineEnd;
                continue;
            }
            const size_t eq = text.find('=', q);
            // The search for "=" isn't limited to this line, so a match at or beyond the line's
            // end belongs to a later line and counts as missing.
            if (eq == std::string::npos || eq >= lineEnd)
                throw CRegException(Format(" = missed. check the section %s", section.c_str()));
            // The name is cut to what a node can hold first and loses its trailing blanks second,
            // so "speed  =5" gives "speed". The cut also makes the lookup below match the stored
            // name.
            std::string key = text.substr(q, std::min<size_t>(eq - q, RegNameMax));
            while (!key.empty() && IsBlank(key.back()))
                key.pop_back();
            // Taken from the first "=" to the line's end without trimming: "k= a=b" has the value
            // " a=b".
            const std::string value = text.substr(eq + 1, lineEnd - eq - 1);
            q = lineEnd;

            const TextValue kind = Classify(value);
            const RegRef existing = FindKey(section.c_str(), key.c_str());
            // A repeated key adds a string to a list. The first repeat turns the plain string into
            // a list, later ones append to it; numbers and arrays can't be repeated.
            if (existing != RegNone) {
                const RegNode& n = Node(existing);
                const int type = n.IsSection() ? -1 : n.Type();
                if (type != RegTypeString && type != RegTypeStringList)
                    throw CRegException(
                        Format("The key %s duplicated in the section %s,\n what allowed only for "
                               "srtings",
                               key.c_str(), section.c_str()));
                // The list grows in place, so its run must be the last in the block. With a=x,
                // b=y, a=z the run of b is in the way and the import raises; an int or double in
                // between takes no data and does no harm.
                if (ULONGLONG(n.value) + n.size != m_dataSize)
                    throw CRegException(
                        Format("Multi - string keys should place together:\n key %s , section %s",
                               key.c_str(), section.c_str()));
                if (kind != TextValue::string && !value.empty())
                    throw CRegException(Format(
                        "Types of multi - string keys should be equal:\n key %s , section %s",
                        key.c_str(), section.c_str()));
                // The additional 4 bytes are for the count that a plain string lacks. For a=x
                // followed by a=yz the 2-byte run grows by 3 + 4 to 9 bytes: the count 2, then x
                // and yz with their NULs.
                const DWORD grow =
                    static_cast<DWORD>(value.size() + 1) + (type == RegTypeString ? 4u : 0u);
                AllocData(grow);
                // The value is the block's last, so it stays last if the block was packed.
                RegNode& m = Node(FindKey(section.c_str(), key.c_str()));
                BYTE* run = m_data.data() + m.value;
                if (type == RegTypeString) {
                    // Source and target overlap when the run is longer than 4 bytes, so memmove is
                    // required. The count starts at 1 for the string already present, and is
                    // raised below for the new one.
                    std::memmove(run + 4, run, m.size);
                    PutLE32(run, 1);
                    m.size += 4;
                    m.flags = (m.flags & ~RegTypeMask) | (RegTypeStringList << 1);
                }
                PutLE32(run, GetLE32(run) + 1);
                std::memcpy(run + m.size, value.c_str(), value.size() + 1);
                m.size += static_cast<DWORD>(value.size() + 1);
                continue;
            }

            const char* s = section.c_str();
            const char* k = key.c_str();
            // The key doesn't exist at this point, so the setters create it and can't fail on a
            // type mismatch.
            switch (kind) {
            case TextValue::integer:
                SetInt(s, k, ParseInt(value.c_str()));
                break;
            case TextValue::real:
                SetDouble(s, k, std::strtod(value.c_str(), nullptr));
                break;
            case TextValue::intArray: {
                std::vector<int> values;
                // Each parse stops at the next comma, so the value needn't be split into separate
                // strings.
                for (size_t start : ElementStarts(value))
                    values.push_back(ParseInt(value.c_str() + start));
                SetIntArray(s, k, values);
                break;
            }
            case TextValue::realArray: {
                std::vector<double> values;
                for (size_t start : ElementStarts(value))
                    values.push_back(std::strtod(value.c_str() + start, nullptr));
                SetDoubleArray(s, k, values);
                break;
            }
            case TextValue::string:
                SetString(s, k, value.c_str());
                break;
            }
        }
    }
}

// Writes sections directly under the root and the leaves directly in them; deeper sections and
// leaves of the root itself are left out. The text is built in memory first, so the file is
// created only once the whole tree has been converted.
void CRegistry::ExportText(const char* fileName) {
    std::string name = fileName ? fileName : "";
    // Repeats until the name is free: with "a.ini" and "-a.ini" present the output is "--a.ini".
    // Existing files are not overwritten.
    while (GetPathKind(name.c_str()) != 0)
        name = WithDash(name);

    // Lines end in CR LF on every system, so the text imports again anywhere.
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\r\n"; };
    for (DWORD i = 0; i < m_root.size; ++i) {
        const RegNode& section = m_nodes[size_t(m_root.value) + i];
        if (section.IsDeleted() || !section.IsSection())
            continue;
        line("[" + std::string(section.Name()) + "]");
        for (DWORD j = 0; j < section.size; ++j) {
            const RegNode& n = m_nodes[size_t(section.value) + j];
            if (n.IsDeleted() || n.IsSection())
                continue;
            const std::string key(n.Name());
            const BYTE* data = m_data.data() + n.value;
            switch (n.Type()) {
            case RegTypeString:
                line(key + "=" +
                     std::string(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), n.size)));
                break;
            case RegTypeInt:
                // Printed as signed, which ImportKeys can read back: the DWORD 3000000000 is
                // written as -1294967296 and has the same 32 bits after import.
                line(key + "=" + std::to_string(static_cast<int>(n.value)));
                break;
            case RegTypeDouble:
                line(key + "=" + DoubleText(DoubleOf(n)));
                break;
            case RegTypeIntArray:
            case RegTypeDoubleArray: {
                const bool ints = n.Type() == RegTypeIntArray;
                const size_t count = ints ? n.size / 4 : n.size / 8;
                std::string text = key + "=";
                for (size_t e = 0; e < count; ++e) {
                    text += " ";
                    text += ints ? std::to_string(static_cast<int>(GetLE32(data + 4 * e)))
                                 : DoubleText(GetLEDouble(data + 8 * e));
                    // Separators go between elements only, as in "k= 1, 2"; a trailing comma would
                    // be read as one more element of 0.
                    if (e + 1 < count)
                        text += ",";
                }
                line(text);
                break;
            }
            case RegTypeStringList: {
                std::vector<std::string> strings;
                const char* list = reinterpret_cast<const char*>(data);
                const DWORD count = GetLE32(list);
                size_t at = 4;
                for (DWORD e = 0; e < count && at < n.size; ++e) {
                    const size_t len = strnlen(list + at, n.size - at);
                    // One line per string, all under the same key and next to each other, which is
                    // the form ImportKeys joins into a list. A list of one comes back as a plain
                    // string, which GetStringArray also accepts.
                    line(key + "=" + std::string(list + at, len));
                    at += len + 1;
                }
                break;
            }
            default:
                break;
            }
        }
        line("");
    }

    // Binary mode keeps the CR LF pairs as built; text mode on Windows would add a second CR.
    std::FILE* f = std::fopen(platform::ToDiskPath(name).c_str(), "wb");
    if (!f)
        throw CRegException("could`t open ini file.\n");
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as much as that of
    // fwrite. It stands first in the condition so that the file is closed even after a failed
    // write.
    if (std::fclose(f) != 0 || !ok)
        throw CRegException("could`t open ini file.\n");
}
