// u16list: writes a text list of numbers (0..65535, separated by blanks, commas or line
// breaks; "#" starts a comment) as little-endian 16-bit words.
//   u16list <numbers.txt> <out.bin>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: u16list <numbers.txt> <out.bin>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "u16list: %s: can't read\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> out;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // With no '#' in the line, find gives npos and substr keeps all of it.
        line = line.substr(0, line.find('#'));
        // Carriage returns become blanks too, so a file with CRLF line ends reads the same and the
        // test after strtol has a single separator to accept.
        for (char& c : line)
            if (c == ',' || c == '\r' || c == '\t')
                c = ' ';
        size_t at = 0;
        while (at < line.size()) {
            if (line[at] == ' ') {
                ++at;
                continue;
            }
            char* end = nullptr;
            const long v = std::strtol(line.c_str() + at, &end, 10);
            // end still at the start means no digits. "12x" stops at the x and fails the last
            // test. A number too big for a long comes back as LONG_MAX or LONG_MIN, which the
            // range test turns down.
            if (end == line.c_str() + at || v < 0 || v > 65535 || (*end && *end != ' ')) {
                std::fprintf(stderr, "u16list: %s:%d: not a number from 0 to 65535\n", argv[1],
                             lineNo);
                return 1;
            }
            // Low byte first: 258 goes out as the bytes 2 and 1.
            out.push_back(static_cast<unsigned char>(v & 0xFF));
            out.push_back(static_cast<unsigned char>(v >> 8));
            at = static_cast<size_t>(end - line.c_str());
        }
    }
    // Nothing is written until the whole list has parsed. The rename comes after the block below,
    // whose end closes the stream.
    const std::string temp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out.data()),
                static_cast<std::streamsize>(out.size()));
        if (!f) {
            std::fprintf(stderr, "u16list: %s: can't write\n", argv[2]);
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "u16list: %s: can't write\n", argv[2]);
        return 1;
    }
    return 0;
}
