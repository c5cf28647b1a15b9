#pragma once
// Small levels for the pictures of the view, written out byte by byte: square meshes on the
// ground plane, placed by instances, with a texture index and texture pages that hold a few
// 8 x 8 textures. Each square is 2 x `half` across, centred on its mesh's origin and facing up;
// its texture covers it once, row 0 of the texture along its north (+y) edge.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/LevelFixtures.h"
#include "support/TextureBytes.h"
#include "textures/TextureId.h"

namespace pondrel::test {

// The textures of the small levels: each 8 x 8 pixels of palette 0, each in its own band of the
// first page.
enum class SmallTexture { Checker, Solid, Clear };

inline std::string smallTextureName(SmallTexture texture)
{
    switch (texture) {
    case SmallTexture::Checker: return "map\\small\\checker.bmp";
    case SmallTexture::Solid: return "map\\small\\solid.bmp";
    case SmallTexture::Clear: return "map\\small\\clear.bmp";
    }
    return "";
}

// Palette 0 (blue, green, red as a BMP colour table has them).
inline constexpr std::uint32_t kPaletteColours[] = {0x000000, 0xE02020, 0x20C020, 0x2040E0, 0xF0F0F0, 0xC83C1E};
enum : std::uint8_t { kRed = 1, kGreen = 2, kBlue = 3, kWhite = 4, kSolid = 5 };  // indices of palette 0

// The solid texture's colour: red 200, green 60, blue 30.
inline constexpr std::uint8_t kSolidRgb[3] = {0xC8, 0x3C, 0x1E};

struct SmallMesh {
    std::string name;
    float half = 100;
    std::string texture = "";  // "" for a mesh drawn in its colour
    int geometryKind = 2;
    std::string className = "";
    bool invisible = false;
    std::uint8_t red = 90, green = 90, blue = 200;
};

struct SmallInstance {
    std::string name;
    std::string mesh;
    Vec3 position;
    Vec3 rotation;
    float scale = 1;
};

class SmallLevel {
public:
    std::vector<SmallMesh> meshes;
    std::vector<SmallInstance> instances;

    std::vector<std::uint8_t> grf() const
    {
        SceneBytes s;
        s.section(handle(s, ".header"), 1, Bytes().u32(0x0ACEBABE).u32(0x8000000F).data);
        const std::uint32_t region = s.section(handle(s, ".region"), 2, {});
        const std::uint32_t values = s.section(handle(s, ".valuetable"), 0x2000, {});
        std::map<std::string, std::uint32_t> meshSection, rootValue;
        for (const SmallMesh& mesh : meshes)
            meshSection[mesh.name] = addMesh(s, mesh);
        s.sections[values].data = valueTables(rootValue);
        Bytes r;
        r.u32(static_cast<std::uint32_t>(instances.size()));
        for (const SmallInstance& i : instances) {
            r.u32(sectionId(meshSection.at(i.mesh))).u32(handle(s, i.name));
            r.vec3(i.position.x, i.position.y, i.position.z).vec3(i.rotation.x, i.rotation.y, i.rotation.z).f32(i.scale);
            const auto root = rootValue.find(i.mesh);
            r.u32(root != rootValue.end() ? root->second : 0).u32(root != rootValue.end() ? 1 : 0);
        }
        r.u32(sectionId(values));
        s.sections[region].data = r.data;
        return s.build();
    }

    // The texture index: palette 0 and one 8-bit record a texture.
    static std::vector<std::uint8_t> pid()
    {
        Bytes b;
        std::vector<std::uint32_t> palette(std::begin(kPaletteColours), std::end(kPaletteColours));
        Bytes palettes;
        paletteRecord(palettes, 0, palette);
        const auto tableOffset = static_cast<std::uint32_t>(32 + palettes.data.size());
        pidHeader(b, tableOffset, 3, 1, 0x600000, 0x20000);
        b.raw(palettes.data);
        for (SmallTexture texture : {SmallTexture::Checker, SmallTexture::Solid, SmallTexture::Clear}) {
            RecordWords words = level(band(texture), 8, 8, 8, 0, textureIdOf(1.0f, smallTextureName(texture), ""), 0);
            if (texture == SmallTexture::Clear)
                words[7] = 8;  // transparency: index 0 is transparent
            textureRecord(b, words);
        }
        return b.data;
    }

    // The texture pages: the checker's quadrants are red (north-west), green (north-east), blue
    // (south-west) and white (south-east); the solid texture is all colour 5; the clear one all
    // colour 0, transparent.
    static std::vector<std::uint8_t> swp()
    {
        std::vector<std::uint8_t> pages(0x20000, 0);
        for (std::uint32_t row = 0; row < 8; ++row) {
            for (std::uint32_t x = 0; x < 8; ++x) {
                const bool north = row < 4, west = x < 4;
                pages[band(SmallTexture::Checker) + row * 512 + x] = north ? (west ? kRed : kGreen) : (west ? kBlue : kWhite);
                pages[band(SmallTexture::Solid) + row * 512 + x] = kSolid;
            }
        }
        return pages;
    }

private:
    static std::uint32_t band(SmallTexture texture) { return static_cast<std::uint32_t>(texture) * 16 * 512; }

