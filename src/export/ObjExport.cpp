/*
 * Flattens a scene's tree of nodes into OBJ text and writes its materials as MTL text. One
 * ObjWriting makes both: its constructor settles the material names first, so that the two texts
 * agree on them. The walk from the roots multiplies each node's transform into its parent's and
 * writes a node's mesh as soon as it is reached, before its children. OBJ numbers vertices through
 * the whole file, so a running count carries over from mesh to mesh. All text is gathered in
 * memory and nothing is saved here.
 */
#include "export/ObjExport.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "values/JsonText.h"

namespace pondrel {
namespace {

// Rows 0-2 of an affine transform: rotation and scale in columns 0-2, translation in column 3.
using Affine = std::array<std::array<float, 4>, 3>;

constexpr Affine kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// The matrix of a quaternion stored as x, y, z, w, times the scale; it is a pure rotation only if
// the quaternion has length 1. A quarter turn about z, (0, 0, 0.7071, 0.7071), at scale 1 gives
// the rows (0, -1, 0) and (1, 0, 0), so the x axis goes to y.
Affine affineOf(const ExportNode& node)
{
    const float x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const float s = node.scale;
    return {{{s * (1 - 2 * (y * y + z * z)), s * 2 * (x * y - z * w), s * 2 * (x * z + y * w), node.translation.x},
             {s * 2 * (x * y + z * w), s * (1 - 2 * (x * x + z * z)), s * 2 * (y * z - x * w), node.translation.y},
             {s * 2 * (x * z - y * w), s * 2 * (y * z + x * w), s * (1 - 2 * (x * x + y * y)), node.translation.z}}};
}

// The transform that applies `b` first and `a` after it, so the parent goes on the left. The
// fourth row left out is (0, 0, 0, 1), which is why a's own translation is added in column 3
// alone: if `a` doubles and moves by 10 along x and `b` moves by 3, the result moves by 2 * 3 + 10
// = 16.
Affine times(const Affine& a, const Affine& b)
{
    Affine product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = column == 3 ? a[row][3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a[row][k] * b[k][column];
            product[row][column] = sum;
        }
    }
    return product;
}

Vec3 placed(const Affine& a, const Vec3& p)
{
    return {a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3], a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3],
            a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3]};
}

// A normal turned with the node (its scale is the same on every axis), then of length 1 again.
Vec3 turned(const Affine& a, const Vec3& n)
{
    Vec3 t{a[0][0] * n.x + a[0][1] * n.y + a[0][2] * n.z, a[1][0] * n.x + a[1][1] * n.y + a[1][2] * n.z,
           a[2][0] * n.x + a[2][1] * n.y + a[2][2] * n.z};
    const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // The negated test also catches a length that is NaN. A node of scale 0 leaves every normal
    // without length, and a fixed direction stands in to avoid dividing by zero.
    if (!(length > 0) || !std::isfinite(length))
        return {0, 1, 0};
    return {t.x / length, t.y / length, t.z / length};
}

std::string nameOf(const std::string& bytes)
{
    std::string name = jsonText(bytes);
    // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
    // negative there and be taken for control characters.
    for (char& c : name)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            c = '_';
    return name.empty() ? "_" : name;
}

class ObjText {
public:
    void number(float f)
    {
        char buffer[32];
        // Infinity and NaN would come out as words that are no OBJ number; the comparison also
        // holds for -0, which is then written as "0".
        if (!std::isfinite(f) || f == 0)
            f = 0;
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, f);
        text_ += ' ';
        text_.append(buffer, error == std::errc() ? end : buffer);
    }
    // Puts no blank before the digits, unlike number(), because the indices of a corner are joined
    // by slashes.
    void integer(std::uint64_t i)
    {
        char buffer[24];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, i);
        text_.append(buffer, error == std::errc() ? end : buffer);
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

class ObjWriting {
public:
    ObjWriting(const ExportScene& scene) : scene_(scene)
    {
        std::unordered_set<std::string> used;
        for (const ExportMaterial& material : scene.materials) {
            const std::string base = nameOf(material.name);
            std::string name = base;
            // Names are compared after nameOf, which can make different names equal. The suffix
            // counts up until the name is free: with "wall" and "wall-2" taken, another "wall"
            // becomes "wall-3".
            for (int k = 2; !used.insert(name).second; ++k)
                name = base + "-" + std::to_string(k);
            materialNames_.push_back(name);
        }
    }

