/*
 * Decodes binary Netpbm images from memory or from a file, and formats them back into bytes.
 * ParseImage chooses a header reader by the second byte, then applies the same checks of size,
 * maxval and sample count to all formats before it copies the pixels. Tokens is the cursor that
 * the header readers share: where it stands after the header is where the samples begin. Parsing
 * errors carry no path; ReadImage adds it.
 */
#include "tools/spritec/netpbm.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace spritec {

namespace {

constexpr int kMaxSide = 32767;

bool Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// Header tokens of P5 and P6: whitespace and "#" comments between them.
class Tokens {
public:
    // Keeps a reference, so the byte vector must outlive this object.
    explicit Tokens(const std::vector<BYTE>& b) : m_b(b) {}

    // Reads unsigned decimal digits only, so a minus sign makes it fail.
    bool Number(int* value) {
        SkipSpace();
        if (m_pos >= m_b.size() || !std::isdigit(m_b[m_pos]))
            return false;
        long v = 0;
        while (m_pos < m_b.size() && std::isdigit(m_b[m_pos])) {
            v = v * 10 + (m_b[m_pos++] - '0');
            // Stops long before v could overflow. The limit is above the largest side and maxval
            // that ParseImage accepts, so no valid header is lost.
            if (v > 1000000)
                return false;
        }
        *value = int(v);
        return true;
    }
    // A single whitespace byte ends the header.
    bool EndHeader() {
        // Takes one byte and no more: the next may be a sample that looks like whitespace, such as
        // value 10, the code of a newline.
        if (m_pos >= m_b.size() || !std::isspace(m_b[m_pos]))
            return false;
        ++m_pos;
        return true;
    }
    // PAM: the next line, without its end.
    bool Line(std::string* line) {
        // A last line without a newline is still returned; the call fails only when no bytes are
        // left.
        if (m_pos >= m_b.size())
            return false;
        line->clear();
        while (m_pos < m_b.size() && m_b[m_pos] != '\n')
            line->push_back(char(m_b[m_pos++]));
        if (m_pos < m_b.size())
            ++m_pos;
        return true;
    }
    size_t Pos() const { return m_pos; }
    // Doesn't check the end. ParseImage calls it only after making sure that two bytes exist.
    void Skip(size_t n) { m_pos += n; }

private:
    void SkipSpace() {
        while (m_pos < m_b.size()) {
            if (m_b[m_pos] == '#') {
                while (m_pos < m_b.size() && m_b[m_pos] != '\n')
                    ++m_pos;
            } else if (std::isspace(m_b[m_pos])) {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    const std::vector<BYTE>& m_b;
    size_t m_pos = 0;
};

// Accepts the header lines in any order, and a repeated line overrides the earlier one. Without a
// MAXVAL line the image keeps its default of 255. On success the cursor stands just behind the
// ENDHDR line.
bool ParsePam(Tokens& t, Image* image, std::string* error) {
    int depth = 0;
    std::string type;
    std::string line;
    for (;;) {
        if (!t.Line(&line))
            return Fail(error, "PAM header without ENDHDR");
        if (line.empty() || line[0] == '#')
            continue;
        // "WIDTH 64" splits into WIDTH and 64. Without a space the whole line is the key and the
        // value is empty, which fails as a number.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "ENDHDR")
            break;
        int* target = key == "WIDTH"    ? &image->width
                      : key == "HEIGHT" ? &image->height
                      : key == "DEPTH"  ? &depth
                      : key == "MAXVAL" ? &image->maxval
                                        : nullptr;
        if (target) {
            // stoi throws when there is no number or it doesn't fit an int. Negative numbers pass
            // here and are caught by the range checks in ParseImage.
            try {
                *target = std::stoi(value);
            } catch (...) {
                return Fail(error, "bad PAM " + key);
            }
        } else if (key == "TUPLTYPE") {
            type = value;
        } else {
            return Fail(error, "unknown PAM header line " + key);
        }
    }
    struct Kind {
        const char* name;
        int channels;
    };
    static const Kind kinds[] = {
        {"GRAYSCALE", 1}, {"GRAYSCALE_ALPHA", 2}, {"RGB", 3}, {"RGB_ALPHA", 4}};
    for (const Kind& k : kinds)
        if (type == k.name)
            image->channels = k.channels;
    // ParseImage starts with 0 channels, so a missing TUPLTYPE ends up here just like an unknown
    // one.
    if (!image->channels)
        return Fail(error, "PAM TUPLTYPE must be GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA");
    if (depth != image->channels)
        return Fail(error, "PAM DEPTH doesn't match its TUPLTYPE");
    return true;
}

} // namespace

bool ParseImage(const std::vector<BYTE>& bytes, Image* image, std::string* error) {
    *image = Image{};
    if (bytes.size() < 2 || bytes[0] != 'P')
        return Fail(error, "not a PGM, PPM or PAM image");
    Tokens t(bytes);
    t.Skip(2);
    if (bytes[1] == '7') {
        if (!t.EndHeader() || !ParsePam(t, image, error))
            return false;
    } else if (bytes[1] == '5' || bytes[1] == '6') {
        image->channels = bytes[1] == '5' ? 1 : 3;
        if (!t.Number(&image->width) || !t.Number(&image->height) || !t.Number(&image->maxval) ||
            !t.EndHeader())
            return Fail(error, "bad image header");
    } else {
        return Fail(error, "only binary PGM (P5), PPM (P6) and PAM (P7) images are read");
    }
    // A side of 0 is allowed and gives an image without samples.
    if (image->width < 0 || image->height < 0 || image->width > kMaxSide ||
        image->height > kMaxSide)
        return Fail(error, "bad image size");
    if (image->maxval < 1 || image->maxval > 255)
        return Fail(error, "only 8-bit samples (maxval 1..255) are read");
    // The side limit keeps this product below 2^32: 32767 x 32767 x 4 is 4294705156, so it fits
    // even a 32-bit size_t.
    const size_t count = size_t(image->width) * size_t(image->height) * size_t(image->channels);
    // The cursor never passes the end of the bytes, so the subtraction can't wrap. Bytes after the
    // last sample are ignored.
    if (bytes.size() - t.Pos() < count)
        return Fail(error, "the image ends before its last pixel");
    image->samples.assign(bytes.begin() + ptrdiff_t(t.Pos()),
                          bytes.begin() + ptrdiff_t(t.Pos() + count));
    // Scaling to 0..255 relies on this: a sample above maxval would give more than 255 and be cut
    // by the cast to BYTE.
    for (BYTE s : image->samples)
        if (s > image->maxval)
            return Fail(error, "a sample above maxval");
    return true;
}

bool ReadBytes(const std::string& path, std::vector<BYTE>* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, path + ": can't open");
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file doesn't set bad, so an empty file succeeds with no bytes.
    if (in.bad())
        return Fail(error, path + ": can't read");
    return true;
}

bool ReadImage(const std::string& path, Image* image, std::string* error) {
    std::vector<BYTE> bytes;
    std::string why;
    if (!ReadBytes(path, &bytes, error))
        return false;
    if (!ParseImage(bytes, image, &why))
        return Fail(error, path + ": " + why);
    return true;
}

// Writes the samples as they are and checks nothing. A grey image of 2 x 1 with maxval 255 becomes
// an 11-byte header and 2 samples. Channel counts other than 1, 2 and 3 are labelled RGB_ALPHA.
std::vector<BYTE> FormatImage(const Image& image) {
    std::string header;
    const std::string size = std::to_string(image.width) + " " + std::to_string(image.height);
    const std::string maxval = std::to_string(image.maxval);
    if (image.channels == 1 || image.channels == 3) {
        header = (image.channels == 1 ? "P5\n" : "P6\n") + size + "\n" + maxval + "\n";
    } else {
        header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                 std::to_string(image.height) + "\nDEPTH " + std::to_string(image.channels) +
                 "\nMAXVAL " + maxval + "\nTUPLTYPE " +
                 (image.channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
    }
    std::vector<BYTE> out(header.begin(), header.end());
    out.insert(out.end(), image.samples.begin(), image.samples.end());
    return out;
}

} // namespace spritec
