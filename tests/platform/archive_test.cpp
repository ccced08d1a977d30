/*
 * Pins down the byte format of the archive stream and the cause it reports when a stream is short,
 * malformed or used in the wrong direction. Bytes are mostly stored into a memory file, compared
 * with literal ones, then loaded back through a second archive. Small buffers and shifting
 * prefixes push values across buffer edges, since the bytes must not depend on the buffer size or
 * on whether a record is copied or built in place. A storing archive has to be closed before its
 * file is looked at, or the buffered tail is not there yet.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

// Runs the callback on a storing archive and returns what reached the file. Close comes before
// Data because bytes still in the buffer are not part of the file until then.
std::vector<BYTE> Stored(const std::function<void(CArchive&)>& store, UINT bufferSize = 4096) {
    CMemFile file;
    CArchive ar(&file, CArchive::store, bufferSize);
    store(ar);
    ar.Close();
    return file.Data();
}

// Turns the outcome of a load into a cause that can be compared, with none when nothing is thrown.
// Only CArchiveException is caught, so an allocation failure, for one, would escape and fail the
// test.
int LoadFailure(const std::vector<BYTE>& bytes, const std::function<void(CArchive&)>& load) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        load(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

} // namespace

TEST(ArchiveStream, PrimitivesAreLittleEndianAndComeBack) {
    const std::vector<BYTE> bytes = Stored([](CArchive& ar) {
        ar << BYTE{0xAB} << WORD{0x1234} << LONG{-2} << DWORD{0xCAFEBABE} << short{-3}
           << ULONGLONG{0x0102030405060708ull} << 1.5 << 0.25f << true;
    });
    // The 34 bytes are 1 + 2 + 4 + 4 + 2 + 8 + 8 + 4 + 1 in the order stored, with no alignment
    // gaps. The double 1.5 is 0x3FF8000000000000 and the float 0.25 is 0x3E800000, low byte first,
    // and the bool takes a single byte.
    const std::vector<BYTE> expected = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xBE, 0xBA,
                                        0xFE, 0xCA, 0xFD, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04,
                                        0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xF8, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x01};
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    BYTE b;
    WORD w;
    LONG l;
    DWORD d;
    short s;
    ULONGLONG q;
    double x;
    float f;
    bool t;
    ar >> b >> w >> l >> d >> s >> q >> x >> f >> t;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(d, 0xCAFEBABEu);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(q, 0x0102030405060708ull);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(f, 0.25f);
    EXPECT_TRUE(t);
}

TEST(ArchiveStream, StringLengthTakesOneThreeOrSevenBytes) {
    // Lengths up to 254 take one byte. 0xFF announces a WORD, which serves up to 0xFFFD; 0xFFFE
    // there is the wide string marker, so that length already needs the long form: 0xFF, the WORD
    // 0xFFFF, then a DWORD. For 70000, or 0x11170, the DWORD is 70 11 01 00.
    const struct {
        size_t length;
        std::vector<BYTE> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // The letters repeat every 26 bytes, which is no multiple of the 16-byte load buffer, so a
        // buffer-load that is repeated, lost or swapped changes the text.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const std::vector<BYTE> bytes = Stored([&](CArchive& ar) { ar << text; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin()));

        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load, 16);
        // Starting from a non-empty string shows that loading replaces the content, even with an
        // empty string.
        std::string back = "old";
        ar >> back;
        EXPECT_EQ(back, text);
    }
}

TEST(ArchiveStream, CountTakesTwoOrSixBytes) {
    // A count fits a WORD up to 0xFFFE. 0xFFFF is the sign that a DWORD follows, so the count
    // 0xFFFF itself must take the six-byte form.
    const struct {
        DWORD count;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        CMemFile file(c.bytes);
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST(ArchiveStream, StringListsComeBack) {
    const std::vector<std::string> names = {"Name", "", "Price; Weight"};
    const std::vector<BYTE> bytes = Stored([&](CArchive& ar) { StoreStrings(ar, names); });
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // The old entry must be gone after the load: the list is replaced, not added to.
    std::vector<std::string> back = {"stale"};
    LoadStrings(ar, back);
    EXPECT_EQ(back, names);
}

TEST(ArchiveStream, ShortOrMalformedStreamsFail) {
    // Each entry is a stream and the one cause its load must end in. A null load marks the case
    // that needs an archive of the other direction, which the loop builds itself.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        std::function<void(CArchive&)> load;
        int cause;
    } cases[] = {
        {"dword cut",
         {1, 2, 3},
         [](CArchive& ar) {
             DWORD d;
             ar >> d;
         },
         CArchiveException::endOfFile},
        {"string body cut",
         {5, 'a', 'b'},
         [](CArchive& ar) {
             std::string s;
             ar >> s;
         },
         CArchiveException::endOfFile},
        {"string length cut",
         {0xFF, 0x10},
         [](CArchive& ar) {
             // 0xFF calls for a two-byte length, but only one byte is left.
             std::string s;
             ar >> s;
         },
         CArchiveException::endOfFile},
        {"huge length, no data",
         {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'},
         [](CArchive& ar) {
             // The length reads as 0xFFFFFFF0 with a single byte behind it. The load must end as a
             // plain end of file, so the claimed length cannot simply be allocated up front and
             // trusted.
             std::string s;
             ar >> s;
         },
         CArchiveException::endOfFile},
        {"wide string marker",
         {0xFF, 0xFE, 0xFF, 0x01, 'a'},
         [](CArchive& ar) {
             // After 0xFF the WORD is 0xFFFE, which is not taken as a length of 65534 but refused,
             // hence badIndex and not endOfFile.
             std::string s;
             ar >> s;
         },
         CArchiveException::badIndex},
        {"long count cut",
         {0xFF, 0xFF, 0x01, 0x00},
         [](CArchive& ar) { ar.ReadCount(); },
         CArchiveException::endOfFile},
        {"list shorter than its count",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00},
         [](CArchive& ar) {
             // The count is 0x7FFFFFFF and just one empty string follows, so the failure has to
             // come from reading the second string, not from making room for two billion.
             std::vector<std::string> v;
             LoadStrings(ar, v);
         },
         CArchiveException::endOfFile},
        {"load from a storing archive", {}, nullptr, CArchiveException::writeOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.load) {
            CMemFile file;
            CArchive ar(&file, CArchive::store);
            BYTE b;
            try {
                ar >> b;
                ADD_FAILURE() << "no exception";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, c.cause);
            }
            continue;
        }
        EXPECT_EQ(LoadFailure(c.bytes, c.load), c.cause);
    }
}

TEST(ArchiveStream, StoringIntoALoadingArchiveFails) {
    CMemFile file;
    CArchive ar(&file, CArchive::load);
    try {
        ar << BYTE{1};
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

TEST(ArchiveStream, BufferedThroughADiskFileAcrossManyBuffers) {
    testing_support::TempDir dir;
    const std::string name = dir / "stream.bin";
    {
        CFile file(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 16);
        // 2500 values of 4 bytes make 10000 bytes, which is 625 fills of the 16-byte buffer.
        for (DWORD i = 0; i < 2500; ++i)
            ar << i;
        ar.Close();
    }
    EXPECT_EQ(testing_support::ReadAll(name).size(), 10000u);
    {
        // Without Close the buffered tail is dropped.
        CFile file(name.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 16);
        // Five values make 20 bytes: the first 16 leave with the full buffer, and the last 4 are
        // still in it when the archive is destroyed.
        for (DWORD i = 0; i < 5; ++i)
            ar << i;
    }
    EXPECT_EQ(testing_support::ReadAll(name).size(), 16u);

    CFile file(name.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 16);
    DWORD v;
    ar >> v >> v >> v;
    EXPECT_EQ(v, 2u);
    // The 16-byte file has 4 bytes left after three values. Read reports that shorter count, where
    // the typed operators throw at the end of the file.
    BYTE rest[8];
    EXPECT_EQ(ar.Read(rest, sizeof rest), 4u);
}

TEST(ArchiveStream, RecordsReadInPlaceAtEveryBufferOffsetAreTheBytesWritten) {
    // The step of 7 gives different values at all positions of a 40-byte record, and the seeds
    // tell the records apart, so a record taken from the wrong offset does not compare equal.
    const auto pattern = [](BYTE* bytes, std::size_t n, BYTE seed) {
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<BYTE>(seed + 7 * i);
    };
    for (UINT bufferSize : {16u, 64u}) {
        // The prefix moves the start of the records through each position in the buffer and a
        // little past its end, so they meet the edge at every possible split.
        for (UINT prefix = 0; prefix <= bufferSize + 2; ++prefix) {
            SCOPED_TRACE(testing::Message() << "buffer " << bufferSize << ", prefix " << prefix);
            // One byte more than the prefix, so that the data is never null.
            const std::vector<BYTE> head(prefix + 1, 0x5A);
            const std::string text = "abcde";
            // A record that fits the buffer and one larger than the small one.
            const std::vector<BYTE> plain = Stored(
                [&](CArchive& ar) {
                    ar.Write(head.data(), prefix);
                    BYTE a[12];
                    BYTE b[40];
                    pattern(a, sizeof a, 1);
                    pattern(b, sizeof b, 2);
                    ar.Write(a, sizeof a);
                    ar.Write(b, sizeof b);
                    ar << text << BYTE{0xEE};
                },
                bufferSize);

            // Read back in place, and cut anywhere inside the records: the end of the file.
            const auto load = [&](const std::vector<BYTE>& bytes) {
                CMemFile file(bytes);
                CArchive ar(&file, CArchive::load, bufferSize);
                std::vector<BYTE> skipped(prefix + 1);
                ar.ReadExact(skipped.data(), prefix);
                BYTE want[40];
                // Room for the larger record. The checks look only at the pointer ReadInPlace
                // returns, since the record may lie elsewhere than in this array.
                BYTE spare[40];
                pattern(want, 12, 1);
                EXPECT_EQ(std::memcmp(ar.ReadInPlace(12, spare), want, 12), 0);
                pattern(want, 40, 2);
                EXPECT_EQ(std::memcmp(ar.ReadInPlace(40, spare), want, 40), 0);
                std::string s;
                BYTE tail = 0;
                ar >> s >> tail;
                EXPECT_EQ(s, text);
                EXPECT_EQ(tail, 0xEE);
            };
            ASSERT_NO_THROW(load(plain));
            // The two records take 12 + 40 = 52 bytes after the prefix, so each of these cuts
            // takes at least the last byte of the second one. A cut at prefix + 12 still yields
            // the first record whole and must fail on the second.
            for (std::size_t cut = prefix; cut < prefix + 52; ++cut) {
                try {
                    load({plain.begin(), plain.begin() + static_cast<long>(cut)});
                    ADD_FAILURE() << "cut at " << cut << " loads";
                } catch (const CArchiveException& e) {
                    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << "cut at " << cut;
                }
            }
        }
    }
}

TEST(ArchiveStream, RecordsWrittenInPlaceAtEveryBufferOffsetAreThePlainBytes) {
    const auto pattern = [](BYTE* bytes, std::size_t n, BYTE seed) {
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<BYTE>(seed + 7 * i);
    };
    struct Case {
        UINT buffer;
        UINT growTo; // 0: never grows
    };
    // A small buffer that must grow for the larger record, one that never grows (flushed
    // early when a record would not fit), and one that grows on the way.
    for (const Case c : {Case{16, 64}, Case{64, 0}, Case{64, 256}}) {
        for (UINT prefix = 0; prefix <= c.buffer + 2; ++prefix) {
            SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " growing to " << c.growTo
                                            << ", prefix " << prefix);
            const std::vector<BYTE> head(prefix + 1, 0x5A);
            // Stores the same content both ways, so the output of the Write path can serve as the
            // expected bytes for the in-place path.
            const auto store = [&](CArchive& ar, bool inPlace) {
                ar.Write(head.data(), prefix);
                for (const auto& [n, seed] : {std::pair<UINT, BYTE>{12, 1}, {40, 2}, {3, 3}}) {
                    if (inPlace) {
                        // The archive only hands out the space; the caller must fill all n bytes
                        // before using the archive again.
                        pattern(ar.WriteInPlace(n), n, seed);
                    } else {
                        BYTE record[40];
                        pattern(record, n, seed);
                        ar.Write(record, n);
                    }
                }
                ar << std::string("abcde") << BYTE{0xEE};
            };
            // With the default 4096-byte buffer nothing here comes near an edge: the longest
            // stream is 66 + 55 + 6 + 1 = 128 bytes.
            const std::vector<BYTE> plain = Stored([&](CArchive& ar) { store(ar, false); });
            CMemFile file;
            CArchive ar(&file, CArchive::store, c.buffer);
            // Set before anything is stored: with a 16-byte buffer the 40-byte record can only be
            // taken once the buffer may grow.
            ar.SetStoreBufferLimit(c.growTo);
            store(ar, true);
            ar.Close();
            EXPECT_EQ(file.Data(), plain);
        }
    }
    // No more than the buffer can take, and only when storing.
    CMemFile file;
    CArchive small(&file, CArchive::store, 16);
    small.SetStoreBufferLimit(64);
    try {
        // The limit of 64 decides, not the starting size of 16: one byte more is refused with
        // generic.
        small.WriteInPlace(65);
        ADD_FAILURE() << "a record larger than the buffer was taken";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::generic);
    }
    CMemFile in(std::vector<BYTE>(8, 0));
    CArchive loading(&in, CArchive::load);
    try {
        loading.WriteInPlace(4);
        ADD_FAILURE() << "a loading archive took a record";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

namespace {

// A memory file that notes the size of every write it takes.
class CountingFile : public CMemFile {
public:
    // Works because the archive writes through its CFile pointer, so this override sees each piece
    // before the memory file takes it.
    void Write(const void* buffer, UINT count) override {
        writes.push_back(count);
        CMemFile::Write(buffer, count);
    }
    std::vector<UINT> writes;
};

} // namespace

TEST(ArchiveStream, ABufferThatGrowsOnceWritesTheSameBytesInItsLargerPieces) {
    // Values, records, strings and blocks larger than either buffer, in a random order.
    std::uint32_t seed = 12345;
    // A fixed seed makes each run draw the same steps. The low 8 bits are dropped because they
    // repeat after few draws in a generator that wraps at 32 bits.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<BYTE> blob(300);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<BYTE>(i * 13);
    // The steps are drawn once, before any archive exists, so that each call of store replays the
    // same sequence; drawing inside store would give each archive other data.
    std::vector<int> steps(400);
    for (int& s : steps)
        s = static_cast<int>(next() % 5);
    const auto store = [&](CArchive& ar) {
        DWORD n = 0;
        for (int s : steps) {
            ++n;
            switch (s) {
            case 0:
                ar << n;
                break;
            case 1:
                ar << static_cast<BYTE>(n);
                break;
            case 2: {
                BYTE record[24];
                std::memset(record, static_cast<int>(n), sizeof record);
                ar.Write(record, sizeof record);
                break;
            }
            case 3:
                ar << std::string(n % 40, 'x');
                break;
            default:
                // Block sizes follow n: step 299 would write 299 bytes, step 300 none, and step
                // 301 one.
                ar.Write(blob.data(), static_cast<UINT>(n % blob.size()));
                break;
            }
        }
    };
    struct Case {
        UINT buffer;
        UINT growTo;
    };
    const std::vector<BYTE> plain = Stored(store, 16);
    // The last pair sets a limit below the starting size, where the buffer is expected to keep its
    // 64 bytes.
    for (const Case c : {Case{16, 64}, Case{16, 1000}, Case{64, 64}, Case{64, 16}}) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " growing to " << c.growTo);
        CountingFile file;
        CArchive ar(&file, CArchive::store, c.buffer);
        ar.SetStoreBufferLimit(c.growTo);
        store(ar);
        ar.Close();
        EXPECT_EQ(file.Data(), plain);
        // The buffer's pieces are of its grown size (the last one of what is left); a block
        // as large goes past it.
        const UINT piece = std::max(c.buffer, c.growTo);
        // Without at least a few writes the loop below would have nothing to check.
        ASSERT_GT(file.writes.size(), 2u);
        // The last write is left out as it may be short. For 16 growing to 64, not even the first
        // write may be 16 bytes, so the buffer has to grow before it is ever flushed.
        for (std::size_t i = 0; i + 1 < file.writes.size(); ++i)
            EXPECT_GE(file.writes[i], piece) << "write " << i;
    }
}
