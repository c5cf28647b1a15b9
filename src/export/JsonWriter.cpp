/*
 * Builds JSON by appending to one string, beside a stack that holds a flag for each open object or
 * array. Keys and values first pass through beforeValue, which settles the comma, then add their
 * own text. The caller has to pair begin and end calls and put a key before each value in an
 * object.
 */
#include "export/JsonWriter.h"

#include <charconv>
#include <cmath>

#include "values/JsonText.h"

namespace pondrel {

// A value after a key takes no comma, as the key has dealt with it: in {"a":1,"b":2} the comma
// comes from key b, which finds the flag set by a.
void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back())
            text_ += ',';
        filled_.back() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    text_ += '{';
    filled_.push_back(false);
}

void JsonWriter::endObject()
{
    // The parent's flag was set when this object began, so it needs no change here.
    filled_.pop_back();
    text_ += '}';
}

void JsonWriter::beginArray()
{
    beforeValue();
    text_ += '[';
    filled_.push_back(false);
}

void JsonWriter::endArray()
{
    filled_.pop_back();
    text_ += ']';
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    quoted(name);
    text_ += ':';
    afterKey_ = true;
}

void JsonWriter::string(std::string_view bytes)
{
    beforeValue();
    quoted(bytes);
}

void JsonWriter::quoted(std::string_view bytes)
{
    // Most names are plain UTF-8 already and go in as they are, apart from what JSON escapes.
    std::string converted;
    std::string_view utf8 = bytes;
    if (!isValidUtf8(bytes)) {
        converted = jsonText(bytes);
        utf8 = converted;
    }
    text_ += '"';
    // Start of the bytes not yet copied; plain stretches are appended whole, between escapes.
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        text_.append(utf8.substr(run, i - run));
        run = i + 1;
        switch (byte) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\n': text_ += "\\n"; break;
        case '\r': text_ += "\\r"; break;
        case '\t': text_ += "\\t"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            text_ += "\\u00";
            text_ += hex[byte >> 4];
            text_ += hex[byte & 15];
        }
        }
    }
    text_.append(utf8.substr(run));
    text_ += '"';
}

void JsonWriter::number(float value)
{
    beforeValue();
    // The test for zero also turns -0 into 0.
    if (!std::isfinite(value) || value == 0) {
        text_ += '0';
        return;
    }
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, error == std::errc() ? end : buffer);
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    // The longest value takes 20 characters with its sign.
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, error == std::errc() ? end : buffer);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::raw(std::string_view json)
{
    beforeValue();
    text_ += json;
}

}  // namespace pondrel
