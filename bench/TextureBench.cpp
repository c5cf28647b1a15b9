// Adding textures to a level in one update, beside the raw I/O it cannot avoid: reading the BMP
// files' bytes and writing the SWP's bytes (flushed to disk, as the update flushes it).
//
//   BM_AddTextures    500 mipmapped 8-bit 256 x 256 textures and 100 24-bit 128 x 128 ones
//   BM_RawTextureIo   the same BMP bytes read and the same number of SWP bytes written
//   BM_AddSmallTextures / BM_RawSmallIo   5,000 8-bit 16 x 16 textures, to show that the
//                     first-fit search does not grow with the square of the pages
//
// Set PONDREL_KEEP_TEXTURE_LEVEL=DIR to keep the big level in DIR (for `pondrel-cli pages`).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LevelGenerator.h"
#include "Ratios.h"
#include "faces/scripted/ScriptedUserInterface.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureEncoding.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

// Low byte first, as BMP stores numbers; the casts drop everything above bit 15, so 0x1234 becomes
// 34 12.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A deterministic bitmap: 8-bit with a 256-colour palette, or 24-bit.
std::vector<std::uint8_t> bitmap(std::uint32_t size, std::uint16_t bits, std::uint32_t seed)
{
    // BMP rows are padded to a multiple of four bytes. Five 24-bit pixels take 15 bytes, and (15 +
    // 3) / 4 * 4 gives 16; the sizes used in this benchmark already come out even, such as 128 * 3
    // = 384.
    const std::uint32_t stride = (size * bits / 8 + 3) / 4 * 4;
    const std::uint32_t paletteBytes = bits == 8 ? 1024 : 0;
    std::vector<std::uint8_t> b = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. An 8-bit 256 x 256 bitmap comes
    // to 54 + 1024 + 65,536 = 66,614 bytes, with its pixels starting at 1078.
    put32(b, 54 + paletteBytes + stride * size);
    put32(b, 0);
    put32(b, 54 + paletteBytes);
    put32(b, 40);
    put32(b, size);
    put32(b, size);
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, stride * size);
    put32(b, 0);
    put32(b, 0);
    put32(b, bits == 8 ? 256 : 0);
    put32(b, 0);
    // Each entry is a grey shifted by the seed, so palettes differ between textures. The mask
    // keeps the entry's fourth byte, which BMP reserves, at zero.
    for (std::uint32_t i = 0; i < paletteBytes / 4; ++i)
        put32(b, (i * 0x010101u + seed * 0x0F0E0Du) & 0xFFFFFF);
    // Unsigned arithmetic wraps, so a seed gives the same pixels on every run. The bytes are taken
    // from bit 16 upwards because the low bits of such a generator repeat after short periods.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint32_t i = 0; i < stride * size; ++i) {
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<std::uint8_t>(x >> 16));
    }
    return b;
}

// The two depths stay apart because addAll gives mipmaps to the paletted list alone. bmpBytes
// counts whole files, headers and palettes included.
struct TextureSet {
    std::vector<fs::path> paletted;
    std::vector<fs::path> rgb;
    std::uint64_t bmpBytes = 0;
};

TextureSet writeTextures(const fs::path& dir, std::size_t paletted, std::uint32_t palettedSize, std::size_t rgb)
{
    TextureSet set;
    // One index runs through both kinds and serves as file name and seed, so names cannot collide:
    // the big level gets t0 to t499 paletted and t500 to t599 in 24 bits.
    for (std::size_t i = 0; i < paletted + rgb; ++i) {
        const bool isRgb = i >= paletted;
        const auto bytes = bitmap(isRgb ? 128 : palettedSize, isRgb ? 24 : 8, static_cast<std::uint32_t>(i));
        const fs::path path = dir / ("t" + std::to_string(i) + ".bmp");
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // anything reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        (isRgb ? set.rgb : set.paletted).push_back(path);
        set.bmpBytes += bytes.size();
    }
    return set;
}

// One whole update over an empty level; the SWP's final length.
std::uint64_t addAll(const fs::path& dir, const TextureSet& set, bool mipmapped)
{
    const fs::path pid = dir / "bench-130.pid", swp = dir / "bench-130.swp";
    // Emptying the SWP and rewriting the PID without entries gives each call the same starting
    // point, which lets the benchmarks repeat it in one directory and start again at identifier 1.
    std::ofstream(swp, std::ios::binary | std::ios::trunc).flush();
    TextureDatabase empty;
    if (!empty.writePid(pid))
        std::abort();
    TextureDatabase db;
    ScriptedUserInterface ui;
    // The additions have to stand between BeginPidUpdate and EndPidUpdate. A failure of either
    // aborts, since the time of a broken update would mean nothing.
    if (!db.BeginPidUpdate(pid, swp))
        std::abort();
    // The counter carries on into the second loop, so identifiers stay unique: 1 to 500 and then
    // 501 to 600 in the big level.
    std::uint32_t id = 1;
    for (const fs::path& t : set.paletted)
        addTexture(db, ui, t, id++, {}, mipmapped, false);
    for (const fs::path& t : set.rgb)
        addTexture(db, ui, t, id++, {}, false, false);
    if (!db.EndPidUpdate({}))
        std::abort();
    return fs::file_size(swp);
}

