/*
 * Checks the value tables of meshes against a scene and a texture index, and formats the messages
 * for it. checkValueReferences walks a table with its nested groups and looks up the instance
 * names in string values. checkClassValues looks only at a table's direct children: it counts
 * classes in the context, applies the rules of the table's class and reports unknown names.
 * SceneNames and TextureRecords are lookups built once from their source, so they must be rebuilt
 * when it changes. The caller sets the context's printer, names and counters before it runs the
 * checks.
 */
#include "verify/ValueChecks.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "level/SceneFile.h"
#include "platform/MessageLog.h"
#include "textures/TextureDatabase.h"
#include "textures/TextureId.h"

namespace pondrel {

// Formats as printf does and hands over the whole text in one call, so a printer sees a complete
// message each time. An empty printer makes this a no-op. The arguments must fit the format, as
// with printf; strings are passed as char pointers.
void printLine(const PrintOperation& print, const char* format, ...)
{
    if (!print)
        return;
    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures and uses up args, so the second pass needs a copy taken
    // before it.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a terminating zero. Room is made for it here, and it is cut off
        // again afterwards so that the string holds just the message.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    // A format that fails or yields nothing still reaches the printer, as an empty text.
    print(text);
}

namespace {

// A zero-terminated copy for "%s", which prints up to the first zero byte like every name.
std::string str(std::string_view text) { return std::string(text); }

// ---- the rules ----

constexpr std::int32_t kNoLimit = 9999999;

// Each rule gives the lowest and highest count in that order, so 1, 1 means exactly once, 0, 1
// means optional and 0 with kNoLimit means any number.
constexpr ValueRule kFile{"File", "File", false, 1, 1, ValueRuleKind::StringOnly};
constexpr ValueRule kAnim{"Anim%02d", "Anim%d", true, 0, kNoLimit, ValueRuleKind::AnimatedTexture};
constexpr ValueRule kDetail{"Detail%d", "Detail%d", true, 0, kNoLimit, ValueRuleKind::MeshReference};
constexpr ValueRule kBody{"Body", "Body", false, 1, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kDetailShadow{"DetailShadow", "DetailShadow", false, 0, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kHead{"Head", "Head", false, 1, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kMesh{"Mesh", "Mesh", false, 0, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kPhysics{"Physics", "Physics", false, 0, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kTail{"Tail", "Tail", false, 1, 1, ValueRuleKind::MeshReference};
// Exactly 13 matching values are required; 12 or 14 give the same "exactly" error.
constexpr ValueRule kAction{"A%02d", "A%d", true, 13, 13, ValueRuleKind::MeshReference};
constexpr ValueRule kFoot{"Foot", "Foot", false, 1, 1, ValueRuleKind::MeshReference};
constexpr ValueRule kHand{"Hand", "Hand", false, 1, 1, ValueRuleKind::MeshReference};

constexpr std::array<const ValueRule*, 1> kTerrainPlacementRules{&kFile};
// Both rules have a minimum of zero, so a CInstance with neither value is accepted. The rules only
// check the values that are there.
constexpr std::array<const ValueRule*, 2> kInstanceRules{&kAnim, &kDetail};
constexpr std::array<const ValueRule*, 6> kAnimalRules{&kBody, &kDetailShadow, &kHead, &kMesh, &kPhysics, &kTail};
constexpr std::array<const ValueRule*, 5> kPlayerRules{&kAction, &kAnim, &kBody, &kFoot, &kHand};

bool ruleCounts(const ValueRule& rule, const std::string& name)
{
    // A pattern rule can match many names, such as Anim0 and Anim1, and its count is their total.
    // Any other rule needs the exact name.
    return rule.isPattern ? scansWithNumber(name, rule.matchName) : name == rule.matchName;
}

// ---- instance references ----

// The names under which a string "Player" means the player, not an instance of that name.
bool refersToThePlayer(const Value& value)
{
    static constexpr std::array<std::string_view, 5> kNames{"Target", "ObjectName", "A00", "StayNearTarget", "Emitter"};
    // Both the text and the value name must match exactly. Target = "Player" is skipped, while the
    // same text under a name not listed here can still be looked up as an instance.
    if (value.text != "Player")
        return false;
    for (std::string_view name : kNames) {
        if (value.name == name)
            return true;
    }
    return false;
}

// A00, A01, ... are the action slots of a script: they name instances only in a table of a
// class, and not in particle systems, AI commands or tables whose ActionType is 1.
bool isActionSlotWithoutInstances(const Value& table, const Value& value)
{
    // True means that the value is to be skipped. False covers two cases: a name that is no action
    // slot at all, and a slot whose text is to be looked up.
    if (!scansWithNumber(value.name, "A%d"))
        return false;
    const std::string className = getClassName(&table);
    // A03 in a table without a class is skipped. In a table of class CGun it is looked up, unless
    // ActionType is 1.
    if (className.empty() || className == "CParticles" || className == "AI Command")
        return true;
    return isIntValue(&table, "ActionType", 1);
}

// Values whose texts are animation, class, file, sound or type names, never instances.
bool namesSomethingElse(const Value& value)
{
    static constexpr std::array<std::string_view, 10> kPrefixes{
        "Anim", "Class", "EmptyClipSample", "File", "LevelName", "OverlayText", "RingSample", "Sample",
        "SoundMaterial", "Type"};
    // Matches by prefix, so "File" also covers a value named FileName and "Anim" covers Anim01.
    for (std::string_view prefix : kPrefixes) {
        if (std::string_view(value.name).starts_with(prefix))
            return true;
    }
    return false;
}

// The bytes that separate instance names in the value's text ("" when the whole text is one
// name), or none when the value names no instances: an Element is a sound material rather than
// instances when its SoundMaterial flag is set.
std::optional<std::string_view> separatorsOf(const Value& table, const Value& value)
{
    // The optional tells two results apart: no value means do not look anything up, while an empty
    // view means look up the whole text as one name.
    if (value.name == "Element1")
        return isBoolValue(&table, "SoundMaterial1", true) ? std::nullopt : std::optional<std::string_view>("+");
    if (value.name == "Element2")
        return isBoolValue(&table, "SoundMaterial2", true) ? std::nullopt : std::optional<std::string_view>("+");
    if (value.name == "FireExpression")
        return "@!&| ";
    if (value.name == "TriggerActivate")
        return "+";
    return "";
}

// Calls `use` with each name of the text: the longest runs of bytes that are not separators.
template <typename Use>
void forEachName(std::string_view text, std::string_view separators, Use use)
{
    // For "!Door1 & Door2" with the separators "@!&| " the calls are Door1 and Door2. Neighbouring
    // separators produce no empty names, and an empty text makes no call.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = separators.empty() ? at : text.find_first_not_of(separators, at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = separators.empty() ? text.size() : text.find_first_of(separators, start);
        // Each found name has at least one byte, so at moves forward on every pass and the loop
        // ends.
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        use(text.substr(start, stop - start));
        at = stop;
    }
}

void checkReferencesOfString(const SceneNames& scene, const Value& table, const Value& value,
                             const std::string& path, const PrintOperation& print)
{
    // These exemptions come first because a text that is no instance name would otherwise be
    // reported as missing.
    if (refersToThePlayer(value) || isActionSlotWithoutInstances(table, value) || namesSomethingElse(value))
        return;
    const std::optional<std::string_view> separators = separatorsOf(table, value);
    if (!separators)
        return;
    // The message quotes the whole text, not just the name that was not found, and is printed for
    // each missing name.
    forEachName(value.text, *separators, [&](std::string_view name) {
        if (!scene.hasInstance(name)) {
            printLine(print, "WARNING: Missing instance \"%s\", used in \"%s\", value %s\n", value.text.c_str(),
                      path.c_str(), value.name.c_str());
        }
    });
}

// ---- class values ----

void checkTerrainObjectHeight(const ValueCheckContext& context, const Value& table)
{
    // Only an int counts. A float named Height leads to the warning as well.
    if (!hasValue(&table, "Height", ValueType::Int)) {
        printLine(context.print,
                  "WARNING: CTerrainObj \"%s\" must contain a \"int Height\" value or it may not be rendered.\n",
                  table.name.c_str());
    }
}

void reportUnknownValues(const ValueCheckContext& context, const Value& table)
{
    for (const auto& child : table.children) {
        // Groups are passed over whatever their name, and their contents are not examined here.
        if (child->kind == ValueType::Group || context.knownValues.isKnown(child->name))
            continue;
        printLine(context.print, "WARNING: Unknown value '%s' found in \"%s\".\n", child->name.c_str(),
                  table.name.c_str());
    }
}

void reportRuleCount(const ValueCheckContext& context, const Value& table, std::string_view className,
                     const ValueRule& rule, std::int64_t count)
{
    // className is a view and need not end in a zero byte, which "%s" requires.
    const std::string cls = str(className);
    const char* name = rule.displayName;
    const char* tableName = table.name.c_str();
    // An exact count has its own wording for too few and too many alike. Below a minimum is an
    // ERROR and above a maximum is a WARNING: two DetailShadow values against 0 to 1 give the "at
    // most once" warning.
    if (rule.minCount == rule.maxCount) {
        if (count == rule.minCount)
            return;
        if (rule.minCount == 1)
            printLine(context.print, "ERROR: Value '%s' must occur at exactly once in %s \"%s\".\n", name, cls.c_str(),
                      tableName);
        else
            printLine(context.print, "ERROR: Value '%s' must occur at exactly %d times in %s \"%s\".\n", name,
                      rule.minCount, cls.c_str(), tableName);
    } else if (count < rule.minCount) {
        if (rule.minCount == 1)
            printLine(context.print, "ERROR: Value '%s' must occur at least once in %s \"%s\".\n", name, cls.c_str(),
                      tableName);
        else
            printLine(context.print, "ERROR: Value '%s' must occur at least %d times in %s \"%s\".\n", name,
                      rule.minCount, cls.c_str(), tableName);
    } else if (count > rule.maxCount) {
        if (rule.maxCount == 1)
            printLine(context.print, "WARNING: Value '%s' can occur at most once in %s \"%s\".\n", name, cls.c_str(),
                      tableName);
        else
            printLine(context.print, "WARNING: Value '%s' can occur at most %d times in %s \"%s\".\n", name,
                      rule.maxCount, cls.c_str(), tableName);
    }
}

// An animated texture is stored in the level's own texture folder and needs its mipmaps.
void checkAnimatedTexture(const ValueCheckContext& context, const Value& table, const Value& value,
                          const std::string& className)
{
    // The lookup exists only when the PID was read. Without it the texture can be neither
    // confirmed nor called missing, hence a NOTE.
    if (!context.textures) {
        printLine(context.print, "NOTE: No PID, couldn't check if texture \"%s\" exists, used in %s \"%s\", value %s\n",
                  value.text.c_str(), className.c_str(), table.name.c_str(), value.name.c_str());
        return;
    }
    // In a level named Pond the text "wave.bmp" becomes "Map\Pond\wave.bmp". The id is computed
    // from this full path, so a wrong level name would make every lookup fail.
    const std::string path = "Map\\" + context.levelName + "\\" + value.text;
    // The payload of the first Diffuse is taken as a float whatever its kind.
    const Value* diffuse = findValue(&table, "Diffuse");
    const float factor = diffuse != nullptr ? diffuse->floatValue() : 1.0f;
    // An animated texture is looked up with an empty bump map name. The id must be formed as in
    // the PID, from the same factor and path.
    switch (context.textures->find(textureIdOf(factor, path, ""))) {
    case TextureRecords::Found::None:
        printLine(context.print, "ERROR: PID is missing texture \"%s\", used in %s \"%s\", value %s\n", path.c_str(),
                  className.c_str(), table.name.c_str(), value.name.c_str());
        break;
    case TextureRecords::Found::WithoutMipmaps:
        printLine(context.print,
                  "ERROR: Animated texture \"%s\" does not have mipmaps, used in %s \"%s\", value %s\n",
                  path.c_str(), className.c_str(), table.name.c_str(), value.name.c_str());
        break;
    case TextureRecords::Found::WithMipmaps: break;
    }
}

}  // namespace

// The returned printer keeps a reference to the log, which must therefore outlive it and any copy
// of it.
PrintOperation printTo(MessageLog& log)
{
    return [&log](const std::string& text) { log.logText(text); };
}

// ---- SceneNames, TextureRecords ----

SceneNames::SceneNames(const SceneFile& scene)
{
    // Names that occur more than once become one entry; this lookup answers only whether a name
    // exists, not how often.
    instances_.reserve(scene.instances.size());
    for (const auto& instance : scene.instances)
        instances_.insert(instance->name);
    meshes_.reserve(scene.meshes.size());
    for (const auto& mesh : scene.meshes)
        meshes_.insert(mesh->name);
}

bool SceneNames::hasInstance(std::string_view name) const { return instances_.find(name) != instances_.end(); }

bool SceneNames::hasMesh(std::string_view name) const { return meshes_.find(name) != meshes_.end(); }

TextureRecords::TextureRecords(const TextureDatabase& database)
{
    for (const TextureEntry& entry : database.entries) {
        // 16-bit entries count as having mipmaps regardless of mipWord, 8-bit ones only when
        // mipWord is not zero, and any other depth does not count.
        const bool mipmapped = entry.bitsPerPixel == 16 || (entry.bitsPerPixel == 8 && entry.mipWord != 0);
        // A new id starts as false. Where several entries share an id, one with mipmaps is enough
        // for the whole id.
        hasMipmaps_[entry.textureId] |= mipmapped;
    }
}

TextureRecords::Found TextureRecords::find(std::uint32_t textureId) const
{
    // Uses find because operator[] would add an entry for an unknown id, which would then pass for
    // a record without mipmaps.
    const auto it = hasMipmaps_.find(textureId);
    if (it == hasMipmaps_.end())
        return Found::None;
    return it->second ? Found::WithMipmaps : Found::WithoutMipmaps;
}

std::span<const ValueRule* const> classRules(std::string_view className)
{
    // The spans refer to constant arrays that live as long as the program, so callers may keep
    // them. A class not listed gets an empty span and hence no rule checks. A new class needs its
    // array above and a branch here.
    if (className == "TerrainPlacement")
        return kTerrainPlacementRules;
    if (className == "CInstance")
        return kInstanceRules;
    if (className == "CAnimal")
        return kAnimalRules;
    if (className == "Player")
        return kPlayerRules;
    return {};
}

// ---- the checks ----

void prepareValueChecks(ValueCheckContext& context, const KnownValues& knownValues)
{
    context.knownValues = KnownValueNames(knownValues);
}

void checkValueReferences(const SceneNames& scene, const Value* table, const std::string& prefix,
                          const PrintOperation& print)
{
    // Also ends the walk quietly for a mesh without values, since null is accepted.
    if (table == nullptr || table->kind != ValueType::Group)
        return;
    // The path grows with each level: group Sub in table Main is reported as "Main.Sub". Callers
    // start with an empty prefix.
    const std::string path = prefix.empty() ? table->name : prefix + "." + table->name;
    for (const auto& child : table->children) {
        // Nesting is bounded: readers refuse value trees deeper than kMaxValueDepth.
        if (child->kind == ValueType::Group)
            checkValueReferences(scene, child.get(), path, print);
        else if (child->kind == ValueType::String)
            checkReferencesOfString(scene, *table, *child, path, print);
    }
}

void checkClassValues(ValueCheckContext& context, const Value* table)
{
    if (table == nullptr || table->kind != ValueType::Group)
        return;
    // A table without a Class value skips the counts and rules but still has its value names
    // checked below.
    if (const Value* classValue = findValue(table, "Class")) {
        // A Class that is not a string is treated as an empty name, which matches no branch and
        // has no rules.
        const std::string className = classValue->kind == ValueType::String ? classValue->text : std::string();
        // The counts build up in the context across calls and are read by the caller once all
        // tables are done, so calling this twice for one table would count its class twice.
        if (className == "CSky")
            ++context.skyCount;
        else if (className == "TerrainPlacement")
            ++context.terrainPlacementCount;
        else if (className == "Player")
            ++context.playerCount;
        else if (className == "CTerrainObj")
            checkTerrainObjectHeight(context, *table);
        for (const ValueRule* rule : classRules(className))
            checkValueRule(context, *table, className, *rule);
    }
    // An empty list of known names turns this check off; otherwise each value would be reported as
    // unknown.
    if (!context.knownValues.empty())
        reportUnknownValues(context, *table);
}

void checkValueRule(const ValueCheckContext& context, const Value& table, std::string_view className,
                    const ValueRule& rule)
{
    std::int64_t count = 0;
    for (const auto& child : table.children) {
        if (ruleCounts(rule, child->name)) {
            // Counted before its kind and text are examined. A Body that is an int therefore gives
            // the type error but not the error for a missing Body.
            ++count;
            checkRuleValue(context, table, *child, className, rule);
        }
    }
    reportRuleCount(context, table, className, rule, count);
}

void checkRuleValue(const ValueCheckContext& context, const Value& table, const Value& value,
                    std::string_view className, const ValueRule& rule)
{
    const std::string cls = str(className);
    // All rules ask for a string. Returning here keeps the text of another kind of value from
    // being looked up.
    if (value.kind != ValueType::String) {
        printLine(context.print, "ERROR: Unexpected type for value '%s' in %s \"%s\"\n", value.name.c_str(),
                  cls.c_str(), table.name.c_str());
        return;
    }
    switch (rule.kind) {
    case ValueRuleKind::MeshReference:
        // Mesh names are compared with the whole text; separators as in instance references do not
        // apply.
        if (!context.scene.hasMesh(value.text)) {
            printLine(context.print, "ERROR: Missing mesh \"%s\", used in %s \"%s\", value %s\n", value.text.c_str(),
                      cls.c_str(), table.name.c_str(), value.name.c_str());
        }
        break;
    // The kind check above is all that this rule asks for; whether the named file exists is not
    // examined.
    case ValueRuleKind::StringOnly: break;
    case ValueRuleKind::AnimatedTexture: checkAnimatedTexture(context, table, value, cls); break;
    }
}

}  // namespace pondrel
