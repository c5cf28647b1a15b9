#pragma once
// The state that both text model versions share while one file is read: the line reader, the
// keyed-line readers, the materials and bones read so far and the scene being built. Internal to
// the text model readers (TextModel.cpp, TextModelBlocks.cpp, TextModelSections.cpp).
//
// Lines. A physical line is read into a 1023-byte buffer, so a line longer than 1022 bytes goes
// on as the next physical line; each counts in the line numbers of the messages. A line is taken
// up to its first zero byte and its line break, without its leading spaces, tabs and line breaks,
// and a comment is cut off where the line's first "/" is followed by a second one; lines that are
// then empty are passed over.

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "level/SceneFile.h"

namespace pondrel {

class MessageLog;

namespace textmodel {

constexpr std::size_t kMaxPhysicalLine = 1022;
// Rotations are written in degrees and kept in radians.
constexpr float kDegreesToRadians = 0.017453292f;
// The scale of the box instance that shows a bone or joint.
constexpr float kBoneScale = 0.013407f;
// A bone is joint k of the skin N when its name is "$J", N and then the number k as " %d" reads
// it (blanks, sign, digits; whatever follows is not looked at). Joint numbers are written with
// two digits ("$JArm07"), so the reader bounds what it takes for one: numbers up to 999 (which
// bounds a skin's joint table and its report of missing joints), written in at most 16 bytes
// with the blanks, sign and zeros before them, and at most 16 skin names per bone (the shortest
// ones). Real names are far inside these bounds; the bounds keep the index of bones by skin name
// linear in the file's size.
constexpr int kMaxJointNumber = 999;
constexpr std::size_t kMaxJointNumberText = 16;
constexpr int kMaxSkinsOfABone = 16;

// A bone (or joint) of the model: its box mesh, whose value table receives the bone's values and
// the vertex bindings of the skins. The names of the table are indexed, so that a bone bound to
// many vertices is not slowed by its growing table.
class Bone {
public:
    explicit Bone(Mesh& mesh);
    Mesh& mesh() const { return *mesh_; }
    // setIntValue and setFloatValue on the bone's table.
    void setInt(std::string_view name, std::int32_t number);
    void setFloat(std::string_view name, float number);

private:
    Value& reset(std::string_view name, ValueType kind);
    Mesh* mesh_;
    std::unordered_map<std::string, Value*> firstByName_;
};

// The joints of one skin: joint k is a bone whose name is "$J", the skin's name and the number k.
// Each keeps the count of the skin's vertices bound to it so far.
class SkinJoints {
public:
    struct Joint {
        Bone* bone = nullptr;
        int vertexCount = 0;
    };
    std::vector<Joint> joints;  // by joint number, up to the highest found

    // Binds vertex `vertexIndex` to joint `number`: the joint's table gets "Ann" (nn its count of
    // bound vertices so far, at least two digits) = vertexIndex. False when there is no such joint.
    bool bindVertex(std::int32_t number, std::int32_t vertexIndex);
};

class TextModelReader {
public:
    TextModelReader(std::string text, std::filesystem::path modelPath, MessageLog& log);

    std::unique_ptr<SceneFile> read();

    // ---- line reader ----
    void nextLine();
    bool atEnd() const { return atEnd_; }
    // Not empty unless atEnd().
    std::string_view currentLine() const { return current_; }
    int lineNumber() const { return lineNumber_; }

    // ---- keyed lines; on a match the line is advanced ----
    // "key = ( a , b , c )" or "key = a , b , c" for n = 3 (likewise 1 and 2); key in any case.
    bool readKeyFloats(std::string_view key, int count, float* out);
    // "key = \"text\"" (one or more bytes) or "key = text" (up to the next space).
    bool readKeyText(std::string_view key, std::string& out);
    // "keyword \"name\"" or "keyword name".
    bool readHeader(std::string_view keyword, std::string& name);

    // ---- the model being built ----
    MessageLog& log;
    bool notesFlag = false;
    bool verbose = false;
    const std::filesystem::path modelPath;
    SceneFile& scene() { return *scene_; }
    std::map<std::string, Material, std::less<>> materialTable;
    std::vector<Bone*> jointList;  // in file order

    Mesh& appendMesh(std::unique_ptr<Mesh> mesh);
    Instance& appendInstance(std::unique_ptr<Instance> instance);
    // A bone at `position`: a box instance and mesh of its name, the mesh of geometry kind 1 with
    // a value table holding int "ext_GeometryType" = 1. Not yet in jointList.
    Bone& makeBone(const std::string& name, Vec3 position);
    // The scene's mesh of that exact name (the later of two), among the meshes that stood in the
    // scene at the last indexMeshes().
    void indexMeshes();
    Mesh* indexedMesh(std::string_view name) const;
    // The joints of the skin `mesh` among jointList; with `reportMissing`, an ERROR line (flag)
    // for each number below the highest that names no bone.
    SkinJoints jointsOf(const Mesh& mesh, bool reportMissing);
    // Reads `text` as the model's value file and binds it to the scene's meshes.
    void bindValues(std::string_view text);

private:
    std::string text_;
    std::size_t next_ = 0;
    std::string_view current_;
    int lineNumber_ = 0;
    bool atEnd_ = false;
    std::unique_ptr<SceneFile> scene_;
    std::deque<Bone> bones_;
    std::unordered_map<std::string, Mesh*> meshByName_;
    std::size_t meshesIndexed_ = 0;
    // Skin name -> joint number -> place in jointList of the latest bone of that number. The keys
    // view the bone meshes' names, which stay in place as long as the scene.
    std::unordered_map<std::string_view, std::map<std::int32_t, std::size_t>> jointsOfSkin_;
    std::size_t jointsIndexed_ = 0;
    void indexJoints();
};

// The two versions' readers; each reads from the current line to the end of the file.
void readBlocks(TextModelReader& reader);
void readSections(TextModelReader& reader);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace textmodel
}  // namespace pondrel
