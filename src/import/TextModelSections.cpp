// Text models of version 0.21: sections headed by their name in square brackets.
//   [file info]  fileversion = "0.21"
//   [joints]     j = "NAME" , ( x , y , z ), Anim00 , Anim01 , Ratio , RotationRatio
//   [materials]  m = "NAME" , "colour map" , "opacity map" , "unused"
//   [geometry]   m = "MESH" , ( x , y , z ) , ( red , green , blue )    then its lines:
//                v = x , y , z , joint     t = u , v     n = x , y , z
//                f = v1 , v2 , v3 , t1 , t2 , t3 , n1 , n2 , n3 , "MATERIAL" (or its number)
//   [objects]    o = "NAME" , "MESH" , ( x , y , z ) , ( degrees ) , scale
//                o = "NAME" , box , ( x , y , z ) , ( degrees ) , ( sx , sy , sz )
//   [values]     the value file text, to the end of the file
// The line forms are matched by their patterns alone: letters stand as written and numbers are
// in parentheses exactly where the form has them. Bad indices are held to the lists silently.

#include <map>

#include "import/LineScan.h"
#include "import/Primitives.h"
#include "import/TextModelReader.h"
#include "platform/MessageLog.h"

namespace pondrel::textmodel {
namespace {

Vec3 toRadians(Vec3 v) { return {v.x * kDegreesToRadians, v.y * kDegreesToRadians, v.z * kDegreesToRadians}; }

// State of one file beyond the shared reader's: the material lines' names in file order
// (repeats included), by which faces may name a material with a number from 1.
struct SectionedModel {
    TextModelReader& reader;
    std::vector<std::string> materialOrder;

    void note(const char* format)
    {
        reader.notesFlag = true;
        reader.log.logMessage(format, reader.lineNumber());
    }
};

bool inSection(const TextModelReader& reader) { return !reader.atEnd() && reader.currentLine().front() != '['; }

void readFileInfoSection(SectionedModel& model)
{
    TextModelReader& reader = model.reader;
    for (; inSection(reader); reader.nextLine()) {
        std::string_view key, text;
        if (scan(reader.currentLine(), "%[^= ] = \"%[^\"]\"", key, text) == 2 && equalsIgnoringCase(key, "fileversion") &&
            !equalsIgnoringCase(text, "0.21"))
            model.note("NOTE: File version number not supported, file may not parse correctly\n");
    }
}

void readJointLine(SectionedModel& model)
{
    TextModelReader& reader = model.reader;
    std::string_view name;
    Vec3 position;
    std::int32_t anim00 = 0, anim01 = 1;
    float ratio = 0.5f, rotationRatio = 0.5f;
    const int read = scan(reader.currentLine(), " j = \"%[^\"]\" , ( %f , %f , %f ), %d , %d , %f , %f", name,
                          position.x, position.y, position.z, anim00, anim01, ratio, rotationRatio);
    if (read < 4) {
        model.note("NOTE: Unrecognised data in line %d\n");
        return;
    }
    Bone& bone = reader.makeBone(std::string(name), position);
    if (read > 4) {
        if (read < 8)
            model.note("NOTE: expected four values after joint position (line %d)\n");
        bone.setInt("Anim00", anim00);
        bone.setInt("Anim01", anim01);
        bone.setFloat("Ratio", ratio);
        bone.setFloat("RotationRatio", rotationRatio);
    }
    reader.jointList.push_back(&bone);
}

void readJointsSection(SectionedModel& model)
{
    for (; inSection(model.reader); model.reader.nextLine())
        readJointLine(model);
}

void readMaterialsSection(SectionedModel& model)
{
    TextModelReader& reader = model.reader;
    for (; inSection(reader); reader.nextLine()) {
        std::string_view name, colourMap, opacityMap, unused;
        if (scan(reader.currentLine(), " m = \"%[^\"]\" , \"%[^\"]\" , \"%[^\"]\" , \"%[^\"]\"", name, colourMap,
                 opacityMap, unused) < 1) {
            model.note("NOTE: Unrecognised data in line %d\n");
            continue;
        }
        // Texts not read stay empty; the view of a text not read was never set.
        reader.materialTable.insert_or_assign(std::string(name),
                                              Material{std::string(colourMap), std::string(opacityMap), std::string()});
        model.materialOrder.emplace_back(name);
    }
}

// One geometry section: mesh lines, each followed by the lines of that mesh.
class GeometrySection {
public:
    explicit GeometrySection(SectionedModel& model) : model_(model), reader_(model.reader) {}

