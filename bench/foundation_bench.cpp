// File system speed: an archive entry reads as fast as a loose file, and a lookup among many
// entries costs less than asking the disk about one file.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch.h"
#include "foundation/files/filesystem.h"
#include "tools/mkres/reswriter.h"

namespace {

constexpr size_t kEntryBytes = 1 << 20;
constexpr int kEntries = 2000;

// Members are destroyed after the destructor's body, so the file system over the folder is
// replaced and freed before scratch goes. dir is built from scratch and has to follow it.
struct Fixture {
    bench::ScratchFolder scratch{"tarvel-foundation-bench"};
    std::string dir = scratch.Path().string();
    std::unique_ptr<CFileSystem> saved;

    Fixture() {
        std::vector<BYTE> big(kEntryBytes, 0x5A);
        {
            std::ofstream loose(dir + "/loose.bin", std::ios::binary);
            loose.write(reinterpret_cast<const char*>(big.data()), kEntryBytes);
        }
        CResWriter w;
        std::string error;
        w.AddFile("big.bin", big, &error);
        // Twenty folders of a hundred entries each: i = 47 becomes set7\f47.dat.
        for (int i = 0; i < kEntries; ++i)
            w.AddFile("set" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".dat", {1, 2},
                      &error);
        w.WriteFile(dir + "/main.res", &error);
        // The archive is written out before it is mounted. The former file system is kept in saved
        // for the destructor to put back.
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.c_str()));
        MountArchive("main.res");
    }
    ~Fixture() { ReplaceFileSystem(std::move(saved)); }
};

// The fixture is built on the first call, so each benchmark calls this before its loop to keep the
// set-up out of the time.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Reads until a read returns nothing, 1 MiB through the callers' 64 KiB buffer. The total catches
// an incomplete read, which would otherwise pass for a fast one.
void ReadAll(CFile& f, std::vector<char>& buf, benchmark::State& state) {
    size_t total = 0;
    while (const UINT n = f.Read(buf.data(), static_cast<UINT>(buf.size())))
        total += n;
    if (total != kEntryBytes)
        state.SkipWithError("short read");
}

void BM_ArchiveEntryRead(benchmark::State& state) {
    Shared();
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        CResFile f("main\\big.bin", CFile::modeRead);
        ReadAll(f, buf, state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryBytes);
}
BENCHMARK(BM_ArchiveEntryRead);

// Reference: the same bytes as a loose file through the platform file class.
void BM_LooseFileRead(benchmark::State& state) {
    const std::string path = Shared().dir + "/loose.bin";
    std::vector<char> buf(64 * 1024);
    for (auto _ : state) {
        CFile f(path.c_str(), CFile::modeRead);
        ReadAll(f, buf, state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryBytes);
}
BENCHMARK(BM_LooseFileRead);

void BM_ArchiveLookup(benchmark::State& state) {
    Shared();
    int i = 0;
    for (auto _ : state) {
        // The case differs from the name as added, MAIN\Set7\F47.dat against set7\f47.dat, so a
        // match depends on the lookup ignoring case. Building the string is timed too.
        const std::string name =
            "MAIN\\Set" + std::to_string(i % 20) + "\\F" + std::to_string(i) + ".dat";
        benchmark::DoNotOptimize(TheFileSystem().OpenEntry(name.c_str()));
        // 7 and 2000 share no factor, so every entry is asked for once before one repeats: after
        // 1995 comes 2, not 0.
        i = (i + 7) % kEntries;
    }
}
BENCHMARK(BM_ArchiveLookup);

// Reference: one stat of a file on disk.
void BM_DiskStat(benchmark::State& state) {
    const std::string path = Shared().dir + "/loose.bin";
    struct stat st;
    for (auto _ : state)
        benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_DiskStat);

} // namespace

BENCHMARK_MAIN();
