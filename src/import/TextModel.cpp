/*
 * Turns a text model into a scene in one forward pass over its text. The reader serves one
 * stripped line at a time, and the first such line decides between the section layout and the
 * block layout. The key and header readers test the current line and step on only when it matched,
 * so a caller can try one after another on the same line. Meshes and joints are indexed on demand,
 * each call going on where the last one stopped. In the block layout the value file is bound last,
 * once the blocks have put their meshes into the scene.
 */
#include "import/TextModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "import/LineScan.h"
#include "import/Primitives.h"
#include "import/TextModelReader.h"
#include "platform/FileBytes.h"
#include "platform/MessageLog.h"
#include "values/TextFile.h"
#include "values/ValueFile.h"

namespace pondrel {
namespace textmodel {
namespace {

// Works on fixed ASCII ranges, so the result does not depend on the locale and other bytes compare
// as they are.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // With equal sizes, a matching prefix is the whole text.
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(prefix[i]))
            return false;
    }
    return true;
}

// ---- bones and skins ----

Bone::Bone(Mesh& mesh) : mesh_(&mesh)
{
    // Of several values with one name the first is kept, and later changes go to it. The mesh must
    // already have its value table here. The stored pointers survive growth of the list, since
    // each value is allocated on its own.
    for (auto& child : mesh.values->children)
        firstByName_.try_emplace(child->name, child.get());
}

Value& Bone::reset(std::string_view name, ValueType kind)
{
    // An existing value is reused where it stands, so its place in the table does not change. A
    // new name enters the index with a null pointer that is filled in at once from the value
    // appended for it.
    auto [place, added] = firstByName_.try_emplace(std::string(name), nullptr);
    if (added) {
        mesh_->values->children.push_back(std::make_unique<Value>(ValueType::None, std::string(name)));
        place->second = mesh_->values->children.back().get();
    }
    // As setIntValue and setFloatValue: the namesake takes the new kind and loses its old payload.
    Value& value = *place->second;
    value.kind = kind;
    value.text.clear();
    value.scalar = 0;
    value.children.clear();
    return value;
}

void Bone::setInt(std::string_view name, std::int32_t number) { reset(name, ValueType::Int).setInt(number); }

void Bone::setFloat(std::string_view name, float number) { reset(name, ValueType::Float).setFloat(number); }

bool SkinJoints::bindVertex(std::int32_t number, std::int32_t vertexIndex)
{
    // The sign is tested before the cast, which would turn a negative number into a huge index. A
    // null bone marks a number inside the range for which no joint exists.
    if (number < 0 || static_cast<std::size_t>(number) >= joints.size() || joints[number].bone == nullptr)
        return false;
    Joint& joint = joints[number];
    char name[16];
    // The value name counts the vertices bound to this joint so far: count 0 gives "A00", 12 gives
    // "A12" and 100 gives "A100". Raising the count afterwards keeps the next vertex from
    // overwriting this one.
    std::snprintf(name, sizeof name, "A%02d", joint.vertexCount);
    joint.vertexCount += 1;
    joint.bone->setInt(name, vertexIndex);
    return true;
}

// ---- the reader ----

TextModelReader::TextModelReader(std::string text, std::filesystem::path path, MessageLog& messageLog)
    : log(messageLog), modelPath(std::move(path)), text_(std::move(text))
{
}

