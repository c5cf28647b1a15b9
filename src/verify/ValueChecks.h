#pragma once
// The checks of a level's value tables that level verification runs on the table of every mesh
// that an instance uses: instance references in string values, the rules of the classes that
// the game requires values of, the height of terrain objects, and value names that the
// known-values list does not hold. The checks only report, one printed line per problem; they
// never change a table and never set the problems-reported flag.
//
// One verification:
//   prepareValueChecks(context, knownValues);
//   context.scene = SceneNames(scene); context.print = printTo(log);
//   for each table: checkValueReferences(context.scene, table, "", context.print);
//   counters to 0, context.textures / levelName from the level's PID when it could be read;
//   for each table: checkClassValues(context, table);
//   then the caller reports skyCount, terrainPlacementCount and playerCount.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "values/KnownValues.h"
#include "values/Value.h"

namespace pondrel {

class MessageLog;
class SceneFile;
class TextureDatabase;

// Takes one formatted message; the checks' messages each end in a line break.
using PrintOperation = std::function<void(const std::string&)>;

// Prints through the message log, to its file and the current messages window.
PrintOperation printTo(MessageLog& log);

// printf into a string of whatever length the text needs, handed to `print` (nothing when it is
// empty); the print operation decides what it keeps (the message log cuts at its own limit).
void printLine(const PrintOperation& print, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The names of a scene's instances and meshes, so that each reference costs one lookup rather
// than a walk through the lists. Names compare byte for byte. The index refers to the scene's own
// name strings rather than copying them (a large level has a hundred thousand), so the scene must
// outlive it and keep its names unchanged while it is used.
class SceneNames {
public:
    SceneNames() = default;
    explicit SceneNames(const SceneFile& scene);
    bool hasInstance(std::string_view name) const;
    bool hasMesh(std::string_view name) const;

private:
    std::unordered_set<std::string_view> instances_, meshes_;
};

// What the texture records of a PID say about each texture identifier.
class TextureRecords {
public:
    enum class Found { None, WithoutMipmaps, WithMipmaps };
    TextureRecords() = default;
    explicit TextureRecords(const TextureDatabase& database);
    // WithMipmaps when some record of the id is 16 bits per pixel, or 8 with a non-zero mip word.
    Found find(std::uint32_t textureId) const;

private:
    std::unordered_map<std::uint32_t, bool> hasMipmaps_;
};

enum class ValueRuleKind { MeshReference = 1, StringOnly = 4, AnimatedTexture = 8 };

// A value that a class must (or may) hold, with how often and what its text must name. Every
// kind expects a string value.
struct ValueRule {
    const char* displayName;  // as messages print it
    const char* matchName;    // the exact name, or the pattern a name must scan with
    bool isPattern;
    std::int32_t minCount;
    std::int32_t maxCount;
    ValueRuleKind kind;
};

// The rules of a class, in the order they are applied; empty for a class without rules.
std::span<const ValueRule* const> classRules(std::string_view className);

struct ValueCheckContext {
    SceneNames scene;                       // the level's scene
    std::optional<TextureRecords> textures;  // the level's PID, none when it could not be read
    std::string levelName;                  // the level's name, as texture paths use it
    PrintOperation print;
    KnownValueNames knownValues;  // set by prepareValueChecks
    std::int32_t skyCount = 0;
    std::int32_t terrainPlacementCount = 0;
    std::int32_t playerCount = 0;
};

// Picks the patterns out of the known value names for this verification.
void prepareValueChecks(ValueCheckContext& context, const KnownValues& knownValues);

// Every instance that the string values of `table` and its nested groups name must exist in the
// scene. A value that misses one prints
//   WARNING: Missing instance "<whole text>", used in "<path>", value <name>
// once for each missing name. The path is the table's name after `prefix` and a dot (the bare
// name when `prefix` is empty), so nested groups read Root.Sub.Deep.
void checkValueReferences(const SceneNames& scene, const Value* table, const std::string& prefix,
                          const PrintOperation& print);

// Counts the table's class in the context's counters, applies the rules of its class, checks
// the Height of a terrain object and, when the known-values list is not empty, reports every
// direct non-group child whose name is not known.
void checkClassValues(ValueCheckContext& context, const Value* table);

// Counts the children of `table` that `rule` covers, checks each at once with checkRuleValue,
// then reports a count outside the rule's limits. `className` is the table's class as printed.
void checkValueRule(const ValueCheckContext& context, const Value& table, std::string_view className,
                    const ValueRule& rule);

// One value that a rule counted: it must be a string, and name an existing mesh or an existing
// texture with mipmaps when the rule says so.
void checkRuleValue(const ValueCheckContext& context, const Value& table, const Value& value,
                    std::string_view className, const ValueRule& rule);

}  // namespace pondrel
