#pragma once
// A JSON text written as it goes, without a document in memory: the model files Pondrel writes
// hold tens of thousands of nodes and accessors, and building them as a tree first would cost more
// than reading the level. The caller opens and closes objects and arrays; commas and the quoting
// of strings are the writer's.
//
// Strings are UTF-8 as JSON wants them: names from level files are byte strings, so a name that
// is not valid UTF-8 is read as Windows-1252, the game's code page (values/JsonText.h). Numbers
// that are not finite have no JSON form and are written as 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pondrel {

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    void key(std::string_view name);

    void string(std::string_view bytes);
    // The shortest decimal that reads back as the same float.
    void number(float value);
    void integer(std::int64_t value);
    void boolean(bool value);
    // A value already written as JSON (an object of extras).
    void raw(std::string_view json);

    // key() then the value, for the common members.
    void member(std::string_view name, std::string_view text) { key(name); string(text); }
    void member(std::string_view name, const char* text) { key(name); string(text); }
    void member(std::string_view name, float value) { key(name); number(value); }
    void member(std::string_view name, std::int64_t value) { key(name); integer(value); }
    void member(std::string_view name, std::uint32_t value) { key(name); integer(value); }
    void member(std::string_view name, int value) { key(name); integer(value); }
    void member(std::string_view name, std::size_t value) { key(name); integer(static_cast<std::int64_t>(value)); }
    void member(std::string_view name, bool value) { key(name); boolean(value); }

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    void beforeValue();
    void quoted(std::string_view bytes);

    std::string text_;
    // For each open object or array: whether a member or element has been written in it.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

}  // namespace pondrel