// Moves to the next line that has content, or sets atEnd_ and an empty line. The line is a view
// into text_, so the text must not change while lines are in use.
void TextModelReader::nextLine()
{
    for (;;) {
        if (next_ >= text_.size()) {
            atEnd_ = true;
            current_ = {};
            return;
        }
        const char* start = text_.data() + next_;
        // A line longer than the limit is served in pieces, each counted as a line of its own.
        const std::size_t limit = std::min(text_.size() - next_, kMaxPhysicalLine);
        const void* lineBreak = std::memchr(start, '\n', limit);
        const std::size_t length = lineBreak != nullptr ? static_cast<const char*>(lineBreak) - start + 1 : limit;
        next_ += length;
        if (lineNumber_ < std::numeric_limits<int>::max())
            ++lineNumber_;

        std::string_view line(start, length);
        // A zero byte ends the line's content, but next_ has already moved past the whole line, so
        // the rest of it is skipped.
        if (const void* zero = std::memchr(start, '\0', length); zero != nullptr)
            line = line.substr(0, static_cast<const char*>(zero) - start);
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t\n");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
        // The text is cut where the line's first slash is directly followed by a second one. A
        // line such as "  // note" becomes empty this way and the loop goes on to the next.
        if (const std::size_t slash = line.find('/'); slash != std::string_view::npos && slash + 1 < line.size() &&
                                                      line[slash + 1] == '/')
            line = line.substr(0, slash);
        if (!line.empty()) {
            current_ = line;
            return;
        }
    }
}

bool TextModelReader::readKeyFloats(std::string_view key, int count, float* out)
{
    static constexpr std::string_view kPatterns[3][2] = {
        {" %[^= ] = ( %f )", " %[^= ] = %f"},
        {" %[^= ] = ( %f , %f )", " %[^= ] = %f , %f "},
        {" %[^= ] = ( %f , %f , %f )", " %[^= ] = %f , %f , %f"},
    };
    // Both forms read the same key first, so a line of another key is no match of either.
    std::string_view lineKey;
    // The count is checked first because it picks the pattern row and the number of targets, and
    // there is room for three numbers.
    if (count < 1 || count > 3 || scan(current_, " %[^= ]", lineKey) != 1 || !equalsIgnoringCase(lineKey, key))
        return false;
    // The numbers are scanned into a local array, so a pattern that fails halfway leaves the
    // caller's output untouched.
    float numbers[3] = {};
    const ScanTarget targets[] = {lineKey, numbers[0], numbers[1], numbers[2]};
    for (const std::string_view pattern : kPatterns[count - 1]) {
        // A full match is the key plus the numbers: "pos = ( 1 , 2 , 3 )" with count 3 must yield
        // 4.
        if (scanLine(current_, pattern, std::span(targets, static_cast<std::size_t>(count) + 1)) == count + 1) {
            std::copy_n(numbers, count, out);
            nextLine();
            return true;
        }
    }
    return false;
}

bool TextModelReader::readKeyText(std::string_view key, std::string& out)
{
    std::string_view lineKey, text;
    if (scan(current_, " %[^= ]", lineKey) != 1 || !equalsIgnoringCase(lineKey, key))
        return false;
    // The quoted form has to be tried first. The bare form stops at a blank and would read "two
    // words" as its opening quote and the first word only.
    if (scan(current_, " %[^= ] = \"%[^\"]\"", lineKey, text) != 2 && scan(current_, " %[^= ] = %[^ ]", lineKey, text) != 2)
        return false;
    out.assign(text);
    nextLine();
    return true;
}

bool TextModelReader::readHeader(std::string_view keyword, std::string& name)
{
    std::string_view word, text;
    if (scan(current_, " %s \"%[^\"]\"", word, text) != 2 && scan(current_, " %s %[^ ]", word, text) != 2)
        return false;
    // Compared before the name is stored, so on another keyword both the name and the current line
    // stay as they were for the next attempt.
    if (!equalsIgnoringCase(word, keyword))
        return false;
    name.assign(text);
    nextLine();
    return true;
}

Mesh& TextModelReader::appendMesh(std::unique_ptr<Mesh> mesh)
{
    scene_->meshes.push_back(std::move(mesh));
    // The reference stays valid as more meshes are added, because the list moves only the owning
    // pointers.
    return *scene_->meshes.back();
}

Instance& TextModelReader::appendInstance(std::unique_ptr<Instance> instance)
{
    scene_->instances.push_back(std::move(instance));
    return *scene_->instances.back();
}

