#pragma once
// The letter case of value names. Value names are compared byte for byte everywhere, but model
// makers type them in any case ("diffuse", "DIFFUSE"); before imported meshes reach the level,
// each value name that matches a known value name without regard to case takes the known
// spelling. Built once at start-up from the known-values list.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "values/KnownValues.h"
#include "values/Value.h"

namespace pondrel {

class ValueNameIndex {
public:
    ValueNameIndex() = default;
    // For each known name in ascending order: the first spelling of a lower-cased name wins, and
    // only that spelling can add a pattern (a name holding "%").
    explicit ValueNameIndex(const KnownValues& knownValues);

    // Gives `value` and, for a group, every value below it the known spelling of its name. A
    // name that is a known name in another letter case takes the known name. Otherwise the first
    // pattern the lower-cased name scans with (its one number conversion reads a number; the
    // rest of the pattern is matched literally, and what follows the number is not looked at)
    // copies its letters over the name up to the pattern's "%", so the name keeps its digits.
    // Null does nothing.
    void normalizeValueNames(Value* value) const;

    const std::map<std::string, std::string, std::less<>>& exactNames() const { return exactNames_; }
    const std::vector<std::pair<std::string, std::string>>& patterns() const { return patterns_; }

private:
    void normalizeName(Value& value) const;

    std::map<std::string, std::string, std::less<>> exactNames_;  // lower-cased name -> known name
    std::vector<std::pair<std::string, std::string>> patterns_;   // (lower-cased, known) names with "%"
};

}  // namespace pondrel
