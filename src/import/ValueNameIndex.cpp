#include "import/ValueNameIndex.h"

#include <algorithm>

#include "platform/FileSystem.h"

namespace pondrel {

ValueNameIndex::ValueNameIndex(const KnownValues& knownValues)
{
    for (const std::string& known : knownValues) {
        std::string key = toLowerAscii(known);
        if (exactNames_.contains(key))
            continue;
        if (known.find('%') != std::string::npos)
            patterns_.emplace_back(key, known);
        exactNames_.emplace(std::move(key), known);
    }
}

void ValueNameIndex::normalizeValueNames(Value* value) const
{
    if (value == nullptr)
        return;
    // Walked with an explicit stack: a table nests only as deep as its reader allowed, but the
    // walk need not rely on that.
    std::vector<Value*> pending{value};
    while (!pending.empty()) {
        Value* current = pending.back();
        pending.pop_back();
        normalizeName(*current);
        if (current->kind == ValueType::Group)
            for (auto& child : current->children)
                pending.push_back(child.get());
    }
}

void ValueNameIndex::normalizeName(Value& value) const
{
    const std::string key = toLowerAscii(value.name);
    if (const auto exact = exactNames_.find(key); exact != exactNames_.end()) {
        if (exact->second != value.name)
            value.name = exact->second;
        return;
    }
    for (const auto& [lowered, known] : patterns_) {
        // The name is data, never a format: a "%" in it is matched like any other byte.
        if (!scansWithNumber(key, lowered))
            continue;
        const std::size_t percent = known.find('%');
        const std::size_t count = std::min({percent, known.size(), value.name.size()});
        std::copy_n(known.begin(), count, value.name.begin());
        return;
    }
}

}  // namespace pondrel