    std::uint32_t handle(SceneBytes& s, const std::string& text) const
    {
        const auto found = handles_.find(text);
        if (found != handles_.end())
            return found->second;
        const auto h = static_cast<std::uint32_t>(0xA00001 + handles_.size());
        handles_[text] = h;
        s.name(h, text);
        return h;
    }

    // Corners anticlockwise seen from above: south-west, south-east, north-east, north-west.
    static std::vector<std::array<float, 4>> corners(float half)
    {
        return {{-half, -half, 0, 1}, {half, -half, 1, 1}, {half, half, 1, 0}, {-half, half, 0, 0}};
    }

    std::uint32_t addMesh(SceneBytes& s, const SmallMesh& mesh) const
    {
        const std::uint32_t name = handle(s, mesh.name);
        const auto index = static_cast<std::uint32_t>(s.sections.size());
        const bool textured = mesh.geometryKind == 2;
        s.section(name, 4,
                  Bytes().u32(name).u32(sectionId(index + 1)).u32(textured ? sectionId(index + 2) : 0).zeros(16).data);
        const auto quad = corners(mesh.half);
        Bytes g;
        if (mesh.geometryKind == 1) {
            g.vec3(0, 0, 0).u32(4).u32(2).u32(6).u32(8).u32(mesh.blue).u32(mesh.green).u32(mesh.red);
            for (const auto& c : quad)
                g.vec3(c[0], c[1], 0);
            g.u32(0).u32(1).u32(2).u32(0).u32(2).u32(3);
            g.vec3(0, 0, 1).vec3(0, 0, 1);
            for (int i = 0; i < 6; ++i)
                g.vec3(0, 0, 1);
        } else {
            g.u32(sectionId(index + 3)).u32(0).u32((mesh.red << 16) | (mesh.green << 8) | mesh.blue).vec3(0, 0, 0);
            g.u32(4).u32(4).u32(4).u32(8).u32(1);
            for (const auto& c : quad)
                g.vec3(c[0], c[1], 0);
            for (std::uint32_t i = 0; i < 4; ++i)
                g.u32(i).vec3(0, 0, 1).f32(quad[i][2]).f32(quad[i][3]).u32(1).u32(0);
            g.u32(0).u32(1).u32(2).u32(3);
            g.u32(4).u32(0).vec3(0, 0, 1).f32(0).u32(0).u32(4).u32(0).u32(0);
        }
        for (int i = 0; i < 8; ++i)
            g.vec3(0, 0, 0);
        s.section(handle(s, ".geometry"), 8, g.data);
        if (textured) {
            s.section(handle(s, ".mapping"), 0x10, Bytes().u32(sectionId(index + 3)).data);
            Bytes m;
            const std::uint32_t none = handle(s, "");
            m.u32(1).u32(mesh.texture.empty() ? none : handle(s, mesh.texture)).u32(none).u32(none);
            m.u32(128).u32(128).u32(128).zeros(20);
            s.section(handle(s, ".material"), 0x20, m.data);
        }
        return index;
    }

    // One root group a mesh that has a class or is invisible: string Class, bool Visible.
    std::vector<std::uint8_t> valueTables(std::map<std::string, std::uint32_t>& rootValue) const
    {
        std::vector<std::pair<std::string, std::uint32_t>> names{{"Class", 0}, {"Visible", 1}};
        Bytes records;
        std::uint32_t id = 0;
        for (const SmallMesh& mesh : meshes) {
            if (mesh.className.empty() && !mesh.invisible)
                continue;
            std::vector<std::uint32_t> children;
            if (!mesh.className.empty()) {
                valueRecordHead(records, 261, id, 0);
                records.cstring(mesh.className);
                valueRecordTail(records, id);
                children.push_back(id++);
            }
            if (mesh.invisible) {
                valueRecordHead(records, 257, id, 1);
                records.u8(0);
                valueRecordTail(records, id);
                children.push_back(id++);
            }
            const auto nameIndex = static_cast<std::uint32_t>(names.size());
            names.emplace_back(mesh.name, nameIndex);
            valueRecordHead(records, 262, id, nameIndex);
            records.u32(static_cast<std::uint32_t>(children.size()));
            for (std::uint32_t child : children)
                records.u32(child).u32(1);
            valueRecordTail(records, id);
            rootValue[mesh.name] = id++;
        }
        Bytes out = valueSectionHeader(names, id);
        out.raw(records.data);
        return out.data;
    }

    mutable std::map<std::string, std::uint32_t> handles_;
};

}  // namespace pondrel::test