void rawIo(const TextureSet& set, std::uint64_t swpBytes, const fs::path& out)
{
    // One buffer serves both halves: what gets written is whatever the last read left in it, as
    // only the number of bytes matters here.
    std::vector<char> buffer(1 << 20);
    std::uint64_t read = 0;
    for (const auto* list : {&set.paletted, &set.rgb}) {
        for (const fs::path& p : *list) {
            std::FILE* f = std::fopen(p.c_str(), "rb");
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
                read += n;
            std::fclose(f);
        }
    }
    benchmark::DoNotOptimize(read);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    for (std::uint64_t left = swpBytes; left > 0;) {
        // The last piece may be shorter: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        std::fwrite(buffer.data(), 1, n, f);
        left -= n;
    }
    // The order matters: fsync covers only what the kernel already has, so stdio's own buffer must
    // be handed over first.
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
}

// Building the fixture writes the bitmaps and runs one update outside the timed loops, which is
// how the raw benchmark learns how many SWP bytes to write.
struct Fixture {
    Fixture(std::size_t paletted, std::uint32_t size, std::size_t rgb, bool mipmapped)
        : set(writeTextures(dir.path(), paletted, size, rgb)), swpBytes(addAll(dir.path(), set, mipmapped))
    {
    }
    // Members are initialised in the order declared here, not in that of the constructor's list:
    // the directory must precede the set written into it, and the set must precede the update that
    // reads it.
    TemporaryDirectory dir;
    TextureSet set;
    std::uint64_t swpBytes = 0;
};

// Built on first use and then shared by the update benchmark and its raw counterpart, so both work
// on the same files. A run filtered to the small benchmarks never builds it.
Fixture& bigLevel()
{
    static Fixture f(500, 256, 100, true);
    return f;
}

Fixture& smallLevel()
{
    static Fixture f(5000, 16, 0, false);
    return f;
}

void BM_AddTextures(benchmark::State& state)
{
    Fixture& f = bigLevel();
    for (auto _ : state)
        addAll(f.dir.path(), f.set, true);
    // The raw benchmark uses the same sum of bytes read and written, so the two throughputs can be
    // compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.set.bmpBytes + f.swpBytes)));
    // Copied after the timed loop, so keeping the level costs the figure nothing. The files are
    // those of the last iteration, since each one rewrites them.
    if (const char* keep = std::getenv("PONDREL_KEEP_TEXTURE_LEVEL")) {
        fs::create_directories(keep);
        for (const char* name : {"bench-130.pid", "bench-130.swp"})
            fs::copy_file(f.dir.path() / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    }
}

void BM_RawTextureIo(benchmark::State& state)
{
    Fixture& f = bigLevel();
    for (auto _ : state)
        rawIo(f.set, f.swpBytes, f.dir.path() / "raw.swp");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.set.bmpBytes + f.swpBytes)));
}

void BM_AddSmallTextures(benchmark::State& state)
{
    Fixture& f = smallLevel();
    for (auto _ : state)
        addAll(f.dir.path(), f.set, false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.set.bmpBytes + f.swpBytes)));
}

void BM_RawSmallIo(benchmark::State& state)
{
    Fixture& f = smallLevel();
    for (auto _ : state)
        rawIo(f.set, f.swpBytes, f.dir.path() / "raw.swp");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.set.bmpBytes + f.swpBytes)));
}

// Wall-clock time is used because waiting for the disk in a flush takes no processor time and
// would otherwise go uncounted.
BENCHMARK(BM_AddTextures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawTextureIo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AddSmallTextures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawSmallIo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace pondrel

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The reporter passed to the run collects the times, so the ratios can only be printed once
    // the run is over. The benchmark names given to printRatio must follow any renaming of the
    // functions.
    pondrel::RunTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    times.printRatio("add_textures", "BM_AddTextures", "BM_RawTextureIo", "raw_texture_io");
    times.printRatio("add_small_textures", "BM_AddSmallTextures", "BM_RawSmallIo", "raw_texture_io");
    return 0;
}