Bone& TextModelReader::makeBone(const std::string& name, Vec3 position)
{
    InstanceWithMesh made = makeInstanceWithMesh(name, name, position, Vec3{}, kBoneScale);
    makeBox(*made.mesh, 1.0f, 1.0f, 1.0f);
    made.mesh->geometryKind = 1;
    // The table must be in place before the Bone is built below, since its constructor walks the
    // mesh's values.
    made.mesh->values = std::make_unique<ValueTable>(ValueType::Group, name);
    Mesh& mesh = appendMesh(std::move(made.mesh));
    appendInstance(std::move(made.instance));
    Bone& bone = bones_.emplace_back(mesh);
    bone.setInt("ext_GeometryType", 1);
    return bone;
}

void TextModelReader::indexMeshes()
{
    // Only meshes added since the last call are entered, so a lookup finds a new mesh only after
    // this has run again. A later mesh takes over the name from an earlier namesake.
    for (; meshesIndexed_ < scene_->meshes.size(); ++meshesIndexed_) {
        Mesh* mesh = scene_->meshes[meshesIndexed_].get();
        meshByName_.insert_or_assign(mesh->name, mesh);
    }
}

Mesh* TextModelReader::indexedMesh(std::string_view name) const
{
    const auto found = meshByName_.find(std::string(name));
    return found == meshByName_.end() ? nullptr : found->second;
}

namespace {

// The joint number at the start of `rest` as " %d" reads it, within the bounds a joint number
// has here.
bool jointNumberAt(std::string_view rest, std::int32_t& number)
{
    std::size_t at = 0;
    // The length bound covers the blanks and the sign as well as the digits.
    auto within = [&] { return at < rest.size() && at < kMaxJointNumberText; };
    while (within() && isSpaceByte(rest[at]))
        ++at;
    const bool negative = within() && rest[at] == '-';
    if (within() && (rest[at] == '+' || rest[at] == '-'))
        ++at;
    const std::size_t digits = at;
    std::int32_t value = 0;
    for (; within() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
        value = value * 10 + (rest[at] - '0');
        // Checked after each digit, so a long run of digits stops here before the value can grow
        // much beyond the bound.
        if (value > kMaxJointNumber)
            return false;
    }
    // No digits, or a number that runs on beyond the bound.
    if (at == digits || (at < rest.size() && rest[at] >= '0' && rest[at] <= '9'))
        return false;
    // "-0" counts as 0, while "-1" is refused. Text after the digits does not matter: "07x" gives
    // 7.
    if (negative && value != 0)
        return false;
    number = value;
    return true;
}

}  // namespace

void TextModelReader::indexJoints()
{
    for (; jointsIndexed_ < jointList.size(); ++jointsIndexed_) {
        const std::string_view name = jointList[jointsIndexed_]->mesh().name;
        if (!name.starts_with("$J"))
            continue;
        const std::string_view rest = name.substr(2);
        int skins = 0;
        // Nothing marks where the skin's name ends and the number starts, so each split is tried.
        // "$JArm12" is entered as joint 12 of "Arm" and also as joint 2 of "Arm1". Starting at 1
        // keeps the skin's name from being empty.
        for (std::size_t split = 1; split < rest.size() && skins < kMaxSkinsOfABone; ++split) {
            std::int32_t number = 0;
            if (!jointNumberAt(rest.substr(split), number))
                continue;
            // When two joints claim the same number of a skin, the one later in jointList wins.
            jointsOfSkin_[rest.substr(0, split)].insert_or_assign(number, jointsIndexed_);
            ++skins;
        }
    }
}

