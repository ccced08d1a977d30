/*
 * Pins down which checksum lists ParseManifest accepts and what it hands back. One test feeds it
 * well-formed lists and checks the entries; the other feeds it one malformed list at a time and
 * checks the reported line number.
 */
#include "patcher/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string A(64, 'a');
// Mixed case on purpose: the parsed digest must come back all lowercase.
const std::string B = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";

} // namespace

TEST(ChecksumList, ReadsWhatSha256sumWrites) {
    std::vector<CManifestEntry> entries;
    // Must still be -1 at the end, since success leaves the line number alone.
    int bad = -1;
    const std::string text = A + "  tarvel\n\n" + B + " *Patch 1.03.txt\r\n" + A + "  -odd name \n";
    ASSERT_TRUE(ParseManifest(text, &entries, &bad));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "tarvel");
    EXPECT_EQ(entries[0].digest, A);
    EXPECT_EQ(entries[1].name, "Patch 1.03.txt");
    EXPECT_EQ(entries[1].digest,
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entries[2].name, "-odd name "); // everything after the marker
    EXPECT_EQ(bad, -1);
    // The vector still holds three entries here, so this also shows that a parse replaces old
    // contents.
    EXPECT_TRUE(ParseManifest("", &entries, &bad));
    EXPECT_TRUE(entries.empty());
}

TEST(ChecksumList, RefusesAnyLineOfAnotherForm) {
    const struct Case {
        std::string text;
        // Counted from 1, blank lines included: "junk" follows a, an empty line and b, giving 4.
        int line;
    } cases[] = {
        {A.substr(1) + "  tarvel\n", 1},             // 63 digits
        {A + "a  tarvel\n", 1},                      // 65 digits
        {"g" + A.substr(1) + "  tarvel\n", 1},       // not hexadecimal
        {A + " tarvel\n", 1},                        // one blank only
        {A + "\ttarvel\n", 1},                       // a tab
        {A + "  \n", 1},                             // no name
        {A + "  tarvel\n" + A + " *tarvel\n", 2},    // listed twice
        {A + "  a\n\n" + A + "  b\njunk", 4},        // the last line counts too
        {std::string("\\") + A + "  we\\nird\n", 1}, // sha256sum's escaped names
    };
    for (const Case& c : cases) {
        std::vector<CManifestEntry> entries;
        int bad = 0;
        EXPECT_FALSE(ParseManifest(c.text, &entries, &bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
        // Holds even where good lines came before the bad one.
        EXPECT_TRUE(entries.empty());
    }
}
