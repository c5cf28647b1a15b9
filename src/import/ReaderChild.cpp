/*
 * Passes the model's path to a reading child as one cstring, so writer and reader must change
 * together.
 */
#include "import/ReaderChild.h"

namespace pondrel {

void writeReaderStart(ByteWriter& out, const std::string& path) { out.cstring(path); }

std::optional<std::string> startReader(ByteReader& in)
{
    std::string path = in.cstring();
    if (in.overrun())
        return std::nullopt;
    return path;
}

}  // namespace pondrel