    void read()
    {
        for (; inSection(reader_); reader_.nextLine()) {
            if (readMeshLine() || mesh_ == nullptr)
                continue;
            if (!readVertex() && !readTexCoord() && !readNormal() && !readFace())
                model_.note("NOTE: Unrecognised data in line %d\n");
        }
    }

private:
    bool readMeshLine()
    {
        std::string_view name;
        Vec3 unused;
        std::int32_t red = 0, green = 0, blue = 0;
        if (scan(reader_.currentLine(), " m = \"%[^\"]\" , ( %f , %f , %f ) , ( %d , %d , %d )", name, unused.x,
                 unused.y, unused.z, red, green, blue) != 7)
            return false;
        auto mesh = std::make_unique<Mesh>();
        mesh->name.assign(name);
        mesh->setColour(red, green, blue);
        mesh_ = &reader_.appendMesh(std::move(mesh));
        materialNumbers_.clear();
        joints_ = reader_.jointsOf(*mesh_, false);
        return true;
    }

    bool readVertex()
    {
        Vec3 p;
        std::int32_t joint = 0;
        const int read = scan(reader_.currentLine(), " v = %f , %f , %f , %d", p.x, p.y, p.z, joint);
        if (read < 3)
            return false;
        const auto vertexIndex = static_cast<std::int32_t>(mesh_->positions.size());
        mesh_->positions.push_back(p);
        if (read == 4)
            joints_.bindVertex(joint, vertexIndex);  // a vertex of no joint (-1, or any other) is silent
        return true;
    }

    bool readTexCoord()
    {
        Vec2 t;
        if (scan(reader_.currentLine(), " t = %f , %f", t.u, t.v) != 2)
            return false;
        mesh_->texCoords.push_back(t);
        return true;
    }

    bool readNormal()
    {
        Vec3 n;
        if (scan(reader_.currentLine(), " n = %f , %f , %f", n.x, n.y, n.z) != 3)
            return false;
        mesh_->normals.push_back(n);
        return true;
    }

    bool readFace()
    {
        std::int32_t n[10] = {};
        std::string_view materialName;
        const std::string_view line = reader_.currentLine();
        std::optional<std::string> material;
        if (scan(line, " f = %d , %d , %d , %d , %d , %d , %d , %d , %d , \"%[^\"]\"", n[0], n[1], n[2], n[3], n[4], n[5],
                 n[6], n[7], n[8], materialName) == 10) {
            material.emplace(materialName);
        } else {
            const int read = scan(line, " f = %d , %d , %d , %d , %d , %d , %d , %d , %d , %d", n[0], n[1], n[2], n[3],
                                  n[4], n[5], n[6], n[7], n[8], n[9]);
            if (read < 9)
                return false;
            if (read == 10 && !model_.materialOrder.empty())
                material = materialByNumber(n[9]);
        }
        Face face;
        face.material = material ? meshMaterial(*material) : 0;
        for (int i = 0; i < 3; ++i) {
            face.position[i] = heldIndex(n[i], mesh_->positions.size());
            face.texCoord[i] = heldIndex(n[3 + i], mesh_->texCoords.size());
            face.normal[i] = heldIndex(n[6 + i], mesh_->normals.size());
        }
        face.flags = 4;
        mesh_->faces.push_back(face);
        return true;
    }

    // Material m (from 1) of the materials lines, held to the list.
    std::string materialByNumber(std::int32_t number) const
    {
        const std::vector<std::string>& order = model_.materialOrder;
        const std::size_t place = number < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(number), order.size()) - 1;
        return order[place];
    }

    // The mesh's number of the material (from 0); a material new to the mesh is appended, an
    // unknown name as an empty material, which the material table then keeps too.
    std::int32_t meshMaterial(const std::string& name)
    {
        if (const auto found = materialNumbers_.find(name); found != materialNumbers_.end())
            return found->second - 1;
        mesh_->materials.push_back(reader_.materialTable[name]);
        const auto number = static_cast<std::int32_t>(mesh_->materials.size());
        materialNumbers_.emplace(name, number);
        return number - 1;
    }

    // An index from 1 as an index from 0 held to a list of `count` entries.
    static std::int32_t heldIndex(std::int32_t index, std::size_t count)
    {
        if (count == 0 || index < 1)
            return 0;
        return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(index), count) - 1);
    }

    SectionedModel& model_;
    TextModelReader& reader_;
    Mesh* mesh_ = nullptr;
    std::map<std::string, std::int32_t, std::less<>> materialNumbers_;
    SkinJoints joints_;
};

struct ObjectLine {
    std::string_view name, type;
    Vec3 position, rotation;
    float scales[3] = {1.0f, 1.0f, 1.0f};
    int read = 0;
};

