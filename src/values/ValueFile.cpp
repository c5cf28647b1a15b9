#include "values/ValueFile.h"

#include <algorithm>
#include <iterator>

#include "platform/MessageLog.h"
#include "values/TextFile.h"
#include "values/ValueText.h"

namespace pondrel {
namespace {

// The excerpt of a rejected file: how far back the start of the line is looked for, how many
// lines are shown and how long each may be (line break included), as a 1024-byte line buffer
// holds them.
constexpr int kMaxStepsBack = 99;
constexpr int kExcerptLines = 3;
constexpr std::size_t kMaxExcerptLine = 1023;

// Where the excerpt starts: the start of the line holding `position` (the byte after the last one
// read), but at most 99 bytes back.
std::size_t excerptStart(std::string_view text, std::size_t position)
{
    std::size_t at = position;
    for (int steps = 0;; ++steps) {
        if (at < text.size() && text[at] == '\n')
            return at + 1;
        if (at == 0 || steps == kMaxStepsBack)
            return at;
        --at;
    }
}

// The next line of the excerpt, as a C line reader gives it: up to 1023 bytes, line break
// included, and shown up to its first zero byte.
std::string_view excerptLine(std::string_view text, std::size_t& at)
{
    const std::string_view rest = text.substr(at, kMaxExcerptLine);
    const std::size_t lineBreak = rest.find('\n');
    std::string_view line = lineBreak == std::string_view::npos ? rest : rest.substr(0, lineBreak + 1);
    at += line.size();
    if (const std::size_t zero = line.find('\0'); zero != std::string_view::npos)
        line = line.substr(0, zero);
    return line;
}

void logExcerpt(std::string_view text, std::size_t position, MessageLog& log)
{
    std::size_t at = excerptStart(text, position);
    log.logMessage("      The problem is in or near the following lines:\n");
    for (int i = 0; i < kExcerptLines && at < text.size(); ++i) {
        const std::string line(excerptLine(text, at));
        if (i + 1 < kExcerptLines)
            log.logMessage("      %s", line.c_str());
        else
            log.logMessage("      %s\n", line.c_str());
    }
}

bool holdsZeroByte(const Value& top)
{
    std::vector<const Value*> pending{&top};
    while (!pending.empty()) {
        const Value* value = pending.back();
        pending.pop_back();
        if (value->name.find('\0') != std::string::npos || value->text.find('\0') != std::string::npos)
            return true;
        for (const auto& child : value->children)
            pending.push_back(child.get());
    }
    return false;
}

void takeValues(ValueFileTable& table, std::vector<std::unique_ptr<Value>>& values, const std::string& fileName,
                MessageLog& log)
{
    for (auto& value : values) {
        if (table.contains(value->name)) {
            log.problemsReported = true;
            log.logMessage("      ERROR: value %s in file \"%s\" has already been imported from another file.\n",
                           value->name.c_str(), fileName.c_str());
            destroyValue(std::move(value));
            continue;
        }
        if (log.verbose)
            log.logMessage("  Value: %s\n", value->name.c_str());
        std::string name = value->name;
        table.emplace(std::move(name), std::move(value));
    }
}

}  // namespace

bool readValueText(ValueFileTable& table, std::string_view text, const std::string& fileName, MessageLog& log)
{
    // The whole file is read before any value is taken: a file with an error anywhere gives none.
    std::vector<std::unique_ptr<Value>> values;
    TextStream in(text);
    for (;;) {
        in.skipWhiteSpace();
        if (in.atEnd())
            break;
        const std::size_t start = in.position();
        auto value = std::make_unique<Value>();
        if (!parseValue(in, *value)) {
            log.problemsReported = true;
            log.logMessage("      ERROR: \"%s\" is not a valid value file. (skipping)\n", fileName.c_str());
            logExcerpt(text, in.position(), log);
            return false;
        }
        // Names and strings end at a zero byte in a level's files: a value holding one would be
        // saved cut short, and the level would not read again.
        if (holdsZeroByte(*value)) {
            log.problemsReported = true;
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
            log.logMessage("      ERROR: value %s in file \"%s\" (line %d) holds a zero byte. (skipping)\n",
                           value->name.c_str(), fileName.c_str(), static_cast<int>(line));
            destroyValue(std::move(value));
            continue;
        }
        values.push_back(std::move(value));
    }
    takeValues(table, values, fileName, log);
    return true;
}

bool readValueFile(ValueFileTable& table, std::istream& in, const std::string& fileName, MessageLog& log)
{
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    foldLineEnds(text);
    return readValueText(table, text, fileName, log);
}

bool loadValueFile(ValueFileTable& table, const std::filesystem::path& path, MessageLog& log)
{
    const std::optional<std::string> text = readTextFile(path);
    if (!text) {
        log.problemsReported = true;
        log.logMessage("      NOTE: Value file \"%s\" not found.\n", path.c_str());
        return false;
    }
    log.logMessage("File: \"%s\"\n", path.c_str());
    readValueText(table, *text, path.string(), log);
    return true;
}

void bindValueTables(ValueFileTable& table, std::span<const MeshValueSlot> meshes, BindStyle style, MessageLog& log,
                     bool* notesFlag)
{
    bool& flag = style == BindStyle::TextModel && notesFlag != nullptr ? *notesFlag : log.problemsReported;
    for (const MeshValueSlot& mesh : meshes) {
        const auto found = table.find(mesh.name);
        if (found == table.end())
            continue;
        if (*mesh.values == nullptr) {
            *mesh.values = std::move(found->second);
            table.erase(found);
            continue;
        }
        flag = true;
        const std::string name(mesh.name);
        if (style == BindStyle::Model3ds)
            log.logMessage("  NOTE: found multiple copies of values for mesh \"%s\".\n", name.c_str());
        else
            log.logMessage("NOTE: found multiple copies of the values for mesh \"%s\".\n", name.c_str());
    }
    for (auto& [name, value] : table) {
        flag = true;
        if (style == BindStyle::Model3ds)
            log.logMessage("      NOTE: value \"%s\" was not used.\n", name.c_str());
        else
            log.logMessage("NOTE: value \"%s\" was not used.\n", name.c_str());
        destroyValue(std::move(value));
    }
    table.clear();
}

}  // namespace pondrel
