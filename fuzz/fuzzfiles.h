// For targets whose readers open game files by name: a scratch folder as the file system's
// first search path with the sample game's archives behind it, game files put on disk in place
// of their archive entries, the input cut into parts, and a fatal exit that returns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzfiles {

// Thrown by the fatal exit of the game's readers while a target runs.
struct Fatal {
    std::string text;
};

// The sample game folder the build made.
const char* GameDir();
// The repository's folder, for seeds kept beside the sources.
const char* SourceDir();

// Sets up once: the scratch folder, then the named archives of the sample game folder mounted
// in order. The fatal exit throws Fatal.
void UseGameFiles(std::initializer_list<const char*> archives = {});
// Writes a game file ("\" separated) into the scratch folder; the file system takes it from
// there even when an archive holds the name. False for a name that is not a safe relative one.
bool Put(const std::string& gameName, std::string_view bytes);
const std::string& Scratch();
// The bytes of a game file as the file system gives it (empty when it can't).
std::string Original(const char* gameName);

// The scratch folder as the current folder while it lives, for readers that open disk files
// by a relative name.
class InScratch {
public:
    InScratch();
    ~InScratch();
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

private:
    int m_previous;
};

// The input as `parts` pieces: every piece but the last is preceded by its length (16 bits,
// little-endian, cut to what is left).
std::vector<std::string_view> Split(const uint8_t* data, size_t size, size_t parts);

// Ends the process when a check fails.
void Check(bool ok);

} // namespace fuzzfiles
