// Fuzzes the value text parser the way a values file is read: skip white space, parse one value,
// and go on until the end of the text or the first value that fails. The same bytes also go to
// the leading-number reader that option fields use. Nothing may crash, leak or hang, whatever
// the bytes.

#include <cstdint>
#include <string_view>

#include "values/Value.h"
#include "values/ValueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    float number = 0;
    (void)pondrel::readLeadingFloat(text, number);

    pondrel::TextStream in(text);
    for (;;) {
        in.skipWhiteSpace();
        if (in.atEnd())
            break;
        const std::size_t before = in.position();
        pondrel::Value value;
        if (!pondrel::parseValue(in, value))
            break;
        // A value that parses has read at least its kind word; one that read nothing would loop.
        if (in.position() == before)
            __builtin_trap();
        // The parser's own depth limit must hold for what it returns.
        if (pondrel::valueDepth(value) > pondrel::kMaxValueDepth)
            __builtin_trap();
    }
    return 0;
}
