/*
 * Sets the resource limits of the child process that reads a model with lib3ds, and carries a hook
 * and path to it: startReader must read the fields in the order writeReaderStart wrote them.
 */
#include "import/ThreeDsChild.h"

#include <algorithm>
#include <cstdint>

namespace pondrel {

ChildLimits threeDsReaderLimits()
{
    ChildLimits limits;
    limits.extraMemoryBytes = std::uint64_t{2} << 30;
    limits.cpuSeconds = 30;
    limits.wallClock = std::chrono::milliseconds{60'000};
    limits.maxOutputBytes = std::size_t{1} << 30;
    return limits;
}

ChildLimits limitsFor3dsFile(ChildLimits limits, std::size_t fileBytes)
{
    // Only ever lowers the cap: under a 1 GiB limit a 1 MiB file gets 17 MiB, while a 64 MiB file
    // works out at 1025 MiB and stays at 1 GiB.
    limits.maxOutputBytes = std::min(limits.maxOutputBytes, 16 * fileBytes + (std::size_t{1} << 20));
    return limits;
}

std::string describe3dsReaderEnd(const ChildResult& result, const ChildLimits& limits)
{
    return describeChildEnd(result, limits, "lib3ds could not read it");
}

void writeReaderStart(ByteWriter& out, ReaderHook hook, const std::string& path)
{
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(hook);
    out.u32(static_cast<std::uint32_t>(address));
    out.u32(static_cast<std::uint32_t>(address >> 32));
    out.cstring(path);
}

std::optional<std::string> startReader(ByteReader& in)
{
    std::uint64_t address = in.u32();
    address |= std::uint64_t{in.u32()} << 32;
    std::string path = in.cstring();
    // One test covers all three reads, and it must come before the hook call so that a cut-off
    // address is not called.
    if (in.overrun())
        return std::nullopt;
    if (const auto hook = reinterpret_cast<ReaderHook>(static_cast<std::uintptr_t>(address)); hook != nullptr)
        hook(path);
    return path;
}

}  // namespace pondrel
