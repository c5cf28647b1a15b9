/*
 * Writes a folder of small models in three formats, with the bitmaps they name, as input for an
 * import measurement. One loop numbers the models and derives from each number the mesh name,
 * texture, position and format, then calls the writer for that format. The GRF and text models
 * draw the same cube from shared tables, while a 3DS model is a copy of a given file with a list
 * of new names beside it. The first model or texture that cannot be written ends the work with a
 * message.
 */
#include "ImportDirectory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>

#include "level/SceneWriter.h"

namespace pondrel {
namespace {

namespace fs = std::filesystem;

bool writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test because buffered text may reach the disk only here; testing earlier
    // would miss a full disk. A failed open also ends up as false, since the stream stays in its
    // failed state.
    out.close();
    return static_cast<bool>(out);
}

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A cube one unit wide, as in the sample crate: its points, texture corners and face normals,
// and the twelve faces (0-based; a face's normal is the side it lies on).
constexpr float kCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                  {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
constexpr float kTexCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Side k belongs to faces 2k and 2k + 1 of kCubeFaces, so f / 2 finds a face's normal. Reordering
// one table without the other would give faces the wrong normals.
constexpr float kSides[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
// The points run counter-clockwise seen from outside, so the winding agrees with the normal: 4, 5,
// 6 turns towards +z.
constexpr int kCubeFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
// Texture corners of the first and second face of each side.
constexpr int kFaceTexCorners[2][3] = {{0, 1, 2}, {0, 2, 3}};

// The group must bear the mesh's name. GRF models need no such text, as cubeScene puts the same
// class into the mesh itself.
std::string classValues(const std::string& mesh)
{
    return "group " + mesh + " = {\n    string Class = \"CInstance\"\n}\n";
}

// A text model of the block version, like the sample crate: a material naming `texture`, the
// cube mesh and one instance of it.
std::string textModel(const std::string& mesh, const std::string& instance, const std::string& texture, float x)
{
    char line[128];
    std::string text = "fileinfo\n{\n    formatversion = 1.0.2\n}\nmaterial Paint\n{\n    colormap = " + texture +
                       "\n}\nmesh " + mesh + "\n{\n    m = Paint\n";
    for (const auto& p : kCorners) {
        std::snprintf(line, sizeof line, "    v = %g, %g, %g\n", static_cast<double>(p[0]), static_cast<double>(p[1]),
                      static_cast<double>(p[2]));
        text += line;
    }
    for (const auto& t : kTexCorners) {
        std::snprintf(line, sizeof line, "    t = %g, %g\n", static_cast<double>(t[0]), static_cast<double>(t[1]));
        text += line;
    }
    for (const auto& n : kSides) {
        std::snprintf(line, sizeof line, "    n = %g, %g, %g\n", static_cast<double>(n[0]), static_cast<double>(n[1]),
                      static_cast<double>(n[2]));
        text += line;
    }
    // The text format counts from 1, the tables from 0. Face 3 has points 4, 6, 7, texture corners
    // 0, 2, 3 and side 1, and is written as "f = 5, 7, 8, 1, 3, 4, 2, 2, 2, 1".
    for (int f = 0; f < 12; ++f) {
        const int* p = kCubeFaces[f];
        const int* t = kFaceTexCorners[f % 2];
        const int n = f / 2 + 1;
        std::snprintf(line, sizeof line, "    f = %d, %d, %d, %d, %d, %d, %d, %d, %d, 1\n", p[0] + 1, p[1] + 1,
                      p[2] + 1, t[0] + 1, t[1] + 1, t[2] + 1, n, n, n);
        text += line;
    }
    std::snprintf(line, sizeof line, "    position = ( %g , 0 , 0.5 )\n", static_cast<double>(x));
    return text + "}\ninstance " + instance + "\n{\n    mesh = " + mesh + "\n" + line + "}\n";
}

// The same model as a scene, with its class in the mesh's value table.
void cubeScene(SceneFile& scene, const std::string& meshName, const std::string& instanceName,
               const std::string& texture, float x)
{
    auto mesh = std::make_unique<Mesh>();
    mesh->name = meshName;
    for (const auto& p : kCorners)
        mesh->positions.push_back({p[0], p[1], p[2]});
    for (const auto& t : kTexCorners)
        mesh->texCoords.push_back({t[0], t[1]});
    for (const auto& n : kSides)
        mesh->normals.push_back({n[0], n[1], n[2]});
    // Indices stay 0-based here, unlike in textModel: face 3 gets points 4, 6, 7, texture corners
    // 0, 2, 3 and normal 1 three times.
    for (int f = 0; f < 12; ++f) {
        Face face;
        const int* t = kFaceTexCorners[f % 2];
        face.position = {kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]};
        face.texCoord = {t[0], t[1], t[2]};
        face.normal = {f / 2, f / 2, f / 2};
        mesh->faces.push_back(face);
    }
    mesh->materials.push_back({texture, "", ""});
    mesh->values = std::make_unique<ValueTable>(ValueType::Group, meshName);
    auto className = std::make_unique<Value>(ValueType::String, "Class");
    className->text = "CInstance";
    mesh->values->children.push_back(std::move(className));
    auto instance = std::make_unique<Instance>();
    instance->name = instanceName;
    // Taken before the mesh is moved into the scene, which leaves the local pointer null. The Mesh
    // object itself does not move, so the instance's pointer holds as long as the scene owns the
    // mesh.
    instance->mesh = mesh.get();
    instance->position = {x, 0, 0.5f};
    scene.meshes.push_back(std::move(mesh));
    scene.instances.push_back(std::move(instance));
}

// Low byte first, as BMP requires, whatever the machine's byte order: 0x0436 becomes 36 04. Bits
// above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An 8-bit 32 x 32 bitmap with a 256-colour palette of its own, drawn from `seed`.
std::vector<std::uint8_t> smallBitmap(std::uint32_t seed)
{
    constexpr std::uint32_t kSize = 32;
    std::vector<std::uint8_t> b = {'B', 'M'};
    // The headers take 14 + 40 = 54 bytes, the palette 256 x 4 = 1,024 and the pixels 32 x 32 =
    // 1,024, so the file has 2,102 bytes and its pixels start at 1,078. A side that is not a
    // multiple of 4 would need padding after each row.
    put32(b, 54 + 1024 + kSize * kSize);
    put32(b, 0);
    put32(b, 54 + 1024);
    put32(b, 40);
    put32(b, kSize);
    put32(b, kSize);
    put16(b, 1);
    put16(b, 8);
    put32(b, 0);
    put32(b, kSize * kSize);
    put32(b, 0);
    put32(b, 0);
    put32(b, 256);
    put32(b, 0);
    // A grey ramp shifted by the seed, stored as blue, green, red and a zero byte that the mask
    // keeps clear. Seed 1 and entry 2 give 0x11100F, written 0F 10 11 00.
    for (std::uint32_t i = 0; i < 256; ++i)
        put32(b, (i * 0x010101u + seed * 0x0F0E0Du) & 0xFFFFFF);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint32_t i = 0; i < kSize * kSize; ++i) {
        // Unsigned arithmetic wraps, so a seed yields the same pixels on every machine. The byte
        // comes from bits 16 to 23 because the lowest bits of such a generator repeat after a few
        // steps.
        x = x * 1103515245u + 12345u;
        b.push_back(static_cast<std::uint8_t>(x >> 16));
    }
    return b;
}

// The format must hold exactly one conversion, for a size_t. Text beyond 31 characters is cut off.
std::string numbered(const char* format, std::size_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// One model of each kind, as the header describes them. False when a file cannot be written.
bool writeThreeDsModel(const std::string& stem, const std::string& mesh, const std::string& texture,
                       const fs::path& barrel3ds)
{
    std::error_code failed;
    fs::copy_file(barrel3ds, stem + ".3ds", fs::copy_options::overwrite_existing, failed);
    // The barrel's mesh and node are both called BARREL, and its texture barrel.bmp.
    return !failed && writeText(stem + ".names.txt", "BARREL " + mesh + "\nbarrel.bmp " + texture + "\n") &&
           writeText(stem + ".values.txt", classValues(mesh));
}

// The class travels inside the GRF, so this is the one kind without a values file beside it.
bool writeGrfModel(const std::string& stem, const std::string& mesh, const std::string& instance,
                   const std::string& texture, float x)
{
    SceneFile scene;
    cubeScene(scene, mesh, instance, texture, x);
    return SceneWriter(nullptr).write(scene, stem + ".grf").ok();
}

bool writeTextModel(const std::string& stem, const std::string& mesh, const std::string& instance,
                    const std::string& texture, float x)
{
    return writeText(stem + ".tpm", textModel(mesh, instance, texture, x)) &&
           writeText(stem + ".values.txt", classValues(mesh));
}

}  // namespace

// Needs at least one model and one texture, and no more 3DS files than models, since it divides by
// numbers derived from these counts. Paths are appended to `files`, which should therefore start
// empty. After a failure the files already written stay in the folder; a folder that cannot be
// created throws instead of returning false.
bool writeImportDirectory(const fs::path& folder, const ImportDirectoryShape& shape,
                          const std::vector<std::string>& levelMeshNames, const fs::path& barrel3ds,
                          ImportDirectoryFiles& files, std::string& error)
{
    fs::create_directories(folder);
    const std::size_t every3ds = shape.modelCount / std::max<std::size_t>(shape.threeDsCount, 1);
    // Spreads the replaced meshes over the whole level without repeating one: 20,000 names and
    // 1,000 models give 20,000 / 500 = 40, so model 998 takes name 499 x 40 = 19,960. There must
    // be at least as many names as replacing models, or the stride falls to 0 and all take the
    // first name.
    const std::size_t stride = levelMeshNames.size() / ((shape.modelCount + 1) / 2);
    std::vector<ModelFile> lists[3];
    std::size_t others = 0;
    for (std::size_t i = 0; i < shape.modelCount; ++i) {
        const bool replaces = i % 2 == 0;
        const std::string mesh = replaces ? levelMeshNames[(i / 2) * stride] : numbered("imp_%04zu", i);
        // Instance numbers above the level's, so that no imported instance meets one of the level.
        const std::string instance = mesh + "-" + std::to_string(1000000 + i);
        // Models share textures in turn: with 200 textures, models 3 and 203 both name tex003.bmp.
        const std::string texture = numbered("tex%03zu.bmp", i % shape.textureCount);
        const float x = static_cast<float>(i);
        const std::string stem = (folder / numbered("m%04zu", i)).string();
        // One model in every `every3ds` is a 3DS file, alternately one that replaces and one that adds.
        const ModelKind kind = i % every3ds == (i / every3ds) % 2 ? ModelKind::ThreeDs
                               : others++ % 2 == 0                ? ModelKind::Grf
                                                                  : ModelKind::Text;
        const bool written = kind == ModelKind::ThreeDs ? writeThreeDsModel(stem, mesh, texture, barrel3ds)
                             : kind == ModelKind::Grf   ? writeGrfModel(stem, mesh, instance, texture, x)
                                                        : writeTextModel(stem, mesh, instance, texture, x);
        if (!written) {
            error = "cannot write the model " + stem;
            return false;
        }
        const char* extension = kind == ModelKind::ThreeDs ? ".3ds" : kind == ModelKind::Grf ? ".grf" : ".tpm";
        lists[static_cast<int>(kind)].push_back({stem + extension, kind});
        files.replacing += replaces ? 1 : 0;
    }
    for (std::size_t t = 0; t < shape.textureCount; ++t) {
        if (!writeBytes(folder / numbered("tex%03zu.bmp", t), smallBitmap(static_cast<std::uint32_t>(t)))) {
            error = "cannot write the textures";
            return false;
        }
    }
    // Lists the models grouped by kind, not by number, which is the order in which callers go
    // through them.
    for (ModelKind kind : {ModelKind::Grf, ModelKind::ThreeDs, ModelKind::Text}) {
        const auto& list = lists[static_cast<int>(kind)];
        files.models.insert(files.models.end(), list.begin(), list.end());
    }
    return true;
}

std::string describe(const ImportDirectoryFiles& files)
{
    // The positions in `counts` rely on ModelKind numbering GRF, 3DS and text as 0, 1 and 2.
    std::size_t counts[3] = {};
    for (const ModelFile& model : files.models)
        ++counts[static_cast<int>(model.kind)];
    return std::to_string(files.models.size()) + " models (" + std::to_string(counts[0]) + " GRF, " +
           std::to_string(counts[1]) + " 3DS, " + std::to_string(counts[2]) + " text), " +
           std::to_string(files.replacing) + " replacing level meshes";
}

}  // namespace pondrel
