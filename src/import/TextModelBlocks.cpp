// Text models of version 1.0.2: root-level blocks, each a header line and a body in braces.
//   fileinfo { formatversion = 1.0.2 }
//   material NAME { colormap = ... opacitymap = ... bumpmap = ... }
//   bone NAME { position = (x, y, z)  rotation = (degrees)  Anim00 = n  Anim01 = n  Ratio = r
//               RotationRatio = r }
//   mesh NAME / skin NAME { m = MATERIAL  c = (r, g, b)  v = (x, y, z) [, joint]  t = (u, v)
//                           n = (x, y, z)  f = (v1, v2, v3), (t1, t2, t3), (n1, n2, n3), material }
//   instance NAME { mesh = MESH  position = ...  rotation = ...  scale = s }
// Indices count from 1. Braces are seen only as the first byte of a line, and blocks do not nest.

#include <cmath>

#include "import/LineScan.h"
#include "import/Primitives.h"
#include "import/TextModelReader.h"
#include "platform/MessageLog.h"

namespace pondrel::textmodel {
namespace {

Vec3 toVec3(const float* v) { return {v[0], v[1], v[2]}; }
Vec3 toRadians(const float* v) { return {v[0] * kDegreesToRadians, v[1] * kDegreesToRadians, v[2] * kDegreesToRadians}; }

// Runs `bodyLine` on each line of a block's body, up to the line starting with "}" (which is
// passed over) or the end of the file. `bodyLine` advances the line reader.
template <class BodyLine>
void readBody(TextModelReader& reader, BodyLine&& bodyLine)
{
    while (!reader.atEnd()) {
        const char first = reader.currentLine().front();
        if (first == '}') {
            reader.nextLine();
            return;
        }
        if (first == '{') {
            reader.nextLine();
            continue;
        }
        bodyLine();
    }
}

void readFileInfo(TextModelReader& reader)
{
    reader.nextLine();
    readBody(reader, [&] {
        std::string version;
        if (!reader.readKeyText("formatversion", version)) {
            reader.nextLine();
            return;
        }
        if (!equalsIgnoringCase(version, "1.0.2"))
            reader.log.logMessage("NOTE: File format version not supported, file may not load correctly.\n");
    });
}

void readMaterial(TextModelReader& reader)
{
    std::string name;
    if (!reader.readHeader("material", name)) {
        reader.nextLine();
        return;
    }
    Material material;
    readBody(reader, [&] {
        if (!reader.readKeyText("colormap", material.colourMap) && !reader.readKeyText("opacitymap", material.opacityMap) &&
            !reader.readKeyText("bumpmap", material.bumpMap))
            reader.nextLine();
    });
    reader.materialTable.insert_or_assign(std::move(name), std::move(material));
}

bool readBoneAnim(TextModelReader& reader, Bone& bone, std::string_view pattern, std::string_view name)
{
    std::int32_t number = 0;
    if (scan(reader.currentLine(), pattern, number) != 1)
        return false;
    bone.setInt(name, number);
    reader.nextLine();
    return true;
}

void readBone(TextModelReader& reader)
{
    std::string name;
    if (!reader.readHeader("bone", name)) {
        reader.nextLine();
        return;
    }
    Bone& bone = reader.makeBone(name, Vec3{});
    Instance& instance = *reader.scene().instances.back();
    readBody(reader, [&] {
        float v[3];
        if (reader.readKeyFloats("position", 3, v))
            instance.position = toVec3(v);
        else if (reader.readKeyFloats("rotation", 3, v))
            instance.rotation = toRadians(v);
        else if (readBoneAnim(reader, bone, "Anim00 = %d", "Anim00") || readBoneAnim(reader, bone, "Anim01 = %d", "Anim01"))
            return;
        else if (reader.readKeyFloats("Ratio", 1, v))
            bone.setFloat("Ratio", v[0]);
        else if (reader.readKeyFloats("RotationRatio", 1, v))
            bone.setFloat("RotationRatio", v[0]);
        else
            reader.nextLine();
    });
    reader.jointList.push_back(&bone);
}

// A colour component written from 0 to 1, as an integer of 0 to 255 (cut toward zero; far
// out-of-range numbers are held where the integer conversion is defined, the clamp does the rest).
int colourComponent(float value)
{
    const double scaled = static_cast<double>(value) * 255.0;
    if (!(scaled > -1e6))
        return -1;
    if (scaled > 1e6)
        return 256;
    return static_cast<int>(scaled);
}

// Reads a skin or mesh body into `mesh`.
class MeshBody {
public:
    MeshBody(TextModelReader& reader, Mesh& mesh, SkinJoints joints)
        : reader_(reader), mesh_(mesh), joints_(std::move(joints))
    {
    }

