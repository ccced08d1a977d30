// SHA-256, for checking the patch files against the sums the patch carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    CSha256();
    void Update(const void* data, std::size_t size);
    // The digest of everything given so far; the object starts over afterwards.
    Digest Final();

    // Lower-case hexadecimal, 64 characters.
    static std::string Hex(const Digest& digest);
    static std::string HexOf(std::string_view bytes);

private:
    void Reset();
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer;
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0; // bytes
};

// The digest of a file's contents as lower-case hexadecimal; false when it can't be read.
bool Sha256OfFile(const std::string& path, std::string* hex);