ObjectLine scanObject(std::string_view line)
{
    ObjectLine o;
    o.read = scan(line, " o = \"%[^\"]\" , %[^, ] , ( %f , %f , %f ) , ( %f , %f , %f ) , %f", o.name, o.type, o.position.x,
                  o.position.y, o.position.z, o.rotation.x, o.rotation.y, o.rotation.z, o.scales[0]);
    if (o.read < 9)
        o.read = scan(line, " o = \"%[^\"]\" , %[^, ] , ( %f , %f , %f ) , ( %f , %f , %f ) , ( %f , %f , %f", o.name,
                      o.type, o.position.x, o.position.y, o.position.z, o.rotation.x, o.rotation.y, o.rotation.z,
                      o.scales[0], o.scales[1], o.scales[2]);
    return o;
}

void placeMesh(TextModelReader& reader, const ObjectLine& o)
{
    std::string_view meshName = o.type.substr(1);
    if (!meshName.empty() && meshName.back() == '"')
        meshName.remove_suffix(1);
    Mesh* mesh = reader.indexedMesh(meshName);
    if (mesh == nullptr)
        return;
    auto instance = std::make_unique<Instance>();
    instance->name.assign(o.name);
    instance->mesh = mesh;
    instance->position = o.position;
    instance->rotation = toRadians(o.rotation);
    instance->scale = o.scales[0];
    reader.appendInstance(std::move(instance));
}

void placePrimitive(SectionedModel& model, const ObjectLine& o)
{
    enum class Shape { Sphere, Diamond, Box };
    Shape shape;
    if (equalsIgnoringCase(o.type, "sphere"))
        shape = Shape::Sphere;
    else if (equalsIgnoringCase(o.type, "diamond"))
        shape = Shape::Diamond;
    else if (equalsIgnoringCase(o.type, "box"))
        shape = Shape::Box;
    else {
        model.note("NOTE: Unsupported object type in line %d\n");
        return;
    }
    const std::string name(o.name);
    InstanceWithMesh made = makeInstanceWithMesh(name, name, o.position, toRadians(o.rotation),
                                                 shape == Shape::Box ? 1.0f : o.scales[0]);
    if (shape == Shape::Sphere) {
        makeSphere(*made.mesh);
    } else if (shape == Shape::Diamond) {
        makeDiamond(*made.mesh);
    } else if (o.read == 9) {
        model.note("NOTE: Box y and z scale not found in line %d, using uniform scale\n");
        makeBox(*made.mesh, 0.5f * o.scales[0], 0.5f * o.scales[0], 0.5f * o.scales[0]);
    } else {
        makeBox(*made.mesh, 0.5f * o.scales[0], 0.5f * o.scales[1], 0.5f * o.scales[2]);
    }
    model.reader.appendMesh(std::move(made.mesh));
    model.reader.appendInstance(std::move(made.instance));
}

void readObjectsSection(SectionedModel& model)
{
    TextModelReader& reader = model.reader;
    // Object lines name the meshes that stood in the scene when the section began.
    reader.indexMeshes();
    for (; inSection(reader); reader.nextLine()) {
        const ObjectLine o = scanObject(reader.currentLine());
        if (o.read < 9)
            model.note("NOTE: Unrecognised data in line %d\n");
        else if (o.type.front() == '"')
            placeMesh(reader, o);
        else
            placePrimitive(model, o);
    }
}

// The values section runs to the end of the file: its lines, as the line reader gives them, are
// the text of a value file.
void readValuesSection(TextModelReader& reader)
{
    std::string text;
    for (; !reader.atEnd(); reader.nextLine()) {
        text += reader.currentLine();
        text += '\n';
    }
    reader.bindValues(text);
}

}  // namespace

void readSections(TextModelReader& reader)
{
    SectionedModel model{reader, {}};
    while (!reader.atEnd()) {
        std::string_view name;
        if (scan(reader.currentLine(), " [ %[^]]]", name) != 1) {
            reader.nextLine();
            continue;
        }
        if (equalsIgnoringCase(name, "file info")) {
            reader.nextLine();
            readFileInfoSection(model);
        } else if (equalsIgnoringCase(name, "joints")) {
            reader.nextLine();
            readJointsSection(model);
        } else if (equalsIgnoringCase(name, "materials")) {
            reader.nextLine();
            readMaterialsSection(model);
        } else if (equalsIgnoringCase(name, "geometry")) {
            reader.nextLine();
            GeometrySection(model).read();
        } else if (equalsIgnoringCase(name, "objects")) {
            reader.nextLine();
            readObjectsSection(model);
        } else if (equalsIgnoringCase(name, "values")) {
            reader.nextLine();
            readValuesSection(reader);
        } else {
            reader.notesFlag = true;
            reader.log.logMessage("NOTE: Unsupported section '%s' in line %d\n", std::string(name).c_str(),
                                  reader.lineNumber());
            reader.nextLine();
        }
    }
}

}  // namespace pondrel::textmodel