    void line()
    {
        float v[3];
        std::string text;
        const int lineNumber = reader_.lineNumber();
        if (reader_.readKeyText("m", text))
            addMaterial(text, lineNumber);
        else if (reader_.readKeyFloats("c", 3, v))
            mesh_.setColour(colourComponent(v[0]), colourComponent(v[1]), colourComponent(v[2]));
        else if (readVertex())
            return;
        else if (reader_.readKeyFloats("t", 2, v))
            mesh_.texCoords.push_back({v[0], v[1]});
        else if (reader_.readKeyFloats("n", 3, v))
            mesh_.normals.push_back(toVec3(v));
        else if (readFace())
            return;
        else
            note("NOTE: Unrecognised data in line %d\n");
    }

private:
    void note(const char* format)
    {
        reader_.notesFlag = true;
        reader_.log.logMessage(format, reader_.lineNumber());
        reader_.nextLine();
    }

    void addMaterial(const std::string& name, int lineNumber)
    {
        if (const auto found = reader_.materialTable.find(name); found != reader_.materialTable.end()) {
            mesh_.materials.push_back(found->second);
        } else {
            mesh_.materials.push_back(Material{});
            if (!equalsIgnoringCase(name, "Default") && !equalsIgnoringCase(name, "Dummy")) {
                reader_.notesFlag = true;
                reader_.log.logMessage("NOTE: Unknown material \"%s\" used in line %d\n", name.c_str(), lineNumber);
            }
        }
        hasMaterials_ = true;
    }

    bool readVertex()
    {
        float x = 0, y = 0, z = 0;
        std::int32_t joint = 0;
        const std::string_view line = reader_.currentLine();
        int read = scan(line, " v = ( %f , %f , %f ) , %d", x, y, z, joint);
        if (read < 3)
            read = scan(line, " v = %f , %f , %f , %d", x, y, z, joint);
        if (read < 3)
            return false;
        const auto vertexIndex = static_cast<std::int32_t>(mesh_.positions.size());
        mesh_.positions.push_back({x, y, z});
        if (read == 4 && !joints_.bindVertex(joint, vertexIndex)) {
            reader_.notesFlag = true;
            reader_.log.logMessage("ERROR: Bad joint index in line %d\n", reader_.lineNumber());
        }
        reader_.nextLine();
        return true;
    }

    // An index counted from 1 into a list of `count` entries, as an index from 0; 0 and an ERROR
    // line when it is out of range.
    std::int32_t faceIndex(std::int32_t index, std::size_t count, const char* message)
    {
        if (index >= 1 && static_cast<std::size_t>(index) <= count)
            return index - 1;
        reader_.notesFlag = true;
        reader_.log.logMessage(message, index, reader_.lineNumber());
        return 0;
    }

    bool readFace()
    {
        std::int32_t n[10] = {};
        const std::string_view line = reader_.currentLine();
        if (scan(line, " f = %d , %d , %d , %d , %d , %d , %d , %d , %d , %d", n[0], n[1], n[2], n[3], n[4], n[5], n[6],
                 n[7], n[8], n[9]) != 10 &&
            scan(line, " f = ( %d , %d , %d ) , ( %d , %d , %d ) , ( %d , %d , %d ) , %d", n[0], n[1], n[2], n[3], n[4],
                 n[5], n[6], n[7], n[8], n[9]) != 10)
            return false;
        Face face;
        face.material = faceMaterial(n[9]);
        for (int i = 0; i < 3; ++i)
            face.position[i] = faceIndex(n[i], mesh_.positions.size(), "ERROR: Bad vertex index \"%d\" in line %d.\n");
        for (int i = 0; i < 3; ++i)
            face.texCoord[i] = faceIndex(n[3 + i], mesh_.texCoords.size(), "ERROR: Bad tvert index \"%d\" in line %d.\n");
        for (int i = 0; i < 3; ++i)
            face.normal[i] = faceIndex(n[6 + i], mesh_.normals.size(), "ERROR: Bad normal index \"%d\" in line %d.\n");
        face.flags = 4;
        mesh_.faces.push_back(face);
        reader_.nextLine();
        return true;
    }

