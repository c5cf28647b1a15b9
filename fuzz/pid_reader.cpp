// Fuzzes the PID reader and the start of a texture update on what it read. Any PID may be
// refused; none may crash, leak or hang. When the update starts, one texture level is stored,
// and it must not land on the pixels of any well-formed level already in the index: the packer's
// one promise.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzUserInterface.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureEncoding.h"

namespace {

std::string tempPath(const char* suffix)
{
    return "/tmp/pondrel-fuzz-pid-" + std::to_string(::getpid()) + suffix;
}

// Levels the packer knows how to keep clear of: 8 or 16 bits, pitch 512, rows within a page.
bool wellFormed(const pondrel::TextureEntry& e)
{
    const std::uint64_t rowBytes = std::uint64_t{e.width} * e.bitsPerPixel / 8;
    return (e.bitsPerPixel == 8 || e.bitsPerPixel == 16) && e.pitch == 512 && rowBytes > 0 && rowBytes <= 512 &&
           e.height > 0 && e.height <= 256 && !(e.width == 123 && e.pitch == 123 && e.textureId == 12345);
}

bool overlaps(const pondrel::TextureEntry& a, const pondrel::TextureEntry& b)
{
    const std::uint64_t aRow = std::uint64_t{a.width} * a.bitsPerPixel / 8;
    const std::uint64_t bRow = std::uint64_t{b.width} * b.bitsPerPixel / 8;
    for (std::uint64_t r = 0; r < a.height; ++r) {
        const std::uint64_t start = a.swpOffset + r * 512, end = start + aRow;
        // Rows of b that could meet row r of a.
        for (std::uint64_t s = 0; s < b.height; ++s) {
            const std::uint64_t bs = b.swpOffset + s * 512, be = bs + bRow;
            if (start < be && bs < end)
                return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pondrel::TextureDatabase read;
    if (!read.readPidBytes({data, size}))
        return 0;
    const std::vector<pondrel::TextureEntry> before = read.entries;

    const std::string pid = tempPath(".pid"), swp = tempPath(".swp");
    std::ofstream(pid, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::ofstream(swp, std::ios::binary).flush();
    pondrel::TextureDatabase db;
    pondrel::fuzz::FuzzUserInterface ui;
    if (db.BeginPidUpdate(pid, swp)) {
        const std::vector<std::uint8_t> pixels(32 * 8, 7);
        pondrel::TextureLevel level;
        level.width = 32;
        level.height = 8;
        level.pixels = pixels;
        level.textureId = 0xF0F0F0F0;
        try {
            if (pondrel::placeTextureLevel(db, ui, level)) {
                const pondrel::TextureEntry placed = db.entries.back();
                for (const pondrel::TextureEntry& e : before) {
                    if (wellFormed(e) && overlaps(e, placed)) {
                        std::fprintf(stderr, "a new level at %u overlaps a stored one at %u\n", placed.swpOffset,
                                     e.swpOffset);
                        __builtin_trap();
                    }
                }
            }
            (void)db.EndPidUpdate({});
        } catch (const pondrel::fuzz::ProcessEnded&) {
            // Out of texture space: the program would end here.
        }
    }
    std::remove(pid.c_str());
    std::remove(swp.c_str());
    return 0;
}
