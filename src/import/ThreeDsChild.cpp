#include "import/ThreeDsChild.h"

#include <algorithm>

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
    limits.maxOutputBytes = std::min(limits.maxOutputBytes, 16 * fileBytes + (std::size_t{1} << 20));
    return limits;
}

std::string describe3dsReaderEnd(const ChildResult& result, const ChildLimits& limits)
{
    return describeChildEnd(result, limits, "lib3ds could not read it");
}

}  // namespace pondrel
