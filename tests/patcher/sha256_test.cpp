/*
 * Holds the SHA-256 code to fixed hex digests along three paths: a whole message in one call, the
 * same message fed through Update and ended with Final, and a file read by its path. One table of
 * messages drives the first two, so both must agree on each entry. The file test writes a small
 * file into a temporary folder and also expects false for paths that cannot be read as a file.
 */
#include "patcher/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tempdir.h"

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// Padding adds a 0x80 byte and an 8-byte length, so 55 bytes fill one 64-byte block exactly, 56
// need a second block, and 119 (64 + 55) fill two.
std::vector<Vector> Vectors() {
    return {
        // The published test vectors.
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopq"
         "rlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Lengths around the padding's block boundaries.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    };
}

} // namespace

TEST(Sha256, KnownVectorsWholeAndInPieces) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(CSha256::HexOf(v.message), v.digest);
        // The same bytes fed in uneven pieces, reusing one object after each digest.
        CSha256 sha;
        // Final has to leave the object ready for a new message, because the next piece size
        // starts on it with no reset between; the empty message reaches Final without any Update.
        for (size_t piece : {1u, 63u, 64u, 65u, 7u}) {
            size_t at = 0;
            while (at < v.message.size()) {
                const size_t take = std::min(piece, v.message.size() - at);
                sha.Update(v.message.data() + at, take);
                at += take;
            }
            EXPECT_EQ(CSha256::Hex(sha.Final()), v.digest) << "pieces of " << piece;
        }
    }
}

TEST(Sha256, OfAFile) {
    testing_support::TempDir dir;
    const std::string path = dir.Write("abc.bin", "abc");
    std::string hex;
    ASSERT_TRUE(Sha256OfFile(path, &hex));
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(Sha256OfFile(dir / "missing", &hex));
    EXPECT_FALSE(Sha256OfFile(dir.Path(), &hex)); // a folder
}