    std::int32_t faceMaterial(std::int32_t material)
    {
        if (material >= 1 && static_cast<std::size_t>(material) <= mesh_.materials.size())
            return material - 1;
        if (hasMaterials_) {
            reader_.notesFlag = true;
            reader_.log.logMessage("ERROR: Bad material index \"%d\" in line %d.\n", material, reader_.lineNumber());
        } else if (mesh_.materials.empty()) {
            // Faces always name a material, so a mesh that gives none gets an empty one.
            mesh_.materials.push_back(Material{});
        }
        return 0;
    }

    TextModelReader& reader_;
    Mesh& mesh_;
    SkinJoints joints_;
    bool hasMaterials_ = false;
};

void readMesh(TextModelReader& reader, std::string_view keyword)
{
    std::string name;
    if (!reader.readHeader(keyword, name)) {
        reader.nextLine();
        return;
    }
    auto made = std::make_unique<Mesh>();
    made->name = std::move(name);
    Mesh& mesh = reader.appendMesh(std::move(made));
    MeshBody body(reader, mesh, reader.jointsOf(mesh, true));
    readBody(reader, [&] { body.line(); });
}

void readInstance(TextModelReader& reader)
{
    std::string name;
    if (!reader.readHeader("instance", name)) {
        reader.nextLine();
        return;
    }
    reader.indexMeshes();
    Mesh* mesh = nullptr;
    Vec3 position, rotation;
    float scale = 1.0f;
    readBody(reader, [&] {
        float v[3];
        std::string meshName;
        const int lineNumber = reader.lineNumber();
        if (reader.readKeyText("mesh", meshName)) {
            mesh = reader.indexedMesh(meshName);
            if (mesh == nullptr) {
                reader.notesFlag = true;
                reader.log.logMessage("NOTE: Mesh \"%s\" not found, used in line %d\n", meshName.c_str(), lineNumber);
            }
        } else if (reader.readKeyFloats("position", 3, v)) {
            position = toVec3(v);
        } else if (reader.readKeyFloats("rotation", 3, v)) {
            rotation = Vec3{v[0], v[1], v[2]};
        } else if (scan(reader.currentLine(), " scale = %f", scale) == 1 ||
                   scan(reader.currentLine(), " scale = ( %f", scale) == 1) {
            reader.nextLine();
        } else {
            reader.nextLine();
        }
    });
    if (mesh == nullptr)
        return;
    auto instance = std::make_unique<Instance>();
    instance->name = std::move(name);
    instance->mesh = mesh;
    instance->position = position;
    const float degrees[3] = {rotation.x, rotation.y, rotation.z};
    instance->rotation = toRadians(degrees);
    instance->scale = scale;
    reader.appendInstance(std::move(instance));
}

// Skips an unknown root-level block: its header line and, when a "{" follows, everything up to
// the line holding the "}".
void skipUnknownBlock(TextModelReader& reader)
{
    const std::string_view line = reader.currentLine();
    if (line.front() != '{') {
        std::string_view word;
        scan(line, " %s", word);
        reader.notesFlag = true;
        reader.log.logMessage("NOTE: Unsupported root-level block \"%s\" in line %d\n", std::string(word).c_str(),
                              reader.lineNumber());
    }
    if (line.find('{') == std::string_view::npos) {
        reader.nextLine();
        return;
    }
    while (!reader.atEnd() && reader.currentLine().find('}') == std::string_view::npos)
        reader.nextLine();
    reader.nextLine();
}

}  // namespace

void readBlocks(TextModelReader& reader)
{
    while (!reader.atEnd()) {
        const std::string_view line = reader.currentLine();
        if (startsWithIgnoringCase(line, "fileinfo"))
            readFileInfo(reader);
        else if (startsWithIgnoringCase(line, "material"))
            readMaterial(reader);
        else if (startsWithIgnoringCase(line, "bone"))
            readBone(reader);
        else if (startsWithIgnoringCase(line, "skin"))
            readMesh(reader, "skin");
        else if (startsWithIgnoringCase(line, "mesh"))
            readMesh(reader, "mesh");
        else if (startsWithIgnoringCase(line, "instance"))
            readInstance(reader);
        else
            skipUnknownBlock(reader);
    }
}

}  // namespace pondrel::textmodel