    std::string obj(const std::string& mtlFileName)
    {
        out_.text() += "# Written by Pondrel\nmtllib " + mtlFileName + "\n";
        for (const std::uint32_t root : scene_.roots)
            writeNode(root, kIdentity, 0);
        // Moves the text out and leaves the vertex count where it is, so an ObjWriting can give
        // its OBJ only once.
        return std::move(out_.text());
    }

    std::string mtl() const
    {
        ObjText out;
        out.text() += "# Written by Pondrel\n";
        for (std::size_t m = 0; m < scene_.materials.size(); ++m) {
            const ExportMaterial& material = scene_.materials[m];
            out.text() += "\nnewmtl " + materialNames_[m] + "\nKd";
            for (int c = 0; c < 3; ++c)
                out.number(material.colour[static_cast<std::size_t>(c)]);
            out.text() += "\nd 1\n";
            if (material.image >= 0)
                out.text() += "map_Kd " + scene_.images[static_cast<std::size_t>(material.image)].name + "\n";
        }
        return std::move(out.text());
    }

private:
    void writeNode(std::uint32_t index, const Affine& parent, int depth)
    {
        // A tree deeper than this is no tree the builder makes; it is cut rather than followed.
        if (index >= scene_.nodes.size() || depth > 64)
            return;
        const ExportNode& node = scene_.nodes[index];
        const Affine world = times(parent, affineOf(node));
        if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < scene_.meshes.size())
            writeMesh(node.name, scene_.meshes[static_cast<std::size_t>(node.mesh)], world);
        for (const std::uint32_t child : node.children)
            writeNode(child, world, depth + 1);
    }

    void writeMesh(const std::string& name, const ExportMesh& mesh, const Affine& world)
    {
        std::string& text = out_.text();
        text += "o " + nameOf(name) + "\n";
        for (const Vec3& p : mesh.positions) {
            const Vec3 at = placed(world, p);
            text += 'v';
            out_.number(at.x);
            out_.number(at.y);
            out_.number(at.z);
            text += '\n';
        }
        for (const Vec2& t : mesh.texCoords) {
            text += "vt";
            out_.number(t.u);
            out_.number(t.v);
            text += '\n';
        }
        for (const Vec3& n : mesh.normals) {
            const Vec3 along = turned(world, n);
            text += "vn";
            out_.number(along.x);
            out_.number(along.y);
            out_.number(along.z);
            text += '\n';
        }
        for (const ExportPrimitive& primitive : mesh.primitives) {
            if (primitive.material >= 0)
                text += "usemtl " + materialNames_[static_cast<std::size_t>(primitive.material)] + "\n";
            // Adding 2 to `i`, rather than taking 2 from the unsigned count, keeps an empty run
            // from wrapping round. Indices beyond the last full triangle are dropped: of 7, two
            // triangles are written.
            for (std::uint32_t i = 0; i + 2 < primitive.indexCount; i += 3) {
                text += 'f';
                for (std::uint32_t k = 0; k < 3; ++k) {
                    // OBJ counts from 1, over all the objects of the file.
                    const std::uint64_t at = written_ + mesh.indices[primitive.firstIndex + i + k] + 1;
                    text += ' ';
                    out_.integer(at);
                    text += '/';
                    out_.integer(at);
                    text += '/';
                    out_.integer(at);
                }
                text += '\n';
            }
        }
        // Added only after the faces, which need the count of the meshes before. After a mesh of 8
        // positions, index 0 of the next is written as 9/9/9; one number serves all three lists
        // because a mesh has as many texture coordinates and normals as positions.
        written_ += mesh.positions.size();
    }

    const ExportScene& scene_;
    std::vector<std::string> materialNames_;
    ObjText out_;
    std::uint64_t written_ = 0;
};

}  // namespace

ObjFiles objFiles(const ExportScene& scene, const std::string& mtlFileName)
{
    ObjWriting writing(scene);
    ObjFiles files;
    files.obj = writing.obj(mtlFileName);
    files.mtl = writing.mtl();
    return files;
}

}  // namespace pondrel