SkinJoints TextModelReader::jointsOf(const Mesh& mesh, bool reportMissing)
{
    indexJoints();
    SkinJoints skin;
    if (const auto found = jointsOfSkin_.find(mesh.name); found != jointsOfSkin_.end() && !found->second.empty()) {
        // The numbers are in ascending order, so the last is the highest. Joints 0, 1 and 3 give
        // four entries, with entry 2 left without a bone.
        skin.joints.resize(static_cast<std::size_t>(found->second.rbegin()->first) + 1);
        for (const auto& [number, place] : found->second)
            skin.joints[number].bone = jointList[place];
    }
    if (reportMissing) {
        // Only gaps below the highest number found can be reported; a skin without a single joint
        // gives an empty list and no message.
        for (std::size_t i = 0; i < skin.joints.size(); ++i) {
            if (skin.joints[i].bone != nullptr)
                continue;
            notesFlag = true;
            log.logMessage("ERROR: Missing joint \"$J%s%02d\" in skin \"%s\"\n", mesh.name.c_str(), static_cast<int>(i),
                           mesh.name.c_str());
        }
    }
    return skin;
}

void TextModelReader::bindValues(std::string_view text)
{
    ValueFileTable table;
    readValueText(table, text, modelPath.string(), log);
    // The slots are taken from the scene's meshes as they stand now, so this must run after the
    // meshes that values belong to have been added.
    const std::vector<MeshValueSlot> slots = meshValueSlots(scene_->meshes);
    bindValueTables(table, slots, BindStyle::TextModel, log, &notesFlag);
}

std::unique_ptr<SceneFile> TextModelReader::read()
{
    verbose = log.verbose;
    // Loads the line that the layout test below looks at. Blank and comment lines are passed over,
    // so the test sees the first line with content.
    nextLine();
    if (verbose)
        log.logMessage("File: \"%s\"\n", modelPath.c_str());
    scene_ = std::make_unique<SceneFile>();
    if (current_.find('[') != std::string_view::npos) {
        // A NOTE is a problem the save question counts, as every NOTE, WARNING and ERROR is.
        notesFlag = true;
        log.logMessage("NOTE: Found a '[' in the first line of the file, assuming it is the old file format.\n");
        readSections(*this);
    } else {
        // Blocks come before the value file, whose tables are bound to the meshes they create. A
        // missing value file is only noted, and the scene is still returned.
        readBlocks(*this);
        const std::filesystem::path valuePath = textModelValueFilePath(modelPath);
        if (const std::optional<std::string> values = readTextFile(valuePath)) {
            if (verbose)
                log.logMessage("File: \"%s\"\n", valuePath.c_str());
            bindValues(*values);
        } else {
            // Without a line break: the next message continues this line.
            notesFlag = true;
            log.logMessage("NOTE: Could not find value file \"%s\".", valuePath.c_str());
        }
    }
    // Only ever set here, so problems from an earlier use of the same log are not wiped out.
    if (notesFlag)
        log.problemsReported = true;
    // Hands the scene over and leaves the reader without one, so a reader serves for one model.
    return std::move(scene_);
}

}  // namespace textmodel

std::filesystem::path textModelValueFilePath(const std::filesystem::path& modelPath)
{
    std::string path = modelPath.string();
    const std::size_t nameStart = path.find_last_of('/') + 1;  // 0 when there is no directory
    const std::size_t dot = path.find_last_of('.');
    // A dot inside a directory name does not count: in "a.b/model" the dot is at 1 and the name
    // starts at 4, so the result is "a.b/model.values.txt".
    if (dot != std::string::npos && dot >= nameStart)
        path.resize(dot);
    return path + ".values.txt";
}

std::unique_ptr<SceneFile> readTextModelText(std::string text, const std::filesystem::path& path, MessageLog& log)
{
    // Must come before the reader takes the text, because nextLine splits at line feeds alone.
    foldLineEnds(text);
    textmodel::TextModelReader reader(std::move(text), path, log);
    return reader.read();
}

std::unique_ptr<SceneFile> readTextModel(const std::filesystem::path& path, MessageLog& log)
{
    std::optional<std::string> text = readFileBytes<std::string>(path);
    if (!text)
        return nullptr;
    return readTextModelText(std::move(*text), path, log);
}

}  // namespace pondrel
